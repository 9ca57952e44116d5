/*
 * Checks how a rendered project is held against the current settings, and against its own marks,
 * to tell whether clips or film are out of date. The helper builds a project with the target size
 * and shaping settings recorded for given settings; the tests then change one side and ask for the
 * verdict.
 */
#include "WidgetTestEnvironment.h"

#include "ReviewFixtures.h"

#include "model/ClipShapingSettings.h"
#include "ui/ReviewChanges.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ReviewFixtures;

// Two clips of a phone's portrait videos, made with `settings`.
MiravelProject madeWith(const RenderSettings &settings) {
  MiravelProject made = project({clip("a.mp4", 1), clip("b.mp4", 2)});
  for (MiravelProjectClip &c : made.clips) {
    c.width = 1080;
    c.height = 1920;
  }
  // The target is worked out from the same 1080x1920 as the clips, so keeping the original format
  // yields a portrait target here.
  const VideoDimensions target =
      targetDimensions(settings.outputFormat, settings.renderMode, {1080, 1920});
  made.targetWidth = target.width;
  made.targetHeight = target.height;
  made.clipSettings = clipShapingSettings(settings, target);
  return made;
}

TEST(ReviewChanges, EverySettingThatShapesClipsCountsAndAJoinSettingDoesNot) {
  RenderSettings rendered;
  rendered.outputFormat = OutputFormat::keepOriginal;
  struct Case {
    const char *change;
    std::function<void(RenderSettings &)> apply;
    bool clipsStay;
  };
  // Each row changes one setting on a fresh copy, so changes do not add up. Fade length and sort
  // mode only affect how finished clips are joined.
  const std::vector<Case> cases{
      {"nothing", [](RenderSettings &) {}, true},
      {"fade length", [](RenderSettings &s) { s.transitionLength += 0.5; }, true},
      {"sort mode", [](RenderSettings &s) { s.sortMode = SortMode::ageWeeksAscending; }, true},
      {"captions", [](RenderSettings &s) { s.captionMode = CaptionMode::date; }, false},
      {"sound", [](RenderSettings &s) { s.removeAudio = !s.removeAudio; }, false},
      {"quality", [](RenderSettings &s) { s.crf += 2; }, false},
      {"frame rate", [](RenderSettings &s) { s.fps += 5; }, false},
      {"format", [](RenderSettings &s) { s.outputFormat = OutputFormat::landscape1920x1080; },
       false},
  };
  for (const Case &c : cases) {
    RenderSettings now = rendered;
    c.apply(now);
    EXPECT_EQ(clipsMatchSettings(madeWith(rendered), now), c.clipsStay) << c.change;
  }
}

TEST(ReviewChanges, KeepingTheOriginalFormatTakesTheFirstSourcesFrame) {
  // The sources are portrait: keeping their format means 1080x1920, the fixed format 1920x1080. A
  // switch in either direction therefore makes the clips due.
  RenderSettings landscape;
  landscape.outputFormat = OutputFormat::landscape1920x1080;
  RenderSettings original = landscape;
  original.outputFormat = OutputFormat::keepOriginal;
  EXPECT_FALSE(clipsMatchSettings(madeWith(landscape), original)) << "portrait clips are due";
  EXPECT_FALSE(clipsMatchSettings(madeWith(original), landscape));
}

// With nothing recorded there is nothing to compare, so even a caption change, which counts as a
// mismatch otherwise, passes as a match.
TEST(ReviewChanges, AProjectWithoutRecordedShapingIsTrusted) {
  MiravelProject older = madeWith(RenderSettings{});
  older.clipSettings.reset();
  RenderSettings now;
  now.captionMode = CaptionMode::date;
  EXPECT_TRUE(clipsMatchSettings(older, now));
}

// Either mark is enough alone; each is set on its own copy of the unmarked project, so neither can
// hide the other.
TEST(ReviewChanges, PendingChangesAreMarkedClipsOrANewOrder) {
  const MiravelProject rendered = madeWith(RenderSettings{});
  EXPECT_FALSE(reviewHasPendingChanges(rendered, SortMode::filenameAscending));
  MiravelProject moved = rendered;
  moved.clips[1].needsRender = true;
  EXPECT_TRUE(reviewHasPendingChanges(moved, SortMode::filenameAscending));
  MiravelProject resorted = rendered;
  resorted.orderChanged = true;
  EXPECT_TRUE(reviewHasPendingChanges(resorted, SortMode::filenameAscending));
}

} // namespace
