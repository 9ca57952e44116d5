#pragma once

#include "settings/RenderSettings.h"

#include <QObject>

#include <functional>

// The window's one settings value. Every control edits it through `edit`; a change (noticed by
// comparing field by field) is announced once, with the value before and after it.
class SettingsBinding : public QObject {
  Q_OBJECT

public:
  explicit SettingsBinding(RenderSettings settings, QObject *parent = nullptr);

  const RenderSettings &settings() const { return settings_; }

  void edit(const std::function<void(RenderSettings &)> &change);
  void replace(const RenderSettings &settings);

signals:
  void changed(const RenderSettings &previous, const RenderSettings &current);

private:
  RenderSettings settings_;
};
