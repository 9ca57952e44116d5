#include "job/WorkingFolders.h"
#include "model/MiravelProject.h"
#include "render/OutputLock.h"
#include "tools/MiravelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Every file below `folder` with its bytes, so that "untouched" can be compared as a whole.
std::map<QString, QByteArray> snapshot(const QString &folder) {
  std::map<QString, QByteArray> files;
  const QDir root(folder);
  for (const QFileInfo &entry :
       root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (entry.isDir()) {
      for (const auto &[name, bytes] : snapshot(entry.absoluteFilePath())) {
        files[entry.fileName() + QLatin1Char('/') + name] = bytes;
      }
    } else {
      QFile file(entry.absoluteFilePath());
      file.open(QIODevice::ReadOnly);
      files[entry.fileName()] = file.readAll();
    }
  }
  return files;
}

// Points the system's temporary folder at a private one while it lives: every render that starts
// in a parallel test clears abandoned folders in the shared one and would race this test.
class PrivateTemporaryFolder {
public:
  PrivateTemporaryFolder() : previous_(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(folder_.path()));
  }
  ~PrivateTemporaryFolder() { qputenv("TMPDIR", previous_); }
  PrivateTemporaryFolder(const PrivateTemporaryFolder &) = delete;
  PrivateTemporaryFolder &operator=(const PrivateTemporaryFolder &) = delete;

private:
  QTemporaryDir folder_;
  QByteArray previous_;
};

// A working folder made by a render in another process that has ended since, which released the
// folder's lock; empty when the render could not make it.
QString folderOfEndedRender(WorkingFolderKind kind, const QString &outputFile) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) {
    return {};
  }
  const pid_t render = ::fork();
  if (render == 0) {
    const QByteArray path = QFile::encodeName(createWorkingFolder(kind, outputFile));
    ::_exit(::write(pipeEnds[1], path.constData(), std::size_t(path.size())) == path.size() ? 0
                                                                                            : 1);
  }
  ::close(pipeEnds[1]);
  char buffer[4096];
  const ssize_t length = render < 0 ? -1 : ::read(pipeEnds[0], buffer, sizeof buffer);
  ::close(pipeEnds[0]);
  int status = 0;
  if (render < 0 || ::waitpid(render, &status, 0) != render || length <= 0) {
    return {};
  }
  return QFile::decodeName(QByteArray(buffer, int(length)));
}

// A folder of the user's named like a working folder, which no render made.
QString folderNamedLikeAWorkingFolder() {
  const QString folder =
      QDir(QDir::tempPath())
          .filePath(QStringLiteral("Miravel-") +
                    QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  QDir().mkpath(folder);
  return folder;
}

// A folder of the user's that links point into.
class WorkingFoldersTest : public ::testing::Test {
protected:
  void SetUp() override {
    userFolder = root.filePath(QStringLiteral("Dokumente"));
    writeFile(userFolder + QStringLiteral("/brief.txt"), "Liebe Oma");
    writeFile(userFolder + QStringLiteral("/Fotos/tag1.jpg"), "jpeg");
    before = snapshot(userFolder);
  }

  QTemporaryDir root;
  QString userFolder;
  std::map<QString, QByteArray> before;
};

} // namespace

TEST_F(WorkingFoldersTest, SafeDeleteRemovesLinksButNeverWhatTheyPointTo) {
  const QString tree = root.filePath(QStringLiteral("Miravel-tree"));
  writeFile(tree + QStringLiteral("/clip_0001.mp4"), "clip");
  ASSERT_TRUE(QFile::link(userFolder, tree + QStringLiteral("/linked-folder")));
  ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/inner")));
  ASSERT_TRUE(QFile::link(userFolder + QStringLiteral("/brief.txt"),
                          tree + QStringLiteral("/inner/clip_0002.mp4")));
  const QString topLink = root.filePath(QStringLiteral("film.miravel-cache"));
  ASSERT_TRUE(QFile::link(userFolder, topLink));

  EXPECT_TRUE(removeTreeSafely(tree));
  EXPECT_TRUE(removeTreeSafely(topLink));
  EXPECT_TRUE(removeTreeSafely(root.filePath(QStringLiteral("missing"))));

  EXPECT_FALSE(QFileInfo::exists(tree));
  EXPECT_FALSE(QFileInfo(topLink).isSymLink());
  EXPECT_EQ(snapshot(userFolder), before);
}

TEST_F(WorkingFoldersTest, ALinkedReviewCacheIsRefusedBeforeAnythingIsWrittenOrDeleted) {
  const QString output = root.filePath(QStringLiteral("film.mp4"));
  const QString cache = renderCacheFolderPath(output);
  ASSERT_TRUE(QFile::link(userFolder, cache));
  const std::vector<std::function<void()>> uses{
      [&] { prepareReviewCache(output); }, [&] { stageReviewCache(output); },
      [&] { installStagedReviewCache(root.filePath(QStringLiteral("neu")), output); }};
  QDir().mkpath(root.filePath(QStringLiteral("neu")));
  for (const auto &use : uses) {
    try {
      use();
      ADD_FAILURE() << "a linked cache was used";
    } catch (const FileSystemError &error) {
      EXPECT_TRUE(error.description().contains(cache)) << error.description().toStdString();
      EXPECT_TRUE(error.description().contains(QStringLiteral("symbolischer Link")));
    }
    EXPECT_TRUE(QFileInfo(cache).isSymLink());
    EXPECT_EQ(snapshot(userFolder), before);
  }
}

TEST_F(WorkingFoldersTest, AContinuedReviewCacheLosesItsLinksAndKeepsItsFiles) {
  const QString output = root.filePath(QStringLiteral("film.mp4"));
  const QString cache = renderCacheFolderPath(output);
  writeFile(cache + QStringLiteral("/clip_0001.mp4"), "clip eins");
  ASSERT_TRUE(QFile::link(userFolder + QStringLiteral("/brief.txt"),
                          cache + QStringLiteral("/clip_0002.mp4")));

  EXPECT_EQ(prepareReviewCache(output), cache);

  EXPECT_EQ(snapshot(cache), (std::map<QString, QByteArray>{{"clip_0001.mp4", "clip eins"}}));
  EXPECT_EQ(snapshot(userFolder), before);
}

TEST_F(WorkingFoldersTest, OnlyAbandonedWorkingFoldersAreRemovedAtTheStart) {
  const PrivateTemporaryFolder temporary;
  const QString output = root.filePath(QStringLiteral("film.mp4"));
  const QString abandoned = folderOfEndedRender(WorkingFolderKind::scratch, output);
  ASSERT_FALSE(abandoned.isEmpty());
  writeFile(abandoned + QStringLiteral("/clip_0001.mp4"), "left behind");
  ASSERT_TRUE(QFile::link(userFolder, abandoned + QStringLiteral("/link")));
  // Another process at work holds the lock of its folder.
  const QString busy = folderOfEndedRender(WorkingFolderKind::scratch, output);
  ASSERT_FALSE(busy.isEmpty());
  const int busyLock = ::open(QFile::encodeName(busy).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(busyLock, 0);
  ASSERT_EQ(::flock(busyLock, LOCK_EX), 0);
  const QString own = createWorkingFolder(WorkingFolderKind::scratch, output);
  // Only its name is that of a working folder; what the user keeps in it stays.
  const QString users = folderNamedLikeAWorkingFolder();
  writeFile(users + QStringLiteral("/notizen.txt"), "mine");
  // A link under the marker's name does not make a folder Miravel's.
  const QString linked = folderNamedLikeAWorkingFolder();
  ASSERT_TRUE(QFile::link(userFolder + QStringLiteral("/brief.txt"),
                          QDir(linked).filePath(QStringLiteral(".miravel-arbeitsordner"))));

  QStringList removed;
  removeAbandonedWorkingFolders([&](const QString &path, const TreeRemoval &removal) {
    if (removal.left.isEmpty()) {
      removed.append(path);
    }
  });

  EXPECT_TRUE(removed.contains(abandoned));
  EXPECT_FALSE(QFileInfo::exists(abandoned));
  EXPECT_TRUE(QDir(busy).exists());
  EXPECT_TRUE(QDir(own).exists());
  EXPECT_EQ(snapshot(users),
            (std::map<QString, QByteArray>{{QStringLiteral("notizen.txt"), "mine"}}));
  EXPECT_TRUE(QDir(linked).exists());
  EXPECT_FALSE(removed.contains(users) || removed.contains(linked));
  EXPECT_EQ(snapshot(userFolder), before);
  ::close(busyLock);
  EXPECT_TRUE(removeTreeSafely(busy));
  EXPECT_TRUE(removeTreeSafely(own));
}

TEST_F(WorkingFoldersTest, OneRenderPerOutputAtATime) {
  const QString output = root.filePath(QStringLiteral("Film/film.mp4"));
  {
    const OutputLock first(output);
    try {
      const OutputLock second(output);
      ADD_FAILURE() << "two renders of one output";
    } catch (const FileSystemError &error) {
      EXPECT_TRUE(error.description().contains(output)) << error.description().toStdString();
    }
  }
  EXPECT_FALSE(QFileInfo::exists(OutputLock::lockFilePath(output))) << "the lock file is tidied";
  const OutputLock again(output);
  // A lock file left behind by a killed render holds no lock and is simply taken over.
  EXPECT_TRUE(QFileInfo::exists(OutputLock::lockFilePath(output)));
}

// Outputs whose cache, project and report would carry one name can never render side by side;
// films of one name in other formats have files of their own and can.
TEST_F(WorkingFoldersTest, OutputsThatShareTheirFilesShareTheLock) {
  const QDir films(root.filePath(QStringLiteral("Film")));
  const OutputLock mov(films.filePath(QStringLiteral("film.mov")));
  EXPECT_THROW(OutputLock(films.filePath(QStringLiteral("film.mov.mp4"))), FileSystemError);
  EXPECT_NO_THROW(OutputLock(films.filePath(QStringLiteral("film.mp4"))));
  EXPECT_NO_THROW(OutputLock(films.filePath(QStringLiteral("film.m4v"))));
}

namespace {

// Runs `body` in a child process with a mount namespace of its own, so that the bind mounts it
// makes vanish with it. The child's exit code tells: 0 held, 77 no right to mount (not root),
// anything else the line it printed on stderr.
int inPrivateMountNamespace(const std::function<int()> &body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ::_exit(77);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool bindMount(const QString &from, const QString &onto) {
  return ::mount(QFile::encodeName(from).constData(), QFile::encodeName(onto).constData(), nullptr,
                 MS_BIND, nullptr) == 0;
}

} // namespace

// A bind mount of a folder of the same file system has the same device number; the delete must
// still stop at it, in the review cache as in an orphaned working folder.
TEST_F(WorkingFoldersTest, TheSafeDeleteNeverEntersABindMount) {
  const QString cache = root.filePath(QStringLiteral("film.miravel-cache"));
  writeFile(cache + QStringLiteral("/clip_0001.mp4"), "clip");
  QDir().mkpath(cache + QStringLiteral("/eingehängt"));
  const PrivateTemporaryFolder temporary;
  const QString orphan =
      folderOfEndedRender(WorkingFolderKind::scratch, root.filePath(QStringLiteral("film.mp4")));
  ASSERT_FALSE(orphan.isEmpty());
  writeFile(orphan + QStringLiteral("/clip_0001.mp4"), "left behind");
  QDir().mkpath(orphan + QStringLiteral("/tief/eingehängt"));

  const int result = inPrivateMountNamespace([&] {
    if (!bindMount(userFolder, cache + QStringLiteral("/eingehängt")) ||
        !bindMount(userFolder, orphan + QStringLiteral("/tief/eingehängt"))) {
      return 77;
    }
    removeTreeSafely(cache);
    QStringList left;
    removeAbandonedWorkingFolders(
        [&](const QString &, const TreeRemoval &removal) { left += removal.left; });
    if (snapshot(userFolder) != before) {
      return 1;
    }
    // The sweep names what it had to leave.
    if (left != QStringList{orphan + QStringLiteral("/tief/eingehängt")}) {
      return 3;
    }
    // What lies beside the mount is still removed.
    return QFileInfo::exists(cache + QStringLiteral("/clip_0001.mp4")) ||
                   QFileInfo::exists(orphan + QStringLiteral("/clip_0001.mp4"))
               ? 2
               : 0;
  });
  if (result == 77) {
    GTEST_SKIP() << "mounting needs root";
  }
  EXPECT_EQ(result, 0)
      << "1: the mounted folder was emptied, 2: the rest was left, 3: the mount was not named";
  EXPECT_EQ(snapshot(userFolder), before);
}

// "Zwischenclips behalten" with the output in the temporary folder: the kept folder is the
// user's now, and the next start must not take it for an abandoned one.
TEST_F(WorkingFoldersTest, KeptIntermediateClipsSurviveTheNextStart) {
  const PrivateTemporaryFolder temporary;
  const QString kept =
      folderOfEndedRender(WorkingFolderKind::keptForTheUser,
                          QDir(QDir::tempPath()).filePath(QStringLiteral("film.mp4")));
  ASSERT_FALSE(kept.isEmpty());
  writeFile(kept + QStringLiteral("/clip_0001.mp4"), "kept");

  QStringList removed;
  removeAbandonedWorkingFolders([&](const QString &path, const TreeRemoval &removal) {
    if (removal.left.isEmpty()) {
      removed.append(path);
    }
  });

  EXPECT_TRUE(removed.isEmpty()) << removed.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/clip_0001.mp4")));
}

// A link under the lock's name, stale or pointing at a file of the user's, neither blocks every
// render nor lets the lock write through it.
TEST_F(WorkingFoldersTest, ALinkInPlaceOfTheLockFileIsReplacedNotFollowed) {
  const QString output = root.filePath(QStringLiteral("film.mp4"));
  for (const QString &target : {root.filePath(QStringLiteral("gibt-es-nicht")),
                                userFolder + QStringLiteral("/brief.txt")}) {
    ASSERT_TRUE(QFile::link(target, OutputLock::lockFilePath(output)));
    {
      const OutputLock lock(output);
      EXPECT_FALSE(QFileInfo(OutputLock::lockFilePath(output)).isSymLink());
    }
    EXPECT_FALSE(QFileInfo::exists(OutputLock::lockFilePath(output)));
    EXPECT_EQ(snapshot(userFolder), before);
  }
}

TEST_F(WorkingFoldersTest, AStagedCacheTakesTheEarlierCachesPlaceOnlyWhenInstalled) {
  const QString output = root.filePath(QStringLiteral("film.mp4"));
  const QString cache = renderCacheFolderPath(output);
  writeFile(cache + QStringLiteral("/clip_0001.mp4"), "alt");

  const StagedReviewCache left = stageReviewCache(output);
  writeFile(left.folder + QStringLiteral("/clip_0001.mp4"), "abgebrochen");
  const StagedReviewCache staged = stageReviewCache(output);
  EXPECT_EQ(staged.folder, left.folder);
  EXPECT_NE(staged.identity, left.identity);
  EXPECT_FALSE(QFileInfo::exists(staged.folder + QStringLiteral("/clip_0001.mp4")))
      << "what an unfinished render left is not taken over";
  EXPECT_EQ(reviewCacheIdentity(staged.folder), staged.identity);
  EXPECT_EQ(snapshot(cache), (std::map<QString, QByteArray>{{"clip_0001.mp4", "alt"}}));
  EXPECT_EQ(reviewCacheIdentity(cache), std::nullopt) << "a cache of an earlier version";

  writeFile(staged.folder + QStringLiteral("/clip_0001.mp4"), "neu");
  EXPECT_EQ(installStagedReviewCache(staged.folder, output), cache);

  EXPECT_EQ(snapshot(cache),
            (std::map<QString, QByteArray>{{".miravel-cache-identity", staged.identity.toUtf8()},
                                           {"clip_0001.mp4", "neu"}}));
  EXPECT_EQ(reviewCacheIdentity(cache), staged.identity);
  EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("Dokumente"), QStringLiteral("film.miravel-cache")}));
  EXPECT_EQ(snapshot(userFolder), before);
}
