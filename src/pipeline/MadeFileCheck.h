#pragma once

#include "job/JobContext.h"
#include "sources/MediaFacts.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// What a file Miravel made must hold: one picture of `size` with `frames` frames at `fps`, give or
// take `frameSlack` frames.
struct MadeFilePlan {
  VideoDimensions size;
  std::int64_t frames = 0;
  std::int64_t fps = 0;
  std::int64_t frameSlack = 0;
};

// What the check found: why the file is not the planned one, in German (none when it is), and
// the facts of its first sound stream (none when it has no sound).
struct MadeFileVerdict {
  std::optional<QString> fault;
  std::optional<AudioStreamFacts> sound;
};

// Checks a file a child wrote, which may have exited 0 over a file cut short (killed, a full
// drive). Counts the picture's packets without decoding (a header written first names frames the
// file may not hold), then decodes the file's last second: its last frame must decode, and its
// sound, when it has any, must end within a frame of the picture. Two ffprobe runs, the cost one
// pass over the packets and the decoding from the last key frame on; a file planned at most a few
// seconds long, whose tail would reach back to nearly its start, is counted and decoded whole in
// one run.
MadeFileVerdict checkMadeFile(JobContext &context, const QString &ffprobe, const QString &file,
                              const MadeFilePlan &plan);

// Why a file a step made is not the one `plan` describes, in German; none when it is. A value,
// so that the steps need not know ffprobe and tests of a step's logic can trust stand-in files.
using MadeFileFaultCheck = std::function<std::optional<QString>(
    JobContext &context, const QString &file, const MadeFilePlan &plan)>;

// checkMadeFile with `ffprobe`, as such a value.
MadeFileFaultCheck madeFileFaultCheck(const QString &ffprobe);
