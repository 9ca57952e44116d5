/*
 * Joins the same clips repeatedly and reads from the job's messages which crossfade pieces came
 * from the cache and which were made anew. A first join fills the cache, then something changes (a
 * clip, the order, the settings, a piece's bytes, the folder's place), and a further join shows
 * what that change cost. Where the bookkeeping alone matters, placeholder clips and a fake FFmpeg
 * take the place of real encoding; where pictures matter, real clips are encoded and frames of the
 * film are compared. Joins within a test usually share one folder, so their order matters: a later
 * join finds what the earlier ones left there.
 */
#include "job/EncoderArguments.h"
#include "pipeline/ClipJoining.h"
#include "pipeline/CrossfadePlan.h"

#include "pipeline/JoinTestSupport.h"
#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"
#include "tools/VideoProcessingError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using JoinTestSupport::checkingEveryPiece;
using JoinTestSupport::frameHashes;
using JoinTestSupport::probe;
using JoinTestSupport::psnrOfFrame;
using JoinTestSupport::trustingEveryPiece;
using JoinTestSupport::writeFakeFFmpeg;

namespace {

// At 30 fps a clip has 30 frames and a fade 6, so clips start 24 frames apart and the transitions
// fall on whole frames. Tests that need transitions between frames change the rate and the fade
// length. The intermediate clips are not kept by these settings, so whether anything outlives a
// join rests on the film's piecesKeptForReview.
RenderSettings crossfadeSettings() {
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  settings.crf = 18;
  settings.fps = 30;
  settings.targetClipLength = 1.0;
  settings.transitionLength = 0.2;
  settings.keepIntermediateClips = false;
  return settings;
}

// The number is padded to four digits, 3 giving clip_0003.mp4. The expected log lines quote these
// names, so a change here must be made there too.
QString clipName(int number) {
  return QStringLiteral("clip_%1.mp4").arg(number, 4, 10, QLatin1Char('0'));
}

// The hue tells the clips apart. No key frames are forced at the fade boundaries, so middles cut
// from these clips are expected to be encoded, and their log lines lack the ending
// "(Stream-Kopie)".
void makeClip(const QString &path, int hue) {
  TestMedia::runFFmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("testsrc2=size=160x120:rate=30:duration=1,hue=h=%1").arg(hue),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-crf"),
       QStringLiteral("12"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
}

// The log lines that tell what the join took from the cache and what it made anew.
QStringList pieceLines(const RecordingJobContext &context) {
  QStringList lines;
  for (const QString &message : context.messages()) {
    // Messages of other kinds, such as the "Hinweis: " about missing key frames, are left out, so
    // that the tests can compare the whole list. The order of the log is kept.
    if (message.startsWith(QLatin1String("Cache verwendet: ")) ||
        message.startsWith(QLatin1String("Xfade ")) ||
        message.startsWith(QLatin1String("Clipmitte "))) {
      lines.append(message);
    }
  }
  return lines;
}

// GoogleTest builds a new fixture for each test, so every test begins with an empty folder and no
// cache from another one. Within a test the folder holds clips, pieces and film together, which is
// what lets a second join find the pieces of the first.
class CrossfadeReuseTest : public ::testing::Test {
protected:
  QString path(const QString &name) const { return folder.filePath(name); }
  QStringList placeholderClips(int count) {
    QStringList clips;
    for (int i = 1; i <= count; ++i) {
      clips.append(path(clipName(i)));
      QFile file(clips.last());
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      // Clip i holds i bytes, so no two placeholders have the same content and a cache that goes
      // by content can tell them apart. They are not videos, hence they go with the fake FFmpeg.
      file.write(QByteArray(i, 'c'));
    }
    return clips;
  }
  // Each call writes the same film.mp4, so a test that needs the pictures of an earlier film must
  // read them before joining again. Keeping the review cache is the default because reuse depends
  // on it.
  void join(RecordingJobContext &context, const QStringList &clips, const JoinTools &tools,
            const RenderSettings &settings = crossfadeSettings(), bool keepReviewCache = true) {
    joinWithCrossfades(context,
                       CrossfadeFilm{.clips = clips,
                                     .targetDimensions = {160, 120},
                                     .outputFile = path(QStringLiteral("film.mp4")),
                                     .workingFolder = folder.path(),
                                     .piecesKeptForReview = keepReviewCache},
                       settings, tools);
  }
  // The pieces are trusted rather than checked, because what is made from placeholder clips is no
  // video that a check could read.
  JoinTools fake() {
    return trustingEveryPiece(writeFakeFFmpeg(folder.path(), path(QStringLiteral("calls.txt"))));
  }

  QTemporaryDir folder;
};

} // namespace

// A clip whose segment window moved is normalised anew; only its middle and its two fades are
// encoded again, everything else comes from the cache, and the film shows the new clip.
TEST_F(CrossfadeReuseTest, ChangedClipRebuildsOnlyItsOwnPieces) {
  QStringList clips;
  for (int i = 1; i <= 4; ++i) {
    clips.append(path(clipName(i)));
    makeClip(clips.last(), i * 80);
  }
  const QString ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  RecordingJobContext first;
  join(first, clips, checkingEveryPiece(ffmpeg));

  // The new clip takes the old one's path, so the name alone cannot show the change. Of the 7
  // pieces, clip 2 touches its middle and the fades 1 and 2; the other 4 must be reused.
  makeClip(clips.at(1), 200);
  RecordingJobContext second;
  join(second, clips, checkingEveryPiece(ffmpeg));
  EXPECT_EQ(pieceLines(second),
            (QStringList{
                QStringLiteral("Cache verwendet: Clipmitte 1 -> xfade_middle_0001.mp4"),
                QStringLiteral("Cache verwendet: Clipmitte 3 -> xfade_middle_0003.mp4"),
                QStringLiteral("Cache verwendet: Übergang 3 -> xfade_0003.mp4"),
                QStringLiteral("Cache verwendet: Clipmitte 4 -> xfade_middle_0004.mp4"),
                QStringLiteral("Xfade clip_0001.mp4 + clip_0002.mp4"),
                QStringLiteral("Clipmitte clip_0002.mp4 -> xfade_middle_0002.mp4"),
                QStringLiteral("Xfade xfade_0001.mp4 + clip_0003.mp4"),
            }));
  const QString film = path(QStringLiteral("film.mp4"));
  // 4 x 1 s - 3 x 0.2 s
  EXPECT_EQ(probe(film).videoFrames, 102);
  // Clip 2 plays from frame 24; its middle shows the new picture.
  EXPECT_GT(psnrOfFrame(film, 36, clips.at(1), 12), 35.0);
}

// Put in a new order, the clips keep their middles (moved to their new names); only the fades
// between new neighbours are made.
TEST_F(CrossfadeReuseTest, ReorderedClipsKeepTheirMiddles) {
  const QStringList clips = placeholderClips(4);
  RecordingJobContext first;
  join(first, clips, fake());
  // Read before the second join, which puts the middle of another clip under this name.
  const QDateTime middleOfClip3 =
      QFileInfo(path(QStringLiteral("xfade_middle_0003.mp4"))).lastModified();

  RecordingJobContext second;
  join(second, {clips.at(0), clips.at(2), clips.at(1), clips.at(3)}, fake());
  // Middles are numbered by place in the film, so the names of clips 2 and 3 change hands while
  // both middles are reused. All three pairs of neighbours are new (1+3, 3+2, 2+4), so no fade can
  // be.
  EXPECT_EQ(pieceLines(second),
            (QStringList{
                QStringLiteral("Cache verwendet: Clipmitte 1 -> xfade_middle_0001.mp4"),
                QStringLiteral("Cache verwendet: Clipmitte 2 -> xfade_middle_0002.mp4"),
                QStringLiteral("Cache verwendet: Clipmitte 3 -> xfade_middle_0003.mp4"),
                QStringLiteral("Cache verwendet: Clipmitte 4 -> xfade_middle_0004.mp4"),
                QStringLiteral("Xfade clip_0001.mp4 + clip_0003.mp4"),
                QStringLiteral("Xfade xfade_0001.mp4 + clip_0002.mp4"),
                QStringLiteral("Xfade xfade_0002.mp4 + clip_0004.mp4"),
            }));
  // The unchanged time shows that the file itself was moved to its new name and not written again.
  EXPECT_EQ(QFileInfo(path(QStringLiteral("xfade_middle_0002.mp4"))).lastModified(), middleOfClip3);
  // Two middles swap names, so neither can simply be renamed onto the other. No hidden helper file
  // from such an exchange may remain.
  EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral(".*reuse*")}, QDir::Files | QDir::Hidden),
            QStringList());
}

// However many frames a clip less its transition is (here 17.5: 1 s clips, 0.3 s fades, 25 fps),
// a clip put in, taken out or moved costs only the pieces that touch it; every other middle and
// fade comes from the cache. A clip appended after the last one also ends the last one's middle.
TEST_F(CrossfadeReuseTest, ClipPutInTakenOutOrMovedRemakesOnlyThePiecesTouchingIt) {
  RenderSettings settings = crossfadeSettings();
  settings.fps = 25;
  settings.targetClipLength = 1.0;
  settings.transitionLength = 0.3;
  struct Case {
    const char *change;
    std::vector<int> order;
    QStringList made;
  };
  // The numbers in an order count clips from 1. The expected lines must stand in sorted order, as
  // the made lines are sorted before the comparison. From the second transition on, a fade's line
  // names the fade before it and the clip coming in: with clip 7 third, transition 2 reads
  // xfade_0001.mp4 + clip_0007.mp4.
  const Case cases[] = {
      {"clip 7 put in third",
       {1, 2, 7, 3, 4, 5, 6},
       {"Clipmitte clip_0007.mp4 -> xfade_middle_0003.mp4", "Xfade xfade_0001.mp4 + clip_0007.mp4",
        "Xfade xfade_0002.mp4 + clip_0003.mp4"}},
      {"clip 3 taken out", {1, 2, 4, 5, 6}, {"Xfade xfade_0001.mp4 + clip_0004.mp4"}},
      {"clip 5 moved to second",
       {1, 5, 2, 3, 4, 6},
       {"Xfade clip_0001.mp4 + clip_0005.mp4", "Xfade xfade_0001.mp4 + clip_0002.mp4",
        "Xfade xfade_0004.mp4 + clip_0006.mp4"}},
      {"clip 7 appended",
       {1, 2, 3, 4, 5, 6, 7},
       {"Clipmitte clip_0006.mp4 -> xfade_middle_0006.mp4",
        "Clipmitte clip_0007.mp4 -> xfade_middle_0007.mp4",
        "Xfade xfade_0005.mp4 + clip_0007.mp4"}},
  };
  const QStringList clips = placeholderClips(7);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.change);
    RecordingJobContext first;
    // Every round first joins clips 1 to 6 again, so that its change is measured against the same
    // film and not against the film of the round before.
    join(first, clips.mid(0, 6), fake(), settings);

    QStringList changed;
    for (const int number : c.order) {
      changed.append(clips.at(number - 1));
    }
    RecordingJobContext second;
    join(second, changed, fake(), settings);
    QStringList made;
    qsizetype reused = 0;
    for (const QString &line : pieceLines(second)) {
      if (line.startsWith(QLatin1String("Cache verwendet: "))) {
        ++reused;
      } else {
        made.append(line);
      }
    }
    made.sort();
    EXPECT_EQ(made, c.made);
    // Each clip's middle and each transition's fade: every piece not made was reused.
    EXPECT_EQ(reused + made.size(), 2 * changed.size() - 1);
  }
}

// The film grown from cached pieces is the film a join without any cache makes of the same clips,
// picture for picture, also when the transitions fall between frames.
TEST_F(CrossfadeReuseTest, FilmWithAClipPutInFromCachedPiecesEqualsAFreshJoin) {
  RenderSettings settings = crossfadeSettings();
  settings.fps = 25;
  settings.transitionLength = 0.3;
  const std::vector<std::int64_t> keyFrames =
      fadeBoundaryFrames(settings.targetClipLength, settings.transitionLength, settings.fps);
  QStringList clips;
  for (int i = 1; i <= 5; ++i) {
    clips.append(path(clipName(i)));
    TestMedia::runFFmpeg(
        QStringList{
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc2=size=160x120:rate=25:duration=1,hue=h=%1").arg(i * 67)} +
        clipEncoderArguments(settings, 2, keyFrames) + QStringList{clips.last()});
  }
  const QString ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  RecordingJobContext first;
  join(first, clips.mid(0, 4), checkingEveryPiece(ffmpeg), settings);

  // Clip 5 goes between clips 2 and 3. Of the 9 pieces its middle and the fades 2+5 and 5+3 are
  // new, which leaves the 6 reused ones counted below.
  const QStringList grown{clips.at(0), clips.at(1), clips.at(4), clips.at(2), clips.at(3)};
  RecordingJobContext second;
  join(second, grown, checkingEveryPiece(ffmpeg), settings);
  EXPECT_EQ(second.messages().filter(QStringLiteral("Cache verwendet: ")).size(), 6);

  QTemporaryDir freshFolder;
  const QString fresh = QDir(freshFolder.path()).filePath(QStringLiteral("film.mp4"));
  RecordingJobContext freshContext;
  // This join comes last because, without the review cache, it removes the clips it was given. Its
  // own working folder keeps it from finding any piece of the earlier joins.
  joinWithCrossfades(freshContext,
                     CrossfadeFilm{.clips = grown,
                                   .targetDimensions = {160, 120},
                                   .outputFile = fresh,
                                   .workingFolder = freshFolder.path(),
                                   .piecesKeptForReview = false},
                     settings, checkingEveryPiece(ffmpeg));
  const QStringList freshPictures = frameHashes(fresh, 0, 1000);
  // Clips start 1.0 - 0.3 = 0.7 s apart, which is 17.5 frames at 25 fps and is filled up to 18.
  // Four such steps and the whole last clip of 25 frames make 97.
  EXPECT_EQ(freshPictures.size(), 4 * 18 + 25);
  EXPECT_EQ(frameHashes(path(QStringLiteral("film.mp4")), 0, 1000), freshPictures);
}

TEST_F(CrossfadeReuseTest, ChangedPieceFileOrSettingsAreNotTrusted) {
  const QStringList clips = placeholderClips(3);
  RecordingJobContext first;
  join(first, clips, fake());

  {
    // The block closes the file, so the added bytes are on disk before the next join looks at the
    // piece.
    QFile piece(path(QStringLiteral("xfade_middle_0002.mp4")));
    ASSERT_TRUE(piece.open(QIODevice::Append));
    piece.write("tampered");
  }
  RecordingJobContext second;
  join(second, clips, fake());
  EXPECT_TRUE(second.messages().contains(
      QStringLiteral("Clipmitte clip_0002.mp4 -> xfade_middle_0002.mp4")));
  EXPECT_TRUE(second.messages().contains(
      QStringLiteral("Cache verwendet: Clipmitte 1 -> xfade_middle_0001.mp4")));

  // The second join has made the cache whole again, so a piece made anew in the third is due to
  // the changed quality alone.
  RenderSettings otherQuality = crossfadeSettings();
  otherQuality.crf = 30;
  RecordingJobContext third;
  join(third, clips, fake(), otherQuality);
  for (const QString &line : pieceLines(third)) {
    EXPECT_FALSE(line.startsWith(QLatin1String("Cache verwendet: "))) << line.toStdString();
  }
}

TEST_F(CrossfadeReuseTest, WithoutReviewCacheNothingIsRecordedOrReused) {
  RenderSettings settings = crossfadeSettings();
  // Clips and pieces stay on disk with this setting. The second join therefore has its input, and
  // finds old pieces that it must not take, since no record vouches for them.
  settings.keepIntermediateClips = true;
  const QStringList clips = placeholderClips(3);
  RecordingJobContext first;
  join(first, clips, fake(), settings, false);
  RecordingJobContext second;
  join(second, clips, fake(), settings, false);
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("xfade_pieces.json"))));
  for (const QString &line : pieceLines(second)) {
    EXPECT_FALSE(line.startsWith(QLatin1String("Cache verwendet: "))) << line.toStdString();
  }
}

// An output folder moved or renamed as a whole (a new disk, a tidied-up home) keeps its pieces:
// the cache knows its files by their names inside it, not by where the folder once was.
TEST_F(CrossfadeReuseTest, AMovedCacheFolderReusesEveryPiece) {
  QTemporaryDir tools;
  // Both joins use the same tool at the same path, so the place of the cache folder is all that
  // differs between them.
  const JoinTools ffmpeg = trustingEveryPiece(
      writeFakeFFmpeg(tools.path(), QDir(tools.path()).filePath(QStringLiteral("calls.txt"))));
  const QString before = path(QStringLiteral("vorher"));
  const QString after = path(QStringLiteral("nachher"));
  QDir().mkpath(before);
  const auto clipsIn = [](const QString &cache) {
    QStringList clips;
    for (int i = 1; i <= 3; ++i) {
      clips.append(QDir(cache).filePath(clipName(i)));
    }
    return clips;
  };
  for (const QString &clip : clipsIn(before)) {
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QFileInfo(clip).fileName().toUtf8());
  }
  RecordingJobContext first;
  joinWithCrossfades(first,
                     CrossfadeFilm{.clips = clipsIn(before),
                                   .targetDimensions = {160, 120},
                                   .outputFile = QDir(before).filePath(QStringLiteral("film.mp4")),
                                   .workingFolder = before,
                                   .piecesKeptForReview = true},
                     crossfadeSettings(), ffmpeg);
  ASSERT_TRUE(QDir().rename(before, after));

  RecordingJobContext second;
  joinWithCrossfades(second,
                     CrossfadeFilm{.clips = clipsIn(after),
                                   .targetDimensions = {160, 120},
                                   .outputFile = QDir(after).filePath(QStringLiteral("film.mp4")),
                                   .workingFolder = after,
                                   .piecesKeptForReview = true},
                     crossfadeSettings(), ffmpeg);
  for (const QString &line : pieceLines(second)) {
    EXPECT_TRUE(line.startsWith(QLatin1String("Cache verwendet: "))) << line.toStdString();
  }
  // The loop above would also pass with no lines at all, so this makes sure that pieces were
  // reported.
  EXPECT_FALSE(pieceLines(second).isEmpty());
}

// A child may exit 0 over a piece that is not whole (a full drive, a kill at the wrong moment).
// The piece is checked the moment its child ends: its step fails as incomplete, the piece is
// neither recorded nor left, and the next join makes it again into the film a join without any
// fault makes.
TEST_F(CrossfadeReuseTest, APieceNotWholeUnderASuccessfulExitFailsItsStepAndIsMadeAgain) {
  struct Case {
    const char *piece;
    QString stepName;
    // Shell lines that spoil the finished piece "$last".
    QString spoil;
    // Part of the message expected for the fault. The piece cut to 60 % of its bytes cannot be
    // opened; the one cut to 3 frames opens but has too few pictures, as the middle of clip 2
    // should have 24 - 6 = 18.
    QString fault;
  };
  const QString ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  const std::vector<Case> cases{
      {"xfade_0001.mp4", QStringLiteral("Xfade Übergang 1"),
       QStringLiteral("size=$(stat -c %s \"$last\")\n"
                      "head -c $((size * 6 / 10)) \"$last\" > \"$last.cut\"\n"
                      "mv \"$last.cut\" \"$last\"\n"),
       QStringLiteral("Sie lässt sich nicht öffnen.")},
      {"xfade_middle_0002.mp4", QStringLiteral("Xfade Clipmitte 2"),
       QStringLiteral("'%1' -v error -y -i \"$last\" -c copy -frames:v 3 \"$last.cut.mp4\"\n"
                      "mv \"$last.cut.mp4\" \"$last\"\n")
           .arg(ffmpeg),
       QStringLiteral("Bilder")}};
  QStringList clips;
  for (int i = 1; i <= 3; ++i) {
    clips.append(path(clipName(i)));
    makeClip(clips.last(), i * 80);
  }
  // A join without the review cache removes its clips: it gets copies of its own.
  QTemporaryDir freshFolder;
  QStringList freshClips;
  for (const QString &clip : clips) {
    freshClips.append(freshFolder.filePath(QFileInfo(clip).fileName()));
    ASSERT_TRUE(QFile::copy(clip, freshClips.last()));
  }
  const QString fresh = freshFolder.filePath(QStringLiteral("film.mp4"));
  RecordingJobContext freshContext;
  joinWithCrossfades(freshContext,
                     CrossfadeFilm{.clips = freshClips,
                                   .targetDimensions = {160, 120},
                                   .outputFile = fresh,
                                   .workingFolder = freshFolder.path(),
                                   .piecesKeptForReview = false},
                     crossfadeSettings(), checkingEveryPiece(ffmpeg));
  const QStringList freshPictures = frameHashes(fresh, 0, 1000);

  for (const Case &c : cases) {
    SCOPED_TRACE(c.piece);
    // The cache of an earlier round holds the piece; it is to be made in this one.
    QFile::remove(path(QLatin1String(c.piece)));
    QTemporaryDir tools;
    // The empty loop leaves the last argument, FFmpeg's output file, in "last". The real FFmpeg
    // then does the work and its failures are passed on. Only the named piece is spoilt
    // afterwards, and the script still exits 0, so the exit code gives no hint of the damage.
    const QString spoiling =
        TestMedia::writeScript(QDir(tools.path()).filePath(QStringLiteral("spoiling-ffmpeg")),
                               QStringLiteral("for last; do :; done\n"
                                              "'%1' \"$@\" || exit $?\n"
                                              "case \"$last\" in *%2)\n%3;; esac\n"
                                              "exit 0\n")
                                   .arg(ffmpeg, QLatin1String(c.piece), c.spoil));
    RecordingJobContext spoilt;
    try {
      join(spoilt, clips, checkingEveryPiece(spoiling));
      ADD_FAILURE() << "expected incompleteOutput";
    } catch (const VideoProcessingError &error) {
      EXPECT_EQ(error.kind(), VideoProcessingError::Kind::incompleteOutput)
          << error.description().toStdString();
      EXPECT_EQ(error.first(), c.stepName);
      EXPECT_TRUE(error.second().contains(c.fault)) << error.second().toStdString();
      EXPECT_TRUE(error.description().contains(QStringLiteral("unvollständig")));
    }
    EXPECT_FALSE(QFileInfo::exists(path(QLatin1String(c.piece))));

    RecordingJobContext again;
    // The clips are still there because the failed join kept the review cache. This join also
    // leaves a complete cache for the next round.
    join(again, clips, checkingEveryPiece(ffmpeg));
    EXPECT_FALSE(pieceLines(again)
                     .filter(QStringLiteral("Cache verwendet"))
                     .join(' ')
                     .contains(QLatin1String(c.piece)));
    EXPECT_EQ(frameHashes(path(QStringLiteral("film.mp4")), 0, 1000), freshPictures);
  }
}
