#include "ui/NewVideosOffer.h"

#include "pipeline/ProjectUpdate.h"
#include "ui/TextStyles.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QSet<QString> sourcesOf(const MiravelProject &project) {
  QSet<QString> sources;
  for (const MiravelProjectClip &clip : project.clips) {
    sources.insert(clip.sourcePath);
    for (const MiravelClipVariant &variant :
         clip.variants.value_or(std::vector<MiravelClipVariant>{})) {
      sources.insert(variant.sourcePath);
    }
  }
  return sources;
}

QString hintText(int newVideos) {
  if (newVideos == 0) {
    return QStringLiteral("Keine neuen Videos im Input-Ordner.");
  }
  return newVideos == 1 ? QStringLiteral("Im Input-Ordner liegt 1 neues Video.")
                        : QStringLiteral("Im Input-Ordner liegen %1 neue Videos.").arg(newVideos);
}

} // namespace

NewVideosOffer::NewVideosOffer(QObject *parent)
    : QObject(parent), button_(new QPushButton(QStringLiteral("Neue Videos übernehmen"))),
      hint_(new QLabel) {
  button_->setToolTip(QStringLiteral(
      "Übernimmt neue Videos aus dem Input-Ordner als neue Clips (oder als weitere Versionen "
      "ihres Tages) und entfernt Clips, deren Quelle fehlt. Alle anderen Entscheidungen bleiben."));
  hint_->setWordWrap(true);
  applyTextColor(hint_, secondaryTextColor(hint_->palette()));
  hint_->hide();
  connect(button_, &QPushButton::clicked, this, [this] {
    if (folder_) {
      emit updateRequested(*folder_);
    }
  });
  connect(&count_, &QFutureWatcher<std::optional<int>>::finished, this,
          &NewVideosOffer::countFinished);
  settle_.setSingleShot(true);
  settle_.setInterval(settleMilliseconds);
  connect(&settle_, &QTimer::timeout, this, &NewVideosOffer::recount);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_, qOverload<>(&QTimer::start));
  refreshButton();
}

void NewVideosOffer::setSource(const MiravelProject &project,
                               const std::optional<QString> &inputFolder) {
  QSet<QString> sources = sourcesOf(project);
  project_ = project;
  if (inputFolder == folder_ && sources == sources_) {
    return;
  }
  if (inputFolder != folder_) {
    watch(inputFolder);
  }
  folder_ = inputFolder;
  sources_ = std::move(sources);
  recount();
}

void NewVideosOffer::recount() {
  if (!project_) {
    return;
  }
  folderExists_ = folder_ && QFileInfo(*folder_).isDir();
  refreshButton();
  // A folder made after it was chosen is watched from the first listing that finds it.
  if (folderExists_ && watcher_.directories().isEmpty()) {
    watch(folder_);
  }
  if (!folderExists_) {
    hint_->setText(folder_ ? QStringLiteral("Input-Ordner nicht gefunden: ") + *folder_
                           : QString());
    hint_->setVisible(folder_.has_value());
    return;
  }
  count_.setFuture(QtConcurrent::run(newVideoCountInFolder, *project_, *folder_));
}

void NewVideosOffer::watch(const std::optional<QString> &folder) {
  settle_.stop();
  if (const QStringList watched = watcher_.directories(); !watched.isEmpty()) {
    watcher_.removePaths(watched);
  }
  if (folder && QFileInfo(*folder).isDir()) {
    watcher_.addPath(*folder);
  }
}

void NewVideosOffer::setRunning(bool running) {
  running_ = running;
  refreshButton();
}

void NewVideosOffer::countFinished() {
  // A watcher set to a newer listing reports only that one; a cancelled one has no result.
  if (count_.isCanceled() || count_.future().resultCount() == 0) {
    return;
  }
  const std::optional<int> newVideos = count_.result();
  hint_->setText(newVideos ? hintText(*newVideos)
                           : QStringLiteral("Input-Ordner nicht lesbar: ") + *folder_);
  hint_->show();
}

void NewVideosOffer::refreshButton() {
  button_->setEnabled(folderExists_ && !running_);
}
