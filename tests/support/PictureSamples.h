#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

// Pictures of test videos read back as pixels, and test videos whose pixels are known.
namespace PictureSamples {

// One decoded frame as 8-bit RGB.
struct RgbFrame {
  QByteArray pixels;
  int width = 0;
  int height = 0;
  std::array<int, 3> at(int x, int y) const;
};

// The first frame of `path` after `filter` (an ffmpeg filter chain, applied before the frame is
// scaled to `width` x `height`). Fails the current test when ffmpeg gives no whole frame.
RgbFrame firstFrame(const QString &path, int width, int height,
                    const QString &filter = QStringLiteral("null"));

// The centre of each of the seven upper bars of ffmpeg's SMPTE test pattern.
std::vector<std::array<int, 3>> upperBars(const RgbFrame &frame);

// Two seconds of SMPTE bars, 320 x 180, as an HDR camera records them: BT.2020, 10 bit, with
// `transfer` ("arib-std-b67" for HLG, "smpte2084" for PQ) and SDR white at the 203 cd/m2 HDR
// video gives it. Returns `path`.
QString makeHdrBars(const QString &path, const QString &transfer);

// One second, 480 x 160, recorded with `transfer` like makeHdrBars, in three upright panels: SDR's
// mid grey (128 of 255), SDR white (what a white wall becomes in HDR video) and the brightest
// light the transfer carries. Returns `path`.
QString makeHdrWhites(const QString &path, const QString &transfer);

} // namespace PictureSamples
