/*
 * Keeps a project as one encoded file whose path follows from its output file. saveProject goes
 * through writeProjectFile and turns a MiravelError into a log line, so a caller that must stop on
 * a failed write has to call writeProjectFile itself.
 */
#include "pipeline/ProjectFile.h"

#include "tools/MiravelError.h"

#include <QFile>

void writeProjectFile(const MiravelProject &project, Durability durability) {
  writeFileAtomically(projectFilePath(project.outputFilePath), encodeProject(project),
                      QStringLiteral("Projektdatei speichern"), durability);
}

void saveProject(const MiravelProject &project, const std::function<void(const QString &)> &log,
                 Durability durability) {
  try {
    writeProjectFile(project, durability);
  } catch (const MiravelError &error) {
    log(QStringLiteral("Warnung: Projektdatei konnte nicht geschrieben werden: ") +
        error.description());
  }
}

std::optional<MiravelProject> readProjectFile(const QString &path, QString *error) {
  QFile file(path);
  // `error` must point to a string: it is written without a check when opening fails.
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("Die Datei %1 kann nicht gelesen werden (%2).")
                 .arg(path, file.errorString());
    return std::nullopt;
  }
  return decodeProject(file.readAll(), error);
}
