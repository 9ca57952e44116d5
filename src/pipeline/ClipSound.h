#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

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
  // How long the clip's sound runs, in samples of the film's sound: as long as its picture.
  std::int64_t lengthSamples = 0;
};

// The part of a clip's command that gives it its sound: the inputs it adds after the picture's
// input and the options before the output file.
struct ClipSoundPart {
  QStringList inputs;
  QStringList options;
};

// Every clip's sound in one format (48 kHz stereo AAC) and exactly `lengthSamples` long, from the
// segment's start on: silence where the source's sound begins late or ends early, so that clips of
// any sources join without a gap, an overlap or a change of format; a source without sound gives
// silence, so that the film has sound whenever any source has. With `removeAudio` the clip has no
// sound. A source that was not probed keeps its first sound stream if it has one.
ClipSoundPart clipSoundPart(const ClipSoundSource &source, bool removeAudio);
