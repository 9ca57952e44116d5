#include "platform/FaceDetector.h"

#include "platform/FaceLandmarkGeometry.h"
#include "platform/FaceLandmarkModel.h"
#include "platform/HogFaceScan.h"

#include <dlib/array2d.h>

#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace FaceDetector {

namespace {

// dlib's HOG detector finds faces from about 80 x 80 pixels up. Smaller pictures are doubled
// first, so that faces down to about 40 pixels are found there. Frames of 960 x 540 and more are
// analysed as they are: doubling would cost four times the detection time per frame, and the
// faces it would add (under 15 % of the frame height) are too small for a useful eye measurement.
constexpr int doubleBelowShorterSidePixels = 540;

// HOG scores below this are dropped. On the astronaut fixture the detector also reports patches of
// the suit at 0.13 to 0.31 (the landmark predictor then fits a "face" with open eyes to them),
// while the face itself scores 0.87 to 1.57 whether turned, rolled, shrunk or padded.
constexpr double minimumDetectionConfidence = 0.4;

// Below this eye aspect ratio the lids count as closed. On dlib's landmarks open eyes measure
// about 0.3 (0.30 to 0.36 on the fixture at several sizes), eyes painted shut 0.08 to 0.13; 0.2 is
// also the blink threshold of Soukupová and Čech (2016) on the same mark-up.
constexpr double openEyeAspectRatio = 0.2;

// Beyond this yaw (about 40 degrees) the eye on the far side is hidden behind the nose; dlib's
// predictor still places its points, so they are dropped.
constexpr double turnedAwayYawRadians = 0.7;

struct LandmarkSpan {
  std::size_t first;
  std::size_t count;
};

constexpr LandmarkSpan faceContourSpan{0, 17};
constexpr LandmarkSpan leftEyebrowSpan{17, 5};
constexpr LandmarkSpan rightEyebrowSpan{22, 5};
constexpr LandmarkSpan noseCrestSpan{27, 4};
constexpr LandmarkSpan noseSpan{31, 5};
constexpr LandmarkSpan leftEyeSpan{36, 6};
constexpr LandmarkSpan rightEyeSpan{42, 6};
constexpr LandmarkSpan outerLipsSpan{48, 12};
constexpr LandmarkSpan innerLipsSpan{60, 8};

// The picture the detector works on: grey, possibly doubled (`scale`).
struct AnalysedImage {
  dlib::array2d<unsigned char> pixels;
  double width = 0;
  double height = 0;
  int scale = 1;
};

// Takes the picture by value: a picture handed over is freed here, before the scan, which holds
// the feature pyramid (a frame enlarged to 1200 lines is 7.7 MB in colour).
AnalysedImage analysedImage(QImage image) {
  QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  image = QImage();
  AnalysedImage analysed;
  if (std::min(grey.width(), grey.height()) < doubleBelowShorterSidePixels) {
    grey = grey.scaled(grey.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    analysed.scale = 2;
  }
  analysed.pixels.set_size(grey.height(), grey.width());
  for (int row = 0; row < grey.height(); ++row) {
    std::memcpy(&analysed.pixels[row][0], grey.constScanLine(row), std::size_t(grey.width()));
  }
  analysed.width = grey.width();
  analysed.height = grey.height();
  return analysed;
}

using LandmarkPoints = HogFaceScan::LandmarkPoints;

// The face box reported is the bounding box of the landmarks, not the HOG box: the HOG box grows
// in steps of 20 % (one pyramid level of 5/6), so that the same face measures up to 12 % larger
// or smaller as it moves through the scales, and its centre jumps by several percent of its
// size. The landmarks follow the face continuously (within 1 % on the fixture at 17 scales) and
// their box is on average the HOG box's size (HOG / landmark height 0.91 to 1.16, mean 1.03).
QRectF faceBox(const LandmarkPoints &points) {
  QRectF box(points.front() - QPointF(0.5, 0.5), QSizeF(1, 1));
  for (const QPointF &point : points) {
    box |= QRectF(point - QPointF(0.5, 0.5), QSizeF(1, 1));
  }
  return box;
}

QRectF normalisedBox(const QRectF &box, const AnalysedImage &image) {
  return {box.x() / image.width, 1 - box.bottom() / image.height, box.width() / image.width,
          box.height() / image.height};
}

FaceLandmarkRegion region(const LandmarkPoints &points, LandmarkSpan span, const QRectF &box) {
  FaceLandmarkRegion result;
  result.points.reserve(span.count);
  for (std::size_t index = span.first; index < span.first + span.count; ++index) {
    const QPointF &point = points[index];
    result.points.emplace_back((point.x() - box.left()) / box.width(),
                               1 - (point.y() - box.top()) / box.height());
  }
  return result;
}

bool eyeIsOpen(std::span<const QPointF> points, LandmarkSpan eye) {
  return FaceLandmarkGeometry::eyeAspectRatio(points.subspan(eye.first, eye.count)) >=
         openEyeAspectRatio;
}

void addLandmarks(FaceObservation &observation, const LandmarkPoints &points, const QRectF &box,
                  EyeRegions eyes) {
  const double yaw = FaceLandmarkGeometry::yaw(points);
  FaceLandmarks landmarks;
  landmarks.faceContour = region(points, faceContourSpan, box);
  landmarks.leftEyebrow = region(points, leftEyebrowSpan, box);
  landmarks.rightEyebrow = region(points, rightEyebrowSpan, box);
  landmarks.noseCrest = region(points, noseCrestSpan, box);
  landmarks.nose = region(points, noseSpan, box);
  landmarks.outerLips = region(points, outerLipsSpan, box);
  landmarks.innerLips = region(points, innerLipsSpan, box);
  // Turning towards the image's right hides the eye on the image's right, and the other way round.
  const bool always = eyes == EyeRegions::always;
  if (always || (eyeIsOpen(points, leftEyeSpan) && yaw >= -turnedAwayYawRadians)) {
    landmarks.leftEye = region(points, leftEyeSpan, box);
  }
  if (always || (eyeIsOpen(points, rightEyeSpan) && yaw <= turnedAwayYawRadians)) {
    landmarks.rightEye = region(points, rightEyeSpan, box);
  }
  observation.landmarks = std::move(landmarks);
  observation.yaw = yaw;
  observation.roll = FaceLandmarkGeometry::roll(points);
}

// One detection: its landmarks in the analysed picture's pixels and their box.
struct Detection {
  LandmarkPoints points;
  QRectF box;
  QRectF normalisedBox;
};

std::vector<Detection> detect(QImage image, const std::optional<QRect> &part) {
  // Even rectangles need the landmarks (for the box), and a missing model fails at once, not only
  // on the first picture with a face.
  const dlib::shape_predictor &predictor = FaceLandmarkModel::shared();
  if (image.isNull()) {
    return {};
  }
  try {
    const AnalysedImage analysed = analysedImage(std::move(image));
    std::vector<Detection> detections;
    const std::vector<LandmarkPoints> faces =
        part
            ? HogFaceScan::landmarksOfFacesWithin(
                  analysed.pixels,
                  QRect(part->topLeft() * analysed.scale, part->size() * analysed.scale),
                  minimumDetectionConfidence, predictor)
            : HogFaceScan::landmarksOfFaces(analysed.pixels, minimumDetectionConfidence, predictor);
    for (const LandmarkPoints &points : faces) {
      Detection detection;
      detection.points = points;
      detection.box = faceBox(detection.points);
      detection.normalisedBox = normalisedBox(detection.box, analysed);
      detections.push_back(detection);
    }
    return detections;
  } catch (const dlib::error &error) {
    throw FaceDetectionError(QStringLiteral("Die Gesichtserkennung ist fehlgeschlagen: %1")
                                 .arg(QString::fromStdString(error.info)));
  }
}

FaceObservation observationOf(const Detection &detection, std::optional<EyeRegions> landmarks) {
  FaceObservation observation;
  observation.boundingBox = detection.normalisedBox;
  if (landmarks) {
    addLandmarks(observation, detection.points, detection.box, *landmarks);
  }
  return observation;
}

std::vector<FaceObservation> observations(QImage image, std::optional<EyeRegions> landmarks) {
  std::vector<FaceObservation> result;
  for (const Detection &detection : detect(std::move(image), std::nullopt)) {
    result.push_back(observationOf(detection, landmarks));
  }
  return result;
}

std::vector<FaceReading> readings(QImage image, const std::optional<QRect> &part) {
  std::vector<FaceReading> result;
  for (const Detection &detection : detect(std::move(image), part)) {
    result.push_back({observationOf(detection, EyeRegions::visibleOnly),
                      observationOf(detection, EyeRegions::always)});
  }
  return result;
}

} // namespace

std::vector<FaceObservation> detectFaceRectangles(QImage image) {
  return observations(std::move(image), std::nullopt);
}

std::vector<FaceObservation> detectFaceLandmarks(QImage image, EyeRegions eyes) {
  return observations(std::move(image), eyes);
}

std::vector<FaceReading> readFaceLandmarks(QImage image) {
  return readings(std::move(image), std::nullopt);
}

std::vector<FaceReading> readFaceLandmarks(QImage image, const QRect &scannedPart) {
  return readings(std::move(image), scannedPart);
}

} // namespace FaceDetector
