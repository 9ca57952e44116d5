/*
 * Builds the rows and switches of the output settings and keeps them in step with the stored
 * RenderSettings in both directions. An edit in a row goes through its signal into edit(), which
 * changes one field; refresh takes the other way and copies the fields back into the widgets. The
 * encoder picker differs from the other choice rows because its entries vary with the available
 * hardware and the stored encoder. A position in it therefore only has meaning through
 * offeredEncoders_, which offerEncoders replaces together with the labels.
 */
#include "ui/OutputSection.h"

#include "settings/SettingRanges.h"
#include "ui/ChoiceRow.h"
#include "ui/StepperRow.h"

#include <QCheckBox>

#include <algorithm>
#include <cmath>

namespace {

NumberFieldLimits bitrateLimits() {
  // The result is dereferenced unchecked, so the key must be one that settingRange knows; a
  // setting renamed there has to be renamed here too.
  const SettingRange range = *settingRange(QStringLiteral("hardwareBitrateMbps"));
  return {range.minimum, range.maximum, range.step, QStringLiteral("Mbit/s"), range.decimals};
}

} // namespace

OutputSection::OutputSection(SettingsBinding *binding, QWidget *parent)
    : SettingsSection(QStringLiteral("Ausgabe"), binding, parent),
      format_(new ChoiceRow(QStringLiteral("Format"), optionLabels<OutputFormat>(), this)),
      encoder_(new ChoiceRow(QStringLiteral("Encoder"), {}, this)),
      encodingPreset_(
          new ChoiceRow(QStringLiteral("Kodierung"), optionLabels<EncodingPreset>(), this)),
      sort_(new ChoiceRow(QStringLiteral("Sortierung"), optionLabels<SortMode>(), this)),
      duplicates_(new ChoiceRow(QStringLiteral("Mehrfach-Versionen"),
                                optionLabels<DuplicateClipSelection>(), this)),
      bitrate_(new StepperRow(QStringLiteral("Hardware-Bitrate"), bitrateLimits(), this)) {
  format_->setToolTip(
      QStringLiteral("Zielbildformat. Für TV ist Landscape 1920x1080 SDR die robuste Wahl."));
  encoder_->setToolTip(
      QStringLiteral("libx264 kodiert auf dem Prozessor und ist klassisch kontrollierbar über CRF. "
                     "Der Hardware-Encoder steht nur zur Wahl, wenn das verwendete ffmpeg ihn "
                     "enthält."));
  encodingPreset_->setToolTip(QStringLiteral(
      "Wie viel Rechenzeit libx264 für jedes Bild aufwendet. Ausgewogen kodiert etwa dreimal so "
      "schnell wie Klein, mit kaum sichtbarem Unterschied und einer etwas größeren Datei. "
      "Schnell ist noch etwas schneller, zeigt bei verrauschten Aufnahmen aber Blockkanten. "
      "Klein braucht die meiste Zeit für die kleinste Datei. Der CRF-Wert meint bei allen drei "
      "etwa dieselbe Qualität. Eine Änderung rendert die Clips neu."));
  sort_->setToolTip(QStringLiteral(
      "Bestimmt die chronologische Reihenfolge der Quellvideos. Wenn Dateinamen wie '118 Wochen "
      "alt' enthalten sind, nutze 'Alter in Wochen aufsteigend'."));
  duplicates_->setToolTip(QStringLiteral(
      "Wenn mehrere Dateien denselben Namen mit Endung 01, 02, 03 haben, wählt Miravel nur eine "
      "Variante. Beispiel: '... 118 Wochen alt 01.MOV' und '... 118 Wochen alt 02.MOV'."));
  bitrate_->setToolTip(QStringLiteral("Bitrate für den Hardware-Encoder. Höher bedeutet bessere "
                                      "Qualität und größere Dateien."));

  connect(format_, &ChoiceRow::choiceEdited, this, [this](int index) {
    edit([&](RenderSettings &s) { s.outputFormat = optionAt<OutputFormat>(index); });
  });
  // The index counts within the offered encoders, not within all of them, so it is looked up in
  // offeredEncoders_ instead of going through optionAt like the other rows. An index outside that
  // list, such as -1 for no selection, changes nothing.
  connect(encoder_, &ChoiceRow::choiceEdited, this, [this](int index) {
    if (index >= 0 && index < static_cast<int>(offeredEncoders_.size())) {
      // Taken by value before the edit, so that the choice no longer depends on a list that
      // offerEncoders may replace.
      const VideoEncoder chosen = offeredEncoders_[static_cast<std::size_t>(index)];
      edit([&](RenderSettings &s) { s.videoEncoder = chosen; });
    }
  });
  connect(encodingPreset_, &ChoiceRow::choiceEdited, this, [this](int index) {
    edit([&](RenderSettings &s) { s.encodingPreset = optionAt<EncodingPreset>(index); });
  });
  connect(sort_, &ChoiceRow::choiceEdited, this, [this](int index) {
    edit([&](RenderSettings &s) { s.sortMode = optionAt<SortMode>(index); });
  });
  connect(duplicates_, &ChoiceRow::choiceEdited, this, [this](int index) {
    edit([&](RenderSettings &s) {
      s.duplicateClipSelection = optionAt<DuplicateClipSelection>(index);
    });
  });
  connect(bitrate_, &StepperRow::valueEdited, this, [this](double value) {
    // The row works in doubles while the setting is a whole number: 11.6 is stored as 12 and a
    // half is rounded away from zero, where a plain conversion would cut 11.6 down to 11.
    edit([&](RenderSettings &s) { s.hardwareBitrateMbps = std::llround(value); });
  });

  addRow(format_);
  addRow(encoder_);
  addRow(encodingPreset_);
  addRow(sort_);
  addRow(duplicates_);
  addRow(bitrate_);
  removeAudio_ = addToggle(QStringLiteral("Audio entfernen"),
                           QStringLiteral("Entfernt Tonspuren aus Zwischenclips und finalem Video. "
                                          "Für Miravel normalerweise empfohlen."),
                           &RenderSettings::removeAudio);
  takeMiddleSegment_ =
      addToggle(QStringLiteral("Segment aus der Mitte nehmen"),
                QStringLiteral("Wählt den Ausschnitt aus der Videomitte. Start-Offset verschiebt "
                               "diesen Mittelpunkt."),
                &RenderSettings::takeMiddleSegment);
  keepIntermediateClips_ = addToggle(
      QStringLiteral("Zwischenclips behalten"),
      QStringLiteral("Behält segment_*, stabilized_*, clip_* und xfade_* Dateien zur Kontrolle. "
                     "Sonst wird der Temp-Ordner nach Erfolg gelöscht."),
      &RenderSettings::keepIntermediateClips);
  keepRenderCache_ = addToggle(
      QStringLiteral("Render-Cache für Nachbearbeitung behalten"),
      QStringLiteral("Behält die normalisierten clip_*.mp4 Dateien und eine Projektdatei neben dem "
                     "Output. So können einzelne Segmentfenster später angepasst und schneller neu "
                     "gerendert werden."),
      &RenderSettings::keepRenderCacheForReview);
  burnInClipNumbers_ = addToggle(
      QStringLiteral("Clipnummer einblenden"),
      QStringLiteral("Brennt die laufende Clipnummer unten links ins Video ein. Praktisch, um im "
                     "fertigen Film problematische Clips schnell in der Nachbearbeitung zu "
                     "finden."),
      &RenderSettings::burnInClipNumbers);
  // Stays last: refresh writes to every row and switch, so all of them must exist before the
  // section follows the settings.
  follow();
}

// The flag is not part of the settings, so no stored value changes here. The refresh is needed
// because both the picker's entries and the visibility of the bitrate row depend on the flag.
void OutputSection::setHardwareEncoderAvailable(bool available) {
  hardwareEncoderAvailable_ = available;
  refresh(settings());
}

// Leaves out the hardware encoder only when it is neither available nor stored. With the flag
// false and x264 stored the picker has no hardware entry; with videoToolbox stored the entry
// stays, so that the picker can still show what the settings hold.
void OutputSection::offerEncoders(const RenderSettings &settings) {
  std::vector<VideoEncoder> offered;
  for (VideoEncoder encoder : allCases<VideoEncoder>()) {
    if (encoder != VideoEncoder::videoToolbox || hardwareEncoderAvailable_ ||
        settings.videoEncoder == encoder) {
      offered.push_back(encoder);
    }
  }
  // Refreshing after a change elsewhere, such as the sort order, gives the same list again, and
  // the picker's entries are then left alone.
  if (offered != offeredEncoders_) {
    QStringList labels;
    for (VideoEncoder encoder : offered) {
      labels.append(rawValue(encoder));
    }
    encoder_->setChoices(labels);
    offeredEncoders_ = std::move(offered);
  }
  // The condition above keeps the stored encoder in the list, so the search finds it and its
  // distance from the beginning is its position in the picker. It has to run on the updated list,
  // since an entry added or dropped can shift the others.
  const auto shown =
      std::find(offeredEncoders_.begin(), offeredEncoders_.end(), settings.videoEncoder);
  encoder_->setCurrentIndex(static_cast<int>(shown - offeredEncoders_.begin()));
}

void OutputSection::refresh(const RenderSettings &settings) {
  format_->setCurrentIndex(optionIndex(settings.outputFormat));
  offerEncoders(settings);
  encodingPreset_->setVisible(settings.videoEncoder == VideoEncoder::x264);
  encodingPreset_->setCurrentIndex(optionIndex(settings.encodingPreset));
  sort_->setCurrentIndex(optionIndex(settings.sortMode));
  duplicates_->setCurrentIndex(optionIndex(settings.duplicateClipSelection));
  // Needs both conditions: with videoToolbox stored but unavailable, this row and the encoding
  // preset are both hidden.
  bitrate_->setVisible(hardwareEncoderAvailable_ &&
                       settings.videoEncoder == VideoEncoder::videoToolbox);
  // Set even while the row is hidden, so that it already shows the stored value when it appears.
  bitrate_->setValue(static_cast<double>(settings.hardwareBitrateMbps));
  showChecked(removeAudio_, settings.removeAudio);
  showChecked(takeMiddleSegment_, settings.takeMiddleSegment);
  showChecked(keepIntermediateClips_, settings.keepIntermediateClips);
  showChecked(keepRenderCache_, settings.keepRenderCacheForReview);
  showChecked(burnInClipNumbers_, settings.burnInClipNumbers);
}
