#pragma once

#include <QByteArray>
#include <QString>

// How far the bytes must have got before the write counts as done.
enum class Durability {
  // On the disk itself, so that they survive a power cut: what the user keeps (project, report).
  onDisk,
  // Handed to the system: records that only save work and are checked when read. Writing them
  // never waits for the disk, so that a cancel right after one does not wait either.
  handedToSystem,
};

// Replaces the file at `path` with `bytes` in one step: the bytes go to a hidden temporary file
// beside it, which then takes its place, so that readers see either the old or the complete new
// content (a link at `path` is replaced, never followed). On failure the old file stays as it was
// and no temporary file is left: a full drive raises VideoProcessingError::diskFull naming the
// folder and `stepName`, anything else FileSystemError with the system's reason.
void writeFileAtomically(const QString &path, const QByteArray &bytes, const QString &stepName,
                         Durability durability = Durability::onDisk);
