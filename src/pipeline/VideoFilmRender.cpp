#include "pipeline/VideoFilmRender.h"

#include "job/EncoderFallback.h"
#include "job/OutputReplacement.h"
#include "job/WorkingFolders.h"
#include "model/ClipShapingSettings.h"
#include "model/ReviewEdits.h"
#include "pipeline/CapabilityRules.h"
#include "pipeline/ClipFrames.h"
#include "pipeline/ClipJoining.h"
#include "pipeline/ClipNormalization.h"
#include "pipeline/FinalFilmCheck.h"
#include "pipeline/InTurnLog.h"
#include "pipeline/MusicTrack.h"
#include "pipeline/ProjectFile.h"
#include "pipeline/ProjectOperations.h"
#include "pipeline/RenderReport.h"
#include "pipeline/SegmentWindow.h"
#include "settings/PersistedRenderSettings.h"
#include "sources/MediaProbe.h"
#include "sources/VideoDiscovery.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

std::vector<VideoFile> videosOfProject(const MiravelProject &project) {
  std::vector<VideoFile> videos;
  videos.reserve(project.clips.size());
  for (const MiravelProjectClip &clip : project.clips) {
    videos.push_back(VideoFile{QUuid::createUuid(), clip.sourcePath, clip.duration, clip.width,
                               clip.height,
                               clip.variants.value_or(std::vector<MiravelClipVariant>{}),
                               std::nullopt, projectClipCaptureDate(clip)});
  }
  return videos;
}

// The source whose size a film of the original size takes: the first video, as films without
// photos always did; the first photo only when there is no video.
const VideoFile &sizeGivingSource(const std::vector<VideoFile> &videos) {
  const auto video = std::find_if(videos.begin(), videos.end(),
                                  [](const VideoFile &source) { return !source.isPhoto(); });
  return video == videos.end() ? videos.front() : *video;
}

MiravelProject freshProject(JobContext &context, const std::vector<VideoFile> &videos,
                            const RenderSettings &settings, const QString &outputFile,
                            const QString &workingFolder, VideoDimensions target) {
  MiravelProject project;
  project.outputFilePath = outputFile;
  project.inputFolderPath = QFileInfo(*settings.inputFolder).absoluteFilePath();
  project.cacheDirectoryPath = workingFolder;
  project.targetWidth = target.width;
  project.targetHeight = target.height;
  const int total = int(videos.size());
  for (int i = 0; i < total; ++i) {
    context.checkCancellation();
    const VideoFile &video = videos[std::size_t(i)];
    const double segmentLength = std::min(video.duration, settings.segmentLength);
    MiravelProjectClip clip = projectClipOfSource(video);
    clip.index = i + 1;
    // Until the clip's own job has searched for its best segment, where no search would put it.
    clip.segmentStart = fallbackSegmentStart(video.duration, segmentLength, segmentRule(settings));
    clip.segmentLength = segmentLength;
    clip.normalizedClipPath =
        QDir(workingFolder)
            .filePath(QStringLiteral("clip_%1.mp4").arg(i + 1, 4, 10, QLatin1Char('0')));
    clip.needsRender = true;
    if (!video.variants.empty()) {
      clip.variants = video.variants;
    }
    project.clips.push_back(std::move(clip));
  }
  project.clipSettings = clipShapingSettings(settings, target);
  return project;
}

// A re-render starts from the loaded project: clips are re-based into the working folder, and
// clips made with other shaping settings (frame rate, size, encoder, ...) cannot be joined with
// new ones by stream copy, so then every clip is rendered again.
MiravelProject projectForRerender(JobContext &context, MiravelProject project,
                                  const RenderSettings &settings, const QString &workingFolder,
                                  VideoDimensions target) {
  const QJsonObject shaping = clipShapingSettings(settings, target);
  const bool shapingChanged = project.clipSettings && *project.clipSettings != shaping;
  if (shapingChanged) {
    context.appendLog(QStringLiteral(
        "Hinweis: Die Clip-Einstellungen haben sich geändert, alle Clips werden neu gerendert."));
  }
  const bool foreignCache = !reviewCacheBelongsTo(project, workingFolder);
  if (foreignCache) {
    context.appendLog(QStringLiteral("Hinweis: Der Render-Cache enthält die Clips eines anderen "
                                     "Renders, alle Clips werden neu gerendert."));
  }
  const bool remakeAll = shapingChanged || foreignCache;
  // From here on the cache holds this project's clips, or none that it takes for its own. A
  // project and cache of an earlier version stay as they are: both without identity still match.
  if (foreignCache) {
    project.cacheIdentity = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    markReviewCache(workingFolder, *project.cacheIdentity);
  }
  int renumbered = 0;
  for (MiravelProjectClip &clip : project.clips) {
    const QString rebased = rebasedClipPath(clip, workingFolder);
    if (remakeAll || rebased != clip.normalizedClipPath) {
      clip.needsRender = true;
    }
    // A re-sort or newly inserted clips give clips other numbers than the ones their files show.
    if (settings.burnInClipNumbers && !clip.needsRender) {
      if (numberShownInClipFile(clip) == clip.index) {
        clip.burntInClipNumber = clip.index;
      } else {
        clip.needsRender = true;
        ++renumbered;
      }
    }
    clip.normalizedClipPath = rebased;
  }
  if (renumbered > 0) {
    context.appendLog(
        QStringLiteral("Hinweis: %1 Clips haben eine neue Clipnummer und werden neu gerendert.")
            .arg(renumbered));
  }
  project.cacheDirectoryPath = workingFolder;
  project.targetWidth = target.width;
  project.targetHeight = target.height;
  project.clipSettings = shaping;
  // This render joins the clips in their current order.
  project.orderChanged.reset();
  return project;
}

// The sources of a re-render's clips that are made again, and which of them cannot be read.
struct ProbedSources {
  std::vector<bool> leftOut;
  std::vector<SkippedSource> skipped;
  std::optional<VideoProcessingError> firstFailure;
};

// A project records of each source only its duration and size; a clip made again also needs the
// rest of what the probe finds (colour, pixel shape, sound), and its source may have been
// switched to another take since. A source that has gone or can no longer be read is left out
// as a fresh render leaves it out; its clip stays in the project, still to be rendered.
ProbedSources probeSourcesToRender(JobContext &context, std::vector<VideoFile> &videos,
                                   const MiravelProject &project, const QString &ffprobe) {
  ProbedSources probed;
  probed.leftOut.assign(videos.size(), false);
  for (std::size_t i = 0; i < videos.size() && i < project.clips.size(); ++i) {
    if (clipCanBeReused(project.clips[i])) {
      continue;
    }
    // A photo is read again when its clip is made; only a video needs its probe.
    if (videos[i].isPhoto()) {
      continue;
    }
    std::optional<VideoProcessingError> failure;
    try {
      videos[i].facts = probeMedia(context, ffprobe, videos[i].path);
    } catch (const VideoProcessingError &error) {
      if (!sourceSkipReason(error)) {
        throw;
      }
      failure = error;
    }
    if (!failure && !videos[i].facts->video) {
      failure = VideoProcessingError::noVideoStream(videos[i].path);
    }
    if (failure) {
      skipSource(context, probed.skipped, {videos[i].path, *sourceSkipReason(*failure)});
      probed.leftOut[i] = true;
      probed.firstFailure = probed.firstFailure.value_or(*failure);
    }
  }
  return probed;
}

// Where the clips of one render are made.
struct ClipMakingPlace {
  const RenderSettings &settings;
  VideoDimensions target;
  const ClipTools &tools;
  const QString &workingFolder;
  // Places the segments of a fresh render's clips; none keeps the project's.
  const SegmentChooser &chooseSegment;
};

// Normalises the clips that are not left out; the records of the others stay as they were, and
// every project handed to `recordProject` holds them too.
NormalizedClips normalizeAllBut(JobContext &context, const std::vector<VideoFile> &videos,
                                MiravelProject &project, const std::vector<bool> &leftOut,
                                const ClipMakingPlace &place,
                                const ProjectRecorder &recordProject) {
  if (std::find(leftOut.begin(), leftOut.end(), true) == leftOut.end()) {
    return normalizeVideos(context, videos, project, place.settings, place.target, place.tools,
                           place.workingFolder, &FaceCropAnalyzer::detectCrop, recordProject,
                           place.chooseSegment);
  }
  std::vector<VideoFile> kept;
  MiravelProject part = project;
  part.clips.clear();
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < videos.size(); ++i) {
    if (!leftOut[i]) {
      kept.push_back(videos[i]);
      part.clips.push_back(project.clips[i]);
      positions.push_back(i);
    }
  }
  const auto whole = [&project, &positions](const MiravelProject &made) {
    MiravelProject merged = project;
    for (std::size_t k = 0; k < positions.size(); ++k) {
      merged.clips[positions[k]] = made.clips[k];
    }
    return merged;
  };
  ProjectRecorder recordWhole;
  if (recordProject) {
    recordWhole = [&](const MiravelProject &made) { recordProject(whole(made)); };
  }
  SegmentChooser chooseKept;
  if (place.chooseSegment) {
    chooseKept = [&](JobContext &clipContext, std::size_t k) {
      return place.chooseSegment(clipContext, positions[k]);
    };
  }
  NormalizedClips normalized =
      normalizeVideos(context, kept, part, place.settings, place.target, place.tools,
                      place.workingFolder, &FaceCropAnalyzer::detectCrop, recordWhole, chooseKept);
  project = whole(part);
  return normalized;
}

// The analyses of the clips decode frames on every core at once, and the allocator keeps what
// they freed in each worker's own pool: without handing it back the render holds the memory of
// its busiest moment through the whole join (30 phone clips on 7 cores: 700 MB resident in the
// join, 414 MB once handed back; in use are 195 MB).
void releaseFreedMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

} // namespace

QString rebasedClipPath(const MiravelProjectClip &clip, const QString &workingFolder) {
  static const QRegularExpression clipName(QStringLiteral("^clip_\\d{4,}\\.mp4$"));
  const QString name = QFileInfo(clip.normalizedClipPath).fileName();
  const QString ownName =
      clipName.match(name).hasMatch()
          ? name
          : QStringLiteral("clip_%1.mp4").arg(clip.index, 4, 10, QLatin1Char('0'));
  return QDir(workingFolder).filePath(ownName);
}

MiravelProject projectInCache(MiravelProject project, const QString &cacheFolder) {
  project.cacheDirectoryPath = cacheFolder;
  for (MiravelProjectClip &clip : project.clips) {
    clip.normalizedClipPath = rebasedClipPath(clip, cacheFolder);
  }
  return project;
}

RenderOutcome renderVideoFilm(JobContext &context, const RenderSettings &requestedSettings,
                              const ToolPaths &tools,
                              const std::optional<MiravelProject> &existingProject) {
  RenderSettings settings = requestedSettings;
  const QString outputFile = QFileInfo(*settings.outputFile).absoluteFilePath();
  applyVideoCapabilityRules(context, settings, tools.ffmpeg);
  applyEncoderFallback(context, settings, tools.ffmpeg);

  const QString inputFolder = QFileInfo(*settings.inputFolder).absoluteFilePath();
  const bool keepsReviewCache = settings.keepRenderCacheForReview || existingProject.has_value();

  if (existingProject && existingProject->clips.empty()) {
    throw VideoProcessingError::noVideosFound();
  }
  if (settings.musicFile) {
    settings.musicFile = QFileInfo(*settings.musicFile).absoluteFilePath();
    requireReadableMusic(context, tools.ffprobe, *settings.musicFile);
  }

  // Found videos come first: a render that has nothing to render leaves an earlier review cache
  // as it was.
  std::vector<VideoFile> videos;
  std::vector<SkippedSource> skipped;
  if (existingProject) {
    videos = videosOfProject(*existingProject);
  } else {
    DiscoveredVideos discovered =
        discoverVideos(context, inputFolder, settings.sortMode, settings.duplicateClipSelection,
                       tools.ffprobe, outputFile, sourceKinds(settings));
    videos = std::move(discovered.videos);
    skipped = std::move(discovered.skipped);
  }

  // A fresh render fills a cache of its own beside the earlier review's, which stays whole until
  // the new film is done: stopped or failed, the earlier project still finds its own clips.
  std::optional<StagedReviewCache> stagedCache;
  QString workingFolder;
  WorkingFolderUse folderUse = WorkingFolderUse::scratch;
  if (existingProject) {
    workingFolder = prepareReviewCache(outputFile);
    folderUse = WorkingFolderUse::continuedCache;
  } else if (keepsReviewCache) {
    stagedCache = stageReviewCache(outputFile);
    workingFolder = stagedCache->folder;
  } else {
    workingFolder =
        createWorkingFolder(settings.keepIntermediateClips ? WorkingFolderKind::keptForTheUser
                                                           : WorkingFolderKind::scratch,
                            outputFile);
    if (settings.keepIntermediateClips) {
      folderUse = WorkingFolderUse::keptByThisJob;
    }
  }
  context.setWorkingFolder(workingFolder, folderUse);
  context.appendLog(QStringLiteral("Temporärer Ordner: ") + workingFolder);
  if (existingProject) {
    context.appendLog(
        QStringLiteral("Projekt geladen: %1 Clip(s).").arg(existingProject->clips.size()));
  }
  const auto photos = std::count_if(videos.begin(), videos.end(),
                                    [](const VideoFile &video) { return video.isPhoto(); });
  context.appendLog(photos == 0 ? QStringLiteral("%1 Video(s) gefunden.").arg(videos.size())
                                : QStringLiteral("%1 Video(s) und %2 Foto(s) gefunden.")
                                      .arg(std::int64_t(videos.size()) - photos)
                                      .arg(photos));

  const VideoFile &firstSource = sizeGivingSource(videos);
  const VideoDimensions target =
      targetDimensions(settings.outputFormat, settings.renderMode,
                       VideoDimensions{firstSource.width, firstSource.height});
  context.appendLog(QStringLiteral("Zielauflösung der Zwischenclips: %1x%2")
                        .arg(target.width)
                        .arg(target.height));

  MiravelProject project =
      existingProject
          ? projectForRerender(context, *existingProject, settings, workingFolder, target)
          : freshProject(context, videos, settings, outputFile, workingFolder, target);
  if (stagedCache) {
    project.cacheIdentity = stagedCache->identity;
  }
  project.renderSettings = persistedSettingsObject(requestedSettings);
  const ClipTools clipTools{tools.ffmpeg, madeClipCheck(tools.ffprobe)};
  ProjectRecorder recordProject;
  std::vector<bool> leftOut(videos.size(), false);
  if (existingProject) {
    // A cached clip is reused only whole: one cut short or broken is made again.
    remakeIncompleteCachedClips(context, project, settings, target, clipTools.checkClip);
    ProbedSources probed = probeSourcesToRender(context, videos, project, tools.ffprobe);
    // Only a film without any usable source fails, with the first source's own error.
    if (probed.firstFailure &&
        std::find(probed.leftOut.begin(), probed.leftOut.end(), false) == probed.leftOut.end()) {
      throw *probed.firstFailure;
    }
    leftOut = std::move(probed.leftOut);
    skipped = std::move(probed.skipped);
    // A re-render overwrites clips of the stored project: its file follows each clip as it is
    // made, so that a render that stops keeps its finished clips and never lists a clip under
    // other shaping settings than the ones it was made with. Nothing is written before the first
    // clip is finished: a re-render that stops or fails before leaves the file as it was, review
    // changes held unsaved included (each cached clip's record tells whether its file is still
    // the one the file lists).
    recordProject = [&context, orderChanged = existingProject->orderChanged,
                     renderSettings =
                         existingProject->renderSettings](const MiravelProject &current) {
      if (context.isCancelled()) {
        return;
      }
      MiravelProject stored = current;
      // Only a joined film settles the order and the settings it was made with.
      stored.orderChanged = orderChanged;
      stored.renderSettings = renderSettings;
      saveProject(
          stored, [&context](const QString &line) { context.appendLog(line); },
          Durability::handedToSystem);
      context.recordProject(stored);
    };
  }

  // A fresh render searches each clip's best segment in that clip's job, beside the making of
  // the others; a re-render keeps the segments its project holds.
  SegmentChooser chooseSegmentOfClip;
  if (!existingProject && settings.bestSegmentDetectionEnabled) {
    chooseSegmentOfClip = [&](JobContext &clipContext, std::size_t i) {
      const VideoFile &video = videos[i];
      // A still has no segment to choose.
      if (video.isPhoto()) {
        return SegmentChoice{project.clips[i].segmentStart, {}, {}};
      }
      return chooseSegment(clipContext, video, std::min(video.duration, settings.segmentLength),
                           settings, int(i) + 1, int(videos.size()));
    };
  }
  NormalizedClips normalized = normalizeAllBut(
      context, videos, project, leftOut,
      ClipMakingPlace{settings, target, clipTools, workingFolder, chooseSegmentOfClip},
      recordProject);
  releaseFreedMemory();
  const QStringList &clips = normalized.clipFiles;
  skipped.insert(skipped.end(), normalized.skipped.begin(), normalized.skipped.end());
  if (!skipped.empty()) {
    context.setWarningText(skippedSourcesWarning(skipped.size()));
  }

  // The join writes into a partial file of its own; only a checked film takes the output's place.
  // The music is mixed in by the join, under the picture the frame plan gives.
  const PlannedFilm plan = plannedFilm(clips.size(), settings, target);
  OutputReplacement finishedFilm(outputFile);
  const bool crossfaded = settings.transitionLength > 0;
  JoinSound sound{std::nullopt, filmMusic(settings, framesSeconds(plan.frames, plan.fps))};
  if (!settings.removeAudio) {
    sound.clipPictureSeconds = plan.clipPictureSeconds;
  }
  if (crossfaded) {
    joinWithCrossfades(context,
                       CrossfadeFilm{.clips = clips,
                                     .targetDimensions = target,
                                     .outputFile = finishedFilm.partialPath(),
                                     .workingFolder = workingFolder,
                                     .piecesKeptForReview = keepsReviewCache,
                                     .sound = sound},
                       settings, JoinTools{tools.ffmpeg, clipTools.checkClip});
  } else {
    concatenate(context, clips, finishedFilm.partialPath(), tools.ffmpeg, workingFolder, sound);
  }
  const std::optional<AudioStreamFacts> filmSound =
      checkFinishedFilm(context, tools.ffprobe, finishedFilm.partialPath(), plan,
                        crossfaded ? QStringLiteral("Xfade Verbinden") : QStringLiteral("Concat"));
  QString keptFolder = workingFolder;
  if (stagedCache) {
    keptFolder = installStagedReviewCache(stagedCache->folder, outputFile);
    project = projectInCache(std::move(project), keptFolder);
    context.appendLog(QStringLiteral("Render-Cache: ") + keptFolder);
  }
  finishedFilm.commit();

  const QString report =
      writeRenderReport(context, settings, outputFile, target, project, skipped, filmSound);
  context.appendLog(QStringLiteral("Render-Protokoll: ") + report);

  saveProject(project, [&context](const QString &line) { context.appendLog(line); });
  context.appendLog(QStringLiteral("Projektdatei: ") + projectFilePath(outputFile));

  if (settings.keepIntermediateClips || keepsReviewCache) {
    cleanupTransformFiles(keptFolder);
  } else {
    removeTreeSafely(workingFolder);
  }
  return RenderOutcome{outputFile, project};
}
