/*
 * Checks the main window that MiravelApp builds: its minimum content size, its empty title and its
 * quit action.
 */
#include "WidgetTestEnvironment.h"

#include "ui/ContentView.h"
#include "ui/MiravelApp.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

TEST(MiravelApp, OneWindowThatCannotShrinkBelowTheMinimumContentSize) {
  MiravelApp app;
  app.show();
  QMainWindow *window = app.window();
  EXPECT_TRUE(window->isVisible());
  QWidget *content = window->centralWidget();
  ASSERT_NE(qobject_cast<ContentView *>(content), nullptr);
  EXPECT_GE(content->width(), 980);
  EXPECT_GE(content->height(), 680);
  // Asks for less than the minimum of 980 x 680. Pending events are handled before the content is
  // measured again, so a late layout pass cannot hide a shrunken size.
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
  // The action that is triggered must be the very one in the first menu, not a second one with the
  // same text.
  EXPECT_TRUE(app.window()->menuBar()->actions().front()->menu()->actions().contains(quit));
  quit->trigger();
  EXPECT_FALSE(app.window()->isVisible());
}

} // namespace
