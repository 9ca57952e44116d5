/*
 * Sets FFmpeg's log level once, even when threads call concurrently.
 */
#include "platform/LibraryLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

void silenceLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}
