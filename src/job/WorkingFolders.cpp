#include "job/WorkingFolders.h"

#include "job/AtomicFile.h"
#include "model/MiravelProject.h"
#include "tools/MiravelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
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

// The mount a folder open at `descriptor` belongs to. A bind mount of a folder of the same file
// system has its own mount id but the same device number, so only the id tells them apart; where
// the kernel gives no mount id, the device number is the best there is.
std::optional<std::uint64_t> mountOf(int descriptor) {
  struct statx status {};
  if (::statx(descriptor, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0) {
    return std::nullopt;
  }
  if ((status.stx_mask & STATX_MNT_ID) != 0) {
    return status.stx_mnt_id;
  }
  return (std::uint64_t(status.stx_dev_major) << 32) | status.stx_dev_minor;
}

// The file each working folder gets the moment it is made: the sweep of abandoned folders takes
// only folders holding it, so that a folder of the user's that merely has such a name stays.
const char *const workingFolderMarker = ".miravel-arbeitsordner";

bool createMarker(const QString &folder) {
  const QByteArray marker =
      QFile::encodeName(QDir(folder).filePath(QString::fromLatin1(workingFolderMarker)));
  const int descriptor =
      ::open(marker.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    return false;
  }
  ::close(descriptor);
  return true;
}

// Whether the folder open at `folder` holds the marker as a file of this user's (a link or a
// folder under its name is none).
bool holdsMarker(int folder) {
  struct stat status {};
  return ::fstatat(folder, workingFolderMarker, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode) && status.st_uid == ::getuid();
}

// Deeper trees than this are not Miravel's; what lies below is left and named.
constexpr int deepestFolder = 64;

// Removes what lies in the folder open at `folder` (shown as `path`), by descriptor so that no
// name on the way can be swapped for a link in between: links are removed as links, folders of
// another mount are never entered. What cannot be removed is named in `left`; the rest goes on.
void removeContent(int folder, std::uint64_t mount, const QString &path, int depth,
                   QStringList &left) {
  const int listing = ::dup(folder);
  DIR *entries = listing < 0 ? nullptr : ::fdopendir(listing);
  if (entries == nullptr) {
    if (listing >= 0) {
      ::close(listing);
    }
    left.append(path);
    return;
  }
  QList<QByteArray> names;
  while (const dirent *entry = ::readdir(entries)) {
    const QByteArray name(entry->d_name);
    if (name != "." && name != "..") {
      names.append(name);
    }
  }
  ::closedir(entries);
  for (const QByteArray &name : names) {
    const QString entryPath = path + QLatin1Char('/') + QFile::decodeName(name);
    struct stat status {};
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      const int child =
          ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0 || mountOf(child) != mount || depth >= deepestFolder) {
        if (child >= 0) {
          ::close(child);
        }
        left.append(entryPath);
        continue;
      }
      const qsizetype leftBefore = left.size();
      removeContent(child, mount, entryPath, depth + 1, left);
      ::close(child);
      // A folder that kept something is named by what it kept.
      if (::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
          left.size() == leftBefore) {
        left.append(entryPath);
      }
    } else if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT) {
      left.append(entryPath);
    }
  }
}

} // namespace

TreeRemoval removeTree(const QString &path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  TreeRemoval removal;
  const QByteArray encoded = QFile::encodeName(absolute);
  struct stat status {};
  if (::lstat(encoded.constData(), &status) != 0) {
    releaseFolderLock(absolute);
    return removal;
  }
  if (!S_ISDIR(status.st_mode)) {
    if (::unlink(encoded.constData()) != 0 && errno != ENOENT) {
      removal.left.append(absolute);
    }
    return removal;
  }
  const int parent = openFolder(QFileInfo(absolute).absolutePath());
  const int folder = openFolder(absolute);
  // A folder that is itself a mount point belongs to whatever is mounted there.
  if (parent < 0 || folder < 0 || mountOf(parent) != mountOf(folder) || !mountOf(folder)) {
    removal.left.append(absolute);
  } else {
    removeContent(folder, *mountOf(folder), absolute, 0, removal.left);
    if (removal.left.isEmpty() && ::rmdir(encoded.constData()) != 0 && errno != ENOENT) {
      removal.left.append(absolute);
    }
  }
  for (const int descriptor : {parent, folder}) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
  }
  releaseFolderLock(absolute);
  return removal;
}

bool removeTreeSafely(const QString &path) {
  return removeTree(path).left.isEmpty();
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

QString keptWorkingFolderPrefix() {
  return QStringLiteral("Miravel-Zwischenclips-");
}

QString createWorkingFolder(WorkingFolderKind kind, const QString &outputFile) {
  const bool keep = kind == WorkingFolderKind::keptForTheUser;
  const QString parent = keep ? QFileInfo(outputFile).absolutePath() : QDir::tempPath();
  // A kept folder is the user's once the render ends; its name keeps the sweep of abandoned
  // folders away from it, also when the output lies in the temporary folder.
  const QString name = (keep ? keptWorkingFolderPrefix() : QStringLiteral("Miravel-")) +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QString folder = QFileInfo(QDir(parent).filePath(name)).absoluteFilePath();
  // The folder is locked under a name that no clean-up looks at and only then given its own, so
  // that no other process can take it for abandoned in between.
  const QString unlockedName = folder + QStringLiteral(".new");
  createFolder(unlockedName);
  const int descriptor = openFolder(unlockedName);
  if (descriptor < 0 || !createMarker(unlockedName) ||
      ::flock(descriptor, LOCK_EX | LOCK_NB) != 0 ||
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

void removeAbandonedWorkingFolders(
    const std::function<void(const QString &path, const TreeRemoval &removal)> &log) {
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
    if (holdsMarker(descriptor) && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
      log(path, removeTree(path));
    }
    ::close(descriptor);
  }
}

namespace {

void refuseLinkedCache(const QString &folder) {
  if (isSymbolicLink(folder)) {
    throw FileSystemError(
        QStringLiteral("Der Render-Cache %1 ist ein symbolischer Link. Miravel schreibt und "
                       "löscht nicht durch Links; bitte entferne den Link oder wähle eine andere "
                       "Output-Datei.")
            .arg(QDir::toNativeSeparators(folder)));
  }
}

// Neither name can be another output's cache: those all end in ".miravel-cache".
QString stagedCachePath(const QString &outputFile) {
  return renderCacheFolderPath(outputFile) + QStringLiteral(".neu");
}

QString replacedCachePath(const QString &outputFile) {
  return renderCacheFolderPath(outputFile) + QStringLiteral(".alt");
}

QString identityFilePath(const QString &folder) {
  return QDir(folder).filePath(QStringLiteral(".miravel-cache-identity"));
}

void removeLeftover(const QString &folder) {
  if (QFileInfo::exists(folder) || isSymbolicLink(folder)) {
    if (!removeTreeSafely(folder)) {
      throw FileSystemError(QStringLiteral("Der Ordner %1 konnte nicht gelöscht werden.")
                                .arg(QDir::toNativeSeparators(folder)));
    }
  }
}

bool renamed(const QString &from, const QString &to) {
  return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QString prepareReviewCache(const QString &outputFile) {
  const QString folder = renderCacheFolderPath(outputFile);
  refuseLinkedCache(folder);
  createFolder(folder);
  removeLinksInFolder(folder);
  return folder;
}

StagedReviewCache stageReviewCache(const QString &outputFile) {
  refuseLinkedCache(renderCacheFolderPath(outputFile));
  const QString folder = stagedCachePath(outputFile);
  // Only a render of this output, which holds its lock, makes this folder: what is there is
  // left by one that did not finish.
  removeLeftover(folder);
  createFolder(folder);
  const StagedReviewCache staged{folder,
                                 QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()};
  markReviewCache(staged.folder, staged.identity);
  return staged;
}

QString installStagedReviewCache(const QString &stagedFolder, const QString &outputFile) {
  const QString folder = renderCacheFolderPath(outputFile);
  const QString replaced = replacedCachePath(outputFile);
  refuseLinkedCache(folder);
  removeLeftover(replaced);
  const bool hadCache = QFileInfo::exists(folder);
  if (hadCache && !renamed(folder, replaced)) {
    throw FileSystemError(
        QStringLiteral("Der alte Render-Cache %1 konnte nicht ersetzt werden (%2).")
            .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(errno))));
  }
  if (!renamed(stagedFolder, folder)) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    if (hadCache) {
      renamed(replaced, folder);
    }
    throw FileSystemError(QStringLiteral("Der neue Render-Cache konnte nicht nach %1 gelegt "
                                         "werden (%2).")
                              .arg(QDir::toNativeSeparators(folder), reason));
  }
  removeTreeSafely(replaced);
  return folder;
}

std::optional<QString> reviewCacheIdentity(const QString &folder) {
  QFile file(identityFilePath(folder));
  if (isSymbolicLink(file.fileName()) || !file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  return QString::fromUtf8(file.read(64)).trimmed();
}

void markReviewCache(const QString &folder, const QString &identity) {
  writeFileAtomically(identityFilePath(folder), identity.toUtf8(), QStringLiteral("Render-Cache"),
                      Durability::handedToSystem);
}

bool isWorkingFolderName(const QString &name) {
  static const QRegularExpression pattern(
      QStringLiteral("^Miravel-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern.match(name).hasMatch();
}
