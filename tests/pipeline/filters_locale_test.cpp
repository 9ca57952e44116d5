/*
 * Switches the whole process to a German locale and checks that the text built for ffmpeg keeps
 * its decimal points. It first compares the output of the single filter builders, then runs
 * normalizeVideos against a fake ffmpeg that records its calls and reads the numbers from the
 * recorded arguments. The locale has to be in force before the first builder runs and is set back
 * at the end.
 */
#include "pipeline/ClipNormalization.h"
#include "pipeline/NormalizationFilter.h"
#include "pipeline/RecordingFakeFFmpeg.h"
#include "pipeline/StabilizationFilter.h"
#include "support/RecordingJobContext.h"
#include "support/TestClipTools.h"
#include "tools/NumberFormat.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

// A German desktop session sets the process locale, after which printf-style formatting writes
// decimal commas. Every number that reaches ffmpeg must still carry a decimal point.
TEST(FiltersLocaleTest, BuildersWriteDecimalPointsUnderAGermanLocale) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
  }
  char printed[16];
  // Proves that the locale really changes printf output; without that the checks below would pass
  // for the wrong reason.
  std::snprintf(printed, sizeof printed, "%.1f", 0.5);
  ASSERT_EQ(std::string(printed), "0,5") << "the German locale is not in effect";

  RenderSettings settings;
  settings.stabilizationAnchorEnabled = true;

  EXPECT_EQ(ffmpegNumber(3), "3.000000");
  NormalizationFilterInputs filterInputs;
  // A factor without a finite decimal form shows the rounding to six places as well: 20 / 3
  // becomes 6.666667.
  filterInputs.speedFactor = 20.0 / 3.0;
  filterInputs.targetDimensions = {1920, 1080};
  EXPECT_TRUE(normalizationFilter(filterInputs).startsWith("setpts=PTS/6.666667,"));
  // A single atempo does not go below 0.5, so 0.3 is split into 0.5 x 0.6. The text starts with
  // the bare number, so the caller has to write the first "atempo=" itself.
  EXPECT_EQ(audioTempoChain(0.3), "0.5,atempo=0.600000");
  EXPECT_TRUE(clipNumberOverlayFilter(1).contains("boxcolor=black@0.55"));
  EXPECT_EQ(vidstabTransformFilter(settings, "clip_0001.trf"),
            "vidstabtransform=input=clip_0001.trf:smoothing=10:maxshift=48:maxangle=0.060000:"
            "optzoom=2:interpol=bilinear");
  // The crop is 35 % of each side and centred: (1920 - 672) / 2 = 624 across and (1080 - 378) / 2
  // = 351 down, where the expected offset is the even 350.
  EXPECT_EQ(vidstabDetectFilter(settings, VideoDimensions{1920, 1080}, "clip_0001.trf"),
            "crop=672:378:624:350,vidstabdetect=shakiness=5:accuracy=15:result=clip_0001.trf");
  // What the user reads stays German whatever the process locale.
  EXPECT_EQ(germanSeconds(12.5), "12,50 s");

  // The whole command line of a clip, times included.
  QTemporaryDir folder;
  RecordingFakeFFmpeg fake(folder.path());
  RecordingJobContext context;
  VideoFile source;
  source.path = folder.filePath("a.mp4");
  source.duration = 10;
  MiravelProject project;
  MiravelProjectClip clip;
  // The segment ends at 2.5 + 7.25 = 9.75 s, inside the source's 10 s. Both values have fractions,
  // so a decimal comma would show in either.
  clip.segmentStart = 2.5;
  clip.segmentLength = 7.25;
  clip.normalizedClipPath = folder.filePath("clip_0001.mp4");
  project.clips.push_back(clip);
  RenderSettings clipSettings;
  // The sound has to stay, or there would be no audio filter to check.
  clipSettings.removeAudio = false;
  // Answers that no face was found, so the filter is built without a face crop and no picture is
  // analysed.
  const auto noFaceAnalysis = [](JobScheduler &, const QString &, double, double, VideoDimensions,
                                 double, const SharedCancellationToken &) {
    return std::optional<FaceCrop>();
  };
  normalizeVideos(context, {source}, project, clipSettings, {1920, 1080},
                  TestClipTools::trustingEveryClip(fake.path()), folder.path(), noFaceAnalysis);
  const QStringList arguments = fake.calls().at(0).arguments;
  EXPECT_EQ(arguments.mid(2, 4), (QStringList{"-ss", "2.500000", "-t", "7.250000"}));
  // 7.25 / 3 gives 2.416667. If the option were absent, indexOf would return -1 and argument 0
  // would be compared, which fails as it should.
  EXPECT_TRUE(arguments.at(arguments.indexOf("-vf") + 1).startsWith("setpts=PTS/2.416667,"));
  // The tempo is split into steps whose product is the picture's factor, 2.0 x 1.208333, so sound
  // and picture stay together.
  EXPECT_TRUE(arguments.at(arguments.indexOf("-af") + 1)
                  .startsWith("asetpts=PTS/2.416667,atempo=2.0,atempo=1.208333,"));

  // The locale belongs to the process, so it would otherwise carry over into tests that run later.
  // "C" is the one a program starts with.
  std::setlocale(LC_ALL, "C");
}
