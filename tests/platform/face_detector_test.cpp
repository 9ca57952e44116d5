/*
 * Runs the real detector on one photo and on pictures derived from it, and compares the results
 * with positions known in the photo or with the result for the untouched photo. Face boxes are
 * fractions of the picture with the origin at the bottom left, while image rows count from the
 * top, so heights are turned round with `1 - y` wherever the two meet. Landmark points are in turn
 * fractions of their face box. The later tests hold scans on several threads and scans of a part
 * of the picture to exactly the same values as a plain scan.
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

// Reads the file anew on each call. QImage reports an unreadable file as a null image and not as
// an error.
QImage astronaut() {
  return QImage(TestMedia::astronautPhotoPath());
}

// Googletest's ASSERT macros need a function returning void, so a wrong count is recorded with
// EXPECT and the test goes on. With no face found the caller gets an empty observation, whose
// missing angles then throw in `value()`.
FaceObservation onlyFace(const QImage &image) {
  const std::vector<FaceObservation> faces = FaceDetector::detectFaceLandmarks(image);
  EXPECT_EQ(faces.size(), 1u);
  return faces.empty() ? FaceObservation{} : faces.front();
}

// The mean of the points, in face-box coordinates. The region must hold at least one point, since
// the sum is divided by their number.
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
  // The box's lower edge lies at row 87 + 92 = 179 from the top, which is 1 - 179 / 512, about
  // 0.65, from the bottom. The tolerance of 0.01 is about five pixels.
  EXPECT_NEAR(face.boundingBox.y(), 1 - (87.0 + 92) / 512, 0.01);
  EXPECT_NEAR(face.boundingBox.width(), 92.0 / 512, 0.01);
  EXPECT_NEAR(face.boundingBox.height(), 92.0 / 512, 0.01);

  ASSERT_TRUE(face.landmarks);
  const FaceLandmarks &regions = *face.landmarks;
  // Points to the optionals instead of copying the regions. The counts add up to 68 points.
  const std::vector<std::pair<const std::optional<FaceLandmarkRegion> *, std::size_t>> counts{
      {&regions.faceContour, 17}, {&regions.leftEyebrow, 5}, {&regions.rightEyebrow, 5},
      {&regions.noseCrest, 4},    {&regions.nose, 5},        {&regions.leftEye, 6},
      {&regions.rightEye, 6},     {&regions.outerLips, 12},  {&regions.innerLips, 8},
  };
  for (const auto &[region, count] : counts) {
    // The first dereference gives the optional, so this asks whether the region was found before
    // its points are counted.
    ASSERT_TRUE(*region);
    EXPECT_EQ((*region)->pointCount(), count);
  }
  EXPECT_FALSE(regions.medianLine);

  // Origin bottom-left: the eyes lie above the mouth, the image-left eye left of the other.
  const QPointF leftEye = centreOf(*regions.leftEye);
  const QPointF rightEye = centreOf(*regions.rightEye);
  const QPointF mouth = centreOf(*regions.outerLips);
  // 0.5 is the middle of the face box, so the limits below check that the axes point the right
  // way, not the exact places.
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
  // Boxes are fractions of the picture, so multiplying by 512 puts every size on the scale of the
  // original photo. Two percent of about 92 pixels is less than 2 pixels, far less than one step
  // of the detector's boxes.
  const double reference = onlyFace(photo).boundingBox.height() * 512;
  for (const int size : {350, 450, 650, 900, 1100}) {
    SCOPED_TRACE(size);
    const QImage scaled = photo.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_NEAR(onlyFace(scaled).boundingBox.height() * 512, reference, 0.02 * reference);
  }
}

TEST(FaceDetector, AMirroredPhotoGivesTheSameAnglesWithTheSignTurned) {
  const FaceObservation face = onlyFace(astronaut());
  const FaceObservation mirrored = onlyFace(astronaut().mirrored(true, false));
  // Yaw is compared by its size alone, roll with its sign.
  EXPECT_NEAR(std::abs(mirrored.yaw.value()), std::abs(face.yaw.value()), 0.03);
  EXPECT_NEAR(mirrored.roll.value(), -face.roll.value(), 0.03);
  // Mirroring turns the right edge into the left one: a box from 0.35 to 0.53 comes to begin at
  // 0.47.
  EXPECT_NEAR(mirrored.boundingBox.x(), 1 - face.boundingBox.right(), 0.01);
}

TEST(FaceDetector, RollFollowsATurnOfThePicture) {
  const QImage photo = astronaut();
  const double upright = onlyFace(photo).roll.value();
  // Turning the picture clockwise on screen makes the eye line fall to the right.
  const double turned =
      onlyFace(photo.transformed(QTransform().rotate(15), Qt::SmoothTransformation)).roll.value();
  // Angles are in radians and roll grows anticlockwise, so 15 degrees clockwise lower it by about
  // 0.26. Comparing the difference removes the slight tilt the head has in the photo.
  EXPECT_NEAR(turned - upright, -15 * M_PI / 180, 0.05);
}

TEST(FaceDetector, LeavesOutEyesPaintedShut) {
  const QImage photo = astronaut();
  const FaceObservation face = onlyFace(photo);
  // Stops here if an eye is missing, because both are dereferenced for the painting below.
  ASSERT_TRUE(face.landmarks && face.landmarks->leftEye && face.landmarks->rightEye);

  // Both at once, as in a blink: dlib's shape model ties the eyes together, so that one eye shut
  // alone still comes out half open.
  QImage bothShut = photo.copy();
  // The outlines come from the untouched photo, so painting the first eye cannot shift where the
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
  // The same painted picture is read again, so only the `EyeRegions` argument can bring the eyes
  // back.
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
  // The rectangle must be the very box that the landmark scan reports, so that results of the two
  // calls can be compared with each other.
  EXPECT_NEAR(faces.front().boundingBox.width(), onlyFace(astronaut()).boundingBox.width(), 1e-9);

  QImage grey(640, 360, QImage::Format_RGB888);
  grey.fill(Qt::gray);
  EXPECT_TRUE(FaceDetector::detectFaceLandmarks(grey).empty());
  // A null image gives an empty list, not an error.
  EXPECT_TRUE(FaceDetector::detectFaceRectangles(QImage()).empty());
}

TEST(FaceDetector, FindsTheSameFacesOnSeveralThreadsAtOnce) {
  const QImage photo = astronaut();
  const FaceObservation expected = onlyFace(photo);
  std::vector<std::vector<FaceObservation>> results(4);
  {
    // The threads join when this vector is destroyed at the end of the block, so the results are
    // complete before they are read. Each thread writes to its own element and needs no lock.
    std::vector<std::jthread> threads;
    for (auto &result : results) {
      // The captured `result` refers to the vector's element and not to the loop variable, so it
      // stays valid after the loop has moved on.
      threads.emplace_back([&] {
        for (int round = 0; round < 3; ++round) {
          result = FaceDetector::detectFaceLandmarks(photo);
        }
      });
    }
  }
  for (const auto &result : results) {
    ASSERT_EQ(result.size(), 1u);
    // Compared without a tolerance: the number of threads must not change even the last digit.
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
  // Closing writes the buffered bytes out, so that the loader finds the damaged content and not an
  // empty file.
  file.close();
  for (const QString &path : {folder.filePath(QStringLiteral("fehlt.dat")), damaged}) {
    SCOPED_TRACE(path.toStdString());
    try {
      FaceLandmarkModel::load(path);
      // Reached only when loading returns normally. An exception of another type is not caught
      // here and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const FaceDetectionError &error) {
      EXPECT_TRUE(error.description().contains(path));
      EXPECT_TRUE(error.description().contains(QStringLiteral("libdlib-data")));
    }
  }
}

namespace {

// The astronaut's head drawn on a plain picture of `size` with its face `faceHeight` pixels tall,
// centred on each of `faceCentres`.
QImage withHeadsAt(QSize size, double faceHeight, const std::vector<QPoint> &faceCentres) {
  const QImage photo = astronaut();
  const QRectF faceInPhoto = onlyFace(photo).boundingBox;
  // The face takes up about 0.18 of the photo's height, so a face of 200 pixels needs the whole
  // photo scaled to about 1113 pixels a side.
  const int side = int(std::lround(faceHeight / faceInPhoto.height()));
  const QImage head = photo.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // Where the face's middle lies inside the scaled photo, in rows from the top. Subtracting it
  // from the wanted centre gives the corner at which to draw.
  const QPoint faceInHead(int(faceInPhoto.center().x() * side),
                          int((1 - faceInPhoto.center().y()) * side));
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(QColor(90, 110, 100));
  QPainter painter(&picture);
  // Later heads paint over earlier ones, so the centres must lie far enough apart. The whole photo
  // is drawn, not just the face, and whatever passes the picture's edge is cut off.
  for (const QPoint &centre : faceCentres) {
    painter.drawImage(centre - faceInHead, head);
  }
  return picture;
}

// Demands equal values without tolerance. ASSERT leaves only this helper when a region is missing,
// so the calling test carries on with its next face.
void expectSameFace(const FaceDetector::FaceReading &found,
                    const FaceDetector::FaceReading &expected) {
  EXPECT_EQ(found.allEyes.boundingBox, expected.allEyes.boundingBox);
  EXPECT_EQ(found.allEyes.yaw, expected.allEyes.yaw);
  EXPECT_EQ(found.allEyes.roll, expected.allEyes.roll);
  for (const auto region : {&FaceLandmarks::faceContour, &FaceLandmarks::leftEye,
                            &FaceLandmarks::rightEye, &FaceLandmarks::outerLips}) {
    ASSERT_TRUE((*found.allEyes.landmarks).*region);
    EXPECT_EQ((((*found.allEyes.landmarks).*region))->points,
              (((*expected.allEyes.landmarks).*region))->points);
  }
  EXPECT_EQ(found.visibleEyes.landmarks->leftEye.has_value(),
            expected.visibleEyes.landmarks->leftEye.has_value());
}

} // namespace

TEST(FaceDetector, ScanningAPartFindsItsFacesExactlyAsTheWholeScanAndNoneOutside) {
  // Faces of 200 pixels on a frame enlarged to 1200 lines, as small faces are searched, found at a
  // coarser pyramid level; the part scanned is not on the detector's grid of cells.
  const QImage picture = withHeadsAt({2133, 1200}, 200, {{420, 430}, {1600, 700}});
  const std::vector<FaceDetector::FaceReading> whole = FaceDetector::readFaceLandmarks(picture);
  ASSERT_EQ(whole.size(), 2u);
  // The order of the two faces depends on their scores, so they are told apart by position: the
  // boxes begin at about 0.15 and 0.70 of the width.
  const bool leftFirst = whole.front().allEyes.boundingBox.x() < 0.5;
  // Both references, and the pointers in the table below, refer into `whole`, which must stay
  // unchanged while they are used.
  const FaceDetector::FaceReading &left = leftFirst ? whole.front() : whole.back();
  const FaceDetector::FaceReading &right = leftFirst ? whole.back() : whole.front();

  struct Case {
    QRect part;
    std::vector<const FaceDetector::FaceReading *> expected;
  };
  // The left face covers about 320 to 520 across and 330 to 530 down, the right one 1500 to 1700
  // and 600 to 800. The last part, from 900 to 1200 across, lies between them and must come back
  // empty.
  for (const Case &c : std::vector<Case>{
           {QRect(117, 131, 611, 597), {&left}},
           {QRect(0, 0, 1000, 1000), {&left}},
           {QRect(1283, 389, 641, 623), {&right}},
           {QRect(0, 0, 2133, 1200), {&left, &right}},
           {QRect(900, 0, 300, 1200), {}},
       }) {
    SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4")
                     .arg(c.part.x())
                     .arg(c.part.y())
                     .arg(c.part.width())
                     .arg(c.part.height())
                     .toStdString());
    // The results are compared directly with those of the whole scan, so boxes must be fractions
    // of the whole picture and not of the part.
    const std::vector<FaceDetector::FaceReading> found =
        FaceDetector::readFaceLandmarks(picture, c.part);
    // The loop below uses the same index for both lists, so a different count has to stop the
    // test.
    ASSERT_EQ(found.size(), c.expected.size());
    // The table names the left face first, but the scores may put the right one first. When both
    // are found, the order is therefore taken from the whole scan.
    for (std::size_t index = 0; index < found.size(); ++index) {
      // Both scans report the faces by their score, highest first.
      expectSameFace(found[index],
                     whole.size() == found.size() ? whole[index] : *c.expected[index]);
    }
  }
}
