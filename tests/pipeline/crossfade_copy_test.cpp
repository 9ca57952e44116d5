#include "job/EncoderArguments.h"
#include "pipeline/ClipJoining.h"
#include "pipeline/ClipKeyFrames.h"
#include "pipeline/CrossfadePlan.h"
#include "pipeline/PieceCache.h"

#include "pipeline/JoinTestSupport.h"
#include "pipeline/ReferenceCrossfadeChain.h"
#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using JoinTestSupport::checkingEveryPiece;
using JoinTestSupport::frameHashes;
using JoinTestSupport::probe;
using JoinTestSupport::runTool;

namespace {

RenderSettings crossfadeSettings(double clipSeconds, double transitionSeconds) {
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  settings.crf = 18;
  settings.fps = 30;
  settings.targetClipLength = clipSeconds;
  settings.transitionLength = transitionSeconds;
  settings.keepIntermediateClips = true;
  return settings;
}

QString ffmpeg() {
  return TestMedia::toolPath(QStringLiteral("ffmpeg"));
}

// Clips of their own colours encoded as normalisation encodes them: key frames forced at the fade
// boundaries, unless `withoutKeyFrames` names the clip (from 1), made as an earlier version did.
QStringList makeClips(const QString &folder, int count, const RenderSettings &settings,
                      int withoutKeyFrames = 0) {
  QStringList clips;
  for (int i = 1; i <= count; ++i) {
    const QString path =
        QDir(folder).filePath(QStringLiteral("clip_%1.mp4").arg(i, 4, 10, QLatin1Char('0')));
    const std::vector<std::int64_t> keyFrames =
        i == withoutKeyFrames ? std::vector<std::int64_t>{}
                              : fadeBoundaryFrames(settings.targetClipLength,
                                                   settings.transitionLength, settings.fps);
    TestMedia::runFFmpeg(
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc2=size=160x120:rate=30:duration=%1,"
                                   "hue=h=%2")
                        .arg(settings.targetClipLength)
                        .arg(i * 67 % 360)} +
        clipEncoderArguments(settings, 2, keyFrames) +
        QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart"), path});
    clips.append(path);
  }
  return clips;
}

QStringList messagesStartingWith(const QStringList &messages, const QString &prefix) {
  QStringList found;
  for (const QString &message : messages) {
    if (message.startsWith(prefix)) {
      found.append(message);
    }
  }
  return found;
}

} // namespace

// Clips with key frames at the fades: the join copies every middle and encodes only the fades,
// and the film has the frames and length of the pairwise chain where the transitions fall on
// whole frames; otherwise each transition starts at the next whole frame.
TEST(CrossfadeCopy, MiddlesOfClipsWithKeyFramesAreCopiedAndTheFilmMatchesTheChain) {
  struct Case {
    int clips;
    double clipSeconds, transitionSeconds;
    bool transitionsOnWholeFrames;
    qint64 frames;
  };
  const Case cases[] = {
      {3, 1.5, 0.5, true, 105},
      {4, 1.0, 0.25, false, 99}, // each clip 22.5 frames after the one before: 3 x 23 + 30
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.clips << " clips, " << c.transitionSeconds << " s fades");
    QTemporaryDir folder;
    const RenderSettings settings = crossfadeSettings(c.clipSeconds, c.transitionSeconds);
    const QStringList clips = makeClips(folder.path(), c.clips, settings);
    const QString reference = folder.filePath(QStringLiteral("chain.mp4"));
    const QString film = folder.filePath(QStringLiteral("film.mp4"));
    RecordingJobContext chainContext;
    crossfadeChain(chainContext, clips, settings, {160, 120}, reference, ffmpeg(), folder.path());
    RecordingJobContext context;

    joinWithCrossfades(context,
                       CrossfadeFilm{.clips = clips,
                                     .targetDimensions = {160, 120},
                                     .outputFile = film,
                                     .workingFolder = folder.path(),
                                     .piecesKeptForReview = true},
                       settings, checkingEveryPiece(ffmpeg()));

    const JoinTestSupport::VideoFacts facts = probe(film);
    const JoinTestSupport::VideoFacts chain = probe(reference);
    EXPECT_EQ(facts.videoFrames, c.frames);
    EXPECT_NEAR(facts.durationSeconds, double(c.frames) / 30, 1.0 / 30 + 1e-6);
    if (c.transitionsOnWholeFrames) {
      EXPECT_EQ(facts.videoFrames, chain.videoFrames);
      EXPECT_NEAR(facts.durationSeconds, chain.durationSeconds, 1.0 / 30 + 1e-6);
    }
    const QStringList middles = messagesStartingWith(context.messages(), "Clipmitte ");
    EXPECT_EQ(middles.size(), c.clips);
    for (const QString &line : middles) {
      EXPECT_TRUE(line.endsWith(" (Stream-Kopie)")) << line.toStdString();
    }
    EXPECT_TRUE(messagesStartingWith(context.messages(), "Hinweis: ").isEmpty());
    // No child is given an option that its FFmpeg calls deprecated, and so may drop.
    for (const QString &line : context.logs()) {
      EXPECT_FALSE(line.contains(QLatin1String("deprecated"))) << line.toStdString();
    }

    // The record says which pieces were copied.
    QFile record(folder.filePath(PieceCache::recordFileName()));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray recorded = record.readAll();
    EXPECT_EQ(recorded.count("\"segment\""), c.clips);

    // Clip 1's middle is its clip, picture for picture; so is the film up to the first fade.
    const CrossfadeTimeline timeline =
        crossfadeTimeline(c.clips, c.clipSeconds, c.transitionSeconds, settings.fps);
    const int firstMiddle = int(timeline.clipStartFrames[1]);
    const QStringList clipPictures = frameHashes(clips[0], 0, firstMiddle);
    EXPECT_EQ(frameHashes(folder.filePath(QStringLiteral("xfade_middle_0001.mp4")), 0, 1000),
              clipPictures);
    EXPECT_EQ(frameHashes(film, 0, firstMiddle), clipPictures);
  }
}

// A fade reads its first clip from a key frame where the fade piece begins (the frame before the
// transition) rather than from the start of the clip; its pictures are those of the same piece
// decoded from the clips' first frames, bit for bit (the encoder is deterministic), so no frame is
// lost or gained at the seek.
TEST(CrossfadeCopy, FadesReadFromTheirKeyFrameEqualFadesDecodedFromTheClipsStart) {
  QTemporaryDir folder;
  const RenderSettings settings = crossfadeSettings(1.5, 0.5);
  const QStringList clips = makeClips(folder.path(), 3, settings);
  RecordingJobContext context;

  joinWithCrossfades(context,
                     CrossfadeFilm{.clips = clips,
                                   .targetDimensions = {160, 120},
                                   .outputFile = folder.filePath(QStringLiteral("film.mp4")),
                                   .workingFolder = folder.path(),
                                   .piecesKeptForReview = false},
                     settings, checkingEveryPiece(ffmpeg()));

  const CrossfadeTimeline timeline = crossfadeTimeline(3, 1.5, 0.5, settings.fps);
  int fades = 0;
  for (const CrossfadePiece &piece : planCrossfadePieces(timeline)) {
    if (piece.kind != CrossfadePiece::Kind::fade) {
      continue;
    }
    ++fades;
    SCOPED_TRACE(pieceFileName(piece).toStdString());
    ASSERT_GT(piece.startFrame, 0);
    const std::vector<std::int64_t> keyFrames = clipKeyFrames(clips[piece.firstClip], settings.fps);
    EXPECT_TRUE(std::binary_search(keyFrames.begin(), keyFrames.end(), piece.startFrame));
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-y")};
    for (const QString &clip : clips.mid(piece.firstClip, piece.clipCount)) {
      arguments << QStringLiteral("-i") << clip;
    }
    const QString reference = folder.filePath(QStringLiteral("reference.mp4"));
    arguments << QStringLiteral("-filter_complex") << pieceFilterGraph(piece, timeline, {160, 120})
              << QStringLiteral("-map") << QStringLiteral("[v]") << videoEncoderArguments(settings)
              << QStringLiteral("-threads") << QStringLiteral("1") << reference;
    runTool(QStringLiteral("ffmpeg"), arguments);
    const QString made = folder.filePath(pieceFileName(piece));
    EXPECT_EQ(frameHashes(made, 0, 1000), frameHashes(reference, 0, 1000));
    EXPECT_EQ(probe(made).videoFrames, *piece.frameCount);
  }
  EXPECT_EQ(fades, 2);
}

// A clip without those key frames (from an earlier version's cache) has its middle encoded; the
// log says so once and the film is still the chain's.
TEST(CrossfadeCopy, AClipWithoutKeyFramesFallsBackToAnEncodedMiddle) {
  QTemporaryDir folder;
  const RenderSettings settings = crossfadeSettings(1.5, 0.5);
  const QStringList clips = makeClips(folder.path(), 3, settings, 2);
  const QString reference = folder.filePath(QStringLiteral("chain.mp4"));
  const QString film = folder.filePath(QStringLiteral("film.mp4"));
  RecordingJobContext chainContext;
  crossfadeChain(chainContext, clips, settings, {160, 120}, reference, ffmpeg(), folder.path());
  RecordingJobContext context;

  joinWithCrossfades(context,
                     CrossfadeFilm{.clips = clips,
                                   .targetDimensions = {160, 120},
                                   .outputFile = film,
                                   .workingFolder = folder.path(),
                                   .piecesKeptForReview = false},
                     settings, checkingEveryPiece(ffmpeg()));

  EXPECT_EQ(probe(film).videoFrames, probe(reference).videoFrames);
  // The encoded pieces start first, in film order, and the quick stream copies after them, so that
  // no fade is left to run alone at the end while the other cores have nothing to do.
  QStringList pieceLines;
  for (const QString &message : context.messages()) {
    if (message.startsWith(QLatin1String("Xfade ")) ||
        message.startsWith(QLatin1String("Clipmitte "))) {
      pieceLines.append(message);
    }
  }
  EXPECT_EQ(pieceLines,
            (QStringList{"Xfade clip_0001.mp4 + clip_0002.mp4",
                         "Clipmitte clip_0002.mp4 -> xfade_middle_0002.mp4",
                         "Xfade xfade_0001.mp4 + clip_0003.mp4",
                         "Clipmitte clip_0001.mp4 -> xfade_middle_0001.mp4 (Stream-Kopie)",
                         "Clipmitte clip_0003.mp4 -> xfade_middle_0003.mp4 (Stream-Kopie)"}));
  EXPECT_EQ(messagesStartingWith(context.messages(), "Hinweis: "),
            QStringList{"Hinweis: 1 Clip(s) ohne Keyframes an den Übergängen, ihre Clipmitten "
                        "werden neu kodiert statt kopiert."});
  // No part of a copied clip is left behind.
  EXPECT_TRUE(QDir(folder.path())
                  .entryList({QStringLiteral(".xfade*")}, QDir::Files | QDir::Hidden)
                  .isEmpty());
}
