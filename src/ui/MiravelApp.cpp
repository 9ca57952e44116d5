/*
 * Gives the application its names, icon and German toolkit texts, and runs the main window with
 * its quit command. Quitting from the menu and the content's readyToClose signal both go through
 * the window's close event. The event filter catches that event and lets the content refuse it, so
 * no path needs its own check.
 */
#include "ui/MiravelApp.h"

#include "ui/ContentView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTranslator>

void configureApplication() {
  QApplication::setApplicationName(QStringLiteral("Miravel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Miravel"));
  QApplication::setDesktopFileName(QStringLiteral("miravel"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("miravel")));
  QApplication::setQuitOnLastWindowClosed(true);

  // The standard panels and message boxes speak German like the rest of the window.
  auto *translator = new QTranslator(qApp);
  // The QApplication must exist by now: the translator is its child and is installed into it.
  if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

MiravelApp::MiravelApp() : window_(std::make_unique<QMainWindow>()), quit_(nullptr) {
  auto *content = new ContentView;
  content->setMinimumSize(minimumContentWidth, minimumContentHeight);
  window_->setCentralWidget(content);
  // The unique_ptr owns the window; if Qt deleted it on closing as well, it would be destroyed
  // twice.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->installEventFilter(this);
  // This close passes through eventFilter() too, so mayClose() has to agree by the time the signal
  // is emitted.
  connect(content, &ContentView::readyToClose, window_.get(), &QWidget::close);

  QMenu *menu = window_->menuBar()->addMenu(QStringLiteral("Miravel"));
  quit_ = menu->addAction(QStringLiteral("Miravel beenden"));
  quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit_->setShortcutContext(Qt::ApplicationShortcut);
  quit_->setMenuRole(QAction::QuitRole);
  // The normal way out: the window closes, and with the last window the application ends.
  connect(quit_, &QAction::triggered, this, [] { QApplication::closeAllWindows(); });
}

MiravelApp::~MiravelApp() = default;

bool MiravelApp::eventFilter(QObject *watched, QEvent *event) {
  if (watched == window_.get() && event->type() == QEvent::Close) {
    // The cast is unchecked and relies on the constructor's ContentView staying the central
    // widget.
    auto *content = static_cast<ContentView *>(window_->centralWidget());
    if (!content->mayClose()) {
      // Ignoring the event marks the close as refused; returning true keeps the window from
      // handling it after all.
      event->ignore();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void MiravelApp::show() {
  QSize size(1280, 860);
  if (const QScreen *screen = QApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableSize());
  }
  // The minimum wins over the screen: 1280x860 on a free area of 900x600 shrinks to 900x600, then
  // grows back to at least the content's 980x680.
  window_->resize(size.expandedTo(window_->minimumSizeHint()));
  window_->show();
  window_->raise();
  window_->activateWindow();
}
