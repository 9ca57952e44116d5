/*
 * Shows one clip with its preview and turns slider moves and button clicks into requests for a new
 * segment start. It never changes the clip itself: requestStart() only emits a signal, and the new
 * start appears once setClip() brings the changed clip. setClip() and setRunning() both end in
 * refresh(), which derives the whole display from clip_ and does nothing until a first clip is
 * set. The slider works in whole tenths of a second, the rest in seconds.
 */
#include "ui/ClipEditor.h"

#include "model/PhotoSource.h"
#include "render/ReviewedPicture.h"

#include "ui/FormattedNumber.h"
#include "ui/MediaPreview.h"
#include "ui/SegmentTimelineView.h"
#include "ui/TextStyles.h"
#include "ui/WheelGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The slider counts in tenths of a second.
constexpr double sliderStepSeconds = 0.1;

// Rounds to the nearest step, so 12.34 s becomes 123. Negative, infinite and NaN values give 0,
// and the cap at 1e9 keeps the result within the range of int.
int tenthsOf(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) {
    return 0;
  }
  return static_cast<int>(std::min(std::round(seconds / sliderStepSeconds), 1e9));
}

// The last step that still lies within the latest start.
int wholeTenthsWithin(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) {
    return 0;
  }
  // Rounds down, because 7.28 s rounded to 73 steps would allow a start of 7.3 s, past the latest
  // one. The small addend makes up for binary fractions: 0.3 / 0.1 comes out just below 3 and
  // would otherwise lose a step.
  return static_cast<int>(std::min(std::floor(seconds / sliderStepSeconds + 1e-9), 1e9));
}

} // namespace

double latestSegmentStart(const MiravelProjectClip &clip) {
  // A segment longer than its clip gives 0 instead of a negative start: 3 s of video with a 5 s
  // segment cannot be moved, and refresh() then locks the controls.
  return std::max(0.0, clip.duration - clip.segmentLength);
}

// From a start of 0.3 s the first value is -0.7, passed on as it is. The middle does not depend on
// the current start: for a 20 s clip, a 4 s segment and an offset of 1.5 s it is 8 + 1.5 = 9.5 s.
// It alone is kept from going below 0, which a negative offset could cause.
SegmentStepStarts segmentStepStarts(const MiravelProjectClip &clip, double currentStart,
                                    double startOffsetSeconds) {
  SegmentStepStarts starts;
  starts.minusOneSecond = currentStart - 1;
  starts.minusHalfSecond = currentStart - 0.5;
  starts.middle = std::max(0.0, (clip.duration - clip.segmentLength) * 0.5 + startOffsetSeconds);
  starts.plusHalfSecond = currentStart + 0.5;
  starts.plusOneSecond = currentStart + 1;
  return starts;
}

// The widgets start without a parent; adding them to the layout installed on this editor makes
// them its children, which also settles who deletes them.
ClipEditor::ClipEditor(QWidget *parent)
    : QWidget(parent), preview_(new MediaPreview(6)), shownPicture_(new QLabel), name_(new QLabel),
      startTitle_(new QLabel(QStringLiteral("Segmentstart"))), start_(new QLabel),
      timeline_(new SegmentTimelineView), slider_(new QSlider(Qt::Horizontal)),
      buttonRow_(new QWidget) {
  applyTextStyle(name_, TextStyle::subheadline);
  name_->setTextFormat(Qt::PlainText);
  name_->setWordWrap(true);
  // Room for two lines of the name; anything longer is cut off rather than taking height from the
  // preview.
  name_->setMaximumHeight(2 * name_->fontMetrics().lineSpacing());
  applyTextColor(start_, secondaryTextColor(palette()));
  applyTextStyle(shownPicture_, TextStyle::caption);
  applyTextColor(shownPicture_, secondaryTextColor(palette()));

  auto *startRow = new QHBoxLayout;
  startRow->setContentsMargins(0, 0, 0, 0);
  startRow->addWidget(startTitle_);
  startRow->addStretch();
  startRow->addWidget(start_);

  passWheelUnlessFocused(slider_);
  // valueChanged also fires for changes made by code, so refresh() has to block the slider's
  // signals to keep this to moves by the user.
  connect(slider_, &QSlider::valueChanged, this,
          [this](int tenths) { requestStart(tenths * sliderStepSeconds); });

  // The order must match the array of values in the click handler below, as a button finds its
  // value by its index.
  const std::array<QString, 5> titles{QStringLiteral("-1 s"), QStringLiteral("-0,5 s"),
                                      QStringLiteral("Zur Mitte"), QStringLiteral("+0,5 s"),
                                      QStringLiteral("+1 s")};
  auto *buttons = new QHBoxLayout(buttonRow_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(4);
  for (std::size_t i = 0; i < titles.size(); ++i) {
    // Tool buttons, because push buttons keep a minimum width that five of them cannot share
    // in a narrow editor.
    stepButtons_[i] = new QToolButton(buttonRow_);
    stepButtons_[i]->setText(titles[i]);
    stepButtons_[i]->setToolButtonStyle(Qt::ToolButtonTextOnly);
    buttons->addWidget(stepButtons_[i]);
    connect(stepButtons_[i], &QToolButton::clicked, this, [this, i] {
      if (!clip_) {
        return;
      }
      // Computed at the click, not when the button is made, so it starts from the newest clip and
      // offset. With a start of 10 s, the second button asks for 9.5 s.
      const SegmentStepStarts starts =
          segmentStepStarts(*clip_, clip_->segmentStart, startOffsetSeconds_);
      const std::array<double, 5> values{starts.minusOneSecond, starts.minusHalfSecond,
                                         starts.middle, starts.plusHalfSecond,
                                         starts.plusOneSecond};
      requestStart(values[i]);
    });
  }
  buttons->addStretch();

  preview_->setMinimumHeight(minimumPreviewHeight);
  preview_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(preview_, 1);
  layout->addWidget(shownPicture_);
  layout->addWidget(name_);
  layout->addLayout(startRow);
  layout->addWidget(timeline_);
  layout->addWidget(slider_);
  layout->addWidget(buttonRow_);
}

void ClipEditor::setClip(const MiravelProjectClip &clip) {
  clip_ = clip;
  refresh();
}

void ClipEditor::setRunning(bool running) {
  running_ = running;
  refresh();
}

// Needs no refresh: the offset is read only when a step button is clicked.
void ClipEditor::setStartOffset(double startOffsetSeconds) {
  startOffsetSeconds_ = startOffsetSeconds;
}

// The list is the same for each clip, so for a photo it still contains the hidden slider and
// buttons.
std::vector<QWidget *> ClipEditor::tabOrder() const {
  std::vector<QWidget *> order{preview_->playButton(), preview_->positionSlider(), slider_};
  order.insert(order.end(), stepButtons_.begin(), stepButtons_.end());
  return order;
}

QSize ClipEditor::sizeHint() const {
  // Only the width is fixed; the height still comes from the layout.
  return {320, QWidget::sizeHint().height()};
}

void ClipEditor::requestStart(double segmentStart) {
  if (clip_) {
    emit segmentStartRequested(clip_->id, segmentStart);
  }
}

// Run again after each change of clip or running state, so it must set both sides of every
// condition, such as showing the controls again after a photo.
void ClipEditor::refresh() {
  if (!clip_) {
    return;
  }
  const MiravelProjectClip &clip = *clip_;
  // A still has no segment window: no start to show, no timeline, nothing to move.
  const bool still = isPhotoClip(clip);
  for (QWidget *windowControl :
       std::initializer_list<QWidget *>{startTitle_, start_, timeline_, slider_, buttonRow_}) {
    windowControl->setVisible(!still);
  }
  const double latest = latestSegmentStart(clip);
  const ReviewedPicture shown = reviewedPicture(clip);
  // Checked before the photo case, because a photo whose clip has been made is played as a video
  // too; only without one is the still shown.
  if (shown.madeClip) {
    // The whole clip, whose length the player finds.
    preview_->present({clip.id, shown.path, 0, std::nullopt, 0, shown.revision});
  } else if (still) {
    preview_->presentStill(clip.id, shown.path);
  } else {
    // The source is limited to the segment: a start of 10 s and a length of 4 s play from 10 to 14
    // s.
    preview_->present({clip.id, shown.path, clip.segmentStart,
                       clip.segmentStart + clip.segmentLength, clip.duration, QString()});
  }
  shownPicture_->setText(shown.madeClip ? QStringLiteral("Fertiger Clip")
                                        : QStringLiteral("Quelle (noch nicht neu gerendert)"));
  name_->setText(clip.displayName);
  start_->setText(formattedNumber(clip.segmentStart) + QStringLiteral(" s / max ") +
                  formattedNumber(latest) + QStringLiteral(" s"));
  timeline_->setClip(clip.duration, clip.segmentStart, clip.segmentLength);

  // setRange() and setValue() can both emit valueChanged. Unblocked, merely showing a start of
  // 12.34 s would request 12.3 s.
  const QSignalBlocker blocker(slider_);
  if (latest > 0) {
    // The range comes first, since a slider clamps a new value to the range it has at that moment.
    slider_->setRange(0, wholeTenthsWithin(latest));
    slider_->setValue(tenthsOf(clip.segmentStart));
    slider_->setEnabled(true);
  } else {
    // Nothing to move: a fixed slider on an empty range.
    slider_->setRange(0, 10);
    slider_->setValue(0);
    slider_->setEnabled(false);
  }
  buttonRow_->setEnabled(latest > 0 && !running_);
}
