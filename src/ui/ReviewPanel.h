#pragma once

#include "model/MiravelProject.h"
#include "settings/RenderOptions.h"

#include "ui/RoundedFrame.h"

#include <optional>
#include <vector>

class ClipEditor;
class ClipList;
class NewVideosOffer;
class QLabel;
class QPushButton;
class QStackedWidget;
class ReviewHeader;

// The review of a finished render: the clips in review order, the editor of the selected clip,
// and the buttons that re-render the changed clips, save the project and confirm the result.
// It changes nothing itself: every edit is announced for the controller to carry out.
class ReviewPanel : public RoundedFrame {
  Q_OBJECT

public:
  explicit ReviewPanel(QWidget *parent = nullptr);

  void setProject(const MiravelProject &project, SortMode sortMode);
  void setSelectedClipId(const std::optional<QUuid> &clipId);
  void setRunning(bool running);
  void setStartOffset(double startOffsetSeconds);
  // Whether the clip files were shaped with the window's settings; when not, the panel says so
  // and offers the re-render, which then makes every clip again.
  void setClipsMatchSettings(bool match);

  // The clip the editor shows: the selected one, else the first in review order.
  std::optional<MiravelProjectClip> shownClip() const;

  ClipList *clipList() const { return clipList_; }
  ClipEditor *editor() const { return editor_; }
  QLabel *emptyLabel() const { return empty_; }
  QLabel *settingsChangedNotice() const { return settingsChanged_; }
  QPushButton *rerenderButton() const { return rerender_; }
  QPushButton *saveButton() const { return save_; }
  QPushButton *confirmButton() const { return confirm_; }
  NewVideosOffer *newVideosOffer() const { return newVideos_; }
  ReviewHeader *header() const { return header_; }

  QSize minimumSizeHint() const override;
  // The panel's controls in the order Tab visits them: header, list, editor.
  std::vector<QWidget *> tabOrder() const;

signals:
  void rerenderRequested();
  void saveRequested();
  void confirmRequested();
  void clipSelected(const QUuid &clipId);
  void variantChooserRequested(const MiravelProjectClip &clip);
  void segmentStartRequested(const QUuid &clipId, double segmentStart);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void refresh();

  std::optional<MiravelProject> project_;
  SortMode sortMode_ = SortMode::filenameAscending;
  std::optional<QUuid> selectedClipId_;
  bool running_ = false;
  bool clipsMatchSettings_ = true;
  ReviewHeader *header_ = nullptr;
  QPushButton *rerender_;
  QPushButton *save_;
  QPushButton *confirm_;
  NewVideosOffer *newVideos_;
  QLabel *settingsChanged_;
  ClipList *clipList_;
  QStackedWidget *editorPlace_;
  ClipEditor *editor_;
  QLabel *empty_;
};
