/*
 * Covers the stabilisation of one clip, from the filter strings to complete ffmpeg runs. The
 * filter tests compare exact text for strengths and anchor regions. The stage tests run
 * stabilizeSegment against a fake ffmpeg that records its calls and can be told to fail or hang,
 * then compare commands, messages and the returned path: VidStab falls back to Deshake, and
 * Deshake to the untouched input, while a cancellation ends the job at once. The last test runs
 * each method with a real ffmpeg on a generated shaky clip.
 */
#include "job/EncoderArguments.h"
#include "pipeline/RecordingFakeFFmpeg.h"
#include "pipeline/Stabilization.h"
#include "pipeline/StabilizationFilter.h"
#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Method, strength and anchor stay at their defaults, which the tests below rely on: VidStab,
// medium, no anchor, and an anchor size of 0.35 once one is enabled.
RenderSettings x264Settings() {
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  settings.crf = 23;
  settings.stabilizationEnabled = true;
  return settings;
}

// Keeps the order of the messages. The break adds a message once even if several prefixes match
// it.
QStringList linesStartingWith(const QStringList &messages, const QStringList &prefixes) {
  QStringList chosen;
  for (const QString &message : messages) {
    for (const QString &prefix : prefixes) {
      if (message.startsWith(prefix)) {
        chosen << message;
        break;
      }
    }
  }
  return chosen;
}

// `head`, then the intermediate files' encoder options with the clip's two encoder threads and
// the MP4 tail.
QStringList encodingCommand(const QStringList &head, const QString &output) {
  return head + intermediateEncoderArguments() +
         QStringList{"-threads", "2", "-movflags", "+faststart", output};
}

// Clip 3 of 5, whose encoders get two threads.
SegmentStabilization clipThreeOfFive(const QString &input, const QString &output,
                                     const QString &ffmpeg, const QString &folder) {
  return {input, output, VideoDimensions{160, 120}, ffmpeg, folder, 3, 5, 2};
}

// Built through VideoProcessingError instead of being written out, so the tests fix which step
// failed and which output is reported without repeating the wording of the error.
QString fakeFailureDescription(const QString &step) {
  return VideoProcessingError::ffmpegFailed(
             step, QString::fromLatin1(RecordingFakeFFmpeg::failureOutput) + QLatin1Char('\n'))
      .description();
}

} // namespace

// The detect strings also show that no crop is put in front while the anchor is off. Clip numbers
// are padded to four digits but not cut, so 12345 keeps all five.
TEST(StabilizationFilterTest, StrengthTableReachesAllThreeFilters) {
  struct Case {
    StabilizationStrength strength;
    int clipNumber;
    QString detect;
    QString transform;
    QString deshake;
  };
  const Case cases[] = {
      {StabilizationStrength::light, 2,
       "vidstabdetect=shakiness=4:accuracy=10:result=clip_0002.trf",
       "vidstabtransform=input=clip_0002.trf:smoothing=6:maxshift=24:maxangle=0.030000:optzoom=2:"
       "interpol=bilinear",
       "deshake=x=48:y=48:w=32:h=32"},
      {StabilizationStrength::medium, 1,
       "vidstabdetect=shakiness=5:accuracy=15:result=clip_0001.trf",
       "vidstabtransform=input=clip_0001.trf:smoothing=10:maxshift=48:maxangle=0.060000:optzoom=2:"
       "interpol=bilinear",
       "deshake=x=64:y=64:w=32:h=32"},
      {StabilizationStrength::strong, 12345,
       "vidstabdetect=shakiness=8:accuracy=15:result=clip_12345.trf",
       "vidstabtransform=input=clip_12345.trf:smoothing=16:maxshift=96:maxangle=0.120000:optzoom=2:"
       "interpol=bilinear",
       "deshake=x=96:y=96:w=32:h=32"},
      {StabilizationStrength::veryStrong, 3,
       "vidstabdetect=shakiness=10:accuracy=15:result=clip_0003.trf",
       "vidstabtransform=input=clip_0003.trf:smoothing=28:maxshift=160:maxangle=0.200000:optzoom=2:"
       "interpol=bilinear",
       "deshake=x=128:y=128:w=32:h=32"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(rawValue(c.strength).toStdString());
    RenderSettings settings;
    settings.stabilizationStrength = c.strength;
    // This is a bare file name without a folder. Both filters must receive the same one, since the
    // second pass reads what the first wrote.
    const QString transformFile = transformFileName(c.clipNumber);
    EXPECT_EQ(vidstabDetectFilter(settings, VideoDimensions{1920, 1080}, transformFile), c.detect);
    EXPECT_EQ(vidstabTransformFilter(settings, transformFile), c.transform);
    EXPECT_EQ(deshakeFilter(settings), c.deshake);
  }
}

TEST(StabilizationFilterTest, AnchorRegionIsEvenAtLeastTwoAndInsideTheFrame) {
  struct Case {
    std::int64_t width, height;
    double x, y, size;
    QString crop;
  };
  // The crop reads width:height:x:y. With the anchor in the middle of 1920 x 1080, the region is
  // 1920 * 0.35 = 672 by 1080 * 0.35 = 378, and half of the remaining height, 351, drops to 350.
  // An anchor of 0 gives the origin 2, because the minimum of 2 applies to positions as well as to
  // sides.
  const Case cases[] = {
      {1920, 1080, 0.5, 0.5, 0.35, "crop=672:378:624:350,"},
      {1920, 1080, 0.0, 0.0, 0.35, "crop=672:378:2:2,"},
      {1920, 1080, 1.0, 1.0, 0.35, "crop=672:378:1248:702,"},
      // 540.5 is cut to 540, and the origin 270.5 to 270.
      {1920, 1081, 0.5, 0.5, 0.5, "crop=960:540:480:270,"},
      // Odd products drop to the even number below.
      {161, 121, 0.5, 0.5, 0.5, "crop=80:60:40:30,"},
      // A region larger than the frame leaves no room to move: the origin is the minimum, 2.
      {160, 120, 0.5, 0.5, 1.5, "crop=240:180:2:2,"},
      // Anchors outside 0...1 (from a hand-edited settings file) are held at the frame's edges.
      {1920, 1080, -3.0, 7.0, 0.35, "crop=672:378:2:702,"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.crop.toStdString());
    RenderSettings settings;
    settings.stabilizationAnchorEnabled = true;
    settings.stabilizationAnchorX = c.x;
    settings.stabilizationAnchorY = c.y;
    settings.stabilizationAnchorSize = c.size;
    // The strength is left at its default, so the part after the crop is the same in each case and
    // only the region varies.
    EXPECT_EQ(vidstabDetectFilter(settings, VideoDimensions{c.width, c.height},
                                  QStringLiteral("clip_0001.trf")),
              c.crop + "vidstabdetect=shakiness=5:accuracy=15:result=clip_0001.trf");
  }
}

// Converting NaN or a double beyond the integer's range is undefined behaviour in C++, so such
// values have to be caught before the conversion. The upper limit is the maximum minus 1, as the
// maximum itself is odd.
TEST(StabilizationFilterTest, EvenRegionValueSaturatesInsteadOfOverflowing) {
  EXPECT_EQ(evenRegionValue(541.9), 540);
  EXPECT_EQ(evenRegionValue(2.9), 2);
  EXPECT_EQ(evenRegionValue(-7.5), 2);
  EXPECT_EQ(evenRegionValue(std::nan("")), 2);
  EXPECT_EQ(evenRegionValue(1e300), std::numeric_limits<std::int64_t>::max() - 1);
}

// Gives each test a new folder and context. The folder is declared first and is therefore
// destroyed last, after the context that may have worked with it.
class StabilizationStageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with paths in an
    // invalid folder. Below, only the paths are set; no file is created at them.
    ASSERT_TRUE(folder.isValid());
    input = folder.filePath(QStringLiteral("segment_0003.mp4"));
    output = folder.filePath(QStringLiteral("stabilized_0003.mp4"));
  }

  QString stabilize(const QString &ffmpeg, const RenderSettings &settings) {
    return stabilizeSegment(context, clipThreeOfFive(input, output, ffmpeg, folder.path()),
                            settings);
  }

  QTemporaryDir folder;
  RecordingJobContext context;
  QString input;
  QString output;
};

TEST_F(StabilizationStageTest, VidStabRunsBothPassesInTheWorkingFolder) {
  RecordingFakeFFmpeg fake(folder.path());
  RenderSettings settings = x264Settings();
  settings.stabilizationAnchorEnabled = true;
  // 0.57 * 100 and 0.29 * 100 both come out slightly below the whole number in floating point. The
  // expected 57% and 29% therefore hold only if the percentage is rounded; cutting it off would
  // print 56% and 28%.
  settings.stabilizationAnchorX = 0.57;
  settings.stabilizationAnchorY = 0.29;

  EXPECT_EQ(stabilize(fake.path(), settings), output);

  const std::vector<FFmpegCall> calls = fake.calls();
  ASSERT_EQ(calls.size(), 2u);
  // A temporary folder's path may contain symbolic links, so it is resolved before being compared
  // with the recorded directory.
  const QString workingFolder = QDir(folder.path()).canonicalPath();
  // The filters name the transform file without a folder, so both passes have to run in the same
  // directory or the second would not find it.
  EXPECT_EQ(calls[0].workingDirectory, workingFolder);
  EXPECT_EQ(calls[1].workingDirectory, workingFolder);
  // The analysis pass only produces the transform file: its picture goes to the null output and
  // the sound is left out.
  EXPECT_EQ(calls[0].arguments,
            (QStringList{"-y", "-nostdin", "-i", input, "-vf",
                         vidstabDetectFilter(settings, VideoDimensions{160, 120}, "clip_0003.trf"),
                         "-an", "-f", "null", "-"}));
  // The anchor crop belongs to the analysis alone. In this pass it would cut the finished picture
  // down to the anchor region.
  EXPECT_EQ(calls[1].arguments,
            encodingCommand({"-y", "-nostdin", "-i", input, "-vf",
                             "vidstabtransform=input=clip_0003.trf:smoothing=10:maxshift=48:"
                             "maxangle=0.060000:optzoom=2:interpol=bilinear",
                             "-an"},
                            output));
  EXPECT_EQ(context.messages(),
            (QStringList{"VidStab Analyse nur auf Segment segment_0003.mp4 -> clip_0003.trf",
                         "VidStab Hintergrund-Anker: X 57%, Y 29%, Bereich 35%",
                         "VidStab Transform auf Segment segment_0003.mp4 -> stabilized_0003.mp4"}));
  EXPECT_EQ(context.progressTexts(),
            (QStringList{"VidStab Analyse 3 von 5", "VidStab Stabilisierung 3 von 5"}));
}

TEST_F(StabilizationStageTest, DeshakeMethodRunsOnePassWithoutWorkingFolder) {
  RecordingFakeFFmpeg fake(folder.path());
  RenderSettings settings = x264Settings();
  settings.stabilizationMethod = StabilizationMethod::deshake;

  EXPECT_EQ(stabilize(fake.path(), settings), output);

  const std::vector<FFmpegCall> calls = fake.calls();
  ASSERT_EQ(calls.size(), 1u);
  // Deshake passes no file from one run to the next, so the child simply keeps the directory of
  // the test process.
  EXPECT_EQ(calls[0].workingDirectory, QDir::current().canonicalPath());
  EXPECT_EQ(calls[0].arguments, encodingCommand({"-y", "-nostdin", "-i", input, "-vf",
                                                 "deshake=x=64:y=64:w=32:h=32", "-an"},
                                                output));
  EXPECT_EQ(
      context.messages(),
      QStringList{"Deshake Stabilisierung auf Segment segment_0003.mp4 -> stabilized_0003.mp4"});
  EXPECT_EQ(context.progressTexts(), QStringList{"Deshake 3 von 5"});
}

// A failed pass must not reach the caller as an exception. It shows only in the messages and in
// the returned path, which is the output after a successful fallback and the input when nothing
// worked.
TEST_F(StabilizationStageTest, FailingPassesFallBackDownToTheUnstabilizedSegment) {
  struct Case {
    const char *name;
    StabilizationMethod method;
    QStringList failing;
    bool stabilized;
    QStringList fallbackLines;
  };
  const QString vidstabAnalysis = fakeFailureDescription("VidStab Analyse Clip 3");
  const QString vidstabTransform = fakeFailureDescription("VidStab Stabilisierung Clip 3");
  const QString deshake = fakeFailureDescription("Deshake Stabilisierung Clip 3");
  // The word "ebenfalls" appears only when VidStab failed first; with Deshake as the chosen method
  // the same error is reported without it, and no Deshake fallback is announced.
  const Case cases[] = {
      {"analysis fails",
       StabilizationMethod::vidstab,
       {"vidstabdetect"},
       true,
       {"Warnung: VidStab für Clip 3 fehlgeschlagen: " + vidstabAnalysis,
        "Fallback: Deshake für Clip 3."}},
      {"transform fails",
       StabilizationMethod::vidstab,
       {"vidstabtransform"},
       true,
       {"Warnung: VidStab für Clip 3 fehlgeschlagen: " + vidstabTransform,
        "Fallback: Deshake für Clip 3."}},
      {"every method fails",
       StabilizationMethod::vidstab,
       {"vidstabdetect", "deshake="},
       false,
       {"Warnung: VidStab für Clip 3 fehlgeschlagen: " + vidstabAnalysis,
        "Fallback: Deshake für Clip 3.",
        "Warnung: Deshake für Clip 3 ebenfalls fehlgeschlagen: " + deshake,
        "Fallback: Clip 3 wird unstabilisiert weiterverarbeitet."}},
      {"deshake alone fails",
       StabilizationMethod::deshake,
       {"deshake="},
       false,
       {"Warnung: Deshake für Clip 3 fehlgeschlagen: " + deshake,
        "Fallback: Clip 3 wird unstabilisiert weiterverarbeitet."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir caseFolder;
    // A new context per case keeps the messages of one case out of the next comparison.
    RecordingJobContext caseContext;
    RecordingFakeFFmpeg fake(caseFolder.path(), {c.failing, {}});
    RenderSettings settings = x264Settings();
    settings.stabilizationMethod = c.method;

    const QString result = stabilizeSegment(
        caseContext, clipThreeOfFive(input, output, fake.path(), folder.path()), settings);

    EXPECT_EQ(result, c.stabilized ? output : input);
    EXPECT_EQ(linesStartingWith(caseContext.messages(), {"Warnung: ", "Fallback: "}),
              c.fallbackLines);
  }
}

TEST_F(StabilizationStageTest, AnFFmpegThatCannotStartEndsUnstabilizedWithTheLaunchError) {
  const QString missing = folder.filePath(QStringLiteral("no-such-ffmpeg"));

  EXPECT_EQ(stabilize(missing, x264Settings()), input);

  const QStringList warnings = linesStartingWith(context.messages(), {"Warnung: "});
  // VidStab and the Deshake fallback each try to start the missing program, hence two warnings.
  // The assertion stops the test before a shorter list is indexed.
  ASSERT_EQ(warnings.size(), 2);
  EXPECT_TRUE(warnings[0].contains("no-such-ffmpeg konnte nicht gestartet werden"))
      << warnings[0].toStdString();
  EXPECT_EQ(context.messages().last(), "Fallback: Clip 3 wird unstabilisiert weiterverarbeitet.");
}

TEST_F(StabilizationStageTest, CancellingDuringAPassEndsWithTheCancellationAndNoChildLeft) {
  RecordingFakeFFmpeg fake(folder.path(), {{}, {"vidstabdetect"}});
  // The cancellation is triggered by the output of the hanging fake, so it arrives while the
  // analysis is running and not before or after it.
  context.cancelOnOutput(QString::fromLatin1(RecordingFakeFFmpeg::hangOutput));

  try {
    stabilize(fake.path(), x264Settings());
    ADD_FAILURE() << "the cancelled stabilisation returned normally";
  } catch (const VideoProcessingError &error) {
    // The kind is checked because an ordinary ffmpeg failure has the same exception type.
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::cancelled);
  }

  EXPECT_FALSE(context.service().hasRunningProcess());
  EXPECT_EQ(fake.calls().size(), 1u) << "no fallback may start after the cancellation";
  // A cancelled pass must not be taken for a failed one, which would log a warning and begin the
  // fallback.
  EXPECT_TRUE(linesStartingWith(context.messages(), {"Warnung: ", "Fallback: "}).isEmpty());
}

TEST_F(StabilizationStageTest, AJobCancelledBeforehandStartsNoPass) {
  RecordingFakeFFmpeg fake(folder.path());
  context.cancel();

  EXPECT_THROW(stabilize(fake.path(), x264Settings()), VideoProcessingError);
  EXPECT_TRUE(fake.calls().empty());
}

TEST(StabilizationRealRunTest, ShakySourceIsStabilizedByEachMethod) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // A 160 x 120 window wandering over a larger test picture: global motion like a shaking hand.
  const QString segment = folder.filePath(QStringLiteral("segment_0001.mp4"));
  // The window stays inside the picture: x runs from 10 to 70 with 80 available, y from 10 to 50
  // with 60 available. The differing frequencies keep the motion from following a straight line.
  TestMedia::runFFmpeg({"-f", "lavfi", "-i",
                        "testsrc2=size=240x180:rate=15:duration=2,"
                        "crop=160:120:x='40+30*sin(2*PI*t*3)':y='30+20*sin(2*PI*t*2)'",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", segment});
  ASSERT_TRUE(QFileInfo::exists(segment));

  for (const StabilizationMethod method : allCases<StabilizationMethod>()) {
    SCOPED_TRACE(rawValue(method).toStdString());
    RecordingJobContext context;
    RenderSettings settings = x264Settings();
    settings.stabilizationMethod = method;
    settings.stabilizationAnchorEnabled = true;
    // Puts the analysed region into the lower right corner, where a wrong origin would reach past
    // the frame.
    settings.stabilizationAnchorX = 1.0;
    settings.stabilizationAnchorY = 1.0;
    const QString output = folder.filePath(QStringLiteral("stabilized_0001.mp4"));
    // Both methods write to the same path, so a file left by the previous round would otherwise
    // satisfy the size check.
    QFile::remove(output);

    const QString result = stabilizeSegment(context,
                                            {segment, output, VideoDimensions{160, 120},
                                             TestMedia::toolPath("ffmpeg"), folder.path(), 1, 1},
                                            settings);

    EXPECT_EQ(result, output);
    // The returned path alone does not prove that the chosen method worked, because a VidStab
    // failure rescued by Deshake returns the output too. The absence of warnings settles it.
    EXPECT_TRUE(linesStartingWith(context.messages(), {"Warnung: "}).isEmpty())
        << context.logs().join('\n').toStdString();
    EXPECT_GT(QFileInfo(output).size(), 0);
    if (method == StabilizationMethod::vidstab) {
      EXPECT_GT(QFileInfo(folder.filePath("clip_0001.trf")).size(), 0);
    }
  }
}
