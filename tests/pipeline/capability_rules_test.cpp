/*
 * Checks how applyVideoCapabilityRules adapts or rejects render settings according to the filters
 * an ffmpeg build lists. A test writes a shell script that stands in for ffmpeg, passes its path
 * along with settings and a RecordingJobContext, and then reads the results: the settings, which
 * the call changes in place, the recorded messages and warnings, and the mark file that shows
 * whether the script ran. Expected texts are compared in full, so a change of wording in the rules
 * has to be repeated here.
 */
#include "pipeline/CapabilityRules.h"
#include "tools/VideoProcessingError.h"

#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString vidstabWarning = QStringLiteral("VidStab ist in diesem ffmpeg nicht verfügbar. "
                                              "Miravel nutzt automatisch Deshake als Fallback.");
const QString deshakeWarning = QStringLiteral("Deshake wurde in ffmpeg nicht gefunden. Der Render "
                                              "kann bei aktivierter Stabilisierung fehlschlagen.");
const QString clipNumbersLine = QStringLiteral("Clipnummern: Einblendung unten links aktiv.");

// A fake ffmpeg whose filter list names `filters` and that leaves a mark when it is asked.
class FakeFFmpeg {
public:
  // The script ignores its arguments, so any call creates the mark and prints the same list. The
  // echoed lines imitate rows of `ffmpeg -filters`: flags, name, kinds of input and output,
  // description.
  explicit FakeFFmpeg(const QStringList &filters) {
    QString body = QStringLiteral("touch '%1'\n").arg(markPath());
    for (const QString &filter : filters) {
      body += QStringLiteral("echo ' T.C %1  V->V  A filter.'\n").arg(filter);
    }
    path_ = TestMedia::writeScript(folder_.filePath(QStringLiteral("ffmpeg")), body);
  }
  const QString &path() const { return path_; }
  bool wasAsked() const { return QFileInfo::exists(markPath()); }

private:
  QString markPath() const { return folder_.filePath(QStringLiteral("asked")); }
  // Holds the script and the mark. Both disappear with this object, so a new FakeFFmpeg starts out
  // as not asked.
  QTemporaryDir folder_;
  QString path_;
};

// The strength is fixed at strong, which the expected log lines show as "Stark".
RenderSettings settingsWith(bool stabilization, StabilizationMethod method, bool clipNumbers) {
  RenderSettings settings;
  settings.stabilizationEnabled = stabilization;
  settings.stabilizationMethod = method;
  settings.stabilizationStrength = StabilizationStrength::strong;
  settings.burnInClipNumbers = clipNumbers;
  return settings;
}

// The order matters because tests cut this list with mid(): mid(0, 2) leaves just the two vidstab
// filters, mid(0, 3) leaves out only drawtext.
const QStringList allFilters{QStringLiteral("vidstabdetect"), QStringLiteral("vidstabtransform"),
                             QStringLiteral("deshake"), QStringLiteral("drawtext")};

} // namespace

TEST(CapabilityRules, AsksNothingWhenNeitherStabilisationNorClipNumbersAreWanted) {
  FakeFFmpeg ffmpeg(allFilters);
  RecordingJobContext context;
  RenderSettings settings = settingsWith(false, StabilizationMethod::vidstab, false);
  const RenderSettings before = settings;

  applyVideoCapabilityRules(context, settings, ffmpeg.path());

  // A missing mark proves that no process was started at all, not merely that its answer was
  // ignored.
  EXPECT_FALSE(ffmpeg.wasAsked());
  EXPECT_EQ(settings, before);
  EXPECT_TRUE(context.messages().isEmpty());
}

TEST(CapabilityRules, ResolvesTheStabilisationMethodByWhatTheBuildOffers) {
  struct Case {
    const char *name;
    QStringList filters;
    StabilizationMethod requested;
    StabilizationMethod resolved;
    QString warning;
  };
  // Vidstab needs both its filters: with vidstabdetect alone the method becomes deshake. That
  // switch happens even when deshake is missing too, and then only the vidstab warning is
  // expected. A requested deshake stays in place either way; a missing filter just adds a warning.
  const std::vector<Case> cases{
      {"vidstab available",
       allFilters,
       StabilizationMethod::vidstab,
       StabilizationMethod::vidstab,
       {}},
      {"only half of vidstab",
       {QStringLiteral("vidstabdetect"), QStringLiteral("deshake")},
       StabilizationMethod::vidstab,
       StabilizationMethod::deshake,
       vidstabWarning},
      {"no stabiliser at all",
       {},
       StabilizationMethod::vidstab,
       StabilizationMethod::deshake,
       vidstabWarning},
      {"deshake available",
       {QStringLiteral("deshake")},
       StabilizationMethod::deshake,
       StabilizationMethod::deshake,
       {}},
      {"deshake missing", allFilters.mid(0, 2), StabilizationMethod::deshake,
       StabilizationMethod::deshake, deshakeWarning},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    FakeFFmpeg ffmpeg(testCase.filters);
    RecordingJobContext context;
    RenderSettings settings = settingsWith(true, testCase.requested, false);

    applyVideoCapabilityRules(context, settings, ffmpeg.path());

    EXPECT_EQ(settings.stabilizationMethod, testCase.resolved);
    // A warning shows up twice: bare in warnings() and, prefixed with "Warnung: ", in messages(),
    // ahead of the line naming the method. So "only half of vidstab" expects two messages and
    // "vidstab available" expects one.
    QStringList expectedLog;
    if (!testCase.warning.isEmpty()) {
      expectedLog << QStringLiteral("Warnung: ") + testCase.warning;
      EXPECT_EQ(context.warnings(), QStringList{testCase.warning});
    } else {
      EXPECT_TRUE(context.warnings().isEmpty());
    }
    expectedLog << QStringLiteral("Stabilisierung: ") + rawValue(testCase.resolved) +
                       QStringLiteral(", Stark");
    EXPECT_EQ(context.messages(), expectedLog);
  }
}

TEST(CapabilityRules, ClipNumbersWithoutDrawtextFailBeforeAnythingIsRendered) {
  // Drops drawtext but keeps the stabilisers, so the missing text filter is the only thing left to
  // complain about.
  FakeFFmpeg ffmpeg(allFilters.mid(0, 3));
  RecordingJobContext context;
  RenderSettings settings = settingsWith(true, StabilizationMethod::vidstab, true);
  try {
    applyVideoCapabilityRules(context, settings, ffmpeg.path());
    FAIL() << "no error";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error, VideoProcessingError::invalidSettings(QStringLiteral(
                         "Clipnummern können nicht eingeblendet werden, weil dieser ffmpeg-Build "
                         "den Filter drawtext nicht enthält.")));
  }
  // Stabilisation is wanted and available, yet its line must not be logged: the drawtext check has
  // to fail before anything is announced.
  EXPECT_TRUE(context.messages().isEmpty());
}

TEST(CapabilityRules, ClipNumbersAloneAreAnnouncedAfterTheStabilisationLine) {
  FakeFFmpeg ffmpeg(allFilters);
  RecordingJobContext onlyNumbers;
  RenderSettings numbers = settingsWith(false, StabilizationMethod::vidstab, true);
  applyVideoCapabilityRules(onlyNumbers, numbers, ffmpeg.path());
  EXPECT_TRUE(ffmpeg.wasAsked());
  EXPECT_EQ(onlyNumbers.messages(), QStringList{clipNumbersLine});

  RecordingJobContext both;
  RenderSettings settings = settingsWith(true, StabilizationMethod::deshake, true);
  applyVideoCapabilityRules(both, settings, ffmpeg.path());
  EXPECT_EQ(
      both.messages(),
      (QStringList{QStringLiteral("Stabilisierung: Deshake (Fallback), Stark"), clipNumbersLine}));
}

TEST(CapabilityRules, CaptionsWithoutDrawtextFailBeforeAnythingIsRendered) {
  FakeFFmpeg ffmpeg(allFilters.mid(0, 3));
  RecordingJobContext context;
  RenderSettings settings = settingsWith(false, StabilizationMethod::vidstab, false);
  // Stabilisation and clip numbers are both off, so the caption mode alone must make the rules
  // query ffmpeg.
  settings.captionMode = CaptionMode::date;
  try {
    applyVideoCapabilityRules(context, settings, ffmpeg.path());
    FAIL() << "no error";
  } catch (const VideoProcessingError &error) {
    EXPECT_TRUE(ffmpeg.wasAsked());
    EXPECT_EQ(error, VideoProcessingError::invalidSettings(QStringLiteral(
                         "Beschriftungen können nicht eingeblendet werden, weil dieser "
                         "ffmpeg-Build den Filter drawtext nicht enthält.")));
  }
}
