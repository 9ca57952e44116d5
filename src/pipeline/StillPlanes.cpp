/*
 * Converts an RGB still into 4:2:0 planes and lends them out as a frame. yuv420Still packs luma,
 * blue difference and red difference back to back in one buffer without row padding. frameView
 * finds the planes again from the picture's size alone, so the two must agree on that layout.
 */
#include "pipeline/StillPlanes.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace StillPlanes {

namespace {

// BT.709's luma weights of red and blue; green takes the rest.
constexpr double redWeight = 0.2126;
constexpr double blueWeight = 0.0722;
constexpr double greenWeight = 1 - redWeight - blueWeight;
// Limited range: luma spans 219 steps from 16, the colour differences 224 around 128.
constexpr double lumaSteps = 219.0 / 255.0;
// A colour difference runs from -127.5 to 127.5, so this scales it to 112 steps either side of
// 128.
constexpr double chromaSteps = 224.0 / 255.0;

// Clamps before narrowing, since a value outside 0 to 255 would wrap around in a byte.
std::uint8_t limited(double value) {
  return std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
}

QSize chromaSize(QSize size) {
  return {size.width() / 2, size.height() / 2};
}

} // namespace

Yuv420Picture yuv420Still(const QImage &still) {
  // Gives each pixel the 32-bit layout that the QRgb cast below relies on.
  const QImage rgb = still.convertToFormat(QImage::Format_RGB32);
  Yuv420Picture picture;
  picture.size = rgb.size();
  const int width = rgb.width();
  const int height = rgb.height();
  const QSize chroma = chromaSize(picture.size);
  const std::size_t lumaBytes = std::size_t(width) * std::size_t(height);
  const std::size_t chromaBytes = std::size_t(chroma.width()) * std::size_t(chroma.height());
  // A 4x4 still takes 16 + 2 * 4 = 24 bytes.
  picture.bytes.resize(lumaBytes + 2 * chromaBytes);
  std::uint8_t *luma = picture.bytes.data();
  std::uint8_t *blue = luma + lumaBytes;
  std::uint8_t *red = blue + chromaBytes;
  // The colour differences of one row pair, summed over each pair of columns.
  std::vector<double> blueSums(std::size_t(chroma.width()));
  std::vector<double> redSums(std::size_t(chroma.width()));
  for (int y = 0; y < height; ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
    // An even row opens a new row pair, so the sums start again.
    if (y % 2 == 0) {
      std::fill(blueSums.begin(), blueSums.end(), 0.0);
      std::fill(redSums.begin(), redSums.end(), 0.0);
    }
    for (int x = 0; x < width; ++x) {
      const double r = qRed(row[x]);
      const double b = qBlue(row[x]);
      const double lumaValue = redWeight * r + greenWeight * qGreen(row[x]) + blueWeight * b;
      // Black gives 16 and white 16 + 219 = 235.
      luma[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
          limited(16 + lumaSteps * lumaValue);
      // An odd last column has no chroma sample; without the check its index would run past the
      // sums.
      if (x / 2 < chroma.width()) {
        // The divisor brings the largest difference to half the range: pure blue has luma 18.4, so
        // (255 - 18.4) / 1.8556 is 127.5, stored as 240.
        blueSums[std::size_t(x / 2)] += (b - lumaValue) / (2 * (1 - blueWeight));
        redSums[std::size_t(x / 2)] += (r - lumaValue) / (2 * (1 - redWeight));
      }
    }
    // Written only once the second row is added, when each sum holds four pixels, hence the
    // division by 4.
    if (y % 2 == 1 && y / 2 < chroma.height()) {
      const std::size_t offset = std::size_t(y / 2) * std::size_t(chroma.width());
      for (std::size_t x = 0; x < blueSums.size(); ++x) {
        blue[offset + x] = limited(128 + chromaSteps * blueSums[x] / 4);
        red[offset + x] = limited(128 + chromaSteps * redSums[x] / 4);
      }
    }
  }
  return picture;
}

// Copies no pixels: the plane pointers lead into the picture's buffer, so resizing that buffer
// invalidates them too.
Yuv420Frame frameView(const Yuv420Picture &picture) {
  const QSize chroma = chromaSize(picture.size);
  const std::uint8_t *luma = picture.bytes.data();
  const std::uint8_t *blue = luma + std::size_t(picture.size.width()) * picture.size.height();
  const std::uint8_t *red = blue + std::size_t(chroma.width()) * chroma.height();
  Yuv420Frame frame;
  frame.luma = {luma, picture.size.width(), picture.size};
  frame.blueDifference = {blue, chroma.width(), chroma};
  frame.redDifference = {red, chroma.width(), chroma};
  return frame;
}

} // namespace StillPlanes
