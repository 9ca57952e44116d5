#include "pipeline/CrossfadePlan.h"

#include "pipeline/JoinTestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>

TEST(CrossfadePlan, WorkedExampleCutsMiddlesAndFadesAtTheChainsOffsets) {
  // 3 clips of 3 s, 0.5 s fades at 30 fps: transitions at 2.5 s and 5.0 s, film of 8.0 s.
  const CrossfadeTimeline timeline = crossfadeTimeline(3, 3.0, 0.5, 30);
  EXPECT_EQ(timeline.clipStartFrames, (std::vector<std::int64_t>{0, 75, 150}));
  EXPECT_EQ(timeline.transitionStartInClipFrames, 75.0);
  EXPECT_EQ(timeline.transitionEndFrames, (std::vector<std::int64_t>{90, 165}));

  const std::vector<CrossfadePiece> pieces = planCrossfadePieces(timeline);
  ASSERT_EQ(pieces.size(), 5u);
  const auto middle = CrossfadePiece::Kind::middle;
  const auto fade = CrossfadePiece::Kind::fade;
  struct Expected {
    CrossfadePiece::Kind kind;
    qsizetype number, firstClip, clipCount;
    std::int64_t startFrame;
    std::optional<std::int64_t> frameCount;
    std::int64_t leadFrames;
  };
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
  EXPECT_EQ(
      pieceFilterGraph(pieces[3], timeline, {160, 120}),
      QStringLiteral(
          "[0:v]trim=start_frame=74,setpts=PTS-STARTPTS,scale=160:120:force_original_aspect_ratio="
          "decrease,pad=160:120:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p[v0];[1:v]scale=160:"
          "120:force_original_aspect_ratio=decrease,pad=160:120:(ow-iw)/2:(oh-ih)/2,setsar=1,"
          "format=yuv420p[v1];[v0]extractplanes=y+u+v[v0y][v0u][v0v];[v1]extractplanes=y+u+v"
          "[v1y][v1u][v1v];[v0y][v1y]xfade=transition=fade:duration=0.500000:offset=0.033333[x1y]"
          ";[v0u][v1u]xfade=transition=fade:duration=0.500000:offset=0.033333[x1u];[v0v][v1v]"
          "xfade=transition=fade:duration=0.500000:offset=0.033333[x1v];[x1y][x1u][x1v]"
          "mergeplanes=map1s=1:map2s=2:format=yuv420p,trim=start_frame=1:end_frame=16,setpts="
          "PTS-STARTPTS,"
          "format=yuv420p,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709[v]"));
  EXPECT_EQ(pieceFilterGraph(pieces[4], timeline, {160, 120}),
            QStringLiteral("[0:v]trim=start_frame=15,setpts=PTS-STARTPTS,scale=160:120:force_"
                           "original_aspect_ratio=decrease,pad=160:120:(ow-iw)/2:(oh-ih)/2,setsar="
                           "1,format=yuv420p,format=yuv420p,setparams=color_primaries=bt709:color_"
                           "trc=bt709:colorspace=bt709[v]"));
}

namespace {

struct Lengths {
  qsizetype clips;
  double clipSeconds, transitionSeconds;
  std::int64_t fps;
};

// Whole, fractional and overlapping transitions, clips shorter than a transition's frames, and
// the frame rates the form allows.
const Lengths lengthCases[] = {
    {2, 3.0, 0.5, 30},  {10, 3.0, 0.5, 30}, {7, 3.0, 0.45, 30}, {7, 2.0, 0.37, 25},
    {5, 1.0, 0.01, 30}, {6, 1.0, 0.6, 30},  {6, 1.0, 0.9, 24},  {50, 3.0, 0.5, 60},
    {9, 0.7, 0.33, 29}, {4, 3.0, 2.99, 30}, {3, 0.1, 0.05, 30}, {8, 1.0, 0.3, 25},
    {6, 0.5, 0.4, 1},
};

std::ostream &operator<<(std::ostream &stream, const Lengths &c) {
  return stream << c.clips << " clips of " << c.clipSeconds << " s, " << c.transitionSeconds
                << " s fades, " << c.fps << " fps";
}

} // namespace

// Whatever the lengths, the pieces must tile the film: each output frame comes from exactly one
// piece, every clip's frames appear in order from its start frame, nothing is lost or doubled at a
// seam, and the last clip plays to its end. Transitions start on whole frames, so the film may be
// longer than the nominal lengths add up to, by less than a frame per transition.
TEST(CrossfadePlan, PiecesTileTheFilmForAnyLengths) {
  for (const Lengths &c : lengthCases) {
    SCOPED_TRACE(testing::Message() << c);
    const CrossfadeTimeline timeline =
        crossfadeTimeline(c.clips, c.clipSeconds, c.transitionSeconds, c.fps);
    const std::vector<CrossfadePiece> pieces = planCrossfadePieces(timeline);
    const auto clipFrames =
        static_cast<std::int64_t>(std::ceil(c.clipSeconds * static_cast<double>(c.fps) - 0.01));
    std::int64_t outputFrame = 0;
    for (const CrossfadePiece &piece : pieces) {
      const std::int64_t clipStart = timeline.clipStartFrames[piece.firstClip];
      // The first frame a piece shows lies where its first clip's frame plays in the film.
      EXPECT_EQ(clipStart + piece.startFrame + piece.leadFrames, outputFrame)
          << "piece " << piece.number;
      outputFrame += piece.frameCount.value_or(clipFrames - piece.startFrame);
      if (piece.kind == CrossfadePiece::Kind::fade) {
        EXPECT_EQ(piece.offsetsSeconds.size(), static_cast<std::size_t>(piece.clipCount - 1));
      }
    }
    EXPECT_EQ(outputFrame, timeline.clipStartFrames.back() + clipFrames);
    const double nominalFrames = (static_cast<double>(c.clips) * c.clipSeconds -
                                  static_cast<double>(c.clips - 1) * c.transitionSeconds) *
                                 static_cast<double>(c.fps);
    EXPECT_GE(static_cast<double>(outputFrame), nominalFrames - 1);
    EXPECT_LT(static_cast<double>(outputFrame),
              nominalFrames + static_cast<double>(c.clips - 1) + 1);
  }
}

// A piece must look the same wherever its clips stand in the film: the cache finds it by its
// command, so a clip put in or taken out would otherwise cost every later piece, whenever the
// clip length less the transition is not a whole number of frames.
TEST(CrossfadePlan, EveryPieceIsTheSameWhereverItsClipsStand) {
  for (const Lengths &c : lengthCases) {
    SCOPED_TRACE(testing::Message() << c);
    const CrossfadeTimeline timeline =
        crossfadeTimeline(c.clips, c.clipSeconds, c.transitionSeconds, c.fps);
    const std::vector<CrossfadePiece> pieces = planCrossfadePieces(timeline);
    // The first and last pieces are cut at the film's ends; all between them come in kinds that
    // must each have a single command.
    std::map<std::pair<CrossfadePiece::Kind, qsizetype>, QString> graphOfKind;
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
      const CrossfadePiece &piece = pieces[i];
      const QString graph = pieceFilterGraph(piece, timeline, {160, 120});
      const QString &first =
          graphOfKind.try_emplace({piece.kind, piece.clipCount}, graph).first->second;
      EXPECT_EQ(first, graph) << "piece " << i;
    }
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

// A fade blends its pictures as they are: a still picture fading into itself stays that picture,
// its colours included, in two-clip fades and in fades of overlapping transitions. Resampling the
// colour planes for the blend would soften every colour edge during each fade and make it jump
// where the fade meets the untouched middles around it.
TEST(CrossfadePlan, AFadeOfAPictureIntoItselfKeepsThePictureAndItsColours) {
  QTemporaryDir folder;
  const QString still = folder.filePath(QStringLiteral("still.mp4"));
  // Losslessly encoded colour bars, so that every decoded frame is the same picture.
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("smptehdbars=size=160x120:rate=30:duration=1.5"),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-qp"),
                        QStringLiteral("0"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                        still});
  struct Case {
    double clipSeconds, transitionSeconds;
  };
  for (const Case c : {Case{1.5, 0.5}, Case{1.0, 0.6}}) {
    const CrossfadeTimeline timeline = crossfadeTimeline(4, c.clipSeconds, c.transitionSeconds, 30);
    for (const CrossfadePiece &piece : planCrossfadePieces(timeline)) {
      if (piece.kind != CrossfadePiece::Kind::fade) {
        continue;
      }
      SCOPED_TRACE(testing::Message() << pieceFileName(piece).toStdString() << " of "
                                      << c.transitionSeconds << " s fades");
      QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin")};
      // One input per clip of the piece, and the picture itself to compare with.
      for (qsizetype input = 0; input <= piece.clipCount; ++input) {
        arguments << QStringLiteral("-i") << still;
      }
      arguments << QStringLiteral("-filter_complex")
                << pieceFilterGraph(piece, timeline, {160, 120}) +
                       QStringLiteral(";[%1:v]format=yuv420p[still];[v][still]psnr=shortest=1")
                           .arg(piece.clipCount)
                << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
      QProcess ffmpeg;
      ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
      ffmpeg.start(TestMedia::toolPath(QStringLiteral("ffmpeg")), arguments);
      ASSERT_TRUE(ffmpeg.waitForFinished(300000));
      const QString output = QString::fromUtf8(ffmpeg.readAll());
      ASSERT_EQ(ffmpeg.exitCode(), 0) << output.toStdString();
      const QRegularExpressionMatch planes =
          QRegularExpression(QStringLiteral("PSNR y:(\\S+) u:(\\S+) v:(\\S+)")).match(output);
      ASSERT_TRUE(planes.hasMatch()) << output.toStdString();
      for (int plane = 1; plane <= 3; ++plane) {
        const QString psnr = planes.captured(plane);
        EXPECT_TRUE(psnr == QLatin1String("inf") || psnr.toDouble() >= 60.0)
            << "plane " << plane << ": " << psnr.toStdString() << " dB";
      }
    }
  }
}
