/*
 * Checks how a source becomes a normalised clip: first the filter strings alone, then the render
 * with a fake ffmpeg that records its calls, and last with the real ffmpeg, whose clips are probed
 * and whose pixels and sound are measured. The helpers build matching pairs of video and project
 * clip, which normalizeVideos takes in the same order and updates in place. The fake can be told
 * to fail or hang on calls containing given text, which is how failures and cancellation are
 * brought about at a chosen step. The expected strings rest on the default render settings, so a
 * changed default shows up here.
 */
#include "job/EncoderArguments.h"
#include "pipeline/ClipBudget.h"
#include "pipeline/ClipNormalization.h"
#include "pipeline/CrossfadePlan.h"
#include "pipeline/NormalizationFilter.h"
#include "pipeline/RecordingFakeFFmpeg.h"
#include "sources/MediaProbe.h"
#include "support/PictureSamples.h"
#include "support/RecordingJobContext.h"
#include "support/SoundSamples.h"
#include "support/TestClipTools.h"
#include "support/TestMedia.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Exactly the 90 frames of a 3 s clip at 30 fps.
const QString frameRateFilters =
    "fps=30:start_time=0,tpad=stop_mode=clone:stop=90,trim=end_frame=90,";
// Fits the picture into the target without distorting it and centres it on the padding. A 160x120
// source is scaled to 1440x1080 and gets 240 pixels on the left and right. Every clip leaves with
// the same size, square pixels, pixel format and BT.709 tags, which joining without re-encoding
// depends on.
const QString shapeFilters =
    "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/"
    "2,setsar=1,format=yuv420p,colorspace=all=bt709:iall=bt709:fast=1,setparams=color_primaries="
    "bt709:color_trc=bt709:colorspace=bt709";
// The frame count is settled before the shape. tpad may repeat the last frame up to 90 times and
// trim cuts at 90, so even a segment that yields a single frame fills the whole clip.
const QString defaultFilterTail = frameRateFilters + shapeFilters;
// The sound of a 3 s clip: 144000 samples at 48 kHz.
const QString exactSoundTail =
    "aresample=48000:async=1:first_pts=0,aformat=sample_rates=48000:channel_layouts=stereo,apad="
    "whole_len=144000,atrim=end_sample=144000";

const VideoDimensions fullHd{1920, 1080};

// Names the encoder and its quality outright, so the expected arguments do not depend on an
// encoder chosen elsewhere. All other settings keep their defaults; the strings above assume 3 s
// clips at 30 fps, so a 20 s segment runs at 20/3, printed as 6.666667.
RenderSettings x264Settings() {
  RenderSettings settings;
  settings.videoEncoder = VideoEncoder::x264;
  settings.crf = 23;
  return settings;
}

// A source and its clip as a fresh render would hand them over, with the clip file in `folder`.
struct SourceClip {
  VideoFile video;
  MiravelProjectClip clip;
};

// Sets the stored size to 160x120 whatever the source really is and leaves the probed facts unset;
// tests that depend on rotation, pixel shape or colour have to fill them in. The number is padded
// to four digits, so clip 1 is written to clip_0001.mp4, and needsRender starts true.
SourceClip sourceClip(const QString &folder, int number, const QString &source,
                      double durationSeconds, double segmentStart, double segmentLength) {
  SourceClip result;
  result.video.path = source;
  result.video.duration = durationSeconds;
  result.video.width = 160;
  result.video.height = 120;
  result.clip.index = number;
  result.clip.sourcePath = source;
  result.clip.displayName = QFileInfo(source).fileName();
  result.clip.duration = durationSeconds;
  result.clip.segmentStart = segmentStart;
  result.clip.segmentLength = segmentLength;
  result.clip.normalizedClipPath =
      QDir(folder).filePath(QStringLiteral("clip_%1.mp4").arg(number, 4, 10, QLatin1Char('0')));
  result.clip.needsRender = true;
  return result;
}

struct Render {
  // Entry i here and clip i of the project describe the same source; the render pairs them by
  // position.
  std::vector<VideoFile> videos;
  MiravelProject project;
};

Render renderOf(const std::vector<SourceClip> &sources) {
  Render render;
  for (const SourceClip &source : sources) {
    render.videos.push_back(source.video);
    render.project.clips.push_back(source.clip);
  }
  return render;
}

// The clip of a one-clip render on a test context's scheduler (one slot per core) is encoded with
// its budget.
QStringList encodingTail(const RenderSettings &settings) {
  // Built with the same functions the render uses, so the tests check that these arguments are
  // passed on with the right inputs, not the encoder options themselves. The fade boundaries are
  // frame numbers and depend on clip length, transition length and frame rate together.
  return clipEncoderArguments(settings, clipBudget(JobScheduler::coreCount(), 1).encoderThreads,
                              fadeBoundaryFrames(settings.targetClipLength,
                                                 settings.transitionLength, settings.fps)) +
         QStringList{"-movflags", "+faststart"};
}

// Leaves an empty file, and empties one that is already there. That is enough where a test depends
// on the file's existence and not on its content.
void touch(const QString &path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// For renders without face normalisation: the analysis must not run at all.
std::optional<FaceCrop> unexpectedFaceAnalysis(JobScheduler &, const QString &, double, double,
                                               VideoDimensions, double,
                                               const SharedCancellationToken &) {
  // Does not stop the render: the call is recorded as a failure and the clip goes on without a
  // crop, so the test's other checks still report.
  ADD_FAILURE() << "the face analysis ran although it is switched off";
  return std::nullopt;
}

// The crop is copied into the returned function, but the counter is held by pointer, so the
// caller's int has to outlive every render that uses the detector.
FaceCropDetector fixedFaceCrop(std::optional<FaceCrop> crop, int *calls = nullptr) {
  return [crop, calls](JobScheduler &, const QString &, double, double, VideoDimensions, double,
                       const SharedCancellationToken &) {
    if (calls) {
      ++*calls;
    }
    return crop;
  };
}

} // namespace

VideoStreamFacts pictureFacts(const QString &transfer, std::int64_t sarNumerator = 1,
                              std::int64_t sarDenominator = 1) {
  VideoStreamFacts facts;
  facts.storedSize = {1920, 1080};
  facts.colorTransfer = transfer;
  // BT.709 and an empty transfer are carried over to primaries and matrix; any other transfer
  // counts as HDR and gets BT.2020 for both. An empty string stands for a source that does not
  // say.
  facts.colorPrimaries = transfer.isEmpty() || transfer == "bt709" ? transfer : "bt2020";
  facts.colorSpace = transfer.isEmpty() || transfer == "bt709" ? transfer : "bt2020nc";
  facts.sampleAspectNumerator = sarNumerator;
  facts.sampleAspectDenominator = sarDenominator;
  return facts;
}

TEST(NormalizationFilterTest, FilterChainsForTheUsualCases) {
  // The tone curve's peak is the transfer's brightest light over SDR white (203 cd/m2).
  const auto toneMappedTail = [](const QString &peak) {
    // The standards put the brightest light at 1000 cd/m2 for HLG and 10000 for PQ, so the peaks
    // are 1000/203 = 4.926108 and 10000/203 = 49.261084. The curve works on linear light, which is
    // why the transfer is undone before it and applied again after it. The mobius curve is
    // straight below its parameter, so light up to 0.95 of SDR white passes unchanged.
    return ",format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=mobius:param=0.95:peak=" + peak +
           ":desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p,";
  };
  struct Case {
    const char *name;
    double speedFactor;
    std::optional<VideoStreamFacts> picture;
    std::optional<FaceCrop> crop;
    std::int64_t clipIndex;
    bool burnIn;
    QString filter;
  };
  // The expected strings fix the order of the stages: face crop, speed, frame count, tone mapping
  // or pixel squaring, shape, clip number. The crop comes first because its numbers refer to the
  // source's pixels, and the number comes last so that it is not scaled with the picture. In the
  // anamorphic case a width of 1920 at 64:45 is 2730.67, which the formula cuts to the even 2730.
  const Case cases[] = {
      {"defaults", 20.0 / 3.0, std::nullopt, std::nullopt, 1, false,
       "setpts=PTS/6.666667," + defaultFilterTail},
      {"slowed down", 2.0 / 3.0, std::nullopt, std::nullopt, 1, false,
       "setpts=PTS/0.666667," + defaultFilterTail},
      {"face crop first", 1.0, std::nullopt, FaceCrop{560, 40, 800, 1000, 0.28}, 1, false,
       "crop=800:1000:560:40,setpts=PTS/1.000000," + defaultFilterTail},
      {"clip number last", 1.0, std::nullopt, std::nullopt, 3, true,
       "setpts=PTS/1.000000," + defaultFilterTail +
           ",drawtext=text='003':x=36:y=h-th-32:fontsize=54:fontcolor=white:box=1:"
           "boxcolor=black@0.55:boxborderw=16"},
      {"BT.709 (also 10 bit) as before", 1.0, pictureFacts("bt709"), std::nullopt, 1, false,
       "setpts=PTS/1.000000," + defaultFilterTail},
      {"unknown transfer as before", 1.0, pictureFacts(""), std::nullopt, 1, false,
       "setpts=PTS/1.000000," + defaultFilterTail},
      {"HLG tone-mapped before the scale", 1.0, pictureFacts("arib-std-b67"), std::nullopt, 1,
       false,
       "setpts=PTS/1.000000," + frameRateFilters +
           "zscale=tin=arib-std-b67:pin=bt2020:min=bt2020nc:t=linear:"
           "npl=203" +
           toneMappedTail("4.926108") + shapeFilters},
      {"PQ tone-mapped before the scale", 1.0, pictureFacts("smpte2084"), std::nullopt, 1, false,
       "setpts=PTS/1.000000," + frameRateFilters +
           "zscale=tin=smpte2084:pin=bt2020:min=bt2020nc:t=linear:npl=203" +
           toneMappedTail("49.261084") + shapeFilters},
      {"anamorphic pixels made square before the fit", 1.0, pictureFacts("bt709", 64, 45),
       std::nullopt, 1, false,
       "setpts=PTS/1.000000," + frameRateFilters + "scale=trunc(iw*sar/2)*2:ih,setsar=1," +
           shapeFilters},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NormalizationFilterInputs inputs;
    inputs.speedFactor = c.speedFactor;
    inputs.targetDimensions = fullHd;
    inputs.picture = c.picture;
    inputs.faceCrop = c.crop;
    inputs.clipIndex = c.clipIndex;
    inputs.burnInClipNumber = c.burnIn;
    EXPECT_EQ(normalizationFilter(inputs), c.filter);
  }
}

TEST(NormalizationFilterTest, ToneMappingReadsUnusualPrimariesAsBt2020) {
  // Starts with the usual BT.2020 tags and then replaces them one at a time. Primaries of smpte432
  // are passed on as they are and the empty matrix falls back to bt2020nc, while the primaries
  // named film are replaced by bt2020.
  VideoStreamFacts picture = pictureFacts("arib-std-b67");
  picture.colorPrimaries = "smpte432";
  picture.colorSpace = "";
  EXPECT_TRUE(
      toneMappingFilter(picture)->startsWith("zscale=tin=arib-std-b67:pin=smpte432:min=bt2020nc:"));
  picture.colorPrimaries = "film";
  EXPECT_TRUE(toneMappingFilter(picture)->startsWith("zscale=tin=arib-std-b67:pin=bt2020:"));
}

TEST(NormalizationFilterTest, TempoChainKeepsEveryStepWithinAtempoRange) {
  // The chain omits the first "atempo=", which the caller puts in front. Factors outside 0.5 to 2
  // are split: 20/3 is halved twice and leaves 1.666667, 0.3 divided by 0.5 leaves 0.6, and 0.0001
  // needs thirteen steps of 0.5 before 0.8192 remains. The limits themselves fit into one step, so
  // 2 and 0.5 are not split.
  const std::pair<double, QString> cases[] = {
      {20.0 / 3.0, "2.0,atempo=2.0,atempo=1.666667"},
      {0.3, "0.5,atempo=0.600000"},
      {2.0, "2.000000"},
      {0.5, "0.500000"},
      {2.0 / 3.0, "0.666667"},
      {0.0001, "0.5,atempo=0.5,atempo=0.5,atempo=0.5,atempo=0.5,atempo=0.5,atempo=0.5,atempo=0.5,"
               "atempo=0.5,atempo=0.5,atempo=0.5,atempo=0.5,atempo=0.5,atempo=0.819200"},
  };
  for (const auto &[factor, chain] : cases) {
    EXPECT_EQ(audioTempoChain(factor), chain) << factor;
  }
}

TEST(NormalizationFilterTest, TempoChainEndsForFactorsThatNeverReachTheRange) {
  // These only come from absurd settings; they must give ffmpeg something to reject, not hang.
  EXPECT_EQ(audioTempoChain(std::numeric_limits<double>::infinity()), "inf");
  // Halving infinity gives infinity and doubling zero gives zero, so repeated steps would not
  // bring either into the range. NaN compares false with both limits.
  EXPECT_EQ(audioTempoChain(0.0), "0.000000");
  EXPECT_EQ(audioTempoChain(std::nan("")), "nan");
}

TEST(NormalizationFilterTest, ClipNumberHasAtLeastThreeDigits) {
  // Three digits are a minimum width, not a limit: 7 is padded to 007, while 1234 keeps all four
  // digits.
  EXPECT_EQ(clipNumberOverlayFilter(7), "drawtext=text='007':x=36:y=h-th-32:fontsize=54:"
                                        "fontcolor=white:box=1:boxcolor=black@0.55:boxborderw=16");
  EXPECT_TRUE(clipNumberOverlayFilter(1234).startsWith("drawtext=text='1234':"));
}

class NormalizeWithFakeTest : public ::testing::Test {
protected:
  // Stops a test at once if the temporary folder could not be made; otherwise sources, clips and
  // the call log would end up at meaningless paths.
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }

  QString sourcePath(const QString &name) const { return folder.filePath(name); }

  QTemporaryDir folder;
  RecordingJobContext context;
};

TEST_F(NormalizeWithFakeTest, DirectRouteCutsSpeedsUpAndKeepsAudioWhenAsked) {
  RecordingFakeFFmpeg fake(folder.path());
  RenderSettings settings = x264Settings();
  settings.removeAudio = false;
  // A stored start beyond the last whole segment is pulled back: 50 s in a 60 s video gives 40 s.
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 60, 50, 20)});

  const QStringList files = normalizeVideos(context, render.videos, render.project, settings,
                                            fullHd, TestClipTools::trustingEveryClip(fake.path()),
                                            folder.path(), unexpectedFaceAnalysis)
                                .clipFiles;

  const QString output = render.project.clips[0].normalizedClipPath;
  EXPECT_EQ(files, QStringList{output});
  const std::vector<FFmpegCall> calls = fake.calls();
  ASSERT_EQ(calls.size(), 1u);
  // The seek stands before -i and so applies to the input. The question mark in the audio mapping
  // makes the stream optional, so a source without sound does not fail the call. Picture and sound
  // are both sped up by 20/3, the sound through three tempo steps, and the sound is then padded or
  // cut to 144000 samples, which is 3 s at 48 kHz like the 90 frames.
  EXPECT_EQ(calls[0].arguments,
            QStringList({"-y", "-nostdin", "-ss", "40.000000", "-t", "20.000000", "-i",
                         sourcePath("a.mp4"), "-vf", "setpts=PTS/6.666667," + defaultFilterTail}) +
                encodingTail(settings) +
                QStringList(
                    {"-map", "0:v:0", "-map", "0:a:0?", "-af",
                     "asetpts=PTS/6.666667,atempo=2.0,atempo=2.0,atempo=1.666667," + exactSoundTail,
                     "-c:a", "aac", "-b:a", "192k", output}));
  EXPECT_EQ(context.messages(), QStringList{"Normalisiere a.mp4 -> clip_0001.mp4"});
  EXPECT_EQ(context.progressTexts(), QStringList{"Clip 1 von 1"});

  // The start that was really used is written back to the project, 40 instead of the stored 50, so
  // the saved project matches the clip on disk.
  const MiravelProjectClip &clip = render.project.clips[0];
  EXPECT_EQ(clip.segmentStart, 40);
  EXPECT_EQ(clip.segmentLength, 20);
  EXPECT_FALSE(clip.needsRender);
  EXPECT_EQ(clip.normalizedClipPath, output);
}

TEST_F(NormalizeWithFakeTest, StabilizedRouteCutsASilentSegmentAndTakesTheSoundFromTheSource) {
  RecordingFakeFFmpeg fake(folder.path());
  RenderSettings settings = x264Settings();
  settings.removeAudio = false;
  settings.stabilizationEnabled = true;
  settings.burnInClipNumbers = true;
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20)});

  normalizeVideos(context, render.videos, render.project, settings, fullHd,
                  TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                  unexpectedFaceAnalysis);

  const QString segment = folder.filePath("segment_0001.mp4");
  const QString stabilized = folder.filePath("stabilized_0001.mp4");
  const QString output = render.project.clips[0].normalizedClipPath;
  const std::vector<FFmpegCall> calls = fake.calls();
  // The checks below pick calls by position: 0 is the cut, 1 the motion analysis, 2 the transform
  // and 3 the normalisation. ASSERT keeps them from reading past the end if a pass is missing.
  ASSERT_EQ(calls.size(), 4u) << "cut, two vidstab passes, normalisation";
  EXPECT_EQ(
      calls[0].arguments,
      QStringList({"-y", "-nostdin", "-ss", "5.000000", "-t", "20.000000", "-i",
                   sourcePath("a.mp4"), "-map", "0:v:0", "-an"}) +
          intermediateEncoderArguments() +
          QStringList({"-threads",
                       QString::number(clipBudget(JobScheduler::coreCount(), 1).encoderThreads),
                       "-movflags", "+faststart", segment}));
  // The transform pass encodes with the clip's share of the cores too.
  const QStringList transform = calls[2].arguments;
  ASSERT_TRUE(transform.contains("-threads"));
  EXPECT_EQ(transform[transform.indexOf("-threads") + 1],
            QString::number(clipBudget(JobScheduler::coreCount(), 1).encoderThreads));
  // The picture comes from the first input, the stabilised file, which already starts at the
  // segment. The second input is the source, sought to the same 5 s and limited to the same 20 s,
  // and supplies the sound, because the segment was cut with -an. If the two ranges differed,
  // picture and sound would drift apart.
  EXPECT_EQ(
      calls[3].arguments,
      QStringList(
          {"-y",   "-nostdin",
           "-t",   "20.000000",
           "-i",   stabilized,
           "-ss",  "5.000000",
           "-t",   "20.000000",
           "-i",   sourcePath("a.mp4"),
           "-vf",  "setpts=PTS/6.666667," + defaultFilterTail + "," + clipNumberOverlayFilter(1),
           "-map", "0:v:0",
           "-map", "1:a:0?",
           "-af",  "asetpts=PTS/6.666667,atempo=2.0,atempo=2.0,atempo=1.666667," + exactSoundTail,
           "-c:a", "aac",
           "-b:a", "192k"}) +
          encodingTail(settings) + QStringList{output});
  EXPECT_EQ(context.messages().first(),
            "Schneide Segment a.mp4 @ 5,00 s für 20,00 s -> segment_0001.mp4");
  EXPECT_EQ(context.messages().last(), "Normalisiere stabilisierten Clip -> clip_0001.mp4");
  EXPECT_EQ(context.progressTexts().first(), "Segment 1 von 1");
  EXPECT_EQ(context.progressTexts().last(), "Normalisiere Clip 1 von 1");

  // Consumed intermediate files are gone (the fake wrote them; vidstab's motion file too).
  EXPECT_FALSE(QFileInfo::exists(segment));
  EXPECT_FALSE(QFileInfo::exists(stabilized));
}

TEST_F(NormalizeWithFakeTest, ALargeSourceIsStabilizedAtTheSizeItsClipShows) {
  RecordingFakeFFmpeg fake(folder.path());
  RenderSettings settings = x264Settings();
  settings.stabilizationEnabled = true;
  settings.stabilizationAnchorEnabled = true;
  settings.faceNormalizationEnabled = true;
  // The static crop (the face lock is measured in face_lock_end_to_end_test).
  settings.faceTracking = false;
  // A 4K portrait phone clip, stored on its side: decoded upright as 2160 x 3840. The face crop,
  // measured on upright frames, is 1620 x 2880 and has to fit 1920 x 1080, so the frames are
  // scaled by 3/8 before the stabiliser sees them.
  SourceClip portrait = sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20);
  // The facts give the stored size and the rotation separately. The render has to swap the sides
  // itself: 3840 x 2160 turned by 90 degrees is worked on as 2160 x 3840.
  VideoStreamFacts picture;
  picture.storedSize = {3840, 2160};
  picture.rotationDegrees = 90;
  portrait.video.width = 3840;
  portrait.video.height = 2160;
  portrait.video.facts = MediaFacts{};
  portrait.video.facts->video = picture;
  Render render = renderOf({portrait});

  normalizeVideos(context, render.videos, render.project, settings, fullHd,
                  TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                  fixedFaceCrop(FaceCrop{270, 480, 1620, 2880, 0.3}));

  const std::vector<FFmpegCall> calls = fake.calls();
  ASSERT_EQ(calls.size(), 4u) << "cut, two vidstab passes, normalisation";
  const QStringList cut = calls[0].arguments;
  ASSERT_TRUE(cut.contains("-vf"));
  // The crop's height decides the scale: 2880 has to fit 1080, a factor of 0.375, which turns 2160
  // x 3840 into 810 x 1440. Scaling already in the cut spares both stabiliser passes the pixels
  // that the clip would not show.
  EXPECT_EQ(cut[cut.indexOf("-vf") + 1], "scale=810:1440");
  // The anchor region lies in the scaled, upright frame (810 x 1440)...
  const QStringList analysis = calls[1].arguments;
  // The region is centred in the scaled frame: 264 pixels stay free on the left and on the right
  // (264 + 282 + 264 = 810), with 468 above and 470 below. Had it been worked out from the
  // source's size, it would not lie in the middle of the frame the filter receives.
  EXPECT_EQ(analysis[analysis.indexOf("-vf") + 1],
            "crop=282:502:264:468,vidstabdetect=shakiness=5:accuracy=15:result=clip_0001.trf");
  // ... and so does the face crop the normalisation applies.
  const QStringList normalization = calls[3].arguments;
  // The measured crop is multiplied by the same 0.375 and brought to even numbers: the width of
  // 607.5 becomes 608, the left edge of 101.25 becomes 100, and 480 and 2880 become 180 and 1080.
  EXPECT_TRUE(normalization[normalization.indexOf("-vf") + 1].startsWith("crop=608:1080:100:180,"))
      << normalization.join(' ').toStdString();
  EXPECT_TRUE(
      context.messages().contains("Stabilisierung in Arbeitsgröße 810x1440 statt 2160x3840"));
}

TEST_F(NormalizeWithFakeTest, UnstabilizedFallbackNormalizesTheSegmentAndRemovesTheMotionFile) {
  // The first list names text that makes a call fail, the second text that makes it hang. Here the
  // transform and the simpler deshake filter both fail, so no stabilised picture can come about.
  RecordingFakeFFmpeg fake(folder.path(), {{"vidstabtransform", "deshake="}, {}});
  touch(folder.filePath("clip_0001.trf"));
  RenderSettings settings = x264Settings();
  settings.stabilizationEnabled = true;
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20)});

  normalizeVideos(context, render.videos, render.project, settings, fullHd,
                  TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                  unexpectedFaceAnalysis);

  const std::vector<FFmpegCall> calls = fake.calls();
  ASSERT_FALSE(calls.empty());
  // Argument 5 is the first input, after -y, -nostdin, -t and its value, and -i. It is the plain
  // segment here instead of the stabilised file, so the clip is still made, only unsteadied.
  EXPECT_EQ(calls.back().arguments[5], folder.filePath("segment_0001.mp4"));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("segment_0001.mp4")));
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("clip_0001.trf")));
}

TEST_F(NormalizeWithFakeTest, UnchangedClipsWithTheirFilesAreReusedWithoutAnyChild) {
  RecordingFakeFFmpeg fake(folder.path());
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20),
                            sourceClip(folder.path(), 2, sourcePath("b.mp4"), 30, 5, 20)});
  for (MiravelProjectClip &clip : render.project.clips) {
    clip.needsRender = false;
    touch(clip.normalizedClipPath);
  }
  // A copy taken before the render; the comparison at the end shows that reusing clips changes
  // nothing in the project.
  const MiravelProject before = render.project;

  for (const double transition : {0.5, 0.0}) {
    SCOPED_TRACE(transition);
    // Messages and progress pile up in a context, so each case gets a new one.
    RecordingJobContext caseContext;
    RenderSettings settings = x264Settings();
    settings.transitionLength = transition;

    const QStringList files = normalizeVideos(caseContext, render.videos, render.project, settings,
                                              fullHd, TestClipTools::trustingEveryClip(fake.path()),
                                              folder.path(), unexpectedFaceAnalysis)
                                  .clipFiles;

    EXPECT_EQ(files, (QStringList{before.clips[0].normalizedClipPath,
                                  before.clips[1].normalizedClipPath}));
    EXPECT_EQ(caseContext.messages(), (QStringList{"Cache verwendet: a.mp4 -> clip_0001.mp4",
                                                   "Cache verwendet: b.mp4 -> clip_0002.mp4"}));
    // With transitions, normalising takes 0.75 of the progress bar, without them 0.9, and the rest
    // is left for joining. Two clips share it evenly, which gives 0.375 and 0.75, or 0.45 and 0.9;
    // a reused clip moves the bar just as a rendered one does.
    const double share = transition > 0 ? 0.75 : 0.9;
    EXPECT_EQ(caseContext.progressValues(), (std::vector<double>{share / 2, share}));
  }
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_EQ(render.project, before);
}

TEST_F(NormalizeWithFakeTest, AClipMarkedRenderedWhoseFileIsGoneIsRenderedAgain) {
  RecordingFakeFFmpeg fake(folder.path());
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20)});
  // The mark alone must not be enough for reuse: no clip file exists in the folder, so the render
  // has to make it and may clear the mark only then.
  render.project.clips[0].needsRender = false;

  normalizeVideos(context, render.videos, render.project, x264Settings(), fullHd,
                  TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                  unexpectedFaceAnalysis);

  EXPECT_EQ(fake.calls().size(), 1u);
  EXPECT_FALSE(render.project.clips[0].needsRender);
  EXPECT_TRUE(QFileInfo::exists(render.project.clips[0].normalizedClipPath));
}

TEST_F(NormalizeWithFakeTest, AClipThatCannotBeCutIsSkippedAndTheOthersGoOn) {
  RecordingFakeFFmpeg fake(folder.path(), {{"b.mp4"}, {}});
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20),
                            sourceClip(folder.path(), 2, sourcePath("b.mp4"), 30, 5, 20),
                            sourceClip(folder.path(), 3, sourcePath("c.mp4"), 30, 5, 20)});

  const NormalizedClips normalized = normalizeVideos(
      context, render.videos, render.project, x264Settings(), fullHd,
      TestClipTools::trustingEveryClip(fake.path()), folder.path(), unexpectedFaceAnalysis);

  // The list is shorter than the project's clips, so its positions no longer match clip numbers.
  // The third clip keeps its own file name and moves up to second place.
  EXPECT_EQ(normalized.clipFiles, (QStringList{render.project.clips[0].normalizedClipPath,
                                               render.project.clips[2].normalizedClipPath}));
  EXPECT_EQ(normalized.skipped,
            (std::vector<SkippedSource>{{sourcePath("b.mp4"), "Schneiden fehlgeschlagen"}}));
  EXPECT_TRUE(
      context.messages().contains("Warnung: Übersprungen: b.mp4 (Schneiden fehlgeschlagen)"));
  EXPECT_FALSE(render.project.clips[0].needsRender);
  EXPECT_TRUE(render.project.clips[1].needsRender) << "a later re-render tries it again";
  EXPECT_FALSE(render.project.clips[2].needsRender);
}

TEST_F(NormalizeWithFakeTest, WhenNoClipCanBeCutTheFirstFailureNamesItsStep) {
  // Every call carries -i, so both clips fail. Skipping them would leave an empty film, and the
  // render is refused with the first clip's error instead.
  RecordingFakeFFmpeg fake(folder.path(), {{"-i"}, {}});
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20),
                            sourceClip(folder.path(), 2, sourcePath("b.mp4"), 30, 5, 20)});

  try {
    normalizeVideos(context, render.videos, render.project, x264Settings(), fullHd,
                    TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                    unexpectedFaceAnalysis);
    ADD_FAILURE() << "a film without clips was not refused";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error, VideoProcessingError::ffmpegFailed(
                         "Normalisieren von a.mp4",
                         QString::fromLatin1(RecordingFakeFFmpeg::failureOutput) + "\n"));
  }
  EXPECT_EQ(fake.calls().size(), 2u) << "every clip was tried";
}

TEST_F(NormalizeWithFakeTest, FailingStepsOfTheStabilizedRouteAreNamed) {
  // The text decides which call fails: -map already occurs in the cut, while setpts= first appears
  // in the normalisation. The same work has another step name here than on the direct route, where
  // it is called after the source file.
  const std::pair<QString, QString> cases[] = {
      {"-map", "Segment schneiden a.mp4"},
      {"setpts=", "Normalisieren Clip 1"},
  };
  for (const auto &[failing, step] : cases) {
    SCOPED_TRACE(step.toStdString());
    // Each case has its own folder, so neither clip files nor logged calls from the previous case
    // can influence it.
    QTemporaryDir caseFolder;
    RecordingJobContext caseContext;
    RecordingFakeFFmpeg fake(caseFolder.path(), {{failing}, {}});
    RenderSettings settings = x264Settings();
    settings.stabilizationEnabled = true;
    Render render = renderOf({sourceClip(caseFolder.path(), 1, sourcePath("a.mp4"), 30, 5, 20)});
    try {
      normalizeVideos(caseContext, render.videos, render.project, settings, fullHd,
                      TestClipTools::trustingEveryClip(fake.path()), caseFolder.path(),
                      unexpectedFaceAnalysis);
      ADD_FAILURE() << "the failing step was not reported";
    } catch (const VideoProcessingError &error) {
      EXPECT_EQ(error.kind(), VideoProcessingError::Kind::ffmpegFailed);
      EXPECT_EQ(error.first(), step);
    }
  }
}

TEST_F(NormalizeWithFakeTest, FaceCropIsMeasuredOnTheSegmentAndPutFirst) {
  RecordingFakeFFmpeg fake(folder.path());
  RenderSettings settings = x264Settings();
  settings.faceNormalizationEnabled = true;
  // The static crop (the face lock is measured in face_lock_end_to_end_test).
  settings.faceTracking = false;
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 60, 50, 20)});
  QString analysedSource;
  double analysedStart = -1;
  double analysedLength = -1;
  // Notes what it is asked to analyse. The start has to be 40 and not the stored 50: the analysis
  // must see the corrected segment, or the crop would be measured on frames that are not in the
  // clip.
  const FaceCropDetector detector = [&](JobScheduler &, const QString &source, double start,
                                        double length, VideoDimensions target, double ratio,
                                        const SharedCancellationToken &) {
    analysedSource = source;
    analysedStart = start;
    analysedLength = length;
    EXPECT_EQ(target, fullHd);
    EXPECT_EQ(ratio, 0.28);
    return std::optional<FaceCrop>(FaceCrop{560, 40, 800, 1000, 0.2849});
  };

  normalizeVideos(context, render.videos, render.project, settings, fullHd,
                  TestClipTools::trustingEveryClip(fake.path()), folder.path(), detector);

  EXPECT_EQ(analysedSource, sourcePath("a.mp4"));
  EXPECT_EQ(analysedStart, 40);
  EXPECT_EQ(analysedLength, 20);
  // Argument 9 is the value of -vf, after -y, -nostdin, the pairs for -ss, -t and -i, and -vf
  // itself. The crop is given as x, y, width, height but written width first; the share of 0.2849
  // is shown as 28 percent.
  EXPECT_TRUE(fake.calls().at(0).arguments.at(9).startsWith("crop=800:1000:560:40,setpts="));
  EXPECT_EQ(context.messages(), (QStringList{"Gesichtsanalyse: a.mp4",
                                             "Face Crop Clip 1: crop=800x1000+560+40, Gesicht 28%",
                                             "Normalisiere a.mp4 -> clip_0001.mp4"}));
  EXPECT_EQ(context.progressTexts().first(), "Gesichtsanalyse 1 von 1");
}

TEST_F(NormalizeWithFakeTest, NoFaceRendersWithoutCropAndAnAnalysisErrorEndsTheRender) {
  RecordingFakeFFmpeg fake(folder.path());
  RenderSettings settings = x264Settings();
  settings.faceNormalizationEnabled = true;
  // The static crop (the face lock is measured in face_lock_end_to_end_test).
  settings.faceTracking = false;
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20)});

  normalizeVideos(context, render.videos, render.project, settings, fullHd,
                  TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                  fixedFaceCrop(std::nullopt));

  EXPECT_TRUE(fake.calls().at(0).arguments.at(9).startsWith("setpts="));
  EXPECT_TRUE(context.messages().contains(
      "Kein Gesicht in Clip 1 erkannt. Render ohne Face-Normalisierung."));

  // The first render cleared the mark and left a clip file. Without setting it again the clip
  // would be reused and the failing detector would not run at all.
  render.project.clips[0].needsRender = true;
  const FaceCropDetector failing = [](JobScheduler &, const QString &, double, double,
                                      VideoDimensions, double,
                                      const SharedCancellationToken &) -> std::optional<FaceCrop> {
    throw FileSystemError("Die Datei a.mp4 konnte nicht gelesen werden.");
  };
  EXPECT_THROW(normalizeVideos(context, render.videos, render.project, settings, fullHd,
                               TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                               failing),
               FileSystemError);
  // Still the one call from the first render: the analysis comes before the encoding, so its error
  // ends the render with nothing newly written.
  EXPECT_EQ(fake.calls().size(), 1u);
}

TEST_F(NormalizeWithFakeTest, FaceAnalysisIsSkippedForReusedClipsAndWhenSwitchedOff) {
  RecordingFakeFFmpeg fake(folder.path());
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20),
                            sourceClip(folder.path(), 2, sourcePath("b.mp4"), 30, 5, 20)});
  render.project.clips[0].needsRender = false;
  touch(render.project.clips[0].normalizedClipPath);
  int calls = 0;
  RenderSettings settings = x264Settings();
  settings.faceNormalizationEnabled = true;
  // The static crop (the face lock is measured in face_lock_end_to_end_test).
  settings.faceTracking = false;

  normalizeVideos(context, render.videos, render.project, settings, fullHd,
                  TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                  fixedFaceCrop(std::nullopt, &calls));
  // Two clips but one analysis, since the first clip is reused from its file.
  EXPECT_EQ(calls, 1);

  settings.faceNormalizationEnabled = false;
  // Marked again so that the clip is really rendered; the unchanged counter then shows that the
  // switch prevents the analysis, not the reuse.
  render.project.clips[1].needsRender = true;
  normalizeVideos(context, render.videos, render.project, settings, fullHd,
                  TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                  fixedFaceCrop(std::nullopt, &calls));
  EXPECT_EQ(calls, 1);
}

TEST_F(NormalizeWithFakeTest, CancellationStopsBeforeTheNextClip) {
  RecordingFakeFFmpeg fake(folder.path());
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20)});
  context.cancel();

  // Cancelled before the start, so the render must end with an exception rather than return an
  // empty result, with no ffmpeg started and the clip still marked.
  EXPECT_THROW(normalizeVideos(context, render.videos, render.project, x264Settings(), fullHd,
                               TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                               unexpectedFaceAnalysis),
               VideoProcessingError);
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_TRUE(render.project.clips[0].needsRender);
}

// A re-render works in the cache it continues: a clip stopped after its segment was cut must not
// leave that segment there for a later render to find under the name it writes.
TEST_F(NormalizeWithFakeTest, AClipStoppedAfterItsCutLeavesNoSegmentBehind) {
  RecordingFakeFFmpeg fake(folder.path(), {{}, {"vidstabdetect"}});
  RenderSettings settings = x264Settings();
  settings.stabilizationEnabled = true;
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20)});
  // Cancels when the hanging child prints its text, so the moment is fixed by the child's progress
  // and not by a timer: the cut is finished and the motion analysis is running.
  context.cancelOnOutput(QString::fromLatin1(RecordingFakeFFmpeg::hangOutput));

  EXPECT_THROW(normalizeVideos(context, render.videos, render.project, settings, fullHd,
                               TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                               unexpectedFaceAnalysis),
               VideoProcessingError);

  ASSERT_EQ(fake.calls().size(), 2u) << "the cut, then the stopped motion analysis";
  EXPECT_FALSE(QFileInfo::exists(folder.filePath("segment_0001.mp4")));
  EXPECT_TRUE(render.project.clips[0].needsRender);
}

TEST_F(NormalizeWithFakeTest, CancellingDuringACutEndsWithTheCancellationAndNoChildLeft) {
  RecordingFakeFFmpeg fake(folder.path(), {{}, {"-map"}});
  RenderSettings settings = x264Settings();
  settings.stabilizationEnabled = true;
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20)});
  context.cancelOnOutput(QString::fromLatin1(RecordingFakeFFmpeg::hangOutput));

  try {
    normalizeVideos(context, render.videos, render.project, settings, fullHd,
                    TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                    unexpectedFaceAnalysis);
    ADD_FAILURE() << "the cancelled clip was finished";
  } catch (const VideoProcessingError &error) {
    // The stopped ffmpeg also ends without success, but that must not be reported as a failed step
    // or lead to the clip being skipped.
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::cancelled);
  }

  EXPECT_FALSE(context.service().hasRunningProcess());
  EXPECT_EQ(fake.calls().size(), 1u);
  EXPECT_TRUE(render.project.clips[0].needsRender);
}

TEST_F(NormalizeWithFakeTest, AProjectWithFewerClipsThanVideosIsRefused) {
  RecordingFakeFFmpeg fake(folder.path());
  Render render = renderOf({sourceClip(folder.path(), 1, sourcePath("a.mp4"), 30, 5, 20)});
  // Two videos now face one project clip. Since they are paired by position, the second would have
  // no clip to write to, so the render is refused before the first ffmpeg call.
  render.videos.push_back(render.videos.front());

  EXPECT_THROW(normalizeVideos(context, render.videos, render.project, x264Settings(), fullHd,
                               TestClipTools::trustingEveryClip(fake.path()), folder.path(),
                               unexpectedFaceAnalysis),
               VideoProcessingError);
  EXPECT_TRUE(fake.calls().empty());
}

class NormalizeWithFFmpegTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(TestMedia::toolPath("ffmpeg").isEmpty());
    // Small values keep the real encodes short: 2 s of source become a 1 s clip of 15 frames, so
    // the picture runs at double speed unless a test changes these lengths.
    settings.segmentLength = 2;
    settings.targetClipLength = 1;
    settings.fps = 15;
  }

  QTemporaryDir folder;
  RecordingJobContext context;
  RenderSettings settings = x264Settings();
  const VideoDimensions target{160, 90};
};

TEST_F(NormalizeWithFFmpegTest, DirectRouteGivesClipsOfOneShape) {
  settings.removeAudio = false;
  const QString landscape =
      TestMedia::makeVideo(folder.filePath("landscape.mp4"), 4, 160, 120, 30, true);
  const QString portrait = TestMedia::makeVideo(folder.filePath("portrait.mp4"), 3, 120, 160, 25);
  const QString shortOne =
      TestMedia::makeVideo(folder.filePath("short.mp4"), 1, 160, 120, 30, true);
  // The short source is slowed down: its whole second of material is stretched to the target.
  settings.targetClipLength = 2;
  // With a target of 2 s, the first two clips play 2 s at normal speed and the third stretches its
  // single second at a factor of 0.5. The sources differ in shape, frame rate and sound, and the
  // clips still have to match.
  Render render = renderOf({sourceClip(folder.path(), 1, landscape, 4, 1, 2),
                            sourceClip(folder.path(), 2, portrait, 3, 0.5, 2),
                            sourceClip(folder.path(), 3, shortOne, 1, 0, 1)});

  const QStringList files =
      normalizeVideos(context, render.videos, render.project, settings, target,
                      TestClipTools::checkingEveryClip(TestMedia::toolPath("ffmpeg")),
                      folder.path(), unexpectedFaceAnalysis)
          .clipFiles;

  ASSERT_EQ(files.size(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i].toStdString());
    const TestMedia::MediaInfo facts = TestMedia::probe(files[i]);
    // Allows one frame at 15 fps plus 30 ms, together just under 0.1 s.
    EXPECT_NEAR(facts.durationSeconds, 2.0, 1.0 / 15 + 0.03);
    EXPECT_EQ(facts.width, 160);
    EXPECT_EQ(facts.height, 90);
    EXPECT_DOUBLE_EQ(facts.framesPerSecond, 15);
    // Sources with sound keep it; the silent portrait source gets none.
    EXPECT_EQ(facts.hasAudio, i != 1);
  }
}

TEST_F(NormalizeWithFFmpegTest, StabilizedRouteKeepsSoundAndIntermediatesWhenAsked) {
  settings.removeAudio = false;
  settings.stabilizationEnabled = true;
  settings.keepIntermediateClips = true;
  settings.burnInClipNumbers = true;
  const QString source = TestMedia::makeVideo(folder.filePath("a.mp4"), 3, 160, 120, 30, true);
  Render render = renderOf({sourceClip(folder.path(), 1, source, 3, 0.5, 2)});

  const QStringList files =
      normalizeVideos(context, render.videos, render.project, settings, target,
                      TestClipTools::checkingEveryClip(TestMedia::toolPath("ffmpeg")),
                      folder.path(), unexpectedFaceAnalysis)
          .clipFiles;

  const TestMedia::MediaInfo facts = TestMedia::probe(files.at(0));
  EXPECT_NEAR(facts.durationSeconds, 1.0, 1.0 / 15 + 0.03);
  EXPECT_EQ(facts.width, 160);
  EXPECT_EQ(facts.height, 90);
  EXPECT_TRUE(facts.hasAudio);
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("segment_0001.mp4")));
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("stabilized_0001.mp4")));
  // If stabilising fails, the render still delivers a clip. The absence of warnings is what shows
  // that the stabilised route really went through.
  for (const QString &line : context.messages()) {
    EXPECT_FALSE(line.startsWith("Warnung: ")) << line.toStdString();
  }
}

TEST_F(NormalizeWithFFmpegTest, AShakyPortraitClipIsStabilizedUprightAtTheClipsSize) {
  settings.stabilizationEnabled = true;
  settings.stabilizationAnchorEnabled = true;
  settings.keepIntermediateClips = true;
  // A shaking 320 x 180 picture, stored on its side as phones store portrait clips.
  const QString stored = folder.filePath("stored.mp4");
  // The 320x180 window moves inside a 400x240 picture: x runs from 10 to 70 where 80 is the limit,
  // y from 10 to 50 where 60 is. The shake therefore does not run into the edge and stays an even
  // swing.
  TestMedia::runFFmpeg({"-f", "lavfi", "-i",
                        "testsrc2=size=400x240:rate=30:duration=2,"
                        "crop=320:180:x='40+30*sin(2*PI*t*3)':y='30+20*sin(2*PI*t*2)'",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", stored});
  const QString source = folder.filePath("portrait.mp4");
  TestMedia::runFFmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90", source});
  SourceClip portrait = sourceClip(folder.path(), 1, source, 2, 0, 2);
  // The rotation is stored as metadata beside unturned pixels, so it has to be probed; the helper
  // leaves the facts empty.
  portrait.video.facts = probeMedia(context, TestMedia::toolPath("ffprobe"), source);
  Render render = renderOf({portrait});
  const VideoDimensions portraitTarget{90, 160};

  const QStringList files =
      normalizeVideos(context, render.videos, render.project, settings, portraitTarget,
                      TestClipTools::checkingEveryClip(TestMedia::toolPath("ffmpeg")),
                      folder.path(), unexpectedFaceAnalysis)
          .clipFiles;

  const TestMedia::MediaInfo segment = TestMedia::probe(folder.filePath("segment_0001.mp4"));
  // Upright, the source is 180 x 320, and the clip shows it at 90 x 160, so the segment is already
  // halved when it is cut.
  EXPECT_EQ(segment.width, 90);
  EXPECT_EQ(segment.height, 160);
  const TestMedia::MediaInfo clip = TestMedia::probe(files.at(0));
  EXPECT_EQ(clip.width, 90);
  EXPECT_EQ(clip.height, 160);
  // The filter is given a bare file name for its motion data, so finding the file here also shows
  // that ffmpeg ran with the working folder as its current directory.
  EXPECT_TRUE(QFileInfo::exists(folder.filePath("clip_0001.trf")));
  for (const QString &line : context.messages()) {
    EXPECT_FALSE(line.startsWith("Warnung: ") || line.startsWith("Fallback: "))
        << line.toStdString();
  }
}

namespace {

// The width and height of the white figure in a frame (its pixels brighter than mid-grey).
std::pair<int, int> whiteFigureSize(const PictureSamples::RgbFrame &frame) {
  // The bounds start inside out, so the first bright pixel sets all four. With no bright pixel the
  // size comes out negative, -160 by -90 for a 160x90 frame, and a comparison with a real size
  // fails. Testing green alone is enough for a white figure on black.
  int left = frame.width, right = -1, top = frame.height, bottom = -1;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (frame.at(x, y)[1] > 128) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  return {right - left + 1, bottom - top + 1};
}

} // namespace

TEST_F(NormalizeWithFFmpegTest, EveryClipsSoundIsStereo48kHzAndExactlyAsLongAsItsPicture) {
  settings.removeAudio = false;
  // 1.5 s at 15 fps is 22.5 frames: the picture is filled up to 23 frames, and so is the sound.
  settings.targetClipLength = 1.5;
  const QString ffprobe = TestMedia::toolPath("ffprobe");
  const QString mono =
      SoundSamples::makeBeepVideo(folder.filePath("mono.mp4"), 2, 30, 0.8, {44100, 1});
  const QString surround =
      SoundSamples::makeBeepVideo(folder.filePath("surround.mp4"), 2, 30, 0.8, {48000, 6});
  // Made with 0 sound channels. The clip still has to carry a stereo track of full length, only
  // without a beep, so that all clips can be joined with the same streams.
  const QString silent =
      SoundSamples::makeBeepVideo(folder.filePath("silent.mp4"), 2, 30, 0.8, {48000, 0});
  for (const bool stabilized : {false, true}) {
    SCOPED_TRACE(stabilized ? "stabilised" : "direct");
    settings.stabilizationEnabled = stabilized;
    settings.stabilizationMethod = StabilizationMethod::deshake;
    // Built anew for each route, since the first render clears the marks and the second would
    // otherwise reuse its clips.
    Render render = renderOf({sourceClip(folder.path(), 1, mono, 2, 0, 2),
                              sourceClip(folder.path(), 2, surround, 2, 0, 2),
                              sourceClip(folder.path(), 3, silent, 2, 0, 2)});
    for (VideoFile &video : render.videos) {
      video.facts = probeMedia(context, ffprobe, video.path);
    }

    const QStringList files =
        normalizeVideos(context, render.videos, render.project, settings, target,
                        TestClipTools::checkingEveryClip(TestMedia::toolPath("ffmpeg")),
                        folder.path(), unexpectedFaceAnalysis)
            .clipFiles;

    ASSERT_EQ(files.size(), 3);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(files[i].toStdString());
      const SoundSamples::SoundStream sound = SoundSamples::soundStream(files[i]);
      EXPECT_EQ(sound.sampleRate, 48000);
      EXPECT_EQ(sound.channels, 2);
      EXPECT_NEAR(SoundSamples::pictureSeconds(files[i]), 23.0 / 15, 1e-3);
      // 23 frames at 15 fps last 1.5333 s, which is 73600 samples at 48 kHz. The tolerance of 1 ms
      // is far below one frame, so sound cut at 1.5 s would be caught.
      EXPECT_NEAR(sound.durationSeconds, 23.0 / 15, 1e-3);
      // The 2 s segment is played in 1.5 s: the beep at 0.8 s sounds at 0.6 s.
      const std::vector<double> beeps =
          SoundSamples::beepStarts(SoundSamples::decodedSound(files[i]));
      if (i == 2) {
        EXPECT_TRUE(beeps.empty());
      } else {
        ASSERT_EQ(beeps.size(), 1u);
        EXPECT_NEAR(beeps[0], 0.6, 0.02);
      }
    }
  }
}

TEST_F(NormalizeWithFFmpegTest, HdrSourcesComeOutAsAStraightConversionToBt709) {
  settings.segmentLength = 1;
  for (const QString transfer : {"arib-std-b67", "smpte2084"}) {
    SCOPED_TRACE(transfer.toStdString());
    const QString source =
        PictureSamples::makeHdrBars(folder.filePath(transfer + ".mp4"), transfer);
    SourceClip sourceClipOfBars = sourceClip(folder.path(), 1, source, 2, 0.5, 1);
    sourceClipOfBars.video.facts = probeMedia(context, TestMedia::toolPath("ffprobe"), source);
    // Each transfer writes a clip of its own, so the second round does not overwrite the first
    // one's picture.
    sourceClipOfBars.clip.normalizedClipPath = folder.filePath(transfer + "_clip.mp4");
    Render render = renderOf({sourceClipOfBars});

    const QStringList files =
        normalizeVideos(context, render.videos, render.project, settings, target,
                        TestClipTools::checkingEveryClip(TestMedia::toolPath("ffmpeg")),
                        folder.path(), unexpectedFaceAnalysis)
            .clipFiles;

    // The reference maps the picture's light as it is, without any tone curve: the bars lie
    // within SDR white, where tone mapping must leave them alone.
    const std::vector<std::array<int, 3>> reference =
        PictureSamples::upperBars(PictureSamples::firstFrame(
            source, target.width, target.height,
            "zscale=tin=" + transfer +
                ":pin=bt2020:min=bt2020nc:t=bt709:p=bt709:m=bt709:r=tv:npl=203"));
    const std::vector<std::array<int, 3>> clip = PictureSamples::upperBars(
        PictureSamples::firstFrame(files.at(0), target.width, target.height));
    // Compares bar by bar and channel by channel; a difference of up to 8 in 255 steps leaves room
    // for encoding and scaling losses.
    for (std::size_t bar = 0; bar < reference.size(); ++bar) {
      for (int channel = 0; channel < 3; ++channel) {
        EXPECT_NEAR(clip[bar][channel], reference[bar][channel], 8)
            << "bar " << bar << " channel " << channel;
      }
    }
    // Not washed out: white stays bright, green stays green.
    EXPECT_GT(clip[0][1], 170);
    // Bar 3 is the green one: its green has to exceed its red by more than 120. Reading HDR
    // colours as BT.709 would pull the two closer together.
    EXPECT_GT(clip[3][1] - clip[3][0], 120);
  }
}

TEST_F(NormalizeWithFFmpegTest, HdrWhiteComesOutAsVideoWhiteAndMidGreyAsItWas) {
  settings.segmentLength = 1;
  for (const QString transfer : {"arib-std-b67", "smpte2084"}) {
    SCOPED_TRACE(transfer.toStdString());
    const QString source =
        PictureSamples::makeHdrWhites(folder.filePath(transfer + "_whites.mp4"), transfer);
    SourceClip sourceClipOfWhites = sourceClip(folder.path(), 1, source, 1, 0, 1);
    sourceClipOfWhites.video.facts = probeMedia(context, TestMedia::toolPath("ffprobe"), source);
    sourceClipOfWhites.clip.normalizedClipPath = folder.filePath(transfer + "_whites_clip.mp4");
    Render render = renderOf({sourceClipOfWhites});

    const QStringList files =
        normalizeVideos(context, render.videos, render.project, settings, target,
                        TestClipTools::checkingEveryClip(TestMedia::toolPath("ffmpeg")),
                        folder.path(), unexpectedFaceAnalysis)
            .clipFiles;

    // The three panels fill the middle third of the 160 x 90 clip, side by side.
    const PictureSamples::RgbFrame frame =
        PictureSamples::firstFrame(files.at(0), target.width, target.height);
    // Each panel is about 53 pixels wide, so x = 27, 80 and 133 hit their middles, and y = 45 is
    // half the height. Sampling there keeps clear of the blurred edges between the panels.
    const std::array<int, 3> grey = frame.at(27, 45);
    const std::array<int, 3> white = frame.at(80, 45);
    const std::array<int, 3> peak = frame.at(133, 45);
    for (int channel = 0; channel < 3; ++channel) {
      EXPECT_NEAR(grey[channel], 128, 4) << "mid grey, channel " << channel;
      EXPECT_GE(white[channel], 250) << "SDR white, channel " << channel;
      // Light far above SDR white has to end at white as well. SDR white must not be pushed down
      // to make room for it, hence the same limit for both panels.
      EXPECT_GE(peak[channel], 250) << "brightest light, channel " << channel;
    }
  }
}

TEST_F(NormalizeWithFFmpegTest, AnAnamorphicSourceKeepsItsSquareSquare) {
  // A 16:9 picture with a white square, stored as PAL camcorders store it: squeezed into fewer,
  // wider pixels (sample aspect ratio 64:45).
  const QString source = folder.filePath("anamorphic.mp4");
  TestMedia::runFFmpeg({"-f", "lavfi", "-i", "color=black:s=228x128:d=2:r=25", "-vf",
                        "drawbox=x=82:y=32:w=64:h=64:color=white:t=fill,scale=160:128,setsar=64/45",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", source});
  SourceClip anamorphic = sourceClip(folder.path(), 1, source, 2, 0, 2);
  anamorphic.video.facts = probeMedia(context, TestMedia::toolPath("ffprobe"), source);
  // Makes sure that ffmpeg really stored the pixel shape; with square pixels the test would pass
  // without checking anything.
  ASSERT_EQ(anamorphic.video.facts->video->sampleAspectNumerator, 64);
  Render render = renderOf({anamorphic});

  const QStringList files =
      normalizeVideos(context, render.videos, render.project, settings, target,
                      TestClipTools::checkingEveryClip(TestMedia::toolPath("ffmpeg")),
                      folder.path(), unexpectedFaceAnalysis)
          .clipFiles;

  const auto [width, height] =
      whiteFigureSize(PictureSamples::firstFrame(files.at(0), target.width, target.height));
  // The 64 pixel square in a height of 128 becomes 45 in a height of 90. Stored, it is about 45
  // pixels wide and 64 high; without the squaring step it would come out about 32 wide and 45
  // high, so the comparison of width and height catches a missing correction.
  EXPECT_NEAR(height, 45, 2);
  EXPECT_NEAR(width, height, 2);
}
