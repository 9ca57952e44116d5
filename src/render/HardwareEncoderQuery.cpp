/*
 * Runs ffmpeg's encoder listing and lets listsHardwareEncoder judge the output; a missing
 * executable, failed launch or nonzero exit code gives false.
 */
#include "render/HardwareEncoderQuery.h"

#include "job/EncoderFallback.h"
#include "tools/ProcessRunner.h"
#include "tools/ToolDiscovery.h"

bool ffmpegHasHardwareEncoder(const std::optional<QString> &ffmpegExecutable) {
  // A given path that is not executable yields none; the search runs only when no path is given.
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
