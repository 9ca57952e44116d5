/*
 * Drives the caption and music controls as a user would and checks both directions: what a control
 * writes into the render settings, and which rows the settings then enable or disable. Each test
 * gets a fresh section bound to default settings. Where a change comes from outside the section,
 * edit() makes it in the settings directly. A change has to show in the rows at once, as the
 * checks do not wait for it.
 */
#include "WidgetTestEnvironment.h"

#include "ui/CaptionMusicSection.h"
#include "ui/ChoiceRow.h"
#include "ui/PercentSliderRow.h"
#include "ui/PickerRow.h"
#include "ui/SettingsBinding.h"
#include "ui/StepperRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

class CaptionMusicSectionTest : public ::testing::Test {
protected:
  CaptionMusicSectionTest() : binding_(RenderSettings{}), section_(&binding_) {
    // The chooser stands in for the file dialog. It reads offeredMusic_ at each click, so a test
    // sets the answer beforehand; left empty, it acts as a cancelled dialog.
    section_.setMusicFileChooser([this](QWidget *) { return offeredMusic_; });
    section_.resize(430, section_.sizeHint().height());
    section_.show();
  }

  void edit(const std::function<void(RenderSettings &)> &change) { binding_.edit(change); }
  const RenderSettings &settings() const { return binding_.settings(); }

  // Declared before section_, which is built with a pointer to it: members are built in this order
  // and destroyed in reverse, so the binding outlives the section.
  SettingsBinding binding_;
  CaptionMusicSection section_;
  std::optional<QString> offeredMusic_;
};

} // namespace

TEST_F(CaptionMusicSectionTest, StartsWithNothingOnAndExplainsEveryRow) {
  EXPECT_EQ(section_.title(), QStringLiteral("Beschriftung && Musik")) << "shown with one \"&\"";
  EXPECT_EQ(section_.captionMode()->comboBox()->currentText(), QStringLiteral("Keine"));
  EXPECT_EQ(section_.captionMode()->comboBox()->count(), 3);
  EXPECT_EQ(section_.captionPosition()->comboBox()->currentText(), QStringLiteral("Unten links"));
  // The decimal comma comes from the German default locale that the test environment sets.
  EXPECT_EQ(section_.captionHeight()->valueText(), QStringLiteral("4,5 %"));
  EXPECT_EQ(section_.musicFile()->valueText(), QStringLiteral("Keine Musik"));
  for (QWidget *row : {static_cast<QWidget *>(section_.captionPosition()),
                       static_cast<QWidget *>(section_.captionHeight()),
                       static_cast<QWidget *>(section_.birthDateToggle()),
                       static_cast<QWidget *>(section_.clearMusic()),
                       static_cast<QWidget *>(section_.musicVolume()),
                       static_cast<QWidget *>(section_.clipAudioVolume())}) {
    EXPECT_FALSE(row->isEnabled()) << row->metaObject()->className();
  }
  // The birth date toggle's hint sits on the row around it, hence parentWidget(). Disabled rows
  // are in this list too, as they need their explanation as well.
  for (QWidget *row :
       {static_cast<QWidget *>(section_.captionMode()),
        static_cast<QWidget *>(section_.captionPosition()),
        static_cast<QWidget *>(section_.captionHeight()),
        section_.birthDateToggle()->parentWidget(), static_cast<QWidget *>(section_.musicFile()),
        static_cast<QWidget *>(section_.clearMusic()),
        static_cast<QWidget *>(section_.musicVolume()),
        static_cast<QWidget *>(section_.clipAudioVolume())}) {
    EXPECT_FALSE(row->toolTip().isEmpty()) << row->metaObject()->className();
  }
  saveScreenshot(&section_, QStringLiteral("caption-music-off"));
}

TEST_F(CaptionMusicSectionTest, AgeCaptionsTakeAPlaceASizeAndABirthDateThatCanBeLeftOut) {
  section_.captionMode()->comboBox()->setCurrentIndex(optionIndex(CaptionMode::age));
  EXPECT_EQ(settings().captionMode, CaptionMode::age);
  EXPECT_TRUE(section_.captionPosition()->isEnabled());
  EXPECT_TRUE(section_.captionHeight()->isEnabled());
  EXPECT_TRUE(section_.birthDateToggle()->isEnabled());
  EXPECT_FALSE(section_.birthDate()->isEnabled()) << "no birth date until it is switched on";

  section_.captionPosition()->comboBox()->setCurrentIndex(
      optionIndex(CaptionPosition::bottomCenter));
  EXPECT_EQ(settings().captionPosition, CaptionPosition::bottomCenter);
  // One step is half a percentage point: 4.5 % becomes 5 %, stored as the ratio 0.05.
  section_.captionHeight()->stepUp();
  EXPECT_DOUBLE_EQ(settings().captionHeightRatio, 0.05);

  // Switching the date on stores the day the field already shows, without waiting for an edit;
  // switching it off empties the setting again.
  section_.birthDateToggle()->setChecked(true);
  EXPECT_EQ(settings().birthDate, section_.birthDate()->date());
  section_.birthDate()->setDate(QDate(2019, 2, 28));
  EXPECT_EQ(settings().birthDate, QDate(2019, 2, 28));
  saveScreenshot(&section_, QStringLiteral("caption-music-age"));
  section_.birthDateToggle()->setChecked(false);
  EXPECT_FALSE(settings().birthDate);

  section_.captionMode()->comboBox()->setCurrentIndex(optionIndex(CaptionMode::date));
  EXPECT_FALSE(section_.birthDateToggle()->isEnabled()) << "dates need no birth date";
  EXPECT_TRUE(section_.captionPosition()->isEnabled());
}

TEST_F(CaptionMusicSectionTest, MusicIsChosenInAPanelClearedByItsButtonAndSetsItsVolumes) {
  section_.musicFile()->button()->click();
  EXPECT_FALSE(settings().musicFile) << "a cancelled panel changes nothing";

  offeredMusic_ = QStringLiteral("/home/eltern/Musik/Wiegenlied.mp3");
  section_.musicFile()->button()->click();
  EXPECT_EQ(settings().musicFile, offeredMusic_);
  EXPECT_EQ(section_.musicFile()->valueText(), *offeredMusic_);
  EXPECT_TRUE(section_.clearMusic()->isEnabled());
  EXPECT_TRUE(section_.musicVolume()->isEnabled());
  EXPECT_FALSE(section_.clipAudioVolume()->isEnabled()) << "the clips have no sound to keep";

  // removeAudio is on by default, which is why the clip volume was off even with music chosen.
  edit([](RenderSettings &s) { s.removeAudio = false; });
  EXPECT_TRUE(section_.clipAudioVolume()->isEnabled());
  // Sliders count whole percent while the settings hold fractions, so 55 is stored as 0.55.
  section_.musicVolume()->slider()->setValue(55);
  EXPECT_DOUBLE_EQ(settings().musicVolume, 0.55);
  section_.clipAudioVolume()->slider()->setValue(10);
  EXPECT_DOUBLE_EQ(settings().clipAudioVolume, 0.1);
  saveScreenshot(&section_, QStringLiteral("caption-music-music"));

  section_.clearMusic()->click();
  EXPECT_FALSE(settings().musicFile);
  EXPECT_EQ(section_.musicFile()->valueText(), QStringLiteral("Keine Musik"));
  EXPECT_FALSE(section_.musicVolume()->isEnabled());
}

TEST_F(CaptionMusicSectionTest, PhotoMorphsTakeNeitherCaptionsNorMusic) {
  // Captions and music are both set here, so the rows below would be enabled in another mode; only
  // photoMorphing keeps them off.
  edit([](RenderSettings &s) {
    s.captionMode = CaptionMode::date;
    s.musicFile = QStringLiteral("/musik/a.mp3");
    s.renderMode = RenderMode::photoMorphing;
  });
  for (QWidget *row : {static_cast<QWidget *>(section_.captionMode()),
                       static_cast<QWidget *>(section_.captionPosition()),
                       static_cast<QWidget *>(section_.musicFile()),
                       static_cast<QWidget *>(section_.musicVolume())}) {
    EXPECT_FALSE(row->isEnabled()) << row->metaObject()->className();
  }
  EXPECT_EQ(settings().captionMode, CaptionMode::date) << "the values stay for the next video";
}
