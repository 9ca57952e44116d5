/*
 * Runs the program's file writers, and one clip render, against a tmpfs with no room left, and
 * checks what they report and what they leave on disk. Each test mounts the small drive on a
 * folder inside a temporary directory and skips itself when mounting is refused. Sources, fake
 * tools and logs stay in the temporary directory outside the mount, so they can still be written
 * once the drive is full. The order matters: earlier files go onto the drive first, then the
 * filler takes the rest, then the write under test runs.
 */
#include "job/AtomicFile.h"
#include "morph/MorphFrame.h"
#include "pipeline/ClipJoining.h"
#include "pipeline/ClipNormalization.h"
#include "pipeline/PieceCache.h"
#include "pipeline/ProjectFile.h"
#include "pipeline/RenderReport.h"
#include "tools/VideoProcessingError.h"

#include "pipeline/JoinTestSupport.h"
#include "support/FileContents.h"
#include "support/RecordingJobContext.h"
#include "support/TestClipTools.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <functional>
#include <optional>

using FileContents::fileBytes;

namespace {

// A small filesystem of this test process's own, in a mount namespace nobody else sees. Only root
// (with the right to mount) gets one.
class TinyFilesystem {
public:
  explicit TinyFilesystem(const QString &mountPoint) : mountPoint_(QFile::encodeName(mountPoint)) {
    // The order of the three calls matters. The process first gets its own mount namespace, then
    // makes the whole mount tree private so that nothing propagates back to the host, and only
    // then mounts the tmpfs. The chain stops at the first failure, so mounted_ is true only when
    // all three succeeded.
    mounted_ = ::unshare(CLONE_NEWNS) == 0 &&
               ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", mountPoint_.constData(), "tmpfs", 0, "size=256k") == 0;
  }
  ~TinyFilesystem() {
    // Without a successful mount there is nothing to detach. MNT_DETACH takes the mount out of the
    // tree even while a file on it is still open.
    if (mounted_) {
      ::umount2(mountPoint_.constData(), MNT_DETACH);
    }
  }
  bool mounted() const { return mounted_; }

  // Takes every byte that is left.
  void fill() const {
    // Unbuffered, so that each write reaches the filesystem and a short or failed one shows at
    // once in the returned size, which ends the loop. With a buffer the writes would seem to
    // succeed past the limit.
    QFile filler(QFile::decodeName(mountPoint_) + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
  }

private:
  QByteArray mountPoint_;
  bool mounted_ = false;
};

// Takes the expected text from the error type itself, so a rewording of the message does not break
// these tests; what they pin down is the folder and the step.
QString fullDiskText(const QString &folder, const QString &step) {
  return VideoProcessingError::diskFull(folder, step).description();
}

} // namespace

// Miravel's own writes on a full drive: each names the drive's folder and its step, leaves the
// earlier file as it was and no temporary file beside it. Writes that only warn say it in the log.
TEST(FullDisk, OwnWritesNameTheFullDriveAndKeepTheEarlierFile) {
  QTemporaryDir root;
  const QString folder = root.filePath(QStringLiteral("drive"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // Declared after root so that it is destroyed first: the mount has to be gone before the
  // temporary directory removes its folders.
  const TinyFilesystem drive(folder);
  if (!drive.mounted()) {
    GTEST_SKIP() << "needs the right to mount a small filesystem (root)";
  }
  const QString output = QDir(folder).filePath(QStringLiteral("film.mp4"));
  MiravelProject project;
  project.outputFilePath = output;
  const QString projectFile = projectFilePath(output);
  const QString report = pathWithReplacedExtension(output, QStringLiteral("miravel-report.txt"));
  const QString record = QDir(folder).filePath(PieceCache::recordFileName());
  // These go in before the filler, while there is still room. Their content is the mark by which a
  // later check sees that a failed write did not touch them.
  for (const QString &earlier : {projectFile, report, record}) {
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier");
  }
  drive.fill();

  struct Case {
    const char *what;
    // Empty where the case has no earlier file to protect; the content check is then passed over.
    QString earlierFile;
    std::function<void(RecordingJobContext &)> write;
    QString step;
    // Raised, or else a warning line starting with this text.
    std::optional<QString> warning;
  };
  const QString fakeFFmpeg =
      JoinTestSupport::writeFakeFFmpeg(root.path(), root.filePath(QStringLiteral("calls.txt")));
  const Case cases[] = {
      {"atomic write", report,
       [&](RecordingJobContext &) {
         writeFileAtomically(report, QByteArray(8192, 'n'), QStringLiteral("Schritt A"));
       },
       QStringLiteral("Schritt A"), std::nullopt},
      {"piece record", record,
       [&](RecordingJobContext &) {
         PieceCache cache(folder);
         cache.record(QStringLiteral("xfade_0001.mp4"), pieceRecipe({}, {}));
         cache.save();
       },
       QStringLiteral("Xfade Verbinden"), std::nullopt},
      {"concat list", QString(),
       [&](RecordingJobContext &context) {
         // The named clip does not exist, which does not matter here: writing the list fails
         // before ffmpeg is started, as the check for calls.txt after the loop confirms.
         joinByStreamCopy(context, fakeFFmpeg, {root.filePath(QStringLiteral("clip_0001.mp4"))},
                          QDir(folder).filePath(QStringLiteral("concat.txt")), output,
                          QStringLiteral("Concat"));
       },
       QStringLiteral("Concat"), std::nullopt},
      {"project file", projectFile,
       [&](RecordingJobContext &context) {
         saveProject(project, [&context](const QString &line) { context.appendLog(line); });
       },
       QStringLiteral("Projektdatei speichern"),
       QStringLiteral("Warnung: Projektdatei konnte nicht geschrieben werden: ")},
      {"render report", report,
       [&](RecordingJobContext &context) {
         writeRenderReport(context, RenderSettings{}, output, {160, 90}, project);
       },
       QStringLiteral("Render-Protokoll schreiben"),
       QStringLiteral("Warnung: Render-Protokoll konnte nicht geschrieben werden: ")},
      {"morph frame", QString(),
       [&](RecordingJobContext &) {
         QImage frame(64, 64, QImage::Format_RGB32);
         frame.fill(Qt::darkGreen);
         PhotoMorphRenderer::writePNG(frame,
                                      QDir(folder).filePath(QStringLiteral("frame_000007.png")),
                                      QStringLiteral("Morph-Frame 7"));
       },
       QStringLiteral("Morph-Frame 7"), std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RecordingJobContext context(1);
    const QString expected = fullDiskText(folder, c.step);
    if (c.warning) {
      // A case with a warning has to return normally. An exception here would leave the loop and
      // fail the whole test.
      c.write(context);
      EXPECT_TRUE(context.messages().contains(*c.warning + expected))
          << context.messages().join(QLatin1Char('\n')).toStdString();
    } else {
      try {
        c.write(context);
        ADD_FAILURE() << "the write on the full drive went through";
      } catch (const VideoProcessingError &error) {
        EXPECT_EQ(error, VideoProcessingError::diskFull(folder, c.step));
        EXPECT_EQ(error.description(), expected);
      }
    }
    if (!c.earlierFile.isEmpty()) {
      EXPECT_EQ(fileBytes(c.earlierFile), QByteArray("earlier"));
    }
    // Checked after each case, so a leftover is blamed on the write that made it. Hidden files are
    // listed as well, and concat.txt and frame_000007.png are absent, so a half-written new file
    // must be gone too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("filler"), QStringLiteral("film.miravel-project.json"),
                           QStringLiteral("film.miravel-report.txt"),
                           QStringLiteral("xfade_pieces.json")}))
        << "no temporary file stays";
  }
  EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("calls.txt"))))
      << "no join runs without its list";
}

// A clip's step on a full drive fails the render naming the drive, whether ffmpeg says so or,
// having written its header first, exits 0 over a file cut short; the source is not at fault and
// stays in the film.
TEST(FullDisk, ACutOnAFullDriveFailsTheRenderNamingTheDrive) {
  QTemporaryDir root;
  const QString folder = root.filePath(QStringLiteral("drive"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // Made before the mount and outside the drive's folder, so the source stays readable however
  // full the drive gets.
  const QString source =
      TestMedia::makeVideo(root.filePath(QStringLiteral("a.mp4")), 2, 160, 120, 15, true);
  const TinyFilesystem drive(folder);
  if (!drive.mounted()) {
    GTEST_SKIP() << "needs the right to mount a small filesystem (root)";
  }
  const QString ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  // The script below compares its last argument with this path and exits 2 on any other, so a
  // changed argument order shows up as a different error. It then cuts the finished clip to six
  // tenths, for example 50000 bytes to 30000, before it fills the drive.
  const QString clipFile = QDir(folder).filePath(QStringLiteral("clip_0001.mp4"));
  // The real ffmpeg, after which the drive fills up and the clip ends cut short; exit 0, silent.
  const QString silentOnFullDrive = TestMedia::writeScript(
      root.filePath(QStringLiteral("silent-ffmpeg")),
      QStringLiteral("for last; do :; done\n"
                     "[ \"$last\" = '%2' ] || { echo \"unexpected output: $last\"; exit 2; }\n"
                     "'%1' \"$@\" || exit\n"
                     "truncate -s $(( $(stat -c %s \"$last\") * 6 / 10 )) \"$last\"\n"
                     "cat /dev/zero > '%3/filler' 2>/dev/null\n"
                     "exit 0\n")
          .arg(ffmpeg, clipFile, folder));
  struct Case {
    const char *what;
    QString ffmpeg;
    bool fullBefore;
  };
  const Case cases[] = {{"ffmpeg names the full drive", ffmpeg, true},
                        {"ffmpeg exits 0 over a clip cut short", silentOnFullDrive, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Gives the space taken in the previous case back; otherwise the script's real ffmpeg run
    // would already start on a full drive. In the first round there is no filler and the call does
    // nothing.
    QFile::remove(QDir(folder).filePath(QStringLiteral("filler")));
    if (c.fullBefore) {
      drive.fill();
    }
    VideoFile video;
    video.path = source;
    video.duration = 2;
    video.width = 160;
    video.height = 120;
    MiravelProject project;
    MiravelProjectClip clip;
    clip.index = 1;
    clip.sourcePath = source;
    clip.displayName = QStringLiteral("a.mp4");
    clip.duration = 2;
    clip.segmentLength = 2;
    clip.normalizedClipPath = clipFile;
    clip.needsRender = true;
    project.clips.push_back(clip);
    RenderSettings settings;
    settings.videoEncoder = VideoEncoder::x264;
    settings.targetClipLength = 1;
    settings.fps = 15;
    // With stabilisation and face analysis off, the clip is made in a single ffmpeg step, so the
    // step named in the error is known.
    settings.stabilizationEnabled = false;
    settings.faceNormalizationEnabled = false;

    RecordingJobContext context(1);
    try {
      normalizeVideos(context, {video}, project, settings, {160, 90},
                      TestClipTools::checkingEveryClip(c.ffmpeg), folder);
      ADD_FAILURE() << "a clip on a full drive was taken as made";
    } catch (const VideoProcessingError &error) {
      EXPECT_EQ(error.description(),
                fullDiskText(folder, QStringLiteral("Normalisieren von a.mp4")));
    }
    // A clip that cannot be made is normally skipped with such a line and the film goes on without
    // it. A full drive must not be put down to the source in that way.
    EXPECT_TRUE(context.messages().filter(QStringLiteral("Übersprungen")).isEmpty())
        << context.messages().join(QLatin1Char('\n')).toStdString();
    // The clip stays marked for rendering and its cut-short file is gone, so a later render makes
    // it anew instead of reusing a broken one.
    EXPECT_TRUE(project.clips[0].needsRender);
    EXPECT_FALSE(QFileInfo::exists(clipFile));
  }
}
