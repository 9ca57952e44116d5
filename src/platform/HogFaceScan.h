#pragma once

#include "platform/FaceLandmarkGeometry.h"

#include <QPointF>
#include <QRect>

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

// The same for the faces within `window` (pixels of the picture) only, at the cost of scanning
// that part of every pyramid level: a face whose detector window lies inside it is found as the
// scan of the whole picture finds it, with the same landmarks; one outside it is not found.
std::vector<LandmarkPoints> landmarksOfFacesWithin(const dlib::array2d<unsigned char> &picture,
                                                   const QRect &window, double minimumConfidence,
                                                   const dlib::shape_predictor &predictor);

} // namespace HogFaceScan
