/*
 * Checks the photo morph report first as a list of lines built from given values, then as a text
 * file on disk. The first test passes a fixed time, so it can compare the whole list; the second
 * goes through the writer, which adds the log held by the job context, so it checks just the path,
 * the first line and the end. The report's name comes from the output path, and a write that fails
 * ends in a log message, not in an exception.
 */
#include "morph/PhotoMorphReport.h"
#include "support/RecordingJobContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

TEST(PhotoMorphReport, ListsTheSettingsTheSourcesAndTheLog) {
  RenderSettings settings;
  settings.inputFolder = QStringLiteral("/photos/baby");
  settings.renderMode = RenderMode::photoMorphing;
  settings.fps = 30;
  settings.targetClipLength = 3;
  settings.targetFaceHeightRatio = 0.29;
  // 09:05:07 UTC, given in another zone.
  const QDateTime written(QDate(2024, 5, 1), QTime(11, 5, 7), QTimeZone("Europe/Berlin"));

  const QStringList lines = photoMorphReportLines(
      settings, QStringLiteral("/out/film.mp4"), {1080, 1920},
      {QStringLiteral("/photos/baby/IMG_0001.jpg"), QStringLiteral("/photos/baby/IMG_0002.heic")},
      61, {QStringLiteral("[09:05:01] first"), QStringLiteral("[09:05:02] second")}, written);

  const QStringList expected{
      "Miravel Foto-Morphing Protokoll", "Datum: 2024-05-01 09:05:07 +0000",
      "Input-Ordner: /photos/baby", "Output: /out/film.mp4", "Modus: Foto-Morphing",
      "Input-Bilder: 2", "Frames: 61", "Zielauflösung: 1080x1920", "FPS: 30",
      "Morph-Dauer pro Übergang: 3.0s",
      // 0.29 * 100 is a hair below 29.
      "Ziel-Gesichtshöhe: 29%", "", "Bild-Reihenfolge:", "001. IMG_0001.jpg", "002. IMG_0002.heic",
      "", "Log:", "[09:05:01] first", "[09:05:02] second"};
  EXPECT_EQ(lines, expected);

  settings.inputFolder.reset();
  settings.renderMode = RenderMode::videoMiravel;
  // A whole number of seconds is printed with one decimal (3 gives 3.0s), but 1.25 has to keep
  // both of its digits.
  settings.targetClipLength = 1.25;
  const QStringList other =
      photoMorphReportLines(settings, QStringLiteral("/o.mp4"), {1920, 1080}, {}, 0, {}, written);
  EXPECT_EQ(other[2], "Input-Ordner: -");
  EXPECT_EQ(other[4], "Modus: Video-Zeitraffer");
  EXPECT_EQ(other[9], "Morph-Dauer pro Übergang: 1.25s");
}

TEST(PhotoMorphReport, IsWrittenBesideTheOutputOrLoggedAsAWarning) {
  QTemporaryDir folder;
  RenderSettings settings;
  RecordingJobContext context;
  // Logged before the write, so it has to be the report's last line, after a time stamp in
  // brackets and without a line break at the end.
  context.appendLog(QStringLiteral("before the report"));
  const QString output = QDir(folder.path()).filePath(QStringLiteral("film.mp4"));
  const QString path = writePhotoMorphReport(context, settings, output, {1920, 1080}, {}, 0);
  EXPECT_EQ(path, QDir(folder.path()).filePath(QStringLiteral("film.miravel-report.txt")));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith(QStringLiteral("Miravel Foto-Morphing Protokoll\n")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("] before the report")));

  // Nothing creates the folder "missing", so the file cannot be opened. The intended path is
  // returned all the same: only the log tells that there is no report.
  const QString unwritable = QDir(folder.path()).filePath(QStringLiteral("missing/film.mp4"));
  EXPECT_EQ(writePhotoMorphReport(context, settings, unwritable, {1920, 1080}, {}, 0),
            QDir(folder.path()).filePath(QStringLiteral("missing/film.miravel-report.txt")));
  EXPECT_TRUE(context.messages().last().startsWith(
      QStringLiteral("Warnung: Foto-Morphing-Protokoll konnte nicht geschrieben werden: ")));
}
