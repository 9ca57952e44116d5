/*
 * Checks the frame arithmetic of a crossfaded film without encoding anything. crossfadeTimeline
 * turns clip count, lengths and frame rate into start and end frames, planCrossfadePieces cuts
 * that timeline into middles and fades, and a piece then yields a file name and an FFmpeg filter
 * string. One worked example pins exact numbers, a table of awkward lengths checks that the pieces
 * join without gap or overlap, and two more tests cover fades that overlap and fades too short to
 * show.
 */
#include "pipeline/CrossfadePlan.h"

#include "pipeline/JoinTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(CrossfadePlan, WorkedExampleCutsMiddlesAndFadesAtTheChainsOffsets) {
  // 3 clips of 3 s, 0.5 s fades at 30 fps: transitions at 2.5 s and 5.0 s, film of 8.0 s.
  const CrossfadeTimeline timeline = crossfadeTimeline(3, 3.0, 0.5, 30);
  // A clip starts one clip length less one fade after the clip before it, 90 - 15 = 75 frames. A
  // transition ends 15 frames after its second clip starts: 75 + 15 = 90 and 150 + 15 = 165.
  EXPECT_EQ(timeline.clipStartFrames, (std::vector<std::int64_t>{0, 75, 150}));
  EXPECT_EQ(timeline.transitionOffsetsSeconds, (std::vector<double>{2.5, 5.0}));
  EXPECT_EQ(timeline.transitionEndFrames, (std::vector<std::int64_t>{90, 165}));

  const std::vector<CrossfadePiece> pieces = planCrossfadePieces(timeline);
  // ASSERT stops the test here on a wrong count, because the loop below indexes the expected rows
  // by piece and must not run past them.
  ASSERT_EQ(pieces.size(), 5u);
  const auto middle = CrossfadePiece::Kind::middle;
  const auto fade = CrossfadePiece::Kind::fade;
  struct Expected {
    CrossfadePiece::Kind kind;
    qsizetype number, firstClip, clipCount;
    std::int64_t startFrame;
    // Empty when the piece runs to the end of its clip, as the last middle does.
    std::optional<std::int64_t> frameCount;
    std::int64_t leadFrames;
  };
  // Fade 1 reads clip 1 from frame 74, one lead frame early, and delivers film frames 75 to 89;
  // middle 2 therefore skips the first 15 frames of clip 2 and delivers 90 to 149.
  const Expected expected[] = {
      {middle, 1, 0, 1, 0, 75, 0},
      {fade, 1, 0, 2, 74, 15, 1},
      {middle, 2, 1, 1, 15, 60, 0},
      {fade, 2, 1, 2, 74, 15, 1},
      {middle, 3, 2, 1, 15, std::nullopt, 0},
  };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].kind, expected[i].kind) << i;
    EXPECT_EQ(pieces[i].number, expected[i].number) << i;
    EXPECT_EQ(pieces[i].firstClip, expected[i].firstClip) << i;
    EXPECT_EQ(pieces[i].clipCount, expected[i].clipCount) << i;
    EXPECT_EQ(pieces[i].startFrame, expected[i].startFrame) << i;
    EXPECT_EQ(pieces[i].frameCount, expected[i].frameCount) << i;
    EXPECT_EQ(pieces[i].leadFrames, expected[i].leadFrames) << i;
  }
  EXPECT_EQ(pieceFileName(pieces[1]), QStringLiteral("xfade_0001.mp4"));
  EXPECT_EQ(pieceFileName(pieces[2]), QStringLiteral("xfade_middle_0002.mp4"));
  // The lead frame links these numbers: the first input is cut at 74, xfade starts one frame later
  // at 1/30 = 0.033333 s, and the final trim drops the lead again, keeping frames 1 to 15 because
  // end_frame is exclusive.
  EXPECT_EQ(
      pieceFilterGraph(pieces[3], timeline, {160, 120}),
      QStringLiteral(
          "[0:v]trim=start_frame=74,setpts=PTS-STARTPTS,scale=160:120:force_original_aspect_ratio="
          "decrease,pad=160:120:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p[v0];[1:v]scale=160:"
          "120:force_original_aspect_ratio=decrease,pad=160:120:(ow-iw)/2:(oh-ih)/2,setsar=1,"
          "format=yuv420p[v1];[v0][v1]xfade=transition=fade:duration=0.500000:offset=0.033333[x1]"
          ";[x1]trim=start_frame=1:end_frame=16,setpts=PTS-STARTPTS,format=yuv420p,setparams="
          "color_primaries=bt709:color_trc=bt709:colorspace=bt709[v]"));
  EXPECT_EQ(pieceFilterGraph(pieces[4], timeline, {160, 120}),
            QStringLiteral("[0:v]trim=start_frame=15,setpts=PTS-STARTPTS,scale=160:120:force_"
                           "original_aspect_ratio=decrease,pad=160:120:(ow-iw)/2:(oh-ih)/2,setsar="
                           "1,format=yuv420p,format=yuv420p,setparams=color_primaries=bt709:color_"
                           "trc=bt709:colorspace=bt709[v]"));
}

// Whatever the lengths, the pieces must tile the film: each output frame comes from exactly one
// piece, every clip's frames appear in order from its start frame, nothing is lost or doubled at a
// seam, and the film is as long as the chain's.
TEST(CrossfadePlan, PiecesTileTheFilmForAnyLengths) {
  struct Case {
    qsizetype clips;
    double clipSeconds, transitionSeconds;
    std::int64_t fps;
  };
  // Includes fades of a fractional number of frames (0.45 s at 30 fps is 13.5), fades longer than
  // half a clip, which overlap, and one shorter than a frame.
  const Case cases[] = {
      {2, 3.0, 0.5, 30},  {10, 3.0, 0.5, 30}, {7, 3.0, 0.45, 30}, {7, 2.0, 0.37, 25},
      {5, 1.0, 0.01, 30}, {6, 1.0, 0.6, 30},  {6, 1.0, 0.9, 24},  {50, 3.0, 0.5, 60},
      {9, 0.7, 0.33, 29}, {4, 3.0, 2.99, 30}, {3, 0.1, 0.05, 30},
  };
  for (const Case &c : cases) {
    const CrossfadeTimeline timeline =
        crossfadeTimeline(c.clips, c.clipSeconds, c.transitionSeconds, c.fps);
    const std::vector<CrossfadePiece> pieces = planCrossfadePieces(timeline);
    const std::int64_t clipFrames = std::llround(c.clipSeconds * static_cast<double>(c.fps));
    std::int64_t outputFrame = 0;
    for (const CrossfadePiece &piece : pieces) {
      const std::int64_t clipStart = timeline.clipStartFrames[piece.firstClip];
      // The first frame a piece shows lies where its first clip's frame plays in the film.
      EXPECT_EQ(clipStart + piece.startFrame + piece.leadFrames, outputFrame)
          << c.clips << " clips, " << c.transitionSeconds << " s fades, piece " << piece.number;
      // A piece without a frame count takes the rest of its clip; in the worked example that is 90
      // - 15 = 75 frames.
      outputFrame += piece.frameCount.value_or(clipFrames - piece.startFrame);
      if (piece.kind == CrossfadePiece::Kind::fade) {
        EXPECT_EQ(piece.offsetsSeconds.size(), static_cast<std::size_t>(piece.clipCount - 1));
      }
    }
    const double expectedSeconds = static_cast<double>(c.clips) * c.clipSeconds -
                                   static_cast<double>(c.clips - 1) * c.transitionSeconds;
    // Film length is a whole number of frames, so it may miss the exact seconds by up to one
    // frame; 1e-9 absorbs floating-point error.
    EXPECT_NEAR(static_cast<double>(outputFrame) / static_cast<double>(c.fps), expectedSeconds,
                1.0 / static_cast<double>(c.fps) + 1e-9)
        << c.clips << " clips, " << c.transitionSeconds << " s fades";
  }
}

// Transitions start at 0.4, 0.8 and 1.2 s and end at 1.0, 1.4 and 1.8 s, so no unblended stretch
// lies between them and one piece has to blend all four clips.
TEST(CrossfadePlan, OverlappingTransitionsShareOnePiece) {
  // 1 s clips with 0.6 s fades: each transition starts before the previous one has ended.
  const std::vector<CrossfadePiece> pieces =
      planCrossfadePieces(crossfadeTimeline(4, 1.0, 0.6, 30));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1].kind, CrossfadePiece::Kind::fade);
  EXPECT_EQ(pieces[1].clipCount, 4);
  EXPECT_EQ(pieces[1].lastTransition(), 3);
}

TEST(CrossfadePlan, TransitionShorterThanAFrameLeavesNoFade) {
  const std::vector<CrossfadePiece> pieces =
      planCrossfadePieces(crossfadeTimeline(3, 1.0, 0.01, 30));
  for (const CrossfadePiece &piece : pieces) {
    EXPECT_EQ(piece.kind, CrossfadePiece::Kind::middle);
  }
  // Also keeps the loop above from passing on an empty plan.
  EXPECT_EQ(pieces.size(), 3u);
}
