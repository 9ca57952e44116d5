#pragma once

#include "model/MadeClipRecord.h"

#include <QString>

#include <optional>

// The identity of the file at `path` as it is now; none when it cannot be read. Reads at most
// 128 KiB, its first and its last 64 KiB.
std::optional<FileIdentity> readFileIdentity(const QString &path);
