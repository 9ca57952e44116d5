/*
 * Counts the sources in the input folder that the project does not have yet and offers them
 * through a button and a hint line. setSource() starts a recount when the folder, the project's
 * sources or the kinds of file taken change; changes in the watched folder start one through the
 * settle timer. The listing runs on a worker, and countFinished() brings its result to the
 * widgets. The folder is watched only after a listing has found it.
 */
#include "ui/NewVideosOffer.h"

#include "render/ProjectFolder.h"
#include "ui/TextStyles.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Being a set, it holds a source shared by clips or variants once, and projects that differ only
// in other decisions compare equal in setSource().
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

QString hintText(int newSources, bool photosCount) {
  if (photosCount) {
    if (newSources == 0) {
      return QStringLiteral("Keine neuen Videos oder Fotos im Input-Ordner.");
    }
    return newSources == 1 ? QStringLiteral("Im Input-Ordner liegt 1 neues Video oder Foto.")
                           : QStringLiteral("Im Input-Ordner liegen %1 neue Videos oder Fotos.")
                                 .arg(newSources);
  }
  if (newSources == 0) {
    return QStringLiteral("Keine neuen Videos im Input-Ordner.");
  }
  return newSources == 1 ? QStringLiteral("Im Input-Ordner liegt 1 neues Video.")
                         : QStringLiteral("Im Input-Ordner liegen %1 neue Videos.").arg(newSources);
}

// Runs on the worker: even whether the folder exists is a question for the disk.
NewVideosOffer::FolderLook lookAtFolder(const MiravelProject &project, const QString &folder,
                                        const RenderSettings &settings) {
  // newVideos stays empty when the folder is missing; with exists set, an empty count is what
  // countFinished() reports as unreadable.
  NewVideosOffer::FolderLook look;
  look.exists = QFileInfo(folder).isDir();
  if (look.exists) {
    look.newVideos = newSourceCountInFolder(project, folder, settings);
  }
  return look;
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
  connect(&count_, &QFutureWatcher<FolderLook>::finished, this, &NewVideosOffer::countFinished);
  // Each directory change restarts the single-shot timer, so a burst of changes leads to one
  // recount, after settleMilliseconds without a further one.
  settle_.setSingleShot(true);
  settle_.setInterval(settleMilliseconds);
  connect(&settle_, &QTimer::timeout, this, &NewVideosOffer::recount);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_, qOverload<>(&QTimer::start));
  refreshButton();
}

void NewVideosOffer::setSource(const MiravelProject &project,
                               const std::optional<QString> &inputFolder,
                               const RenderSettings &settings) {
  QSet<QString> sources = sourcesOf(project);
  project_ = project;
  // Compared before settings_ is overwritten. The project and settings are stored even when the
  // function returns early, so that a recount set off by the folder watcher works with the current
  // ones.
  const bool sameKinds = takesPhotosIn(settings) == takesPhotosIn(settings_);
  settings_ = settings;
  if (inputFolder == folder_ && sources == sources_ && sameKinds) {
    return;
  }
  if (inputFolder != folder_) {
    // The new folder is watched once a listing has found it.
    settle_.stop();
    if (const QStringList watched = watcher_.directories(); !watched.isEmpty()) {
      watcher_.removePaths(watched);
    }
    // Until then nothing is offered from it.
    folderExists_ = false;
    refreshButton();
  }
  folder_ = inputFolder;
  sources_ = std::move(sources);
  recount();
}

void NewVideosOffer::recount() {
  if (!project_) {
    return;
  }
  if (!folder_) {
    // A listing still running for the folder just given up is cancelled, so countFinished() takes
    // no result from it.
    count_.cancel();
    folderExists_ = false;
    refreshButton();
    hint_->clear();
    hint_->hide();
    return;
  }
  // run() copies its arguments, so the worker does not touch members that may change meanwhile.
  count_.setFuture(QtConcurrent::run(lookAtFolder, *project_, *folder_, settings_));
}

void NewVideosOffer::setRunning(bool running) {
  running_ = running;
  refreshButton();
}

void NewVideosOffer::countFinished() {
  // A watcher set to a newer listing reports only that one; a cancelled one has no result.
  if (count_.isCanceled() || count_.future().resultCount() == 0 || !folder_) {
    return;
  }
  const FolderLook look = count_.result();
  folderExists_ = look.exists;
  refreshButton();
  hint_->show();
  if (!look.exists) {
    hint_->setText(QStringLiteral("Input-Ordner nicht gefunden: ") + *folder_);
    return;
  }
  // Also a folder that was missing at an earlier listing.
  if (watcher_.directories().isEmpty()) {
    watcher_.addPath(*folder_);
  }
  hint_->setText(look.newVideos ? hintText(*look.newVideos, takesPhotosIn(settings_))
                                : QStringLiteral("Input-Ordner nicht lesbar: ") + *folder_);
}

void NewVideosOffer::refreshButton() {
  // The count plays no part, so the button also works with 0 new sources. A change to
  // folderExists_ or running_ takes effect only through a call here.
  button_->setEnabled(folderExists_ && !running_);
}
