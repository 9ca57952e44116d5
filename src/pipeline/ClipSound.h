#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// How long a clip's picture runs: its nominal length filled up to whole frames, as the frame-rate
// filter and the output's length limit give it.
double clipPictureSeconds(double clipSeconds, std::int64_t fps);

// What a clip's command needs to know to give the clip its sound.
struct ClipSoundSource {
  QString sourcePath;
  // Whether the source has a sound stream; none when it was not probed.
  std::optional<bool> hasSound;
  double segmentStart = 0;
  double segmentLength = 0;
  double speedFactor = 1;
  // The command's first input is the source itself; otherwise it is a picture made from the
  // source's segment (the stabilised route), and the sound is read from the source separately.
  bool pictureFromSource = true;
};

// The part of a clip's command that gives it its sound: the inputs it adds after the picture's
// input and the options before the output file. The command's output is limited to the clip's
// picture length, which cuts the sound there too.
struct ClipSoundPart {
  QStringList inputs;
  QStringList options;
};

// Every clip's sound in one format (48 kHz stereo AAC), padded with silence up to the command's
// length limit, so that clips of any sources join without a gap, an overlap or a change of format;
// a source without sound gives silence, so that the film has sound whenever any source has. With
// `removeAudio` the clip has no sound. A source that was not probed keeps its first sound stream
// if it has one.
ClipSoundPart clipSoundPart(const ClipSoundSource &source, bool removeAudio);
