/*
 * Renders a morph over a face, a landscape and the mirrored face, then compares the brightness of
 * the frames with that of the photos they lie between. The prepared images serve twice:
 * renderFrames blends them, and their own mean brightness sets the bounds for the frames read back
 * from disk. The path runs from photo files over prepareImages and renderFrames to PNG files.
 */
#include "morph/MorphFrameSequence.h"
#include "morph/MorphPreparation.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace PhotoMorphRenderer;

namespace {

// Averages qGray over the pixels. The image must not be empty, as the sum is divided by width
// times height.
double meanBrightness(const QImage &image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = 0; y < rgb.height(); ++y) {
    for (int x = 0; x < rgb.width(); ++x) {
      sum += qGray(rgb.pixel(x, y));
    }
  }
  return sum / (static_cast<double>(rgb.width()) * rgb.height());
}

// A landscape without anyone in it.
QString facelessPhoto(const QString &path) {
  QImage image(480, 320, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 320);
  sky.setColorAt(0, QColor(120, 170, 230));
  sky.setColorAt(1, QColor(60, 120, 40));
  painter.fillRect(image.rect(), sky);
  painter.end();
  // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
  EXPECT_TRUE(image.save(path));
  return path;
}

} // namespace

TEST(FacelessTransition, APhotoWithoutAFaceBetweenTwoFacesCrossDissolvesWithoutDarkFrames) {
  QTemporaryDir folder;
  const QDir dir(folder.path());
  const QString face = TestMedia::astronautPhotoPath();
  const QString mirroredFace = dir.filePath(QStringLiteral("mirrored.png"));
  ASSERT_TRUE(QImage(face).mirrored(true, false).save(mirroredFace));
  const QStringList photos{face, facelessPhoto(dir.filePath(QStringLiteral("landscape.png"))),
                           mirroredFace};
  JobScheduler scheduler(std::make_shared<CancellationToken>(), 4);

  const std::vector<PreparedMorphImage> prepared =
      prepareImages(scheduler, photos, {320, 180}, 0.3, {}, nullptr);
  ASSERT_EQ(prepared.size(), 3u);
  // These flags prove that the run covers both cases, from a face to none and from none to a face.
  ASSERT_TRUE(prepared[0].usedLandmarks);
  ASSERT_FALSE(prepared[1].usedLandmarks);
  ASSERT_TRUE(prepared[2].usedLandmarks);

  const QString frames = dir.filePath(QStringLiteral("frames"));
  ASSERT_TRUE(dir.mkpath(frames));
  // Four frames per transition.
  const std::int64_t written = renderFrames(scheduler, prepared, frames, 4, 1.0, {}, nullptr);
  // Two transitions of 4 frames and the closing image: 2 * 4 + 1 = 9.
  ASSERT_EQ(written, 9);

  // Stops before frame 9: it would give transition 2, and prepared[3] does not exist.
  for (std::int64_t frame = 1; frame < written; ++frame) {
    SCOPED_TRACE(frame);
    // Frames 1 to 4 belong to transition 0, frames 5 to 8 to transition 1.
    const std::size_t transition = static_cast<std::size_t>((frame - 1) / 4);
    const double left = meanBrightness(prepared[transition].image);
    const double right = meanBrightness(prepared[transition + 1].image);
    const double mean =
        meanBrightness(QImageReader(QDir(frames).filePath(morphFrameFileName(frame))).read());
    // One grey level of slack on both sides leaves room for rounding.
    EXPECT_GE(mean, std::min(left, right) - 1.0);
    EXPECT_LE(mean, std::max(left, right) + 1.0);
  }
}
