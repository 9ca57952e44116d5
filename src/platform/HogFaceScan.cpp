#include "platform/HogFaceScan.h"

#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <cmath>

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

using Pyramid = dlib::pyramid_down<6>;

// A HOG cell's features depend on the pixels of its neighbours (gradients spread over adjacent
// cells, blocks of 2 x 2 cells normalised together): cells this close to the edge of a scanned part
// differ from the whole picture's, so no detection is taken whose filter reaches them.
constexpr long contextCells = 3;

// The number of pyramid levels the detector scans on `picture`, as its own scan counts them.
unsigned long pyramidLevels(const dlib::frontal_face_detector::image_scanner_type &scanner,
                            const dlib::array2d<unsigned char> &picture) {
  const Pyramid pyramid;
  dlib::rectangle rect = dlib::get_rect(picture);
  unsigned long levels = 0;
  do {
    rect = pyramid.rect_down(rect);
    ++levels;
  } while (rect.width() >= scanner.get_min_pyramid_layer_width() &&
           rect.height() >= scanner.get_min_pyramid_layer_height() &&
           levels < scanner.get_max_pyramid_levels());
  return levels;
}

// `level` (a pyramid level of the picture) cut to `part`, which starts on the cell grid, so that
// its cells are the level's cells.
dlib::array2d<unsigned char> cutOut(const dlib::array2d<unsigned char> &level,
                                    const dlib::rectangle &part) {
  dlib::array2d<unsigned char> cut(part.height(), part.width());
  for (long row = 0; row < long(part.height()); ++row) {
    std::copy_n(&level[part.top() + row][part.left()], part.width(), &cut[row][0]);
  }
  return cut;
}

// What the detector's own scan finds in `window`: the candidate windows of every sub-detector on
// every pyramid level, scored on the features of only the window's part of the level, then the
// same suppression of overlapping candidates. A candidate whose filter lies inside that part
// (clear of its edge cells) is scored on the very features the whole level has there.
std::vector<dlib::rectangle> detectWithin(const dlib::frontal_face_detector &detector,
                                          const dlib::array2d<unsigned char> &picture,
                                          const QRect &window, double minimumConfidence) {
  const auto &scanner = detector.get_scanner();
  const long cell = long(scanner.get_cell_size());
  const long filterRows = long(scanner.get_fhog_window_height());
  const long filterColumns = long(scanner.get_fhog_window_width());
  const long padding = long(scanner.get_padding());
  const long margin = (padding + contextCells) * cell;
  const Pyramid pyramid;
  const dlib::drectangle searched(window.left(), window.top(), window.right(), window.bottom());
  std::vector<dlib::rect_detection> candidates;
  dlib::array2d<unsigned char> level;
  dlib::array2d<unsigned char> next;
  const dlib::array2d<unsigned char> *current = &picture;
  const unsigned long levels = pyramidLevels(scanner, picture);
  for (unsigned long index = 0; index < levels; ++index) {
    if (index > 0) {
      pyramid(*current, next);
      dlib::swap(level, next);
      current = &level;
    }
    const dlib::drectangle here = pyramid.rect_down(searched, index);
    const auto onGrid = [&](double value) { return long(std::floor(value / cell)) * cell; };
    const dlib::rectangle part = dlib::rectangle(onGrid(std::max(0.0, here.left() - margin)),
                                                 onGrid(std::max(0.0, here.top() - margin)),
                                                 long(std::ceil(here.right() + margin)),
                                                 long(std::ceil(here.bottom() + margin)))
                                     .intersect(dlib::get_rect(*current));
    // The part only shrinks on the coarser levels: no filter fits on them either.
    if (long(part.width()) < filterColumns * cell || long(part.height()) < filterRows * cell) {
      break;
    }
    const dlib::array2d<unsigned char> cut = cutOut(*current, part);
    dlib::array<dlib::array<dlib::array2d<float>>> features;
    features.set_max_size(1);
    features.set_size(1);
    scanner.get_feature_extractor()(cut, features[0], cell, filterRows, filterColumns);
    for (unsigned long sub = 0; sub < detector.num_detectors(); ++sub) {
      const double threshold = detector.get_processed_w(sub).w(scanner.get_num_dimensions());
      std::vector<std::pair<double, dlib::rectangle>> found;
      dlib::impl::detect_from_fhog_pyramid<Pyramid>(
          features, scanner.get_feature_extractor(),
          detector.get_processed_w(sub).get_detect_argument(), threshold + minimumConfidence,
          filterRows - 2 * padding, filterColumns - 2 * padding, cell, filterRows, filterColumns,
          found);
      for (const auto &[score, box] : found) {
        if (!dlib::get_rect(cut).contains(dlib::grow_rect(box, margin))) {
          continue;
        }
        dlib::rectangle inPicture = dlib::translate_rect(box, part.tl_corner());
        inPicture = pyramid.rect_up(inPicture, index);
        candidates.push_back({score - threshold, sub, inPicture});
      }
    }
  }
  std::sort(candidates.rbegin(), candidates.rend());
  std::vector<dlib::rectangle> detections;
  const dlib::test_box_overlap &overlaps = detector.get_overlap_tester();
  for (const dlib::rect_detection &candidate : candidates) {
    if (std::none_of(detections.begin(), detections.end(),
                     [&](const dlib::rectangle &kept) { return overlaps(kept, candidate.rect); })) {
      detections.push_back(candidate.rect);
    }
  }
  return detections;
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

std::vector<LandmarkPoints> landmarksOfFacesWithin(const dlib::array2d<unsigned char> &picture,
                                                   const QRect &window, double minimumConfidence,
                                                   const dlib::shape_predictor &predictor) {
  std::vector<LandmarkPoints> faces;
  for (const dlib::rectangle &detection :
       detectWithin(sharedDetector(), picture, window, minimumConfidence)) {
    faces.push_back(pointsOf(predictor(picture, detection)));
  }
  return faces;
}

} // namespace HogFaceScan
