#pragma once

#include "pipeline/ClipSound.h"
#include "settings/RenderSettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// A photo turned into the picture a still clip is made from: upright, as a PNG ffmpeg and the face
// analysis read like any other picture (ffmpeg applies no Exif orientation and reads no HEIC).
struct PhotoStill {
  QString path;
  VideoDimensions size;
};

// Writes the photo at `photoPath` upright to `stillPath`, scaled down to fit twice the target size
// (enough for the face crop's zoom, without carrying a 48-megapixel picture through ffmpeg), each
// side even. Fails with ffmpegFailed of the step "Foto lesen NAME", which skips the photo like a
// video that cannot be cut, when the photo cannot be decoded or the still cannot be written.
PhotoStill writePhotoStill(const QString &photoPath, const QString &stillPath,
                           VideoDimensions target);

// What a still clip's picture is made from.
struct PhotoClipInputs {
  QString still;
  std::int64_t fps = 30;
  // The normalisation chain, which holds the one picture through the clip's frames.
  QString filter;
};

// The ffmpeg arguments that make a still clip from `inputs.still`, with the sound `sound` gives
// (silence for a photo) and the clip encoder of every clip.
QStringList photoClipArguments(const PhotoClipInputs &inputs, const ClipSoundPart &sound,
                               const QStringList &encoder, const QString &output);
