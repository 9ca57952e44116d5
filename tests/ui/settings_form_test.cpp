/*
 * Drives the settings form as a person would and checks that widgets and settings agree in both
 * directions. The fixture ties a form to a SettingsBinding: a click, a typed value or a step ends
 * up in the binding's settings, and edit() changes those settings from outside so that the rows
 * must follow. The tests run through which rows are shown or enabled, how typed numbers are
 * accepted or refused, and where sliders and steppers stop. Texts are compared in the form's
 * German notation, with a decimal comma and a unit. Table tests reuse one form, so a case can
 * start from the value the case before it left behind.
 */
#include "WidgetTestEnvironment.h"

#include "settings/PersistedRenderSettings.h"
#include "settings/SettingRanges.h"

#include "ui/ChoiceRow.h"
#include "ui/FaceSection.h"
#include "ui/FilesSection.h"
#include "ui/OutputSection.h"
#include "ui/ParametersSection.h"
#include "ui/PercentSliderRow.h"
#include "ui/PickerRow.h"
#include "ui/SettingsBinding.h"
#include "ui/SettingsForm.h"
#include "ui/StabilizationSection.h"
#include "ui/StepperRow.h"
#include "ui/ToolsSection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each test gets a new form over default settings, so the defaults it expects are those of
// RenderSettings.
class SettingsFormTest : public ::testing::Test {
protected:
  SettingsFormTest() : binding_(RenderSettings{}), form_(&binding_) {
    form_.resize(430, 1600);
    // The form has to be on screen before a field can take the focus that the typing tests give
    // it.
    form_.show();
  }

  // Changes settings past the widgets, as a loaded project would, including values a widget would
  // not accept.
  void edit(const std::function<void(RenderSettings &)> &change) { binding_.edit(change); }
  const RenderSettings &settings() const { return binding_.settings(); }
  // Looks at the row's own hidden flag, so a row counts as shown even when a parent is not
  // visible.
  static bool shown(QWidget *row) { return !row->isHidden(); }

  // Declared before the form, which gets its address: members are built in this order and
  // destroyed in reverse, so the binding outlives the form.
  SettingsBinding binding_;
  SettingsForm form_;
};

TEST_F(SettingsFormTest, PhotoModeHidesTheVideoRowsAndKeepsTheirValues) {
  ParametersSection *parameters = form_.parameters();
  // Neither value is left to the defaults, so a mode switch that reset the rows would be noticed
  // at the end.
  edit([](RenderSettings &s) {
    s.segmentLength = 14;
    s.startOffset = -2.5;
  });
  // The help texts of video mode are remembered, so the way back can be checked without repeating
  // their wording.
  const QString videoInputHelp = form_.files()->inputRow()->toolTip();
  const QString videoClipHelp = parameters->targetClipLengthRow()->toolTip();
  saveScreenshot(&form_, QStringLiteral("form-video"));

  // optionIndex() turns the enum value into the entry's position, which keeps the test independent
  // of the order in the list.
  form_.files()->modeRow()->comboBox()->setCurrentIndex(optionIndex(RenderMode::photoMorphing));
  EXPECT_EQ(settings().renderMode, RenderMode::photoMorphing);
  EXPECT_FALSE(shown(parameters->segmentLengthRow()));
  EXPECT_FALSE(shown(parameters->startOffsetRow()));
  saveScreenshot(&form_, QStringLiteral("form-photo"));
  EXPECT_EQ(parameters->targetClipLengthRow()->toolTip(),
            "Dauer des Morph-Übergangs von einem Bild zum nächsten.");
  EXPECT_TRUE(form_.files()->inputRow()->toolTip().startsWith(
      "Ordner mit chronologisch sortierten Bildern oder Videos."));

  form_.files()->modeRow()->comboBox()->setCurrentIndex(optionIndex(RenderMode::videoMiravel));
  EXPECT_TRUE(shown(parameters->segmentLengthRow()));
  EXPECT_TRUE(shown(parameters->startOffsetRow()));
  EXPECT_EQ(parameters->segmentLengthRow()->valueText(), "14 s");
  EXPECT_EQ(parameters->startOffsetRow()->valueText(), "-2,5 s");
  // The way back has to restore the help as well as the rows, or video mode would go on explaining
  // morphing.
  EXPECT_EQ(form_.files()->inputRow()->toolTip(), videoInputHelp);
  EXPECT_EQ(parameters->targetClipLengthRow()->toolTip(), videoClipHelp);
}

// A path that is not set reads as a phrase in its row. The button for the automatic search can be
// used as soon as one of the two tools has a path, and it clears both.
TEST_F(SettingsFormTest, PathRowsAndTheAutomaticToolSearch) {
  ToolsSection *tools = form_.tools();
  EXPECT_EQ(form_.files()->inputRow()->valueText(), "Nicht gewählt");
  EXPECT_EQ(form_.files()->outputRow()->valueText(), "Nicht gewählt");
  EXPECT_EQ(tools->ffmpegRow()->valueText(), "Automatisch suchen");
  EXPECT_EQ(tools->ffprobeRow()->valueText(), "Automatisch suchen");
  EXPECT_FALSE(tools->automaticSearchButton()->isEnabled());

  // Just one of the two paths is set here, to show that a single one is enough to enable the
  // button.
  edit([](RenderSettings &s) { s.ffprobeExecutable = QStringLiteral("/opt/ff/ffprobe"); });
  EXPECT_EQ(tools->ffprobeRow()->valueText(), "/opt/ff/ffprobe");
  EXPECT_TRUE(tools->automaticSearchButton()->isEnabled());

  // With both paths set before the click, a button that cleared just one of them would fail.
  edit([](RenderSettings &s) { s.ffmpegExecutable = QStringLiteral("/opt/ff/ffmpeg"); });
  tools->automaticSearchButton()->click();
  EXPECT_FALSE(settings().ffmpegExecutable);
  EXPECT_FALSE(settings().ffprobeExecutable);
  EXPECT_FALSE(tools->automaticSearchButton()->isEnabled());
}

// The list goes from one entry to two and back. The bitrate row needs the hardware encoder to be
// both chosen and available, while the preset row belongs to the software encoder.
TEST_F(SettingsFormTest, TheHardwareEncoderIsOfferedOnlyWhereFFmpegHasIt) {
  OutputSection *output = form_.output();
  QComboBox *encoders = output->encoderRow()->comboBox();
  ASSERT_EQ(settings().videoEncoder, VideoEncoder::x264);
  ASSERT_EQ(encoders->count(), 1) << "unknown until ffmpeg has answered";
  EXPECT_EQ(encoders->currentText(), "CPU: libx264");
  EXPECT_FALSE(shown(output->bitrateRow()));
  EXPECT_TRUE(shown(output->encodingPresetRow()));

  output->setHardwareEncoderAvailable(true);
  ASSERT_EQ(encoders->count(), 2);
  encoders->setCurrentIndex(1);
  EXPECT_EQ(settings().videoEncoder, VideoEncoder::videoToolbox);
  EXPECT_TRUE(shown(output->bitrateRow()));
  EXPECT_FALSE(shown(output->encodingPresetRow())) << "the hardware encoder has no presets";
  EXPECT_EQ(output->bitrateRow()->valueText(), "12 Mbit/s");

  // Settings stored elsewhere keep their choice, but its bitrate is of no use here.
  output->setHardwareEncoderAvailable(false);
  // The entry stays while it is the current choice, although the encoder is not available;
  // dropping it would silently change the stored setting.
  EXPECT_EQ(encoders->count(), 2);
  EXPECT_EQ(encoders->currentText(), "Hardware: VideoToolbox H.264");
  EXPECT_FALSE(shown(output->bitrateRow()));
  encoders->setCurrentIndex(0);
  EXPECT_EQ(settings().videoEncoder, VideoEncoder::x264);
  // Once the software encoder is chosen, nothing holds the unavailable entry in the list any more.
  EXPECT_EQ(encoders->count(), 1);
}

// The cases build on each other: after 4.5 has been accepted, the two refused entries for the clip
// length must leave 4.5 in place, and likewise 25 for the frame rate.
TEST_F(SettingsFormTest, TypedValuesAreSavedAndUnusableOnesRefused) {
  StepperRow *clipLength = form_.parameters()->targetClipLengthRow();
  StepperRow *fps = form_.parameters()->fpsRow();
  const struct {
    const char *what;
    StepperRow *row;
    const char *typed;
    // The setting expected after the entry; for a refused one that is the value from the last
    // accepted case of the same row.
    double stored;
    bool refused;
  } cases[] = {
      {"decimal comma", clipLength, "2,25", 2.25, false},
      {"decimal point and unit", clipLength, "4.5 s", 4.5, false},
      {"below the range", clipLength, "0,25", 4.5, true},
      {"not a number", clipLength, "zwei", 4.5, true},
      {"whole number", fps, "25", 25, false},
      {"fraction where only whole numbers go", fps, "24,5", 25, true},
      {"above the range", fps, "500", 25, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    QLineEdit *text = c.row->field()->textField();
    c.row->field()->setFocus();
    // With everything selected, the typed text replaces the old value and its unit instead of
    // being inserted into them.
    text->selectAll();
    QTest::keyClicks(text, QString::fromUtf8(c.typed));
    QTest::keyClick(text, Qt::Key_Return);
    // The two rows write different fields, one whole and one fractional, so the row decides which
    // setting is read.
    const double stored = c.row == fps ? double(settings().fps) : settings().targetClipLength;
    // Exact comparison works here because 2.25, 4.5 and 25 have exact binary forms.
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(c.row->refusalLabel()->isVisibleTo(c.row), c.refused);
    if (c.refused) {
      EXPECT_TRUE(c.row->refusalLabel()->text().startsWith("Nicht übernommen: erlaubt sind "));
      EXPECT_EQ(c.row->valueText(), c.row == fps ? QStringLiteral("25") : QStringLiteral("4,5 s"))
          << "the field shows the value before again";
    }
  }
  // The last entry in each row was a refused one, so both explanations still stand after the loop.
  // The fractional row names its limits, the whole-number row also says that fractions are not
  // taken.
  EXPECT_EQ(clipLength->refusalLabel()->text(), "Nicht übernommen: erlaubt sind 0,5 bis 30 s.");
  EXPECT_EQ(fps->refusalLabel()->text(),
            "Nicht übernommen: erlaubt sind ganze Zahlen von 1 bis 120.");
}

// A value typed between the arrows' steps is saved as typed, and the saved file is one the command
// line renders: the window, the settings file and --set share one rule for numbers.
TEST_F(SettingsFormTest, ValuesTypedOffTheStepAreSavedAndAcceptedEverywhere) {
  ParametersSection *parameters = form_.parameters();
  const struct {
    StepperRow *row;
    const char *typed;
    // A pointer to the member lets one loop check whichever setting the row writes.
    double RenderSettings::*field;
    // Two decimals are kept: 1,257 is stored as 1.26, while 1,25 stays as typed although it lies
    // between two steps.
    double stored;
  } cases[] = {
      {parameters->targetClipLengthRow(), "1,3", &RenderSettings::targetClipLength, 1.3},
      {parameters->transitionLengthRow(), "1,25", &RenderSettings::transitionLength, 1.25},
      {parameters->segmentLengthRow(), "7,5", &RenderSettings::segmentLength, 7.5},
      {parameters->targetClipLengthRow(), "1,257", &RenderSettings::targetClipLength, 1.26},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    QLineEdit *text = c.row->field()->textField();
    c.row->field()->setFocus();
    text->selectAll();
    QTest::keyClicks(text, QString::fromUtf8(c.typed));
    QTest::keyClick(text, Qt::Key_Return);
    // Values such as 1.3 and 1.26 have no exact binary form, so they are compared with a small
    // tolerance.
    EXPECT_DOUBLE_EQ(settings().*c.field, c.stored);
    EXPECT_FALSE(c.row->refusalLabel()->isVisibleTo(c.row));
    EXPECT_EQ(outOfRangeMessage(settings()), std::nullopt);
  }
  QString error;
  // Writes the settings to their stored form and reads them back; a value the form accepts but the
  // reader rejects would give no result here, with the reason in the error text.
  const std::optional<RenderSettings> reread =
      settingsFromPersistedObject(persistedSettingsObject(settings()), &error);
  ASSERT_TRUE(reread) << error.toStdString();
  EXPECT_EQ(outOfRangeMessage(*reread), std::nullopt);
}

TEST_F(SettingsFormTest, ARefusalGoesOnceTheFieldHoldsAValidValueAgain) {
  StepperRow *fps = form_.parameters()->fpsRow();
  // Types into the field and commits with Return, the same way for valid and invalid text.
  const auto type = [fps](const QString &typed) {
    QLineEdit *text = fps->field()->textField();
    fps->field()->setFocus();
    text->selectAll();
    QTest::keyClicks(text, typed);
    QTest::keyClick(text, Qt::Key_Return);
  };
  // The row's text carries no unit for the frame rate, so it can be typed back as it is.
  const QString before = fps->valueText();
  type(QStringLiteral("500"));
  EXPECT_TRUE(fps->refusalLabel()->isVisibleTo(fps));
  // Leaving the field finishes editing once more; the explanation stays.
  emit fps->field()->editingFinished();
  EXPECT_TRUE(fps->refusalLabel()->isVisibleTo(fps));
  // The value it already holds, typed again: accepted, though nothing changes.
  type(before);
  // The setting is the same before and after, so removing the explanation cannot depend on the
  // value having changed.
  EXPECT_FALSE(fps->refusalLabel()->isVisibleTo(fps));

  type(QStringLiteral("500"));
  ASSERT_TRUE(fps->refusalLabel()->isVisibleTo(fps));
  // Defaults or a loaded project put a value in from outside.
  fps->setValue(24);
  // A value set from outside replaces what the explanation was about, so it goes without any
  // typing.
  EXPECT_FALSE(fps->refusalLabel()->isVisibleTo(fps));
}

TEST_F(SettingsFormTest, ATypedFieldIsDrawnDisabledLikeAnUntouchedOne) {
  StepperRow *typedInto = form_.parameters()->fpsRow();
  StepperRow *untouched = form_.parameters()->crfRow();
  // One accepted and one refused entry, since each leaves the field in a different state before it
  // is disabled.
  for (const char *typed : {"25", "zwei"}) {
    SCOPED_TRACE(typed);
    QLineEdit *text = typedInto->field()->textField();
    typedInto->field()->setFocus();
    text->selectAll();
    QTest::keyClicks(text, QString::fromUtf8(typed));
    QTest::keyClick(text, Qt::Key_Return);
    // Disabling the section reaches both fields, so any difference in colour comes from the
    // typing.
    form_.parameters()->setEnabled(false);
    EXPECT_EQ(typedInto->field()->palette().color(QPalette::Disabled, QPalette::Text),
              untouched->field()->palette().color(QPalette::Disabled, QPalette::Text));
    // A disabled field takes no key presses, so the section has to be enabled again for the next
    // round.
    form_.parameters()->setEnabled(true);
  }
}

// Follows three dependencies in turn: the main switch enables the controls, the anchor toggle
// shows the anchor rows, and the method decides whether that toggle can be used.
TEST_F(SettingsFormTest, StabilisationRowsFollowTheSwitchAndTheMethod) {
  StabilizationSection *section = form_.stabilization();
  EXPECT_FALSE(section->methodRow()->isEnabled());
  EXPECT_FALSE(section->strengthRow()->isEnabled());
  EXPECT_FALSE(section->anchorToggle()->isEnabled());

  section->enabledToggle()->click();
  EXPECT_TRUE(settings().stabilizationEnabled);
  EXPECT_TRUE(section->methodRow()->isEnabled());
  EXPECT_TRUE(section->strengthRow()->isEnabled());
  EXPECT_TRUE(section->anchorToggle()->isEnabled());

  EXPECT_FALSE(shown(section->anchorXRow()));
  section->anchorToggle()->click();
  EXPECT_TRUE(shown(section->anchorXRow()));
  EXPECT_TRUE(shown(section->anchorYRow()));
  EXPECT_TRUE(shown(section->anchorSizeRow()));

  // Under this method the anchor toggle is locked but stays checked, so going back to another
  // method finds the anchor as it was.
  section->methodRow()->comboBox()->setCurrentIndex(optionIndex(StabilizationMethod::deshake));
  EXPECT_TRUE(section->methodRow()->isEnabled());
  EXPECT_TRUE(section->strengthRow()->isEnabled());
  EXPECT_FALSE(section->anchorToggle()->isEnabled());
  // The anchor keeps its value, and its rows stay usable.
  EXPECT_TRUE(section->anchorToggle()->isChecked());
  EXPECT_TRUE(shown(section->anchorXRow()));
  EXPECT_TRUE(section->anchorXRow()->isEnabled());

  // The main switch is off again, yet the anchor rows remain: they follow the anchor toggle and
  // not the switch.
  section->enabledToggle()->click();
  EXPECT_TRUE(shown(section->anchorSizeRow()));
  EXPECT_TRUE(section->anchorSizeRow()->slider()->isEnabled());
  saveScreenshot(section, QStringLiteral("stabilisation"));
}

TEST_F(SettingsFormTest, PercentSlidersShowWholePercentsWithinTheirRange) {
  StabilizationSection *section = form_.stabilization();
  // The anchor has to be on, because its rows are hidden otherwise.
  edit([](RenderSettings &s) { s.stabilizationAnchorEnabled = true; });
  EXPECT_EQ(section->anchorXRow()->valueText(), "50 %");
  QSlider *size = section->anchorSizeRow()->slider();
  EXPECT_EQ(size->minimum(), 15);
  EXPECT_EQ(size->maximum(), 80);
  // QSlider clamps to its range, so 0 becomes 15 and is stored as 0.15; 95 below becomes 80 and is
  // stored as 0.8.
  size->setValue(0);
  EXPECT_DOUBLE_EQ(settings().stabilizationAnchorSize, 0.15);
  EXPECT_EQ(section->anchorSizeRow()->valueText(), "15 %");
  size->setValue(95);
  EXPECT_DOUBLE_EQ(settings().stabilizationAnchorSize, 0.8);

  FaceSection *face = form_.face();
  EXPECT_EQ(face->targetHeightValue()->text(), "28 %");
  face->targetHeightSlider()->setValue(29);
  EXPECT_DOUBLE_EQ(settings().targetFaceHeightRatio, 0.29);
  // 0.29 * 100 is 28.999999999999996: the whole part is shown.
  EXPECT_EQ(face->targetHeightValue()->text(), "28 %");
}

// Just the slider waits for the normalisation; its row stays enabled throughout, and the range is
// 18 to 40 percent.
TEST_F(SettingsFormTest, FaceHeightSliderNeedsTheNormalisation) {
  FaceSection *face = form_.face();
  EXPECT_FALSE(face->targetHeightSlider()->isEnabled());
  EXPECT_TRUE(face->targetHeightRow()->isEnabled());
  face->normalizationToggle()->click();
  EXPECT_TRUE(settings().faceNormalizationEnabled);
  EXPECT_TRUE(face->targetHeightSlider()->isEnabled());
  EXPECT_EQ(face->targetHeightSlider()->minimum(), 18);
  EXPECT_EQ(face->targetHeightSlider()->maximum(), 40);
}

TEST_F(SettingsFormTest, FollowingTheFaceNeedsTheNormalisationAndIsOnForFreshSettings) {
  FaceSection *face = form_.face();
  // The toggle shows its stored value even while it is locked, so a person sees what the
  // normalisation will bring along.
  EXPECT_TRUE(face->trackingToggle()->isChecked());
  EXPECT_FALSE(face->trackingToggle()->isEnabled());
  EXPECT_FALSE(face->trackingToggle()->toolTip().isEmpty());
  face->normalizationToggle()->click();
  ASSERT_TRUE(face->trackingToggle()->isEnabled());
  face->trackingToggle()->click();
  EXPECT_FALSE(settings().faceTracking);
  // Set from outside after the click turned it off, to show that the toggle also follows the
  // settings.
  edit([](RenderSettings &s) { s.faceTracking = true; });
  EXPECT_TRUE(face->trackingToggle()->isChecked());
}

// One line of the table below: a row, the setting it writes, a start value, and the value and text
// expected after the steps.
struct StepCase {
  const char *what;
  // A pointer to the getter, because the table is written without reference to a particular
  // section object.
  StepperRow *(ParametersSection::*row)() const;
  double RenderSettings::*field;
  double start;
  // The sign gives the direction and the amount gives the number of clicks; -3 means three steps
  // down.
  int steps;
  double expected;
  const char *text;
};

TEST_F(SettingsFormTest, SteppersStayInsideTheirRange) {
  // Taking 0.1 from 0.5 five times in plain floating point leaves about 2.8e-17, so the second
  // case needs a stepper that rounds. At the upper end 4.9 and three steps would make 5.2, which
  // stops at 5. A stored 200 counts as the limit of 120 first, so one step down gives 119 and not
  // 199.
  const StepCase cases[] = {
      {"transition down to 0", &ParametersSection::transitionLengthRow,
       &RenderSettings::transitionLength, 0.1, -1, 0, "0 s"},
      {"five tenths down are exactly 0", &ParametersSection::transitionLengthRow,
       &RenderSettings::transitionLength, 0.5, -5, 0, "0 s"},
      {"transition stops at 5", &ParametersSection::transitionLengthRow,
       &RenderSettings::transitionLength, 4.9, 3, 5, "5 s"},
      {"clip length stays at 0.5", &ParametersSection::targetClipLengthRow,
       &RenderSettings::targetClipLength, 0.5, -1, 0.5, "0,5 s"},
      {"clip length in halves", &ParametersSection::targetClipLengthRow,
       &RenderSettings::targetClipLength, 2, 1, 2.5, "2,5 s"},
      {"segment stops at 120", &ParametersSection::segmentLengthRow, &RenderSettings::segmentLength,
       119, 4, 120, "120 s"},
      {"a stored value past the range steps from the limit", &ParametersSection::segmentLengthRow,
       &RenderSettings::segmentLength, 200, -1, 119, "119 s"},
      {"offset goes negative", &ParametersSection::startOffsetRow, &RenderSettings::startOffset, 0,
       -3, -1.5, "-1,5 s"},
      {"offset stops at -60", &ParametersSection::startOffsetRow, &RenderSettings::startOffset,
       -59.5, -2, -60, "-60 s"},
  };
  for (const StepCase &c : cases) {
    // The start value goes in through the binding, which is how 200 can get past the row's own
    // limit.
    edit([&](RenderSettings &s) { s.*c.field = c.start; });
    StepperRow *row = (form_.parameters()->*c.row)();
    for (int i = 0; i < std::abs(c.steps); ++i) {
      c.steps > 0 ? row->stepUp() : row->stepDown();
    }
    // Compared exactly on purpose: a leftover fraction from repeated steps would fail here even if
    // the text looked right.
    EXPECT_EQ(settings().*c.field, c.expected) << c.what;
    EXPECT_EQ(row->valueText(), QString::fromUtf8(c.text)) << c.what;
  }
}

// Starts each whole-number row at a limit and steps outwards; the value must stay.
TEST_F(SettingsFormTest, IntegerSteppersStopAtTheirLimits) {
  ParametersSection *parameters = form_.parameters();
  edit([](RenderSettings &s) {
    s.fps = 1;
    s.crf = 51;
  });
  parameters->fpsRow()->stepDown();
  parameters->crfRow()->stepUp();
  EXPECT_EQ(settings().fps, 1);
  EXPECT_EQ(settings().crf, 51);
  EXPECT_EQ(parameters->fpsRow()->valueText(), "1");
  // A step inwards from the limit works at once, so the refused step before it left nothing to be
  // undone.
  parameters->fpsRow()->stepUp();
  EXPECT_EQ(settings().fps, 2);
  edit([](RenderSettings &s) { s.hardwareBitrateMbps = 2; });
  form_.output()->bitrateRow()->stepDown();
  EXPECT_EQ(settings().hardwareBitrateMbps, 2);
}

// Each widget is operated first and most settings are read at the end, so a control that wrote
// into another's field would be caught.
TEST_F(SettingsFormTest, PickersAndTogglesWriteTheirFields) {
  OutputSection *output = form_.output();
  output->formatRow()->comboBox()->setCurrentIndex(optionIndex(OutputFormat::keepOriginal));
  output->duplicatesRow()->comboBox()->setCurrentIndex(
      optionIndex(DuplicateClipSelection::longest));
  form_.stabilization()->strengthRow()->comboBox()->setCurrentIndex(
      optionIndex(StabilizationStrength::veryStrong));
  form_.face()->bestSegmentToggle()->click();
  QComboBox *presets = output->encodingPresetRow()->comboBox();
  EXPECT_EQ(presets->currentText(), "Ausgewogen");
  presets->setCurrentIndex(optionIndex(EncodingPreset::small));
  EXPECT_EQ(settings().encodingPreset, EncodingPreset::small);
  EXPECT_EQ(presets->itemText(0), "Schnell");
  EXPECT_EQ(settings().outputFormat, OutputFormat::keepOriginal);
  EXPECT_EQ(settings().duplicateClipSelection, DuplicateClipSelection::longest);
  EXPECT_EQ(settings().stabilizationStrength, StabilizationStrength::veryStrong);
  EXPECT_TRUE(settings().bestSegmentDetectionEnabled);
  EXPECT_EQ(output->sortRow()->comboBox()->itemText(1), "Alter in Wochen aufsteigend");
}

} // namespace

namespace {

TEST_F(SettingsFormTest, DisabledValuesAreDrawnDimmedLikeTheirRows) {
  // While a job runs the form is locked, which is the state in which the dimmed colour is seen.
  form_.setRunning(true);
  const QPalette standard = QApplication::palette();
  const QPalette value = form_.face()->targetHeightValue()->palette();
  EXPECT_EQ(value.color(QPalette::Disabled, QPalette::WindowText),
            standard.color(QPalette::Disabled, QPalette::WindowText));
  // The value label has a colour of its own when enabled; giving it that colour for the disabled
  // state too would make it stand out in a dimmed row.
  EXPECT_NE(value.color(QPalette::Active, QPalette::WindowText),
            standard.color(QPalette::Active, QPalette::WindowText))
      << "enabled, the value keeps its secondary colour";
}

} // namespace
