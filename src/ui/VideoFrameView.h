#pragma once

#include <QImage>
#include <QWidget>

class QVideoFrame;
class QVideoSink;

// Draws the frames of a video sink itself, fitted into the view with rounded corners. Drawing
// the frames as images (rather than through a native video window) keeps the view an ordinary
// widget: it clips, stacks and grabs like every other one, also inside dialogs.
class VideoFrameView : public QWidget {
  Q_OBJECT

public:
  explicit VideoFrameView(double cornerRadius, QWidget *parent = nullptr);

  QVideoSink *videoSink() const { return sink_; }
  void clear();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void showFrame(const QVideoFrame &frame);

  double cornerRadius_;
  QVideoSink *sink_;
  QImage frame_;
};
