#include "ui/ReviewPanel.h"

#include "ui/ClipEditor.h"
#include "ui/ClipList.h"
#include "ui/NewVideosOffer.h"
#include "ui/ReviewOrder.h"
#include "ui/TextStyles.h"
#include "ui/WrappingRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

ReviewPanel::ReviewPanel(QWidget *parent)
    : RoundedFrame(QPalette::Button, 8, parent),
      rerender_(new QPushButton(QStringLiteral("Änderungen neu rendern"))),
      save_(new QPushButton(QStringLiteral("Projekt speichern"))),
      confirm_(new QPushButton(QStringLiteral("Ergebnis bestätigen"))),
      newVideos_(new NewVideosOffer(this)), clipList_(new ClipList(this)),
      editorPlace_(new QStackedWidget(this)), editor_(new ClipEditor),
      empty_(new QLabel(QStringLiteral("Kein Clip ausgewählt"))) {
  rerender_->setToolTip(QStringLiteral("Rendert nur geänderte normalisierte Clips neu und baut "
                                       "danach das finale Video erneut."));
  save_->setToolTip(QStringLiteral(
      "Speichert die aktuelle Nachbearbeitung in die .miravel-project.json neben der "
      "Output-Datei. Segmentänderungen werden zusätzlich automatisch gespeichert."));
  confirm_->setToolTip(QStringLiteral(
      "Löscht den Render-Cache. Die Projektdatei und das finale Video bleiben erhalten."));
  connect(rerender_, &QPushButton::clicked, this, &ReviewPanel::rerenderRequested);
  connect(save_, &QPushButton::clicked, this, &ReviewPanel::saveRequested);
  connect(confirm_, &QPushButton::clicked, this, &ReviewPanel::confirmRequested);
  connect(clipList_, &ClipList::clipSelected, this, &ReviewPanel::clipSelected);
  connect(clipList_, &ClipList::variantChooserRequested, this,
          &ReviewPanel::variantChooserRequested);
  connect(editor_, &ClipEditor::segmentStartRequested, this, &ReviewPanel::segmentStartRequested);

  auto *title = new QLabel(QStringLiteral("Clip-Nachbearbeitung"));
  applyTextStyle(title, TextStyle::headline);
  auto *buttons = new QWidget;
  auto *buttonsLayout = new QHBoxLayout(buttons);
  buttonsLayout->setContentsMargins(0, 0, 0, 0);
  buttonsLayout->addWidget(newVideos_->button());
  buttonsLayout->addWidget(rerender_);
  buttonsLayout->addWidget(save_);
  buttonsLayout->addWidget(confirm_);
  auto *header = new WrappingRow(title, buttons, this);

  applyTextColor(empty_, secondaryTextColor(palette()));
  empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  editorPlace_->addWidget(editor_);
  editorPlace_->addWidget(empty_);

  auto *body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(12);
  body->addWidget(clipList_);
  body->addWidget(editorPlace_, 1);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  layout->addWidget(header);
  layout->addWidget(newVideos_->hint());
  layout->addLayout(body, 1);
  refresh();
}

void ReviewPanel::setProject(const MiravelProject &project, SortMode sortMode) {
  project_ = project;
  sortMode_ = sortMode;
  refresh();
}

void ReviewPanel::setSelectedClipId(const std::optional<QUuid> &clipId) {
  selectedClipId_ = clipId;
  refresh();
}

void ReviewPanel::setRunning(bool running) {
  running_ = running;
  editor_->setRunning(running);
  newVideos_->setRunning(running);
  refresh();
}

void ReviewPanel::setStartOffset(double startOffsetSeconds) {
  editor_->setStartOffset(startOffsetSeconds);
}

void ReviewPanel::resizeEvent(QResizeEvent *event) {
  RoundedFrame::resizeEvent(event);
  // The list keeps its ideal width while the editor has room, and gives up width down to its
  // minimum before the editor has to scroll sideways.
  constexpr int editorWidth = 320;
  const int bodyWidth = event->size().width() - 2 * 10 - 12;
  clipList_->setFixedWidth(std::clamp(bodyWidth - editorWidth, 240, 300));
}

std::optional<MiravelProjectClip> ReviewPanel::shownClip() const {
  if (!project_ || project_->clips.empty()) {
    return std::nullopt;
  }
  const std::vector<MiravelProjectClip> ordered = orderedProjectClips(project_->clips, sortMode_);
  auto selected = std::find_if(ordered.begin(), ordered.end(), [&](const MiravelProjectClip &c) {
    return selectedClipId_ && c.id == *selectedClipId_;
  });
  const MiravelProjectClip &chosen = selected != ordered.end() ? *selected : ordered.front();
  // The editor works on the clip as the project stores it, not on the renumbered copy.
  return currentClip(project_, chosen.id).value_or(chosen);
}

void ReviewPanel::refresh() {
  const std::vector<MiravelProjectClip> ordered =
      project_ ? orderedProjectClips(project_->clips, sortMode_)
               : std::vector<MiravelProjectClip>{};
  clipList_->setClips(ordered);
  const std::optional<MiravelProjectClip> shown = shownClip();
  clipList_->setSelectedClipId(shown ? std::optional<QUuid>(shown->id) : std::nullopt);
  if (shown) {
    editor_->setClip(*shown);
    editorPlace_->setCurrentWidget(editor_);
  } else {
    editorPlace_->setCurrentWidget(empty_);
  }

  // A new order is a change too: the film still has the old one until it is joined again.
  const bool anyChanged = (project_ && project_->orderChanged.value_or(false)) ||
                          std::any_of(ordered.begin(), ordered.end(),
                                      [](const MiravelProjectClip &c) { return c.needsRender; });
  rerender_->setEnabled(!running_ && anyChanged);
  save_->setEnabled(!running_);
  confirm_->setEnabled(!running_);
}
