#pragma once

#include <QByteArray>
#include <QString>

#include <map>

// What tests compare to tell that files stayed as they were.
namespace FileContents {

// The bytes of the file at `path`; empty when it cannot be read.
QByteArray fileBytes(const QString &path);

// Every file directly in `folder` (hidden ones too) by name, with a hash of its bytes.
std::map<QString, QString> folderContents(const QString &folder);

// Every file below `folder` by its path relative to it, with its bytes.
std::map<QString, QByteArray> treeBytes(const QString &folder);

} // namespace FileContents
