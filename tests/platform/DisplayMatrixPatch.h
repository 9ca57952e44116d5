#pragma once

#include <QFile>
#include <QtEndian>

#include <cstdint>

// Writes the linear part (a, b, c, d) of a display matrix into the first track header of an MP4
// file, as a phone does for a video filmed upright or sideways. The ffmpeg of Debian 12 has no
// option for it. Returns false when the file has no track header.
inline bool writeDisplayMatrix(const QString &path, int a, int b, int c, int d) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) {
    return false;
  }
  QByteArray data = file.readAll();
  const qsizetype type = data.indexOf("tkhd");
  // Version-0 header: the matrix follows 40 bytes of fields after the box type.
  const qsizetype matrix = type + 44;
  if (type < 4 || data.at(type + 4) != 0 || matrix + 36 > data.size()) {
    return false;
  }
  const auto put = [&](qsizetype offset, int value) {
    qToBigEndian<std::int32_t>(std::int32_t(value * 65536), data.data() + matrix + offset);
  };
  put(0, a);
  put(4, b);
  put(12, c);
  put(16, d);
  return file.seek(0) && file.write(data) == data.size();
}
