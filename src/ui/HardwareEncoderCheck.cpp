/*
 * Each newly chosen executable starts a worker query under a fresh generation number; the finished
 * handler deletes its watcher and publishes the result only if that number is still current.
 */
#include "ui/HardwareEncoderCheck.h"

#include "render/HardwareEncoderQuery.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

HardwareEncoderCheck::HardwareEncoderCheck(QObject *parent) : QObject(parent) {}

void HardwareEncoderCheck::check(const std::optional<QString> &ffmpegExecutable) {
  // askedOnce_ is needed because asked_ starts out empty, and an empty choice must still be asked
  // about once.
  if (askedOnce_ && asked_ == ffmpegExecutable) {
    return;
  }
  askedOnce_ = true;
  asked_ = ffmpegExecutable;
  const unsigned generation = ++generation_;
  auto *watcher = new QFutureWatcher<bool>(this);
  connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    if (generation != generation_) {
      return;
    }
    available_ = watcher->result();
    emit answered(*available_);
  });
  watcher->setFuture(QtConcurrent::run(ffmpegHasHardwareEncoder, ffmpegExecutable));
}
