#pragma once

#include "model/MiravelProject.h"

#include <QDialog>

#include <optional>

class MediaPreview;
class QListWidget;
class QPushButton;

// The recording a clip uses now among its variants: the first with the clip's source, else the
// first variant; none without variants.
std::optional<QUuid> currentVariantId(const MiravelProjectClip &clip);
// The variant to preview: the one with `selectedId`, else the current one.
std::optional<MiravelClipVariant> selectedVariant(const MiravelProjectClip &clip,
                                                  const std::optional<QUuid> &selectedId);
bool isCurrentVariant(const MiravelProjectClip &clip, const MiravelClipVariant &variant);
// "12,4 s, 1920x1080".
QString variantDetailsText(const MiravelClipVariant &variant);

// A window-modal sheet listing a clip's recordings with a preview of the highlighted one. Taking
// another recording is announced; the window switches the clip and closes the sheet.
class VariantChooser : public QDialog {
  Q_OBJECT

public:
  explicit VariantChooser(const MiravelProjectClip &clip, QWidget *parent = nullptr);

  // Shows the newest state of the clip; another clip or source selects the current variant again.
  void setClip(const MiravelProjectClip &clip);
  const MiravelProjectClip &clip() const { return clip_; }
  const std::optional<QUuid> &selectedVariantId() const { return selectedVariantId_; }

  QListWidget *list() const { return list_; }
  MediaPreview *preview() const { return preview_; }
  QPushButton *closeButton() const { return close_; }
  // The "Verwenden" button of the variant in `row`.
  QPushButton *useButton(int row) const;

signals:
  void variantChosen(const MiravelClipVariant &variant);

private:
  void rebuildRows();
  void selectVariant(const std::optional<QUuid> &variantId);
  void showPreview();

  MiravelProjectClip clip_;
  std::optional<QUuid> selectedVariantId_;
  QPushButton *close_;
  MediaPreview *preview_;
  QListWidget *list_;
};
