#pragma once

#include "job/JobContext.h"
#include "model/MiravelProject.h"
#include "pipeline/SegmentWindow.h"
#include "settings/RenderSettings.h"
#include "sources/VideoDiscovery.h"
#include "sources/VideoFile.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A film grows in place: the videos added to its input folder since the last render join the
// project, the ones deleted leave it, and every review decision on the others stays.

// The input folder as a fresh render lists it: every source in film order, each measured (the
// ones the project already knows may carry the project's measurements).
struct FolderVideos {
  // Standardised absolute path of the listed folder.
  QString folder;
  std::vector<VideoFile> videos;
};

// The settings by which a fresh render would turn the new videos into clips.
struct ProjectUpdateRules {
  SortMode sortMode = SortMode::filenameAscending;
  DuplicateClipSelection duplicateClipSelection = DuplicateClipSelection::first;
  SegmentRule segmentWindow;
};

// Where the segment windows of new clips begin, chosen as a fresh render chooses them, by the
// standardised path of the clip's source; a clip whose source has none begins at its start (a
// photo has no segment to choose).
using NewClipSegmentStarts = QHash<QString, double>;

struct ProjectUpdate {
  MiravelProject project;
  // German log lines: one per addition and removal, then the summary.
  QStringList logLines;
  // The clip files of the removed clips, as the project named them.
  QStringList removedClipFiles;
  // The sources of the new clips, in the order their windows are chosen: an update asks for them
  // once without windows and then plans again with the windows found.
  std::vector<VideoFile> newClipSources;
  int addedVideos = 0;
  int addedTakes = 0;
  int removedSources = 0;
};

// `project` brought up to date with `folder`, matched by source path:
// - a listed video the project does not know becomes a new clip, at its place in the sort order,
//   with its window at `segmentStarts` and marked for rendering; new takes of one day that
//   is not yet in the project become one clip by the duplicate-take rule;
// - a new take of a day the project has (same group key) joins that clip's variants, in listing
//   order; the chosen take stays; so does a new photo taken on the day of a clip's take (by a
//   date of their own), the day's clip showing a video before one showing a photo;
// - a vanished variant leaves the list; a vanished chosen take hands over to the first remaining
//   take and marks the clip; a clip with no take left is removed;
// - nothing else changes or is marked.
// A source counts as vanished when the listing lacks it and it lay inside the listed folder or
// no longer exists; a source elsewhere that still exists is not the folder's to remove.
// No child runs and no file is written: the update's plan, which carryOutProjectUpdate writes.
ProjectUpdate planUpdate(const MiravelProject &project, const FolderVideos &folder,
                         const ProjectUpdateRules &rules,
                         const NewClipSegmentStarts &segmentStarts);

// How many videos of `listing` the project does not know yet (as clip or as variant).
int newVideoCount(const MiravelProject &project, const SourceVideoListing &listing);

// Writes `update`'s project in one step, logs its changes, and then deletes the cached clip
// files of removed clips from the cache of `project`'s own output. Fails with the errors of
// writing the file or with the cancellation error, leaving the file and the cache as they were.
void carryOutProjectUpdate(JobContext &context, const MiravelProject &project,
                           const ProjectUpdate &update);

// The stage of a job that holds the output's lock: lists `inputFolder` by the rules of a fresh
// render, measures only the videos the project does not know, chooses the new clips' windows as a
// fresh render does, writes the updated project file in one step, logs the changes, and then
// deletes the cached clip files of removed clips. A new file ffprobe cannot read or without a
// picture is left out with the warning line of a fresh render. Returns the updated project. Fails
// like discovery fails for the folder, with the errors of writing the file, or with the
// cancellation error; a failed or cancelled update leaves the project file and the cache as they
// were.
MiravelProject updateProjectFromFolder(JobContext &context, const RenderSettings &settings,
                                       const MiravelProject &project, const QString &ffprobe,
                                       const QString &inputFolder);
