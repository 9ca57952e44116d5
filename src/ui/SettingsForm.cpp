/*
 * Builds the settings sections on one shared binding and stacks them in the order of `sections()`.
 * The same list is used to lock and unlock them around a render.
 */
#include "ui/SettingsForm.h"

#include "ui/ActionSection.h"
#include "ui/CaptionMusicSection.h"
#include "ui/FaceSection.h"
#include "ui/FilesSection.h"
#include "ui/OutputSection.h"
#include "ui/ParametersSection.h"
#include "ui/StabilizationSection.h"
#include "ui/ToolsSection.h"

#include <QVBoxLayout>

SettingsForm::SettingsForm(SettingsBinding *binding, QWidget *parent)
    : QWidget(parent), files_(new FilesSection(binding, this)),
      tools_(new ToolsSection(binding, this)), parameters_(new ParametersSection(binding, this)),
      output_(new OutputSection(binding, this)),
      stabilization_(new StabilizationSection(binding, this)),
      face_(new FaceSection(binding, this)), captionMusic_(new CaptionMusicSection(binding, this)),
      actions_(new ActionSection(this)) {
  auto *layout = new QVBoxLayout(this);
  // `sections()` reads the member pointers, which the initialiser list has all set by now.
  for (SettingsSection *section : sections()) {
    layout->addWidget(section);
  }
  layout->addWidget(actions_);
  layout->addStretch();
}

void SettingsForm::setRunning(bool running) {
  for (SettingsSection *section : sections()) {
    section->setEnabled(!running);
  }
  // Passed on rather than disabling the whole section, which would disable its buttons too.
  actions_->setRunning(running);
}

// The order here is the order on screen; a section left out is neither laid out nor locked.
std::array<SettingsSection *, 7> SettingsForm::sections() const {
  return {files_, tools_, parameters_, output_, stabilization_, face_, captionMusic_};
}
