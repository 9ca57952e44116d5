/*
 * Checks the functions that turn numbers, progress, settings and clips into the texts and paths
 * the window shows, without building a widget. The longer tests walk a table of inputs and
 * expected results and add the input to the failure message, so that a failing row can be told
 * from the others.
 */
#include "WidgetTestEnvironment.h"

#include "ui/ClipListModel.h"
#include "ui/FilePanels.h"
#include "ui/FormattedNumber.h"
#include "ui/TimeLeft.h"

#include <QDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Fixed locales keep the expected separators independent of the machine's own language settings.
const QLocale german(QLocale::German, QLocale::Germany);
const QLocale english(QLocale::English, QLocale::UnitedStates);

TEST(FormattedNumber, WritesAtMostTwoFractionDigitsInTheLocale) {
  const struct {
    double value;
    const char *german;
    const char *english;
  } cases[] = {
      {2, "2", "2"},
      {20, "20", "20"},
      {2.5, "2,5", "2.5"},
      {1.25, "1,25", "1.25"},
      {0.1, "0,1", "0.1"},
      {0, "0", "0"},
      {-0.6, "-0,6", "-0.6"},
      {12.345678, "12,35", "12.35"},
      // Ties go to the even digit, decided on the decimal text, not on the binary expansion.
      {0.125, "0,12", "0.12"},
      {0.135, "0,14", "0.14"},
      // Not whole, so one fraction digit stays even when rounding reaches a whole number.
      {2.999, "3,0", "3.0"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(formattedNumber(c.value, german), QString::fromUtf8(c.german)) << c.value;
    EXPECT_EQ(formattedNumber(c.value, english), QString::fromUtf8(c.english)) << c.value;
  }
}

// Here too a tie goes to the even digit: 61.25 lies between 61,2 and 61,3 and becomes 61,2. A
// whole value such as 20 still gets no fraction.
TEST(FormattedNumber, TimelineNumbersKeepOneFractionDigit) {
  EXPECT_EQ(formattedTimelineNumber(61.25, german), "61,2");
  EXPECT_EQ(formattedTimelineNumber(12.5, german), "12,5");
  EXPECT_EQ(formattedTimelineNumber(32.54, german), "32,5");
  EXPECT_EQ(formattedTimelineNumber(20, german), "20");
}

// Cutting keeps 100 % for work that is really done: 0.999 gives 99 %. The 28 % for 0.29 comes from
// binary floating point, where 0.29 * 100 is slightly below 29; 0.28 * 100 lands slightly above 28
// and stays 28 %.
TEST(FormattedNumber, PercentIsCutTowardsZero) {
  const struct {
    double fraction;
    const char *text;
  } cases[] = {{0.005, "0 %"}, {0.5, "50 %"},  {1.0, "100 %"}, {0.999, "99 %"},
               {0.28, "28 %"}, {0.29, "28 %"}, {0.35, "35 %"}, {0.0, "0 %"}};
  for (const auto &c : cases) {
    EXPECT_EQ(truncatedPercentText(c.fraction), QString::fromUtf8(c.text)) << c.fraction;
  }
}

// The expected texts follow elapsed * (1 - progress) / progress: a quarter done in 1 minute leaves
// 3 minutes, a tenth in 9 minutes leaves 81, and a tenth in 20 minutes leaves 180, told as 3
// hours.
TEST(TimeLeft, EstimatesFromTheShareDoneInTheTimeSoFarButNotInTheFirstSeconds) {
  using std::chrono::milliseconds;
  using std::chrono::minutes;
  using std::chrono::seconds;
  // A null text means that no estimate is given: too early at 9 s, too small a share at 0.005,
  // nothing left at 1.0, and no usable number for NaN.
  const struct {
    double progress;
    milliseconds elapsed;
    const char *text;
  } cases[] = {
      {0.5, seconds(9), nullptr},
      {0.005, minutes(5), nullptr},
      {1.0, minutes(5), nullptr},
      {std::nan(""), minutes(5), nullptr},
      {0.5, seconds(20), "noch weniger als eine Minute"},
      {0.5, seconds(60), "noch etwa 1 Minute"},
      {0.25, minutes(1), "noch etwa 3 Minuten"},
      {0.1, minutes(9), "noch etwa 81 Minuten"},
      {0.1, minutes(20), "noch etwa 3 Stunden"},
  };
  for (const auto &c : cases) {
    const auto text = timeLeftText(c.progress, c.elapsed);
    if (c.text) {
      EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.progress << " " << c.elapsed.count();
    } else {
      EXPECT_EQ(text, std::nullopt) << c.progress << " " << c.elapsed.count();
    }
  }
}

TEST(FilePanelPlaces, OpenWhereTheWorkIsAndOtherwiseInTheHomeFolder) {
  const QString home = QDir::homePath();
  // The input panel prefers the input folder, the project panel the output file's folder; each
  // falls back to the other and then to home. An output file already chosen is proposed unchanged;
  // otherwise the default name goes beside the input folder, not into it: /videos/kind leads to
  // /videos.
  const struct {
    std::optional<QString> inputFolder;
    std::optional<QString> outputFile;
    QString inputPanel;
    QString projectPanel;
    QString proposedOutput;
  } cases[] = {
      {std::nullopt, std::nullopt, home, home, home + "/Nelvo_Miravel.mp4"},
      {"/videos/kind", std::nullopt, "/videos/kind", "/videos/kind", "/videos/Nelvo_Miravel.mp4"},
      {std::nullopt, "/filme/Kind.mp4", "/filme", "/filme", "/filme/Kind.mp4"},
      {"/videos/kind", "/filme/Kind.mp4", "/videos/kind", "/filme", "/filme/Kind.mp4"},
  };
  for (const auto &c : cases) {
    RenderSettings settings;
    settings.inputFolder = c.inputFolder;
    settings.outputFile = c.outputFile;
    const QString label = c.inputFolder.value_or("-") + " " + c.outputFile.value_or("-");
    EXPECT_EQ(inputPanelFolder(settings), c.inputPanel) << label.toStdString();
    EXPECT_EQ(projectPanelFolder(settings), c.projectPanel) << label.toStdString();
    EXPECT_EQ(proposedOutputPath(settings), c.proposedOutput) << label.toStdString();
  }
}

// An extension that is already there stays, even when it is not mp4.
TEST(OutputFileName, AddsMp4OnlyToANameWithoutExtension) {
  EXPECT_EQ(withDefaultMp4Extension("/filme/film"), "/filme/film.mp4");
  EXPECT_EQ(withDefaultMp4Extension("/filme/film.mov"), "/filme/film.mov");
  EXPECT_EQ(withDefaultMp4Extension("/filme/film.mp4"), "/filme/film.mp4");
  // A dot in a folder name is no extension of the file.
  EXPECT_EQ(withDefaultMp4Extension("/filme/2024.05/film"), "/filme/2024.05/film.mp4");
}

TEST(ClipRowTexts, IndexHasAtLeastThreeDigitsAndTheWindowIsInSeconds) {
  EXPECT_EQ(clipIndexText(7), "007");
  EXPECT_EQ(clipIndexText(42), "042");
  // Three digits are a minimum for padding, so a longer index is not cut.
  EXPECT_EQ(clipIndexText(1234), "1234");
  MiravelProjectClip clip;
  clip.segmentStart = 12.5;
  clip.segmentLength = 20;
  EXPECT_EQ(clipWindowText(clip), "Start 12,5 s, Länge 20 s");
}

} // namespace
