#pragma once

#include <cstdint>

// Lengths in seconds meet the frame grid only approximately (2.2 s at 25 fps is 55.000000000000007
// frames); a moment within this fraction of a frame after a frame boundary counts as on it.
inline constexpr double frameTolerance = 0.01;

// The first whole frame at or after `frames`, with the tolerance above.
std::int64_t wholeFramesFrom(double frames);

// How many frames every clip of `clipSeconds` has at `fps`: its nominal length filled up to whole
// frames, so that a transition out of the clip, which ends with the clip's nominal length, always
// has a frame of the clip to blend. Every step that makes, joins or checks clips counts with it.
std::int64_t clipFrameCount(double clipSeconds, std::int64_t fps);

// How long `frames` frames at `fps` play.
double framesSeconds(std::int64_t frames, std::int64_t fps);
