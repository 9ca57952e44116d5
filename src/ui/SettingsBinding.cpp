/*
 * Funnels edits through one compare-then-assign step, so an edit that leaves the value equal emits
 * nothing.
 */
#include "ui/SettingsBinding.h"

SettingsBinding::SettingsBinding(RenderSettings settings, QObject *parent)
    : QObject(parent), settings_(std::move(settings)) {}

void SettingsBinding::edit(const std::function<void(RenderSettings &)> &change) {
  RenderSettings edited = settings_;
  change(edited);
  replace(edited);
}

void SettingsBinding::replace(const RenderSettings &settings) {
  if (settings == settings_) {
    return;
  }
  // Copied before the overwrite, because listeners receive both values.
  const RenderSettings previous = settings_;
  settings_ = settings;
  emit changed(previous, settings_);
}
