#include "platform/UprightImage.h"

#include "support/PhotoSamples.h"

#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Landscape, red on the left and blue on the right.
QImage redBesideBlue() {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (int y = 0; y < 20; ++y) {
    for (int x = 20; x < 40; ++x) {
      image.setPixel(x, y, qRgb(0, 0, 255));
    }
  }
  return image;
}

} // namespace

// The size read without decoding is the size of the decoded, upright picture, so that a photo's
// measured size and its still agree.
TEST(UprightImage, TheSizeReadAheadIsTheUprightPicturesSize) {
  QTemporaryDir folder;
  const QImage picture = redBesideBlue();
  const QString plain = folder.filePath(QStringLiteral("plain.png"));
  ASSERT_TRUE(QImageWriter(plain, "png").write(picture));
  const QString turnedJpeg = PhotoSamples::jpegWithExif(
      picture, folder.filePath(QStringLiteral("turned.jpg")), {std::nullopt, std::nullopt, 6});
  const std::optional<QString> turnedHeic = PhotoSamples::heicWithExif(
      picture, folder.filePath(QStringLiteral("turned.heic")), {std::nullopt, std::nullopt, 6});
  ASSERT_TRUE(turnedHeic) << "this libheif has no HEVC encoder";
  struct Case {
    QString path;
    QSize upright;
  };
  for (const Case &entry :
       {Case{plain, {40, 20}}, Case{turnedJpeg, {20, 40}}, Case{*turnedHeic, {20, 40}}}) {
    SCOPED_TRACE(entry.path.toStdString());
    EXPECT_EQ(uprightImageSize(entry.path), std::optional<QSize>(entry.upright));
    const QImage decoded = readUprightImage(entry.path);
    EXPECT_EQ(decoded.size(), entry.upright);
  }
  EXPECT_FALSE(uprightImageSize(folder.filePath(QStringLiteral("fehlt.jpg"))));
}
