/*
 * Makes one film that morphs through the stills gathered from an input folder. The stills are
 * prepared on a common canvas, turned into numbered PNG frames in a working folder and encoded by
 * ffmpeg, after which a report is written. Each stage reads what the one before it left, in memory
 * or in that folder, so their order is fixed. Progress and log lines go through the job's context,
 * whose cancellation token is also handed to the analysis and the frame rendering.
 */
#include "pipeline/morph/PhotoMorphRender.h"

#include "pipeline/EncoderArguments.h"
#include "pipeline/EncoderFallback.h"
#include "pipeline/FFmpegStep.h"
#include "pipeline/OutputReplacement.h"
#include "pipeline/RenderOrchestration.h"
#include "pipeline/WorkingFolders.h"
#include "pipeline/morph/MorphFrameSequence.h"
#include "pipeline/morph/MorphPreparation.h"
#include "pipeline/morph/MorphSources.h"
#include "pipeline/morph/PhotoMorphReport.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include <QDir>

#include <algorithm>

namespace {

// Reaching the end of the analysis and of the frames; encoding fills the rest up to 0.95.
constexpr double analysisProgressEnd = 0.25;
// A share, not an end point: the frames carry progress from 0.25 to 0.25 + 0.55 = 0.80.
constexpr double framesProgressShare = 0.55;
// Set once the film is in place; the report and the clean-up still follow.
constexpr double encodedProgress = 0.95;

// A folder that already exists counts as success, as mkpath returns true for it; any other failure
// ends the render with an error naming the path.
QString createSubfolder(const QString &workingFolder, const QString &name) {
  const QString path = QDir(workingFolder).filePath(name);
  if (!QDir().mkpath(path)) {
    throw FileSystemError(QStringLiteral("Der Ordner %1 konnte nicht angelegt werden.")
                              .arg(QDir::toNativeSeparators(path)));
  }
  return path;
}

// ffmpeg reads the whole input name as a numbered pattern, so a '%' in the folder (a working
// folder kept beside the output may sit in any folder the user picked) would be taken for a
// placeholder. "%%" stands for a literal percent sign there.
QString literalForPattern(const QString &text) {
  // A folder "50% fertig" becomes "50%% fertig". Only the folder may pass through here: escaping
  // the "%06d" of the file name as well would stop ffmpeg from finding the frames.
  QString escaped = text;
  escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return escaped;
}

QString countOf(std::int64_t number, std::int64_t total) {
  return QString::number(number) + QStringLiteral(" von ") + QString::number(total);
}

// Analysis fills the first quarter of the progress bar: image 2 of 8 sets 2 / 8 * 0.25 = 0.0625.
// An image prepared without landmarks is still used, and the log line marks it as a fallback.
std::vector<PreparedMorphImage> prepareSources(JobContext &context, const QStringList &sources,
                                               VideoDimensions canvas,
                                               double targetFaceHeightRatio) {
  return PhotoMorphRenderer::prepareImages(
      context.scheduler(), sources, canvas, targetFaceHeightRatio,
      [&context](std::int64_t number, std::int64_t count, const QString &fileName,
                 bool usedLandmarks) {
        context.setProgressText(QStringLiteral("Bildanalyse ") + countOf(number, count));
        context.appendLog(QStringLiteral("Foto-Morphing Analyse ") + QString::number(number) +
                          QLatin1Char('/') + QString::number(count) + QStringLiteral(": ") +
                          fileName +
                          (usedLandmarks ? QString() : QStringLiteral(" (Fallback ohne Gesicht)")));
        context.setProgress(static_cast<double>(number) / static_cast<double>(count) *
                            analysisProgressEnd);
      },
      context.cancellation());
}

// The target clip length serves here as the seconds of one transition, so the film grows with the
// number of images. Frame 75 of 151 sets the progress to 0.25 + 0.55 * 75 / 151, about 0.52.
std::int64_t renderSourceFrames(JobContext &context, const std::vector<PreparedMorphImage> &images,
                                const QString &framesFolder, const RenderSettings &settings) {
  return PhotoMorphRenderer::renderFrames(
      context.scheduler(), images, framesFolder, settings.fps, settings.targetClipLength,
      [&context](std::int64_t frame, std::int64_t total) {
        context.setProgressText(QStringLiteral("Morph-Frame ") + countOf(frame, total));
        context.setProgress(analysisProgressEnd +
                            framesProgressShare * static_cast<double>(frame) /
                                static_cast<double>(std::max<std::int64_t>(total, 1)));
      },
      context.cancellation());
}

} // namespace

QStringList imageSequenceArguments(const QString &framesDirectory, const QString &outputFile,
                                   const RenderSettings &settings) {
  // The absolute path keeps the pattern valid whatever directory ffmpeg is started in.
  const QString pattern =
      literalForPattern(QDir(framesDirectory).absolutePath()) + QStringLiteral("/frame_%06d.png");
  // "-framerate" must stand before "-i" to apply to the PNGs being read; without it ffmpeg assumes
  // 25 fps and the film's length would be off at other rates. "yuv420p" is asked for because PNGs
  // hold RGB, which an encoder may otherwise keep in a format many players cannot show.
  // "+faststart" moves the index to the front, so playback can begin before the whole file is
  // loaded.
  return QStringList{QStringLiteral("-y"),         QStringLiteral("-nostdin"),
                     QStringLiteral("-framerate"), QString::number(settings.fps),
                     QStringLiteral("-i"),         pattern} +
         videoEncoderArguments(settings) +
         QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                     QStringLiteral("-movflags"), QStringLiteral("+faststart"), outputFile};
}

// ffmpeg writes to the partial path, and the commit is reached only when the step has not thrown,
// so a failed encode is never committed as the film.
void encodeImageSequence(JobContext &context, const QString &framesDirectory,
                         const QString &outputFile, const RenderSettings &settings,
                         const QString &ffmpeg) {
  OutputReplacement output(outputFile);
  runFFmpegStep(context, ffmpeg,
                imageSequenceArguments(framesDirectory, output.partialPath(), settings),
                QStringLiteral("Foto-Morphing kodieren"));
  output.commit();
}

RenderOutcome renderPhotoMorph(JobContext &context, const RenderSettings &requestedSettings,
                               const QString &ffmpeg, const QString &ffprobe) {
  // A copy, because the encoder fallback may change it; everything below has to use this one and
  // not `requestedSettings`.
  RenderSettings settings = requestedSettings;
  applyEncoderFallback(context, settings, ffmpeg);
  const QString inputFolder = settings.inputFolder.value_or(QString());
  const QString outputFile = settings.outputFile.value_or(QString());
  // No source sizes are passed: the canvas follows from the output format and the mode alone, so
  // it is known before any source is looked at.
  const VideoDimensions canvas =
      targetDimensions(settings.outputFormat, RenderMode::photoMorphing, {});

  const QString workingFolder =
      createTemporaryDirectory(settings.keepIntermediateClips, outputFile);
  // The context learns of the folder before anything is put in it, and whether it is scratch or to
  // be kept.
  context.setWorkingFolder(workingFolder, settings.keepIntermediateClips
                                              ? WorkingFolderUse::keptByThisJob
                                              : WorkingFolderUse::scratch);
  context.appendLog(QStringLiteral("Foto-Morphing: Temporärer Ordner ") + workingFolder);
  const QString framesFolder = createSubfolder(workingFolder, QStringLiteral("morph_frames"));
  const QString stillsFolder = createSubfolder(workingFolder, QStringLiteral("morph_stills"));

  const QStringList sources =
      photoMorphSources(context, inputFolder, outputFile, settings, ffmpeg, ffprobe, stillsFolder);
  // Checked on the gathered stills rather than on the files in the folder. With fewer than two,
  // renderFrames would return 0 and leave ffmpeg no frames to read.
  if (sources.size() < 2) {
    throw VideoProcessingError::invalidSettings(
        QStringLiteral("Für Foto-Morphing braucht Miravel mindestens zwei Bilder oder Videos im "
                       "Input-Ordner."));
  }
  context.appendLog(QStringLiteral("Foto-Morphing: ") + QString::number(sources.size()) +
                    QStringLiteral(" Standbild(er) bereit."));
  context.setProgressText(QStringLiteral("Analysiere Bilder"));

  std::int64_t frameCount = 0;
  {
    // The prepared canvases are large; they are let go before encoding starts.
    const std::vector<PreparedMorphImage> prepared =
        prepareSources(context, sources, canvas, settings.targetFaceHeightRatio);
    context.setProgressText(QStringLiteral("Erzeuge Morph-Frames"));
    frameCount = renderSourceFrames(context, prepared, framesFolder, settings);
  }
  context.appendLog(QStringLiteral("Foto-Morphing: ") + QString::number(frameCount) +
                    QStringLiteral(" Frame(s) erzeugt."));
  context.setProgressText(QStringLiteral("Kodieren"));

  // Uses the same settings as the frames, so the fps that set the number of frames per transition
  // is also the rate they are played at.
  encodeImageSequence(context, framesFolder, outputFile, settings, ffmpeg);

  context.setProgress(encodedProgress);
  const QString reportPath =
      writePhotoMorphReport(context, settings, outputFile, canvas, sources, frameCount);
  context.appendLog(QStringLiteral("Render-Protokoll: ") + reportPath);

  // Comes after the encode, which reads the frames from this folder.
  if (!settings.keepIntermediateClips) {
    removeTreeSafely(workingFolder);
  }
  // The project lists no clips, as a morph is encoded in one piece from its frames; it carries
  // only paths and the canvas size.
  MiravelProject project;
  project.outputFilePath = outputFile;
  project.cacheDirectoryPath = workingFolder;
  project.targetWidth = canvas.width;
  project.targetHeight = canvas.height;
  return {outputFile, project};
}
