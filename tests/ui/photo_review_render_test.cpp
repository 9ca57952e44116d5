/*
 * Renders a folder of two generated videos and two generated photos through the real window, then
 * checks how the review presents the finished film. Settings are edited first, the start button
 * launches the job, and the review panel is read only after the job has ended in the expected
 * state. The later checks lean on the earlier ones: row order and texts come first, then
 * thumbnails, then the preview of a selected photo and of a selected video.
 */
#include "ContentViewFixture.h"

#include "settings/QStringPrinter.h"
#include "support/PhotoSamples.h"
#include "support/TestMedia.h"
#include "ui/ActionSection.h"
#include "ui/ClipEditor.h"
#include "ui/ClipList.h"
#include "ui/ClipListModel.h"
#include "ui/ClipRowDelegate.h"
#include "ui/MediaPreview.h"
#include "ui/ReviewPanel.h"
#include "ui/SegmentTimelineView.h"
#include "ui/SettingsBinding.h"
#include "ui/SettingsForm.h"
#include "ui/VideoFrameView.h"

#include <QDir>
#include <QImageWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {

// Portrait, red above and blue below: turned any other way, the halves lie elsewhere.
QImage redOverBlue() {
  QImage image(90, 120, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (int y = 60; y < 120; ++y) {
    for (int x = 0; x < 90; ++x) {
      image.setPixel(x, y, qRgb(0, 0, 255));
    }
  }
  return image;
}

// A film of two videos and two photos made from the window, with the stills zooming: the review
// marks the photo rows, shows a photo without a timeline and its thumbnail upright.
TEST_F(ContentViewTest, AFilmWithPhotosIsReviewedWithItsPhotoRowsMarked) {
  const QString input = folder_.filePath(QStringLiteral("Kind"));
  ASSERT_TRUE(QDir().mkpath(input));
  // The dates in the video names and in the photos' EXIF data interleave: first video, sideways
  // photo, landscape photo, second video. Sorting by capture date must therefore put the photos in
  // rows 1 and 2, which the checks below count on.
  TestMedia::makeVideo(QDir(input).filePath(QStringLiteral("VID_20240301_100000.mp4")), 2, 320, 180,
                       10);
  TestMedia::makeVideo(QDir(input).filePath(QStringLiteral("VID_20240322_100000.mp4")), 2, 320, 180,
                       10);
  // The 6 is the EXIF orientation that asks for a quarter turn clockwise, so the picture is
  // upright only if that entry is honoured. The landscape photo below has 1, upright as stored.
  PhotoSamples::jpegWithExif(PhotoSamples::storedSideways(redOverBlue()),
                             QDir(input).filePath(QStringLiteral("DSC0001.jpg")),
                             {QStringLiteral("2024:03:08 12:00:00"), std::nullopt, 6});
  QImage landscape(240, 135, QImage::Format_RGB32);
  landscape.fill(Qt::darkGreen);
  PhotoSamples::jpegWithExif(landscape, QDir(input).filePath(QStringLiteral("DSC0002.jpg")),
                             {QStringLiteral("2024:03:15 12:00:00"), std::nullopt, 1});
  const QString output = folder_.filePath(QStringLiteral("Film.mp4"));

  ContentView &view = makeView();
  view.resize(1280, 860);
  view.show();
  view.settingsBinding()->edit([&](RenderSettings &s) {
    s.inputFolder = input;
    s.outputFile = output;
    // A 1 s segment in a 2 s video leaves 1 s of room; half of it is the start of 0.5 s expected
    // in the row texts.
    s.segmentLength = 1;
    s.targetClipLength = 1;
    s.transitionLength = 0;
    s.fps = 10;
    s.outputFormat = OutputFormat::keepOriginal;
    s.sortMode = SortMode::captureDateAscending;
    s.videoEncoder = VideoEncoder::x264;
    s.includePhotos = true;
    s.photoZoom = true;
  });
  view.form()->actions()->startButton()->click();
  ASSERT_TRUE(view.processor().state().isRunning());
  view.processor().waitForJob();
  settle();
  ASSERT_EQ(view.processor().state(), RenderState::finished(output))
      << view.processor().logs().join('\n').toStdString();

  ReviewPanel *panel = view.reviewPanel();
  ASSERT_NE(panel, nullptr);
  ClipList *list = panel->clipList();
  const ClipListModel *model = list->clipModel();
  ASSERT_EQ(model->rowCount(), 4);
  QStringList windows;
  for (int row = 0; row < model->rowCount(); ++row) {
    windows << clipWindowText(*model->clipAt(row));
  }
  EXPECT_EQ(
      windows,
      (QStringList{QStringLiteral("Start 0,5 s, Länge 1 s"), QStringLiteral("Foto, Standbild"),
                   QStringLiteral("Foto, Standbild"), QStringLiteral("Start 0,5 s, Länge 1 s")}));
  // Thumbnails may arrive after the rows do, so an invalid decoration counts as not there yet and
  // the condition is polled.
  const auto everyRowHasItsThumbnail = [model] {
    for (int row = 0; row < model->rowCount(); ++row) {
      if (!model->data(model->index(row), Qt::DecorationRole).isValid()) {
        return false;
      }
    }
    return true;
  };
  ASSERT_TRUE(QTest::qWaitFor(everyRowHasItsThumbnail, 30000));
  // Row 1 is the photo stored sideways. Sampling at a quarter and three quarters of the height
  // keeps clear of the colour border, and the limit of 150 instead of 255 leaves room for JPEG
  // loss and scaling.
  const QImage thumbnail = model->data(model->index(1), Qt::DecorationRole).value<QImage>();
  const int middle = thumbnail.width() / 2;
  EXPECT_GT(qRed(thumbnail.pixel(middle, thumbnail.height() / 4)), 150) << "red above";
  EXPECT_GT(qBlue(thumbnail.pixel(middle, thumbnail.height() * 3 / 4)), 150) << "blue below";

  ClipEditor *editor = panel->editor();
  // The spy records only what is emitted after its construction, so it has to exist before the row
  // is selected.
  QSignalSpy shown(editor->preview()->frameView(), &VideoFrameView::pictureShown);
  list->setCurrentIndex(model->index(1));
  ASSERT_TRUE(shown.wait(10000)) << "the photo was not shown in the preview";
  EXPECT_TRUE(editor->timeline()->isHidden());
  EXPECT_TRUE(editor->slider()->isHidden());
  saveScreenshot(&view, QStringLiteral("review-photo-selected"));

  shown.clear();
  // Going back to a video must bring the timeline back: hiding it belongs to the selected clip and
  // does not last.
  list->setCurrentIndex(model->index(0));
  EXPECT_TRUE(shown.wait(10000)) << "the video's frame was not shown in the preview";
  EXPECT_FALSE(editor->timeline()->isHidden());
  saveScreenshot(&view, QStringLiteral("review-video-selected"));
}

} // namespace
