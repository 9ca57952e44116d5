#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

// Where a clip's thumbnail comes from: the file (the clip's made file or its source) and the
// moment shown.
struct ThumbnailSpot {
  QString path;
  double seconds = 0;
  // The made file's recorded identity: a clip made again under its path is another picture.
  QString revision;
  friend bool operator==(const ThumbnailSpot &, const ThumbnailSpot &) = default;
};

// Thumbnails of the clip list, made on worker threads and kept while the list lives. Asking for
// one that is not made yet starts it and answers none; `ready` says when it is there.
class ClipThumbnails : public QObject {
  Q_OBJECT

public:
  // Makes one picture; runs on a worker thread.
  using Maker = std::function<QImage(const ThumbnailSpot &spot, QSize maximumSize)>;

  explicit ClipThumbnails(QSize maximumSize, QObject *parent = nullptr);
  ClipThumbnails(QSize maximumSize, Maker maker, QObject *parent = nullptr);
  ~ClipThumbnails() override;

  std::optional<QImage> thumbnail(const ThumbnailSpot &spot);
  QSize maximumSize() const { return maximumSize_; }

signals:
  void ready(const ThumbnailSpot &spot);

private:
  static QString keyOf(const ThumbnailSpot &spot);

  QSize maximumSize_;
  Maker maker_;
  QThreadPool workers_;
  QHash<QString, QImage> made_;
  QSet<QString> pending_;
};
