/*
 * Shows which ffmpeg and ffprobe paths are set and lets the user change or drop them. The section
 * does not choose a path itself: a row's button only emits toolRequested() with the tool, and the
 * receiver has to do the rest. Dropping the paths goes through edit(), and refresh() writes the
 * settings it is given into the rows.
 */
#include "ui/ToolsSection.h"

#include "ui/PickerRow.h"

#include <QDir>
#include <QPushButton>

namespace {

// Gives the path with the platform's separators for display only; the stored value stays as it is.
// Without a path the text says that the tool is searched for.
QString toolPathText(const std::optional<QString> &path) {
  return path ? QDir::toNativeSeparators(*path) : QStringLiteral("Automatisch suchen");
}

} // namespace

ToolsSection::ToolsSection(SettingsBinding *binding, QWidget *parent)
    : SettingsSection(QStringLiteral("FFmpeg"), binding, parent),
      ffmpeg_(new PickerRow(QStringLiteral("ffmpeg"), QStringLiteral("Auswählen"), this)),
      ffprobe_(new PickerRow(QStringLiteral("ffprobe"), QStringLiteral("Auswählen"), this)),
      automaticSearch_(new QPushButton(QStringLiteral("Automatische Suche verwenden"), this)) {
  ffmpeg_->setToolTip(QStringLiteral("Optionaler Pfad zu einer eigenen ffmpeg-Binary, z.B. mit "
                                     "libvidstab. Leer lassen für automatische Suche."));
  ffprobe_->setToolTip(QStringLiteral("Optionaler Pfad zu ffprobe passend zu deiner "
                                      "ffmpeg-Version. ffprobe liest Dauer und Videoabmessungen."));
  connect(ffmpeg_, &PickerRow::buttonClicked, this,
          [this] { emit toolRequested(ExternalTool::ffmpeg); });
  connect(ffprobe_, &PickerRow::buttonClicked, this,
          [this] { emit toolRequested(ExternalTool::ffprobe); });
  connect(automaticSearch_, &QPushButton::clicked, this, [this] {
    // Both paths are cleared in one edit, so the two tools go back to the search together.
    edit([](RenderSettings &s) {
      s.ffmpegExecutable.reset();
      s.ffprobeExecutable.reset();
    });
  });

  addRow(ffmpeg_);
  addRow(ffprobe_);
  addRow(automaticSearch_);
  follow();
}

void ToolsSection::refresh(const RenderSettings &settings) {
  ffmpeg_->setValueText(toolPathText(settings.ffmpegExecutable));
  ffprobe_->setValueText(toolPathText(settings.ffprobeExecutable));
  // One set path is enough to enable the button; with neither set there is nothing to clear.
  automaticSearch_->setEnabled(settings.ffmpegExecutable || settings.ffprobeExecutable);
}
