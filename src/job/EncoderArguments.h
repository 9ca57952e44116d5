#pragma once

#include "settings/RenderSettings.h"

#include <QStringList>

#include <cstdint>
#include <vector>

// The H.264 options every encoding step shares, so that all clips and pieces of a render carry the
// same encoding and can be joined by stream copy: libx264 with the preset and crf of the settings'
// encoding choice, or the hardware encoder. Each list ends with the 4:2:0 pixel format.
QStringList videoEncoderArguments(const RenderSettings &settings);

// The encoder options of a normalised clip: those of every step, with `threads` encoder threads
// and key frames forced at the frames `keyFrames` (counted from 0), where a join may cut the clip
// by stream copy. An encoder may ignore the forcing; the join then finds no key frame there.
QStringList clipEncoderArguments(const RenderSettings &settings, int threads,
                                 const std::vector<std::int64_t> &keyFrames);

// The output options of a film made from RGB pictures: converted with the BT.709 matrix into tv
// range and tagged BT.709 throughout, as the normalised clips of a video film are, so that players
// show its colours as they were drawn.
QStringList bt709FromRgbArguments();

// The options of the files that only Miravel reads again, the stabiliser's segment and its
// output: fast and nearly lossless whatever the film's encoder, because the slow presets cost
// more than the stabilisation itself and gain nothing in a file that is decoded once more.
QStringList intermediateEncoderArguments();
