#pragma once

#include "platform/FaceLandmarkGeometry.h"

#include <QPointF>

#include <dlib/array2d.h>
#include <dlib/image_processing/shape_predictor.h>

#include <array>
#include <vector>

// dlib's own work on one grey picture: the HOG scan for faces and the landmark fit on each. It
// sits in a file of its own so that sanitizer builds can compile dlib's numeric kernels as the
// release does: instrumented, they made every face test about nine times slower, and they are
// not this project's code. What prepares the picture and reads the points stays checked.
namespace HogFaceScan {

using LandmarkPoints = std::array<QPointF, FaceLandmarkGeometry::landmarkCount>;

// The landmarks of every face scoring at least `minimumConfidence`, in the picture's pixel
// coordinates (pixel centres).
std::vector<LandmarkPoints> landmarksOfFaces(const dlib::array2d<unsigned char> &picture,
                                             double minimumConfidence,
                                             const dlib::shape_predictor &predictor);

} // namespace HogFaceScan
