#include "job/WorkingFolders.h"

#include "settings/MiravelProject.h"
#include "tools/MiravelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The locks this process holds on its own working folders, by absolute path.
struct FolderLocks {
  std::mutex mutex;
  std::map<QString, int> descriptors;
};

FolderLocks &folderLocks() {
  static FolderLocks locks;
  return locks;
}

void releaseFolderLock(const QString &path) {
  FolderLocks &locks = folderLocks();
  std::lock_guard guard(locks.mutex);
  const auto found = locks.descriptors.find(path);
  if (found != locks.descriptors.end()) {
    ::close(found->second);
    locks.descriptors.erase(found);
  }
}

bool holdsFolderLock(const QString &path) {
  FolderLocks &locks = folderLocks();
  std::lock_guard guard(locks.mutex);
  return locks.descriptors.count(path) > 0;
}

int openFolder(const QString &path) {
  return ::open(QFile::encodeName(path).constData(),
                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool isSymbolicLink(const QString &path) {
  struct stat status {};
  return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

void createFolder(const QString &path) {
  if (!QDir().mkpath(path)) {
    throw FileSystemError(QStringLiteral("Der Ordner %1 konnte nicht angelegt werden.")
                              .arg(QDir::toNativeSeparators(path)));
  }
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *) {
  // remove() unlinks files and links and removes the folders, which come after their content.
  return std::remove(path) == 0 ? 0 : 1;
}

} // namespace

bool removeTreeSafely(const QString &path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  struct stat status {};
  if (::lstat(QFile::encodeName(absolute).constData(), &status) != 0) {
    releaseFolderLock(absolute);
    return true;
  }
  // FTW_PHYS reports links as links instead of following them; FTW_DEPTH visits a folder after
  // its content; FTW_MOUNT stays on the folder's own file system.
  ::nftw(QFile::encodeName(absolute).constData(), removeEntry, 16,
         FTW_PHYS | FTW_DEPTH | FTW_MOUNT);
  releaseFolderLock(absolute);
  return ::lstat(QFile::encodeName(absolute).constData(), &status) != 0;
}

QStringList removeLinksInFolder(const QString &folder) {
  QStringList removed;
  const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo &entry : entries) {
    if (entry.isSymLink() && QFile::remove(entry.absoluteFilePath())) {
      removed.append(entry.fileName());
    }
  }
  return removed;
}

QString createTemporaryDirectory(bool keep, const QString &outputFile) {
  const QString parent = keep ? QFileInfo(outputFile).absolutePath() : QDir::tempPath();
  const QString name =
      QStringLiteral("Miravel-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QString folder = QFileInfo(QDir(parent).filePath(name)).absoluteFilePath();
  // The folder is locked under a name that no clean-up looks at and only then given its own, so
  // that no other process can take it for abandoned in between.
  const QString unlockedName = folder + QStringLiteral(".new");
  createFolder(unlockedName);
  const int descriptor = openFolder(unlockedName);
  if (descriptor < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 ||
      ::rename(QFile::encodeName(unlockedName).constData(),
               QFile::encodeName(folder).constData()) != 0) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    removeTreeSafely(unlockedName);
    throw FileSystemError(QStringLiteral("Der Ordner %1 konnte nicht angelegt werden.")
                              .arg(QDir::toNativeSeparators(folder)));
  }
  FolderLocks &locks = folderLocks();
  std::lock_guard guard(locks.mutex);
  locks.descriptors[folder] = descriptor;
  return folder;
}

void removeAbandonedWorkingFolders(const std::function<void(const QString &path)> &log) {
  const QFileInfoList entries = QDir(QDir::tempPath())
                                    .entryInfoList({QStringLiteral("Miravel-*")},
                                                   QDir::Dirs | QDir::NoSymLinks | QDir::Hidden);
  for (const QFileInfo &entry : entries) {
    const QString path = entry.absoluteFilePath();
    if (!isWorkingFolderName(entry.fileName()) || entry.ownerId() != ::getuid() ||
        holdsFolderLock(path)) {
      continue;
    }
    const int descriptor = openFolder(path);
    if (descriptor < 0) {
      continue;
    }
    // Holding the lock while deleting keeps a second clean-up from deleting alongside.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && removeTreeSafely(path)) {
      log(path);
    }
    ::close(descriptor);
  }
}

QString prepareReviewCache(const QString &outputFile, bool freshRender) {
  const QString folder = renderCacheFolderPath(outputFile);
  if (isSymbolicLink(folder)) {
    throw FileSystemError(
        QStringLiteral("Der Render-Cache %1 ist ein symbolischer Link. Miravel schreibt und "
                       "löscht nicht durch Links; bitte entferne den Link oder wähle eine andere "
                       "Output-Datei.")
            .arg(QDir::toNativeSeparators(folder)));
  }
  const QFileInfo info(folder);
  if (freshRender && info.exists() && !removeTreeSafely(folder)) {
    throw FileSystemError(QStringLiteral("Der alte Render-Cache %1 konnte nicht gelöscht werden.")
                              .arg(QDir::toNativeSeparators(folder)));
  }
  createFolder(folder);
  if (!freshRender) {
    removeLinksInFolder(folder);
  }
  return folder;
}

bool isWorkingFolderName(const QString &name) {
  static const QRegularExpression pattern(
      QStringLiteral("^Miravel-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern.match(name).hasMatch();
}
