#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class ContentView;
class QAction;
class QMainWindow;
class QMenu;

// The application shell: the one window with the window's content, the quit command, the
// projects opened last, and the window brought to the front at start at the size and place it
// was left at. The last project opened is shown again. Closing the window ends the application.
class MiravelApp : public QObject {
  Q_OBJECT

public:
  static constexpr int minimumContentWidth = 980;
  static constexpr int minimumContentHeight = 680;

  // `startPaths`: what the command line names, a folder or a project file to open instead of
  // the last project.
  explicit MiravelApp(const QStringList &startPaths = {});
  ~MiravelApp() override;

  // Shows the window and brings it to the front.
  void show();

  QMainWindow *window() const { return window_.get(); }
  ContentView *content() const;
  QAction *quitAction() const { return quit_; }
  // "Zuletzt verwendet": one entry per recent project that still exists, the latest first.
  QMenu *recentProjectsMenu() const { return recent_; }

protected:
  // Closing the window asks the content first, so a running render is not lost unasked.
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void fillRecentProjectsMenu();

  std::unique_ptr<QMainWindow> window_;
  QAction *quit_;
  QMenu *recent_;
};

// Names the application for the desktop (window grouping, icon, the user's settings folder) and
// sets up the German texts of the toolkit's own dialogs where they are installed.
void configureApplication();
