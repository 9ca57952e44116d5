#include "pipeline/PlannedFilmRender.h"

#include "job/OutputReplacement.h"
#include "job/WorkingFolders.h"
#include "pipeline/ClipFrames.h"
#include "pipeline/ClipJoining.h"
#include "pipeline/ClipNormalization.h"
#include "pipeline/FinalFilmCheck.h"
#include "pipeline/MusicTrack.h"
#include "pipeline/ProjectFile.h"
#include "pipeline/RenderReport.h"
#include "pipeline/SegmentWindow.h"
#include "sources/MediaProbe.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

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

// A re-render overwrites clips of the stored project: its file follows each clip as it is made,
// so that a render that stops keeps its finished clips and never lists a clip under other shaping
// settings than the ones it was made with. Nothing is written before the first clip is finished:
// a re-render that stops or fails before leaves the file as it was, review changes held unsaved
// included (each cached clip's record tells whether its file is still the one the file lists).
ProjectRecorder projectFileRecorder(JobContext &context, const ProjectFileKeeping &keeping) {
  return [&context, keeping](const MiravelProject &current) {
    if (context.isCancelled()) {
      return;
    }
    MiravelProject stored = current;
    stored.orderChanged = keeping.orderChanged;
    stored.renderSettings = keeping.renderSettings;
    saveProject(
        stored, [&context](const QString &line) { context.appendLog(line); },
        Durability::handedToSystem);
    context.recordProject(stored);
  };
}

void logPlan(JobContext &context, const VideoRenderPlan &plan) {
  if (plan.folderKind == RenderFolderKind::continuedReviewCache) {
    context.appendLog(
        QStringLiteral("Projekt geladen: %1 Clip(s).").arg(plan.project.clips.size()));
  }
  const std::vector<VideoFile> &videos = plan.sources;
  const auto photos = std::count_if(videos.begin(), videos.end(),
                                    [](const VideoFile &video) { return video.isPhoto(); });
  context.appendLog(photos == 0 ? QStringLiteral("%1 Video(s) gefunden.").arg(videos.size())
                                : QStringLiteral("%1 Video(s) und %2 Foto(s) gefunden.")
                                      .arg(std::int64_t(videos.size()) - photos)
                                      .arg(photos));
  context.appendLog(QStringLiteral("Zielauflösung der Zwischenclips: %1x%2")
                        .arg(plan.target.width)
                        .arg(plan.target.height));
  for (const QString &note : plan.notes) {
    context.appendLog(note);
  }
}

} // namespace

RenderOutcome renderPlannedFilm(JobContext &context, const VideoRenderPlan &plan,
                                const ToolPaths &tools) {
  const RenderSettings &settings = plan.settings;
  const QString &outputFile = plan.outputFile;
  const QString &workingFolder = plan.workingFolder;
  const VideoDimensions target = plan.target;
  logPlan(context, plan);
  if (plan.newCacheIdentity) {
    markReviewCache(workingFolder, *plan.newCacheIdentity);
  }

  MiravelProject project = plan.project;
  std::vector<VideoFile> videos = plan.sources;
  std::vector<SkippedSource> skipped = plan.skipped;
  const ClipTools clipTools{tools.ffmpeg, madeClipCheck(tools.ffprobe)};
  ProjectRecorder recordProject;
  std::vector<bool> leftOut(videos.size(), false);
  if (plan.folderKind == RenderFolderKind::continuedReviewCache) {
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
  }
  if (plan.projectFileKeeping) {
    recordProject = projectFileRecorder(context, *plan.projectFileKeeping);
  }

  // A fresh render searches each clip's best segment in that clip's job, beside the making of
  // the others; a re-render keeps the segments its project holds.
  SegmentChooser chooseSegmentOfClip;
  if (plan.searchesSegments) {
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
  // The music is mixed in by the join, under the picture the frame plan gives. The frame plan
  // counts the clips made, without the ones whose sources could not be cut.
  const PlannedFilm film = plannedFilm(clips.size(), settings, target);
  OutputReplacement finishedFilm(outputFile);
  const bool keptForReview = keepsReviewCache(plan.folderKind);
  JoinSound sound{std::nullopt, filmMusic(settings, framesSeconds(film.frames, film.fps))};
  if (plan.clipSound) {
    sound.clipPictureSeconds = film.clipPictureSeconds;
  }
  if (plan.join.kind == FilmJoinKind::crossfades) {
    joinWithCrossfades(context,
                       CrossfadeFilm{.clips = clips,
                                     .targetDimensions = target,
                                     .outputFile = finishedFilm.partialPath(),
                                     .workingFolder = workingFolder,
                                     .piecesKeptForReview = keptForReview,
                                     .sound = sound},
                       settings, JoinTools{tools.ffmpeg, clipTools.checkClip});
  } else {
    concatenate(context, clips, finishedFilm.partialPath(), tools.ffmpeg, workingFolder, sound);
  }
  const std::optional<AudioStreamFacts> filmSound = checkFinishedFilm(
      context, tools.ffprobe, finishedFilm.partialPath(), film, plan.join.finalCheckStep);
  QString keptFolder = workingFolder;
  if (plan.folderKind == RenderFolderKind::stagedReviewCache) {
    keptFolder = installStagedReviewCache(workingFolder, outputFile);
    project = projectInCache(std::move(project), keptFolder);
    context.appendLog(QStringLiteral("Render-Cache: ") + keptFolder);
  }
  finishedFilm.commit();

  const QString report =
      writeRenderReport(context, settings, outputFile, target, project, skipped, filmSound);
  context.appendLog(QStringLiteral("Render-Protokoll: ") + report);

  saveProject(project, [&context](const QString &line) { context.appendLog(line); });
  context.appendLog(QStringLiteral("Projektdatei: ") + projectFilePath(outputFile));

  if (settings.keepIntermediateClips || keptForReview) {
    cleanupTransformFiles(keptFolder);
  } else {
    removeTreeSafely(workingFolder);
  }
  return RenderOutcome{outputFile, project};
}
