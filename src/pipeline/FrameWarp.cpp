#include "pipeline/FrameWarp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace FrameWarp {

namespace {

// The kernel of ffmpeg's default bicubic scaler (B = 0, C = 0.6), so that a face-locked clip is as
// sharp as a static crop of the same source.
constexpr double kernelSharpness = -0.6;
constexpr int phaseBits = 8;
constexpr int phaseCount = 1 << phaseBits;
constexpr int weightBits = 10;
constexpr int positionBits = 16;
// Below this many target pixels per source pixel the four taps no longer cover a target pixel's
// footprint; the source is halved first.
constexpr double smallestDirectScale = 0.75;

// Black in limited-range video.
constexpr std::uint8_t blackLuma = 16;
constexpr std::uint8_t neutralChroma = 128;

double kernel(double distance) {
  const double x = std::abs(distance);
  const double a = kernelSharpness;
  if (x <= 1) {
    return ((a + 2) * x - (a + 3)) * x * x + 1;
  }
  if (x < 2) {
    return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
  }
  return 0;
}

using Taps = std::array<int, 4>;

// The four taps' weights for each phase between two source pixels, summing to one in fixed
// point so that a flat area stays exactly flat.
const std::array<Taps, phaseCount> &weightTable() {
  static const std::array<Taps, phaseCount> table = [] {
    std::array<Taps, phaseCount> weights{};
    for (int phase = 0; phase < phaseCount; ++phase) {
      const double t = double(phase) / phaseCount;
      Taps &taps = weights[std::size_t(phase)];
      int sum = 0;
      for (int tap = 0; tap < 4; ++tap) {
        taps[std::size_t(tap)] = int(std::lround(kernel(t - (tap - 1)) * (1 << weightBits)));
        sum += taps[std::size_t(tap)];
      }
      taps[t < 0.5 ? 1 : 2] += (1 << weightBits) - sum;
    }
    return weights;
  }();
  return table;
}

std::uint8_t rounded(std::int32_t sum) {
  return std::uint8_t(std::clamp((sum + (1 << (2 * weightBits - 1))) >> (2 * weightBits), 0, 255));
}

// The plane at half its size in both directions, each pixel the mean of up to four.
std::vector<std::uint8_t> halved(const PlaneView &source, PlaneView &result) {
  const QSize size((source.size.width() + 1) / 2, (source.size.height() + 1) / 2);
  std::vector<std::uint8_t> bytes(std::size_t(size.width()) * std::size_t(size.height()));
  const int lastX = source.size.width() - 1;
  const int lastY = source.size.height() - 1;
  for (int y = 0; y < size.height(); ++y) {
    const std::uint8_t *upper = source.data + std::ptrdiff_t(2 * y) * source.stride;
    const std::uint8_t *lower =
        source.data + std::ptrdiff_t(std::min(2 * y + 1, lastY)) * source.stride;
    std::uint8_t *row = bytes.data() + std::ptrdiff_t(y) * size.width();
    for (int x = 0; x < size.width(); ++x) {
      const int left = 2 * x;
      const int right = std::min(left + 1, lastX);
      row[x] = std::uint8_t((upper[left] + upper[right] + lower[left] + lower[right] + 2) / 4);
    }
  }
  result = PlaneView{bytes.data(), size.width(), size};
  return bytes;
}

// The bicubic value at source position (u, v), 16.16 fixed point in pixel-index coordinates,
// with the taps past the edge taken from the edge.
std::uint8_t edgeSample(const PlaneView &source, std::int64_t u, std::int64_t v) {
  const auto &table = weightTable();
  const int baseX = int(u >> positionBits) - 1;
  const int baseY = int(v >> positionBits) - 1;
  const Taps &weightsX = table[std::size_t((u >> (positionBits - phaseBits)) & (phaseCount - 1))];
  const Taps &weightsY = table[std::size_t((v >> (positionBits - phaseBits)) & (phaseCount - 1))];
  std::int32_t sum = 0;
  for (int row = 0; row < 4; ++row) {
    const int y = std::clamp(baseY + row, 0, source.size.height() - 1);
    const std::uint8_t *line = source.data + std::ptrdiff_t(y) * source.stride;
    std::int32_t across = 0;
    for (int column = 0; column < 4; ++column) {
      across += weightsX[std::size_t(column)] *
                line[std::clamp(baseX + column, 0, source.size.width() - 1)];
    }
    sum += weightsY[std::size_t(row)] * across;
  }
  return rounded(sum);
}

// Source positions along a stretch of a target row: 16.16 fixed point in pixel-index
// coordinates, stepping by a constant per target pixel as the map is affine.
struct SourceWalk {
  std::int64_t u = 0;
  std::int64_t v = 0;
  std::int64_t stepU = 0;
  std::int64_t stepV = 0;
};

std::size_t phaseOf(std::int64_t position) {
  return std::size_t((position >> (positionBits - phaseBits)) & (phaseCount - 1));
}

// The taps start one row and one column before the pixel whose index is the position's integer
// part.
const std::uint8_t *footprint(const PlaneView &source, std::int64_t u, std::int64_t v) {
  return source.data + ((v >> positionBits) * source.stride + (u >> positionBits) -
                        (std::ptrdiff_t(source.stride) + 1));
}

#if defined(__SSE2__)

// One phase's weights laid out for the vector taps: the even and the odd columns' weights for each
// of the four rows, and the rows' weights once for each half of a register.
struct alignas(64) VectorTaps {
  __m128i evenColumns;
  __m128i oddColumns;
  __m128i rows;
};

const std::array<VectorTaps, phaseCount> &vectorTable() {
  static const std::array<VectorTaps, phaseCount> table = [] {
    std::array<VectorTaps, phaseCount> vectors{};
    for (std::size_t phase = 0; phase < phaseCount; ++phase) {
      const auto weight = [&](int tap) { return short(weightTable()[phase][std::size_t(tap)]); };
      const auto everyRow = [&](int first) {
        return _mm_set_epi16(weight(first + 2), weight(first), weight(first + 2), weight(first),
                             weight(first + 2), weight(first), weight(first + 2), weight(first));
      };
      vectors[phase].evenColumns = everyRow(0);
      vectors[phase].oddColumns = everyRow(1);
      vectors[phase].rows = _mm_set_epi16(weight(3), weight(2), weight(1), weight(0), weight(3),
                                          weight(2), weight(1), weight(0));
    }
    return vectors;
  }();
  return table;
}

__m128i fourBytes(const std::uint8_t *p) {
  std::int32_t bytes = 0;
  std::memcpy(&bytes, p, sizeof bytes);
  return _mm_cvtsi32_si128(bytes);
}

// The scalar taps' sum taken exactly with 16-bit multiplies: the four rows' bytes side by side,
// each row across its even and its odd columns (32 bits), then across the rows. A row's sum
// exceeds 16 bits, so it is split into its high part and its low byte, which the multiplies take
// whole. Gives the high parts' products for rows 0+1 and 2+3, then the low bytes' likewise.
__m128i sampleParts(const std::uint8_t *p, std::ptrdiff_t stride, const VectorTaps &wx,
                    const VectorTaps &wy) {
  const __m128i bytes =
      _mm_unpacklo_epi64(_mm_unpacklo_epi32(fourBytes(p), fourBytes(p + stride)),
                         _mm_unpacklo_epi32(fourBytes(p + 2 * stride), fourBytes(p + 3 * stride)));
  const __m128i even = _mm_and_si128(bytes, _mm_set1_epi16(0xFF));
  const __m128i odd = _mm_srli_epi16(bytes, 8);
  const __m128i rows =
      _mm_add_epi32(_mm_madd_epi16(even, wx.evenColumns), _mm_madd_epi16(odd, wx.oddColumns));
  const __m128i halves =
      _mm_packs_epi32(_mm_srai_epi32(rows, 8), _mm_and_si128(rows, _mm_set1_epi32(0xFF)));
  return _mm_madd_epi16(halves, wy.rows);
}

// Four samples' parts summed, rounded and clamped as `rounded` does, in the low four bytes.
__m128i finishedSamples(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i abHigh = _mm_unpacklo_epi32(a, b);
  const __m128i abLow = _mm_unpackhi_epi32(a, b);
  const __m128i cdHigh = _mm_unpacklo_epi32(c, d);
  const __m128i cdLow = _mm_unpackhi_epi32(c, d);
  const __m128i high =
      _mm_add_epi32(_mm_unpacklo_epi64(abHigh, cdHigh), _mm_unpackhi_epi64(abHigh, cdHigh));
  const __m128i low =
      _mm_add_epi32(_mm_unpacklo_epi64(abLow, cdLow), _mm_unpackhi_epi64(abLow, cdLow));
  const __m128i sums = _mm_add_epi32(_mm_add_epi32(_mm_slli_epi32(high, 8), low),
                                     _mm_set1_epi32(1 << (2 * weightBits - 1)));
  const __m128i words = _mm_packs_epi32(_mm_srai_epi32(sums, 2 * weightBits), _mm_setzero_si128());
  return _mm_packus_epi16(words, words);
}

// The target pixels [0, count) from `walk`, whose footprints all lie inside the source.
void innerRun(const PlaneView &source, SourceWalk walk, std::uint8_t *target, int count) {
  const auto &table = vectorTable();
  const std::ptrdiff_t stride = source.stride;
  const auto next = [&] {
    const __m128i parts = sampleParts(footprint(source, walk.u, walk.v), stride,
                                      table[phaseOf(walk.u)], table[phaseOf(walk.v)]);
    walk.u += walk.stepU;
    walk.v += walk.stepV;
    return parts;
  };
  int x = 0;
  for (; x + 4 <= count; x += 4) {
    const __m128i a = next();
    const __m128i b = next();
    const __m128i c = next();
    const __m128i d = next();
    const std::int32_t values = _mm_cvtsi128_si32(finishedSamples(a, b, c, d));
    std::memcpy(target + x, &values, sizeof values);
  }
  for (; x < count; ++x) {
    const __m128i a = next();
    target[x] = std::uint8_t(_mm_cvtsi128_si32(finishedSamples(a, a, a, a)));
  }
}

#else

void innerRun(const PlaneView &source, SourceWalk walk, std::uint8_t *target, int count) {
  const auto &table = weightTable();
  for (int x = 0; x < count; ++x, walk.u += walk.stepU, walk.v += walk.stepV) {
    const std::uint8_t *p = footprint(source, walk.u, walk.v);
    const Taps &wx = table[phaseOf(walk.u)];
    const Taps &wy = table[phaseOf(walk.v)];
    std::int32_t sum = 0;
    for (std::size_t tap = 0; tap < 4; ++tap, p += source.stride) {
      sum += wy[tap] * (wx[0] * p[0] + wx[1] * p[1] + wx[2] * p[2] + wx[3] * p[3]);
    }
    target[x] = rounded(sum);
  }
}

#endif

// The target pixels [begin, end) of a row.
struct Span {
  int begin = 0;
  int end = 0;
  Span intersected(const Span &other) const {
    return {std::max(begin, other.begin), std::min(end, other.end)};
  }
};

std::int64_t floorDivision(std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t quotient = numerator / denominator;
  return quotient * denominator > numerator ? quotient - 1 : quotient;
}

// The x in [0, count) for which low <= start + x * step < high.
Span insideSpan(std::int64_t start, std::int64_t step, std::int64_t low, std::int64_t high,
                int count) {
  if (step == 0) {
    return start >= low && start < high ? Span{0, count} : Span{0, 0};
  }
  // With a positive step: from the first x reaching low to the first x reaching high.
  const bool rising = step > 0;
  const std::int64_t magnitude = rising ? step : -step;
  const std::int64_t first =
      rising ? -floorDivision(start - low, magnitude) : floorDivision(start - high, magnitude) + 1;
  const std::int64_t last =
      rising ? -floorDivision(start - high, magnitude) : floorDivision(start - low, magnitude) + 1;
  return {int(std::clamp<std::int64_t>(first, 0, count)),
          int(std::clamp<std::int64_t>(last, 0, count))};
}

void warpDirect(const PlaneView &source, const QTransform &sourceToTarget, TargetPlane target,
                std::uint8_t outside) {
  const QTransform targetToSource = sourceToTarget.inverted();
  const double unit = double(1 << positionBits);
  const auto fixed = [&](double value) { return std::int64_t(std::llround(value * unit)); };
  const std::int64_t stepU = fixed(targetToSource.m11());
  const std::int64_t stepV = fixed(targetToSource.m12());
  // Pixel centres lie at half numbers; the taps count from the pixel whose index is the integer
  // part, so that index coordinates are the centre coordinates less one half.
  const std::int64_t lowest = -fixed(0.5);
  const std::int64_t endU = fixed(source.size.width() - 0.5);
  const std::int64_t endV = fixed(source.size.height() - 0.5);
  const int width = source.size.width();
  const int height = source.size.height();
  for (int y = 0; y < target.size.height(); ++y) {
    const QPointF start = targetToSource.map(QPointF(0.5, y + 0.5)) - QPointF(0.5, 0.5);
    std::int64_t u = fixed(start.x());
    std::int64_t v = fixed(start.y());
    std::uint8_t *row = target.data + std::ptrdiff_t(y) * target.stride;
    // The stretch of the row whose taps all lie inside the source needs no checks.
    const Span inner =
        insideSpan(u, stepU, std::int64_t(1) << positionBits,
                   std::int64_t(width - 2) << positionBits, target.size.width())
            .intersected(insideSpan(v, stepV, std::int64_t(1) << positionBits,
                                    std::int64_t(height - 2) << positionBits, target.size.width()));
    const auto checked = [&](int from, int to) {
      for (int x = from; x < to; ++x) {
        const std::int64_t pu = u + x * stepU;
        const std::int64_t pv = v + x * stepV;
        row[x] = pu < lowest || pv < lowest || pu >= endU || pv >= endV
                     ? outside
                     : edgeSample(source, pu, pv);
      }
    };
    checked(0, inner.begin);
    if (inner.end > inner.begin) {
      innerRun(source, {u + inner.begin * stepU, v + inner.begin * stepV, stepU, stepV},
               row + inner.begin, inner.end - inner.begin);
    }
    checked(std::max(inner.end, inner.begin), target.size.width());
  }
}

double linearScale(const QTransform &transform) {
  return std::sqrt(std::abs(transform.m11() * transform.m22() - transform.m12() * transform.m21()));
}

} // namespace

QTransform decodedToDisplay(QSize decodedSize, DisplayOrientation orientation) {
  const double width = decodedSize.width();
  const double height = decodedSize.height();
  QTransform transform;
  if (orientation.mirrored) {
    transform = QTransform(-1, 0, 0, 1, width, 0);
  }
  // A quarter turn clockwise with y downwards takes (x, y) of a w x h picture to (h - y, x).
  const int turns = ((orientation.quarterTurns % 4) + 4) % 4;
  for (int turn = 0; turn < turns; ++turn) {
    const double currentHeight = turn % 2 == 0 ? height : width;
    transform *= QTransform(0, 1, -1, 0, currentHeight, 0);
  }
  return transform;
}

void warpPlane(const PlaneView &source, const QTransform &sourceToTarget, TargetPlane target,
               std::uint8_t outside) {
  PlaneView plane = source;
  QTransform transform = sourceToTarget;
  std::vector<std::uint8_t> halvedBytes;
  while (linearScale(transform) < smallestDirectScale && plane.size.width() > 1 &&
         plane.size.height() > 1) {
    PlaneView smaller;
    std::vector<std::uint8_t> bytes = halved(plane, smaller);
    halvedBytes = std::move(bytes);
    plane = smaller;
    transform = QTransform::fromScale(2, 2) * transform;
  }
  warpDirect(plane, transform, target, outside);
}

Yuv420Picture warpedYuv420(const Yuv420Frame &source, const QTransform &displayToTarget,
                           QSize targetSize) {
  Yuv420Picture picture;
  picture.size = targetSize;
  const QSize chromaSize(targetSize.width() / 2, targetSize.height() / 2);
  const std::size_t lumaBytes = std::size_t(targetSize.width()) * std::size_t(targetSize.height());
  const std::size_t chromaBytes =
      std::size_t(chromaSize.width()) * std::size_t(chromaSize.height());
  picture.bytes.resize(lumaBytes + 2 * chromaBytes);
  const QTransform lumaToTarget =
      decodedToDisplay(source.luma.size, source.orientation) * displayToTarget;
  warpPlane(source.luma, lumaToTarget, {picture.bytes.data(), targetSize.width(), targetSize},
            blackLuma);
  // The colour differences sit at half resolution on the same picture: their coordinates are
  // the luma's halved, on both sides.
  const QTransform chromaToTarget =
      QTransform::fromScale(2, 2) * lumaToTarget * QTransform::fromScale(0.5, 0.5);
  warpPlane(source.blueDifference, chromaToTarget,
            {picture.bytes.data() + lumaBytes, chromaSize.width(), chromaSize}, neutralChroma);
  warpPlane(source.redDifference, chromaToTarget,
            {picture.bytes.data() + lumaBytes + chromaBytes, chromaSize.width(), chromaSize},
            neutralChroma);
  return picture;
}

} // namespace FrameWarp
