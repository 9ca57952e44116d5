#pragma once

#include "model/MiravelProject.h"

#include <QString>

// What the review's preview plays for a clip.
struct ReviewedPicture {
  QString path;
  // The made clip, as the film shows it (the face followed, the crop, the zoom), rather than the
  // clip's source.
  bool madeClip = false;
  // The made file's recorded identity, which changes when the clip is made again under its
  // path; empty for a source.
  QString revision;
};

// The clip's made file while a re-render would keep it as it is, so that the preview shows what
// the film shows; else its source, whose segment an edit has moved since or whose clip is not
// made yet.
ReviewedPicture reviewedPicture(const MiravelProjectClip &clip);
