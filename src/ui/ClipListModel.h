#pragma once

#include "settings/MiravelProject.h"

#include <QAbstractListModel>

#include <optional>
#include <vector>

// The project's clips in review order, one row each. A new project with the same clips in the
// same order only updates the rows, so the selection and the scroll position stay.
class ClipListModel : public QAbstractListModel {
  Q_OBJECT

public:
  explicit ClipListModel(QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

  void setClips(std::vector<MiravelProjectClip> clips);
  const std::vector<MiravelProjectClip> &clips() const { return clips_; }
  const MiravelProjectClip *clipAt(int row) const;
  std::optional<int> rowOf(const QUuid &clipId) const;

private:
  std::vector<MiravelProjectClip> clips_;
};

// "007": the clip's position, at least three digits.
QString clipIndexText(std::int64_t index);
// Whether the clip shows a photo as a still: it has no segment to choose.
bool isPhotoClip(const MiravelProjectClip &clip);
// "Start 12,5 s, Länge 20 s"; "Foto, Standbild" for a photo clip.
QString clipWindowText(const MiravelProjectClip &clip);
// How many recordings the clip has; the badge appears from two on.
qsizetype variantCount(const MiravelProjectClip &clip);
