/*
 * Checks how photos used as still clips appear in the settings form and in the review. The form
 * tests go both ways through the binding: a click has to reach the settings, and an edit of the
 * settings has to reach the checkboxes. The review test puts a photo and a video into one panel,
 * selects first one and then the other, and looks at the row texts, at the segment controls and at
 * the pixels of the preview.
 */
#include "WidgetTestEnvironment.h"

#include "ReviewFixtures.h"

#include "settings/QStringPrinter.h"
#include "support/PhotoSamples.h"
#include "ui/ClipEditor.h"
#include "ui/ClipList.h"
#include "ui/ClipListModel.h"
#include "ui/ClipRowDelegate.h"
#include "ui/FilesSection.h"
#include "ui/MediaPreview.h"
#include "ui/ReviewPanel.h"
#include "ui/SegmentTimelineView.h"
#include "ui/SettingsBinding.h"
#include "ui/SettingsForm.h"
#include "ui/VideoFrameView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace ReviewFixtures;

TEST(PhotoClipsForm, TheToggleWritesTheSettingAndWaitsInPhotoMode) {
  // Declared before the form that gets its address, so it is destroyed after it.
  SettingsBinding binding{RenderSettings{}};
  SettingsForm form(&binding);
  form.resize(430, 1600);
  form.show();
  QCheckBox *toggle = form.files()->photosToggle();
  EXPECT_EQ(toggle->text(), QStringLiteral("Fotos als Standbilder einbeziehen"));
  EXPECT_TRUE(toggle->toolTip().contains(QStringLiteral("Standbilder")));
  EXPECT_TRUE(toggle->isChecked()) << "fresh settings take the photos in";
  toggle->click();
  EXPECT_FALSE(binding.settings().includePhotos);
  // The opposite direction: the settings change and the checkbox has to follow without a click.
  binding.edit([](RenderSettings &s) { s.includePhotos = true; });
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(toggle->isEnabled());
  saveScreenshot(&form, QStringLiteral("form-photos"));
  binding.edit([](RenderSettings &s) { s.renderMode = RenderMode::photoMorphing; });
  EXPECT_FALSE(toggle->isEnabled()) << "the photo morph reads the photos anyway";
}

TEST(PhotoClipsForm, TheZoomToggleSitsBesideThePhotosAndWaitsWithoutThem) {
  SettingsBinding binding{RenderSettings{}};
  SettingsForm form(&binding);
  form.resize(430, 1600);
  form.show();
  QCheckBox *zoom = form.files()->photoZoomToggle();
  EXPECT_EQ(zoom->text(), QStringLiteral("Leichter Zoom auf Standbildern"));
  EXPECT_TRUE(zoom->toolTip().contains(QStringLiteral("Gesicht")));
  EXPECT_FALSE(zoom->isChecked()) << "fresh settings keep the stills still";
  EXPECT_TRUE(zoom->isEnabled());
  zoom->click();
  EXPECT_TRUE(binding.settings().photoZoom);
  // The photos are on in fresh settings, so this click turns them off.
  form.files()->photosToggle()->click();
  EXPECT_FALSE(zoom->isEnabled()) << "without photos there is no still to zoom";
  EXPECT_TRUE(zoom->isChecked()) << "the choice waits for the photos";
  // Photos come back on in the same edit, so only the render mode can be what keeps the zoom
  // toggle off.
  binding.edit([](RenderSettings &s) {
    s.includePhotos = true;
    s.renderMode = RenderMode::photoMorphing;
  });
  EXPECT_FALSE(zoom->isEnabled()) << "the photo morph makes no still clips";
}

TEST(PhotoClipsReview, APhotoClipIsMarkedAndHasNoSegmentControls) {
  ReviewPanel panel;
  panel.resize(900, 420);
  panel.show();
  QTemporaryDir folder;
  MiravelProjectClip video = clip("VID_20240301_100000.mp4", 1);
  MiravelProjectClip photo = clip("DSC0001.jpg", 2, 0, 0, 0);
  // Stored sideways with its orientation tag: the preview shows it upright, portrait.
  QImage upright(60, 80, QImage::Format_RGB32);
  // Red above and blue below make the orientation visible: shown upside down the colours would
  // swap, and shown sideways they would lie side by side.
  upright.fill(Qt::red);
  for (int y = 40; y < 80; ++y) {
    for (int x = 0; x < 60; ++x) {
      upright.setPixel(x, y, qRgb(0, 0, 255));
    }
  }
  photo.sourcePath = PhotoSamples::jpegWithExif(PhotoSamples::storedSideways(upright),
                                                folder.filePath(QStringLiteral("DSC0001.jpg")),
                                                {std::nullopt, std::nullopt, 6});
  // The clips are copied into the project here, so the photo's source path has to be set before
  // this call.
  panel.setProject(project({video, photo}), SortMode::filenameAscending);
  const ClipListModel *model = panel.clipList()->clipModel();
  ASSERT_EQ(model->rowCount(), 2);
  // Rows are looked up by id because sorting by file name puts DSC0001 before VID_20240301, the
  // reverse of the order passed in.
  EXPECT_EQ(clipWindowText(*model->clipAt(*model->rowOf(photo.id))),
            QStringLiteral("Foto, Standbild"));
  EXPECT_EQ(clipWindowText(*model->clipAt(*model->rowOf(video.id))),
            QStringLiteral("Start 20 s, Länge 20 s"));

  ClipEditor *editor = panel.editor();
  // Created before the selection, so that the spy is already listening when the photo is loaded.
  QSignalSpy shown(editor->preview()->frameView(), &VideoFrameView::pictureShown);
  panel.setSelectedClipId(photo.id);
  ASSERT_TRUE(shown.wait(10000)) << "the photo was not shown in the preview";
  EXPECT_EQ(editor->nameLabel()->text(), QStringLiteral("DSC0001.jpg"));
  EXPECT_TRUE(editor->timeline()->isHidden());
  EXPECT_TRUE(editor->slider()->isHidden());
  EXPECT_TRUE(editor->startLabel()->isHidden());
  // isVisibleTo also takes a hidden parent between button and editor into account, which isHidden
  // on the button itself would not tell.
  EXPECT_FALSE(editor->stepButtons()[0]->isVisibleTo(editor));
  EXPECT_FALSE(editor->preview()->playButton()->isEnabled()) << "a still does not play";
  QApplication::processEvents();
  const QImage preview = editor->preview()->frameView()->grab().toImage();
  // The middle column crosses the portrait picture whatever borders remain at its sides. The
  // samples at a quarter and three quarters of the height keep clear of the colour edge, and the
  // limit of 200 leaves room for JPEG loss.
  const int middle = preview.width() / 2;
  EXPECT_GT(qRed(preview.pixel(middle, preview.height() / 4)), 200) << "red above";
  EXPECT_GT(qBlue(preview.pixel(middle, preview.height() * 3 / 4)), 200) << "blue below";
  saveScreenshot(&panel, QStringLiteral("review-photo-clip"));

  // Going back to the video has to bring back the controls that the photo hid.
  panel.setSelectedClipId(video.id);
  EXPECT_FALSE(editor->timeline()->isHidden());
  EXPECT_FALSE(editor->slider()->isHidden());
  EXPECT_TRUE(editor->stepButtons()[0]->isVisibleTo(editor));
}

} // namespace
