#pragma once

#include "model/MiravelProject.h"

#include <QString>

#include <optional>

// Whether a cached clip file is still what its record says it was made from.
struct CachedClipVerdict {
  enum class Kind {
    // Source, segment and file are as recorded: the clip can be used without looking into it.
    matches,
    // Something changed since; `reason` says what, in German, for the log.
    differs,
    // A clip of an earlier version without a record: only a look into the file can tell.
    unrecorded,
  };
  Kind kind = Kind::unrecorded;
  QString reason;
};

// Compares the clip's record with its source and its file as they are now (none when they cannot
// be read). A source that cannot be read does not count against a clip: its file may still be
// used where the source has gone.
CachedClipVerdict cachedClipVerdict(const MiravelProjectClip &clip,
                                    const std::optional<FileIdentity> &sourceNow,
                                    const std::optional<FileIdentity> &clipFileNow);
