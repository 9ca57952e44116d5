#include "render/ReviewedPicture.h"

#include "pipeline/ClipNormalization.h"

ReviewedPicture reviewedPicture(const MiravelProjectClip &clip) {
  // The re-render's own rule: a clip it would make again shows no longer what its file holds.
  if (clipCanBeReused(clip)) {
    const QString revision = clip.madeFrom
                                 ? QString::number(clip.madeFrom->clipFile.sizeBytes) +
                                       QLatin1Char(' ') + clip.madeFrom->clipFile.fingerprint
                                 : QString();
    return {clip.normalizedClipPath, true, revision};
  }
  return {clip.sourcePath, false, {}};
}
