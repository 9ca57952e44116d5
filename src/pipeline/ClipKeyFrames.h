#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The frames (counted from 0) of the normalised clip `clip`, made at `fps`, that are key frames,
// from the file's index; empty when the clip cannot be read or lists none.
std::vector<std::int64_t> clipKeyFrames(const QString &clip, std::int64_t fps);
