/*
 * Turns clicks and keys on the rows into signals that carry a clip. A change of the current row
 * announces the clip's id, while a double click or a confirming key goes through
 * chooseVariantOf(), which announces it again and may ask for the variant chooser. When setClips()
 * brings different rows, the model resets and the selection is dropped, so setSelectedClipId()
 * belongs after it.
 */
#include "ui/ClipList.h"

#include "ui/ClipListModel.h"
#include "ui/ClipRowDelegate.h"

#include <QKeyEvent>

ClipList::ClipList(QWidget *parent) : QListView(parent), model_(new ClipListModel(this)) {
  setModel(model_);
  setItemDelegate(new ClipRowDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The review panel sets the width between 240 and 300 as its room allows.
  setFixedWidth(300);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

  connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex &current) {
            // When nothing is current the row is -1, for which clipAt() returns null, so a cleared
            // selection announces nothing.
            const MiravelProjectClip *clip = model_->clipAt(current.row());
            if (clip && !showingSelection_) {
              emit clipSelected(clip->id);
            }
          });
  connect(this, &QListView::doubleClicked, this, &ClipList::chooseVariantOf);
}

void ClipList::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Space:
    // The keypad's Enter carries KeypadModifier, so that has to be let through; with Ctrl, say,
    // the key goes on to the base class.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
      chooseVariantOf(currentIndex());
      event->accept();
      return;
    }
    break;
  default:
    break;
  }
  QListView::keyPressEvent(event);
}

void ClipList::chooseVariantOf(const QModelIndex &index) {
  const MiravelProjectClip *clip = model_->clipAt(index.row());
  if (!clip) {
    return;
  }
  // A copy, because a slot run by clipSelected may replace the model's clips and leave the pointer
  // dangling.
  const MiravelProjectClip chosen = *clip;
  emit clipSelected(chosen.id);
  if (variantCount(chosen) >= 2) {
    emit variantChooserRequested(chosen);
  }
}

void ClipList::setClips(std::vector<MiravelProjectClip> clips) {
  model_->setClips(std::move(clips));
}

void ClipList::setSelectedClipId(const std::optional<QUuid> &clipId) {
  const std::optional<int> row = clipId ? model_->rowOf(*clipId) : std::nullopt;
  const QModelIndex wanted = row ? model_->index(*row) : QModelIndex();
  // An index can be current without being selected, so both are checked before the call is
  // skipped.
  if (wanted == currentIndex() && (!wanted.isValid() || selectionModel()->isSelected(wanted))) {
    return;
  }
  showingSelection_ = true;
  if (wanted.isValid()) {
    selectionModel()->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect);
    scrollTo(wanted);
  } else {
    selectionModel()->clear();
  }
  showingSelection_ = false;
}
