#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `bytes` in one step: the bytes go to a temporary file beside it,
// which then takes its place, so that readers see either the old or the complete new content.
// Raises FileSystemError with a German description when the folder is not writable or the disk
// is full; the old file then stays as it was.
void writeFileAtomically(const QString &path, const QByteArray &bytes);
