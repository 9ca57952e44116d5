#pragma once

#include "face/CameraPath.h"
#include "face/FaceTrackAnalyzer.h"
#include "job/JobContext.h"
#include "pipeline/ClipSound.h"
#include "pipeline/FaceLockClip.h"
#include "settings/RenderSettings.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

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

// The ffmpeg arguments that make a still clip from `inputs.still`, its RGB taken to the clip's
// BT.709 limited range before the chain, with the sound `sound` gives (silence for a photo) and
// the clip encoder of every clip.
QStringList photoClipArguments(const PhotoClipInputs &inputs, const ClipSoundPart &sound,
                               const QStringList &encoder, const QString &output);

// The faces on a still as the face lock's track holds them: one sample at its start, measured on
// the still scaled down as a video's frames are; none when no face with both eyes is found.
std::optional<FaceTrackMeasurement> stillFaceTrack(const QImage &still);

// A still clip whose picture moves: the still drawn by one camera per frame.
struct MovingStill {
  QImage still;
  std::vector<CameraFrame> cameras;
  VideoDimensions targetDimensions;
  std::int64_t fps = 30;
};

// Renders `clip` with `ffmpeg` like a face-locked clip: the still converted once to the planes a
// decoded video frame has (after a smoothing reduction to the smallest size a frame shows), each
// frame warped from them by the face lock's warp and streamed to the encoder as raw planes, with
// the overlays, sound and encoder of `encoding`. Fails with
// the step's error or the cancellation error.
void renderMovingStill(JobContext &context, const MovingStill &clip, const QString &ffmpeg,
                       const FaceLockEncoding &encoding,
                       const std::optional<QString> &workingDirectory, const QString &stepName);
