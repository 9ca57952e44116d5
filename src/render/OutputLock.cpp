#include "render/OutputLock.h"

#include "model/MiravelProject.h"
#include "tools/MiravelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(int descriptor, const QByteArray &path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(descriptor, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool isSymbolicLink(const QByteArray &path) {
  struct stat status {};
  return ::lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

OutputLock::OutputLock(const QString &outputFile) : path_(lockFilePath(outputFile)) {
  const QString output = QDir::toNativeSeparators(QFileInfo(outputFile).absoluteFilePath());
  const QByteArray path = QFile::encodeName(path_);
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // The holder removes the file when it is done; whoever opened the removed file in between
  // finds it no longer under its name and tries again.
  while (true) {
    const int descriptor =
        ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // A link under the lock's name (left by anyone, stale or not) is never followed: it is
    // removed as a link and the lock file made in its place.
    if (descriptor < 0 && errno == ELOOP && isSymbolicLink(path) &&
        ::unlink(path.constData()) == 0) {
      continue;
    }
    if (descriptor < 0) {
      throw FileSystemError(
          QStringLiteral("Für die Output-Datei %1 konnte keine Sperrdatei angelegt werden (%2).")
              .arg(output, QString::fromLocal8Bit(std::strerror(errno))));
    }
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
      ::close(descriptor);
      throw FileSystemError(
          QStringLiteral("Die Output-Datei %1 wird gerade von einem anderen Render erstellt. "
                         "Bitte warte, bis er beendet ist, oder wähle eine andere Output-Datei.")
              .arg(output));
    }
    if (sameFile(descriptor, path)) {
      descriptor_ = descriptor;
      return;
    }
    ::close(descriptor);
  }
}

OutputLock::~OutputLock() {
  ::unlink(QFile::encodeName(path_).constData());
  ::close(descriptor_);
}

QString OutputLock::lockFilePath(const QString &outputFile) {
  const QFileInfo lock(outputCompanionPath(QFileInfo(outputFile).absoluteFilePath(),
                                           QStringLiteral("miravel-lock")));
  return lock.absoluteDir().filePath(QLatin1Char('.') + lock.fileName());
}
