/*
 * Joins short clips with joinWithCrossfades and checks the film, the log and the files left
 * behind. Tests about pictures and length run real ffmpeg on generated clips and compare frames
 * with a reference chain or with the source clips. Tests about progress, clean-up, failure and
 * cancelling use a fake ffmpeg script that writes down its calls, and clip files that hold no
 * media. Clips, pieces, record and call log share one temporary folder, so the checks read the
 * outcome from there and from the RecordingJobContext. A failure, hang or cancel has to be
 * arranged before the join, which does all its work inside one call.
 */
#include "pipeline/ClipJoining.h"
#include "pipeline/PieceCache.h"
#include "tools/VideoProcessingError.h"

#include "pipeline/JoinTestSupport.h"
#include "pipeline/ReferenceCrossfadeChain.h"
#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using JoinTestSupport::checkingEveryPiece;
using JoinTestSupport::fileLines;
using JoinTestSupport::probe;
using JoinTestSupport::psnrOfFrame;
using JoinTestSupport::trustingEveryPiece;
using JoinTestSupport::writeFakeFFmpeg;

namespace {

// The rate of 30 must agree with rate=30 in makeDistinctClips and with the factor 30 in the tests'
// frame sums: 0.5 s is 15 frames everywhere. Intermediate clips are not kept unless a test
// switches that on afterwards.
RenderSettings crossfadeSettings(double clipSeconds, double transitionSeconds) {
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  settings.crf = 18;
  settings.fps = 30;
  settings.targetClipLength = clipSeconds;
  settings.transitionLength = transitionSeconds;
  settings.keepIntermediateClips = false;
  return settings;
}

// Pads the number with zeros to four digits, so 7 gives clip_0007.mp4 and sorting by name is also
// sorting by number. The expected log lines and folder listings spell these names out, so the
// pattern cannot change alone.
QString clipName(int number) {
  return QStringLiteral("clip_%1.mp4").arg(number, 4, 10, QLatin1Char('0'));
}

// Clips of their own colours, so that a fade shows a real blend of two pictures.
QStringList makeDistinctClips(const QString &folder, int count, double seconds,
                              bool withAudio = false) {
  QStringList clips;
  for (int i = 1; i <= count; ++i) {
    const QString path = QDir(folder).filePath(clipName(i));
    // The hue turns by 67 degrees per clip, modulo 360: clip 1 gets 67, clip 5 gets 335, clip 6
    // gets 402 - 360 = 42. No two of the first ten clips share a hue, so a frame taken from the
    // wrong clip shows up in the comparison.
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=160x120:rate=30:duration=%1,hue=h=%2")
                              .arg(seconds)
                              .arg(i * 67 % 360)};
    // The second input has to be listed before the codec options, because ffmpeg applies options
    // to the next file named after them.
    if (withAudio) {
      arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                << QStringLiteral("sine=duration=%1").arg(seconds) << QStringLiteral("-c:a")
                << QStringLiteral("aac");
    }
    // A low crf keeps the clips' own coding loss small, so that the PSNR checks measure mainly
    // what the join does to the pictures.
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-crf")
              << QStringLiteral("12") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
              << path;
    TestMedia::runFFmpeg(arguments);
    clips.append(path);
  }
  return clips;
}

QString ffmpeg() {
  return TestMedia::toolPath(QStringLiteral("ffmpeg"));
}

// Writes four bytes of text per clip, enough for a join that needs the files to exist but not for
// one that decodes them. Use it only together with writeFakeFFmpeg and trustingEveryPiece.
QStringList placeholderClips(const QString &folder, int count) {
  QStringList clips;
  for (int i = 1; i <= count; ++i) {
    clips.append(QDir(folder).filePath(clipName(i)));
    QFile file(clips.last());
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and does
    // not compile in a function that returns a list.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("clip");
  }
  return clips;
}

// Hidden files are listed too; without that flag the patterns starting with a dot would find
// nothing and the checks for leftovers would pass whatever lay there. The result is sorted by
// name, so expected lists must be in that order.
QStringList entries(const QString &folder, const QStringList &patterns) {
  return QDir(folder).entryList(patterns, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                QDir::Name);
}

} // namespace

// The pieces must give the chain's film: same frames, same length, and pictures that match in
// the middle of every transition and at the end.
TEST(Crossfade, MatchesThePairwiseChainFrameForFrame) {
  struct Case {
    int clips;
    double clipSeconds, transitionSeconds;
  };
  // By clips * length - (clips - 1) * fade, these films last 1.75 s, 2.0 s and 1.8 s. In the last
  // case the first fade runs from 0.4 to 1.0 s and the second from 0.8 to 1.4 s, so for 0.2 s
  // three clips are on screen at once.
  const Case cases[] = {
      {2, 1.0, 0.25}, // 7.5 frames: not a whole number of frames
      {3, 1.0, 0.5},
      {3, 1.0, 0.6}, // clips shorter than two transitions: fades overlap
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.clips << " clips of " << c.clipSeconds << " s, "
                                    << c.transitionSeconds << " s fades");
    // A new folder per case, so that no piece or record of one case can be taken for the next.
    QTemporaryDir folder;
    const QStringList clips = makeDistinctClips(folder.path(), c.clips, c.clipSeconds, true);
    const RenderSettings settings = crossfadeSettings(c.clipSeconds, c.transitionSeconds);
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
    EXPECT_EQ(facts.videoFrames, probe(reference).videoFrames);
    // One frame of tolerance is needed because a film holds whole frames: 1.75 s would be 52.5 of
    // them. The small extra term absorbs floating-point error right at the limit.
    EXPECT_NEAR(facts.durationSeconds,
                c.clips * c.clipSeconds - (c.clips - 1) * c.transitionSeconds, 1.0 / 30 + 1e-6);
    // The clips were made with a sine track, so this shows that the join drops sound rather than
    // that there was none to begin with.
    EXPECT_FALSE(facts.hasAudio);
    EXPECT_EQ(facts.width, 160);
    EXPECT_EQ(facts.height, 120);
    for (int transition = 1; transition < c.clips; ++transition) {
      // Each transition starts one clip length minus one fade after the previous one. For 1.0 s
      // clips with 0.6 s fades, transition 2 starts at 0.8 s and has its middle at 1.1 s, which is
      // frame 33.
      const double middleSeconds =
          transition * (c.clipSeconds - c.transitionSeconds) + c.transitionSeconds / 2;
      const int frame = static_cast<int>(std::lround(middleSeconds * 30));
      // Both films are encoded with loss, so their frames are compared by PSNR and not for
      // equality. In the middle of a fade both pictures weigh about the same, so a shifted or
      // missing blend costs the most there.
      EXPECT_GT(psnrOfFrame(film, frame, reference, frame), 30.0)
          << "middle of transition " << transition << ", frame " << frame;
    }
    // Frames count from zero, hence the minus one. An end that is cut short or shifted would show
    // here even if all the fades were right.
    const int lastFrame = static_cast<int>(facts.videoFrames) - 1;
    EXPECT_GT(psnrOfFrame(film, lastFrame, reference, lastFrame), 30.0);
  }
}

// A long row of short clips brings out rounding errors that add up from one transition to the
// next. In frames: 10 * 15 - 9 * 3 = 123. The last clip starts at 9 * 0.4 s = 3.6 s, frame 108, so
// its frame 14 is the film's frame 122.
TEST(Crossfade, TenClipsGiveTheAccumulatedLength) {
  QTemporaryDir folder;
  const QStringList clips = makeDistinctClips(folder.path(), 10, 0.5);
  RecordingJobContext context;
  const QString film = folder.filePath(QStringLiteral("film.mp4"));
  joinWithCrossfades(context,
                     CrossfadeFilm{.clips = clips,
                                   .targetDimensions = {160, 120},
                                   .outputFile = film,
                                   .workingFolder = folder.path(),
                                   .piecesKeptForReview = true},
                     crossfadeSettings(0.5, 0.1), checkingEveryPiece(ffmpeg()));
  const JoinTestSupport::VideoFacts facts = probe(film);
  // 10 x 0.5 s - 9 x 0.1 s = 4.1 s
  EXPECT_EQ(facts.videoFrames, 123);
  EXPECT_NEAR(facts.durationSeconds, 4.1, 1.0 / 30 + 1e-6);
  // The last clip plays to its end untouched.
  EXPECT_GT(psnrOfFrame(film, 122, clips.last(), 14), 30.0);
}

// A fade of 0.01 s is 0.3 of a frame, so there is no whole frame to blend, yet each transition
// still moves the nominal timeline. Clip 2 starts at 0.99 s, or 29.7 frames, which rounds to frame
// 30.
TEST(Crossfade, TransitionShorterThanAFrameStillKeepsTheTimeline) {
  QTemporaryDir folder;
  const QStringList clips = makeDistinctClips(folder.path(), 3, 1.0);
  RecordingJobContext context;
  const QString film = folder.filePath(QStringLiteral("film.mp4"));
  joinWithCrossfades(context,
                     CrossfadeFilm{.clips = clips,
                                   .targetDimensions = {160, 120},
                                   .outputFile = film,
                                   .workingFolder = folder.path(),
                                   .piecesKeptForReview = true},
                     crossfadeSettings(1.0, 0.01), checkingEveryPiece(ffmpeg()));
  const JoinTestSupport::VideoFacts facts = probe(film);
  // The nominal length of 2.98 s is 89.4 frames. The 90 frames expected below last 3.0 s, which is
  // 0.02 s more and within the tolerance of one frame.
  EXPECT_NEAR(facts.durationSeconds, 3.0 - 0.02, 1.0 / 30 + 1e-6);
  EXPECT_EQ(facts.videoFrames, 90);
  // Each clip plays whole: the film's frame 30 is clip 2's first frame.
  EXPECT_GT(psnrOfFrame(film, 30, clips.at(1), 0), 30.0);
}

TEST(Crossfade, ShowsTheTransitionsAsTheyComplete) {
  QTemporaryDir folder;
  RecordingJobContext context;
  joinWithCrossfades(context,
                     CrossfadeFilm{.clips = placeholderClips(folder.path(), 3),
                                   .targetDimensions = {160, 120},
                                   .outputFile = folder.filePath(QStringLiteral("film.mp4")),
                                   .workingFolder = folder.path(),
                                   .piecesKeptForReview = true},
                     crossfadeSettings(3.0, 0.5),
                     trustingEveryPiece(writeFakeFFmpeg(
                         folder.path(), folder.filePath(QStringLiteral("calls.txt")))));
  EXPECT_EQ(context.progressTexts(),
            (QStringList{QStringLiteral("Übergang 1 von 2"), QStringLiteral("Übergang 2 von 2")}));
  // Both values are exact in binary, so the doubles can be compared directly. The whole lists are
  // compared, here and for the texts, so an additional report or another order fails as well.
  EXPECT_EQ(context.progressValues(), (std::vector<double>{0.875, 1.0}));
  QStringList fadeLines;
  for (const QString &message : context.messages()) {
    if (message.startsWith(QLatin1String("Xfade "))) {
      fadeLines.append(message);
    }
  }
  // From the second transition on, the left name is the previous transition's file, as if the film
  // grew pair by pair, although the pieces are made separately.
  EXPECT_EQ(fadeLines, (QStringList{QStringLiteral("Xfade clip_0001.mp4 + clip_0002.mp4"),
                                    QStringLiteral("Xfade xfade_0001.mp4 + clip_0003.mp4")}));
  // Five pieces and the final join, which copies the streams into the output.
  const QStringList calls = fileLines(folder.filePath(QStringLiteral("calls.txt")));
  // Three clips give three middles and two transitions, and the join is one call more. This must
  // be fatal, since the lines below read the last entry and the first five.
  ASSERT_EQ(calls.size(), 6);
  EXPECT_TRUE(calls.last().contains(QStringLiteral("-f concat -safe 0 -i ")));
  EXPECT_TRUE(calls.last().contains(QStringLiteral("-c copy -movflags +faststart ")));
  // Every piece is encoded like the clips whose middles it is joined with by stream copy.
  for (const QString &call : calls.mid(0, 5)) {
    // The searched text begins and ends with a space, so that only whole arguments match: -crf 22
    // would not be found in -crf 225. Stream copy cannot even out differences, so a piece with
    // other encoder parameters would not fit its neighbours.
    EXPECT_TRUE(call.contains(QStringLiteral(
        " -an -c:v libx264 -preset ultrafast -x264-params cabac=1:deblock=1:aq-mode=1 -crf 22 ")))
        << call.toStdString();
  }
}

// Which files stay after a crossfade join, for each combination of the two keep options.
TEST(Crossfade, DeletionFollowsTheKeepOptions) {
  // The remaining files are listed by group and sorted later, before the comparison.
  struct Case {
    bool keepReviewCache;
    bool keepIntermediateClips;
    QStringList remaining;
  };
  const QStringList clips{clipName(1), clipName(2), clipName(3)};
  const QStringList pieces{QStringLiteral("xfade_0001.mp4"), QStringLiteral("xfade_0002.mp4"),
                           QStringLiteral("xfade_middle_0001.mp4"),
                           QStringLiteral("xfade_middle_0002.mp4"),
                           QStringLiteral("xfade_middle_0003.mp4")};
  const QString record = QStringLiteral("xfade_pieces.json");
  const QString list = QStringLiteral("xfade_pieces.txt");
  // Either option alone keeps clips and pieces; the record stays only with the review cache and
  // the list only with the intermediate clips. With both off the join deletes its input clips too,
  // so a caller must not need them afterwards.
  const Case cases[] = {
      {false, false, {}},
      {true, false, clips + pieces + QStringList{record}},
      {false, true, clips + pieces + QStringList{list}},
      {true, true, clips + pieces + QStringList{record, list}},
  };
  for (const Case &c : cases) {
    QTemporaryDir folder;
    RenderSettings settings = crossfadeSettings(3.0, 0.5);
    settings.keepIntermediateClips = c.keepIntermediateClips;
    RecordingJobContext context;
    joinWithCrossfades(context,
                       CrossfadeFilm{.clips = placeholderClips(folder.path(), 3),
                                     .targetDimensions = {160, 120},
                                     .outputFile = folder.filePath(QStringLiteral("film.mp4")),
                                     .workingFolder = folder.path(),
                                     .piecesKeptForReview = c.keepReviewCache},
                       settings,
                       trustingEveryPiece(writeFakeFFmpeg(
                           folder.path(), folder.filePath(QStringLiteral("calls")))));
    QStringList expected = c.remaining;
    expected.sort();
    // The patterns cover clips, pieces, record and list but leave out the film, the script and the
    // call log, which lie in the same folder.
    EXPECT_EQ(entries(folder.path(), {QStringLiteral("clip_*"), QStringLiteral("xfade*")}),
              expected)
        << "review cache " << c.keepReviewCache << ", intermediate " << c.keepIntermediateClips;
  }
}

TEST(Crossfade, FailingPieceNamesItsTransitionAndStopsTheOthers) {
  QTemporaryDir folder;
  const QString output = folder.filePath(QStringLiteral("film.mp4"));
  {
    // The inner block closes the file, and so writes its content to disk, before the join starts.
    QFile earlier(output);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier film");
  }
  // Four pieces at a time on any machine. Every other piece hangs, so only the stop after the
  // failure can end them; the failing piece is the second one started.
  RecordingJobContext context(4);
  // The third argument names the piece that fails, the fourth the pieces that hang. xfade_0001.mp4
  // matches both, and the test relies on failure winning over hanging.
  const QString fake = writeFakeFFmpeg(folder.path(), folder.filePath(QStringLiteral("calls.txt")),
                                       QStringLiteral("xfade_0001.mp4"), QStringLiteral("xfade_"));
  try {
    joinWithCrossfades(context,
                       CrossfadeFilm{.clips = placeholderClips(folder.path(), 3),
                                     .targetDimensions = {160, 120},
                                     .outputFile = output,
                                     .workingFolder = folder.path(),
                                     .piecesKeptForReview = false},
                       crossfadeSettings(3.0, 0.5), trustingEveryPiece(fake));
    FAIL() << "expected ffmpegFailed";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::ffmpegFailed);
    EXPECT_EQ(error.first(), QStringLiteral("Xfade Übergang 1"));
    EXPECT_TRUE(error.second().contains(QStringLiteral("fake failure")));
  }
  // The hung pieces must have been ended by the time the error reaches the caller; a child still
  // running could go on writing into the folder.
  EXPECT_FALSE(context.service().hasRunningProcess());
  EXPECT_EQ(entries(folder.path(), {QStringLiteral("xfade_*")}), QStringList());
  QFile earlier(output);
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  // A failed join must leave the earlier film byte for byte as it was, so the output may only be
  // replaced after success. The next check makes sure that no hidden file beginning with .film
  // stays beside it.
  EXPECT_EQ(earlier.readAll(), QByteArray("earlier film"));
  EXPECT_EQ(entries(folder.path(), {QStringLiteral(".film*")}), QStringList());
}

// One piece at a time, so that every other piece has finished when the last one fails: without a
// record nothing would use them again, with one they stay for the next render.
TEST(Crossfade, PiecesFinishedBeforeAFailureStayOnlyWhenRecorded) {
  const QStringList finished{QStringLiteral("xfade_0001.mp4"), QStringLiteral("xfade_0002.mp4"),
                             QStringLiteral("xfade_middle_0001.mp4"),
                             QStringLiteral("xfade_middle_0002.mp4")};
  for (const bool keepReviewCache : {false, true}) {
    SCOPED_TRACE(keepReviewCache ? "review cache" : "no review cache");
    QTemporaryDir folder;
    // With one piece at a time the order is fixed: middle 1, transition 1, middle 2, transition 2,
    // middle 3. Failing the last one therefore leaves exactly four finished pieces.
    RecordingJobContext context(1);
    const QString fake =
        writeFakeFFmpeg(folder.path(), folder.filePath(QStringLiteral("calls.txt")),
                        QStringLiteral("xfade_middle_0003.mp4"));
    try {
      joinWithCrossfades(context,
                         CrossfadeFilm{.clips = placeholderClips(folder.path(), 3),
                                       .targetDimensions = {160, 120},
                                       .outputFile = folder.filePath(QStringLiteral("film.mp4")),
                                       .workingFolder = folder.path(),
                                       .piecesKeptForReview = keepReviewCache},
                         crossfadeSettings(3.0, 0.5), trustingEveryPiece(fake));
      // ADD_FAILURE does not return, unlike FAIL, so the checks below and the second round of the
      // loop still run.
      ADD_FAILURE() << "expected ffmpegFailed";
    } catch (const VideoProcessingError &error) {
      EXPECT_EQ(error.first(), QStringLiteral("Xfade Clipmitte 3"));
    }
    // Five calls are the four finished pieces and the failing one; a sixth would mean that the
    // join was tried with a piece missing.
    EXPECT_EQ(fileLines(folder.filePath(QStringLiteral("calls.txt"))).size(), 5)
        << "the failing piece came last";
    EXPECT_EQ(entries(folder.path(), {QStringLiteral("xfade_*.mp4"), QStringLiteral(".*")}),
              keepReviewCache ? finished : QStringList());
    // Reads the record back from the folder and compares it with the same list as the files on
    // disk. A recorded piece without a file, or a kept file without a record, would fail one of
    // the two checks.
    QStringList recorded = PieceCache(folder.path()).fileNames();
    recorded.sort();
    EXPECT_EQ(recorded, keepReviewCache ? finished : QStringList());
  }
}

// Pieces finished before a cancel are recorded as they finish, so the next join takes them.
TEST(Crossfade, ACancelledJoinKeepsThePiecesItFinishedForTheNextJoin) {
  QTemporaryDir folder;
  const QStringList clips = placeholderClips(folder.path(), 3);
  const QString calls = folder.filePath(QStringLiteral("calls.txt"));
  {
    // The block ends the cancelled context before the second join, which gets a new one, as a new
    // render would. The cancel is set off by the script's own output, so it comes while middle 2
    // is surely running and not after some delay.
    RecordingJobContext context(1);
    context.cancelOnOutput(QStringLiteral("fake hangs"));
    EXPECT_THROW(joinWithCrossfades(
                     context,
                     CrossfadeFilm{.clips = clips,
                                   .targetDimensions = {160, 120},
                                   .outputFile = folder.filePath(QStringLiteral("film.mp4")),
                                   .workingFolder = folder.path(),
                                   .piecesKeptForReview = true},
                     crossfadeSettings(3.0, 0.5),
                     trustingEveryPiece(writeFakeFFmpeg(folder.path(), calls, QString(),
                                                        QStringLiteral("xfade_middle_0002.mp4")))),
                 VideoProcessingError);
    EXPECT_FALSE(context.service().hasRunningProcess());
  }
  // Middle 1 and transition 1 come before the hanging middle 2, so just these two are complete.
  // The dot pattern shows that the interrupted piece left no hidden partial file.
  EXPECT_EQ(
      entries(folder.path(), {QStringLiteral("xfade_*.mp4"), QStringLiteral(".*")}),
      (QStringList{QStringLiteral("xfade_0001.mp4"), QStringLiteral("xfade_middle_0001.mp4")}));

  // Empties the log, so that the count at the end covers the second join alone: five pieces less
  // two reused, plus the join, makes four.
  QFile::remove(calls);
  RecordingJobContext context(1);
  joinWithCrossfades(context,
                     CrossfadeFilm{.clips = clips,
                                   .targetDimensions = {160, 120},
                                   .outputFile = folder.filePath(QStringLiteral("film.mp4")),
                                   .workingFolder = folder.path(),
                                   .piecesKeptForReview = true},
                     crossfadeSettings(3.0, 0.5),
                     trustingEveryPiece(writeFakeFFmpeg(folder.path(), calls)));
  // Reuse depends on the same clips, settings and folder as in the first join. The messages come
  // in piece order, the middle before its transition.
  EXPECT_EQ(context.messages().filter(QStringLiteral("Cache verwendet: ")),
            (QStringList{QStringLiteral("Cache verwendet: Clipmitte 1 -> xfade_middle_0001.mp4"),
                         QStringLiteral("Cache verwendet: Übergang 1 -> xfade_0001.mp4")}));
  // Three pieces and the final join.
  EXPECT_EQ(fileLines(calls).size(), 4);
}

TEST(Crossfade, CancelDuringTheParallelJoinLeavesNoChildAndNoPieces) {
  QTemporaryDir folder;
  // Four pieces at a time on any machine, so that two hang side by side before any has ended.
  RecordingJobContext context(4);
  // The pattern matches every piece, so none can finish. That is why nothing may remain at the end
  // although the pieces were to be kept for review.
  const QString fake = writeFakeFFmpeg(folder.path(), folder.filePath(QStringLiteral("calls.txt")),
                                       QString(), QStringLiteral("xfade_"));
  // Cancelled once two pieces hang side by side.
  context.cancelOnOutput(QStringLiteral("fake hangs"), 2);
  try {
    joinWithCrossfades(context,
                       CrossfadeFilm{.clips = placeholderClips(folder.path(), 6),
                                     .targetDimensions = {160, 120},
                                     .outputFile = folder.filePath(QStringLiteral("film.mp4")),
                                     .workingFolder = folder.path(),
                                     .piecesKeptForReview = true},
                       crossfadeSettings(3.0, 0.5), trustingEveryPiece(fake));
    ADD_FAILURE() << "expected the cancellation error";
  } catch (const VideoProcessingError &error) {
    // Compares the whole error, so an ffmpeg failure caused by stopping the children must not be
    // reported in place of the cancellation.
    EXPECT_EQ(error, VideoProcessingError::cancelled());
  }
  // Several pieces were running at once when the cancellation came.
  EXPECT_GT(fileLines(folder.filePath(QStringLiteral("calls.txt"))).size(), 1);
  EXPECT_FALSE(context.service().hasRunningProcess());
  // Only finished pieces are worth keeping; what the stopped ones had written, hidden files
  // included, has to be gone.
  EXPECT_EQ(entries(folder.path(), {QStringLiteral("xfade_*.mp4"), QStringLiteral(".*")}),
            QStringList());
  EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("film.mp4"))));
}
