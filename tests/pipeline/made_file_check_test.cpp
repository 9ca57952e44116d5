#include "pipeline/MadeFileCheck.h"

#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr int width = 160;
constexpr int height = 120;
constexpr int fps = 30;

// A file as a step makes it: H.264 with AAC sound, its header written first (+faststart), so that
// a file cut short still opens and names all its frames.
void makeMadeFile(const QString &path, double seconds, double soundSeconds, int pictureWidth) {
  TestMedia::runFFmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
           .arg(pictureWidth)
           .arg(height)
           .arg(fps)
           .arg(seconds),
       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(soundSeconds),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
       QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
       QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-movflags"),
       QStringLiteral("+faststart"), path});
}

// Writes `count` bytes of 0xff over `file` from `offset` bytes before its end.
void spoilBytes(const QString &file, qint64 offset, qint64 count) {
  QFile spoiled(file);
  ASSERT_TRUE(spoiled.open(QIODevice::ReadWrite));
  ASSERT_TRUE(spoiled.seek(spoiled.size() - offset));
  spoiled.write(QByteArray(count, char(0xff)));
}

class MadeFileCheckTest : public ::testing::Test {
protected:
  QTemporaryDir folder;
  QString path(const QString &name) const { return QDir(folder.path()).filePath(name); }

  // An ffprobe that notes each of its runs in a file before it runs the real one.
  QString countingFFprobe() const {
    return TestMedia::writeScript(
        path(QStringLiteral("ffprobe")),
        QStringLiteral("echo run >> '%1'\nexec '%2' \"$@\"")
            .arg(runsFile(), TestMedia::toolPath(QStringLiteral("ffprobe"))));
  }
  QString runsFile() const { return path(QStringLiteral("runs.txt")); }
  int runs() const {
    QFile file(runsFile());
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
  }
};

// The check reads a short file in one run and a longer one in two (its packets, then its last
// second decoded); either way each fault a step may leave under an exit 0 is named.
TEST_F(MadeFileCheckTest, EveryFaultIsFoundInShortAndLongFiles) {
  struct Case {
    const char *name;
    // Makes the file from the whole one at the given path.
    std::function<void(const QString &file, double seconds)> spoil;
    // What the fault starts with; empty for a whole file.
    QString fault;
  };
  const QString ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  const std::vector<Case> cases{
      {"whole", [](const QString &, double) {}, QString()},
      {"cut short by the drive",
       [](const QString &file, double) {
         QFile cut(file);
         ASSERT_TRUE(cut.resize(cut.size() * 6 / 10));
       },
       QStringLiteral("Sie hat ")},
      {"empty",
       [](const QString &file, double) {
         QFile cut(file);
         ASSERT_TRUE(cut.resize(0));
       },
       QStringLiteral("Sie lässt sich nicht öffnen.")},
      {"fewer frames",
       [](const QString &file, double) {
         TestMedia::runFFmpeg({QStringLiteral("-i"), file, QStringLiteral("-map"),
                               QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"),
                               QStringLiteral("-frames:v"), QStringLiteral("10"),
                               QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                               file + QStringLiteral(".kurz.mp4")});
         QFile::remove(file);
         QFile::rename(file + QStringLiteral(".kurz.mp4"), file);
       },
       QStringLiteral("Sie hat 10 statt ")},
      {"other size",
       [](const QString &file, double seconds) {
         QFile::remove(file);
         makeMadeFile(file, seconds, seconds, width / 2);
       },
       QStringLiteral("Ihr Bild ist 80x120 statt 160x120 Pixel groß.")},
      {"sound ending early",
       [](const QString &file, double seconds) {
         QFile::remove(file);
         makeMadeFile(file, seconds, seconds / 2, width);
       },
       QStringLiteral("Ihr Ton endet ")},
      {"spoilt end", [](const QString &file, double) { spoilBytes(file, 3000, 2500); },
       QStringLiteral("Ihr Ende lässt sich nicht dekodieren: ")},
  };
  const QString ffprobe = TestMedia::toolPath(QStringLiteral("ffprobe"));
  for (const double seconds : {1.0, 4.0}) {
    for (const Case &entry : cases) {
      SCOPED_TRACE(std::string(entry.name) + ", " + std::to_string(seconds) + " s");
      const QString file = path(QStringLiteral("%1-%2.mp4").arg(entry.name).arg(seconds));
      makeMadeFile(file, seconds, seconds, width);
      entry.spoil(file, seconds);
      RecordingJobContext context;
      const MadeFileVerdict verdict =
          checkMadeFile(context, ffprobe, file,
                        MadeFilePlan{{width, height}, std::int64_t(seconds * fps), fps, 0});
      if (entry.fault.isEmpty()) {
        EXPECT_EQ(verdict.fault, std::nullopt) << verdict.fault->toStdString();
        EXPECT_EQ(verdict.sound, (AudioStreamFacts{48000, 1}));
      } else {
        ASSERT_TRUE(verdict.fault.has_value());
        EXPECT_TRUE(verdict.fault->startsWith(entry.fault)) << verdict.fault->toStdString();
      }
    }
  }
}

// A file of a few seconds decodes nearly whole for its last second anyway (its tail reaches back
// to a key frame): one ffprobe run reads it all; a longer one keeps the cheap count and the tail.
TEST_F(MadeFileCheckTest, AShortWholeFileIsReadInOneRunALongOneInTwo) {
  const QString ffprobe = countingFFprobe();
  for (const auto &[seconds, expectedRuns] :
       std::vector<std::pair<double, int>>{{1.0, 1}, {4.0, 2}}) {
    SCOPED_TRACE(std::to_string(seconds) + " s");
    QFile::remove(runsFile());
    const QString file = path(QStringLiteral("whole-%1.mp4").arg(seconds));
    makeMadeFile(file, seconds, seconds, width);
    RecordingJobContext context;
    const MadeFileVerdict verdict = checkMadeFile(
        context, ffprobe, file, MadeFilePlan{{width, height}, std::int64_t(seconds * fps), fps, 0});
    EXPECT_EQ(verdict.fault, std::nullopt) << verdict.fault->toStdString();
    EXPECT_EQ(runs(), expectedRuns);
  }
}

} // namespace
