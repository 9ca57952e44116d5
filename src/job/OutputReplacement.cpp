/*
 * Gives a join a hidden partial path to write to and renames that file over the output on commit.
 * Destroying the object without a successful commit deletes the partial file.
 */
#include "job/OutputReplacement.h"

#include "tools/MiravelError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

QString partialPathFor(const QString &outputFile) {
  const QFileInfo output(outputFile);
  const QString token = QUuid::createUuid().toString(QUuid::Id128).left(12);
  // "film.v2.mp4" becomes ".film.v2.partial-", twelve random hex digits and ".mp4"; the random
  // part keeps two runs for the same output apart.
  QString name = QLatin1Char('.') + output.completeBaseName() + QStringLiteral(".partial-") + token;
  if (!output.suffix().isEmpty()) {
    name += QLatin1Char('.') + output.suffix();
  }
  return output.absoluteDir().filePath(name);
}

} // namespace

OutputReplacement::OutputReplacement(const QString &outputFile)
    : outputFile_(QFileInfo(outputFile).absoluteFilePath()),
      partialPath_(partialPathFor(outputFile)) {}

OutputReplacement::~OutputReplacement() {
  if (!committed_) {
    QFile::remove(partialPath_);
  }
}

void OutputReplacement::commit() {
  // rename() replaces an existing output in one step; QFile::rename would refuse to.
  if (std::rename(QFile::encodeName(partialPath_).constData(),
                  QFile::encodeName(outputFile_).constData()) != 0) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    throw FileSystemError(QStringLiteral("Die Output-Datei %1 konnte nicht ersetzt werden (%2).")
                              .arg(QDir::toNativeSeparators(outputFile_), reason));
  }
  // Set only after the rename: when commit raises, the flag stays false and the destructor still
  // removes the partial file.
  committed_ = true;
}
