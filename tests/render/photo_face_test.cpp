/*
 * Checks that face normalization brings a photo's face to the same height as a video's, although
 * the two start at different sizes and the photo is stored sideways. The test composes both
 * sources from one portrait, renders them as a film of two clips, and then runs the face detector
 * on a frame of each finished clip. It compares the two measured heights with each other, not with
 * the target ratio.
 */
#include "platform/FaceDetector.h"
#include "platform/FrameGrabber.h"
#include "render/JobEntry.h"

#include "support/PhotoSamples.h"
#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Height in pixels of the landmarks' box of the one face in the middle of a clip.
double faceHeightPixels(const QString &clipFile) {
  // The frame at one second is the middle of the two-second clip. The box is given as a share of
  // the frame, so its height is multiplied by the frame's height to get pixels.
  const QImage frame = FrameGrabber(clipFile).frameAt(1.0, 0.15, 0.15);
  const std::vector<FaceObservation> faces = FaceDetector::detectFaceLandmarks(frame);
  // ASSERT cannot be used in a function that returns a value. The expectation records the failure,
  // and the 0 returned for no face keeps front() from being called on an empty list.
  EXPECT_EQ(faces.size(), 1u) << clipFile.toStdString();
  return faces.empty() ? 0 : faces.front().boundingBox.height() * frame.height();
}

} // namespace

TEST(PhotoFace, APhotosFaceGetsTheHeightOfTheVideosFaces) {
  ensureCoreApplication();
  QTemporaryDir root;
  const QString input = root.filePath(QStringLiteral("Medien"));
  QDir().mkpath(input);
  // The video's face is about 93 px of 360 (26 %), the photo's about 160 px of 1200 (13 %), and
  // the photo is stored sideways: its face is found only once it is upright.
  TestMedia::runFFmpeg({"-f",
                        "lavfi",
                        "-i",
                        "color=c=gray:s=640x360:r=10:d=2",
                        "-loop",
                        "1",
                        "-framerate",
                        "10",
                        "-i",
                        TestMedia::astronautPhotoPath(),
                        "-filter_complex",
                        "[1:v]scale=520:520[face];[0:v][face]overlay=90:25:shortest=1",
                        "-t",
                        "2",
                        "-c:v",
                        "libx264",
                        "-crf",
                        "18",
                        "-pix_fmt",
                        "yuv420p",
                        input + QStringLiteral("/VID_20240301_100000.mp4")});
  QImage photo(1600, 1200, QImage::Format_RGB32);
  photo.fill(Qt::gray);
  {
    // The block ends the painter before the image is passed on to be turned and saved.
    QPainter painter(&photo);
    painter.drawImage(QRect(500, 150, 900, 900), QImage(TestMedia::astronautPhotoPath()));
  }
  // Dated a day after the video: a photo of the same day would become a take of the video's clip,
  // and there would be no second clip to measure.
  PhotoSamples::jpegWithExif(PhotoSamples::storedSideways(photo),
                             input + QStringLiteral("/DSC0001.jpg"),
                             {QStringLiteral("2024:03:02 10:00:00"), std::nullopt, 6});

  RenderSettings settings;
  settings.inputFolder = input;
  settings.outputFile = root.filePath(QStringLiteral("Film.mp4"));
  settings.videoEncoder = VideoEncoder::x264;
  settings.crf = 18;
  settings.outputFormat = OutputFormat::keepOriginal;
  settings.sortMode = SortMode::captureDateAscending;
  settings.faceNormalizationEnabled = true;
  // The static crop on both, so that the two clips' crops are logged alike.
  settings.faceTracking = false;
  settings.targetFaceHeightRatio = 0.28;
  settings.fps = 10;
  settings.segmentLength = 2;
  settings.targetClipLength = 2;
  settings.transitionLength = 0;
  settings.keepRenderCacheForReview = true;
  settings.includePhotos = true;

  RecordingJobContext context;
  const RenderOutcome outcome = runJob(context, {JobKind::freshRender, settings, std::nullopt});
  ASSERT_EQ(outcome.project.clips.size(), 2u);
  EXPECT_EQ(outcome.project.clips[1].displayName, QStringLiteral("DSC0001.jpg"));
  EXPECT_EQ(context.messages().filter(QStringLiteral("Face Crop Clip")).size(), 2)
      << context.messages().join('\n').toStdString();
  const double videoFace = faceHeightPixels(outcome.project.clips[0].normalizedClipPath);
  const double photoFace = faceHeightPixels(outcome.project.clips[1].normalizedClipPath);
  // Guards the division below, as a clip without a face measures 0. Merely fitted into 360 rows,
  // the photo's face would be about 160 * 0.3 = 48 px against 93, a ratio near 0.5 and far outside
  // the tolerance of 0.1.
  ASSERT_GT(videoFace, 0);
  EXPECT_NEAR(photoFace / videoFace, 1.0, 0.1) << photoFace << " px against " << videoFace;
}
