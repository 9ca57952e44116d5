/*
 * Reads the landmark predictor from disk and keeps one copy for the whole process, turning a
 * missing or unreadable file into a German error that names the package to install.
 */
#include "platform/FaceLandmarkModel.h"

#include "platform/FaceDetector.h"

#include <QFile>
#include <QFileInfo>

#include <dlib/serialize.h>

#include <memory>
#include <mutex>

namespace FaceLandmarkModel {

QString defaultModelPath() {
  return QStringLiteral("/usr/share/dlib/shape_predictor_68_face_landmarks.dat");
}

dlib::shape_predictor load(const QString &path) {
  if (!QFileInfo(path).isFile()) {
    throw FaceDetectionError(
        QStringLiteral("Das Modell der Gesichtserkennung fehlt: %1. Bitte installiere das Paket "
                       "libdlib-data, zum Beispiel mit: sudo apt install libdlib-data")
            .arg(path));
  }
  dlib::shape_predictor predictor;
  try {
    dlib::deserialize(QFile::encodeName(path).toStdString()) >> predictor;
  } catch (const std::exception &) {
    throw FaceDetectionError(
        QStringLiteral("Das Modell der Gesichtserkennung ist unlesbar oder beschädigt: %1. Bitte "
                       "installiere das Paket libdlib-data neu, zum Beispiel mit: sudo apt "
                       "install --reinstall libdlib-data")
            .arg(path));
  }
  return predictor;
}

const dlib::shape_predictor &shared() {
  static std::mutex mutex;
  static std::unique_ptr<const dlib::shape_predictor> model;
  // Held during the whole load, so threads arriving meanwhile wait and then find the model set
  // instead of reading the file again.
  const std::lock_guard lock(mutex);
  if (!model) {
    // If load throws, the assignment does not happen and the pointer stays null, which is what
    // lets a later call retry.
    model = std::make_unique<const dlib::shape_predictor>(load(defaultModelPath()));
  }
  return *model;
}

} // namespace FaceLandmarkModel
