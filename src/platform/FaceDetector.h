#pragma once

#include "platform/FaceObservation.h"
#include "tools/MiravelError.h"

#include <QImage>

#include <vector>

// The face detector failed (for example its model file is missing); the description is German.
class FaceDetectionError : public MiravelError {
public:
  explicit FaceDetectionError(QString description) : description_(std::move(description)) {}
  QString description() const override { return description_; }

private:
  QString description_;
};

// Face detection over dlib: the HOG frontal face detector finds the faces, the 68-point shape
// predictor (loaded once per process on first use, shared by all threads) places their landmarks,
// and the landmarks' bounding box is the face box. Safe to call from several threads at once.
// Fails with FaceDetectionError.
namespace FaceDetector {

// Face rectangles only; no landmarks, no angles.
std::vector<FaceObservation> detectFaceRectangles(const QImage &image);

// Rectangles with landmark regions, roll and yaw.
std::vector<FaceObservation> detectFaceLandmarks(const QImage &image);

} // namespace FaceDetector
