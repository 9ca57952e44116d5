#pragma once

#include <QString>

// Asks the desktop's file manager to open a window with `filePath` selected, over the
// org.freedesktop.FileManager1 D-Bus interface. Without a file manager that answers, the folder
// holding the file is opened instead. Never waits for the answer.
void revealInFileManager(const QString &filePath);
