#pragma once

#include <QString>

#include <functional>

// Asks the desktop's file manager to open a window with `filePath` selected, over the
// org.freedesktop.FileManager1 D-Bus interface. Without a file manager that answers, the folder
// holding the file is opened instead; when that fails too, `onFailure` receives a German message
// saying so. Never waits for the answer; `onFailure` runs on the calling thread's event loop.
void revealInFileManager(const QString &filePath,
                         const std::function<void(const QString &message)> &onFailure);

// Opens `filePath` with the desktop's default program for it (for a film, the video player).
// Returns the German message to show when no program takes it, otherwise an empty text.
QString openWithDefaultProgram(const QString &filePath);
