#pragma once

#include "settings/RenderSettings.h"

#include <QGroupBox>

#include <functional>

class QCheckBox;
class QVBoxLayout;
class SettingsBinding;

// One titled group of the settings form. Its controls write straight into the window's settings
// through the binding and show the settings again whenever they change, wherever the change
// came from.
class SettingsSection : public QGroupBox {
  Q_OBJECT

public:
  SettingsSection(const QString &title, SettingsBinding *binding, QWidget *parent);

protected:
  // Shows `settings` in the controls without announcing anything.
  virtual void refresh(const RenderSettings &settings) = 0;
  // Connects the section to the binding and shows the current settings; the last call of every
  // section's constructor.
  void follow();

  void edit(const std::function<void(RenderSettings &)> &change);
  const RenderSettings &settings() const;
  void addRow(QWidget *row);
  // A check box bound to one boolean field.
  QCheckBox *addToggle(const QString &title, const QString &help, bool RenderSettings::*field);

  // Shows a state in a check box without announcing it as an edit.
  static void showChecked(QCheckBox *toggle, bool checked);

private:
  SettingsBinding *binding_;
  QVBoxLayout *rows_;
};
