#include "platform/HogFaceScan.h"

#include <dlib/image_processing/frontal_face_detector.h>

namespace HogFaceScan {

namespace {

// The detector's model, read once per process. A detector keeps the feature pyramid of the last
// picture it scanned (16 MB for a frame enlarged to 1200 lines), so every detection scans with a
// copy of its own (a few hundred kilobytes, microseconds to copy) that frees the pyramid when it
// ends, rather than every worker thread holding its last pyramid for the rest of the render.
const dlib::frontal_face_detector &sharedDetector() {
  static const dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  return detector;
}

LandmarkPoints pointsOf(const dlib::full_object_detection &shape) {
  LandmarkPoints points;
  for (std::size_t index = 0; index < points.size(); ++index) {
    // Pixel centres, so that a point maps back onto the pixel it was found on.
    points[index] = QPointF(shape.part(index).x() + 0.5, shape.part(index).y() + 0.5);
  }
  return points;
}

} // namespace

std::vector<LandmarkPoints> landmarksOfFaces(const dlib::array2d<unsigned char> &picture,
                                             double minimumConfidence,
                                             const dlib::shape_predictor &predictor) {
  dlib::frontal_face_detector detector = sharedDetector();
  std::vector<LandmarkPoints> faces;
  for (const dlib::rectangle &detection : detector(picture, minimumConfidence)) {
    faces.push_back(pointsOf(predictor(picture, detection)));
  }
  return faces;
}

} // namespace HogFaceScan
