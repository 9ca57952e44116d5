#pragma once

#include "pipeline/ClipNormalization.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

// The clips of a review cache that the made-file check found whole, recorded in a small file
// beside them by name, size, modification time and the plan they were checked against. A clip
// unchanged since it was found whole is whole without being probed again: a re-render or an
// update would otherwise probe every clip of the film (two ffprobe runs, 0.2 CPU-s each) to
// make its few new ones.
class CheckedClips {
public:
  // Reads the record in `folder`; a missing or unreadable record means that no clip is known.
  explicit CheckedClips(QString folder);

  // A check that asks `check` only about clips not recorded whole under the plan it is given,
  // and records those `check` finds whole. Safe to call from several workers at once; the
  // returned check refers to this object.
  ClipFileCheck remembering(ClipFileCheck check);

  // Writes the record without waiting for the disk: a record lost in a crash only costs the
  // probes again. Raises FileSystemError, or diskFull when the drive is full.
  void save() const;

  static QString recordFileName();

private:
  struct Entry {
    qint64 size = 0;
    qint64 modifiedMs = 0;
    QString plan;
  };
  bool knownWhole(const QString &clipFile, const QString &plan) const;
  void rememberWhole(const QString &clipFile, const QString &plan);

  QString folder_;
  mutable std::mutex mutex_;
  std::map<QString, Entry> entries_;
};
