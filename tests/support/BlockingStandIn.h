#pragma once

#include <QString>

// A stand-in for ffmpeg or ffprobe that runs the real tool, except for the call whose last
// argument ends with a given text: that call marks that it has started and then waits to be ended
// (a minute at most, then it exits with status 3 and says why), so that a test can act while it
// runs. It waits inside its own process, so ending it leaves no other process behind.
class BlockingStandIn {
public:
  // Writes the stand-in for the tool `tool` (found on PATH) into `folder`.
  BlockingStandIn(const QString &folder, const QString &tool, const QString &blockedEnding);

  const QString &path() const { return path_; }
  // Waits until the blocked call has started, a minute at most; whether it did.
  bool waitUntilBlocked() const;

private:
  QString path_;
  QString markerPath_;
};
