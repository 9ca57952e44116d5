#pragma once

#include "model/MiravelProject.h"

#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class MediaPreview;
class QLabel;
class QToolButton;
class QSlider;
class SegmentTimelineView;

// The latest segment start a clip allows: its segment must end inside the video.
double latestSegmentStart(const MiravelProjectClip &clip);

// The starts the five segment buttons ask for, from the current start. They are not clamped: the
// controller keeps the start inside the video.
struct SegmentStepStarts {
  double minusOneSecond = 0;
  double minusHalfSecond = 0;
  double middle = 0;
  double plusHalfSecond = 0;
  double plusOneSecond = 0;
};
SegmentStepStarts segmentStepStarts(const MiravelProjectClip &clip, double currentStart,
                                    double startOffsetSeconds);

// The editor of the selected clip: a preview of its made clip, as the film shows it, or, while the
// clip is still to be rendered again, of its source at the segment start, with a line saying
// which; its name, the start, the timeline, a slider over the possible starts and buttons that
// move the start; for a photo clip only the preview and the name. The preview takes whatever
// height the other rows leave; everything else keeps its own height, so every control stays in
// sight without scrolling.
class ClipEditor : public QWidget {
  Q_OBJECT

public:
  explicit ClipEditor(QWidget *parent = nullptr);

  // Shows the newest state of the selected clip.
  void setClip(const MiravelProjectClip &clip);
  // The segment buttons wait while a render runs; the slider does not.
  void setRunning(bool running);
  void setStartOffset(double startOffsetSeconds);

  const std::optional<MiravelProjectClip> &clip() const { return clip_; }
  MediaPreview *preview() const { return preview_; }
  // Says whether the preview shows the made clip or the source.
  QLabel *shownPictureLabel() const { return shownPicture_; }
  QLabel *nameLabel() const { return name_; }
  QLabel *startLabel() const { return start_; }
  SegmentTimelineView *timeline() const { return timeline_; }
  QSlider *slider() const { return slider_; }
  // "-1 s", "-0,5 s", "Zur Mitte", "+0,5 s", "+1 s".
  const std::array<QToolButton *, 5> &stepButtons() const { return stepButtons_; }

  // The editor's controls in the order Tab visits them.
  std::vector<QWidget *> tabOrder() const;

  // Modest, so that in a narrow panel the clip list and the editor give up width alike.
  QSize sizeHint() const override;

  // The smallest preview that still shows what the clip is about.
  static constexpr int minimumPreviewHeight = 96;

signals:
  void segmentStartRequested(const QUuid &clipId, double segmentStart);

private:
  void refresh();
  void requestStart(double segmentStart);

  std::optional<MiravelProjectClip> clip_;
  bool running_ = false;
  double startOffsetSeconds_ = 0;
  MediaPreview *preview_;
  QLabel *shownPicture_;
  QLabel *name_;
  QLabel *startTitle_;
  QLabel *start_;
  SegmentTimelineView *timeline_;
  QSlider *slider_;
  QWidget *buttonRow_;
  std::array<QToolButton *, 5> stepButtons_{};
};
