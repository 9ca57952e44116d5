#pragma once

#include "ui/SettingsSection.h"

#include <QString>

#include <functional>
#include <optional>

class ChoiceRow;
class PercentSliderRow;
class PickerRow;
class QCheckBox;
class QDateEdit;
class QPushButton;
class StepperRow;

// "Beschriftung & Musik": the caption burnt into every clip (capture date or age, place, size,
// birth date) and the music laid under the film with its volumes.
class CaptionMusicSection : public SettingsSection {
  Q_OBJECT

public:
  // Asks the user for a music file; none when the user cancelled.
  using MusicFileChooser = std::function<std::optional<QString>(QWidget *parent)>;

  CaptionMusicSection(SettingsBinding *binding, QWidget *parent = nullptr);

  // Replaces the desktop's open panel, for tests.
  void setMusicFileChooser(MusicFileChooser chooser) { chooseMusicFile_ = std::move(chooser); }

  ChoiceRow *captionMode() const { return mode_; }
  ChoiceRow *captionPosition() const { return position_; }
  StepperRow *captionHeight() const { return height_; }
  QCheckBox *birthDateToggle() const { return birthDateToggle_; }
  QCheckBox *modificationDatesToggle() const { return modificationDates_; }
  QDateEdit *birthDate() const { return birthDate_; }
  PickerRow *musicFile() const { return music_; }
  QPushButton *clearMusic() const { return clearMusic_; }
  PercentSliderRow *musicVolume() const { return musicVolume_; }
  PercentSliderRow *clipAudioVolume() const { return clipAudioVolume_; }

protected:
  void refresh(const RenderSettings &settings) override;

private:
  QWidget *birthDateRow();
  void pickMusicFile();

  ChoiceRow *mode_;
  ChoiceRow *position_;
  StepperRow *height_;
  QCheckBox *birthDateToggle_ = nullptr;
  QCheckBox *modificationDates_ = nullptr;
  QDateEdit *birthDate_ = nullptr;
  QWidget *birthRow_;
  PickerRow *music_;
  QPushButton *clearMusic_;
  PercentSliderRow *musicVolume_;
  PercentSliderRow *clipAudioVolume_;
  MusicFileChooser chooseMusicFile_;
};

// The desktop's open panel for a music file, with the sound formats a render reads.
std::optional<QString> chooseMusicFileWithPanel(QWidget *parent);
