/*
 * Draws a clip's duration as a bar, with the used segment and the range of impossible starts on
 * it, above a row of time labels. setClip stores the times, rewrites the labels and requests a
 * repaint. paintEvent then has segmentTimelineGeometry turn the times into pixels for the current
 * width, so no positions are kept that a resize could make stale.
 */
#include "ui/SegmentTimelineView.h"

#include "ui/FormattedNumber.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

double unitClamped(double value) {
  // Comparisons with NaN are false, so clamp alone would pass it on into the geometry.
  return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}

} // namespace

// For a width of 400, a duration of 20 s, a start of 5 s and a length of 4 s, the window is 80
// wide and starts at 100, and the forbidden range covers the last 80 from 320 on.
SegmentTimelineGeometry segmentTimelineGeometry(double viewWidth, double durationSeconds,
                                                double segmentStart, double segmentLength) {
  SegmentTimelineGeometry geometry;
  const double width = std::max(viewWidth, 1.0);
  // The lower bound keeps the divisions below defined for a clip with no duration.
  const double duration = std::max(durationSeconds, 0.001);
  const double windowFraction = segmentLength / duration;
  geometry.barWidth = width;
  // A segment longer than the clip fills the bar and no more. A negative or NaN fraction matches
  // neither branch and leaves the default width.
  if (windowFraction >= 1) {
    geometry.windowWidth = width;
  } else if (windowFraction >= 0) {
    geometry.windowWidth = width * windowFraction;
  }
  // The last possible start is the duration minus the length. When the segment is as long as the
  // clip or longer, this is 0 and the whole bar is marked.
  geometry.forbiddenStartX =
      width * unitClamped(std::max(duration - segmentLength, 0.0) / duration);
  geometry.forbiddenWidth = std::max(width - geometry.forbiddenStartX, 0.0);
  geometry.startX = width * unitClamped(segmentStart / duration);
  // A very short segment is widened to 3 pixels so that it can still be seen, but never past the
  // right edge: a start at 399 of 400 leaves 1.
  geometry.segmentWidth = std::min(width - geometry.startX, std::max(geometry.windowWidth, 3.0));
  return geometry;
}

SegmentTimelineView::SegmentTimelineView(QWidget *parent)
    : QWidget(parent), startLabel_(new QLabel(QStringLiteral("0 s"), this)),
      segmentLabel_(new QLabel(this)), endLabel_(new QLabel(this)) {
  setFixedHeight(viewHeight);
  setToolTip(QStringLiteral("Blau ist das verwendete Segmentfenster. Der markierte rechte Bereich "
                            "kann nicht als Startpunkt gewählt werden, weil das Segment sonst "
                            "über das Videoende hinauslaufen würde."));
  for (QLabel *label : {startLabel_, segmentLabel_, endLabel_}) {
    applyTextStyle(label, TextStyle::smallestCaption);
    applyTextColor(label, secondaryTextColor(palette()));
  }
  auto *labels = new QHBoxLayout;
  labels->setContentsMargins(0, 0, 0, 0);
  labels->addWidget(startLabel_);
  labels->addStretch();
  labels->addWidget(segmentLabel_);
  labels->addStretch();
  labels->addWidget(endLabel_);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(5);
  // Reserves the strip at the top where paintEvent draws the bar; without it the labels would lie
  // on the bar.
  layout->addSpacing(barHeight);
  layout->addLayout(labels);
  layout->addStretch();
}

void SegmentTimelineView::setClip(double durationSeconds, double segmentStart,
                                  double segmentLength) {
  durationSeconds_ = durationSeconds;
  segmentStart_ = segmentStart;
  segmentLength_ = segmentLength;
  // The label ends at the end of the clip: a start of 8 s and a length of 4 s in a clip of 10 s
  // give an end of 10, not 12.
  const double segmentEnd = std::min(segmentStart + segmentLength, durationSeconds);
  segmentLabel_->setText(QStringLiteral("Segment ") + formattedTimelineNumber(segmentStart) +
                         QLatin1Char('-') + formattedTimelineNumber(segmentEnd) +
                         QStringLiteral(" s"));
  endLabel_->setText(formattedTimelineNumber(durationSeconds) + QStringLiteral(" s"));
  update();
}

SegmentTimelineGeometry SegmentTimelineView::geometryForCurrentWidth() const {
  return segmentTimelineGeometry(width(), durationSeconds_, segmentStart_, segmentLength_);
}

void SegmentTimelineView::paintEvent(QPaintEvent *) {
  const SegmentTimelineGeometry geometry = geometryForCurrentWidth();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);

  QColor track = separatorColor(palette());
  // Scaling the alpha instead of setting it keeps any transparency that the separator colour
  // already has.
  track.setAlphaF(track.alphaF() * 0.35);
  QPainterPath trackPath;
  trackPath.addRoundedRect(QRectF(0, 0, geometry.barWidth, barHeight), 4, 4);
  painter.fillPath(trackPath, track);

  // The layers go from back to front: the forbidden range lies over the track, and the window is
  // painted later so that it stays on top where they overlap.
  QColor forbidden = warningOrange();
  forbidden.setAlphaF(0.16);
  painter.fillRect(QRectF(geometry.forbiddenStartX, 0, geometry.forbiddenWidth, barHeight),
                   forbidden);

  const QColor accent = accentColor(palette());
  QColor window = accent;
  window.setAlphaF(0.75);
  QPainterPath windowPath;
  windowPath.addRoundedRect(QRectF(geometry.startX, 0, geometry.segmentWidth, barHeight), 4, 4);
  painter.fillPath(windowPath, window);

  // An opaque edge marks the exact start, which the rounded, translucent window would leave vague.
  painter.fillRect(QRectF(geometry.startX, 0, 2, barHeight), accent);
}
