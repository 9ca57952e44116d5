/*
 * Checks the drawing of a single morph frame and its saving as PNG. Uniform pictures are paired
 * with corner points, or with corner and inner points, and a mesh of index triples refers to those
 * points in both images. As the colours are flat, the grey value expected at a pixel follows from
 * t alone, and gaps or double painting show as deviations. The last two tests need no mesh: they
 * write images with writePNG and look at the resulting file or at the error.
 */
#include "morph/MorphFrame.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using PhotoMorphRenderer::renderMorphFrame;
using PhotoMorphRenderer::triangulate;
using PhotoMorphRenderer::writePNG;

namespace {

// Some tests write the corners out as 160 and 120 and pick sample pixels to suit, so they depend
// on these two values.
constexpr int canvasWidth = 160;
constexpr int canvasHeight = 120;

QImage filled(Qt::GlobalColor colour) {
  QImage image(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

// The order matters, since meshes refer to these points by index: 0 top left, 1 top right, 2
// bottom left, 3 bottom right. The far corners lie at 160 and 120, one past the last pixel, so
// that triangles between them reach the outer edge.
std::vector<QPointF> cornerPoints() {
  return {{0, 0}, {canvasWidth, 0}, {0, canvasHeight}, {canvasWidth, canvasHeight}};
}

// Corners plus scattered inner points in general position, so that the mesh has many shared
// edges and no two triangles overlap.
std::vector<QPointF> scatteredPoints(quint32 seed) {
  // A fixed seed gives the same points in each run, so a failure can be repeated.
  QRandomGenerator random(seed);
  std::vector<QPointF> points = cornerPoints();
  for (int i = 0; i < 30; ++i) {
    // x falls in 10 to 150 and y in 10 to 110, which leaves a margin of 10 pixels. The shift by
    // (3, -2) in the seam test therefore keeps the points inside the canvas.
    points.emplace_back(10 + random.bounded(140.0), 10 + random.bounded(100.0));
  }
  return points;
}

// Reading red is enough, because the pictures measured with it are black, white or grey and have
// equal channels.
int grey(const QImage &image, int x, int y) {
  return qRed(image.pixel(x, y));
}

} // namespace

TEST(MorphFrame, HalfwayBlendIsAnEvenMix) {
  // Two triangles of the square's diagonal (the others overlap them and are left out).
  const std::vector<MorphTriangle> mesh{{0, 1, 2}, {1, 2, 3}};
  struct Case {
    Qt::GlobalColor left;
    Qt::GlobalColor right;
    int expectedGrey;
  };
  // t * right + (1 - t) * left at t = 0.5: a dissolve neither darkens nor brightens half-way.
  for (const Case &c : {Case{Qt::white, Qt::black, 128}, Case{Qt::black, Qt::white, 128},
                        Case{Qt::gray, Qt::gray, 160}}) {
    // Both sides use the same points, so nothing is warped and the result depends on the blend
    // alone. White and black give 127.5, hence 128; Qt::gray is 160 and has to stay 160.
    const QImage frame = renderMorphFrame({filled(c.left), cornerPoints(), true},
                                          {filled(c.right), cornerPoints(), true}, mesh, 0.5);
    ASSERT_EQ(frame.size(), QSize(canvasWidth, canvasHeight));
    // One sample per triangle: the shared diagonal runs from (160, 0) to (0, 120), with (40, 30)
    // on its upper left side and (120, 90) on its lower right.
    EXPECT_NEAR(grey(frame, 40, 30), c.expectedGrey, 2);
    EXPECT_NEAR(grey(frame, 120, 90), c.expectedGrey, 2);
  }
}

TEST(MorphFrame, EndsOfTheTransitionShowOneImageOnly) {
  const std::vector<MorphTriangle> mesh{{0, 1, 2}, {1, 2, 3}};
  const PreparedMorphImage white{filled(Qt::white), cornerPoints(), true};
  const PreparedMorphImage black{filled(Qt::black), cornerPoints(), true};
  // (80, 60) lies right on the diagonal shared by both triangles, so the checks also cover the
  // seam at the ends of the transition.
  EXPECT_EQ(grey(renderMorphFrame(white, black, mesh, 0), 80, 60), 255);
  EXPECT_EQ(grey(renderMorphFrame(black, white, mesh, 0), 80, 60), 0);
  EXPECT_EQ(grey(renderMorphFrame(black, white, mesh, 1), 80, 60), 255);
}

TEST(MorphFrame, NeighbouringTrianglesLeaveNoSeam) {
  // Between two uniform colours the frame must be uniform too: a pixel painted by no triangle
  // would stay darker, one painted by two would come out brighter.
  const std::vector<QPointF> leftPoints = scatteredPoints(3);
  std::vector<QPointF> rightPoints = leftPoints;
  // Starts at 4 to leave the corners where they are; moving them would uncover part of the canvas.
  for (std::size_t i = 4; i < rightPoints.size(); ++i) {
    rightPoints[i] += QPointF(3, -2);
  }
  // One mesh serves both images, which works because their points have the same count and order.
  const std::vector<MorphTriangle> mesh = triangulate(leftPoints);
  const PreparedMorphImage left{filled(Qt::gray), leftPoints, true};
  const PreparedMorphImage right{filled(Qt::white), rightPoints, true};
  for (const double t : {0.0, 0.5}) {
    const QImage frame = renderMorphFrame(left, right, mesh, t);
    // The corner pixel is the reference for evenness. Its own value is checked after the loops, so
    // a frame that is even but wrong fails too.
    const int expected = grey(frame, 0, 0);
    int uneven = 0;
    for (int y = 0; y < canvasHeight; ++y) {
      for (int x = 0; x < canvasWidth; ++x) {
        // A difference of one level passes as rounding; a larger one counts as a gap or an
        // overlap.
        uneven += std::abs(grey(frame, x, y) - expected) > 1 ? 1 : 0;
      }
    }
    EXPECT_EQ(uneven, 0) << "t = " << t;
    // At t = 0 the left grey of 160 shows; at 0.5 it is (160 + 255) / 2 = 207 in whole numbers.
    EXPECT_NEAR(expected, t == 0 ? 160 : (160 + 255) / 2, 2);
  }
}

TEST(MorphFrame, TrianglesMissingFromOneImageStayBlack) {
  // The right image has only the corners: triangles naming the centre point (index 4) are
  // skipped, and so is a triangle whose source corners are collinear.
  const PreparedMorphImage left{
      filled(Qt::white), {{0, 0}, {160, 0}, {0, 120}, {160, 120}, {80, 60}}, true};
  const PreparedMorphImage right{filled(Qt::white), cornerPoints(), false};
  // Both triangles name index 4, while the right image ends at 3. The samples (80, 10) and (80,
  // 110) lie inside them and would be white if they were drawn from the left image alone.
  const QImage frame = renderMorphFrame(left, right, {{0, 1, 4}, {2, 3, 4}}, 0.5);
  EXPECT_EQ(grey(frame, 80, 10), 0);
  EXPECT_EQ(grey(frame, 80, 110), 0);
  // The three points lie on one line, so the triangle has no area and no usable mapping. The
  // sample is its middle point.
  const PreparedMorphImage line{filled(Qt::white), {{0, 0}, {80, 60}, {160, 120}}, true};
  EXPECT_EQ(grey(renderMorphFrame(line, line, {{0, 1, 2}}, 0.5), 80, 60), 0);
}

TEST(MorphFrame, WritesAnOpaquePngAndReplacesAnOldOne) {
  QTemporaryDir folder;
  const QString path = QDir(folder.path()).filePath(QStringLiteral("frame_000001.png"));
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // The old content is no image, so that reading a picture afterwards proves the replacement.
  old.write("not a picture");
  old.close();

  QImage image = filled(Qt::black);
  image.setPixel(5, 7, qRgb(200, 100, 50));
  writePNG(image, path, QStringLiteral("Morph-Frame 1"));
  const QImage read = QImageReader(path).read();
  ASSERT_FALSE(read.isNull());
  // The image handed over has an alpha channel, the file must not have one.
  EXPECT_FALSE(read.hasAlphaChannel());
  EXPECT_EQ(read.size(), image.size());
  EXPECT_EQ(read.pixel(5, 7), qRgb(200, 100, 50));
  // Nothing but the finished picture may remain in the folder, so a helper file left behind would
  // fail here.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
}

TEST(MorphFrame, WriteFailuresNameTheFile) {
  QTemporaryDir folder;
  const QString missingFolder =
      QDir(folder.path()).filePath(QStringLiteral("gone/frame_000002.png"));
  try {
    // An unusable target gives a FileSystemError with the full path, unlike the empty image below,
    // which gives a VideoProcessingError with the bare file name.
    writePNG(filled(Qt::black), missingFolder, QStringLiteral("Morph-Frame 2"));
    FAIL() << "writing into a missing folder succeeded";
  } catch (const FileSystemError &error) {
    EXPECT_TRUE(error.description().contains(missingFolder)) << error.what();
  }
  const QString path = QDir(folder.path()).filePath(QStringLiteral("frame_000003.png"));
  try {
    writePNG(QImage(), path, QStringLiteral("Morph-Frame 3"));
    FAIL() << "writing an empty image succeeded";
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.description(),
              QStringLiteral("PNG konnte nicht finalisiert werden: frame_000003.png"));
  }
  // The failed write must not leave an empty or partial file under the final name.
  EXPECT_FALSE(QFile::exists(path));
}
