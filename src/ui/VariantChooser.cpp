/*
 * Lists the variants of a clip, previews the highlighted one and announces which one the user
 * wants instead. The dialog works on its own copy of the clip, and its list rows stand in the
 * order of that clip's variants, so a row number doubles as an index. A new highlight runs through
 * selectVariant, which stores the id, moves the list's current row and refreshes the preview.
 * Choosing a variant only emits variantChosen; the copy changes when setClip hands in a new state.
 */
#include "ui/VariantChooser.h"

#include "ui/FormattedNumber.h"
#include "ui/MediaPreview.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Returns a reference into `clip`, so it must not outlive the clip. The static empty vector gives
// clips without variants something lasting to refer to, and callers need no separate case.
const std::vector<MiravelClipVariant> &variantsOf(const MiravelProjectClip &clip) {
  static const std::vector<MiravelClipVariant> none;
  return clip.variants ? *clip.variants : none;
}

QWidget *variantRow(const MiravelProjectClip &clip, const MiravelClipVariant &variant,
                    QWidget *parent) {
  auto *row = new QWidget(parent);
  auto *name = new QLabel(variant.displayName, row);
  // Keeps a name that happens to contain markup, such as "<b>", from being rendered as rich text.
  name->setTextFormat(Qt::PlainText);
  auto *details = new QLabel(variantDetailsText(variant), row);
  applyTextStyle(details, TextStyle::caption);
  applyTextColor(details, secondaryTextColor(row->palette()));
  auto *texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(3);
  texts->addWidget(name);
  texts->addWidget(details);

  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->addLayout(texts);
  layout->addStretch();
  const bool current = isCurrentVariant(clip, variant);
  if (current) {
    auto *currentLabel = new QLabel(QStringLiteral("aktuell"), row);
    applyTextStyle(currentLabel, TextStyle::caption);
    applyTextColor(currentLabel, secondaryTextColor(row->palette()));
    layout->addWidget(currentLabel);
  }
  auto *use = new QPushButton(QStringLiteral("Verwenden"), row);
  // rebuildRows and useButton find the button by this name, so all three places must use the same
  // text.
  use->setObjectName(QStringLiteral("useButton"));
  use->setEnabled(!current);
  layout->addWidget(use);
  return row;
}

} // namespace

std::optional<QUuid> currentVariantId(const MiravelProjectClip &clip) {
  const auto &variants = variantsOf(clip);
  if (variants.empty()) {
    return std::nullopt;
  }
  const auto current =
      std::find_if(variants.begin(), variants.end(),
                   [&](const MiravelClipVariant &v) { return isCurrentVariant(clip, v); });
  // When no variant has the clip's source path, the first one stands in, so a clip with variants
  // has an id here.
  return current != variants.end() ? current->id : variants.front().id;
}

std::optional<MiravelClipVariant> selectedVariant(const MiravelProjectClip &clip,
                                                  const std::optional<QUuid> &selectedId) {
  const auto &variants = variantsOf(clip);
  if (selectedId) {
    const auto chosen =
        std::find_if(variants.begin(), variants.end(),
                     [&](const MiravelClipVariant &v) { return v.id == *selectedId; });
    if (chosen != variants.end()) {
      return *chosen;
    }
  }
  // Reached without an id and also when the id belongs to no variant of this clip, for example
  // after setClip brought a changed list.
  const std::optional<QUuid> current = currentVariantId(clip);
  const auto found =
      std::find_if(variants.begin(), variants.end(),
                   [&](const MiravelClipVariant &v) { return current && v.id == *current; });
  if (found == variants.end()) {
    return std::nullopt;
  }
  return *found;
}

// Goes by the path alone, not by id: variants that share the clip's source path all count as
// current.
bool isCurrentVariant(const MiravelProjectClip &clip, const MiravelClipVariant &variant) {
  return variant.sourcePath == clip.sourcePath;
}

QString variantDetailsText(const MiravelClipVariant &variant) {
  return formattedNumber(variant.duration) + QStringLiteral(" s, ") +
         QString::number(variant.width) + QLatin1Char('x') + QString::number(variant.height);
}

VariantChooser::VariantChooser(const MiravelProjectClip &clip, QWidget *parent)
    : QDialog(parent), clip_(clip), close_(new QPushButton(QStringLiteral("Schließen"), this)),
      preview_(new MediaPreview(8, this)), list_(new QListWidget(this)) {
  setWindowModality(Qt::WindowModal);
  setMinimumSize(560, 420);

  auto *title = new QLabel(QStringLiteral("Clip-Variante wählen"), this);
  applyTextStyle(title, TextStyle::thirdLevelTitle);
  auto *header = new QHBoxLayout;
  header->addWidget(title);
  header->addStretch();
  header->addWidget(close_);
  // Push buttons in a QDialog are auto-default, so Return could otherwise close the sheet from the
  // list.
  close_->setAutoDefault(false);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);

  preview_->setFixedHeight(220);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    const auto &variants = variantsOf(clip_);
    if (row >= 0 && row < static_cast<int>(variants.size())) {
      selectVariant(variants[static_cast<std::size_t>(row)].id);
    }
  });
  // A double click does the same as the row's button, and like that disabled button it does
  // nothing on the current variant.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
    const auto &variants = variantsOf(clip_);
    const int row = list_->row(item);
    if (row >= 0 && row < static_cast<int>(variants.size()) &&
        !isCurrentVariant(clip_, variants[static_cast<std::size_t>(row)])) {
      emit variantChosen(variants[static_cast<std::size_t>(row)]);
    }
  });

  auto *layout = new QVBoxLayout(this);
  layout->setSpacing(12);
  layout->addLayout(header);
  layout->addWidget(preview_);
  layout->addWidget(list_, 1);

  // The rows must exist before selectVariant can make one of them current.
  rebuildRows();
  selectVariant(currentVariantId(clip_));
}

void VariantChooser::setClip(const MiravelProjectClip &clip) {
  // Both comparisons need the old clip_, so they come before the assignment below.
  const bool otherRecording = clip.id != clip_.id || clip.sourcePath != clip_.sourcePath;
  // A new source path needs new rows even if the variants are equal, because the "aktuell" label
  // and the disabled button are fixed when a row is built.
  const bool rowsChanged = !(clip.variants == clip_.variants) || otherRecording;
  clip_ = clip;
  if (rowsChanged) {
    rebuildRows();
  }
  // The kept id is applied again because rebuilding loses the list's current row.
  selectVariant(otherRecording ? currentVariantId(clip_) : selectedVariantId_);
}

QPushButton *VariantChooser::useButton(int row) const {
  QListWidgetItem *item = list_->item(row);
  QWidget *rowWidget = item ? list_->itemWidget(item) : nullptr;
  return rowWidget ? rowWidget->findChild<QPushButton *>(QStringLiteral("useButton")) : nullptr;
}

void VariantChooser::rebuildRows() {
  // Changes of the current row during clearing and refilling would otherwise reach selectVariant
  // and overwrite the id that setClip still wants to restore.
  const QSignalBlocker blocker(list_);
  list_->clear();
  for (const MiravelClipVariant &variant : variantsOf(clip_)) {
    auto *item = new QListWidgetItem(list_);
    QWidget *row = variantRow(clip_, variant, list_);
    item->setSizeHint(row->sizeHint());
    list_->setItemWidget(item, row);
    // The lambda holds its own copy of the variant, so it does not depend on clip_, which setClip
    // replaces.
    connect(row->findChild<QPushButton *>(QStringLiteral("useButton")), &QPushButton::clicked, this,
            [this, variant] { emit variantChosen(variant); });
  }
}

void VariantChooser::selectVariant(const std::optional<QUuid> &variantId) {
  selectedVariantId_ = variantId;
  const auto &variants = variantsOf(clip_);
  const auto found =
      std::find_if(variants.begin(), variants.end(),
                   [&](const MiravelClipVariant &v) { return variantId && v.id == *variantId; });
  {
    // Setting the row would otherwise emit currentRowChanged and call this method again. No id, or
    // one without a row, gives -1, which clears the highlight.
    const QSignalBlocker blocker(list_);
    list_->setCurrentRow(found != variants.end() ? static_cast<int>(found - variants.begin()) : -1);
  }
  showPreview();
}

// The preview is hidden just for a clip without variants, since selectedVariant falls back to the
// current one otherwise.
void VariantChooser::showPreview() {
  const std::optional<MiravelClipVariant> variant = selectedVariant(clip_, selectedVariantId_);
  preview_->setVisible(variant.has_value());
  if (variant) {
    preview_->present(
        {variant->id, variant->sourcePath, 0, std::nullopt, variant->duration, QString()});
  }
}
