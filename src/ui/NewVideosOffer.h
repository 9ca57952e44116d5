#pragma once

#include "settings/MiravelProject.h"

#include <QFutureWatcher>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;

// The review's offer to take the new videos of the project's input folder in: the button
// "Neue Videos übernehmen" (usable while a project is loaded, its input folder exists and nothing
// runs) and a hint saying how many new videos the folder holds. The folder is listed on a worker,
// never on the user-interface thread; a later listing replaces an earlier one still under way.
class NewVideosOffer : public QObject {
  Q_OBJECT

public:
  explicit NewVideosOffer(QObject *parent = nullptr);

  // The widgets, for the panel to place; the panel owns them.
  QPushButton *button() const { return button_; }
  QLabel *hint() const { return hint_; }

  // The project in review and the folder its new videos come from. Lists the folder again only
  // when the folder or the project's sources have changed.
  void setSource(const MiravelProject &project, const std::optional<QString> &inputFolder);
  void setRunning(bool running);

signals:
  void updateRequested(const QString &inputFolder);

private:
  void countFinished();
  void refreshButton();

  QPushButton *button_;
  QLabel *hint_;
  std::optional<QString> folder_;
  QSet<QString> sources_;
  bool folderExists_ = false;
  bool running_ = false;
  QFutureWatcher<std::optional<int>> count_;
};
