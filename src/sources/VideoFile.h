#pragma once

#include "model/MiravelProject.h"
#include "sources/MediaFacts.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <vector>

// One measured source video of a render, with the other takes of its day when it has any.
struct VideoFile {
  QUuid id;
  QString url;
  double duration = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<MiravelClipVariant> variants;
  // What the probe found; none for a video taken from a project file, which records only the
  // duration and size.
  std::optional<MediaFacts> facts;
  // When the recording was made (tags, then name, then modification date; see CaptureDate.h).
  QDateTime captureDate = {};
  friend bool operator==(const VideoFile &, const VideoFile &) = default;
};
