#pragma once

#include <QString>
#include <QStringList>

// Small media made on the fly with ffmpeg's lavfi sources, and helpers around real tools.
namespace TestMedia {

// Absolute path of a program on PATH ("ffmpeg", "ffprobe"); empty when missing.
QString toolPath(const QString &name);

// Runs ffmpeg with `arguments` (after "-hide_banner -loglevel error -y") and fails the current
// test when it exits non-zero.
void runFFmpeg(const QStringList &arguments);

// A test video: `seconds` long, `width` x `height`, `fps` frames per second, with a sine tone when
// `withAudio`. Returns `path`.
QString makeVideo(const QString &path, double seconds, int width = 160, int height = 120,
                  int fps = 30, bool withAudio = false);

// Writes an executable shell script (a fake tool) with `body` after a "#!/bin/sh" line.
QString writeScript(const QString &path, const QString &body);

// What ffprobe says about a media file (zeros when it cannot read it).
struct MediaInfo {
  double durationSeconds = 0;
  int width = 0;
  int height = 0;
  double framesPerSecond = 0;
  int videoFrameCount = 0;
  bool hasAudio = false;
};
MediaInfo probe(const QString &path);

// The astronaut photo of the fixtures folder.
QString astronautPhotoPath();

} // namespace TestMedia
