#pragma once

#include "WidgetTestEnvironment.h"

#include "render/VideoProcessor.h"
#include "settings/SettingsStore.h"
#include "ui/ContentView.h"
#include "ui/FilePanels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

// File panels that answer with prepared paths and remember what they were asked.
class FakeFilePanels : public FilePanels {
public:
  std::optional<QString> inputFolder;
  std::optional<QString> outputFile;
  std::optional<QString> projectFile;
  std::optional<QString> tool;
  QString proposedOutputPath;
  QString projectStartFolder;
  QString inputStartFolder;

  std::optional<QString> chooseInputFolder(QWidget *, const QString &startFolder) override {
    inputStartFolder = startFolder;
    return inputFolder;
  }
  std::optional<QString> chooseOutputFile(QWidget *, const QString &proposed) override {
    proposedOutputPath = proposed;
    return outputFile;
  }
  std::optional<QString> chooseProjectFile(QWidget *, const QString &startFolder) override {
    projectStartFolder = startFolder;
    return projectFile;
  }
  std::optional<QString> chooseTool(QWidget *, ExternalTool) override { return tool; }
};

// A render body that holds the job until the test lets it go, so the running window can be
// looked at. It gives up early when the job is cancelled.
class HeldRender {
public:
  RenderJobBody body(std::function<RenderOutcome(JobContext &)> work) {
    auto released = released_.get_future().share();
    return [released, work = std::move(work)](JobContext &context, const JobRequest &) {
      while (released.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        context.checkCancellation();
      }
      return work(context);
    };
  }
  void release() {
    if (!released) {
      released = true;
      released_.set_value();
    }
  }

private:
  std::promise<void> released_;
  bool released = false;
};

class ContentViewTest : public ::testing::Test {
protected:
  ContentViewTest() { QFile::remove(SettingsStore::settingsFilePath()); }

  ~ContentViewTest() override {
    held_.release();
    if (view_) {
      view_->processor().waitForJob();
    }
  }

  // A window whose renders run `body` (the real render when none is given).
  ContentView &makeView(RenderJobBody body = {}) {
    auto panels = std::make_unique<FakeFilePanels>();
    panels_ = panels.get();
    view_ = std::make_unique<ContentView>(std::make_unique<VideoProcessor>(std::move(body)),
                                          std::move(panels));
    view_->resize(1180, 820);
    view_->show();
    return *view_;
  }

  static void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  QTemporaryDir folder_;
  HeldRender held_;
  FakeFilePanels *panels_ = nullptr;
  std::unique_ptr<ContentView> view_;
};
