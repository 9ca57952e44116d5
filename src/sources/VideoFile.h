#pragma once

#include "model/MiravelProject.h"
#include "sources/CaptureDate.h"
#include "sources/MediaFacts.h"
#include "sources/SourceKind.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <vector>

// One measured source of a render, a video or a photo, with the other takes of its day when it has
// any.
struct VideoFile {
  QUuid id;
  QString path;
  double duration = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<MiravelClipVariant> variants;
  // What the probe found; none for a video taken from a project file, which records only the
  // duration and size.
  std::optional<MediaFacts> facts;
  // When the recording was made (tags, then name, then modification date; see CaptureDate.h).
  QDateTime captureDate = {};
  // Where the capture date was read: only a date the recording itself or its name gives places it
  // on a day with others.
  CaptureDateSource captureDateSource = CaptureDateSource::modificationDate;
  // Whether nothing but the file's modification date gave `captureDate`.
  bool captureDateFromModification() const {
    return captureDateSource == CaptureDateSource::modificationDate;
  }
  // A photo becomes a still clip; it has no duration of its own and no sound.
  bool isPhoto() const { return hasPhotoExtension(path); }
  friend bool operator==(const VideoFile &, const VideoFile &) = default;
};
