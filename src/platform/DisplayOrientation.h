#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>

// How a decoded picture is turned for display: first mirrored left to right (when `mirrored`),
// then turned clockwise by `quarterTurns` quarter turns. Covers the eight orientations a phone or
// an editor writes into a video's display matrix.
struct DisplayOrientation {
  bool mirrored = false;
  int quarterTurns = 0;

  bool swapsAxes() const { return quarterTurns % 2 != 0; }
  friend bool operator==(const DisplayOrientation &, const DisplayOrientation &) = default;
};

// The orientation of a display matrix in FFmpeg's layout (nine 16.16 and 2.30 fixed-point numbers,
// a point (x, y) of the picture going to (a x + c y, b x + d y) with a, b, c, d the entries 0, 1,
// 3, 4; y grows downwards). Angles other than quarter turns are taken to the nearest quarter turn.
// No matrix means no turn.
DisplayOrientation displayOrientation(const std::int32_t *matrix);

// The size of a picture of `decodedSize` after turning it.
QSize displayedSize(QSize decodedSize, DisplayOrientation orientation);

// `image` turned for display.
QImage applyOrientation(const QImage &image, DisplayOrientation orientation);
