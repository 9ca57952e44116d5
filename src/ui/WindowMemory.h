#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the window remembers between sessions beside the render settings: its size and place and
// the projects opened last. It lives in a file of its own ("window.conf" in the settings folder)
// so that the render settings file keeps only what a render reads.
namespace WindowMemory {

constexpr int recentProjectCount = 5;

QByteArray geometry();
void setGeometry(const QByteArray &geometry);

// The projects opened last, the most recent first; files that no longer exist are left out.
QStringList recentProjects();
void rememberProject(const QString &projectPath);

} // namespace WindowMemory

// `recent` with `projectPath` in front, held once, and no more than `count` entries.
QStringList withRecentProject(QStringList recent, const QString &projectPath, int count);
