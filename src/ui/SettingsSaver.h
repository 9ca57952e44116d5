#pragma once

#include "settings/RenderSettings.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <optional>

// Writes the window's settings file on a worker thread, so that a slow disk never holds up the
// window. While a value keeps changing (a slider dragged, an arrow held) the file is written at
// most every half second, each time with the newest value; writes happen one after another in
// the order they were asked for.
class SettingsSaver : public QObject {
  Q_OBJECT

public:
  static constexpr int intervalMilliseconds = 500;

  explicit SettingsSaver(QObject *parent = nullptr);
  // Writes what is still pending and waits for it: nothing the user set is lost at the end.
  ~SettingsSaver() override;

  // Saves `settings` with the next write, at most half a second from now.
  void schedule(const RenderSettings &settings);
  // Saves `settings` now, also when it equals what was saved before.
  void saveNow(const RenderSettings &settings);
  // Starts the pending write at once and waits until every write has ended.
  void flush();

signals:
  // A write has ended (successful or not: the settings file fails silently).
  void saved();

private:
  void writePending();

  QThreadPool writer_;
  QTimer delay_;
  std::optional<RenderSettings> pending_;
};
