#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The frame of `sourcePath` nearest `seconds`, upright and scaled to fit `maximumSize`; a null
// image when the file cannot be read. Decodes: call it off the user-interface thread.
QImage clipThumbnail(const QString &sourcePath, double seconds, QSize maximumSize);
