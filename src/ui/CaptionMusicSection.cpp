/*
 * Builds the form rows for captions and music and keeps them in step with the render settings in
 * both directions. A change by the user goes through edit(), which is handed a small function that
 * alters one field of RenderSettings. The way back is refresh(), which writes the settings into
 * the rows without triggering new edits and decides which rows can be used. The constructor
 * creates, connects and adds the rows first and calls follow() last, because refresh()
 * dereferences them.
 */
#include "ui/CaptionMusicSection.h"

#include "settings/SettingRanges.h"
#include "ui/ChoiceRow.h"
#include "ui/PercentSliderRow.h"
#include "ui/PickerRow.h"
#include "ui/StepperRow.h"
#include "ui/WheelGuard.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

// The caption height is stored as a fraction and shown in percent: two digits fewer.
NumberFieldLimits captionHeightPercent() {
  // The key has to be one that settingRange() knows, as its result is dereferenced directly.
  const SettingRange range = *settingRange(QStringLiteral("captionHeightRatio"));
  // A fraction of 0.045 is shown as 4.5, so three decimals become one. The setting needs at least
  // two decimals, or the digit count would turn negative.
  return {range.minimum * 100, range.maximum * 100, range.step * 100, QStringLiteral("%"),
          range.decimals - 2};
}

// Takes the slider's limits from the setting itself, so the two cannot drift apart. Unlike the
// caption height, the limits stay fractions and are passed on unscaled. The key must name an
// existing setting.
PercentSliderRow *volumeRow(const QString &title, const QString &key, QWidget *parent) {
  const SettingRange range = *settingRange(key);
  return new PercentSliderRow(title, range.minimum, range.maximum, parent);
}

// A birth date newly switched on starts a year back: nearer to most children than today.
QDate proposedBirthDate() {
  // QDate falls back to the last valid day: on 29 February 2024 this gives 28 February 2023.
  return QDate::currentDate().addYears(-1);
}

} // namespace

std::optional<QString> chooseMusicFileWithPanel(QWidget *parent) {
  const QString path = QFileDialog::getOpenFileName(
      parent, QStringLiteral("Musik auswählen"), QString(),
      QStringLiteral(
          "Audiodateien (*.mp3 *.m4a *.aac *.wav *.flac *.ogg *.opus);;Alle Dateien (*)"));
  // The panel returns an empty path when it is cancelled; turning that into "none" lets the caller
  // tell a cancel from a choice. Because the filter also offers all files, a returned path is not
  // necessarily an audio file.
  return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

// The member order in the header matters here: birthDateRow() runs while birthRow_ is initialised
// and assigns birthDateToggle_ and birthDate_. Both are declared before birthRow_; declared after
// it, their nullptr initialisers would run later and wipe out the assigned pointers.
CaptionMusicSection::CaptionMusicSection(SettingsBinding *binding, QWidget *parent)
    // A single "&" would mark the next letter as the group's shortcut key instead of being shown.
    : SettingsSection(QStringLiteral("Beschriftung && Musik"), binding, parent),
      mode_(new ChoiceRow(QStringLiteral("Beschriftung"), optionLabels<CaptionMode>(), this)),
      position_(new ChoiceRow(QStringLiteral("Position"), optionLabels<CaptionPosition>(), this)),
      height_(new StepperRow(QStringLiteral("Schrifthöhe"), captionHeightPercent(), this)),
      birthRow_(birthDateRow()),
      music_(new PickerRow(QStringLiteral("Musik"), QStringLiteral("Auswählen"), this)),
      clearMusic_(new QPushButton(QStringLiteral("Musik entfernen"), this)),
      musicVolume_(
          volumeRow(QStringLiteral("Musiklautstärke"), QStringLiteral("musicVolume"), this)),
      clipAudioVolume_(volumeRow(QStringLiteral("Clip-Ton unter Musik"),
                                 QStringLiteral("clipAudioVolume"), this)),
      chooseMusicFile_(&chooseMusicFileWithPanel) {
  mode_->setToolTip(QStringLiteral(
      "Blendet in jeden Clip das Aufnahmedatum oder das Alter des Kindes ein. Das Aufnahmedatum "
      "kommt aus den Metadaten der Datei, sonst aus dem Dateinamen (z. B. IMG_20190312_180455), "
      "sonst aus dem Änderungsdatum."));
  position_->setToolTip(QStringLiteral("Wo die Beschriftung im Bild steht."));
  height_->setToolTip(QStringLiteral("Schrifthöhe relativ zur Bildhöhe. 4,5 % ist gut lesbar, "
                                     "ohne das Bild zu verdecken."));
  birthRow_->setToolTip(QStringLiteral(
      "Damit berechnet Miravel das Alter am Aufnahmedatum jedes Clips. Ohne Geburtsdatum wird das "
      "Alter aus Dateinamen wie '118 Wochen alt' genommen."));
  music_->setToolTip(QStringLiteral(
      "Eine Audiodatei (MP3, M4A/AAC, WAV, FLAC, OGG/Opus) unter dem ganzen Film: passend "
      "gekürzt oder wiederholt, 1 s eingeblendet und 3 s ausgeblendet. Das Video wird dafür "
      "nicht neu kodiert."));
  clearMusic_->setToolTip(QStringLiteral("Rendert den Film wieder ohne Musik."));
  musicVolume_->setToolTip(QStringLiteral("Lautstärke der Musik."));
  clipAudioVolume_->setToolTip(
      QStringLiteral("Lautstärke des Originaltons der Clips unter der Musik. Nur wirksam, wenn "
                     "'Audio entfernen' aus ist; sonst ist die Musik der einzige Ton."));

  // The index maps back to the right case because optionLabels() and optionAt() walk allCases() in
  // the same order. The inner functions here capture local values by reference, so edit() has to
  // run them before it returns.
  connect(mode_, &ChoiceRow::choiceEdited, this, [this](int index) {
    edit([&](RenderSettings &s) { s.captionMode = optionAt<CaptionMode>(index); });
  });
  connect(position_, &ChoiceRow::choiceEdited, this, [this](int index) {
    edit([&](RenderSettings &s) { s.captionPosition = optionAt<CaptionPosition>(index); });
  });
  connect(height_, &StepperRow::valueEdited, this, [this](double percent) {
    // Snaps to a tenth of a percent while converting back to a fraction: 4.5 becomes 45 and then
    // 0.045. Rounding before the division keeps small floating-point errors of the field out of
    // the settings.
    edit([&](RenderSettings &s) { s.captionHeightRatio = std::round(percent * 10) / 1000; });
  });
  connect(music_, &PickerRow::buttonClicked, this, &CaptionMusicSection::pickMusicFile);
  // Only the file is dropped. Both volumes keep their values and apply again once another file is
  // chosen.
  connect(clearMusic_, &QPushButton::clicked, this,
          [this] { edit([](RenderSettings &s) { s.musicFile.reset(); }); });
  connect(musicVolume_, &PercentSliderRow::valueEdited, this,
          [this](double fraction) { edit([&](RenderSettings &s) { s.musicVolume = fraction; }); });
  connect(clipAudioVolume_, &PercentSliderRow::valueEdited, this, [this](double fraction) {
    edit([&](RenderSettings &s) { s.clipAudioVolume = fraction; });
  });

  // The casts give the braced list one common element type, which the loop needs. The rows are
  // added in two batches so that the toggle created between them gets its place after the birth
  // date and before the music.
  for (QWidget *row : {static_cast<QWidget *>(mode_), static_cast<QWidget *>(position_),
                       static_cast<QWidget *>(height_), birthRow_}) {
    addRow(row);
  }
  modificationDates_ = addToggle(
      QStringLiteral("Auch Clips ohne Aufnahmedatum beschriften"),
      QStringLiteral("Hat ein Video weder in den Metadaten noch im Namen ein Aufnahmedatum, kennt "
                     "Miravel nur sein Änderungsdatum, bei Kopien oft Jahre nach der Aufnahme. "
                     "Ohne diese Option bekommen solche Clips kein Datum und kein aus dem "
                     "Geburtsdatum berechnetes Alter."),
      &RenderSettings::captionModificationDates);
  for (QWidget *row :
       {static_cast<QWidget *>(music_), static_cast<QWidget *>(clearMusic_),
        static_cast<QWidget *>(musicVolume_), static_cast<QWidget *>(clipAudioVolume_)}) {
    addRow(row);
  }
  // Has to stay at the end: modificationDates_ is null until addToggle() has returned, and
  // refresh() uses it.
  follow();
}

// Fills birthDateToggle_ and birthDate_ as a side effect and returns the widget holding both, so
// that refresh() can enable or disable the pair with one call.
QWidget *CaptionMusicSection::birthDateRow() {
  auto *row = new QWidget(this);
  birthDateToggle_ = new QCheckBox(QStringLiteral("Geburtsdatum"), row);
  birthDate_ = new QDateEdit(row);
  birthDate_->setCalendarPopup(true);
  birthDate_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  birthDate_->setDateRange(QDate(1900, 1, 1), QDate(2999, 12, 31));
  // Just a proposal on display: the box is still off and dateChanged is not connected yet, so
  // nothing reaches the settings.
  birthDate_->setDate(proposedBirthDate());
  passWheelUnlessFocused(birthDate_);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(birthDateToggle_);
  layout->addStretch();
  layout->addWidget(birthDate_);

  connect(birthDateToggle_, &QCheckBox::toggled, this, [this](bool checked) {
    // Ticking the box stores the date on display, be it the proposal or one shown earlier.
    // Unticking stores none but leaves the field's date alone, so ticking again brings the same
    // date back.
    const QDate chosen = birthDate_->date();
    edit([&](RenderSettings &s) {
      s.birthDate = checked ? std::optional<QDate>(chosen) : std::nullopt;
    });
  });
  connect(birthDate_, &QDateEdit::dateChanged, this, [this](const QDate &date) {
    // While the box is off, a new date must not be stored, since a stored date is what switches
    // the option on in refresh().
    if (birthDateToggle_->isChecked()) {
      edit([&](RenderSettings &s) { s.birthDate = date; });
    }
  });
  return row;
}

void CaptionMusicSection::pickMusicFile() {
  // A cancelled panel leaves the settings, and with them an earlier choice, untouched. The
  // top-level window is passed as parent so that the panel belongs to it rather than to this
  // section.
  if (const std::optional<QString> chosen = chooseMusicFile_(window())) {
    edit([&](RenderSettings &s) { s.musicFile = *chosen; });
  }
}

// Values are written even into rows that end up disabled, so a greyed-out row still shows what is
// stored.
void CaptionMusicSection::refresh(const RenderSettings &settings) {
  const bool video = settings.renderMode == RenderMode::videoMiravel;
  // Nested conditions: captions need the video mode and a caption kind other than none, so
  // position, height and the modification date toggle can all hang on this one flag.
  const bool captions = video && settings.captionMode != CaptionMode::none;
  mode_->setCurrentIndex(optionIndex(settings.captionMode));
  position_->setCurrentIndex(optionIndex(settings.captionPosition));
  height_->setValue(settings.captionHeightRatio * 100);
  showChecked(birthDateToggle_, settings.birthDate.has_value());
  if (settings.birthDate) {
    // The box may just have been ticked above, so without the blocker setDate() would pass the
    // dateChanged guard and start an edit from within a refresh.
    const QSignalBlocker blocker(birthDate_);
    birthDate_->setDate(*settings.birthDate);
  }
  // Native separators are for display only; the stored path is not changed.
  music_->setValueText(settings.musicFile ? QDir::toNativeSeparators(*settings.musicFile)
                                          : QStringLiteral("Keine Musik"));
  musicVolume_->setValue(settings.musicVolume);
  clipAudioVolume_->setValue(settings.clipAudioVolume);

  mode_->setEnabled(video);
  position_->setEnabled(captions);
  height_->setEnabled(captions);
  showChecked(modificationDates_, settings.captionModificationDates);
  modificationDates_->setEnabled(captions);
  // The birth date matters only for an age caption. Disabling the row also disables its children,
  // whatever the date field's own state below says.
  birthRow_->setEnabled(video && settings.captionMode == CaptionMode::age);
  birthDate_->setEnabled(settings.birthDate.has_value());
  music_->setEnabled(video);
  clearMusic_->setEnabled(video && settings.musicFile.has_value());
  musicVolume_->setEnabled(video && settings.musicFile.has_value());
  // Needs one condition more than the music volume: once the clips' own sound is removed, there is
  // nothing left to set under the music.
  clipAudioVolume_->setEnabled(video && settings.musicFile.has_value() && !settings.removeAudio);
}
