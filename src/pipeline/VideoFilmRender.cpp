#include "pipeline/VideoFilmRender.h"

#include "job/EncoderFallback.h"
#include "job/WorkingFolders.h"
#include "pipeline/CapabilityRules.h"
#include "pipeline/MusicTrack.h"
#include "pipeline/PlannedFilmRender.h"
#include "settings/PersistedRenderSettings.h"
#include "sources/VideoDiscovery.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>
#include <QUuid>

namespace {

WorkingFolderUse workingFolderUse(RenderFolderKind kind) {
  switch (kind) {
  case RenderFolderKind::continuedReviewCache:
    return WorkingFolderUse::continuedCache;
  case RenderFolderKind::keptForTheUser:
    return WorkingFolderUse::keptByThisJob;
  // A staged cache is no use to anyone before it is installed.
  case RenderFolderKind::stagedReviewCache:
  case RenderFolderKind::scratch:
    return WorkingFolderUse::scratch;
  }
  Q_UNREACHABLE();
}

// The job removes the folder again as its kind asks should the render not finish.
void useWorkingFolder(JobContext &context, RenderFolderKind kind, const QString &folder) {
  context.setWorkingFolder(folder, workingFolderUse(kind));
  context.appendLog(QStringLiteral("Temporärer Ordner: ") + folder);
}

// Found videos come first: a render that has nothing to render leaves an earlier review cache as
// it was. A fresh render fills a cache of its own beside the earlier review's, which stays whole
// until the new film is done: stopped or failed, the earlier project still finds its own clips.
VideoRenderPlan freshRenderPlan(JobContext &context, const RenderSettings &settings,
                                const RenderSettings &requestedSettings, const ToolPaths &tools) {
  FreshRenderInputs inputs;
  inputs.settings = settings;
  inputs.requestedSettings = persistedSettingsObject(requestedSettings);
  inputs.outputFile = QFileInfo(*settings.outputFile).absoluteFilePath();
  inputs.inputFolder = QFileInfo(*settings.inputFolder).absoluteFilePath();
  DiscoveredVideos discovered = discoverVideos(context, inputs.inputFolder, settings.sortMode,
                                               settings.duplicateClipSelection, tools.ffprobe,
                                               inputs.outputFile, sourceKinds(settings));
  inputs.sources = std::move(discovered.videos);
  inputs.skipped = std::move(discovered.skipped);
  const RenderFolderKind kind = renderFolderKind(settings, false);
  if (kind == RenderFolderKind::stagedReviewCache) {
    const StagedReviewCache staged = stageReviewCache(inputs.outputFile);
    inputs.workingFolder = staged.folder;
    inputs.cacheIdentity = staged.identity;
  } else {
    inputs.workingFolder = createWorkingFolder(kind == RenderFolderKind::keptForTheUser
                                                   ? WorkingFolderKind::keptForTheUser
                                                   : WorkingFolderKind::scratch,
                                               inputs.outputFile);
  }
  useWorkingFolder(context, kind, inputs.workingFolder);
  return planFreshRender(inputs);
}

ReviewCacheContents reviewCacheContents(const MiravelProject &project, const QString &folder) {
  ReviewCacheContents contents{reviewCacheIdentity(folder), {}};
  for (const MiravelProjectClip &clip : project.clips) {
    const QString file = rebasedClipPath(clip, folder);
    if (QFileInfo(file).isFile()) {
      contents.clipFiles.insert(file);
    }
  }
  return contents;
}

VideoRenderPlan rerenderPlan(JobContext &context, const RenderSettings &settings,
                             const RenderSettings &requestedSettings,
                             const MiravelProject &project) {
  RerenderInputs inputs;
  inputs.settings = settings;
  inputs.requestedSettings = persistedSettingsObject(requestedSettings);
  inputs.outputFile = QFileInfo(*settings.outputFile).absoluteFilePath();
  inputs.project = project;
  inputs.cacheFolder = prepareReviewCache(inputs.outputFile);
  useWorkingFolder(context, RenderFolderKind::continuedReviewCache, inputs.cacheFolder);
  inputs.cache = reviewCacheContents(project, inputs.cacheFolder);
  inputs.freshCacheIdentity = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  return planRerender(inputs);
}

} // namespace

RenderOutcome renderVideoFilm(JobContext &context, const RenderSettings &requestedSettings,
                              const ToolPaths &tools,
                              const std::optional<MiravelProject> &existingProject) {
  RenderSettings settings = requestedSettings;
  applyVideoCapabilityRules(context, settings, tools.ffmpeg);
  applyEncoderFallback(context, settings, tools.ffmpeg);
  if (existingProject && existingProject->clips.empty()) {
    throw VideoProcessingError::noVideosFound();
  }
  if (settings.musicFile) {
    settings.musicFile = QFileInfo(*settings.musicFile).absoluteFilePath();
    requireReadableMusic(context, tools.ffprobe, *settings.musicFile);
  }
  const VideoRenderPlan plan =
      existingProject ? rerenderPlan(context, settings, requestedSettings, *existingProject)
                      : freshRenderPlan(context, settings, requestedSettings, tools);
  return renderPlannedFilm(context, plan, tools);
}
