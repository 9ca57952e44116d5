/*
 * Supplies the clip list with names and thumbnails and updates it with as little disturbance as
 * possible. clips_ and spots_ run in parallel: the spot at a row says which picture stands for the
 * clip at that row, so both must change together. data() asks the thumbnail maker for a row's
 * spot; when a picture is ready, showThumbnail() announces the rows concerned and the view asks
 * data() again.
 */
#include "ui/ClipListModel.h"

#include "model/PhotoSource.h"
#include "render/ReviewedPicture.h"
#include "ui/FormattedNumber.h"

#include <algorithm>
#include <iterator>

// Pads to at least three digits: 7 becomes 007, while 1234 stays whole.
QString clipIndexText(std::int64_t index) {
  return QStringLiteral("%1").arg(static_cast<qlonglong>(index), 3, 10, QLatin1Char('0'));
}

// An unset modification flag counts as false and adds no note. A photo has no segment, so its text
// leaves out start and length.
QString clipWindowText(const MiravelProjectClip &clip) {
  // The parent should see which clips the order and the captions had no recording date for.
  const QString dateNote = clip.captureDateFromModification.value_or(false)
                               ? QStringLiteral(", ohne Aufnahmedatum")
                               : QString();
  if (isPhotoClip(clip)) {
    return QStringLiteral("Foto, Standbild") + dateNote;
  }
  return QStringLiteral("Start ") + formattedNumber(clip.segmentStart) +
         QStringLiteral(" s, Länge ") + formattedNumber(clip.segmentLength) + QStringLiteral(" s") +
         dateNote;
}

// A missing list and an empty one both count as 0.
qsizetype variantCount(const MiravelProjectClip &clip) {
  return clip.variants ? static_cast<qsizetype>(clip.variants->size()) : 0;
}

ThumbnailSpot thumbnailSpot(const MiravelProjectClip &clip) {
  // The made clip's first frame: the list does not know its length, and it shows the face as the
  // film does from the start.
  if (const ReviewedPicture picture = reviewedPicture(clip); picture.madeClip) {
    return {picture.path, 0, picture.revision};
  }
  // The middle of the segment in the source: a start of 10 s and a length of 4 s give 12 s. Moving
  // the start therefore changes the spot.
  return {clip.sourcePath, clip.segmentStart + clip.segmentLength / 2, {}};
}

ClipListModel::ClipListModel(QObject *parent)
    : QAbstractListModel(parent), thumbnails_(new ClipThumbnails(clipThumbnailSize, this)) {
  connect(thumbnails_, &ClipThumbnails::ready, this, &ClipListModel::showThumbnail);
}

// Differs from the other constructor only in the maker it passes on; the connection is needed in
// both, or finished pictures would never reach the view.
ClipListModel::ClipListModel(ClipThumbnails::Maker maker, QObject *parent)
    : QAbstractListModel(parent),
      thumbnails_(new ClipThumbnails(clipThumbnailSize, std::move(maker), this)) {
  connect(thumbnails_, &ClipThumbnails::ready, this, &ClipListModel::showThumbnail);
}

void ClipListModel::showThumbnail(const ThumbnailSpot &spot) {
  for (std::size_t row = 0; row < spots_.size(); ++row) {
    // The loop goes on after a match because several rows can share a spot. A picture whose spot
    // has left the list in the meantime matches nothing and is ignored.
    if (spots_[row] == spot) {
      const QModelIndex changed = index(static_cast<int>(row));
      emit dataChanged(changed, changed, {Qt::DecorationRole});
    }
  }
}

int ClipListModel::rowCount(const QModelIndex &parent) const {
  // A flat list: only the invisible root has rows.
  return parent.isValid() ? 0 : static_cast<int>(clips_.size());
}

QVariant ClipListModel::data(const QModelIndex &index, int role) const {
  const MiravelProjectClip *clip = clipAt(index.row());
  if (!index.isValid() || !clip) {
    return {};
  }
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    return clip->displayName;
  }
  if (role == Qt::DecorationRole) {
    // Indexing by the clip's row relies on spots_ being as long as clips_. With no picture yet, or
    // a null one, the row gets an empty value.
    const std::optional<QImage> thumbnail =
        thumbnails_->thumbnail(spots_[static_cast<std::size_t>(index.row())]);
    return thumbnail && !thumbnail->isNull() ? QVariant(*thumbnail) : QVariant();
  }
  return {};
}

void ClipListModel::setClips(std::vector<MiravelProjectClip> clips) {
  // The same ids in the same order allow updates row by row. Anything else, even two swapped
  // clips, resets the model, and a reset makes a view drop its selection.
  const bool sameRows = std::equal(
      clips.begin(), clips.end(), clips_.begin(), clips_.end(),
      [](const MiravelProjectClip &a, const MiravelProjectClip &b) { return a.id == b.id; });
  if (!sameRows) {
    beginResetModel();
    // Both vectors are replaced between begin and end of the reset, so no view reads one of them
    // against the other's old rows.
    clips_ = std::move(clips);
    spots_.clear();
    std::transform(clips_.begin(), clips_.end(), std::back_inserter(spots_), thumbnailSpot);
    endResetModel();
    return;
  }
  for (std::size_t row = 0; row < clips.size(); ++row) {
    // Unchanged rows stay silent; for a changed one the spot is derived anew before the signal, as
    // views may read it at once.
    if (!(clips[row] == clips_[row])) {
      clips_[row] = clips[row];
      spots_[row] = thumbnailSpot(clips_[row]);
      const QModelIndex changed = index(static_cast<int>(row));
      emit dataChanged(changed, changed);
    }
  }
}

const MiravelProjectClip *ClipListModel::clipAt(int row) const {
  if (row < 0 || row >= static_cast<int>(clips_.size())) {
    return nullptr;
  }
  // Points into clips_, so it must not be kept beyond the next setClips().
  return &clips_[static_cast<std::size_t>(row)];
}

// Gives none for an id that is not in the list, so callers have to expect a clip that has gone.
std::optional<int> ClipListModel::rowOf(const QUuid &clipId) const {
  const auto found =
      std::find_if(clips_.begin(), clips_.end(),
                   [&](const MiravelProjectClip &clip) { return clip.id == clipId; });
  if (found == clips_.end()) {
    return std::nullopt;
  }
  return static_cast<int>(found - clips_.begin());
}
