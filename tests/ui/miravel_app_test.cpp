/*
 * Runs the whole application object inside the test and checks what one run leaves for the next:
 * the window size, the last project and the list of recent ones. That memory lives in persistent
 * settings shared by all tests here, so those that depend on it clear it before they start and
 * again at their end. Opening a project runs as a job, so these tests wait for the processor
 * before they look at the project, the menu or a notice. The last two tests cover the minimum
 * content size and the quit action.
 */
#include "WidgetTestEnvironment.h"

#include "ReviewFixtures.h"
#include "render/VideoProcessor.h"
#include "ui/ContentView.h"
#include "ui/MiravelApp.h"
#include "ui/WindowMemory.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// These settings outlive both the app object and the test process, so without clearing them a
// project left by an earlier test would turn up in the next one.
void forgetWindow() {
  QSettings(QStringLiteral("Miravel"), QStringLiteral("window")).clear();
}

// EXPECT and not ASSERT checks the opening, because ASSERT returns without a value and does not
// compile in a function that returns a QString.
QString writeProjectFile(const QTemporaryDir &folder, const QString &name) {
  const QString path = folder.filePath(name + QStringLiteral(".miravel-project.json"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(encodeProject(ReviewFixtures::project({ReviewFixtures::clip("a.mp4", 1)})));
  return path;
}

QStringList entryTexts(const QMenu *menu) {
  QStringList texts;
  for (const QAction *action : menu->actions()) {
    texts.append(action->text());
  }
  return texts;
}

TEST(MiravelApp, TheNextWindowComesBackAtTheSizeLeftAndShowsTheLastProject) {
  forgetWindow();
  QTemporaryDir folder;
  const QString projectPath = writeProjectFile(folder, QStringLiteral("Sommer"));
  {
    // The inner scope destroys this app before the second one is built, so the second can know
    // size and project only from the stored settings.
    MiravelApp first;
    EXPECT_FALSE(first.recentProjectsMenu()->isEnabled());
    first.show();
    first.window()->resize(1111, 777);
    first.content()->openProjectFile(projectPath);
    first.content()->processor().waitForJob();
    EXPECT_EQ(entryTexts(first.recentProjectsMenu()), QStringList{projectPath});
    first.window()->close();
  }
  MiravelApp second;
  second.show();
  // The second app got no arguments and no file to open: the job waited for here is its own
  // reopening of the last project.
  second.content()->processor().waitForJob();
  EXPECT_EQ(second.window()->size(), QSize(1111, 777));
  ASSERT_TRUE(second.content()->processor().project().has_value());
  EXPECT_EQ(entryTexts(second.recentProjectsMenu()), QStringList{projectPath});
  forgetWindow();
}

TEST(MiravelApp, RecentProjectsHoldTheLastFiveLatestFirstWithoutVanishedFiles) {
  forgetWindow();
  QTemporaryDir folder;
  QStringList opened;
  for (const char *name : {"a", "b", "c", "d", "e", "f"}) {
    opened.append(writeProjectFile(folder, QString::fromLatin1(name)));
    WindowMemory::rememberProject(opened.back());
  }
  // Opening one again moves it to the front instead of listing it twice.
  WindowMemory::rememberProject(opened[2]);
  // Remembering a to f leaves f, e, d, c, b, as a drops out as the sixth. Remembering c again
  // moves it forward: c, f, e, d, b.
  EXPECT_EQ(WindowMemory::recentProjects(),
            (QStringList{opened[2], opened[5], opened[4], opened[3], opened[1]}));

  // With e deleted the menu shows c, f, d, b, so the last entry triggered below is b, which then
  // moves to the front.
  QFile::remove(opened[4]);
  MiravelApp app;
  app.content()->processor().waitForJob();
  EXPECT_EQ(entryTexts(app.recentProjectsMenu()),
            (QStringList{opened[2], opened[5], opened[3], opened[1]}));
  // Choosing an entry opens that project.
  app.recentProjectsMenu()->actions().back()->trigger();
  app.content()->processor().waitForJob();
  EXPECT_EQ(WindowMemory::recentProjects().front(), opened[1]);
  forgetWindow();
}

TEST(MiravelApp, TheCommandLineOpensAFolderOrAProjectInsteadOfTheLastProject) {
  forgetWindow();
  QTemporaryDir folder;
  WindowMemory::rememberProject(writeProjectFile(folder, QStringLiteral("Letztes")));
  {
    MiravelApp app({folder.path()});
    app.content()->processor().waitForJob();
    // The folder also holds the remembered project file, yet only the input folder is taken from
    // the argument and no project is loaded.
    EXPECT_EQ(app.content()->settings().inputFolder, folder.path());
    EXPECT_FALSE(app.content()->processor().project().has_value());
  }
  {
    const QString given = writeProjectFile(folder, QStringLiteral("Winter"));
    MiravelApp app({given});
    app.content()->processor().waitForJob();
    EXPECT_TRUE(app.content()->processor().project().has_value());
    EXPECT_EQ(WindowMemory::recentProjects().front(), given);
  }
  // The second row names a project file written above and an existing folder: each would do alone,
  // and only their number is refused.
  const struct {
    QStringList arguments;
    const char *notice;
  } refused[] = {
      {{folder.filePath("fehlt")}, "wurde nicht gefunden"},
      {{folder.filePath("Winter.miravel-project.json"), folder.path()}, "nicht mehrere"},
  };
  for (const auto &c : refused) {
    MiravelApp app(c.arguments);
    app.content()->processor().waitForJob();
    ASSERT_NE(app.content()->notice(), nullptr) << c.notice;
    EXPECT_TRUE(app.content()->notice()->text().contains(QString::fromUtf8(c.notice)))
        << app.content()->notice()->text().toStdString();
  }
  forgetWindow();
}

TEST(MiravelApp, OneWindowThatCannotShrinkBelowTheMinimumContentSize) {
  MiravelApp app;
  app.show();
  QMainWindow *window = app.window();
  EXPECT_TRUE(window->isVisible());
  QWidget *content = window->centralWidget();
  ASSERT_NE(qobject_cast<ContentView *>(content), nullptr);
  EXPECT_GE(content->width(), 980);
  EXPECT_GE(content->height(), 680);
  // Asks for less than the minimum; the bounds below are for the central widget, so the menu bar
  // does not count towards them.
  window->resize(400, 300);
  QCoreApplication::processEvents();
  EXPECT_GE(content->width(), 980);
  EXPECT_GE(content->height(), 680);
  EXPECT_TRUE(window->windowTitle().isEmpty());
  saveScreenshot(window, QStringLiteral("window-minimum"));
}

TEST(MiravelApp, QuitClosesTheWindow) {
  MiravelApp app;
  app.show();
  QAction *quit = app.quitAction();
  EXPECT_EQ(quit->text(), "Miravel beenden");
  EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_TRUE(app.window()->menuBar()->actions().front()->menu()->actions().contains(quit));
  quit->trigger();
  // No events are processed in between, so the window has to be hidden by the time trigger()
  // returns.
  EXPECT_FALSE(app.window()->isVisible());
}

} // namespace
