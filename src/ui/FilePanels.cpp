/*
 * Works out where the file panels open and what they propose, and runs Qt's file dialogs for the
 * choice itself. The path functions use only the settings and the home folder, while the panel
 * methods take their start path as an argument, so it is the caller who joins the two. Each panel
 * method ends in chosen() or an explicit none, which gives cancelling one meaning throughout.
 */
#include "ui/FilePanels.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Qt's static dialog functions report a cancelled dialog as an empty string; this turns it into
// none, so callers need no second test.
std::optional<QString> chosen(const QString &path) {
  return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

// Works on the path text alone, so the film need not exist yet: "/home/a/film.mp4" gives
// "/home/a".
std::optional<QString> outputFolder(const RenderSettings &settings) {
  if (!settings.outputFile) {
    return std::nullopt;
  }
  return QFileInfo(*settings.outputFile).absolutePath();
}

} // namespace

QString inputPanelFolder(const RenderSettings &settings) {
  return settings.inputFolder.value_or(outputFolder(settings).value_or(QDir::homePath()));
}

QString projectPanelFolder(const RenderSettings &settings) {
  return outputFolder(settings).value_or(settings.inputFolder.value_or(QDir::homePath()));
}

QString proposedOutputPath(const RenderSettings &settings) {
  if (settings.outputFile) {
    return *settings.outputFile;
  }
  // Taking absolutePath() of a folder yields its parent: "/media/clips" gives "/media". This
  // counts on a path without a trailing slash, as "/media/clips/" would give "/media/clips"
  // itself.
  const QString folder =
      settings.inputFolder ? QFileInfo(*settings.inputFolder).absolutePath() : QDir::homePath();
  return QDir(folder).filePath(QStringLiteral("Nelvo_Miravel.mp4"));
}

QString withDefaultMp4Extension(const QString &path) {
  const QFileInfo file(path);
  // "film" becomes "film.mp4" and "film.mov" stays. The other two tests catch paths whose suffix
  // is empty for another reason: one ending in a slash has no file name, and "film." already ends
  // in a dot.
  if (!file.fileName().isEmpty() && file.suffix().isEmpty() &&
      !file.fileName().endsWith(QLatin1Char('.'))) {
    return path + QStringLiteral(".mp4");
  }
  return path;
}

std::optional<QString> StandardFilePanels::chooseInputFolder(QWidget *parent,
                                                             const QString &startFolder) {
  return chosen(QFileDialog::getExistingDirectory(parent, QStringLiteral("Input-Ordner auswählen"),
                                                  startFolder, QFileDialog::ShowDirsOnly));
}

std::optional<QString> StandardFilePanels::chooseOutputFile(QWidget *parent,
                                                            const QString &proposedPath) {
  QFileDialog dialog(parent, QStringLiteral("Output-Datei auswählen"), proposedPath,
                     QStringLiteral("MPEG-4 (*.mp4)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setWindowModality(Qt::ApplicationModal);
  // The panel adds the extension before it asks whether to replace an existing file, so "film"
  // cannot silently replace an existing "film.mp4".
  dialog.setDefaultSuffix(QStringLiteral("mp4"));
  if (!proposedPath.isEmpty()) {
    dialog.selectFile(proposedPath);
  }
  // exec() returns only once the dialog is closed, so the selection is final here. The check for
  // an empty list protects front() below.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return chosen(dialog.selectedFiles().front());
}

std::optional<QString> StandardFilePanels::chooseProjectFile(QWidget *parent,
                                                             const QString &startFolder) {
  // The filter admits every .json file, not just project files, so the returned path may name some
  // other JSON.
  return chosen(QFileDialog::getOpenFileName(parent, QStringLiteral("Miravel-Projekt laden"),
                                             startFolder, QStringLiteral("JSON (*.json)")));
}

std::optional<QString> StandardFilePanels::chooseTool(QWidget *parent, ExternalTool tool) {
  // Every value other than ffmpeg gets the ffprobe title, so a further tool would need its own
  // case here.
  const QString title = tool == ExternalTool::ffmpeg ? QStringLiteral("ffmpeg auswählen")
                                                     : QStringLiteral("ffprobe auswählen");
  return chosen(QFileDialog::getOpenFileName(parent, title));
}
