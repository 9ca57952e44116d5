#pragma once

#include <QImage>
#include <QWidget>

// Draws a video's pictures, fitted into the view with rounded corners. Drawing them as images
// (rather than through a native video window) keeps the view an ordinary widget: it clips,
// stacks and grabs like every other one, also inside dialogs. The pictures arrive already made
// for the view's size, so that painting costs next to nothing.
class VideoFrameView : public QWidget {
  Q_OBJECT

public:
  explicit VideoFrameView(double cornerRadius, QWidget *parent = nullptr);

  void showPicture(const QImage &picture);
  void clear();
  // Whether a picture is shown (one has arrived since the last clear).
  bool hasPicture() const { return !picture_.isNull(); }

signals:
  void pictureShown();

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  double cornerRadius_;
  QImage picture_;
};
