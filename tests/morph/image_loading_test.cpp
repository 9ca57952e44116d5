/*
 * Checks that loadImage turns photo files into upright pictures of the right size and colours, or
 * fails with an error naming the file. The helpers build the input: a picture with red on one side
 * and blue on the other, saved in several formats or given an orientation tag. Because the halves
 * differ, two sample pixels tell whether a picture was turned and which way. One test goes a step
 * further and passes the loaded photo to detectLandmarks, which depends on the face being upright.
 * The HEIC tests are skipped where the encoder they need is not available.
 */
#include "morph/MorphImageLoading.h"
#include "morph/MorphPreparation.h"
#include "support/PhotoSamples.h"
#include "support/TestMedia.h"
#include "tools/VideoProcessingError.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using PhotoMorphRenderer::loadImage;

namespace {

// 40 x 20: red on the left half, blue on the right.
QImage twoColourPicture() {
  QImage image(40, 20, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      image.setPixel(x, y, x < 20 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    }
  }
  return image;
}

QString saved(const QImage &image, const QString &path, const char *format) {
  // The format is passed explicitly, so the content does not depend on the ending of the path.
  EXPECT_TRUE(QImageWriter(path, format).write(image)) << path.toStdString();
  return path;
}

// `image` as a JPEG whose Exif block says "rotate 90 degrees clockwise to display" (orientation
// 6), as phones store photos taken upright.
QString jpegWithOrientationTag(const QImage &image, const QString &path) {
  // The JPEG is made in memory first, because the Exif block has to be put into the bytes before
  // they go to disk.
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter(&buffer, "jpeg").write(image);
  // The segment carries its own length at the start, so adding or removing an entry means changing
  // the first string as well.
  const QByteArray exif = QByteArray::fromHex("ffe10022"
                                              "457869660000"             // "Exif\0\0"
                                              "4d4d002a00000008"         // big-endian TIFF header
                                              "0001"                     // one entry
                                              "011200030000000100060000" // orientation = 6
                                              "00000000");               // no further IFD
  // Offset 2 is just behind the two-byte marker that opens a JPEG; the Exif segment goes in front
  // of the remaining ones.
  jpeg.insert(2, exif);
  // Closed when the function returns, so the bytes are on disk before a caller loads the path.
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(jpeg);
  return path;
}

// Expects the bare file name in the message, although the full path was passed in. An exception of
// another type is not caught here and fails the test as well.
void expectLoadFailure(const QString &path, const QString &name) {
  try {
    loadImage(path);
    FAIL() << "loaded " << path.toStdString();
  } catch (const VideoProcessingError &error) {
    EXPECT_EQ(error.kind(), VideoProcessingError::Kind::invalidSettings);
    EXPECT_EQ(error.description(), QStringLiteral("Bild konnte nicht geladen werden: ") + name);
  }
}

// Allows less than 40 levels per channel for lossy formats. Red and blue are 255 apart in two
// channels, so they can't be mistaken for each other.
bool nearColour(QRgb actual, QRgb expected) {
  return std::abs(qRed(actual) - qRed(expected)) < 40 &&
         std::abs(qGreen(actual) - qGreen(expected)) < 40 &&
         std::abs(qBlue(actual) - qBlue(expected)) < 40;
}

} // namespace

TEST(MorphImageLoading, ReadsEveryPlainImageType) {
  QTemporaryDir folder;
  const QDir dir(folder.path());
  // The mixed endings are deliberate: upper case as well as lower, and both spellings of TIFF.
  const QStringList paths{saved(twoColourPicture(), dir.filePath("a.png"), "png"),
                          saved(twoColourPicture(), dir.filePath("b.JPG"), "jpeg"),
                          saved(twoColourPicture(), dir.filePath("c.tiff"), "tiff"),
                          saved(twoColourPicture(), dir.filePath("d.tif"), "tiff")};
  for (const QString &path : paths) {
    const QImage image = loadImage(path);
    ASSERT_EQ(image.size(), QSize(40, 20)) << path.toStdString();
    // The colours meet at x = 20; samples at 5 and 35 are 15 pixels away, where compression hardly
    // mixes them.
    EXPECT_TRUE(nearColour(image.pixel(5, 10), qRgb(255, 0, 0))) << path.toStdString();
    EXPECT_TRUE(nearColour(image.pixel(35, 10), qRgb(0, 0, 255))) << path.toStdString();
  }
}

TEST(MorphImageLoading, AppliesTheExifOrientation) {
  QTemporaryDir folder;
  const QImage image =
      loadImage(jpegWithOrientationTag(twoColourPicture(), folder.filePath("rotated.jpeg")));
  // Turned a quarter clockwise: the red left half is now the top.
  ASSERT_EQ(image.size(), QSize(20, 40));
  // A stored pixel (x, y) is shown at (19 - y, x), so the sample (10, 5) comes from (5, 9) in the
  // red half and (10, 35) from (35, 9) in the blue one.
  EXPECT_TRUE(nearColour(image.pixel(10, 5), qRgb(255, 0, 0)));
  EXPECT_TRUE(nearColour(image.pixel(10, 35), qRgb(0, 0, 255)));
}

TEST(MorphImageLoading, AFaceStoredSidewaysWithItsOrientationTagIsFoundUpright) {
  QTemporaryDir folder;
  const QImage upright(TestMedia::astronautPhotoPath());
  // Stored a quarter turn anticlockwise, shown a quarter turn clockwise: upright again.
  const QImage sideways = upright.transformed(QTransform().rotate(-90));
  ASSERT_FALSE(PhotoMorphRenderer::detectLandmarks(sideways).has_value())
      << "the detector finds faces lying on their side; this test shows nothing";

  const QImage loaded = loadImage(jpegWithOrientationTag(sideways, folder.filePath("IMG.jpg")));

  EXPECT_EQ(loaded.size(), upright.size());
  // The counterpart to the check above: the same pixels give a face once the tag has been applied.
  EXPECT_TRUE(PhotoMorphRenderer::detectLandmarks(loaded).has_value());
}

TEST(MorphImageLoading, DecodesHeicPhotos) {
  const QString encoder = TestMedia::toolPath(QStringLiteral("heif-enc"));
  // An empty path stands for a tool that was not found, and the test is then skipped instead of
  // failing.
  if (encoder.isEmpty()) {
    GTEST_SKIP() << "heif-enc is not installed";
  }
  QTemporaryDir folder;
  const QDir dir(folder.path());
  // The encoder reads a file, so the picture is saved as PNG first. scaled() ignores the aspect
  // ratio by default, which turns 40 x 20 into exactly 64 x 48 with the colours meeting at x = 32.
  const QString source =
      saved(twoColourPicture().scaled(64, 48), dir.filePath("source.png"), "png");
  const QString heic = dir.filePath(QStringLiteral("IMG_0001.HEIC"));
  QProcess process;
  // Puts error output into the same stream, so that readAll() below shows it when the exit code is
  // not 0.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(encoder,
                {QStringLiteral("-q"), QStringLiteral("95"), QStringLiteral("-o"), heic, source});
  ASSERT_TRUE(process.waitForFinished(60000));
  ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();

  const QImage image = loadImage(heic);
  ASSERT_EQ(image.size(), QSize(64, 48));
  EXPECT_TRUE(nearColour(image.pixel(8, 24), qRgb(255, 0, 0)));
  EXPECT_TRUE(nearColour(image.pixel(56, 24), qRgb(0, 0, 255)));
}

TEST(MorphImageLoading, AppliesTheHeicTransform) {
  QTemporaryDir folder;
  // Red on the left, blue on the right; turned a quarter clockwise, red is on top.
  const std::optional<QString> heic = PhotoSamples::heicWithTransform(
      twoColourPicture().scaled(64, 48), folder.filePath("IMG_0002.HEIC"), 6);
  // No value means that the sample could not be encoded here, which says nothing about loading.
  if (!heic) {
    GTEST_SKIP() << "this libheif cannot encode HEVC";
  }

  const QImage image = loadImage(*heic);

  // Width and height have swapped; red fills the upper 32 rows and blue the lower 32, each sampled
  // 24 rows from the boundary.
  ASSERT_EQ(image.size(), QSize(48, 64));
  EXPECT_TRUE(nearColour(image.pixel(24, 8), qRgb(255, 0, 0)));
  EXPECT_TRUE(nearColour(image.pixel(24, 56), qRgb(0, 0, 255)));
}

TEST(MorphImageLoading, UnreadableFilesFailWithTheirName) {
  QTemporaryDir folder;
  const QDir dir(folder.path());
  for (const QString &name :
       {QStringLiteral("broken.jpg"), QStringLiteral("broken.heic"), QStringLiteral("empty.png")}) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Covers two kinds of damage: files with text in place of a picture, and one with no bytes at
    // all.
    if (name != QStringLiteral("empty.png")) {
      file.write("this is no picture at all");
    }
    // Closed before loading, so that the text is in the file and not still in a buffer.
    file.close();
    expectLoadFailure(dir.filePath(name), name);
  }
  // This file was not created at all, and it has to give the same kind of error and message as the
  // damaged ones.
  expectLoadFailure(dir.filePath(QStringLiteral("missing.png")), QStringLiteral("missing.png"));
}
