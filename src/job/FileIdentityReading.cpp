/*
 * Identifies a file by its size and a hash over that size and samples from both ends, so a change
 * confined to the middle that keeps the size goes unnoticed.
 */
#include "job/FileIdentityReading.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr qint64 sampledBytes = 64 * 1024;

} // namespace

std::optional<FileIdentity> readFileIdentity(const QString &path) {
  QFile file(path);
  const QFileInfo info(path);
  if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  const qint64 size = file.size();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(QByteArray::number(size));
  hash.addData(file.read(sampledBytes));
  if (size > sampledBytes) {
    // The samples never overlap: at 100 KiB the second starts at 64, at 200 KiB at 136.
    if (!file.seek(std::max(sampledBytes, size - sampledBytes))) {
      return std::nullopt;
    }
    hash.addData(file.read(sampledBytes));
  }
  return FileIdentity{size, QString::fromLatin1(hash.result().toHex().left(32))};
}
