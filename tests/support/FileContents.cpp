/*
 * Reads files into maps that a test can compare before and after an action, as hashes for a single
 * folder and as full bytes for a tree, both through fileBytes.
 */
#include "support/FileContents.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace FileContents {

QByteArray fileBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::map<QString, QString> folderContents(const QString &folder) {
  std::map<QString, QString> contents;
  for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    // A SHA-256 in hex is 64 characters whatever the file's size, which keeps a failed comparison
    // readable.
    contents[name] = QString::fromLatin1(
        QCryptographicHash::hash(fileBytes(QDir(folder).filePath(name)), QCryptographicHash::Sha256)
            .toHex());
  }
  return contents;
}

std::map<QString, QByteArray> treeBytes(const QString &folder) {
  std::map<QString, QByteArray> files;
  QDirIterator entries(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    const QString path = entries.next();
    // Relative keys let copies of a tree in two different folders compare equal.
    files[QDir(folder).relativeFilePath(path)] = fileBytes(path);
  }
  return files;
}

} // namespace FileContents
