/*
 * Checks that updating a project after a photo was added renders the new clip and the joins that
 * depend on it, and takes the rest from the cache. A first job renders two videos and a photo and
 * leaves a project file, which is read back and given to the update job once another photo lies in
 * the input folder. The messages of the second job show what was made and what was reused, and the
 * film's frame count confirms the joins.
 */
#include "pipeline/ProjectFile.h"
#include "render/JobEntry.h"

#include "settings/QStringPrinter.h"
#include "support/PhotoSamples.h"
#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QImage filled(QColor colour) {
  QImage image(160, 120, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Keeps the order and any repeats of the messages, so comparing the result with a list also checks
// how often and in which order the steps ran.
QStringList startingWith(const QStringList &messages, const QString &prefix) {
  QStringList found;
  for (const QString &message : messages) {
    if (message.startsWith(prefix)) {
      found << message;
    }
  }
  return found;
}

} // namespace

TEST(PhotoUpdate, ANewPhotoIsANewClipAndOnlyItAndItsFadesAreMade) {
  ensureCoreApplication();
  QTemporaryDir root;
  const QString input = root.filePath(QStringLiteral("Medien"));
  QDir().mkpath(input);
  TestMedia::makeVideo(input + QStringLiteral("/VID_20240301_100000.mp4"), 2, 160, 120, 25);
  TestMedia::makeVideo(input + QStringLiteral("/VID_20240315_100000.mp4"), 2, 160, 120, 25);
  PhotoSamples::jpegWithExif(filled(Qt::red), input + QStringLiteral("/DSC0001.jpg"),
                             {QStringLiteral("2024:03:08 12:00:00"), std::nullopt, 1});
  RenderSettings settings;
  settings.inputFolder = input;
  settings.outputFile = root.filePath(QStringLiteral("Film.mp4"));
  settings.videoEncoder = VideoEncoder::x264;
  settings.outputFormat = OutputFormat::keepOriginal;
  settings.sortMode = SortMode::captureDateAscending;
  settings.segmentLength = 1.5;
  settings.targetClipLength = 1;
  settings.transitionLength = 0.3;
  settings.fps = 25;
  settings.keepRenderCacheForReview = true;
  settings.includePhotos = true;
  RecordingJobContext first;
  runJob(first, {JobKind::freshRender, settings, std::nullopt});
  QString error;
  // The update starts from the project as stored on disk, not from the outcome of the first job,
  // so writing and reading the file are covered too.
  const std::optional<MiravelProject> stored =
      readProjectFile(projectFilePath(*settings.outputFile), &error);
  ASSERT_TRUE(stored) << error.toStdString();

  // A PNG written without a recording date; the date in its name places it between the photo of 8
  // March and the video of 15 March.
  ASSERT_TRUE(QImageWriter(input + QStringLiteral("/IMG_20240310_120000.png"), "png")
                  .write(filled(Qt::blue)));
  RecordingJobContext update;
  const RenderOutcome updated =
      runJob(update, {JobKind::projectUpdateAndRerender, settings, *stored});
  const QStringList log = update.messages();
  QStringList order;
  for (const MiravelProjectClip &clip : updated.project.clips) {
    order << clip.displayName;
  }
  EXPECT_EQ(order, (QStringList{"VID_20240301_100000.mp4", "DSC0001.jpg", "IMG_20240310_120000.png",
                                "VID_20240315_100000.mp4"}));
  // The new clip is third in the film but gets the file number 4, since the clips already made
  // keep their numbers 1 to 3.
  EXPECT_EQ(startingWith(log, QStringLiteral("Standbild aus Foto ")),
            QStringList{QStringLiteral("Standbild aus Foto IMG_20240310_120000.png -> "
                                       "clip_0004.mp4")});
  EXPECT_TRUE(startingWith(log, QStringLiteral("Normalisiere ")).isEmpty());
  // Reused transitions are logged with the same prefix, so the second filter leaves only the
  // clips.
  EXPECT_EQ(
      startingWith(log, QStringLiteral("Cache verwendet: ")).filter(QStringLiteral("-> clip_")),
      (QStringList{"Cache verwendet: VID_20240301_100000.mp4 -> clip_0001.mp4",
                   "Cache verwendet: DSC0001.jpg -> clip_0002.mp4",
                   "Cache verwendet: VID_20240315_100000.mp4 -> clip_0003.mp4"}));
  // Only the fades into and out of the new clip are made; the one between the first two stays.
  EXPECT_TRUE(log.contains(QStringLiteral("Cache verwendet: Übergang 1 -> xfade_0001.mp4")));
  // Each join takes the result of the one before it as its first input. A new third clip therefore
  // means a new second join, and the last join must follow because its input has changed.
  EXPECT_EQ(startingWith(log, QStringLiteral("Xfade ")),
            (QStringList{"Xfade xfade_0001.mp4 + clip_0004.mp4",
                         "Xfade xfade_0002.mp4 + clip_0003.mp4"}));
  // Three steps of 18 frames (a clip less its fade, rounded up to a frame) and the last clip's 25.
  EXPECT_EQ(TestMedia::probe(*settings.outputFile).videoFrameCount, 3 * 18 + 25);
}
