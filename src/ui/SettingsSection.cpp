/*
 * Closes the loop between controls and settings: a toggle calls `edit`, the binding announces the
 * change, and `refresh` shows the result. Showing a value must not count as an edit.
 */
#include "ui/SettingsSection.h"

#include "ui/SettingsBinding.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

SettingsSection::SettingsSection(const QString &title, SettingsBinding *binding, QWidget *parent)
    : QGroupBox(title, parent), binding_(binding), rows_(new QVBoxLayout(this)) {
  rows_->setSpacing(10);
}

// The first `refresh` reaches the subclass's controls, so they must exist before this call.
void SettingsSection::follow() {
  connect(binding_, &SettingsBinding::changed, this,
          [this](const RenderSettings &, const RenderSettings &current) { refresh(current); });
  refresh(binding_->settings());
}

void SettingsSection::edit(const std::function<void(RenderSettings &)> &change) {
  binding_->edit(change);
}

const RenderSettings &SettingsSection::settings() const {
  return binding_->settings();
}

void SettingsSection::addRow(QWidget *row) {
  rows_->addWidget(row);
}

QCheckBox *SettingsSection::addToggle(const QString &title, const QString &help,
                                      bool RenderSettings::*field) {
  auto *toggle = new QCheckBox(title, this);
  toggle->setToolTip(help);
  // `field` is captured by value, since the parameter is gone when the toggle fires.
  connect(toggle, &QCheckBox::toggled, this,
          [this, field](bool checked) { edit([&](RenderSettings &s) { s.*field = checked; }); });
  addRow(toggle);
  return toggle;
}

void SettingsSection::showChecked(QCheckBox *toggle, bool checked) {
  // Without the blocker, `toggled` would write the shown state back through `edit`.
  const QSignalBlocker blocker(toggle);
  toggle->setChecked(checked);
}
