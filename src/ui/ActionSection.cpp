/*
 * Lays out the start, stop and reset buttons in one row and turns their clicks into the section's
 * request signals, leaving the work to whoever is connected. Two flags, running and winding down,
 * are set from outside, and both setters end in the same recomputation of the enabled states. A
 * click changes no flag, so the buttons stay as they are until the owner reports the new state.
 */
#include "ui/ActionSection.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// Leaves the Disabled colour group alone, so the button turns red only while it can be pressed and
// keeps its usual disabled look otherwise.
QPalette redTint(QPalette palette) {
  const QColor red(204, 43, 36);
  palette.setColor(QPalette::Active, QPalette::Button, red);
  palette.setColor(QPalette::Inactive, QPalette::Button, red);
  palette.setColor(QPalette::Active, QPalette::ButtonText, Qt::white);
  palette.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::white);
  return palette;
}

} // namespace

ActionSection::ActionSection(QWidget *parent)
    : QWidget(parent), start_(new QPushButton(QStringLiteral("Render starten"), this)),
      stop_(new QPushButton(QStringLiteral("STOP"), this)),
      defaults_(new QPushButton(QStringLiteral("Defaults"), this)) {
  start_->setToolTip(QStringLiteral("Startet die komplette Pipeline: Segment, Stabilisierung, "
                                    "Face-Crop, Normalisierung und Übergänge."));
  stop_->setToolTip(
      QStringLiteral("Bricht den laufenden ffmpeg-Prozess ab und räumt temporäre Dateien auf."));
  defaults_->setToolTip(QStringLiteral(
      "Setzt alle Einstellungen und gespeicherten Pfade auf Werkseinstellungen zurück."));
  stop_->setPalette(redTint(stop_->palette()));

  // Both Return keys, wherever the focus is in the window; a disabled button ignores them.
  for (const QKeySequence &sequence :
       {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
    auto *shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, start_, &QPushButton::click);
  }

  connect(start_, &QPushButton::clicked, this, &ActionSection::startRequested);
  connect(stop_, &QPushButton::clicked, this, &ActionSection::stopRequested);
  connect(defaults_, &QPushButton::clicked, this, &ActionSection::defaultsRequested);

  auto *buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(start_);
  buttons->addWidget(stop_);
  buttons->addWidget(defaults_);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(buttons);

  // Widgets start out enabled, so this call is what switches stop off before the first render.
  setRunning(false);
}

void ActionSection::setRunning(bool running) {
  running_ = running;
  updateEnabled();
}

void ActionSection::setWindingDown(bool windingDown) {
  windingDown_ = windingDown;
  updateEnabled();
}

// Idle gives start and reset, running alone gives stop, and winding down gives nothing, even while
// running is still true.
void ActionSection::updateEnabled() {
  const bool busy = running_ || windingDown_;
  start_->setEnabled(!busy);
  defaults_->setEnabled(!busy);
  stop_->setEnabled(running_ && !windingDown_);
}
