#include "job/AtomicFile.h"

#include "tools/MiravelError.h"

#include <QDir>
#include <QSaveFile>

void writeFileAtomically(const QString &path, const QByteArray &bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw FileSystemError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden (%2).")
                              .arg(QDir::toNativeSeparators(path), file.errorString()));
  }
}
