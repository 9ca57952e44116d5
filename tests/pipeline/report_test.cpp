/*
 * Checks the German text of the render report piece by piece, then the file it is written to. Two
 * settings builders, one with options switched on and one with them off, feed renderReportText,
 * whose result is split at newlines and compared with expected lines by content and position. A
 * further test walks the settings table and changes one field at a time to prove that the report
 * line named there reacts. The last tests go through writeRenderReport with a recording job
 * context and a temporary folder. A fixed creation time and fixed clip numbers keep the expected
 * strings stable.
 */
#include "pipeline/RenderReport.h"

#include "pipeline/JoinTestSupport.h"
#include "settings/JsonFields.h"
#include "settings/SettingFields.h"
#include "support/RecordingJobContext.h"
#include "tools/NumberFormat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <type_traits>

namespace {

// The numbers are picked for their formatting: 65.4 must come out as "65,40" and 22.7 as "22,70",
// so a missing second decimal or a decimal point would show. sourcePath and captureDate stay
// unset; the photo test fills them in itself.
MiravelProjectClip clip(std::int64_t index, const QString &name, std::optional<std::int64_t> age) {
  MiravelProjectClip result;
  result.index = index;
  result.displayName = name;
  result.duration = 65.4;
  result.segmentStart = 22.7;
  result.segmentLength = 20.0;
  result.width = 1920;
  result.height = 1080;
  result.ageWeeks = age;
  return result;
}

// Photo inclusion, face tracking, frame rate and segment lengths keep their defaults here, so the
// expected lines for them also pin the defaults of RenderSettings.
RenderSettings allOptionsOn() {
  RenderSettings settings;
  settings.inputFolder = QStringLiteral("/videos/Nelvo");
  settings.outputFile = QStringLiteral("/films/Nelvo_Miravel.mp4");
  settings.videoEncoder = VideoEncoder::x264;
  settings.removeAudio = false;
  settings.burnInClipNumbers = true;
  settings.bestSegmentDetectionEnabled = true;
  settings.stabilizationEnabled = true;
  settings.stabilizationMethod = StabilizationMethod::deshake;
  settings.stabilizationStrength = StabilizationStrength::veryStrong;
  settings.stabilizationAnchorEnabled = true;
  settings.stabilizationAnchorX = 0.25;
  // Expected as "Y 99%", not 100%: a fraction of a percent is dropped instead of rounded up. The
  // size of 0.57 below is the opposite trap: 0.57 * 100 in doubles is slightly under 57, yet the
  // line must say 57%.
  settings.stabilizationAnchorY = 0.999;
  settings.stabilizationAnchorSize = 0.57;
  settings.faceNormalizationEnabled = true;
  settings.targetFaceHeightRatio = 0.285;
  settings.captionMode = CaptionMode::age;
  settings.captionPosition = CaptionPosition::bottomCenter;
  // Caption height keeps one decimal, with a comma: 0.045 reads "4,5%", where the face ratio of
  // 0.285 above reads a whole "28%".
  settings.captionHeightRatio = 0.045;
  // Day and month are both single digits and differ, so "08.02.2019" proves the padding as well as
  // the day-first order.
  settings.birthDate = QDate(2019, 2, 8);
  settings.musicFile = QStringLiteral("/musik/Wiegenlied.mp3");
  settings.musicVolume = 0.8;
  settings.clipAudioVolume = 0.3;
  return settings;
}

// Turns off by hand just what the expected lines need as "nein"; the lines expected as "aus" or
// "keine" rest on the defaults of RenderSettings. A changed default therefore shows up in the
// tests that use this. No input folder is set, which gives the "-" in its line.
RenderSettings allOptionsOff() {
  RenderSettings settings;
  settings.removeAudio = false;
  settings.takeMiddleSegment = false;
  return settings;
}

// Berlin is two hours ahead of UTC on this date, so 11:05:07 has to appear as 09:05:07 +0000. A
// report that printed local time, or an hour without its leading zero, would fail.
const QDateTime createdAt(QDate(2024, 5, 1), QTime(11, 5, 7), QTimeZone("Europe/Berlin"));

} // namespace

// A whole number keeps one decimal, and other values get as many digits as are needed to read the
// same double back: 1.0 / 3.0 takes sixteen. 1e16 must be written out without an exponent.
TEST(RenderReport, SecondsUseTheShortestFormWithADecimalPoint) {
  const std::pair<double, const char *> cases[] = {
      {20.0, "20.0"},
      {0.5, "0.5"},
      {3.0, "3.0"},
      {0.1, "0.1"},
      {2.9, "2.9"},
      {0.0, "0.0"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e16, "10000000000000000.0"},
  };
  for (const auto &[seconds, expected] : cases) {
    EXPECT_EQ(reportSeconds(seconds), QString::fromLatin1(expected)) << seconds;
  }
}

// The index is padded to three digits but not cut to them: 7 becomes "007" and 1000 stays "1000".
// The age at the end comes from ageWeeks, and without one the line stops after the size with no
// trailing comma.
TEST(RenderReport, ClipLinesUseGermanSecondsAndOptionalAge) {
  EXPECT_EQ(
      reportClipLine(clip(7, QStringLiteral("118 Wochen alt.mov"), 118)),
      QStringLiteral("007. 118 Wochen alt.mov - Dauer 65,40 s, Segment @ 22,70 s für 20,00 s, "
                     "1920x1080, 118 Wochen"));
  EXPECT_EQ(
      reportClipLine(clip(1000, QStringLiteral("a.mp4"), std::nullopt)),
      QStringLiteral("1000. a.mp4 - Dauer 65,40 s, Segment @ 22,70 s für 20,00 s, 1920x1080"));
}

TEST(RenderReport, PhotoClipLinesGiveTheSizeAndTheDayTaken) {
  // The helper also fills in a duration and a segment, which must not reach the line of a photo.
  MiravelProjectClip photo = clip(3, QStringLiteral("IMG_0002.HEIC"), std::nullopt);
  photo.sourcePath = QStringLiteral("/Fotos/IMG_0002.HEIC");
  // Upright format, so swapped width and height would be noticed.
  photo.width = 3024;
  photo.height = 4032;
  // 23:30 in New York, already the next day in UTC: the day is the one where it was taken.
  photo.captureDate = QDateTime(QDate(2024, 3, 15), QTime(23, 30), Qt::OffsetFromUTC, -5 * 3600);
  EXPECT_EQ(reportClipLine(photo),
            QStringLiteral("003. IMG_0002.HEIC - Foto, 3024x4032, aufgenommen 15.03.2024"));
  // Without a capture date the whole "aufgenommen" part goes, comma included; no placeholder takes
  // its place.
  photo.captureDate.reset();
  EXPECT_EQ(reportClipLine(photo), QStringLiteral("003. IMG_0002.HEIC - Foto, 3024x4032"));
}

TEST(RenderReport, EveryLineInOrderWithAllOptionsOn) {
  MiravelProject project;
  // One clip with an age and one without, so both forms of the clip line stand in the same report.
  project.clips = {clip(1, QStringLiteral("a.mp4"), 3), clip(2, QStringLiteral("b.mp4"), {})};
  // Neither skipped files nor a measured sound are passed. The report then has no section for
  // skipped files and says "Ton im Film: nein", even though the settings name a music file. The
  // second log line begins with two spaces, which have to survive.
  const QString text = renderReportText(
      allOptionsOn(), QStringLiteral("/films/Nelvo_Miravel.mp4"), {1920, 1080}, project,
      {QStringLiteral("[10:00:00] ffmpeg: /usr/bin/ffmpeg"), QStringLiteral("  frame=1 untrimmed")},
      createdAt);
  // Comparing the complete list, not single lines, makes an added, missing or moved line fail. A
  // new report line has to be entered here at its place, and the fixed indexes in the next test
  // move with it.
  EXPECT_EQ(text.split(QLatin1Char('\n')),
            (QStringList{
                QStringLiteral("Miravel Render-Protokoll"),
                QStringLiteral("Datum: 2024-05-01 09:05:07 +0000"),
                QStringLiteral("Input-Ordner: /videos/Nelvo"),
                QStringLiteral("Output: /films/Nelvo_Miravel.mp4"),
                QStringLiteral("Input-Clips: 2"),
                QStringLiteral("Zielauflösung: 1920x1080"),
                QStringLiteral("Format: Landscape 1920x1080 SDR"),
                QStringLiteral("Encoder: CPU: libx264"),
                QStringLiteral("FPS: 30"),
                QStringLiteral("Sortierung: Dateiname aufsteigend"),
                QStringLiteral("Mehrfach-Versionen: Variante 1"),
                QStringLiteral("Fotos als Standbilder: ja"),
                QStringLiteral("Segmentlänge: 20.0s"),
                QStringLiteral("Ziellänge pro Clip: 3.0s"),
                QStringLiteral("Übergangslänge: 0.5s"),
                QStringLiteral("Audio entfernen: nein"),
                QStringLiteral("Segment aus Mitte: ja"),
                QStringLiteral("Clipnummern eingeblendet: ja"),
                QStringLiteral("Bestes Segment automatisch: an, Gesicht/Augen sichtbar"),
                QStringLiteral("Stabilisierung: Deshake (Fallback)"),
                QStringLiteral("Stabilisierungsstärke: Sehr stark"),
                QStringLiteral("Stabilisierung Hintergrund-Anker: an, X 25%, Y 99%, Bereich 57%"),
                QStringLiteral("Face Size Normalization: an, Ziel 28%"),
                QStringLiteral("Gesichtsausrichtung: Gesicht in jedem Frame mitgeführt (Clips ohne "
                               "erkanntes Gesicht: fester Ausschnitt)"),
                QStringLiteral("Beschriftung: Alter, Unten mittig, Schrifthöhe 4,5%"),
                QStringLiteral("Geburtsdatum: 08.02.2019"),
                QStringLiteral("Musik: /musik/Wiegenlied.mp3, Lautstärke 80%, Clip-Ton 30%"),
                QStringLiteral("Ton im Film: nein"),
                QString(),
                QStringLiteral("Ausgewählte Clip-Reihenfolge:"),
                QStringLiteral("001. a.mp4 - Dauer 65,40 s, Segment @ 22,70 s für 20,00 s, "
                               "1920x1080, 3 Wochen"),
                QStringLiteral("002. b.mp4 - Dauer 65,40 s, Segment @ 22,70 s für 20,00 s, "
                               "1920x1080"),
                QString(),
                QStringLiteral("Log:"),
                QStringLiteral("[10:00:00] ffmpeg: /usr/bin/ffmpeg"),
                QStringLiteral("  frame=1 untrimmed"),
            }));
}

TEST(RenderReport, OptionsOffAndNoClipsStillGiveEveryLine) {
  const QStringList lines = renderReportText(allOptionsOff(), QStringLiteral("/f/out.mp4"),
                                             {1080, 1920}, MiravelProject{}, {}, createdAt)
                                .split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 34);
  EXPECT_EQ(lines.at(2), QStringLiteral("Input-Ordner: -"));
  EXPECT_EQ(lines.at(4), QStringLiteral("Input-Clips: 0"));
  EXPECT_EQ(lines.at(7), QStringLiteral("Encoder: CPU: libx264"));
  EXPECT_EQ(lines.at(11), QStringLiteral("Fotos als Standbilder: ja"));
  RenderSettings zooming = allOptionsOff();
  zooming.photoZoom = true;
  EXPECT_EQ(renderReportText(zooming, QStringLiteral("/f/out.mp4"), {1080, 1920}, MiravelProject{},
                             {}, createdAt)
                .split(QLatin1Char('\n'))
                .at(11),
            QStringLiteral("Fotos als Standbilder: ja, mit leichtem Zoom"));
  // The zoom stays switched on here, which shows that it is ignored once photos are left out.
  zooming.includePhotos = false;
  EXPECT_EQ(renderReportText(zooming, QStringLiteral("/f/out.mp4"), {1080, 1920}, MiravelProject{},
                             {}, createdAt)
                .split(QLatin1Char('\n'))
                .at(11),
            QStringLiteral("Fotos als Standbilder: nein"))
      << "without photos no still zooms";
  // Indexes 15 to 23. The strength is still reported as "Mittel" with stabilization off, while the
  // anchor and face lines shrink to "aus" and drop their numbers.
  EXPECT_EQ(lines.mid(15, 9), (QStringList{QStringLiteral("Audio entfernen: nein"),
                                           QStringLiteral("Segment aus Mitte: nein"),
                                           QStringLiteral("Clipnummern eingeblendet: nein"),
                                           QStringLiteral("Bestes Segment automatisch: aus"),
                                           QStringLiteral("Stabilisierung: aus"),
                                           QStringLiteral("Stabilisierungsstärke: Mittel"),
                                           QStringLiteral("Stabilisierung Hintergrund-Anker: aus"),
                                           QStringLiteral("Face Size Normalization: aus"),
                                           QStringLiteral("Gesichtsausrichtung: keine")}));
  // Missing values have their own wording per line: "-" for the birth date, but "keine" for the
  // music.
  EXPECT_EQ(lines.mid(24, 3),
            (QStringList{QStringLiteral("Beschriftung: Keine"), QStringLiteral("Geburtsdatum: -"),
                         QStringLiteral("Musik: keine")}));
  // No clips leave one empty line before the separating empty line; an empty log ends the text
  // with an empty line after the heading.
  EXPECT_EQ(lines.at(27), QStringLiteral("Ton im Film: nein"));
  // mid(29) runs to the end of the text, so surplus lines after the log would fail too.
  EXPECT_EQ(lines.mid(29), (QStringList{QStringLiteral("Ausgewählte Clip-Reihenfolge:"), QString(),
                                        QString(), QStringLiteral("Log:"), QString()}));
}

namespace {

// Another value of a field than `value`, one the report can tell apart from it.
template <typename Value, typename Field> Value otherValue(const Value &value, const Field &field) {
  // The branches are settled at compile time per field type, so a field of a new type has to fit
  // one of them or fall through to the numeric one at the end, which needs a range.
  if constexpr (std::is_same_v<Value, bool>) {
    return !value;
  } else if constexpr (RawValueEnum<Value>) {
    // Takes the first case that differs, in the order allCases lists them.
    for (const Value candidate : allCases<Value>()) {
      if (candidate != value) {
        return candidate;
      }
    }
    // Reached when the enum has a single case. The caller then sees an unchanged line and reports
    // the field.
    return value;
  } else if constexpr (std::is_same_v<Value, std::optional<QString>>) {
    // Switches between set and unset rather than between two paths. Starting from allOptionsOn,
    // where the files are set, the result is an empty optional.
    return value ? std::nullopt : std::optional<QString>(QStringLiteral("/anderswo/datei"));
  } else if constexpr (std::is_same_v<Value, std::optional<QDate>>) {
    return value ? std::nullopt : std::optional<QDate>(QDate(2020, 1, 1));
  } else {
    // Jumps to an end of the range instead of making a small step, because the report drops
    // digits: 0.285 and 0.286 would both read 28%. The maximum is used unless the value is already
    // there. The bound is converted to Value before comparing, so that both sides have the same
    // type.
    return Value(value == Value(field.range->maximum) ? field.range->minimum
                                                      : field.range->maximum);
  }
}

// Gives back a list, not a single line, so that the caller can tell a label that is missing or
// used twice from one that is found once.
QStringList linesLabelled(const RenderSettings &settings, const QString &label) {
  // The output path is taken from the settings, since renderReportText gets it as a separate
  // argument; with a constant here a change of outputFile would not show on its line.
  const QString text = renderReportText(settings, settings.outputFile.value_or(QString()),
                                        {1920, 1080}, MiravelProject{}, {}, createdAt);
  QStringList lines;
  for (const QString &line : text.split(QLatin1Char('\n'))) {
    // The colon and space belong to the match. Without them "Stabilisierung" would also catch the
    // lines "Stabilisierungsstärke" and "Stabilisierung Hintergrund-Anker".
    if (line.startsWith(label + QStringLiteral(": "))) {
      lines.append(line);
    }
  }
  return lines;
}

} // namespace

// The report's lines take their labels from the settings table: every field either names the one
// line that shows it, and that line changes with the field, or says it stays out of the report.
TEST(RenderReport, EverySettingIsShownOnTheLineItsRowNames) {
  // A failed ASSERT inside the lambda leaves just that call of it, not the whole test.
  visitSettingFields([](const auto &field) {
    const std::string key = field.key;
    // Null and empty mean different things: null is a row where nobody decided about the report,
    // and empty is the deliberate choice to stay out of it.
    ASSERT_NE(field.reportLabel, nullptr) << key << " names neither a report line nor notInReport";
    const QString label = QString::fromUtf8(field.reportLabel);
    if (label.isEmpty()) {
      return;
    }
    SCOPED_TRACE(key + " on \"" + label.toStdString() + "\"");
    // Details are printed while their option is on. With the anchor off its line is a bare "aus",
    // and a changed X, Y or size would leave no trace.
    RenderSettings settings = allOptionsOn();
    const QStringList before = linesLabelled(settings, label);
    ASSERT_EQ(before.size(), 1);
    // field.member is a pointer to member, so the same line writes to whichever setting the row
    // describes. The other settings keep their values.
    settings.*field.member = otherValue(settings.*field.member, field);
    // Compares the lists of matching lines, so a line that disappears counts as a change as well.
    EXPECT_NE(linesLabelled(settings, label), before);
  });
}

TEST(RenderReport, NamesTheStaticCropWhereTheFaceIsNotFollowed) {
  RenderSettings settings = allOptionsOn();
  // Face normalization remains on. The alignment line thus has three outcomes across these tests:
  // followed in each frame, a static crop per clip, and "keine" with normalization off.
  settings.faceTracking = false;
  const QStringList lines = renderReportText(settings, QStringLiteral("/f/out.mp4"), {1920, 1080},
                                             MiravelProject{}, {}, createdAt)
                                .split(QLatin1Char('\n'));
  EXPECT_TRUE(lines.contains(QStringLiteral("Gesichtsausrichtung: fester Ausschnitt pro Clip")));
}

// The measured stream decides between "ja" and "nein", not the settings. With the clip audio
// removed but music laid under the film there is still sound, and the line gives its rate and
// channels. The settings add just the reason "(Audio entfernen)" when no sound was found and
// removal was asked for.
TEST(RenderReport, TheFilmsSoundIsReportedAsMeasured) {
  RenderSettings kept = allOptionsOff();
  kept.removeAudio = false;
  RenderSettings removed = kept;
  removed.removeAudio = true;
  RenderSettings removedUnderMusic = removed;
  removedUnderMusic.musicFile = QStringLiteral("/musik/lied.mp3");
  struct Case {
    // A reference, so the settings objects have to outlive the rows; they are locals of the test
    // and do.
    const RenderSettings &settings;
    std::optional<AudioStreamFacts> sound;
    const char *line;
  };
  for (const Case &row :
       {Case{kept, AudioStreamFacts{48000, 2}, "Ton im Film: ja, 48000 Hz, 2 Kanäle"},
        Case{kept, std::nullopt, "Ton im Film: nein"},
        Case{removed, std::nullopt, "Ton im Film: nein (Audio entfernen)"},
        Case{removedUnderMusic, AudioStreamFacts{48000, 2},
             "Ton im Film: ja, 48000 Hz, 2 Kanäle"}}) {
    EXPECT_EQ(filmSoundLine(row.settings, row.sound), QString::fromUtf8(row.line));
  }
}

TEST(RenderReport, SkippedSourcesAreListedBetweenClipsAndLog) {
  MiravelProject project;
  project.clips = {clip(1, QStringLiteral("a.mp4"), {})};
  // The skipped files are the argument after the creation time. Each is passed with its full path,
  // but the report shows the file name and the reason.
  const QStringList lines =
      renderReportText(allOptionsOff(), QStringLiteral("/f/out.mp4"), {1920, 1080}, project,
                       {QStringLiteral("[10:00:00] Fertig")}, createdAt,
                       {{QStringLiteral("/v/kaputt.mp4"), QStringLiteral("nicht lesbar")},
                        {QStringLiteral("/v/nur Ton.mp4"), QStringLiteral("keine Videospur")}})
          .split(QLatin1Char('\n'));
  // Starts one line after the clip heading, which keeps this independent of how many value lines
  // come before it. If the heading were missing, indexOf would give -1 and the whole text would be
  // compared, which fails as well.
  EXPECT_EQ(lines.mid(lines.indexOf(QStringLiteral("Ausgewählte Clip-Reihenfolge:")) + 1),
            (QStringList{QStringLiteral("001. a.mp4 - Dauer 65,40 s, Segment @ 22,70 s für "
                                        "20,00 s, 1920x1080"),
                         QString(), QStringLiteral("Übersprungene Dateien:"),
                         QStringLiteral("Übersprungen: kaputt.mp4 (nicht lesbar)"),
                         QStringLiteral("Übersprungen: nur Ton.mp4 (keine Videospur)"), QString(),
                         QStringLiteral("Log:"), QStringLiteral("[10:00:00] Fertig")}));
}

TEST(RenderReport, WrittenBesideTheOutputWithTheLogAsStored) {
  QTemporaryDir folder;
  RecordingJobContext context;
  context.appendLog(QStringLiteral("Fertig mit Clips"));
  // The carriage return is how a tool overwrites its progress line. It has to end up as a line
  // break in the report, and the two leading spaces have to stay.
  context.appendProcessOutput(QStringLiteral("  frame=  12\rframe=  13\n"));
  const QString output = folder.filePath(QStringLiteral("Nelvo_Miravel.mp4"));
  const QString reportPath =
      writeRenderReport(context, allOptionsOff(), output, {1920, 1080}, MiravelProject{});
  // The extension of the film is replaced, not extended: "Nelvo_Miravel.mp4" gives
  // "Nelvo_Miravel.miravel-report.txt".
  EXPECT_EQ(reportPath, folder.filePath(QStringLiteral("Nelvo_Miravel.miravel-report.txt")));
  QFile file(reportPath);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // The file has to end with exactly what the context stored, so even an extra newline at the end
  // would fail.
  EXPECT_TRUE(text.endsWith(QStringLiteral("Log:\n") + context.logs().join(QLatin1Char('\n'))));
  EXPECT_TRUE(text.contains(QStringLiteral("\n  frame=  12\nframe=  13")));
  // Process output is in logs() but not in messages(), and a successful write adds no message of
  // its own.
  EXPECT_EQ(context.messages(), QStringList{QStringLiteral("Fertig mit Clips")});
}

TEST(RenderReport, FailedWriteIsOnlyAWarning) {
  QTemporaryDir folder;
  RecordingJobContext context;
  // The folder does not exist, so the file cannot be opened for writing, and no exception may
  // escape from that.
  const QString output = folder.filePath(QStringLiteral("missing-folder/film.mp4"));
  const QString reportPath =
      writeRenderReport(context, allOptionsOff(), output, {1920, 1080}, MiravelProject{});
  // The path comes back even though nothing was written, so a returned path is no proof that the
  // file exists.
  EXPECT_EQ(reportPath, folder.filePath(QStringLiteral("missing-folder/film.miravel-report.txt")));
  // ASSERT, because first() on an empty list is not allowed.
  ASSERT_EQ(context.messages().size(), 1);
  EXPECT_TRUE(context.messages().first().startsWith(
      QStringLiteral("Warnung: Render-Protokoll konnte nicht geschrieben werden: ")));
  EXPECT_TRUE(context.messages().first().contains(reportPath));
}
