/*
 * Makes test videos with known colours and reads pixels back, both through ffmpeg. firstFrame
 * decodes one picture to raw RGB bytes, RgbFrame::at picks a pixel from them and upperBars samples
 * the bar pattern. The two HDR makers convert generated SDR pictures with zscale and tag the file
 * with the same transfer, so that a reader interprets the values as they were made.
 */
#include "support/PictureSamples.h"

#include "support/TestMedia.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace PictureSamples {

std::array<int, 3> RgbFrame::at(int x, int y) const {
  // Rows follow each other without padding, three bytes per pixel: at width 160, x 2 and y 1 give
  // (160 + 2) * 3 = 486. x and y must lie inside the frame, as nothing here checks them.
  const qsizetype offset = (qsizetype(y) * width + x) * 3;
  // char may be signed, and without the step through quint8 a full channel would read as -1
  // instead of 255.
  return {int(quint8(pixels[offset])), int(quint8(pixels[offset + 1])),
          int(quint8(pixels[offset + 2]))};
}

// The scaling comes after the caller's filter, so the output has the requested size whatever the
// filter does to it. Raw video has no header, which makes the byte count the only sign of a whole
// frame.
RgbFrame firstFrame(const QString &path, int width, int height, const QString &filter) {
  QProcess process;
  process.start(TestMedia::toolPath(QStringLiteral("ffmpeg")),
                {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                 QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-frames:v"),
                 QStringLiteral("1"), QStringLiteral("-vf"),
                 filter + QStringLiteral(",scale=%1:%2,format=rgb24").arg(width).arg(height),
                 QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
  process.waitForFinished(-1);
  RgbFrame frame{process.readAllStandardOutput(), width, height};
  EXPECT_EQ(frame.pixels.size(), qsizetype(width) * height * 3) << path.toStdString();
  if (frame.pixels.size() != qsizetype(width) * height * 3) {
    // The failure above does not end the test, so a black frame of the right size takes the place
    // of the missing one and at() stays inside its bytes.
    frame.pixels = QByteArray(qsizetype(width) * height * 3, '\0');
  }
  return frame;
}

std::vector<std::array<int, 3>> upperBars(const RgbFrame &frame) {
  std::vector<std::array<int, 3>> bars;
  for (int bar = 0; bar < 7; ++bar) {
    // In a frame 320 x 180 the samples run from x = 22 (0.5 * 320 / 7) to x = 297 (6.5 * 320 / 7)
    // at y = 45. A quarter of the height lies well inside the upper bars, which fill about two
    // thirds of the picture.
    bars.push_back(frame.at(int((bar + 0.5) * frame.width / 7), frame.height / 4));
  }
  return bars;
}

QString makeHdrBars(const QString &path, const QString &transfer) {
  // The filter is told that its input is BT.709 in limited range instead of relying on tags of the
  // generated picture. The transfer is given twice: zscale converts the pixels with it, and
  // -color_trc only labels the file.
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("smptebars=s=320x180:d=2:r=25"), QStringLiteral("-vf"),
                        QStringLiteral("zscale=tin=bt709:pin=bt709:min=bt709:rin=tv:t=") +
                            transfer +
                            QStringLiteral(":p=bt2020:m=bt2020nc:r=tv:npl=203,format=yuv420p10le"),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-crf"),
                        QStringLiteral("10"), QStringLiteral("-color_primaries"),
                        QStringLiteral("bt2020"), QStringLiteral("-color_trc"), transfer,
                        QStringLiteral("-colorspace"), QStringLiteral("bt2020nc"), path});
  return path;
}

QString makeHdrWhites(const QString &path, const QString &transfer) {
  // Applied to the grey and the white panel; the third is only brought to the same 10-bit format,
  // because hstack needs equal formats and heights. Three panels of 160 make the width of 480.
  const QString toHdr = QStringLiteral("zscale=tin=bt709:pin=bt709:min=bt709:rin=tv:t=") +
                        transfer +
                        QStringLiteral(":p=bt2020:m=bt2020nc:r=tv:npl=203,format=yuv420p10le");
  TestMedia::runFFmpeg(
      {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("color=0x808080:s=160x160:d=1:r=25"), QStringLiteral("-f"),
       QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("color=white:s=160x160:d=1:r=25"), QStringLiteral("-f"),
       QStringLiteral("lavfi"), QStringLiteral("-i"),
       QStringLiteral("color=white:s=160x160:d=1:r=25"), QStringLiteral("-filter_complex"),
       // The third panel is video white taken as the HDR signal itself: its top code value.
       QStringLiteral("[0]") + toHdr + QStringLiteral("[grey];[1]") + toHdr +
           QStringLiteral("[white];[2]format=yuv420p10le[peak];[grey][white][peak]hstack=3"),
       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-crf"),
       QStringLiteral("10"), QStringLiteral("-color_primaries"), QStringLiteral("bt2020"),
       QStringLiteral("-color_trc"), transfer, QStringLiteral("-colorspace"),
       QStringLiteral("bt2020nc"), path});
  return path;
}

} // namespace PictureSamples
