#pragma once

#include <QString>

#include <vector>

// Sound fixtures with beeps at known times, and what a film's sound holds.
namespace SoundSamples {

// How a fixture's sound is stored; `channels` 0: the fixture has no sound.
struct SoundFormat {
  int sampleRate = 48000;
  int channels = 2;
};

// A 160x90 test picture of `seconds` at `fps` whose sound is silence except for a 1 kHz beep of
// 0.1 s starting at `beepSeconds`. Returns `path`.
QString makeBeepVideo(const QString &path, double seconds, int fps, double beepSeconds,
                      SoundFormat format);

// The file's first sound stream decoded to mono at 48 kHz; empty when it has none.
std::vector<float> decodedSound(const QString &path);

// The seconds at which a beep starts: a loud stretch after at least 50 ms of quiet.
std::vector<double> beepStarts(const std::vector<float> &samples, int sampleRate = 48000);

// What ffmpeg reports as errors while decoding the file's sound; empty when it decodes cleanly.
QString soundDecodeErrors(const QString &path);

// The sound stream as ffprobe sees it.
struct SoundStream {
  int sampleRate = 0;
  int channels = 0;
  double durationSeconds = 0;
  int streamCount = 0;
};
SoundStream soundStream(const QString &path);

// The first video stream's duration.
double pictureSeconds(const QString &path);

} // namespace SoundSamples
