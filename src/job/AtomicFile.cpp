/*
 * Replaces a file's content through a temporary sibling: create it, copy the old file's permission
 * bits, write the bytes, flush if asked, close, rename. A failed step skips the later ones except
 * the close. The first error number is set aside before clean-up, and raiseWriteError turns it
 * into the exception.
 */
#include "job/AtomicFile.h"

#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void raiseWriteError(const QString &path, const QString &stepName, int error) {
  // A used-up quota (EDQUOT) counts as a full drive too.
  if (error == ENOSPC || error == EDQUOT) {
    throw VideoProcessingError::diskFull(QFileInfo(path).absolutePath(), stepName);
  }
  // Both values go into one arg() call, so a "%2" inside the path is not replaced by the reason.
  throw FileSystemError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden (%2).")
                            .arg(QDir::toNativeSeparators(path),
                                 QString::fromStdString(std::generic_category().message(error))));
}

// A new hidden file beside `path` that no one else has opened.
int createTemporaryBeside(const QString &path, QByteArray &temporaryPath) {
  const QFileInfo target(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Joined rather than formatted: a second arg() would also fill a "%1" inside the file's name.
    temporaryPath = QFile::encodeName(
        QDir(target.absolutePath())
            .filePath(QStringLiteral(".") + target.fileName() +
                      QStringLiteral(".%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                QLatin1Char('0'))));
    const int descriptor =
        ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try; any other error returns at once with errno
    // intact.
    if (descriptor >= 0 || errno != EEXIST) {
      return descriptor;
    }
  }
  errno = EEXIST;
  return -1;
}

// Writes all of `bytes`; false with errno set when the system refuses.
bool writeAll(int descriptor, const QByteArray &bytes) {
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t count =
        ::write(descriptor, bytes.constData() + written, std::size_t(bytes.size() - written));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      // A write that returns 0 sets no errno, so one is supplied here; the caller then reports a
      // full drive.
      if (count == 0) {
        errno = ENOSPC;
      }
      return false;
    }
    // A write may take fewer bytes than offered: after 4 of 10, the next call starts at offset 4
    // with 6 left.
    written += count;
  }
  return true;
}

} // namespace

void writeFileAtomically(const QString &path, const QByteArray &bytes, const QString &stepName,
                         Durability durability) {
  QByteArray temporaryPath;
  const int descriptor = createTemporaryBeside(path, temporaryPath);
  if (descriptor < 0) {
    raiseWriteError(path, stepName, errno);
  }
  // A file that is replaced keeps who may read it.
  struct stat existing {};
  // The mode is set before the first byte goes in, so restricted content never sits under wider
  // default permissions. A missing path, a link or a special file leaves the defaults.
  bool written = ::lstat(QFile::encodeName(path).constData(), &existing) != 0 ||
                 !S_ISREG(existing.st_mode) || ::fchmod(descriptor, existing.st_mode & 07777) == 0;
  // The flush must precede the rename, or a power cut could leave the new name on incomplete
  // content.
  written = written && writeAll(descriptor, bytes) &&
            (durability == Durability::handedToSystem || ::fdatasync(descriptor) == 0);
  int error = errno;
  // close() can report a delayed write error; it counts only when nothing failed earlier.
  if (::close(descriptor) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::rename(temporaryPath.constData(), QFile::encodeName(path).constData()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    ::unlink(temporaryPath.constData());
    raiseWriteError(path, stepName, error);
  }
}
