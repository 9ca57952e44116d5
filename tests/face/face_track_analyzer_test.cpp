#include "face/FaceTrackAnalyzer.h"

#include "face/BestSegmentAnalyzer.h"
#include "platform/FrameGrabber.h"
#include "support/TestMedia.h"
#include "tools/MiravelError.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

const SharedCancellationToken notCancelled = std::make_shared<CancellationToken>();

JobScheduler &scheduler() {
  static JobScheduler shared(notCancelled);
  return shared;
}

} // namespace

TEST(FaceTrackMeasurement, TakesTheSamplesItIsGivenAndDecodesOnlyTheOthers) {
  QTemporaryDir folder;
  const QString missing = folder.filePath(QStringLiteral("fehlt.mp4"));
  const std::vector<double> times = FaceTrackAnalyzer::trackSampleTimes(1, 2);
  FaceTrackMeasurement given{QSize(960, 540), {}};
  for (const double time : times) {
    FaceSighting sighting;
    sighting.pose = {QPointF(100 + time, 200), 80, 0.1};
    sighting.normalisedBox = QRectF(0.1, 0.2, 0.1, 0.2);
    given.samples.push_back({time, {sighting}});
  }

  // Every sample given: the file is never opened.
  const std::int64_t opened = FrameGrabber::openedCount();
  EXPECT_EQ(FaceTrackAnalyzer::measureTrack(scheduler(), missing, 1, 2, notCancelled, given),
            given);
  EXPECT_EQ(FrameGrabber::openedCount(), opened);

  // A sample at another time is no stand-in: the one missing is decoded, here from a file that
  // is not there.
  FaceTrackMeasurement shifted = given;
  shifted.samples[3].seconds += 0.01;
  EXPECT_THROW(FaceTrackAnalyzer::measureTrack(scheduler(), missing, 1, 2, notCancelled, shifted),
               MiravelError);
}

TEST(FaceTrackMeasurement, TheBestSegmentSearchsFacesGiveTheTrackItMeasuresAlone) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("gesicht.mp4"));
  // The astronaut drifting over a test pattern, large enough for the analysis size.
  TestMedia::runFFmpeg(
      {QStringLiteral("-f"),
       QStringLiteral("lavfi"),
       QStringLiteral("-i"),
       QStringLiteral("testsrc2=size=1280x720:rate=30:duration=4"),
       QStringLiteral("-loop"),
       QStringLiteral("1"),
       QStringLiteral("-framerate"),
       QStringLiteral("30"),
       QStringLiteral("-i"),
       TestMedia::astronautPhotoPath(),
       QStringLiteral("-filter_complex"),
       QStringLiteral("[1:v]scale=520:520[face];[0:v][face]overlay=x='200+60*t':y='40+10*t':"
                      "shortest=1"),
       QStringLiteral("-c:v"),
       QStringLiteral("libx264"),
       QStringLiteral("-g"),
       QStringLiteral("30"),
       QStringLiteral("-pix_fmt"),
       QStringLiteral("yuv420p"),
       QStringLiteral("-t"),
       QStringLiteral("4"),
       path});

  const std::optional<BestSegmentResult> best =
      BestSegmentAnalyzer::detectBestSegment(scheduler(), path, 4, 2, notCancelled);
  ASSERT_TRUE(best);
  // Every other sample of the track lies on one of the search's: those it takes.
  std::size_t shared = 0;
  for (const double time : FaceTrackAnalyzer::trackSampleTimes(best->start, 2)) {
    shared += std::size_t(
        std::count_if(best->sampledTrack.samples.begin(), best->sampledTrack.samples.end(),
                      [&](const TrackSample &sample) { return sample.seconds == time; }));
  }
  EXPECT_EQ(shared, 5u);
  const FaceTrackMeasurement alone =
      FaceTrackAnalyzer::measureTrack(scheduler(), path, best->start, 2, notCancelled);
  const FaceTrackMeasurement helped = FaceTrackAnalyzer::measureTrack(
      scheduler(), path, best->start, 2, notCancelled, best->sampledTrack);
  EXPECT_EQ(helped, alone);
  ASSERT_EQ(alone.samples.size(), 9u);
  for (const TrackSample &sample : alone.samples) {
    EXPECT_EQ(sample.faces.size(), 1u) << sample.seconds;
  }
}

TEST(FaceTrackMeasurement, FollowsAFaceTooSmallForTheAnalysisSizeAsTheSearchFindsIt) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("klein.mp4"));
  // A phone's view of a child across the room: the face's box 10 % of the frame's height, 54
  // pixels in the analysis frame, below what the detector finds there; drifting to the right.
  TestMedia::runFFmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("color=c=0x607080:s=1280x720:rate=15:duration=2"), QStringLiteral("-loop"),
       QStringLiteral("1"), QStringLiteral("-framerate"), QStringLiteral("15"),
       QStringLiteral("-i"), TestMedia::astronautPhotoPath(), QStringLiteral("-filter_complex"),
       QStringLiteral("[1:v]scale=400:400[face];[0:v][face]overlay=x='300+150*t':y=200:"
                      "shortest=1,format=yuv420p"),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
       QStringLiteral("veryfast"), QStringLiteral("-t"), QStringLiteral("2"), path});

  // With the best segment off the track measures alone.
  const FaceTrackMeasurement alone =
      FaceTrackAnalyzer::measureTrack(scheduler(), path, 0, 2, notCancelled);
  ASSERT_EQ(alone.imageSize, QSize(960, 540));
  ASSERT_EQ(alone.samples.size(), 9u);
  std::optional<double> firstX;
  for (const TrackSample &sample : alone.samples) {
    ASSERT_EQ(sample.faces.size(), 1u) << sample.seconds;
    EXPECT_TRUE(sample.searchedEnlarged) << sample.seconds;
    const FacePose &pose = sample.faces.front().pose;
    // In pixels of the analysis frame, though found in the frame enlarged: the landmarks' height
    // is about that of the detector's box, which is a share of the frame.
    const double boxHeight = sample.faces.front().normalisedBox.height();
    EXPECT_NEAR(boxHeight, 0.1, 0.02) << sample.seconds;
    EXPECT_NEAR(pose.faceHeightPixels / (boxHeight * 540), 1, 0.4) << sample.seconds;
    EXPECT_NEAR(pose.eyeMidpoint.x() - firstX.value_or(pose.eyeMidpoint.x()),
                150 * 0.75 * sample.seconds, 8)
        << sample.seconds;
    firstX = firstX.value_or(pose.eyeMidpoint.x());
  }

  // The search finds the face only enlarged; the track takes its faces over, in the same
  // coordinates, and searches its own samples as it would alone.
  const std::optional<BestSegmentResult> best =
      BestSegmentAnalyzer::detectBestSegment(scheduler(), path, 2, 2, notCancelled);
  ASSERT_TRUE(best);
  const FaceTrackMeasurement helped = FaceTrackAnalyzer::measureTrack(
      scheduler(), path, best->start, 2, notCancelled, best->sampledTrack);
  EXPECT_EQ(helped, alone);
}

TEST(FaceTrackMeasurement, AFaceLostForAWhileIsNotSearchedEnlargedWhereItShowedAtTheAnalysisSize) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("verdeckt.mp4"));
  // A large face, covered by a hand (a grey box) for the last 0.8 s: a face lost, not one too
  // small, so its samples are not worth a scan of the frame enlarged.
  TestMedia::runFFmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("color=c=0x607080:s=1280x720:rate=15:duration=2"), QStringLiteral("-loop"),
       QStringLiteral("1"), QStringLiteral("-framerate"), QStringLiteral("15"),
       QStringLiteral("-i"), TestMedia::astronautPhotoPath(), QStringLiteral("-filter_complex"),
       QStringLiteral("[1:v]scale=900:900[face];[0:v][face]overlay=x=150:y=-40:shortest=1,"
                      "drawbox=x=0:y=0:w=1280:h=720:color=0x808080:t=fill:enable='gte(t,1.2)',"
                      "format=yuv420p"),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
       QStringLiteral("veryfast"), QStringLiteral("-t"), QStringLiteral("2"), path});

  const FaceTrackMeasurement track =
      FaceTrackAnalyzer::measureTrack(scheduler(), path, 0, 2, notCancelled);
  ASSERT_EQ(track.samples.size(), 9u);
  int lost = 0;
  for (const TrackSample &sample : track.samples) {
    EXPECT_FALSE(sample.searchedEnlarged) << sample.seconds;
    if (sample.seconds < 1.1) {
      EXPECT_EQ(sample.faces.size(), 1u) << sample.seconds;
    } else if (sample.seconds > 1.3) {
      EXPECT_TRUE(sample.faces.empty()) << sample.seconds;
      ++lost;
    }
  }
  EXPECT_GE(lost, 2);
}
