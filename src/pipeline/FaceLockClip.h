#pragma once

#include "face/CameraPath.h"
#include "face/FaceTrackAnalyzer.h"
#include "job/JobContext.h"
#include "pipeline/ClipSound.h"
#include "settings/RenderSettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// A clip whose camera follows the face: the source's frames are decoded here, each warped in one
// resampling step onto the clip's frame and streamed to the encoder as raw pictures.
struct FaceLockedClip {
  QString source;
  double segmentStart = 0;
  double speedFactor = 1;
  std::int64_t fps = 30;
  std::int64_t frameCount = 90;
  VideoDimensions targetDimensions;
  double targetFaceHeightRatio = 0.28;
  FaceTrackMeasurement track;
  int decoderThreads = 1;
};

// What the encoder of a face-locked clip adds to the warped pictures, and how it writes them.
struct FaceLockEncoding {
  ClipSoundPart sound;
  // The filters after the conversion to the clip's colours: the clip number and the caption.
  QStringList overlays;
  QStringList encoder;
  QString outputFile;
};

namespace FaceLock {

// The source time of each of the clip's frames: frame k shows the source at the segment's start
// plus k frame durations sped up by the clip's speed factor, as the static route's frame-rate
// filter picks it.
std::vector<double> frameSourceSeconds(double segmentStart, double speedFactor, std::int64_t fps,
                                       std::int64_t frameCount);

// The camera of every frame of `clip` for source frames of `sourceSize`; none when the track never
// saw the face.
std::optional<std::vector<CameraFrame>> clipCameraPath(const FaceLockedClip &clip,
                                                       QSize sourceSize);

// The encoder's command line: raw 4:2:0 planes from its standard input (a decoded video's own
// values, or a still's converted to BT.709 limited range), the sound's inputs, the BT.709
// limited-range tags, the overlays, the encoder options and the output.
QStringList encoderArguments(VideoDimensions targetDimensions, std::int64_t fps,
                             const FaceLockEncoding &encoding);

// Renders `clip`, whose track saw the face on at least one sample, with `ffmpeg` (in
// `workingDirectory` when one is given, for the overlays' files). Fails with the step's error
// (ffmpegFailed, diskFull), the frame grabber's error or the cancellation error.
void render(JobContext &context, const FaceLockedClip &clip, const QString &ffmpeg,
            const FaceLockEncoding &encoding, const std::optional<QString> &workingDirectory,
            const QString &stepName);

} // namespace FaceLock
