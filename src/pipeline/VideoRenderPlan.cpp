/*
 * Works out what a render has to do before it is carried out: the target size, the clip files,
 * which clips are made or reused, and which crossfade pieces are made anew. planFreshRender builds
 * a new project and has each clip made; planRerender starts from a loaded project and marks the
 * clips whose files no longer fit. Both hand the resulting clip work to plannedJoin. Which clip
 * files exist is passed in as a set of paths, so clipWorkOf has to run after the project has its
 * final paths.
 */
#include "pipeline/VideoRenderPlan.h"

#include "model/ClipShapingSettings.h"
#include "model/ReviewEdits.h"
#include "model/SegmentRule.h"
#include "sources/VideoDiscovery.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace {

// The source whose size a film of the original size takes: the first video, as films without
// photos always did; the first photo only when there is no video.
const VideoFile &sizeGivingSource(const std::vector<VideoFile> &videos) {
  // The list must not be empty, since front() is the fallback. With a photo, a video and another
  // video, the first video gives the size; with photos alone, the first photo does.
  const auto video = std::find_if(videos.begin(), videos.end(),
                                  [](const VideoFile &source) { return !source.isPhoto(); });
  return video == videos.end() ? videos.front() : *video;
}

VideoDimensions clipSize(const RenderSettings &settings, const std::vector<VideoFile> &sources) {
  const VideoFile &first = sizeGivingSource(sources);
  return targetDimensions(settings.outputFormat, settings.renderMode,
                          VideoDimensions{first.width, first.height});
}

QString clipFileName(std::int64_t number) {
  // Pads to at least four digits and never cuts: 7 gives clip_0007.mp4 and 12345 gives
  // clip_12345.mp4. The pattern in rebasedClipPath has to accept the same names.
  return QStringLiteral("clip_%1.mp4").arg(number, 4, 10, QLatin1Char('0'));
}

// What every plan takes from its settings alone.
VideoRenderPlan planOfSettings(const RenderSettings &settings, const QString &outputFile,
                               RenderFolderKind folderKind, const QString &workingFolder) {
  VideoRenderPlan plan;
  plan.settings = settings;
  plan.outputFile = outputFile;
  plan.folderKind = folderKind;
  plan.workingFolder = workingFolder;
  plan.clipSound = !settings.removeAudio;
  return plan;
}

} // namespace

// The first match wins: continuing a project outranks both settings, and keeping the cache for
// review outranks keeping the intermediate clips.
RenderFolderKind renderFolderKind(const RenderSettings &settings, bool continuesProject) {
  if (continuesProject) {
    return RenderFolderKind::continuedReviewCache;
  }
  if (settings.keepRenderCacheForReview) {
    return RenderFolderKind::stagedReviewCache;
  }
  return settings.keepIntermediateClips ? RenderFolderKind::keptForTheUser
                                        : RenderFolderKind::scratch;
}

bool keepsReviewCache(RenderFolderKind kind) {
  return kind == RenderFolderKind::stagedReviewCache ||
         kind == RenderFolderKind::continuedReviewCache;
}

// Returns one source for each clip in the project's order, so index i means the same clip in both
// lists. The ids are new on each call and cannot be used to match sources between calls.
std::vector<VideoFile> sourcesOfProject(const MiravelProject &project) {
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

VideoRenderPlan planFreshRender(const FreshRenderInputs &inputs) {
  const RenderSettings &settings = inputs.settings;
  VideoRenderPlan plan = planOfSettings(settings, inputs.outputFile,
                                        renderFolderKind(settings, false), inputs.workingFolder);
  plan.sources = inputs.sources;
  plan.skipped = inputs.skipped;
  plan.target = clipSize(settings, inputs.sources);
  plan.searchesSegments = settings.bestSegmentDetectionEnabled;

  MiravelProject &project = plan.project;
  project.outputFilePath = inputs.outputFile;
  project.inputFolderPath = inputs.inputFolder;
  project.cacheDirectoryPath = inputs.workingFolder;
  project.targetWidth = plan.target.width;
  project.targetHeight = plan.target.height;
  for (std::size_t i = 0; i < inputs.sources.size(); ++i) {
    const VideoFile &video = inputs.sources[i];
    // A source shorter than the wanted segment is used whole: a 3 second video with a segment
    // length of 5 gives 3.
    const double segmentLength = std::min(video.duration, settings.segmentLength);
    MiravelProjectClip clip = projectClipOfSource(video);
    // Clip numbers start at 1, so the first source becomes clip_0001.mp4.
    clip.index = std::int64_t(i) + 1;
    // Until the clip's own job has searched for its best segment, where no search would put it.
    clip.segmentStart = fallbackSegmentStart(video.duration, segmentLength, segmentRule(settings));
    clip.segmentLength = segmentLength;
    clip.normalizedClipPath = QDir(inputs.workingFolder).filePath(clipFileName(clip.index));
    clip.needsRender = true;
    if (!video.variants.empty()) {
      clip.variants = video.variants;
    }
    project.clips.push_back(std::move(clip));
  }
  project.clipSettings = clipShapingSettings(settings, plan.target);
  project.cacheIdentity = inputs.cacheIdentity;
  // The project records the settings as requested, while the plan itself goes by inputs.settings.
  project.renderSettings = inputs.requestedSettings;

  // Nothing exists yet, so each clip has to be made. plannedJoin then lists each crossfade piece
  // as well, whether or not the folder is kept.
  plan.clipWork.assign(project.clips.size(), ClipWork::make);
  plan.join = plannedJoin(plan.clipWork, settings, keepsReviewCache(plan.folderKind));
  return plan;
}

// Clips made with other shaping settings (frame rate, size, encoder, ...) cannot be joined with
// new ones by stream copy, so then every clip is rendered again.
VideoRenderPlan planRerender(const RerenderInputs &inputs) {
  const RenderSettings &settings = inputs.settings;
  VideoRenderPlan plan = planOfSettings(settings, inputs.outputFile,
                                        RenderFolderKind::continuedReviewCache, inputs.cacheFolder);
  plan.sources = sourcesOfProject(inputs.project);
  plan.target = clipSize(settings, plan.sources);
  // Taken from the loaded project before the code below resets orderChanged and replaces
  // renderSettings, so the plan still holds the earlier values.
  plan.projectFileKeeping =
      ProjectFileKeeping{inputs.project.orderChanged, inputs.project.renderSettings};

  MiravelProject project = inputs.project;
  const QJsonObject shaping = clipShapingSettings(settings, plan.target);
  // A project without recorded clip settings counts as unchanged, so its clips are not remade on
  // this ground.
  const bool shapingChanged = project.clipSettings && *project.clipSettings != shaping;
  if (shapingChanged) {
    plan.notes << QStringLiteral(
        "Hinweis: Die Clip-Einstellungen haben sich geändert, alle Clips werden neu gerendert.");
  }
  const bool foreignCache = inputs.cache.identity != project.cacheIdentity;
  if (foreignCache) {
    plan.notes << QStringLiteral("Hinweis: Der Render-Cache enthält die Clips eines anderen "
                                 "Renders, alle Clips werden neu gerendert.");
  }
  const bool remakeAll = shapingChanged || foreignCache;
  // From here on the cache holds this project's clips, or none that it takes for its own. A
  // project and cache of an earlier version stay as they are: both without identity still match.
  if (foreignCache) {
    project.cacheIdentity = inputs.freshCacheIdentity;
    plan.newCacheIdentity = inputs.freshCacheIdentity;
  }
  int renumbered = 0;
  for (MiravelProjectClip &clip : project.clips) {
    // Compared with the stored path before that is overwritten below. A clip whose file would now
    // lie elsewhere, for example after the cache folder moved, is rendered again.
    const QString rebased = rebasedClipPath(clip, inputs.cacheFolder);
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
    plan.notes << QStringLiteral(
                      "Hinweis: %1 Clips haben eine neue Clipnummer und werden neu gerendert.")
                      .arg(renumbered);
  }
  project.cacheDirectoryPath = inputs.cacheFolder;
  project.targetWidth = plan.target.width;
  project.targetHeight = plan.target.height;
  project.clipSettings = shaping;
  // This render joins the clips in their current order.
  project.orderChanged.reset();
  project.renderSettings = inputs.requestedSettings;
  plan.project = std::move(project);

  // Needs the rebased paths and the needsRender marks from the loop above. A clip without a mark
  // is still made when its file is missing from the cache.
  plan.clipWork = clipWorkOf(plan.project, inputs.cache.clipFiles);
  plan.join = plannedJoin(plan.clipWork, settings, true);
  return plan;
}

bool clipIsReusable(const MiravelProjectClip &clip, bool madeFileExists) {
  return !clip.needsRender && madeFileExists;
}

// The paths in clipFiles must be spelled exactly like the clips' paths, since they are compared as
// text; a different spelling of the same file leads to a new render. The result has one entry for
// each clip, in project order.
std::vector<ClipWork> clipWorkOf(const MiravelProject &project, const QSet<QString> &clipFiles) {
  std::vector<ClipWork> work;
  work.reserve(project.clips.size());
  for (const MiravelProjectClip &clip : project.clips) {
    work.push_back(clipIsReusable(clip, clipFiles.contains(clip.normalizedClipPath))
                       ? ClipWork::reuse
                       : ClipWork::make);
  }
  return work;
}

PlannedJoin plannedJoin(const std::vector<ClipWork> &clipWork, const RenderSettings &settings,
                        bool piecesKeptForReview) {
  PlannedJoin join;
  // Without a transition the clips are simply joined, and remadePieces stays empty.
  if (settings.transitionLength <= 0) {
    join.kind = FilmJoinKind::concatenation;
    join.finalCheckStep = QStringLiteral("Concat");
    return join;
  }
  join.kind = FilmJoinKind::crossfades;
  join.finalCheckStep = QStringLiteral("Xfade Verbinden");
  // A single clip has nothing to fade and is copied as it is.
  if (clipWork.size() < 2) {
    return join;
  }
  const CrossfadeTimeline timeline =
      crossfadeTimeline(qsizetype(clipWork.size()), settings.targetClipLength,
                        settings.transitionLength, settings.fps);
  for (const CrossfadePiece &piece : planCrossfadePieces(timeline)) {
    // A piece covers clipCount clips from firstClip, counted from 0: with firstClip 2 and
    // clipCount 2 it reads entries 2 and 3 of clipWork. If either is to be made, the piece built
    // from it is out of date.
    const auto first = clipWork.begin() + piece.firstClip;
    const bool readsMadeClip =
        std::find(first, first + piece.clipCount, ClipWork::make) != first + piece.clipCount;
    // A piece is left out only if pieces are kept for review and all its clips are reused; then
    // the one from the earlier render still fits.
    if (!piecesKeptForReview || readsMadeClip) {
      join.remadePieces.push_back(piece);
    }
  }
  return join;
}

// Keeps a file name of the clip_ pattern even when the clip's index has changed, so a re-sorted
// clip still finds its file: /old/clip_0012.mp4 with index 3 becomes /new/clip_0012.mp4. Another
// name, such as holiday.mp4, is replaced by the one for the index, here clip_0003.mp4.
QString rebasedClipPath(const MiravelProjectClip &clip, const QString &workingFolder) {
  static const QRegularExpression clipName(QStringLiteral("^clip_\\d{4,}\\.mp4$"));
  const QString name = QFileInfo(clip.normalizedClipPath).fileName();
  const QString ownName = clipName.match(name).hasMatch() ? name : clipFileName(clip.index);
  return QDir(workingFolder).filePath(ownName);
}

// Works on its own copy of the project and changes only paths. Unlike planRerender it does not
// mark moved clips for rendering, so it suits a cache whose files have moved along with it.
MiravelProject projectInCache(MiravelProject project, const QString &cacheFolder) {
  project.cacheDirectoryPath = cacheFolder;
  for (MiravelProjectClip &clip : project.clips) {
    clip.normalizedClipPath = rebasedClipPath(clip, cacheFolder);
  }
  return project;
}
