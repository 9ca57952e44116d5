#pragma once

#include <QString>

#include <optional>

// Whether the ffmpeg a render would use (the chosen executable, else the one found) lists the
// hardware encoder. Runs the child and waits for it: call it off the user-interface thread. False
// when no ffmpeg is found or the listing fails.
bool ffmpegHasHardwareEncoder(const std::optional<QString> &ffmpegExecutable);
