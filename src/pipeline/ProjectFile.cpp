/*
 * Stores a project as a file beside its output and reads it back, leaving the format to
 * encodeProject and decodeProject.
 */
#include "pipeline/ProjectFile.h"

#include <QFile>
#include <QSaveFile>

void saveProject(const MiravelProject &project, const std::function<void(const QString &)> &log) {
  const QString path = projectFilePath(project.outputFilePath);
  QSaveFile file(path);
  const QByteArray bytes = encodeProject(project);
  // The three steps run in order and stop at the first failure. Without a successful commit,
  // QSaveFile leaves an earlier project file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    log(QStringLiteral("Warnung: Projektdatei konnte nicht geschrieben werden: ") +
        QStringLiteral("%1 (%2)").arg(path, file.errorString()));
  }
}

std::optional<MiravelProject> readProjectFile(const QString &path, QString *error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("Die Datei %1 kann nicht gelesen werden (%2).")
                 .arg(path, file.errorString());
    return std::nullopt;
  }
  return decodeProject(file.readAll(), error);
}
