#pragma once

#include <QObject>

#include <memory>

class QAction;
class QMainWindow;

// The application shell: the one window with the window's content, the quit command, and the
// window brought to the front at start. Closing the window ends the application.
class MiravelApp : public QObject {
  Q_OBJECT

public:
  static constexpr int minimumContentWidth = 980;
  static constexpr int minimumContentHeight = 680;

  MiravelApp();
  ~MiravelApp() override;

  // Shows the window and brings it to the front.
  void show();

  QMainWindow *window() const { return window_.get(); }
  QAction *quitAction() const { return quit_; }

protected:
  // Closing the window asks the content first, so a running render is not lost unasked.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::unique_ptr<QMainWindow> window_;
  QAction *quit_;
};

// Names the application for the desktop (window grouping, icon, the user's settings folder) and
// sets up the German texts of the toolkit's own dialogs where they are installed.
void configureApplication();
