#pragma once

#include "settings/RenderSettings.h"

#include <QString>

// Fits a picture into W x H, centred on a padded canvas, with square pixels and 4:2:0 chroma:
// both sides of a crossfade must have the same shape for xfade to accept them.
QString crossfadeScaleChain(VideoDimensions targetDimensions);

// Pixel format and BT.709 colour tags of every crossfaded picture, so that all encoded parts of a
// film carry the same tags.
QString crossfadeOutputFormat();

// One xfade of input 0 into input 1, beginning `offsetSeconds` into input 0 and lasting
// `transitionSeconds`; the result is the pad [v].
QString crossfadeFilterGraph(VideoDimensions targetDimensions, double transitionSeconds,
                             double offsetSeconds);

// The xfade filter itself, without pads.
QString xfadeFilter(double transitionSeconds, double offsetSeconds);
