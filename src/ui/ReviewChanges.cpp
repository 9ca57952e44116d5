#include "ui/ReviewChanges.h"

#include "model/ClipShapingSettings.h"
#include "model/ReviewEdits.h"
#include "render/ReviewOrder.h"

#include <algorithm>

std::vector<MiravelProjectClip> reviewedClips(const MiravelProject &project, SortMode sortMode) {
  std::vector<MiravelProjectClip> ordered = orderedProjectClips(project.clips, sortMode);
  if (clipNumbersBurntIn(project)) {
    for (MiravelProjectClip &clip : ordered) {
      clip.needsRender = clip.needsRender || numberShownInClipFile(clip) != clip.index;
    }
  }
  return ordered;
}

bool reviewHasPendingChanges(const MiravelProject &project, SortMode sortMode) {
  // A new order is a change too: the film still has the old one until it is joined again.
  if (project.orderChanged.value_or(false)) {
    return true;
  }
  const std::vector<MiravelProjectClip> clips = reviewedClips(project, sortMode);
  return std::any_of(clips.begin(), clips.end(),
                     [](const MiravelProjectClip &clip) { return clip.needsRender; });
}

bool clipsMatchSettings(const MiravelProject &project, const RenderSettings &settings) {
  if (!project.clipSettings) {
    return true;
  }
  // A re-render keeps the frame of the first source in film order when the original format is
  // kept; the project has measured every source already.
  const std::vector<MiravelProjectClip> ordered =
      orderedProjectClips(project.clips, settings.sortMode);
  const VideoDimensions firstSource =
      ordered.empty() ? VideoDimensions{project.targetWidth, project.targetHeight}
                      : VideoDimensions{ordered.front().width, ordered.front().height};
  const VideoDimensions target =
      targetDimensions(settings.outputFormat, settings.renderMode, firstSource);
  return clipShapingSettings(settings, target) == *project.clipSettings;
}
