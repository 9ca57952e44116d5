#pragma once

#include "face/FaceTrack.h"

#include <QPointF>
#include <QSize>
#include <QTransform>

#include <vector>

// What a clip's camera path is laid out for.
struct CameraPathInputs {
  // The source's frames, in pixels of the display orientation.
  QSize sourceSize;
  QSize outputSize;
  // The face's height as a share of the output's height.
  double targetFaceHeightRatio = 0.28;
  double fps = 30;
};

// One frame's camera: the source point `sourceAnchor` lands on `outputAnchor`, the source is
// scaled by `scale` (output pixels per source pixel) and turned back by `rollRadians`.
struct CameraFrame {
  QPointF sourceAnchor;
  QPointF outputAnchor;
  double scale = 1;
  double rollRadians = 0;
};

namespace CameraPath {

// Where the face lock puts the eye midpoint: where the static face crop puts the face's centre
// (centred, 43 % of the height from the top).
QPointF eyeTarget(QSize outputSize);

// The camera of every frame for the face's `poses` (one per frame). Each channel (the eye
// midpoint's two coordinates, the face's height, its roll) is held at its median when it never
// strays beyond the detector's scatter, so that a still face gives a still picture, and is
// otherwise smoothed with a short centred Gaussian, which follows steady motion without lag. The
// eye line is levelled and the face gets the target height; the crop is shifted back into the
// source by up to 0.75 % of the output's height where it would reach out of it, and beyond that
// the outside is left to the caller's padding.
std::vector<CameraFrame> cameraPath(const std::vector<FacePose> &poses,
                                    const CameraPathInputs &inputs);

// The mapping from source pixels to output pixels of one frame.
QTransform sourceToOutput(const CameraFrame &frame);

} // namespace CameraPath
