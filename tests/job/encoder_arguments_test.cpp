/*
 * Checks the text handed to ffmpeg, as whole argument lists for the video encoder and as whole
 * strings for the crossfade filter. The helpers build settings and expected lists, and
 * table-driven tests run them through videoEncoderArguments. Because complete lists are compared,
 * an extra, dropped or moved argument fails a row as surely as a wrong value. The last test
 * changes process-wide locale state and puts it back before it checks anything.
 */
#include "job/EncoderArguments.h"
#include "pipeline/CrossfadeFilter.h"

#include "pipeline/JoinTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Callers pass both crf and bitrate whichever encoder they choose, so a test can show that the
// other encoder's value stays out of the arguments. The default preset is the one expected to give
// x264's "medium" with an unshifted crf.
RenderSettings encoderSettings(VideoEncoder encoder, std::int64_t crf, std::int64_t bitrateMbps,
                               EncodingPreset preset = EncodingPreset::small) {
  RenderSettings settings;
  settings.videoEncoder = encoder;
  settings.crf = crf;
  settings.hardwareBitrateMbps = bitrateMbps;
  settings.encodingPreset = preset;
  return settings;
}

QStringList texts(std::initializer_list<const char *> items) {
  QStringList list;
  for (const char *item : items) {
    list.append(QString::fromUtf8(item));
  }
  return list;
}

} // namespace

TEST(EncoderArguments, EachEncoderGetsOnlyItsOwnQualitySetting) {
  struct Case {
    RenderSettings settings;
    QStringList expected;
  };
  // Each row also carries a value that must not show up: the x264 row with 77 Mbit/s expects no
  // "-b:v", and the hardware row with crf 51 expects no "-crf".
  const Case cases[] = {
      {encoderSettings(VideoEncoder::videoToolbox, 20, 12),
       texts({"-c:v", "h264_videotoolbox", "-b:v", "12M", "-profile:v", "high", "-allow_sw", "0",
              "-realtime", "0", "-power_efficient", "1", "-pix_fmt", "yuv420p"})},
      {encoderSettings(VideoEncoder::x264, 20, 77),
       texts({"-c:v", "libx264", "-preset", "medium", "-crf", "20", "-pix_fmt", "yuv420p"})},
      {encoderSettings(VideoEncoder::x264, 0, 12),
       texts({"-c:v", "libx264", "-preset", "medium", "-crf", "0", "-pix_fmt", "yuv420p"})},
      {encoderSettings(VideoEncoder::videoToolbox, 51, 100),
       texts({"-c:v", "h264_videotoolbox", "-b:v", "100M", "-profile:v", "high", "-allow_sw", "0",
              "-realtime", "0", "-power_efficient", "1", "-pix_fmt", "yuv420p"})},
  };
  for (const Case &testCase : cases) {
    EXPECT_EQ(videoEncoderArguments(testCase.settings), testCase.expected);
  }
}

// Each faster preset moves the crf to where its clips come closest to the size and quality medium
// gives at the chosen value; the slowest keeps today's arguments, lossless stays lossless, and the
// shift ends at 51.
TEST(EncoderArguments, EachEncodingPresetGetsItsX264PresetAndShiftedCrf) {
  struct Case {
    EncodingPreset preset;
    std::int64_t crf;
    QStringList expected;
  };
  // The faster presets add 4 to the crf: 20 becomes 24, while 48 would become 52 and is held at
  // 51. A crf of 0 gets no shift, since 4 would no longer be lossless.
  const Case cases[] = {
      {EncodingPreset::small, 20,
       texts({"-c:v", "libx264", "-preset", "medium", "-crf", "20", "-pix_fmt", "yuv420p"})},
      {EncodingPreset::balanced, 20,
       texts({"-c:v", "libx264", "-preset", "ultrafast", "-x264-params",
              "cabac=1:deblock=1:aq-mode=1", "-crf", "24", "-pix_fmt", "yuv420p"})},
      {EncodingPreset::fast, 20,
       texts({"-c:v", "libx264", "-preset", "ultrafast", "-crf", "24", "-pix_fmt", "yuv420p"})},
      {EncodingPreset::balanced, 0,
       texts({"-c:v", "libx264", "-preset", "ultrafast", "-x264-params",
              "cabac=1:deblock=1:aq-mode=1", "-crf", "0", "-pix_fmt", "yuv420p"})},
      {EncodingPreset::fast, 48,
       texts({"-c:v", "libx264", "-preset", "ultrafast", "-crf", "51", "-pix_fmt", "yuv420p"})},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(rawValue(testCase.preset).toStdString() + " at crf " +
                 std::to_string(testCase.crf));
    EXPECT_EQ(videoEncoderArguments(
                  encoderSettings(VideoEncoder::x264, testCase.crf, 12, testCase.preset)),
              testCase.expected);
  }
  // The hardware encoder has no presets.
  EXPECT_EQ(videoEncoderArguments(
                encoderSettings(VideoEncoder::videoToolbox, 20, 12, EncodingPreset::fast)),
            videoEncoderArguments(encoderSettings(VideoEncoder::videoToolbox, 20, 12)));
}

// xfade needs both inputs in one size and pixel format, so each is fitted into the frame, padded
// around the centre and converted before the two meet. Duration and offset are written with six
// decimals, 0.5 as 0.500000.
TEST(CrossfadeFilter, GraphScalesBothInputsAndTagsTheResult) {
  EXPECT_EQ(crossfadeFilterGraph({1920, 1080}, 0.5, 2.5),
            QStringLiteral(
                "[0:v]scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/"
                "2:(oh-ih)/2,setsar=1,format=yuv420p[v0];[1:v]scale=1920:1080:force_original_"
                "aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p["
                "v1];[v0][v1]xfade=transition=fade:duration=0.500000:offset=2.500000,format="
                "yuv420p,setparams=color_primaries=bt709:color_trc=bt709:colorspace=bt709[v]"));
}

// A German desktop session sets the process locale; ffmpeg must still get decimal points.
TEST(CrossfadeFilter, GermanProcessLocaleStillWritesDecimalPoints) {
  // Copied into a string because a later setlocale call may overwrite the buffer the returned
  // pointer refers to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 locale missing";
  const QLocale previousDefault;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

  const QString filter = xfadeFilter(0.25, 5.125);
  // Four digits make a grouping separator visible: German formatting could turn 1234 into "1.234".
  const QStringList encoder = videoEncoderArguments(encoderSettings(VideoEncoder::x264, 1234, 1));

  // Both results are already built under the German locale, so restoring here keeps their meaning
  // and leaves later tests in this process unaffected by a failed check.
  QLocale::setDefault(previousDefault);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(filter, QStringLiteral("xfade=transition=fade:duration=0.250000:offset=5.125000"));
  EXPECT_EQ(encoder.at(5), QStringLiteral("1234"));
}
