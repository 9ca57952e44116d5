#pragma once

#include <QFileInfo>
#include <QString>

// The last part of `path`, as log lines and messages name a file.
inline QString fileName(const QString &path) {
  return QFileInfo(path).fileName();
}
