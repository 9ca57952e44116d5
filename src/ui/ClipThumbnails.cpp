#include "ui/ClipThumbnails.h"

#include "render/ClipThumbnail.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

ClipThumbnails::ClipThumbnails(QSize maximumSize, QObject *parent)
    : ClipThumbnails(
          maximumSize,
          [](const ThumbnailSpot &spot, QSize size) {
            return clipThumbnail(spot.path, spot.seconds, size);
          },
          parent) {}

ClipThumbnails::ClipThumbnails(QSize maximumSize, Maker maker, QObject *parent)
    : QObject(parent), maximumSize_(maximumSize), maker_(std::move(maker)) {
  // Two at a time: the list fills quickly enough, and a render running beside keeps its cores.
  workers_.setMaxThreadCount(2);
}

// Pictures still being made are not waited for one by one: their results have nowhere to go.
ClipThumbnails::~ClipThumbnails() {
  workers_.clear();
  workers_.waitForDone();
}

QString ClipThumbnails::keyOf(const ThumbnailSpot &spot) {
  return spot.path + QLatin1Char('\n') + QString::number(spot.seconds, 'f', 2) + QLatin1Char('\n') +
         spot.revision;
}

std::optional<QImage> ClipThumbnails::thumbnail(const ThumbnailSpot &spot) {
  const QString key = keyOf(spot);
  if (const auto found = made_.constFind(key); found != made_.constEnd()) {
    return *found;
  }
  if (pending_.contains(key)) {
    return std::nullopt;
  }
  pending_.insert(key);
  auto *watcher = new QFutureWatcher<QImage>(this);
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, spot, key] {
    watcher->deleteLater();
    pending_.remove(key);
    made_.insert(key, watcher->result());
    emit ready(spot);
  });
  watcher->setFuture(QtConcurrent::run(&workers_, maker_, spot, maximumSize_));
  return std::nullopt;
}
