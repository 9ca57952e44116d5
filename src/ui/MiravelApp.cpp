/*
 * Builds the main window around a ContentView, adds its menu, and keeps the window geometry and
 * the recent projects in WindowMemory. configureApplication() needs an existing QApplication,
 * which becomes the translator's parent. The constructor already opens the start project, while
 * the window stays hidden until show(). A close request passes through the event filter, where the
 * content can refuse it; its readyToClose signal later closes the window by the same route.
 */
#include "ui/MiravelApp.h"

#include "ui/ContentView.h"
#include "ui/WindowMemory.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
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
  // load() fails where the qtbase translation is not installed; the toolkit's texts then stay
  // untranslated and the unused translator is deleted at once.
  if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

MiravelApp::MiravelApp(const QStringList &startPaths)
    : window_(std::make_unique<QMainWindow>()), quit_(nullptr), recent_(nullptr) {
  auto *content = new ContentView;
  content->setMinimumSize(minimumContentWidth, minimumContentHeight);
  window_->setCentralWidget(content);
  // window_ owns the window, so Qt must not delete it on close as well; the unique_ptr would free
  // it a second time.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  window_->installEventFilter(this);
  connect(content, &ContentView::readyToClose, window_.get(), &QWidget::close);

  QMenu *menu = window_->menuBar()->addMenu(QStringLiteral("Miravel"));
  recent_ = menu->addMenu(QStringLiteral("Zuletzt verwendet"));
  // A project file may have gone since the list was filled.
  connect(recent_, &QMenu::aboutToShow, this, &MiravelApp::fillRecentProjectsMenu);
  connect(content, &ContentView::projectOpened, this, [this](const QString &projectPath) {
    WindowMemory::rememberProject(projectPath);
    fillRecentProjectsMenu();
  });
  fillRecentProjectsMenu();
  menu->addSeparator();
  quit_ = menu->addAction(QStringLiteral("Miravel beenden"));
  quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit_->setShortcutContext(Qt::ApplicationShortcut);
  quit_->setMenuRole(QAction::QuitRole);
  // The normal way out: the window closes, and with the last window the application ends.
  connect(quit_, &QAction::triggered, this, [] { QApplication::closeAllWindows(); });

  const QStringList recentProjects = WindowMemory::recentProjects();
  // A single start path wins over the last project, several open nothing and show a notice, and
  // only with none is the latest recent project opened.
  if (startPaths.size() == 1) {
    content->openPath(startPaths.front());
  } else if (startPaths.size() > 1) {
    content->showNotice(QStringLiteral("Miravel öffnet einen Ordner oder eine Projektdatei, "
                                       "nicht mehrere auf einmal."));
  } else if (!recentProjects.isEmpty()) {
    content->openProjectFile(recentProjects.front());
  }
}

MiravelApp::~MiravelApp() = default;

ContentView *MiravelApp::content() const {
  return static_cast<ContentView *>(window_->centralWidget());
}

void MiravelApp::fillRecentProjectsMenu() {
  recent_->clear();
  const QStringList projectPaths = WindowMemory::recentProjects();
  for (const QString &projectPath : projectPaths) {
    QAction *entry = recent_->addAction(QDir::toNativeSeparators(projectPath));
    // The path is captured by value, because the entry outlives the list this loop runs over.
    connect(entry, &QAction::triggered, this,
            [this, projectPath] { content()->openProjectFile(projectPath); });
  }
  recent_->setEnabled(!projectPaths.isEmpty());
}

bool MiravelApp::eventFilter(QObject *watched, QEvent *event) {
  if (watched == window_.get() && event->type() == QEvent::Close) {
    // ignore() keeps the window open, and returning true keeps the event from the window itself,
    // which would accept it. The geometry is saved only for a close that goes ahead.
    if (!content()->mayClose()) {
      event->ignore();
      return true;
    }
    WindowMemory::setGeometry(window_->saveGeometry());
  }
  return QObject::eventFilter(watched, event);
}

void MiravelApp::show() {
  // Without usable stored geometry the window gets 1280 by 860, cut to the free screen area and
  // then raised to its minimum hint, which wins. A free area of 1200 by 800 gives 1200 by 800
  // unless the hint is larger.
  if (!window_->restoreGeometry(WindowMemory::geometry())) {
    QSize size(1280, 860);
    if (const QScreen *screen = QApplication::primaryScreen()) {
      size = size.boundedTo(screen->availableSize());
    }
    window_->resize(size.expandedTo(window_->minimumSizeHint()));
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}
