/*
 * Checks where the segment cut from a video begins. Without a search the start is computed from
 * the middle and the offset; with one, a detector passed in as a function may offer a better
 * start. The tests replace that detector with lambdas that find something, find nothing, throw or
 * get cancelled, so no video is read. Each outcome is checked by the returned start and by the
 * messages and progress texts that reach the job context.
 */
#include "pipeline/SegmentWindow.h"
#include "support/RecordingJobContext.h"
#include "tools/VideoProcessingError.h"

#include <gtest/gtest.h>

namespace {

// The path need not exist; its file name turns up in the expected log line.
VideoFile videoOf(double durationSeconds) {
  VideoFile video;
  video.path = QStringLiteral("/videos/118 Wochen alt.mp4");
  video.duration = durationSeconds;
  return video;
}

RenderSettings searchSettings() {
  RenderSettings settings;
  settings.bestSegmentDetectionEnabled = true;
  return settings;
}

// The result is copied into the detector, but calls stays a pointer, so the counter has to live as
// long as the detector is used. Tests that don't count leave it null.
BestSegmentDetector detectorReturning(std::optional<BestSegmentResult> result,
                                      int *calls = nullptr) {
  return [result, calls](JobScheduler &, const QString &, double, double,
                         const SharedCancellationToken &) {
    if (calls) {
      ++*calls;
    }
    return result;
  };
}

} // namespace

// With the middle on, the base is (60 - 20) / 2 = 20 and the offset is added: 5 gives 25. -30
// would give -10 and is raised to 0; 50 would give 70 and is lowered to 60 - 20 = 40, the last
// start that still fits. With the middle off the offset is the start itself, within the same
// limits.
TEST(SegmentWindowTest, FallbackStartFollowsMiddleAndOffsetAndStaysInsideTheVideo) {
  struct Case {
    double duration;
    double settingLength;
    bool middle;
    double offset;
    double expected;
  };
  const Case cases[] = {
      {60, 20, true, 0, 20},
      {60, 20, true, 5, 25},
      {60, 20, true, -30, 0},
      {60, 20, true, 50, 40},
      {60, 20, false, 7, 7},
      {60, 20, false, 50, 40},
      {60, 20, false, -1, 0},
      // Shorter than the setting: no middle to take, and the only possible start is 0.
      {12, 20, true, 5, 0},
  };
  for (const Case &c : cases) {
    RenderSettings settings;
    settings.segmentLength = c.settingLength;
    settings.takeMiddleSegment = c.middle;
    settings.startOffset = c.offset;
    // The function expects a length that fits into the video. For 12 s and a setting of 20 s that
    // is 12, which leaves 0 as the latest start and swallows the offset of 5.
    const double segmentLength = std::min(c.duration, c.settingLength);
    EXPECT_DOUBLE_EQ(fallbackSegmentStart(c.duration, segmentLength, segmentRule(settings)),
                     c.expected)
        << c.duration << " s, middle " << c.middle << ", offset " << c.offset;
  }
}

TEST(SegmentWindowTest, WithoutSearchTheFallbackIsReturnedSilently) {
  RecordingJobContext context;
  int calls = 0;
  // Default settings have the search off and the middle on, hence 20 for a segment of 20 s in 60
  // s.
  EXPECT_EQ(initialSegmentStart(context, videoOf(60), 20, RenderSettings{}, 1, 3,
                                detectorReturning(BestSegmentResult{}, &calls)),
            20);
  // The segment covers the whole video: nothing to choose, so no search either.
  EXPECT_EQ(initialSegmentStart(context, videoOf(12), 12, searchSettings(), 1, 3,
                                detectorReturning(BestSegmentResult{}, &calls)),
            0);
  // The counter proves that the detector was not asked at all. The start alone could not, since an
  // ignored result would look the same.
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(context.messages().isEmpty());
  EXPECT_TRUE(context.progressTexts().isEmpty());
}

TEST(SegmentWindowTest, FoundWindowIsTakenAsTheAnalysisGivesIt) {
  RecordingJobContext context;
  QString analysedSource;
  double analysedDuration = 0;
  double analysedLength = 0;
  const BestSegmentDetector detector = [&](JobScheduler &, const QString &source, double duration,
                                           double length,
                                           const SharedCancellationToken &cancellation) {
    analysedSource = source;
    analysedDuration = duration;
    analysedLength = length;
    // The search has to get the job's own token, or a cancel of the job would not reach it.
    EXPECT_EQ(cancellation, context.cancellation());
    return std::optional<BestSegmentResult>(BestSegmentResult{12.5, 0.8123, 41, 50, {}, {}});
  };

  // The start of 12.5 comes back unrounded. The 2 and 4 are the clip's number and the total, used
  // for the texts checked below.
  EXPECT_EQ(initialSegmentStart(context, videoOf(60), 20, searchSettings(), 2, 4, detector), 12.5);

  EXPECT_EQ(analysedSource, videoOf(60).path);
  EXPECT_EQ(analysedDuration, 60);
  EXPECT_EQ(analysedLength, 20);
  EXPECT_EQ(context.progressTexts(), QStringList{"Bestes Segment 2 von 4"});
  // The start is written with a comma and two decimals, while the score keeps a decimal point:
  // 0.8123 becomes 0.81.
  EXPECT_EQ(context.messages(),
            (QStringList{"Bestes Segment: analysiere Augen/Gesicht in 118 Wochen alt.mp4",
                         "Bestes Segment Clip 2: Start 12,50 s, gute Frames 41/50, Score 0.81"}));
}

TEST(SegmentWindowTest, NothingFoundOrAFailingSearchFallsBack) {
  RecordingJobContext nothingFound;
  EXPECT_EQ(initialSegmentStart(nothingFound, videoOf(60), 20, searchSettings(), 1, 1,
                                detectorReturning(std::nullopt)),
            20);
  EXPECT_EQ(nothingFound.messages().last(),
            "Bestes Segment Clip 1: nichts Sicheres gefunden, nutze Fallback @ 20,00 s");

  // An error type of the program and a plain standard exception must be treated alike, since a
  // detector may pass on whatever a library throws. Both cost the search but not the clip.
  const std::pair<const char *, BestSegmentDetector> failures[] = {
      {"our own error",
       [](JobScheduler &, const QString &, double, double,
          const SharedCancellationToken &) -> std::optional<BestSegmentResult> {
         throw FileSystemError("Die Datei konnte nicht gelesen werden");
       }},
      {"a library's error",
       [](JobScheduler &, const QString &, double, double,
          const SharedCancellationToken &) -> std::optional<BestSegmentResult> {
         throw std::runtime_error("Die Datei konnte nicht gelesen werden");
       }},
  };
  for (const auto &[name, detector] : failures) {
    SCOPED_TRACE(name);
    RecordingJobContext context;
    EXPECT_EQ(initialSegmentStart(context, videoOf(60), 20, searchSettings(), 3, 5, detector), 20);
    // The full stop after the error text is added by the message; neither exception brings one.
    EXPECT_EQ(context.messages().last(), "Warnung: Bestes Segment Clip 3 fehlgeschlagen: Die Datei "
                                         "konnte nicht gelesen werden. Nutze Fallback @ 20,00 s");
  }
}

TEST(SegmentWindowTest, ACancelledSearchEndsWithTheCancellationNotTheFallback) {
  RecordingJobContext context;
  const BestSegmentDetector cancelledSearch =
      [&](JobScheduler &, const QString &, double, double,
          const SharedCancellationToken &cancellation) -> std::optional<BestSegmentResult> {
    // Cancels the job from inside the search and then lets the token throw, so the exception comes
    // from the same place as in a search that checks its token.
    context.cancel();
    cancellation->throwIfCancelled();
    return std::nullopt;
  };

  try {
    initialSegmentStart(context, videoOf(60), 20, searchSettings(), 1, 1, cancelledSearch);
    ADD_FAILURE() << "the cancelled search fell back";
  } catch (const VideoProcessingError &error) {
    // A cancel also arrives as an exception, but it must pass through and not be turned into the
    // fallback as other errors are. Otherwise the job would carry on after the user stopped it.
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::cancelled);
  }
  // The log must not call the cancel a failed search either.
  for (const QString &line : context.messages()) {
    EXPECT_FALSE(line.startsWith("Warnung: ")) << line.toStdString();
  }
}
