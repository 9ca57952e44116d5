#pragma once

#include <QWidget>

class QLabel;

// Where the parts of a segment timeline lie in a bar of a given width, in the same units.
struct SegmentTimelineGeometry {
  double barWidth = 0;
  // The segment window at its own proportion of the video.
  double windowWidth = 0;
  // Starts from here on would run the segment past the end of the video.
  double forbiddenStartX = 0;
  double forbiddenWidth = 0;
  double startX = 0;
  // The drawn window: at least 3 wide so that a short segment stays visible, never past the bar.
  double segmentWidth = 0;
};

// A duration of 0 (or less) counts as 0.001 s, so nothing divides by zero.
SegmentTimelineGeometry segmentTimelineGeometry(double viewWidth, double durationSeconds,
                                                double segmentStart, double segmentLength);

// A clip's video as a bar: the segment window in the accent colour with a start marker, and in
// orange the range that cannot be a start. Below it the times of the start, the segment and the
// end. It only displays; the controls below it move the segment.
class SegmentTimelineView : public QWidget {
  Q_OBJECT

public:
  static constexpr int viewHeight = 42;
  static constexpr int barHeight = 14;

  explicit SegmentTimelineView(QWidget *parent = nullptr);

  void setClip(double durationSeconds, double segmentStart, double segmentLength);

  SegmentTimelineGeometry geometryForCurrentWidth() const;
  QLabel *startLabel() const { return startLabel_; }
  QLabel *segmentLabel() const { return segmentLabel_; }
  QLabel *endLabel() const { return endLabel_; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  double durationSeconds_ = 0;
  double segmentStart_ = 0;
  double segmentLength_ = 0;
  QLabel *startLabel_;
  QLabel *segmentLabel_;
  QLabel *endLabel_;
};
