#pragma once

#include "model/MiravelProject.h"

#include <QListView>

#include <optional>
#include <vector>

class ClipListModel;

// The review's single-selection list of clips. A click selects a clip; a double click, Return or
// Space also asks for the variant chooser when the clip has several recordings.
class ClipList : public QListView {
  Q_OBJECT

public:
  explicit ClipList(QWidget *parent = nullptr);

  void setClips(std::vector<MiravelProjectClip> clips);
  // Shows `clipId` as selected without announcing it.
  void setSelectedClipId(const std::optional<QUuid> &clipId);
  ClipListModel *clipModel() const { return model_; }

signals:
  void clipSelected(const QUuid &clipId);
  void variantChooserRequested(const MiravelProjectClip &clip);

protected:
  void keyPressEvent(QKeyEvent *event) override;

private:
  void chooseVariantOf(const QModelIndex &index);

  ClipListModel *model_;
  bool showingSelection_ = false;
};
