/*
 * Checks how a film's pieces are grouped into runs and how the chunk files joined from those runs
 * are reused. The first part works on made-up identities alone and compares the runs before and
 * after an edit. The second part cuts real one-frame pieces, has joinedPictureChunks join them in
 * a work folder, and counts through a recording script how often ffmpeg ran. Each such join is
 * also compared, frame by frame, with the pieces joined directly, so reuse cannot hide a wrong
 * picture. The joins of one test share the work folder, and their order matters because each
 * builds on the chunks left by the last.
 */
#include "pipeline/ClipJoining.h"
#include "pipeline/FilmPictureChunks.h"

#include "support/RecordingJobContext.h"
#include "support/TestApplication.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

// The second parameter moves only the fingerprint: identities(1, 5000) gives "stück 5000", which
// no piece of a film numbered 0 to 999 has.
std::vector<FileIdentity> identities(int count, int firstNumber = 0) {
  std::vector<FileIdentity> result;
  for (int i = 0; i < count; ++i) {
    result.push_back({1000 + i, QStringLiteral("stück %1").arg(firstNumber + i)});
  }
  return result;
}

// The runs of pieces as the identities they hold.
std::vector<std::vector<FileIdentity>> runs(const std::vector<FileIdentity> &pieces) {
  std::vector<std::vector<FileIdentity>> result;
  // Each end is one past the last piece of its run, so it is also the start of the next. Ends of
  // 70 and 130 give the pieces 0 to 69 and 70 to 129.
  std::size_t start = 0;
  for (const std::size_t end : pictureChunkEnds(pieces, 64)) {
    result.emplace_back(pieces.begin() + std::ptrdiff_t(start),
                        pieces.begin() + std::ptrdiff_t(end));
    start = end;
  }
  return result;
}

// Cuts at fixed distances would fail this. With a cut every 64 pieces, one piece added at 500
// shifts all later runs: only the 7 runs before piece 448 would come back out of 16. The places to
// cut must therefore follow from the pieces themselves.
TEST(PictureChunkRuns, AChangedAddedRemovedOrMovedPieceChangesOnlyTheRunsAroundIt) {
  const std::vector<FileIdentity> film = identities(1000);
  const std::vector<std::vector<FileIdentity>> before = runs(film);
  ASSERT_GT(before.size(), 8u);
  std::size_t inRuns = 0;
  for (const std::vector<FileIdentity> &run : before) {
    EXPECT_LE(run.size(), 128u);
    inRuns += run.size();
  }
  // The slices follow each other without gaps, so their sizes add up to the last end. A smaller
  // sum would mean that the tail of the film is in no run.
  EXPECT_EQ(inRuns, film.size()) << "every piece in one run, in order";

  struct Case {
    const char *name;
    std::vector<FileIdentity> pieces;
  };
  std::vector<FileIdentity> changed = film;
  changed[500].fingerprint = QStringLiteral("neu");
  std::vector<FileIdentity> added = film;
  added.insert(added.begin() + 500, identities(1, 5000).front());
  std::vector<FileIdentity> removed = film;
  removed.erase(removed.begin() + 500);
  std::vector<FileIdentity> moved = film;
  // Swapping neighbours keeps the same set of pieces, so this edit is noticed only if the order
  // within a run counts.
  std::swap(moved[500], moved[501]);
  for (const Case &edit : {Case{"changed", changed}, Case{"added", added}, Case{"removed", removed},
                           Case{"moved", moved}}) {
    SCOPED_TRACE(edit.name);
    const std::vector<std::vector<FileIdentity>> after = runs(edit.pieces);
    std::size_t kept = 0;
    for (const std::vector<FileIdentity> &run : after) {
      // A run counts as kept only if an identical one, with the same pieces in the same order,
      // existed before. Its position in the film does not matter, since an added or removed piece
      // shifts everything behind it.
      kept += std::count(before.begin(), before.end(), run) > 0 ? 1 : 0;
    }
    // If there were 15 runs before, at least 12 must come back.
    EXPECT_GE(kept + 3, before.size()) << "at most the run of the edit and the one after it";
    EXPECT_LT(kept, after.size()) << "the run of the edit is new";
  }
}

// Chunk files are made from real pieces and reused only where their pieces are the same.
class PictureChunksTest : public ::testing::Test {
protected:
  void SetUp() override {
    ensureCoreApplication();
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("stuecke")));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("arbeit")));
    // Pieces of one frame each, every one a key frame, so that any run of them joins.
    TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=64x36:rate=25:duration=6.4"),
                          QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
                          QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("segment"),
                          QStringLiteral("-segment_time"), QStringLiteral("0.04"),
                          QStringLiteral("-reset_timestamps"), QStringLiteral("1"),
                          folder.filePath(QStringLiteral("stuecke/%03d.mp4"))});
    for (const QString &name :
         QDir(folder.filePath(QStringLiteral("stuecke"))).entryList({QStringLiteral("*.mp4")})) {
      pieces << folder.filePath(QStringLiteral("stuecke/") + name);
    }
    ASSERT_EQ(pieces.size(), 160);
    // The empty loop leaves the last argument, ffmpeg's output file, in the variable, and one line
    // per call goes into the log. The exec replaces the shell, so the exit code and any stop
    // signal belong to the real ffmpeg.
    ffmpeg = TestMedia::writeScript(
        folder.filePath(QStringLiteral("ffmpeg-recording")),
        QStringLiteral("for last; do :; done\necho \"$last\" >> '%1'\nexec '%2' \"$@\"\n")
            .arg(calls, TestMedia::toolPath(QStringLiteral("ffmpeg"))));
  }

  // The frames of the film joined from `list`: their times and pictures.
  QStringList frames(const QStringList &list, const QString &name) {
    const QString film = folder.filePath(name);
    // Joins with the real ffmpeg and not the recording script, so that these checks do not count
    // as chunks made.
    joinByStreamCopy(context, TestMedia::toolPath(QStringLiteral("ffmpeg")), list,
                     folder.filePath(QStringLiteral("liste.txt")), film, QStringLiteral("Test"));
    QProcess process;
    // framemd5 prints one line per frame with its times and a checksum of the decoded picture.
    // Lines of stream 0 start with "0,"; the filter drops the header lines, which start with "#".
    process.start(TestMedia::toolPath(QStringLiteral("ffmpeg")),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), film,
                   QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"),
                   QStringLiteral("framemd5"), QStringLiteral("-")});
    EXPECT_TRUE(process.waitForFinished(60000));
    return QString::fromUtf8(process.readAllStandardOutput())
        .split(QLatin1Char('\n'))
        .filter(QRegularExpression(QStringLiteral("^0,")));
  }

  // The chunks made by one join of `list`, checked against the pieces joined directly.
  int chunksMadeJoining(const QStringList &list) {
    // The log has to go first, so that the count covers this join only.
    QFile::remove(calls);
    const QStringList chunks = joinedPictureChunks(
        context, ffmpeg, list, folder.filePath(QStringLiteral("arbeit")), QStringLiteral("Test"));
    EXPECT_LT(chunks.size(), list.size());
    EXPECT_TRUE(frames(chunks, QStringLiteral("aus_teilen.mp4")) ==
                frames(list, QStringLiteral("direkt.mp4")))
        << "the chunks hold other pictures or times than their pieces";
    QFile made(calls);
    // The script creates the log with its first call, so a missing file means that every chunk was
    // reused.
    if (!made.open(QIODevice::ReadOnly)) {
      return 0;
    }
    return int(made.readAll().count('\n'));
  }

  QTemporaryDir folder;
  // Its initialiser uses folder, so folder must stay declared before it.
  QString calls = folder.filePath(QStringLiteral("calls"));
  QString ffmpeg;
  QStringList pieces;
  RecordingJobContext context{4};
};

TEST_F(PictureChunksTest, OnlyTheChunksOfChangedPiecesAreMadeAgain) {
  QStringList current = pieces;
  const int first = chunksMadeJoining(pieces);
  // With a single chunk every edit would remake everything, and nothing could be said about reuse.
  ASSERT_GE(first, 2);
  EXPECT_EQ(chunksMadeJoining(pieces), 0) << "nothing changed";

  struct Case {
    const char *name;
    std::function<QStringList()> edit;
  };
  const QString extra = folder.filePath(QStringLiteral("neu.mp4"));
  ASSERT_TRUE(QFile::copy(pieces[3], extra));
  for (const Case &change : {
           Case{"a piece's file changed",
                [&] {
                  // QFile::copy does not overwrite, so the old file is removed first. The path
                  // stays the same and only the content differs, so the change can only be noticed
                  // from the file itself. It also stays in place for the cases that follow.
                  EXPECT_TRUE(QFile::remove(pieces[80]));
                  EXPECT_TRUE(QFile::copy(pieces[10], pieces[80]));
                  return pieces;
                }},
           Case{"a piece added",
                [&] {
                  // Each edit starts from the original list, not from the previous case, so every
                  // step also takes back the edit before it.
                  QStringList added = pieces;
                  added.insert(60, extra);
                  return added;
                }},
           Case{"a piece removed", [&] { return QStringList(pieces.mid(0, 40) + pieces.mid(41)); }},
           Case{"two pieces swapped",
                [&] {
                  QStringList swapped = pieces;
                  swapped.swapItemsAt(120, 121);
                  return swapped;
                }},
       }) {
    SCOPED_TRACE(change.name);
    const QStringList edited = change.edit();
    // Remembers the last edited list, whose chunks are the ones in use when the loop ends.
    current = edited;
    const int made = chunksMadeJoining(edited);
    EXPECT_GE(made, 1);
    EXPECT_LT(made, first + 1) << "not every chunk";
    EXPECT_EQ(chunksMadeJoining(edited), 0) << "the edited film's chunks are kept";
  }
  // A chunk file changed behind its record's back is made again, never taken as it is.
  const QDir work(folder.filePath(QStringLiteral("arbeit")));
  const QStringList chunkFiles = work.entryList({QStringLiteral("bild_teil_*.mp4")});
  ASSERT_GE(chunkFiles.size(), 2);
  // The second chunk is put in place of the first: a playable file with the right name but the
  // wrong pictures. Checking only that the file exists would accept it; exactly one chunk must be
  // made again.
  ASSERT_TRUE(QFile::remove(work.filePath(chunkFiles[0])));
  ASSERT_TRUE(QFile::copy(work.filePath(chunkFiles[1]), work.filePath(chunkFiles[0])));
  EXPECT_EQ(chunksMadeJoining(current), 1);

  // Each edit leaves behind chunks that the next join does not need, so without removal the folder
  // would grow with every case. The margin of two allows for an edit that divides the pieces into
  // a few more runs.
  EXPECT_LE(QDir(folder.filePath(QStringLiteral("arbeit")))
                .entryList({QStringLiteral("bild_teil_*.mp4")})
                .size(),
            first + 2)
      << "chunks no join uses are removed";
}

} // namespace
