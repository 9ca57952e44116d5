/*
 * Keeps the list, the editor and the buttons of the review in step with a few stored values. The
 * setters for project, selection, running state and settings match store their value and end in
 * `refresh`, which refills the list, finds the clip for the editor through `shownClip` and decides
 * which buttons can be pressed. User actions travel the other way as signals and change none of
 * the stored values, so a newly clicked clip counts as selected only once `setSelectedClipId`
 * delivers its id. The sizing code divides the width between list and editor and reports the room
 * both need.
 */
#include "ui/ReviewPanel.h"

#include "render/ReviewOrder.h"
#include "ui/ClipEditor.h"
#include "ui/ClipList.h"
#include "ui/NewVideosOffer.h"
#include "ui/ReviewChanges.h"
#include "ui/ReviewHeader.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The layout and the size calculations both use these values; a spacing written directly into the
// layout would make `minimumSizeHint` and `resizeEvent` miscount.
constexpr int panelMargin = 10;
constexpr int panelSpacing = 10;
constexpr int bodySpacing = 12;
// The narrowest list `resizeEvent` allows is also the list width `minimumSizeHint` asks for, so
// the two have to stay the same.
constexpr int minimumListWidth = 200;

} // namespace

ReviewPanel::ReviewPanel(QWidget *parent)
    : RoundedFrame(QPalette::Button, 8, parent),
      rerender_(new QPushButton(QStringLiteral("Änderungen neu rendern"))),
      save_(new QPushButton(QStringLiteral("Projekt speichern"))),
      confirm_(new QPushButton(QStringLiteral("Ergebnis bestätigen"))),
      newVideos_(new NewVideosOffer(this)),
      settingsChanged_(new QLabel(QStringLiteral(
          "Die Clips passen nicht mehr zu den Einstellungen. \"Änderungen neu rendern\" erzeugt "
          "alle Clips mit den neuen Einstellungen."))),
      clipList_(new ClipList(this)), editorPlace_(new QStackedWidget(this)),
      editor_(new ClipEditor), empty_(new QLabel(QStringLiteral("Kein Clip ausgewählt"))) {
  rerender_->setToolTip(QStringLiteral("Rendert nur geänderte normalisierte Clips neu und baut "
                                       "danach das finale Video erneut."));
  save_->setToolTip(QStringLiteral(
      "Speichert die aktuelle Nachbearbeitung in die .miravel-project.json neben der "
      "Output-Datei. Segmentänderungen werden zusätzlich automatisch gespeichert."));
  confirm_->setToolTip(QStringLiteral(
      "Fragt, ob der Render-Cache gelöscht werden soll. Die Projektdatei und das finale Video "
      "bleiben erhalten."));
  connect(rerender_, &QPushButton::clicked, this, &ReviewPanel::rerenderRequested);
  connect(save_, &QPushButton::clicked, this, &ReviewPanel::saveRequested);
  connect(confirm_, &QPushButton::clicked, this, &ReviewPanel::confirmRequested);
  connect(clipList_, &ClipList::clipSelected, this, &ReviewPanel::clipSelected);
  connect(clipList_, &ClipList::variantChooserRequested, this,
          &ReviewPanel::variantChooserRequested);
  connect(editor_, &ClipEditor::segmentStartRequested, this, &ReviewPanel::segmentStartRequested);

  auto *title = new QLabel(QStringLiteral("Clip-Nachbearbeitung"));
  applyTextStyle(title, TextStyle::headline);
  // The header can be built only once its title exists; until here `header_` is null.
  header_ = new ReviewHeader(title, this);
  header_->addButton(newVideos_->button());
  header_->addButton(rerender_);
  header_->addButton(save_);
  header_->addButton(confirm_);

  settingsChanged_->setWordWrap(true);
  applyTextColor(settingsChanged_, secondaryTextColor(palette()));
  // Hidden to agree with `clipsMatchSettings_`, which starts as true.
  settingsChanged_->hide();

  applyTextColor(empty_, secondaryTextColor(palette()));
  empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Both pages were created without a parent; the stack takes ownership of them and shows one at a
  // time, chosen in `refresh`.
  editorPlace_->addWidget(editor_);
  editorPlace_->addWidget(empty_);

  auto *body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(bodySpacing);
  body->addWidget(clipList_);
  // Only the editor side stretches, since `resizeEvent` gives the list a fixed width.
  body->addWidget(editorPlace_, 1);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(panelMargin, panelMargin, panelMargin, panelMargin);
  layout->setSpacing(panelSpacing);
  layout->addWidget(header_);
  layout->addWidget(settingsChanged_);
  layout->addWidget(newVideos_->hint());
  layout->addLayout(body, 1);
  // Without a project yet, this shows the empty label and disables the re-render button.
  refresh();
}

// The selected id survives a change of project: if the new one still has that clip it stays
// selected, otherwise `shownClip` falls back to the first.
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

void ReviewPanel::setClipsMatchSettings(bool match) {
  clipsMatchSettings_ = match;
  // The notice depends on the match alone, while the re-render button also needs a project and no
  // running render.
  settingsChanged_->setVisible(!match);
  refresh();
}

void ReviewPanel::resizeEvent(QResizeEvent *event) {
  RoundedFrame::resizeEvent(event);
  // The list keeps its ideal width while the editor has room and gives up width before the
  // editor has to be squeezed; in the narrowest window a little more than its usual minimum.
  const int bodyWidth = event->size().width() - 2 * panelMargin - bodySpacing;
  // Example: a panel 700 wide leaves 700 - 20 - 12 = 668 for the body. If the editor prefers 600
  // and needs at least 500, the 68 left over is raised to 240, then cut to 668 - 500 = 168, and
  // finally lifted to the minimum of 200.
  int listWidth = std::clamp(bodyWidth - editor_->sizeHint().width(), 240, 300);
  listWidth = std::max(minimumListWidth,
                       std::min(listWidth, bodyWidth - editor_->minimumSizeHint().width()));
  clipList_->setFixedWidth(listWidth);
}

QSize ReviewPanel::minimumSizeHint() const {
  // What the panel needs at its current width to show every control of the editor, with the
  // header on as many lines as it takes there.
  const int innerWidth = std::max(width() - 2 * panelMargin, 0);
  // List and editor stand side by side, so only the taller of them counts.
  int height = 2 * panelMargin + header_->heightForWidth(innerWidth) + panelSpacing +
               std::max(editor_->minimumSizeHint().height(), clipList_->minimumSizeHint().height());
  for (const QLabel *line : {settingsChanged_, newVideos_->hint()}) {
    // `isVisibleTo` asks whether the line would show if the panel did, so the result is also right
    // while the panel itself is hidden. A hidden line takes neither height nor spacing in the
    // layout.
    if (line->isVisibleTo(this)) {
      height += line->heightForWidth(innerWidth) + panelSpacing;
    }
  }
  return {minimumListWidth + bodySpacing + editor_->minimumSizeHint().width() + 2 * panelMargin,
          height};
}

std::vector<QWidget *> ReviewPanel::tabOrder() const {
  // The first four follow the order in which the constructor adds the buttons to the header; a new
  // header button belongs in both places.
  std::vector<QWidget *> order{newVideos_->button(), rerender_, save_, confirm_, clipList_};
  const std::vector<QWidget *> editor = editor_->tabOrder();
  order.insert(order.end(), editor.begin(), editor.end());
  return order;
}

std::optional<MiravelProjectClip> ReviewPanel::shownClip() const {
  if (!project_ || project_->clips.empty()) {
    return std::nullopt;
  }
  const std::vector<MiravelProjectClip> ordered = orderedProjectClips(project_->clips, sortMode_);
  // No selection, or an id that is no longer in the project, matches nothing and leads to the
  // first clip. `ordered` cannot be empty here as long as ordering keeps the clips, because an
  // empty project has returned above.
  auto selected = std::find_if(ordered.begin(), ordered.end(), [&](const MiravelProjectClip &c) {
    return selectedClipId_ && c.id == *selectedClipId_;
  });
  const MiravelProjectClip &chosen = selected != ordered.end() ? *selected : ordered.front();
  // The editor works on the clip as the project stores it, not on the renumbered copy.
  return currentClip(project_, chosen.id).value_or(chosen);
}

void ReviewPanel::refresh() {
  clipList_->setClips(project_ ? reviewedClips(*project_, sortMode_)
                               : std::vector<MiravelProjectClip>{});
  const std::optional<MiravelProjectClip> shown = shownClip();
  // Marks the clip actually shown, which may be the fallback; `selectedClipId_` itself is left as
  // it was.
  clipList_->setSelectedClipId(shown ? std::optional<QUuid>(shown->id) : std::nullopt);
  if (shown) {
    editor_->setClip(*shown);
    editorPlace_->setCurrentWidget(editor_);
  } else {
    editorPlace_->setCurrentWidget(empty_);
  }

  // Clips that no longer match the settings count as a change even when no single clip is marked
  // and the order is the same.
  const bool anyChanged =
      project_ && (!clipsMatchSettings_ || reviewHasPendingChanges(*project_, sortMode_));
  rerender_->setEnabled(!running_ && anyChanged);
  save_->setEnabled(!running_);
  confirm_->setEnabled(!running_);
}
