/*
 * Reads and writes the window's geometry and its list of recent projects through short-lived
 * QSettings objects that share one store.
 */
#include "ui/WindowMemory.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QString geometryKey = QStringLiteral("geometry");
const QString recentProjectsKey = QStringLiteral("recentProjects");

QSettings store() {
  return QSettings(QStringLiteral("Miravel"), QStringLiteral("window"));
}

} // namespace

QStringList withRecentProject(QStringList recent, const QString &projectPath, int count) {
  // Removing first moves a known project to the front instead of listing it twice.
  recent.removeAll(projectPath);
  recent.prepend(projectPath);
  while (recent.size() > count) {
    recent.removeLast();
  }
  return recent;
}

namespace WindowMemory {

QByteArray geometry() {
  return store().value(geometryKey).toByteArray();
}

void setGeometry(const QByteArray &geometry) {
  store().setValue(geometryKey, geometry);
}

QStringList recentProjects() {
  QStringList existing;
  // rememberProject builds on this filtered list, so its next write also drops missing files from
  // the store.
  for (const QString &path : store().value(recentProjectsKey).toStringList()) {
    if (QFileInfo(path).isFile()) {
      existing.append(path);
    }
  }
  return existing;
}

void rememberProject(const QString &projectPath) {
  // An absolute path stays valid when a later session starts in another working directory.
  const QString absolutePath = QFileInfo(projectPath).absoluteFilePath();
  store().setValue(recentProjectsKey,
                   withRecentProject(recentProjects(), absolutePath, recentProjectCount));
}

} // namespace WindowMemory
