/*
 * Sorts copies of a project's clips for a sort mode and looks up a single clip by id.
 * orderedProjectClips picks a comparator, sorts and then renumbers; the age and date comparators
 * fall back to displayNameBefore on a tie. Both functions return copies, so changing a result
 * leaves the project as it was.
 */
#include "render/ReviewOrder.h"

#include "model/NameOrder.h"
#include "sources/VideoDiscovery.h"

#include <algorithm>

namespace {

// Names equal under the natural order are still told apart, so the order never depends on where
// the clips started.
bool displayNameBefore(const MiravelProjectClip &a, const MiravelProjectClip &b) {
  const int natural = localizedNameCompare(a.displayName, b.displayName);
  if (natural != 0) {
    return natural < 0;
  }
  return a.displayName < b.displayName;
}

// Clips with an age come before those without, and names settle equal or missing ages: 5, none, 3
// becomes 3, 5, none.
bool ageBefore(const MiravelProjectClip &a, const MiravelProjectClip &b) {
  if (a.ageWeeks && b.ageWeeks && *a.ageWeeks != *b.ageWeeks) {
    return *a.ageWeeks < *b.ageWeeks;
  }
  if (a.ageWeeks.has_value() != b.ageWeeks.has_value()) {
    return a.ageWeeks.has_value();
  }
  return displayNameBefore(a, b);
}

// Equal dates fall back to the names, as the render's own capture-date order does.
bool captureDateBefore(const MiravelProjectClip &a, const MiravelProjectClip &b) {
  const QDateTime capturedA = projectClipCaptureDate(a);
  const QDateTime capturedB = projectClipCaptureDate(b);
  if (capturedA != capturedB) {
    return capturedA < capturedB;
  }
  return displayNameBefore(a, b);
}

bool storedIndexBefore(const MiravelProjectClip &a, const MiravelProjectClip &b) {
  return a.index < b.index;
}

} // namespace

std::vector<MiravelProjectClip> orderedProjectClips(std::vector<MiravelProjectClip> clips,
                                                    SortMode sortMode) {
  switch (sortMode) {
  case SortMode::filenameAscending:
    // The sort is stable, so clips that compare equal keep their incoming order.
    std::stable_sort(clips.begin(), clips.end(), displayNameBefore);
    break;
  case SortMode::ageWeeksAscending:
    std::stable_sort(clips.begin(), clips.end(), ageBefore);
    break;
  case SortMode::modificationDateAscending:
    // The comparator reads the stored index, so the renumbering below must come after the sort:
    // indices 4, 9, 2 come out as 2, 4, 9 and are then numbered 1, 2, 3.
    std::stable_sort(clips.begin(), clips.end(), storedIndexBefore);
    break;
  case SortMode::captureDateAscending:
    std::stable_sort(clips.begin(), clips.end(), captureDateBefore);
    break;
  }
  std::int64_t position = 1;
  for (MiravelProjectClip &clip : clips) {
    clip.index = position++;
  }
  return clips;
}

std::optional<MiravelProjectClip> currentClip(const std::optional<MiravelProject> &project,
                                              const QUuid &clipId) {
  if (!project) {
    return std::nullopt;
  }
  const auto found =
      std::find_if(project->clips.begin(), project->clips.end(),
                   [&](const MiravelProjectClip &clip) { return clip.id == clipId; });
  if (found == project->clips.end()) {
    return std::nullopt;
  }
  return *found;
}
