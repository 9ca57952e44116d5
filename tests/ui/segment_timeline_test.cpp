/*
 * Checks where a clip's segment is placed on the timeline bar and how the view labels it. The
 * geometry cases call segmentTimelineGeometry() directly, without a widget, while the view case
 * sets a clip and reads back the label texts. Both keep to one rule: a segment is neither drawn
 * nor named beyond the end of the video.
 */
#include "WidgetTestEnvironment.h"

#include "ui/SegmentTimelineView.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

struct GeometryCase {
  const char *what;
  double width, duration, start, length;
  double windowWidth, forbiddenStartX, forbiddenWidth, startX, segmentWidth;
};

TEST(SegmentTimelineGeometry, PlacesWindowMarkerAndForbiddenRange) {
  const GeometryCase cases[] = {
      {"middle of a minute", 600, 60, 12.5, 20, 200, 400, 200, 125, 200},
      {"window covers the whole video", 300, 20, 0, 20, 300, 0, 300, 0, 300},
      {"segment longer than the video", 300, 10, 0, 20, 300, 0, 300, 0, 300},
      {"duration 0 counts as a thousandth", 300, 0, 0, 20, 300, 0, 300, 0, 300},
      {"short segment stays 3 wide", 600, 60, 30, 0.01, 0.1, 599.9, 0.1, 300, 3},
      {"window at the very end is cut at the bar", 600, 60, 59.99, 0.01, 0.1, 599.9, 0.1, 599.9,
       0.1},
      {"negative length draws the minimum", 600, 60, 0, -5, 0, 600, 0, 0, 3},
      {"zero width counts as one", 0, 60, 30, 20, 1.0 / 3, 2.0 / 3, 1.0 / 3, 0.5, 0.5},
  };
  for (const GeometryCase &c : cases) {
    // With 600 wide for 60 s, one second takes 10: start 12.5 gives 125, length 20 gives 200, and
    // starts past 600 - 200 = 400 are forbidden.
    const SegmentTimelineGeometry g =
        segmentTimelineGeometry(c.width, c.duration, c.start, c.length);
    EXPECT_NEAR(g.windowWidth, c.windowWidth, 1e-9) << c.what;
    EXPECT_NEAR(g.forbiddenStartX, c.forbiddenStartX, 1e-9) << c.what;
    EXPECT_NEAR(g.forbiddenWidth, c.forbiddenWidth, 1e-9) << c.what;
    EXPECT_NEAR(g.startX, c.startX, 1e-9) << c.what;
    // The minimum width of 3 gives way to the bar's end: from 599.9 only 0.1 is left.
    EXPECT_NEAR(g.segmentWidth, c.segmentWidth, 1e-9) << c.what;
  }
}

TEST(SegmentTimelineView, LabelsTheStartTheSegmentAndTheEnd) {
  SegmentTimelineView view;
  view.resize(400, SegmentTimelineView::viewHeight);
  view.setClip(61.2, 12.5, 20);
  EXPECT_EQ(view.startLabel()->text(), "0 s");
  EXPECT_EQ(view.segmentLabel()->text(), "Segment 12,5-32,5 s");
  EXPECT_EQ(view.endLabel()->text(), "61,2 s");
  EXPECT_EQ(view.height(), 42);
  saveScreenshot(&view, QStringLiteral("timeline"));

  // The segment's end never lies past the video.
  view.setClip(61.2, 50, 20);
  EXPECT_EQ(view.segmentLabel()->text(), "Segment 50-61,2 s");
}

} // namespace
