#include "ui/SettingsSaver.h"

#include "settings/SettingsStore.h"

#include <QMetaObject>

#include <utility>

SettingsSaver::SettingsSaver(QObject *parent) : QObject(parent) {
  // One thread: writes must not overtake each other.
  writer_.setMaxThreadCount(1);
  delay_.setSingleShot(true);
  delay_.setInterval(intervalMilliseconds);
  connect(&delay_, &QTimer::timeout, this, &SettingsSaver::writePending);
}

SettingsSaver::~SettingsSaver() {
  flush();
}

void SettingsSaver::schedule(const RenderSettings &settings) {
  pending_ = settings;
  // The first change of a burst starts the delay; later ones only replace the value.
  if (!delay_.isActive()) {
    delay_.start();
  }
}

void SettingsSaver::saveNow(const RenderSettings &settings) {
  pending_ = settings;
  delay_.stop();
  writePending();
}

void SettingsSaver::flush() {
  delay_.stop();
  writePending();
  writer_.waitForDone();
}

void SettingsSaver::writePending() {
  if (!pending_) {
    return;
  }
  const RenderSettings settings = *std::exchange(pending_, std::nullopt);
  // The destructor waits for every write, so `this` outlives the task; a posted announcement
  // that arrives after the destructor is dropped with the object.
  writer_.start([this, settings] {
    SettingsStore::save(settings);
    QMetaObject::invokeMethod(this, &SettingsSaver::saved, Qt::QueuedConnection);
  });
}
