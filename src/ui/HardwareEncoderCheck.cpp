#include "ui/HardwareEncoderCheck.h"

#include "job/EncoderFallback.h"
#include "tools/ProcessRunner.h"
#include "tools/ToolDiscovery.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

bool ffmpegHasHardwareEncoder(const std::optional<QString> &ffmpegExecutable) {
  const std::optional<QString> ffmpeg =
      ffmpegExecutable ? (isExecutableFile(*ffmpegExecutable) ? ffmpegExecutable : std::nullopt)
                       : findExecutable(QStringLiteral("ffmpeg"));
  if (!ffmpeg) {
    return false;
  }
  try {
    ProcessRunner service;
    const ProcessResult result =
        service.run(*ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")});
    return result.exitCode == 0 && listsHardwareEncoder(result.output);
  } catch (const ProcessLaunchError &) {
    return false;
  }
}

HardwareEncoderCheck::HardwareEncoderCheck(QObject *parent) : QObject(parent) {}

void HardwareEncoderCheck::check(const std::optional<QString> &ffmpegExecutable) {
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
