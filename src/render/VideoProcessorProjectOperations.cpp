/*
 * Loads, edits, saves and re-renders the project under review. Clip edits and reordering change a
 * copy, make it current with setProject and pass it to saveInBackground, where the newest state
 * waits until the save delay ends or writeUnsavedProject queues it. Loading and cache deletion
 * flush that waiting state first, because the file worker keeps its order and their own work must
 * come after the save. Work on the file worker uses captured copies, while members are touched on
 * the user-interface thread. Render and update jobs set the observable fields before launchJob.
 */
#include "render/VideoProcessor.h"

#include "job/WorkingFolders.h"
#include "model/ReviewEdits.h"
#include "pipeline/ProjectFile.h"
#include "pipeline/ProjectOperations.h"
#include "render/ProjectPlacement.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

// The pointer leads into `project.clips`, so it holds only while that list is neither resized nor
// replaced; null when no clip has the id.
MiravelProjectClip *findClip(MiravelProject &project, const QUuid &clipId) {
  const auto found =
      std::find_if(project.clips.begin(), project.clips.end(),
                   [&](const MiravelProjectClip &clip) { return clip.id == clipId; });
  return found == project.clips.end() ? nullptr : &*found;
}

// A project file as read for review: clips whose cache file is missing are marked for rendering.
struct ProjectForReview {
  std::optional<MiravelProject> project;
  QString error;
  // Also set when the files exist but the cache folder does not belong to the project.
  bool cacheFileMissing = false;
};

// Runs on the file worker and therefore touches no controller member. The marks are set only in
// the returned project; the file on disk is not rewritten here.
ProjectForReview readProjectForReview(const QString &path) {
  ProjectForReview read;
  read.project = readProjectFile(path, &read.error);
  if (!read.project) {
    return read;
  }
  // A film folder moved as a whole is worked on where it lies now. A project that names another
  // place loads as it was written: the window shows its film, which the user picked; the command
  // line refuses to work on it.
  QString refusal;
  if (std::optional<MiravelProject> placed = placedProject(*read.project, path, &refusal)) {
    read.project = std::move(placed);
  }
  // Asked after the placement, which may have replaced the project and its cache path. With a
  // foreign cache every clip is marked, even one whose file exists.
  const bool foreignCache = !reviewCacheBelongsTo(*read.project, read.project->cacheDirectoryPath);
  for (MiravelProjectClip &clip : read.project->clips) {
    // isFile also rejects an empty path and a folder lying at the clip's path.
    if (foreignCache || !QFileInfo(clip.normalizedClipPath).isFile()) {
      clip.needsRender = true;
      read.cacheFileMissing = true;
    }
  }
  return read;
}

} // namespace

void VideoProcessor::loadProject(const QString &path) {
  if (refusedWhileJobRuns()) {
    return;
  }
  // The file to be read may be the one with changes still waiting, so these are queued ahead of
  // the read.
  writeUnsavedProject();
  loadingProject_ = true;
  runFileWorkThen([this, path]() -> std::function<void()> {
    // The capture `loaded` is evaluated while this lambda is being built, which is still on the
    // file worker. Only the body runs on the user-interface thread, so the window does not wait
    // for the disk.
    return [this, path, loaded = readProjectForReview(path)] {
      // Cleared before either outcome is handled, so a failed load does not block later ones and a
      // receiver of `projectLoaded` no longer finds a load under way.
      loadingProject_ = false;
      if (!loaded.project) {
        const QString message =
            QStringLiteral("Projekt konnte nicht geladen werden: ") + loaded.error;
        // The project loaded before stays current; a failure changes only the state and the log.
        setState(RenderState::failed(message));
        appendLog(QStringLiteral("Fehler: ") + message);
        return;
      }
      setProject(loaded.project);
      setState(RenderState::finished(loaded.project->outputFilePath));
      setProgress(1.0);
      setProgressText(QStringLiteral("Projekt geladen"));
      appendLog(QStringLiteral("Projekt geladen: ") + path);
      // Clips the user changed before are marked in the file; only a missing file is news.
      if (loaded.cacheFileMissing) {
        appendLog(
            QStringLiteral("Hinweis: Einige Cache-Clips fehlen und werden beim nächsten Render neu "
                           "erzeugt."));
      }
      // Emitted last, so that receivers find project, state and progress already set.
      emit projectLoaded(*loaded.project);
    };
  });
}

void VideoProcessor::saveCurrentProject() {
  if (!project_) {
    appendLog(QStringLiteral("Kein Projekt zum Speichern geladen."));
    return;
  }
  const MiravelProject project = *project_;
  // The current project is about to be written whole. A state left waiting would be saved again by
  // the timer, after this one.
  unsavedProject_.reset();
  projectSaveDelay_.stop();
  runFileWork([project] {
    QStringList lines;
    saveProject(project, [&lines](const QString &line) { lines.append(line); });
    lines.append(QStringLiteral("Projekt gespeichert: ") + projectFilePath(project.outputFilePath));
    return lines;
  });
}

// A running delay is not restarted; otherwise a steadily dragged slider would put off the save
// until it stops. Changes at 0, 100 and 400 ms give one save at about 500 ms, holding the state of
// 400 ms.
void VideoProcessor::saveInBackground(const MiravelProject &project) {
  unsavedProject_ = project;
  if (!projectSaveDelay_.isActive()) {
    projectSaveDelay_.start();
  }
}

void VideoProcessor::writeUnsavedProject() {
  projectSaveDelay_.stop();
  if (!unsavedProject_) {
    return;
  }
  // The exchange empties the waiting state as it moves into the work, so a second call finds
  // nothing to write.
  runFileWork([project = *std::exchange(unsavedProject_, std::nullopt)] {
    QStringList lines;
    saveProject(project, [&lines](const QString &line) { lines.append(line); });
    return lines;
  });
}

void VideoProcessor::updateClip(const QUuid &clipId, double segmentStart) {
  changeClip(clipId,
             [segmentStart](MiravelProjectClip &clip) { moveSegmentStart(clip, segmentStart); });
}

void VideoProcessor::switchClip(const QUuid &clipId, const MiravelClipVariant &variant,
                                const RenderSettings &settings) {
  std::int64_t index = 0;
  // Capturing by reference works because changeClip runs the change before it returns. The index
  // is fetched inside, where the clip is at hand.
  const bool switched = changeClip(clipId, [&](MiravelProjectClip &clip) {
    switchToVariant(clip, variant, segmentRule(settings));
    index = clip.index;
  });
  if (switched) {
    appendLog(
        QStringLiteral("Variante gewechselt: Clip %1 -> %2").arg(index).arg(variant.displayName));
  }
}

bool VideoProcessor::changeClip(const QUuid &clipId,
                                const std::function<void(MiravelProjectClip &)> &change) {
  if (!project_) {
    return false;
  }
  // The current project stays untouched until the clip is found, so an unknown id leads to no
  // signal and no save.
  MiravelProject changed = *project_;
  MiravelProjectClip *clip = findClip(changed, clipId);
  if (clip == nullptr) {
    return false;
  }
  change(*clip);
  setProject(changed);
  saveInBackground(changed);
  return true;
}

void VideoProcessor::reorderProject(SortMode sortMode) {
  if (!project_) {
    return;
  }
  MiravelProject reordered = reorderedProject(*project_, sortMode);
  // Marked only when the clips really change places. The flag is not cleared here, and the project
  // is saved in either case.
  if (clipOrder(reordered) != clipOrder(*project_)) {
    reordered.orderChanged = true;
  }
  setProject(reordered);
  saveInBackground(reordered);
}

void VideoProcessor::holdProjectUnsaved(const MiravelProject &project) {
  setProject(project);
}

void VideoProcessor::rerenderProject(const RenderSettings &settings) {
  // The project is tested first, so without one the call ends without a warning.
  if (!project_ || refusedWhileJobRuns()) {
    return;
  }
  clearLogs();
  setWarningText(std::nullopt);
  setProgress(0);
  setProgressText(QStringLiteral("Render aus Projekt"));
  setState(RenderState::running());
  // The sort mode is applied to the project handed to the job; `project_` is not reordered here.
  launchJob({JobKind::rerender, settings, reorderedProject(*project_, settings.sortMode)});
}

void VideoProcessor::confirmProjectAndDeleteCache() {
  if (!project_) {
    return;
  }
  // Copied now, because another project may be current by the time the worker gets to the
  // deletion.
  const QString folder = project_->cacheDirectoryPath;
  writeUnsavedProject();
  runFileWork([folder] {
    // The path comes from a project file, which may come from anywhere: only a folder of the kind
    // this program creates is ever deleted.
    if (!isMiravelWorkingFolder(folder)) {
      return QStringList{QStringLiteral("Render-Cache behalten: ") + folder +
                         QStringLiteral(" (kein von Miravel angelegter Cache-Ordner)")};
    }
    if (!removeTreeSafely(folder)) {
      return QStringList{QStringLiteral("Warnung: Render-Cache konnte nicht vollständig gelöscht "
                                        "werden: ") +
                         folder};
    }
    return QStringList{QStringLiteral("Render-Cache gelöscht: ") + folder};
  });
}

void VideoProcessor::updateProjectFromFolder(const RenderSettings &settings,
                                             const QString &inputFolder) {
  launchProjectUpdate(settings, inputFolder, JobKind::projectUpdate);
}

void VideoProcessor::updateProjectAndRerender(const RenderSettings &settings,
                                              const QString &inputFolder) {
  launchProjectUpdate(settings, inputFolder, JobKind::projectUpdateAndRerender);
}

void VideoProcessor::launchProjectUpdate(const RenderSettings &settings, const QString &inputFolder,
                                         JobKind kind) {
  if (!project_ || refusedWhileJobRuns()) {
    return;
  }
  // The project decides the output file, whatever the settings name. The input folder is made
  // absolute at once, so it does not depend on a later working directory: "Videos" under /home/x
  // becomes /home/x/Videos.
  RenderSettings forUpdate = settings;
  forUpdate.inputFolder = QFileInfo(inputFolder).absoluteFilePath();
  forUpdate.outputFile = project_->outputFilePath;
  setWarningText(std::nullopt);
  setProgress(0);
  setProgressText(QStringLiteral("Neue Videos suchen"));
  setState(RenderState::running());
  launchJob({kind, forUpdate, project_});
}
