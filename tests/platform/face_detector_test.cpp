/*
 * Runs the face detector on the astronaut photo and on pictures made from it, and compares the
 * results with measured positions or with a detection on the unchanged photo. Many tests go
 * through onlyFace, whose single observation is then checked or used for painting. Boxes are
 * fractions of the picture, region points are fractions of the box, and both count y from the
 * bottom. The last test instead gives the landmark model loader files it must refuse.
 */
#include "platform/FaceDetector.h"
#include "platform/FaceLandmarkModel.h"

#include "platform/FacePictures.h"
#include "support/TestMedia.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

QImage astronaut() {
  return QImage(TestMedia::astronautPhotoPath());
}

// The function returns a value, so it can't use an ASSERT: a wrong number of faces is recorded and
// the test goes on. The empty observation keeps front() off an empty vector.
FaceObservation onlyFace(const QImage &image) {
  const std::vector<FaceObservation> faces = FaceDetector::detectFaceLandmarks(image);
  EXPECT_EQ(faces.size(), 1u);
  return faces.empty() ? FaceObservation{} : faces.front();
}

QPointF centreOf(const FaceLandmarkRegion &region) {
  QPointF sum;
  for (const QPointF &point : region.points) {
    sum += point;
  }
  return sum / double(region.points.size());
}

} // namespace

TEST(FaceDetector, FindsTheAstronautWithAllRegionsInFaceBoxCoordinates) {
  const FaceObservation face = onlyFace(astronaut());
  // The landmarks of the fixture span about 92 x 92 pixels at (180, 87) of 512 x 512, y from the
  // top.
  EXPECT_NEAR(face.boundingBox.x(), 180.0 / 512, 0.01);
  // The fixture is measured from the top, the box from the bottom: the lower edge lies 87 + 92 =
  // 179 pixels down, so y is 1 - 179 / 512, about 0.65. The tolerance of 0.01 is about 5 pixels.
  EXPECT_NEAR(face.boundingBox.y(), 1 - (87.0 + 92) / 512, 0.01);
  EXPECT_NEAR(face.boundingBox.width(), 92.0 / 512, 0.01);
  EXPECT_NEAR(face.boundingBox.height(), 92.0 / 512, 0.01);

  ASSERT_TRUE(face.landmarks);
  const FaceLandmarks &regions = *face.landmarks;
  const std::vector<std::pair<const std::optional<FaceLandmarkRegion> *, std::size_t>> counts{
      {&regions.faceContour, 17}, {&regions.leftEyebrow, 5}, {&regions.rightEyebrow, 5},
      {&regions.noseCrest, 4},    {&regions.nose, 5},        {&regions.leftEye, 6},
      {&regions.rightEye, 6},     {&regions.outerLips, 12},  {&regions.innerLips, 8},
  };
  for (const auto &[region, count] : counts) {
    // The first star follows the pointer, so this tests whether the optional holds a region before
    // the next line reads it.
    ASSERT_TRUE(*region);
    EXPECT_EQ((*region)->pointCount(), count);
  }
  EXPECT_FALSE(regions.medianLine);

  // Origin bottom-left: the eyes lie above the mouth, the image-left eye left of the other.
  const QPointF leftEye = centreOf(*regions.leftEye);
  const QPointF rightEye = centreOf(*regions.rightEye);
  const QPointF mouth = centreOf(*regions.outerLips);
  EXPECT_GT(leftEye.y(), 0.5);
  EXPECT_GT(rightEye.y(), 0.5);
  EXPECT_LT(mouth.y(), 0.4);
  EXPECT_LT(leftEye.x(), 0.5);
  EXPECT_GT(rightEye.x(), 0.5);

  EXPECT_LT(std::abs(face.yaw.value()), 0.2);
  EXPECT_LT(std::abs(face.roll.value()), 0.15);
  EXPECT_FALSE(face.faceCaptureQuality);
}

TEST(FaceDetector, TheFaceBoxFollowsTheFaceSizeSmoothly) {
  // dlib's HOG boxes come in steps of 20 %: at these sizes the same face gets boxes from 84 to 107
  // pixels (scaled to 512). The reported box must not jump like that.
  const QImage photo = astronaut();
  const double reference = onlyFace(photo).boundingBox.height() * 512;
  for (const int size : {350, 450, 650, 900, 1100}) {
    SCOPED_TRACE(size);
    const QImage scaled = photo.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The height is a fraction of the picture, so times 512 it has the same unit at each size.
    // With a reference near 92 the margin is about 1.8 pixels.
    EXPECT_NEAR(onlyFace(scaled).boundingBox.height() * 512, reference, 0.02 * reference);
  }
}

TEST(FaceDetector, AMirroredPhotoGivesTheSameAnglesWithTheSignTurned) {
  const FaceObservation face = onlyFace(astronaut());
  const FaceObservation mirrored = onlyFace(astronaut().mirrored(true, false));
  EXPECT_NEAR(std::abs(mirrored.yaw.value()), std::abs(face.yaw.value()), 0.03);
  EXPECT_NEAR(mirrored.roll.value(), -face.roll.value(), 0.03);
  // Mirroring sends x to 1 - x, so the old right edge becomes the new left edge: a box from 0.35
  // to 0.53 starts at 0.47 afterwards.
  EXPECT_NEAR(mirrored.boundingBox.x(), 1 - face.boundingBox.right(), 0.01);
}

TEST(FaceDetector, RollFollowsATurnOfThePicture) {
  const QImage photo = astronaut();
  const double upright = onlyFace(photo).roll.value();
  // Turning the picture clockwise on screen makes the eye line fall to the right.
  const double turned =
      onlyFace(photo.transformed(QTransform().rotate(15), Qt::SmoothTransformation)).roll.value();
  // Roll counts counter-clockwise in radians, so 15 degrees clockwise must lower it by about 0.26.
  // Taking the difference removes the tilt the face already has in the photo.
  EXPECT_NEAR(turned - upright, -15 * M_PI / 180, 0.05);
}

TEST(FaceDetector, LeavesOutEyesPaintedShut) {
  const QImage photo = astronaut();
  const FaceObservation face = onlyFace(photo);
  ASSERT_TRUE(face.landmarks && face.landmarks->leftEye && face.landmarks->rightEye);

  // Both at once, as in a blink: dlib's shape model ties the eyes together, so that one eye shut
  // alone still comes out half open.
  QImage bothShut = photo.copy();
  // Both outlines come from the untouched photo, so painting the first eye can't shift where the
  // second is painted.
  paintEyeShut(bothShut, *face.landmarks->leftEye, face.boundingBox);
  paintEyeShut(bothShut, *face.landmarks->rightEye, face.boundingBox);
  const FaceObservation sleeping = onlyFace(bothShut);
  ASSERT_TRUE(sleeping.landmarks);
  EXPECT_FALSE(sleeping.landmarks->leftEye);
  EXPECT_FALSE(sleeping.landmarks->rightEye);
  EXPECT_TRUE(sleeping.landmarks->outerLips);

  // A morph needs the eyes' geometry whether they are open or not.
  const std::vector<FaceObservation> geometry =
      FaceDetector::detectFaceLandmarks(bothShut, FaceDetector::EyeRegions::always);
  ASSERT_EQ(geometry.size(), 1u);
  ASSERT_TRUE(geometry.front().landmarks);
  EXPECT_EQ(geometry.front().landmarks->leftEye->pointCount(), 6u);
  EXPECT_EQ(geometry.front().landmarks->rightEye->pointCount(), 6u);
}

TEST(FaceDetector, RectanglesComeWithoutLandmarksAndPicturesWithoutFacesGiveNone) {
  const std::vector<FaceObservation> faces = FaceDetector::detectFaceRectangles(astronaut());
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_FALSE(faces.front().landmarks);
  EXPECT_FALSE(faces.front().yaw);
  EXPECT_FALSE(faces.front().roll);
  EXPECT_NEAR(faces.front().boundingBox.width(), onlyFace(astronaut()).boundingBox.width(), 1e-9);

  QImage grey(640, 360, QImage::Format_RGB888);
  grey.fill(Qt::gray);
  EXPECT_TRUE(FaceDetector::detectFaceLandmarks(grey).empty());
  EXPECT_TRUE(FaceDetector::detectFaceRectangles(QImage()).empty());
}

TEST(FaceDetector, FindsTheSameFacesOnSeveralThreadsAtOnce) {
  const QImage photo = astronaut();
  const FaceObservation expected = onlyFace(photo);
  // Sized before the threads start, so that each thread writes to its own element and needs no
  // lock.
  std::vector<std::vector<FaceObservation>> results(4);
  {
    // The inner block ends the life of the jthreads, which joins them; without it the checks below
    // would read results still being written.
    std::vector<std::jthread> threads;
    for (auto &result : results) {
      threads.emplace_back([&] {
        for (int round = 0; round < 3; ++round) {
          result = FaceDetector::detectFaceLandmarks(photo);
        }
      });
    }
  }
  for (const auto &result : results) {
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.front().boundingBox, expected.boundingBox);
    EXPECT_EQ(result.front().landmarks->nose->points, expected.landmarks->nose->points);
    EXPECT_EQ(result.front().yaw, expected.yaw);
  }
}

TEST(FaceLandmarkModel, AMissingOrDamagedModelNamesTheFileAndThePackage) {
  QTemporaryDir folder;
  const QString damaged = folder.filePath(QStringLiteral("kaputt.dat"));
  QFile file(damaged);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a model");
  file.close();
  // The first file was never created and the second holds plain text, so both a failed opening and
  // a failed reading must give the same kind of message.
  for (const QString &path : {folder.filePath(QStringLiteral("fehlt.dat")), damaged}) {
    SCOPED_TRACE(path.toStdString());
    try {
      FaceLandmarkModel::load(path);
      ADD_FAILURE() << "no error";
    } catch (const FaceDetectionError &error) {
      EXPECT_TRUE(error.description().contains(path));
      EXPECT_TRUE(error.description().contains(QStringLiteral("libdlib-data")));
    }
  }
}
