/*
 * Pins down how command line arguments become a parsed request and how key and value texts become
 * render settings. Both functions under test return an optional and explain a refusal through the
 * error pointer. The tests therefore check the fields of accepted input, and for refused input
 * that no result comes back and that a message does.
 */
#include "cli/CommandLine.h"
#include "cli/SettingsOverrides.h"

#include <gtest/gtest.h>

TEST(CommandLine, ReadsRenderAndProjectOptions) {
  // One error string serves all three calls; each ASSERT prints it, so a parse that fails
  // unexpectedly shows its reason.
  QString error;
  const auto render = parseCommandLine(
      {QStringLiteral("--input"), QStringLiteral("in"), QStringLiteral("--output"),
       QStringLiteral("out.mp4"), QStringLiteral("--set"), QStringLiteral("fps=25"),
       QStringLiteral("--set"), QStringLiteral("sortMode=Alter in Wochen aufsteigend")},
      &error);
  ASSERT_TRUE(render.has_value()) << error.toStdString();
  EXPECT_EQ(render->inputFolder, QStringLiteral("in"));
  EXPECT_EQ(render->outputFile, QStringLiteral("out.mp4"));
  // Stops the test before the index below could run past the end. Repeated --set options must add
  // up in the order given, so entry 1 is the sort mode, with the spaces in its value intact.
  ASSERT_EQ(render->settingOverrides.size(), 2u);
  EXPECT_EQ(render->settingOverrides[1].second, QStringLiteral("Alter in Wochen aufsteigend"));

  const auto project = parseCommandLine(
      {QStringLiteral("--project"), QStringLiteral("f.miravel-project.json"),
       QStringLiteral("--segment"), QStringLiteral("2=12.5"), QStringLiteral("--variant"),
       QStringLiteral("3=Tag 02.mov"), QStringLiteral("--confirm")},
      &error);
  ASSERT_TRUE(project.has_value()) << error.toStdString();
  // "2=12.5" splits at the equals sign into the whole number 2 and the position 12.5, which a
  // double holds exactly, so comparing with == works.
  EXPECT_EQ(project->segmentMoves, (std::vector<std::pair<qint64, double>>{{2, 12.5}}));
  EXPECT_EQ(project->variantSwitches[0].second, QStringLiteral("Tag 02.mov"));
  EXPECT_TRUE(project->confirm);
  EXPECT_FALSE(project->update);

  // --input is accepted beside --project here because --update is present; the rejection cases
  // below cover the same pair without it.
  const auto update = parseCommandLine({QStringLiteral("--project"), QStringLiteral("f"),
                                        QStringLiteral("--update"), QStringLiteral("--input"),
                                        QStringLiteral("neu")},
                                       &error);
  ASSERT_TRUE(update.has_value()) << error.toStdString();
  EXPECT_TRUE(update->update);
  EXPECT_EQ(update->inputFolder, QStringLiteral("neu"));
}

TEST(CommandLine, RejectsMistakesWithGermanMessages) {
  // Each case pairs arguments with a piece of the expected message. Some options are wrong in
  // themselves, such as a missing value or "zwei" where a number belongs; others are well formed
  // but not allowed in that combination.
  const std::vector<std::pair<QStringList, QString>> cases{
      {{QStringLiteral("--fast")}, QStringLiteral("Unbekannte Option: --fast")},
      {{QStringLiteral("--input")}, QStringLiteral("Zur Option --input fehlt der Wert.")},
      {{QStringLiteral("--set"), QStringLiteral("fps")}, QStringLiteral("--set erwartet")},
      {{QStringLiteral("--project"), QStringLiteral("p"), QStringLiteral("--segment"),
        QStringLiteral("zwei=3")},
       QStringLiteral("--segment erwartet")},
      {{QStringLiteral("--segment"), QStringLiteral("2=3")},
       QStringLiteral("gehören zu --project")},
      {{QStringLiteral("--update")}, QStringLiteral("gehören zu --project")},
      {{QStringLiteral("--project"), QStringLiteral("p"), QStringLiteral("--input"),
        QStringLiteral("in")},
       QStringLiteral("--input gehört nur zu --update")},
      {{QStringLiteral("--project"), QStringLiteral("p"), QStringLiteral("--update"),
        QStringLiteral("--output"), QStringLiteral("o.mp4")},
       QStringLiteral("--output nicht dazu")},
  };
  for (const auto &[arguments, message] : cases) {
    // A fresh string for each case keeps the message of an earlier one from satisfying the check.
    QString error;
    EXPECT_FALSE(parseCommandLine(arguments, &error).has_value())
        << arguments.join(' ').toStdString();
    EXPECT_TRUE(error.startsWith(message) || error.contains(message)) << error.toStdString();
  }
}

TEST(SettingOverrides, ReadsJsonScalarsAndTextByKey) {
  QString error;
  // All values arrive as text: "25" must become a number and "false" a boolean, while "CPU:
  // libx264" is no JSON and has to be matched as plain text. The key need not equal the field's
  // name: outputFilePath fills outputFile.
  const auto changed =
      applySettingOverrides(RenderSettings{},
                            {{QStringLiteral("fps"), QStringLiteral("25")},
                             {QStringLiteral("removeAudio"), QStringLiteral("false")},
                             {QStringLiteral("videoEncoder"), QStringLiteral("CPU: libx264")},
                             {QStringLiteral("startOffset"), QStringLiteral("-1.5")},
                             {QStringLiteral("outputFilePath"), QStringLiteral("/tmp/film.mp4")}},
                            &error);
  ASSERT_TRUE(changed.has_value()) << error.toStdString();
  EXPECT_EQ(changed->fps, 25);
  EXPECT_FALSE(changed->removeAudio);
  EXPECT_EQ(changed->videoEncoder, VideoEncoder::x264);
  EXPECT_DOUBLE_EQ(changed->startOffset, -1.5);
  EXPECT_EQ(changed->outputFile, QStringLiteral("/tmp/film.mp4"));
}

TEST(SettingOverrides, TakeTheCaptionAndMusicKeys) {
  // Starting with a music file makes its removal visible; both ways of clearing it below begin
  // from these settings.
  RenderSettings withMusic;
  withMusic.musicFile = QStringLiteral("/musik/alt.mp3");
  QString error;
  const auto changed =
      applySettingOverrides(withMusic,
                            {{QStringLiteral("captionMode"), QStringLiteral("Alter")},
                             {QStringLiteral("captionPosition"), QStringLiteral("Unten mittig")},
                             {QStringLiteral("captionHeightRatio"), QStringLiteral("0.06")},
                             {QStringLiteral("birthDate"), QStringLiteral("2019-02-28")},
                             {QStringLiteral("musicVolume"), QStringLiteral("0.5")},
                             {QStringLiteral("clipAudioVolume"), QStringLiteral("0")},
                             {QStringLiteral("musicFile"), QStringLiteral("null")}},
                            &error);
  ASSERT_TRUE(changed.has_value()) << error.toStdString();
  EXPECT_EQ(changed->captionMode, CaptionMode::age);
  EXPECT_EQ(changed->captionPosition, CaptionPosition::bottomCenter);
  EXPECT_DOUBLE_EQ(changed->captionHeightRatio, 0.06);
  EXPECT_EQ(changed->birthDate, QDate(2019, 2, 28));
  EXPECT_DOUBLE_EQ(changed->musicVolume, 0.5);
  // Zero is a real volume and must come through as such, not be taken for a missing value.
  EXPECT_DOUBLE_EQ(changed->clipAudioVolume, 0);
  EXPECT_FALSE(changed->musicFile) << "null clears the music file";
  // What a script writes when its music variable is empty.
  const auto emptied =
      applySettingOverrides(withMusic, {{QStringLiteral("musicFile"), QString()}}, &error);
  ASSERT_TRUE(emptied.has_value()) << error.toStdString();
  EXPECT_FALSE(emptied->musicFile) << "an empty path means no music, not a file without a name";

  // Dates are taken in the year-first form used above, not in the German order. The message has to
  // name the key, so that the user can tell which of several overrides was refused.
  EXPECT_FALSE(applySettingOverrides(
      {}, {{QStringLiteral("birthDate"), QStringLiteral("28.2.2019")}}, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("birthDate"))) << error.toStdString();
}

TEST(SettingOverrides, RejectsUnknownKeysAndWrongTypes) {
  // In turn: a key that does not exist, a word where a number belongs, a number where a boolean
  // belongs, and a sort mode text in a spelling that is not accepted. So "1" does not pass for
  // true. Each pair is applied alone to default settings, so one refusal cannot hide that another
  // is missing.
  for (const auto &[key, value] : std::vector<std::pair<QString, QString>>{
           {QStringLiteral("framerate"), QStringLiteral("25")},
           {QStringLiteral("fps"), QStringLiteral("schnell")},
           {QStringLiteral("removeAudio"), QStringLiteral("1")},
           {QStringLiteral("sortMode"), QStringLiteral("dateiname aufsteigend")}}) {
    QString error;
    EXPECT_FALSE(applySettingOverrides(RenderSettings{}, {{key, value}}, &error).has_value())
        << key.toStdString();
    EXPECT_FALSE(error.isEmpty());
  }
}
