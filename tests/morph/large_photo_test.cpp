#include "morph/MorphImageLoading.h"
#include "morph/MorphPreparation.h"

#include "support/TestMedia.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A 35-megapixel photo (above Qt's default decoding limit) with the astronaut's face in its upper
// left quarter: it loads, and the face is found at the right place although the detector looks at
// a smaller copy.
TEST(LargePhoto, LoadsAndItsFaceIsFoundInFullResolutionCoordinates) {
  QTemporaryDir folder;
  QImage photo(7000, 5000, QImage::Format_RGB32);
  photo.fill(Qt::darkGray);
  const QImage face = QImage(TestMedia::astronautPhotoPath()).scaled(2048, 2048);
  {
    QPainter painter(&photo);
    painter.drawImage(QPoint(500, 400), face);
  }
  const QString path = folder.filePath(QStringLiteral("gross.jpg"));
  ASSERT_TRUE(photo.save(path, "JPG", 80));

  const QImage loaded = PhotoMorphRenderer::loadImage(path);
  ASSERT_EQ(loaded.size(), QSize(7000, 5000));
  const std::optional<std::vector<QPointF>> points = PhotoMorphRenderer::detectLandmarks(loaded);
  ASSERT_TRUE(points.has_value());
  // The astronaut's face spans roughly x 179..267, y 83..171 of 512: times 4, plus the offset.
  double sumX = 0;
  double sumY = 0;
  for (const QPointF &point : *points) {
    sumX += point.x();
    sumY += point.y();
  }
  const QPointF centre(sumX / double(points->size()), sumY / double(points->size()));
  EXPECT_NEAR(centre.x(), 500 + 223 * 4, 120);
  EXPECT_NEAR(centre.y(), 400 + 127 * 4, 160);
}
