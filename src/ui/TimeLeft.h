#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The German estimate of the time a render still needs, from the share done in the time it has run
// so far ("noch etwa 3 Minuten"); none in its first seconds and before it has made any progress,
// when the guess would jump about.
std::optional<QString> timeLeftText(double progress, std::chrono::milliseconds elapsed);

// The window's title while a render runs ("42 % – Miravel"); the program's name stays last, where
// the desktop looks for it and does not add it a second time.
QString renderingWindowTitle(double progress);
