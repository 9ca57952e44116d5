#pragma once

#include "model/MiravelProject.h"
#include "ui/ClipThumbnails.h"

#include <QAbstractListModel>

#include <optional>
#include <vector>

// The project's clips in review order, one row each. A new project with the same clips in the
// same order only updates the rows, so the selection and the scroll position stay.
class ClipListModel : public QAbstractListModel {
  Q_OBJECT

public:
  explicit ClipListModel(QObject *parent = nullptr);
  // Thumbnails made by `maker` instead of decoding the sources.
  ClipListModel(ClipThumbnails::Maker maker, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  void setClips(std::vector<MiravelProjectClip> clips);
  const std::vector<MiravelProjectClip> &clips() const { return clips_; }
  const MiravelProjectClip *clipAt(int row) const;
  std::optional<int> rowOf(const QUuid &clipId) const;

private:
  void showThumbnail(const ThumbnailSpot &spot);

  std::vector<MiravelProjectClip> clips_;
  // Each row's thumbnailSpot, taken when its clip is set: it looks for the made file on disk,
  // which painting and every finished thumbnail would otherwise do again for every row.
  std::vector<ThumbnailSpot> spots_;
  ClipThumbnails *thumbnails_;
};

// The largest size of a clip's thumbnail in the list.
inline constexpr QSize clipThumbnailSize{64, 36};
// Where the clip's thumbnail is taken: the first frame of its made file while the re-render would
// keep that (what the film shows), else the middle of its source's segment.
ThumbnailSpot thumbnailSpot(const MiravelProjectClip &clip);

// "007": the clip's position, at least three digits.
QString clipIndexText(std::int64_t index);
// "Start 12,5 s, Länge 20 s"; "Foto, Standbild" for a photo clip.
QString clipWindowText(const MiravelProjectClip &clip);
// How many recordings the clip has; the badge appears from two on.
qsizetype variantCount(const MiravelProjectClip &clip);
