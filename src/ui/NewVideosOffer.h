#pragma once

#include "model/MiravelProject.h"
#include "settings/RenderSettings.h"

#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

class QLabel;
class QPushButton;

// The review's offer to take the new videos of the project's input folder in: the button
// "Neue Videos übernehmen" (usable while a project is loaded, a listing found its input folder and
// nothing runs) and a hint saying how many new videos the folder holds. The folder is listed on a
// worker, never on the user-interface thread; a later listing replaces an earlier one still under
// way. The folder is watched while the window is open: once it has been quiet for a moment after a
// change (a copy writes in many steps), it is listed again.
class NewVideosOffer : public QObject {
  Q_OBJECT

public:
  explicit NewVideosOffer(QObject *parent = nullptr);

  // The widgets, for the panel to place; the panel owns them.
  QPushButton *button() const { return button_; }
  QLabel *hint() const { return hint_; }

  // The project in review, the folder its new sources come from and the settings an update would
  // take them in with (which kinds count). Lists the folder again only when one of these or the
  // project's sources have changed.
  void setSource(const MiravelProject &project, const std::optional<QString> &inputFolder,
                 const RenderSettings &settings);
  // Lists the folder again even when nothing the offer knows of has changed (a project was
  // loaded, and the folder may have changed while no window watched it).
  void recount();
  void setRunning(bool running);

  // What a listing on the worker found.
  struct FolderLook {
    bool exists = false;
    // Absent when the folder could not be read.
    std::optional<int> newVideos;
  };

  // How long the folder must be quiet after a change before it is listed again.
  static constexpr int settleMilliseconds = 400;

signals:
  void updateRequested(const QString &inputFolder);

private:
  void countFinished();
  void refreshButton();

  QPushButton *button_;
  QLabel *hint_;
  std::optional<QString> folder_;
  std::optional<MiravelProject> project_;
  RenderSettings settings_;
  QSet<QString> sources_;
  bool folderExists_ = false;
  bool running_ = false;
  QFutureWatcher<FolderLook> count_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
};
