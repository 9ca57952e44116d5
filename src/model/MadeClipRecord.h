#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

// What tells a file's content apart cheaply: its size and a fingerprint of its first and last
// bytes. A file replaced by another under the same name, cut short or written again differs in one
// of them. The modification time is left out on purpose: copies, backups and sync tools change it
// without changing a byte, and a clip made again for that would cost minutes for nothing.
struct FileIdentity {
  std::int64_t sizeBytes = 0;
  QString fingerprint;

  friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

// What a cached clip file was made from, recorded once the file was made and checked (key
// "madeFrom" of a clip; absent for clips of earlier versions and clips not made yet).
struct MadeClipRecord {
  FileIdentity source;
  double segmentStart = 0;
  double segmentLength = 0;
  FileIdentity clipFile;

  friend bool operator==(const MadeClipRecord &, const MadeClipRecord &) = default;
};

QJsonObject encodeMadeClipRecord(const MadeClipRecord &record);
// Strict: a missing key or a value of the wrong type fails with a German description naming the
// key and `location` (" in Clip 3").
std::optional<MadeClipRecord> decodeMadeClipRecord(const QJsonObject &object,
                                                   const QString &location, QString *error);
