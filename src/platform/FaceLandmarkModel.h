#pragma once

#include <QString>

#include <dlib/image_processing/shape_predictor.h>

// The 68-point landmark model of libdlib-data. It is large (about 100 MB, a second or two to
// read), so the process reads it once, on first use, and shares it: the predictor is only read
// from after loading, which dlib allows from several threads at once.
namespace FaceLandmarkModel {

// Where Debian's libdlib-data puts the model.
QString defaultModelPath();

// The shared model, read from defaultModelPath() on the first call. Fails with
// FaceDetectionError while the file is missing or unreadable; a later call tries again.
const dlib::shape_predictor &shared();

// Reads a model from `path`. Fails with FaceDetectionError naming the file and the package.
dlib::shape_predictor load(const QString &path);

} // namespace FaceLandmarkModel
