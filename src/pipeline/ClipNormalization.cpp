#include "pipeline/ClipNormalization.h"

#include "pipeline/CachedClipTrust.h"
#include "pipeline/ClipBudget.h"
#include "pipeline/ClipFrames.h"
#include "pipeline/CrossfadePlan.h"
#include "pipeline/FaceLockClip.h"
#include "pipeline/FilmSound.h"

#include "job/EncoderArguments.h"
#include "job/FFmpegStep.h"
#include "job/FileIdentityReading.h"
#include "job/WholeNumbers.h"
#include "pipeline/ClipCaption.h"
#include "pipeline/ClipSound.h"
#include "pipeline/InTurnLog.h"
#include "pipeline/NormalizationFilter.h"
#include "pipeline/PhotoClip.h"
#include "pipeline/Stabilization.h"
#include "pipeline/StabilizationFilter.h"
#include "pipeline/StabilizationWorkingSize.h"
#include "pipeline/StillCamera.h"
#include "pipeline/VideoRenderPlan.h"
#include "tools/FileNames.h"
#include "tools/NumberFormat.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <exception>
#include <mutex>

namespace {

// What one clip is cut from and stretched to.
struct ClipTiming {
  double segmentStart = 0;
  double segmentLength = 0;
  double targetLength = 0;
  double speedFactor = 1;
  // The clip's frames and its sound's samples, the same for every clip of the render.
  std::int64_t frameCount = 0;
  std::int64_t soundSamples = 0;
  // How long the clip holds its last frame because the source's picture ends before the segment
  // does, in seconds of the clip; zero when the picture reaches the segment's end.
  double heldSeconds = 0;
};

// Where the source's picture ends, in seconds from the file's start as ffmpeg's input seeking
// counts them: the container's length when the probe states none of the picture's own.
double pictureEndSeconds(const VideoFile &video) {
  if (video.facts && video.facts->video && video.facts->video->endSeconds) {
    return *video.facts->video->endSeconds;
  }
  return video.duration;
}

// The face analysis reads a photo's still as a picture of this length, every time the same frame.
constexpr double stillAnalysisSeconds = 1;

ClipTiming clipTiming(const MiravelProjectClip &clip, const VideoFile &video,
                      const RenderSettings &settings) {
  ClipTiming timing;
  if (video.isPhoto()) {
    // A still is held for the whole clip: nothing to cut, nothing to speed up.
    timing.targetLength = settings.targetClipLength;
    timing.frameCount = clipFrameCount(timing.targetLength, settings.fps);
    timing.soundSamples = soundSamples(framesSeconds(timing.frameCount, settings.fps));
    return timing;
  }
  timing.segmentLength = clip.segmentLength;
  // A stored start beyond the last whole segment is pulled back so the segment ends with the
  // picture, which may end before the sound does.
  const double pictureEnd = pictureEndSeconds(video);
  timing.segmentStart =
      std::min(clip.segmentStart, std::max(pictureEnd - timing.segmentLength, 0.0));
  timing.targetLength = settings.targetClipLength;
  timing.speedFactor = std::max(timing.segmentLength / timing.targetLength, 0.0001);
  timing.frameCount = clipFrameCount(timing.targetLength, settings.fps);
  timing.soundSamples = soundSamples(framesSeconds(timing.frameCount, settings.fps));
  // Within a frame of the clip the frame-rate filter's rounding decides, not a short picture.
  const double missingSeconds =
      (timing.segmentStart + timing.segmentLength - pictureEnd) / timing.speedFactor;
  if (missingSeconds > 1.0 / double(settings.fps)) {
    timing.heldSeconds = missingSeconds;
  }
  return timing;
}

// Position 7 with the stem "segment" and the suffix "mp4" gives segment_0007.mp4; the pattern
// supplies the dot. The position keeps the files of clips made at the same time apart.
QString numberedFile(const QString &folder, const QString &stem, int position,
                     const QString &suffix) {
  return QDir(folder).filePath(
      stem + QStringLiteral("_%1.").arg(position, 4, 10, QLatin1Char('0')) + suffix);
}

// The path must stay last, since ffmpeg applies output options to the file named after them.
// +faststart puts the MP4 index at the front of the file.
QStringList encodedOutput(const QStringList &encoder, const QString &output) {
  return encoder + QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart"), output};
}

QStringList segmentCutArguments(const ClipTiming &timing, const QString &source,
                                const StabilizationWorkingSize &workingSize, int encoderThreads,
                                const QString &segment) {
  QStringList arguments{QStringLiteral("-y"),   QStringLiteral("-nostdin"),
                        QStringLiteral("-ss"),  ffmpegNumber(timing.segmentStart),
                        QStringLiteral("-t"),   ffmpegNumber(timing.segmentLength),
                        QStringLiteral("-i"),   source,
                        QStringLiteral("-map"), QStringLiteral("0:v:0")};
  if (const std::optional<QString> scale = segmentScaleFilter(workingSize)) {
    arguments << QStringLiteral("-vf") << *scale;
  }
  arguments << QStringLiteral("-an");
  return arguments +
         encodedOutput(intermediateEncoderArguments() +
                           QStringList{QStringLiteral("-threads"), QString::number(encoderThreads)},
                       segment);
}

ClipSoundSource soundSource(const ClipTiming &timing, const VideoFile &video,
                            bool pictureFromSource) {
  ClipSoundSource source;
  source.sourcePath = video.path;
  if (video.facts) {
    source.hasSound = video.facts->audio.has_value();
  }
  source.segmentStart = timing.segmentStart;
  source.segmentLength = timing.segmentLength;
  source.speedFactor = timing.speedFactor;
  source.pictureFromSource = pictureFromSource;
  source.lengthSamples = timing.soundSamples;
  return source;
}

QStringList stabilizedNormalizationArguments(const ClipTiming &timing, const QString &input,
                                             const ClipSoundPart &sound, const QString &filter,
                                             const QStringList &encoder, const QString &output) {
  return QStringList{QStringLiteral("-y"), QStringLiteral("-nostdin"),
                     QStringLiteral("-t"), ffmpegNumber(timing.segmentLength),
                     QStringLiteral("-i"), input} +
         sound.inputs + QStringList{QStringLiteral("-vf"), filter} + sound.options +
         encodedOutput(encoder, output);
}

QStringList directNormalizationArguments(const ClipTiming &timing, const QString &source,
                                         const ClipSoundPart &sound, const QString &filter,
                                         const QStringList &encoder, const QString &output) {
  return QStringList{QStringLiteral("-y"),  QStringLiteral("-nostdin"),
                     QStringLiteral("-ss"), ffmpegNumber(timing.segmentStart),
                     QStringLiteral("-t"),  ffmpegNumber(timing.segmentLength),
                     QStringLiteral("-i"),  source} +
         sound.inputs + QStringList{QStringLiteral("-vf"), filter} + encoder +
         QStringList{QStringLiteral("-movflags"), QStringLiteral("+faststart")} + sound.options +
         QStringList{output};
}

// Everything one clip's steps need to know about where they stand.
struct ClipJob {
  const VideoFile &video;
  const MiravelProjectClip &clip;
  ClipTiming timing;
  int position = 0;
  int total = 0;
  // The encoder options of every clip of the render, and the threads they give each encoder.
  const QStringList &encoder;
  int encoderThreads = 1;
  // The faces the segment's choice measured, over the whole source; empty: none were.
  const std::vector<TimedFace> &measuredFaces;
  // The faces the segment's choice found on its samples as the face track sees them.
  const FaceTrackMeasurement &sampledTrack;
};

// The -vf chain of a clip's normalisation, and the folder ffmpeg must run in to find the files
// the chain names by their plain names (the caption's text file).
struct ClipFilter {
  QString chain;
  std::optional<QString> workingDirectory;
};

// The face crop of the clip's source, measured in `picture`: the source itself, or the still a
// photo was turned into.
std::optional<FaceCrop> measureFaceCrop(JobContext &context, const ClipJob &job,
                                        const QString &picture, const RenderSettings &settings,
                                        VideoDimensions targetDimensions,
                                        const FaceCropDetector &detectCrop) {
  context.setProgressText(
      QStringLiteral("Gesichtsanalyse %1 von %2").arg(job.position).arg(job.total));
  context.appendLog(QStringLiteral("Gesichtsanalyse: ") + fileName(job.video.path));
  std::optional<FaceCrop> crop = FaceCropAnalyzer::cropFromMeasuredFaces(
      job.measuredFaces, job.timing.segmentStart, job.timing.segmentLength, targetDimensions,
      settings.targetFaceHeightRatio);
  if (!crop) {
    crop =
        detectCrop(context.scheduler(), picture, job.timing.segmentStart, job.timing.segmentLength,
                   targetDimensions, settings.targetFaceHeightRatio, context.cancellation());
  }
  if (!crop) {
    context.appendLog(
        QStringLiteral("Kein Gesicht in Clip %1 erkannt. Render ohne Face-Normalisierung.")
            .arg(job.position));
    return std::nullopt;
  }
  context.appendLog(QStringLiteral("Face Crop Clip %1: crop=%2x%3+%4+%5, Gesicht %6%")
                        .arg(job.position)
                        .arg(crop->width)
                        .arg(crop->height)
                        .arg(crop->x)
                        .arg(crop->y)
                        .arg(wholePercent(crop->faceHeightRatio)));
  return crop;
}

void renderStabilized(JobContext &context, const ClipJob &job, const ClipFilter &filter,
                      const StabilizationWorkingSize &workingSize, const RenderSettings &settings,
                      const QString &ffmpeg, const QString &workingFolder) {
  const QString source = job.video.path;
  const QString output = job.clip.normalizedClipPath;
  const QString segment =
      numberedFile(workingFolder, QStringLiteral("segment"), job.position, QStringLiteral("mp4"));
  const QString stabilized = numberedFile(workingFolder, QStringLiteral("stabilized"), job.position,
                                          QStringLiteral("mp4"));

  context.setProgressText(QStringLiteral("Segment %1 von %2").arg(job.position).arg(job.total));
  context.appendLog(QStringLiteral("Schneide Segment ") + fileName(source) + QStringLiteral(" @ ") +
                    germanSeconds(job.timing.segmentStart) + QStringLiteral(" für ") +
                    germanSeconds(job.timing.segmentLength) + QStringLiteral(" -> ") +
                    fileName(segment));
  if (workingSize.segmentSize != workingSize.sourceSize) {
    context.appendLog(QStringLiteral("Stabilisierung in Arbeitsgröße %1x%2 statt %3x%4")
                          .arg(workingSize.segmentSize.width)
                          .arg(workingSize.segmentSize.height)
                          .arg(workingSize.sourceSize.width)
                          .arg(workingSize.sourceSize.height));
  }
  const auto removeIntermediates = [&] {
    context.removeTemporaryFile(segment);
    context.removeTemporaryFile(stabilized);
    context.removeTemporaryFile(QDir(workingFolder).filePath(transformFileName(job.position)));
  };
  // A stopped or failed clip leaves none of its working files: a later render of the same cache
  // would otherwise find a segment cut short under the name it writes.
  try {
    runFFmpegStep(context, ffmpeg,
                  segmentCutArguments(job.timing, source, workingSize, job.encoderThreads, segment),
                  QStringLiteral("Segment schneiden ") + fileName(source));

    const QString toNormalize = stabilizeSegment(
        context,
        SegmentStabilization{segment, stabilized, workingSize.segmentSize, ffmpeg, workingFolder,
                             job.position, job.total, job.encoderThreads},
        settings);

    context.setProgressText(
        QStringLiteral("Normalisiere Clip %1 von %2").arg(job.position).arg(job.total));
    context.appendLog(QStringLiteral("Normalisiere stabilisierten Clip -> ") + fileName(output));
    runFFmpegStep(
        context, ffmpeg,
        stabilizedNormalizationArguments(
            job.timing, toNormalize,
            clipSoundPart(soundSource(job.timing, job.video, false), settings.removeAudio),
            filter.chain, job.encoder, output),
        QStringLiteral("Normalisieren Clip %1").arg(job.position), filter.workingDirectory);
  } catch (...) {
    removeIntermediates();
    throw;
  }

  if (!settings.keepIntermediateClips) {
    removeIntermediates();
  }
}

void renderDirect(JobContext &context, const ClipJob &job, const ClipFilter &filter,
                  const RenderSettings &settings, const QString &ffmpeg) {
  const QString source = job.video.path;
  const QString output = job.clip.normalizedClipPath;
  context.setProgressText(QStringLiteral("Clip %1 von %2").arg(job.position).arg(job.total));
  context.appendLog(QStringLiteral("Normalisiere ") + fileName(source) + QStringLiteral(" -> ") +
                    fileName(output));
  runFFmpegStep(context, ffmpeg,
                directNormalizationArguments(
                    job.timing, source,
                    clipSoundPart(soundSource(job.timing, job.video, true), settings.removeAudio),
                    filter.chain, job.encoder, output),
                QStringLiteral("Normalisieren von ") + fileName(source), filter.workingDirectory);
}

// What every clip of one render is made with.
struct ClipMaking {
  const RenderSettings &settings;
  VideoDimensions targetDimensions;
  const ClipTools &tools;
  const QString &workingFolder;
  // Workers share this object and may call the detector at the same time, so one passed in by a
  // caller must allow that.
  const FaceCropDetector &detectCrop;
};

// The clip's filter chain with its caption, when the settings ask for one.
ClipFilter withCaption(JobContext &context, const ClipJob &job, const ClipMaking &making,
                       const QString &chain) {
  ClipFilter filter{chain, std::nullopt};
  if (const std::optional<QString> caption = clipCaptionStage(
          context, making.settings, job.clip, making.targetDimensions, making.workingFolder)) {
    filter.chain += QLatin1Char(',') + *caption;
    filter.workingDirectory = making.workingFolder;
  }
  return filter;
}

QString photoStepName(const ClipJob &job) {
  return QStringLiteral("Standbild von ") + fileName(job.video.path);
}

// The encoding of a clip whose frames Miravel draws itself: the clip number and caption over the
// pictures, `sound` under them, the clip's encoder. The folder is where ffmpeg must run to find
// the caption's files, when there is a caption.
struct DrawnClipEncoding {
  FaceLockEncoding encoding;
  std::optional<QString> workingDirectory;
};

DrawnClipEncoding drawnClipEncoding(JobContext &context, const ClipJob &job,
                                    const ClipMaking &making, const ClipSoundPart &sound) {
  DrawnClipEncoding drawn;
  drawn.encoding.sound = sound;
  if (making.settings.burnInClipNumbers) {
    drawn.encoding.overlays << clipNumberOverlayFilter(job.clip.index);
  }
  if (const std::optional<QString> caption = clipCaptionStage(
          context, making.settings, job.clip, making.targetDimensions, making.workingFolder)) {
    drawn.encoding.overlays << *caption;
    drawn.workingDirectory = making.workingFolder;
  }
  drawn.encoding.encoder = job.encoder;
  drawn.encoding.outputFile = job.clip.normalizedClipPath;
  return drawn;
}

// The face lock's cameras for a photo's still: its face placed where the lock places a video's;
// none without a face with both eyes, and the photo gets the static crop instead.
std::optional<std::vector<CameraFrame>> lockedStillCameras(JobContext &context, const ClipJob &job,
                                                           const ClipMaking &making,
                                                           const QImage &still) {
  context.appendLog(QStringLiteral("Gesichtsverfolgung: ") + fileName(job.video.path));
  FaceLockedClip locked;
  locked.fps = making.settings.fps;
  locked.frameCount = job.timing.frameCount;
  locked.targetDimensions = making.targetDimensions;
  locked.targetFaceHeightRatio = making.settings.targetFaceHeightRatio;
  if (std::optional<FaceTrackMeasurement> track = stillFaceTrack(still)) {
    locked.track = std::move(*track);
    context.appendLog(QStringLiteral("Gesicht mitgeführt in Foto-Clip %1").arg(job.position));
    return FaceLock::clipCameraPath(locked, still.size());
  }
  context.appendLog(QStringLiteral("Kein Gesicht in Foto-Clip %1 verfolgt, es gilt ein fester "
                                   "Ausschnitt.")
                        .arg(job.position));
  return std::nullopt;
}

// A photo becomes a still clip of the same shape, frames, sound layout and encoding as every
// other clip, so that the joins take it like any clip: its face placed by the face crop's rule, or
// by the face lock's where faces are followed, silence under it. A still does not shake, so it is
// never stabilised. A still that zooms, or whose face is locked, is drawn frame by frame; any
// other is one picture ffmpeg holds through the clip.
void renderPhoto(JobContext &context, const ClipJob &job, const ClipMaking &making) {
  const RenderSettings &settings = making.settings;
  const QString output = job.clip.normalizedClipPath;
  const QString stillPath = numberedFile(making.workingFolder, QStringLiteral("photo"),
                                         job.position, QStringLiteral("png"));
  context.setProgressText(QStringLiteral("Foto %1 von %2").arg(job.position).arg(job.total));
  context.appendLog(QStringLiteral("Standbild aus Foto ") + fileName(job.video.path) +
                    QStringLiteral(" -> ") + fileName(output));
  try {
    const PhotoStill still = writePhotoStill(job.video.path, stillPath, making.targetDimensions);
    const bool locksFace = settings.faceNormalizationEnabled && settings.faceTracking;
    const QImage picture = settings.photoZoom || locksFace
                               ? QImage(still.path).convertToFormat(QImage::Format_RGB32)
                               : QImage();
    std::optional<std::vector<CameraFrame>> cameras =
        locksFace ? lockedStillCameras(context, job, making, picture) : std::nullopt;
    const bool drawn = settings.photoZoom || cameras;
    ClipJob stillAnalysis = job;
    stillAnalysis.timing.segmentLength = stillAnalysisSeconds;
    const std::optional<FaceCrop> faceCrop =
        settings.faceNormalizationEnabled && !cameras
            ? measureFaceCrop(context, stillAnalysis, still.path, settings, making.targetDimensions,
                              making.detectCrop)
            : std::nullopt;
    ClipSoundSource silence;
    silence.sourcePath = job.video.path;
    silence.hasSound = false;
    silence.lengthSamples = job.timing.soundSamples;
    const ClipSoundPart sound = clipSoundPart(silence, settings.removeAudio);
    if (drawn) {
      const QSize outputSize(int(making.targetDimensions.width),
                             int(making.targetDimensions.height));
      // The zoom heads for the face where the framing placed one, else for the picture's centre.
      QPointF towards = CameraPath::eyeTarget(outputSize);
      if (!cameras) {
        const QRectF region = faceCrop ? QRectF(double(faceCrop->x), double(faceCrop->y),
                                                double(faceCrop->width), double(faceCrop->height))
                                       : QRectF(QPointF(0, 0), QSizeF(picture.size()));
        cameras = std::vector<CameraFrame>(std::size_t(job.timing.frameCount),
                                           StillCamera::fittedCamera(region, outputSize));
        if (!faceCrop) {
          towards = cameras->front().outputAnchor;
        }
      }
      if (settings.photoZoom) {
        cameras = StillCamera::zoomedTowards(std::move(*cameras), towards);
      }
      const DrawnClipEncoding encoding = drawnClipEncoding(context, job, making, sound);
      renderMovingStill(
          context, {picture, std::move(*cameras), making.targetDimensions, settings.fps},
          making.tools.ffmpeg, encoding.encoding, encoding.workingDirectory, photoStepName(job));
    } else {
      VideoStreamFacts stillFacts;
      stillFacts.storedSize = still.size;
      NormalizationFilterInputs filterInputs;
      filterInputs.fps = settings.fps;
      filterInputs.frameCount = job.timing.frameCount;
      filterInputs.targetDimensions = making.targetDimensions;
      filterInputs.picture = stillFacts;
      filterInputs.faceCrop = faceCrop;
      filterInputs.clipIndex = job.clip.index;
      filterInputs.burnInClipNumber = settings.burnInClipNumbers;
      const ClipFilter filter =
          withCaption(context, job, making, normalizationFilter(filterInputs));
      runFFmpegStep(
          context, making.tools.ffmpeg,
          photoClipArguments({still.path, settings.fps, filter.chain}, sound, job.encoder, output),
          photoStepName(job), filter.workingDirectory);
    }
  } catch (...) {
    context.removeTemporaryFile(stillPath);
    throw;
  }
  if (!settings.keepIntermediateClips) {
    context.removeTemporaryFile(stillPath);
  }
}

// What every clip of a render must be.
MadeFilePlan clipFilePlan(const RenderSettings &settings, VideoDimensions targetDimensions) {
  return MadeFilePlan{targetDimensions, clipFrameCount(settings.targetClipLength, settings.fps),
                      settings.fps, 0};
}

// Space below which a drive counts as full. ffmpeg may fail on a full drive without saying so
// ("Error initializing output stream"), or, writing its header first, exit 0 over a file cut
// short; the drive itself tells.
constexpr qint64 fullDriveBytes = 64 * 1024;

// The first of `folders` whose drive is full.
std::optional<QString> folderOnFullDrive(const QStringList &folders) {
  for (const QString &folder : folders) {
    const QStorageInfo drive(folder);
    if (drive.isValid() && drive.bytesAvailable() < fullDriveBytes) {
      return folder;
    }
  }
  return std::nullopt;
}

// The folders a clip's steps write into: the clip's own and the working folder.
QStringList writtenFolders(const QString &clipFile, const ClipMaking &making) {
  return {QFileInfo(clipFile).absolutePath(), QFileInfo(making.workingFolder).absoluteFilePath()};
}

// Fails when the clip just made is not the planned clip; on a full drive with that drive named.
void requireCompleteClip(JobContext &context, const ClipJob &job, const ClipMaking &making,
                         const QString &stepName) {
  const QString output = job.clip.normalizedClipPath;
  const std::optional<QString> fault = making.tools.checkClip(
      context, output, clipFilePlan(making.settings, making.targetDimensions));
  if (!fault) {
    return;
  }
  if (const std::optional<QString> full = folderOnFullDrive(writtenFolders(output, making))) {
    throw VideoProcessingError::diskFull(*full, stepName);
  }
  throw VideoProcessingError::incompleteOutput(stepName, *fault);
}

// The face track of a clip whose face is to be followed; none where the face lock cannot be
// used (a picture that needs tone mapping or square pixels first) or where no face was found,
// and the clip gets today's static crop instead.
std::optional<FaceTrackMeasurement> measureFaceTrack(JobContext &context, const ClipJob &job) {
  const std::optional<VideoStreamFacts> picture =
      job.video.facts ? job.video.facts->video : std::nullopt;
  if (picture && (toneMappingFilter(*picture) || squarePixelFilter(*picture))) {
    context.appendLog(QStringLiteral("Clip %1: Gesicht mitführen geht nur bei SDR-Video mit "
                                     "quadratischen Pixeln, fester Ausschnitt wird verwendet.")
                          .arg(job.position));
    return std::nullopt;
  }
  context.setProgressText(
      QStringLiteral("Gesichtsverfolgung %1 von %2").arg(job.position).arg(job.total));
  context.appendLog(QStringLiteral("Gesichtsverfolgung: ") + fileName(job.video.path));
  FaceTrackMeasurement track = FaceTrackAnalyzer::measureTrack(
      context.scheduler(), job.video.path, job.timing.segmentStart, job.timing.segmentLength,
      context.cancellation(), job.sampledTrack);
  const auto seen = std::count_if(track.samples.begin(), track.samples.end(),
                                  [](const TrackSample &sample) { return !sample.faces.empty(); });
  if (seen == 0) {
    context.appendLog(
        QStringLiteral("Kein Gesicht in Clip %1 verfolgt, es gilt ein fester Ausschnitt.")
            .arg(job.position));
    return std::nullopt;
  }
  context.appendLog(QStringLiteral("Gesicht mitgeführt in Clip %1: Gesicht in %2 von %3 Proben")
                        .arg(job.position)
                        .arg(seen)
                        .arg(track.samples.size()));
  return track;
}

// Renders a clip whose camera follows the face of `track`, in one resampling step per frame.
void renderFaceLocked(JobContext &context, const ClipJob &job, const ClipMaking &making,
                      FaceTrackMeasurement track) {
  const RenderSettings &settings = making.settings;
  if (settings.stabilizationEnabled) {
    context.appendLog(QStringLiteral("Clip %1: Das Gesicht wird mitgeführt, statt den Clip zu "
                                     "stabilisieren.")
                          .arg(job.position));
  }
  FaceLockedClip locked;
  locked.source = job.video.path;
  locked.segmentStart = job.timing.segmentStart;
  locked.speedFactor = job.timing.speedFactor;
  locked.fps = settings.fps;
  locked.frameCount = job.timing.frameCount;
  locked.targetDimensions = making.targetDimensions;
  locked.targetFaceHeightRatio = settings.targetFaceHeightRatio;
  locked.track = std::move(track);
  locked.decoderThreads = job.encoderThreads;
  const DrawnClipEncoding drawn = drawnClipEncoding(
      context, job, making,
      clipSoundPart(soundSource(job.timing, job.video, false), settings.removeAudio));
  context.setProgressText(QStringLiteral("Clip %1 von %2").arg(job.position).arg(job.total));
  context.appendLog(QStringLiteral("Normalisiere mit mitgeführtem Gesicht ") +
                    fileName(job.video.path) + QStringLiteral(" -> ") +
                    fileName(job.clip.normalizedClipPath));
  FaceLock::render(context, locked, making.tools.ffmpeg, drawn.encoding, drawn.workingDirectory,
                   QStringLiteral("Normalisieren von ") + fileName(job.video.path));
}

void logHeldPicture(JobContext &context, const ClipJob &job) {
  if (job.timing.heldSeconds > 0) {
    context.appendLog(QStringLiteral("Clip %1: Das Bild von %2 endet vor dem Ende des Segments, "
                                     "das letzte Bild wird %3 lang gehalten.")
                          .arg(job.position)
                          .arg(fileName(job.video.path), germanSeconds(job.timing.heldSeconds)));
  }
}

// A clip's step that failed on Miravel's side rather than on its source's data: the drive it
// writes to is full, or a write into one of `folders` was refused (read-only, barred). Such a
// failure costs the render, not only the clip.
std::optional<VideoProcessingError> ownSideFailure(const VideoProcessingError &error,
                                                   const QStringList &folders) {
  if (const std::optional<QString> full = folderOnFullDrive(folders)) {
    return VideoProcessingError::diskFull(*full, error.first());
  }
  static const QStringList refusals{QStringLiteral("Read-only file system"),
                                    QStringLiteral("Permission denied")};
  for (const QString &line : error.second().split(QLatin1Char('\n'))) {
    const bool refused = std::any_of(refusals.begin(), refusals.end(), [&](const QString &text) {
      return line.contains(text, Qt::CaseInsensitive);
    });
    if (refused && std::any_of(folders.begin(), folders.end(),
                               [&](const QString &folder) { return line.contains(folder); })) {
      return error;
    }
  }
  return std::nullopt;
}

// What became of one clip.
struct ClipResult {
  // Rendered in this run; its record is still to be updated.
  bool made = false;
  // The source as it was when the clip was made from it.
  std::optional<FileIdentity> source;
  // A source ffmpeg cannot cut costs only its own clip, not the film.
  std::optional<VideoProcessingError> cutFailure;
};

// Reuses or renders one clip. A clip that is not made to the end leaves no file under its name;
// one whose source cannot be cut stays marked for rendering.
ClipResult makeClip(JobContext &context, const ClipJob &job, const MiravelProjectClip &clip,
                    const ClipMaking &making) {
  const RenderSettings &settings = making.settings;
  const QString output = clip.normalizedClipPath;
  if (clipCanBeReused(clip)) {
    context.appendLog(QStringLiteral("Cache verwendet: ") + clip.displayName +
                      QStringLiteral(" -> ") + fileName(output));
    return {};
  }
  const std::optional<FileIdentity> source = readFileIdentity(job.video.path);
  try {
    if (job.video.isPhoto()) {
      renderPhoto(context, job, making);
      requireCompleteClip(context, job, making, photoStepName(job));
      return {true, source, std::nullopt};
    }
    if (settings.faceNormalizationEnabled && settings.faceTracking) {
      if (std::optional<FaceTrackMeasurement> track = measureFaceTrack(context, job)) {
        logHeldPicture(context, job);
        renderFaceLocked(context, job, making, std::move(*track));
        requireCompleteClip(context, job, making,
                            QStringLiteral("Normalisieren von ") + fileName(job.video.path));
        return {true, source, std::nullopt};
      }
    }
    const std::optional<FaceCrop> faceCrop =
        settings.faceNormalizationEnabled
            ? measureFaceCrop(context, job, job.video.path, settings, making.targetDimensions,
                              making.detectCrop)
            : std::nullopt;
    // The stabilised route normalises its scaled segment, so the crop is taken in its pixels.
    const std::optional<StabilizationWorkingSize> workingSize =
        settings.stabilizationEnabled
            ? std::optional(stabilizationWorkingSize(job.video, faceCrop, making.targetDimensions))
            : std::nullopt;
    NormalizationFilterInputs filterInputs;
    filterInputs.speedFactor = job.timing.speedFactor;
    filterInputs.fps = settings.fps;
    filterInputs.frameCount = job.timing.frameCount;
    filterInputs.targetDimensions = making.targetDimensions;
    filterInputs.picture = job.video.facts ? job.video.facts->video : std::nullopt;
    filterInputs.faceCrop =
        faceCrop && workingSize ? faceCropInSegment(*faceCrop, *workingSize) : faceCrop;
    filterInputs.clipIndex = clip.index;
    filterInputs.burnInClipNumber = settings.burnInClipNumbers;
    const ClipFilter filter = withCaption(context, job, making, normalizationFilter(filterInputs));
    logHeldPicture(context, job);
    if (workingSize) {
      renderStabilized(context, job, filter, *workingSize, settings, making.tools.ffmpeg,
                       making.workingFolder);
      requireCompleteClip(context, job, making,
                          QStringLiteral("Normalisieren Clip %1").arg(job.position));
    } else {
      renderDirect(context, job, filter, settings, making.tools.ffmpeg);
      requireCompleteClip(context, job, making,
                          QStringLiteral("Normalisieren von ") + fileName(job.video.path));
    }
  } catch (const VideoProcessingError &error) {
    if (error.kind() != VideoProcessingError::Kind::ffmpegFailed || context.isCancelled()) {
      // A child stopped half-way may still have closed its file as if it were complete.
      QFile::remove(output);
      throw;
    }
    // Asked before the clip's file goes, while the drive is as the failed step left it.
    const std::optional<VideoProcessingError> ownSide =
        ownSideFailure(error, {QFileInfo(output).absolutePath(),
                               QFileInfo(making.workingFolder).absoluteFilePath()});
    QFile::remove(output);
    if (ownSide) {
      throw *ownSide;
    }
    return {false, std::nullopt, error};
  } catch (...) {
    QFile::remove(output);
    throw;
  }
  return {true, source, std::nullopt};
}

void recordMadeClip(MiravelProjectClip &clip, const ClipTiming &timing,
                    const RenderSettings &settings, const std::optional<FileIdentity> &source) {
  clip.segmentStart = timing.segmentStart;
  clip.segmentLength = timing.segmentLength;
  clip.needsRender = false;
  clip.burntInClipNumber =
      settings.burnInClipNumbers ? std::optional<std::int64_t>(clip.index) : std::nullopt;
  // Made and checked: from now on its record says what it is. Without a readable source or file
  // there is nothing to hold it to, and the next run looks into the file instead.
  const std::optional<FileIdentity> clipFile = readFileIdentity(clip.normalizedClipPath);
  clip.madeFrom =
      source && clipFile
          ? std::optional(MadeClipRecord{*source, clip.segmentStart, clip.segmentLength, *clipFile})
          : std::nullopt;
}

// Sources without sound give their clips silence, which the user would otherwise take for lost
// sound; one line names them all.
void logSilentSources(JobContext &context, const std::vector<VideoFile> &videos,
                      const MiravelProject &project, const RenderSettings &settings) {
  if (settings.removeAudio) {
    return;
  }
  QStringList silent;
  for (std::size_t i = 0; i < videos.size(); ++i) {
    if (!clipCanBeReused(project.clips[i]) && !videos[i].isPhoto() && videos[i].facts &&
        !videos[i].facts->audio) {
      silent << fileName(videos[i].path);
    }
  }
  if (!silent.isEmpty()) {
    context.appendLog(QStringLiteral("Hinweis: %1 Quelle(n) ohne Ton, ihre Clips bekommen Stille: ")
                          .arg(silent.size()) +
                      silent.join(QStringLiteral(", ")));
  }
}

} // namespace

bool clipCanBeReused(const MiravelProjectClip &clip) {
  return clipIsReusable(clip, QFileInfo(clip.normalizedClipPath).isFile());
}

ClipFileCheck madeClipCheck(const QString &ffprobe) {
  return madeFileFaultCheck(ffprobe);
}

void remakeIncompleteCachedClips(JobContext &context, MiravelProject &project,
                                 const RenderSettings &settings, VideoDimensions targetDimensions,
                                 const ClipFileCheck &checkClip) {
  const MadeFilePlan plan = clipFilePlan(settings, targetDimensions);
  std::vector<std::size_t> cached;
  for (std::size_t i = 0; i < project.clips.size(); ++i) {
    if (clipCanBeReused(project.clips[i])) {
      cached.push_back(i);
    }
  }
  // A clip with a record is held to it, which reads a few bytes; only clips of earlier versions
  // are looked into, by two short ffprobe runs that mostly decode. They run side by side on the
  // job's workers and are logged in clip order afterwards.
  std::vector<std::optional<QString>> faults(cached.size());
  std::vector<bool> recorded(cached.size(), false);
  // A clip of an earlier version found whole is recorded as it is now, so that later renders hold
  // it to that instead of looking into it again.
  std::vector<std::optional<MadeClipRecord>> found(cached.size());
  context.scheduler().runBatch(
      cached.size(), context.scheduler().slotCount(),
      [&](std::size_t k, const SharedCancellationToken &) {
        const MiravelProjectClip &clip = project.clips[cached[k]];
        const std::optional<FileIdentity> source = readFileIdentity(clip.sourcePath);
        const std::optional<FileIdentity> clipFile = readFileIdentity(clip.normalizedClipPath);
        const CachedClipVerdict verdict = cachedClipVerdict(clip, source, clipFile);
        recorded[k] = verdict.kind != CachedClipVerdict::Kind::unrecorded;
        if (verdict.kind == CachedClipVerdict::Kind::differs) {
          faults[k] = verdict.reason;
        } else if (!recorded[k]) {
          faults[k] = checkClip(context, clip.normalizedClipPath, plan);
          if (!faults[k] && source && clipFile) {
            found[k] = MadeClipRecord{*source, clip.segmentStart, clip.segmentLength, *clipFile};
          }
        }
      });
  for (std::size_t k = 0; k < cached.size(); ++k) {
    MiravelProjectClip &clip = project.clips[cached[k]];
    if (found[k]) {
      clip.madeFrom = found[k];
    }
    if (faults[k]) {
      context.appendLog((recorded[k] ? QStringLiteral("Cache-Clip %1 wird neu erstellt: %2")
                                     : QStringLiteral("Cache-Clip %1 ist unvollständig und wird "
                                                      "neu erstellt: %2"))
                            .arg(fileName(clip.normalizedClipPath), *faults[k]));
      clip.needsRender = true;
      clip.madeFrom.reset();
    }
  }
}

NormalizedClips normalizeVideos(JobContext &context, const std::vector<VideoFile> &videos,
                                MiravelProject &project, const RenderSettings &settings,
                                VideoDimensions targetDimensions, const ClipTools &tools,
                                const QString &workingFolder, const FaceCropDetector &detectCrop,
                                const ProjectRecorder &recordProject,
                                const SegmentChooser &chooseSegment) {
  if (project.clips.size() < videos.size()) {
    throw VideoProcessingError::invalidSettings(
        QStringLiteral("Das Projekt enthält nicht für jedes Video einen Clip (%1 Clips, %2 "
                       "Videos). Bitte starte ein neues Rendern.")
            .arg(project.clips.size())
            .arg(videos.size()));
  }
  context.checkCancellation();
  logSilentSources(context, videos, project, settings);
  const int total = static_cast<int>(videos.size());
  const double progressShare = settings.transitionLength > 0 ? 0.75 : 0.9;
  const std::size_t clipsToMake = std::size_t(
      std::count_if(project.clips.begin(), project.clips.begin() + total,
                    [](const MiravelProjectClip &clip) { return !clipCanBeReused(clip); }));
  const ClipBudget budget = clipBudget(context.scheduler().slotCount(), clipsToMake);
  const ClipMaking making{settings, targetDimensions, tools, workingFolder, detectCrop};
  const QStringList encoder = clipEncoderArguments(
      settings, budget.encoderThreads,
      fadeBoundaryFrames(settings.targetClipLength, settings.transitionLength, settings.fps));

  InTurnLog log(context, std::size_t(total));
  std::mutex mutex;
  int finished = 0;
  std::vector<std::optional<VideoProcessingError>> cutFailures(static_cast<std::size_t>(total));

  // The first failing clip stops every other clip, earlier ones too (the batch's rule); the
  // clips it stopped only end the way they were told to.
  const auto makeClipInTurn = [&](std::size_t i, const SharedCancellationToken &stop) {
    InTurnItemContext clipContext(context, log, i, stop);
    MiravelProjectClip clip = project.clips[i];
    const bool chosenHere = chooseSegment && !clipCanBeReused(clip);
    SegmentChoice choice{clip.segmentStart, {}, {}};
    try {
      if (chosenHere) {
        choice = chooseSegment(clipContext, i);
      }
    } catch (...) {
      log.finish(i);
      throw;
    }
    clip.segmentStart = choice.start;
    const ClipJob job{videos[i],
                      clip,
                      clipTiming(clip, videos[i], settings),
                      int(i) + 1,
                      total,
                      encoder,
                      budget.encoderThreads,
                      choice.measuredFaces,
                      choice.sampledTrack};
    ClipResult result;
    try {
      result = makeClip(clipContext, job, clip, making);
      cutFailures[i] = result.cutFailure;
      if (cutFailures[i]) {
        warnSkipped(clipContext, {videos[i].path, QStringLiteral("Schneiden fehlgeschlagen")});
      }
    } catch (...) {
      log.finish(i);
      throw;
    }
    // Clip records change only under the lock, so that a record of the whole project never
    // reads a clip half-updated. The clip is recorded before the next clip's lines show.
    std::lock_guard lock(mutex);
    if (chosenHere) {
      project.clips[i].segmentStart = clip.segmentStart;
    }
    if (result.made) {
      recordMadeClip(project.clips[i], job.timing, settings, result.source);
      if (recordProject && !context.isCancelled()) {
        recordProject(project);
      }
    }
    log.finish(i);
    ++finished;
    context.setProgress(static_cast<double>(finished) / total * progressShare);
  };
  try {
    context.scheduler().runBatch(std::size_t(total), budget.parallelClips, makeClipInTurn);
  } catch (...) {
    log.flushAll();
    throw;
  }
  log.flushAll();
  NormalizedClips normalized;
  std::optional<VideoProcessingError> firstCutFailure;
  for (std::size_t i = 0; i < std::size_t(total); ++i) {
    if (cutFailures[i]) {
      normalized.skipped.push_back({videos[i].path, QStringLiteral("Schneiden fehlgeschlagen")});
      firstCutFailure = firstCutFailure.value_or(*cutFailures[i]);
    } else {
      normalized.clipFiles << project.clips[i].normalizedClipPath;
    }
  }
  // Only a film without any clip fails, with the first clip's own step named.
  if (normalized.clipFiles.isEmpty() && firstCutFailure) {
    throw *firstCutFailure;
  }
  return normalized;
}
