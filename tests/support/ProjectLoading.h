#pragma once

#include "render/VideoProcessor.h"

#include <QObject>
#include <QString>

// Loads the project file `path` into `controller` and waits until the load is done; whether it
// became the current project.
inline bool loadProjectAndWait(VideoProcessor &controller, const QString &path) {
  bool loaded = false;
  const QMetaObject::Connection connection =
      QObject::connect(&controller, &VideoProcessor::projectLoaded, [&loaded] { loaded = true; });
  controller.loadProject(path);
  controller.waitForJob();
  QObject::disconnect(connection);
  return loaded;
}
