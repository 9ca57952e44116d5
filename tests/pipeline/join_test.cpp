/*
 * Checks how clips are joined without transitions: the text of ffmpeg's concat list, the
 * replacement of the output file, and whole concatenations. Some tests run the real ffmpeg and
 * probe the film; others use a fake one that logs its calls, where only the arguments or the
 * failure matter. Each fixture test works in its own temporary folder and looks there for hidden
 * temporary files afterwards. The recurring rule is that an earlier output is either replaced
 * completely or left as it was.
 */
#include "pipeline/ClipJoining.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include "pipeline/JoinTestSupport.h"
#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using JoinTestSupport::fileLines;
using JoinTestSupport::probe;
using JoinTestSupport::trustingEveryPiece;
using JoinTestSupport::writeFakeFFmpeg;

namespace {

// An unreadable file gives the same empty array as an empty one, so comparing two missing files
// would pass; compare against known content or check existence as well.
QByteArray contentOf(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening for writing truncates an existing file, and the bytes are flushed when the QFile goes
// out of scope. A failed ASSERT leaves this helper, not the calling test.
void writeContent(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

RenderSettings crossfadeSettings(double clipSeconds, double transitionSeconds) {
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  settings.crf = 23;
  settings.fps = 30;
  settings.targetClipLength = clipSeconds;
  settings.transitionLength = transitionSeconds;
  settings.keepIntermediateClips = false;
  return settings;
}

class JoinTest : public ::testing::Test {
protected:
  QString path(const QString &name) const { return folder.filePath(name); }

  // Clips named like the render's normalised clips: clip_0001.mp4 ...
  QStringList makeClips(int count, double seconds, bool withAudio = false) {
    QStringList clips;
    for (int i = 1; i <= count; ++i) {
      clips.append(
          TestMedia::makeVideo(path(QStringLiteral("clip_%1.mp4").arg(i, 4, 10, QLatin1Char('0'))),
                               seconds, 160, 120, 30, withAudio));
    }
    return clips;
  }
  // Empty stand-ins for clips, for runs with the fake ffmpeg.
  QStringList placeholderClips(int count) {
    QStringList clips;
    for (int i = 1; i <= count; ++i) {
      clips.append(path(QStringLiteral("clip_%1.mp4").arg(i, 4, 10, QLatin1Char('0'))));
      writeContent(clips.last(), "clip");
    }
    return clips;
  }
  // Includes hidden files, since the temporary files these tests look for start with a dot. The
  // result is sorted by name, so it can be compared with a fixed list.
  QStringList filesMatching(const QString &pattern) const {
    return QDir(folder.path())
        .entryList({pattern}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  QString ffmpeg() const { return TestMedia::toolPath(QStringLiteral("ffmpeg")); }

  QTemporaryDir folder;
  RecordingJobContext context;
};

} // namespace

// Inside single quotes nothing can be escaped, so each quote closes the string, adds an escaped
// quote and opens it again. Two quotes in a row therefore give that four-character sequence twice.
// Entries are separated by a line break, with none after the last.
TEST(ConcatList, QuotesArePassedThroughTheShellStyleEscape) {
  EXPECT_EQ(concatListText({QStringLiteral("/v/a.mp4"), QStringLiteral("/v/Nelvo's Film/b.mp4")}),
            QStringLiteral("file '/v/a.mp4'\nfile '/v/Nelvo'\\''s Film/b.mp4'"));
  EXPECT_EQ(concatListText({QStringLiteral("/v/''.mp4")}),
            QStringLiteral("file '/v/'\\'''\\''.mp4'"));
}

// ffmpeg resolves a relative entry against the folder of the list file, not the current directory,
// so the path has to be made absolute before it is written.
TEST(ConcatList, RelativePathsBecomeAbsolute) {
  EXPECT_EQ(concatListText({QStringLiteral("clip.mp4")}),
            QStringLiteral("file '") +
                QDir::current().absoluteFilePath(QStringLiteral("clip.mp4")) + QStringLiteral("'"));
}

// A line break would end the entry and let the rest of the name act as a directive of its own.
TEST(ConcatList, PathWithLineBreakIsRefused) {
  EXPECT_THROW(concatListText({QStringLiteral("/v/a.mp4\nfile '/etc/passwd'")}), FileSystemError);
  EXPECT_THROW(concatListText({QStringLiteral("/v/a\r.mp4")}), FileSystemError);
}

TEST_F(JoinTest, ReplaceOutputCopiesBytesAndReplacesAnExistingFile) {
  writeContent(path(QStringLiteral("source.mp4")), "new content");
  // Longer than the new content, 26 bytes against 11, so overwriting without truncating would
  // leave a tail and fail the comparison.
  writeContent(path(QStringLiteral("out.mp4")), "old content that is longer");
  replaceOutput(path(QStringLiteral("source.mp4")), path(QStringLiteral("out.mp4")));
  EXPECT_EQ(contentOf(path(QStringLiteral("out.mp4"))), QByteArray("new content"));
  EXPECT_EQ(contentOf(path(QStringLiteral("source.mp4"))), QByteArray("new content"));
  EXPECT_EQ(filesMatching(QStringLiteral(".*")), QStringList());
}

TEST_F(JoinTest, FailedReplacementKeepsTheEarlierOutput) {
  writeContent(path(QStringLiteral("out.mp4")), "earlier film");
  EXPECT_THROW(replaceOutput(path(QStringLiteral("missing.mp4")), path(QStringLiteral("out.mp4"))),
               FileSystemError);
  EXPECT_EQ(contentOf(path(QStringLiteral("out.mp4"))), QByteArray("earlier film"));
  EXPECT_EQ(filesMatching(QStringLiteral(".*")), QStringList());
}

// With one clip there is nothing to join, so both ways of joining must deliver the clip byte for
// byte. The empty call log shows that ffmpeg was not run.
TEST_F(JoinTest, OneClipIsCopiedUnchangedWithoutAnyChild) {
  const QStringList clips = makeClips(1, 1.0);
  const QString calls = path(QStringLiteral("calls.txt"));
  const QString fake = writeFakeFFmpeg(folder.path(), calls);
  joinWithCrossfades(context,
                     CrossfadeFilm{.clips = clips,
                                   .targetDimensions = {160, 120},
                                   .outputFile = path(QStringLiteral("xfaded.mp4")),
                                   .workingFolder = folder.path(),
                                   .piecesKeptForReview = false},
                     crossfadeSettings(1.0, 0.25), trustingEveryPiece(fake));
  concatenate(context, clips, path(QStringLiteral("concatenated.mp4")), fake, folder.path());
  EXPECT_EQ(contentOf(path(QStringLiteral("xfaded.mp4"))), contentOf(clips.first()));
  EXPECT_EQ(contentOf(path(QStringLiteral("concatenated.mp4"))), contentOf(clips.first()));
  EXPECT_TRUE(QFile::exists(clips.first()));
  EXPECT_TRUE(fileLines(calls).isEmpty());
}

TEST_F(JoinTest, ConcatenationCopiesStreamsBackToBackAndReplacesTheOutput) {
  const QStringList clips = makeClips(3, 1.0, true);
  const QString output = path(QStringLiteral("film.mp4"));
  writeContent(output, "earlier film");
  concatenate(context, clips, output, ffmpeg(), folder.path());

  const JoinTestSupport::VideoFacts facts = probe(output);
  // Three clips of 1 s at 30 fps give 90 frames. The length may be off by one and a half frames,
  // but the frame count has to be exact, so a frame lost or doubled at a seam is noticed.
  EXPECT_NEAR(facts.durationSeconds, 3.0, 0.05);
  EXPECT_EQ(facts.videoFrames, 90);
  EXPECT_TRUE(facts.hasAudio);
  // With a working folder given, the list stays there after the join, one line for each clip.
  EXPECT_EQ(fileLines(path(QStringLiteral("concat.txt"))).size(), 3);
  EXPECT_EQ(context.progressTexts(), QStringList{QStringLiteral("Verbinde Clips")});
  EXPECT_EQ(context.progressValues(), std::vector<double>{1.0});
  EXPECT_TRUE(context.messages().contains(QStringLiteral("Concat ohne Übergänge.")));
  EXPECT_EQ(filesMatching(QStringLiteral(".film*")), QStringList());
}

TEST_F(JoinTest, ConcatenationWithoutWorkingFolderLeavesNoListBehind) {
  const QString calls = path(QStringLiteral("calls.txt"));
  const QStringList clips = placeholderClips(2);
  concatenate(context, clips, path(QStringLiteral("film.mp4")),
              writeFakeFFmpeg(folder.path(), calls));
  // The list's name is not known beforehand, so it is read from the logged call as the argument
  // after -i. Splitting at spaces relies on paths without spaces.
  const QStringList arguments = fileLines(calls).first().split(QLatin1Char(' '));
  const QString listPath = arguments.at(arguments.indexOf(QStringLiteral("-i")) + 1);
  EXPECT_TRUE(listPath.startsWith(QDir::tempPath() + QStringLiteral("/Miravel-concat-")));
  EXPECT_FALSE(QFile::exists(listPath));
  EXPECT_TRUE(QFile::exists(path(QStringLiteral("film.mp4"))));
}

TEST_F(JoinTest, FailedConcatenationNamesTheStepAndKeepsTheEarlierOutput) {
  const QString output = path(QStringLiteral("film.mp4"));
  writeContent(output, "earlier film");
  try {
    concatenate(
        context, placeholderClips(2), output,
        writeFakeFFmpeg(folder.path(), path(QStringLiteral("calls.txt")), QStringLiteral("concat")),
        folder.path());
    // Reached only if no exception came; FAIL then ends the test before the checks below could
    // mislead.
    FAIL() << "expected ffmpegFailed";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::ffmpegFailed);
    EXPECT_EQ(error.first(), QStringLiteral("Concat"));
    EXPECT_TRUE(error.second().contains(QStringLiteral("fake failure")));
  }
  EXPECT_EQ(contentOf(output), QByteArray("earlier film"));
  EXPECT_EQ(filesMatching(QStringLiteral(".film*")), QStringList());
  // Progress is reported after a successful join, so a failed one must not show the film as
  // finished.
  EXPECT_TRUE(context.progressValues().empty());
}
