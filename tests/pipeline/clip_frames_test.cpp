#include "pipeline/ClipFrames.h"
#include "pipeline/FinalFilmCheck.h"

#include <cmath>

#include <gtest/gtest.h>

TEST(ClipFrames, EveryClipIsItsLengthFilledUpToWholeFrames) {
  struct Case {
    double clipSeconds;
    std::int64_t fps;
    std::int64_t frames;
  };
  const Case cases[] = {
      {3.0, 30, 90},
      {3.0, 25, 75},
      {1.0, 24, 24},
      // Products that miss a whole number only by the binary fraction count as whole.
      {2.2, 25, 55},
      {0.7, 30, 21},
      {0.1, 30, 3},
      {29.9, 120, 3588},
      // Half frames, which the form's half-second steps give at odd rates, are filled up.
      {2.5, 25, 63},
      {0.5, 1, 1},
      {1.5, 29, 44},
      // Any other fraction too, so that a clip never ends before its nominal length.
      {0.7, 29, 21},
      {1.01, 30, 31}};
  for (const Case &c : cases) {
    EXPECT_EQ(clipFrameCount(c.clipSeconds, c.fps), c.frames)
        << c.clipSeconds << " s at " << c.fps << " fps";
  }
}

TEST(ClipFrames, TheFilmsPlanIsItsClipsFramesLessTheFadesOverlaps) {
  struct Case {
    const char *name;
    qsizetype clips;
    double clipSeconds, transitionSeconds;
    std::int64_t fps;
    double filmSeconds, clipPictureSeconds;
  };
  const Case cases[] = {
      {"back to back", 3, 3.0, 0, 30, 9.0, 3.0},
      {"back to back, half frames filled up", 3, 1.5, 0, 25, 3 * 1.52, 1.52},
      {"crossfaded: each clip starts 2.5 s after the one before", 3, 3.0, 0.5, 30, 8.0, 3.0},
      {"crossfaded: each start filled up to a frame", 3, 1.5, 0.4, 25, 2 * 1.12 + 1.52, 1.52},
      {"one clip has no transition", 1, 3.0, 0.5, 30, 3.0, 3.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RenderSettings settings;
    settings.targetClipLength = c.clipSeconds;
    settings.transitionLength = c.transitionSeconds;
    settings.fps = c.fps;
    const PlannedFilm plan = plannedFilm(c.clips, settings, {320, 240});
    EXPECT_EQ(plan.frames, std::llround(c.filmSeconds * double(c.fps)));
    EXPECT_EQ(plan.fps, c.fps);
    EXPECT_EQ(plan.size, (VideoDimensions{320, 240}));
    EXPECT_EQ(plan.clipPictureSeconds,
              std::vector<double>(std::size_t(c.clips), c.clipPictureSeconds));
  }
}
