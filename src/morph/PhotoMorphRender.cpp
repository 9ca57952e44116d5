/*
 * Turns a folder of photos or videos into one morph film and ends with a report beside it.
 * renderPhotoMorph drives the stages in a fixed order: working folder, sources, preparation of the
 * images, frames with encoding, report, clean-up. The prepared images then take one of two paths.
 * If intermediate files are kept, the frames are first written as numbered PNG files and encoded
 * afterwards; otherwise they go straight into ffmpeg's standard input while they are rendered.
 * Both paths write to a partial output that is committed only after ffmpeg has succeeded.
 * Progress, log and cancellation run through the shared JobContext.
 */
#include "morph/PhotoMorphRender.h"

#include "job/EncoderArguments.h"
#include "job/EncoderFallback.h"
#include "job/FFmpegStep.h"
#include "job/OutputReplacement.h"
#include "job/WorkingFolders.h"
#include "morph/MorphFrameSequence.h"
#include "morph/MorphPreparation.h"
#include "morph/MorphSources.h"
#include "morph/PhotoMorphReport.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace {

// Reaching the end of the analysis and of the frames; encoding fills the rest up to 0.95.
constexpr double analysisProgressEnd = 0.25;
// Added on top of the analysis share, so the last frame stands at 0.25 + 0.55 = 0.80. The two must
// stay below encodedProgress together, or the bar would jump back after encoding.
constexpr double framesProgressShare = 0.55;
constexpr double encodedProgress = 0.95;

// Creates missing parent folders too, and an existing folder counts as success, so calling it
// twice for the same name does no harm.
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
  // "50% fertig" becomes "50%% fertig". Only the folder may go through here: the "%06d" of the
  // frame names is appended afterwards and has to stay a placeholder.
  QString escaped = text;
  escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return escaped;
}

// Gives "3 von 12" for the progress texts of both the analysis and the frames.
QString countOf(std::int64_t number, std::int64_t total) {
  return QString::number(number) + QStringLiteral(" von ") + QString::number(total);
}

// The callback turns each prepared image into progress text, log line and progress value. Its
// division needs a count above zero, which renderPhotoMorph ensures by refusing fewer than two
// sources beforehand.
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
        // The casts prevent a whole-number division, which would stay at 0 until the last image.
        // Image 1 of 4 gives 0.25 * 0.25 = 0.0625, and image 4 of 4 gives the full 0.25.
        context.setProgress(static_cast<double>(number) / static_cast<double>(count) *
                            analysisProgressEnd);
      },
      context.cancellation());
}

// Names the photo without a face for every transition that therefore only cross-dissolves.
void logCrossDissolves(JobContext &context, const QStringList &sources,
                       const std::vector<PreparedMorphImage> &prepared) {
  // Image `left` and its right neighbour form one transition, so three images give two. Writing
  // the condition as left + 1 < size, not left < size - 1, keeps the unsigned size from wrapping
  // round when the list is empty. `prepared` has to be in the same order as `sources`, because one
  // index serves both.
  for (std::size_t left = 0; left + 1 < prepared.size(); ++left) {
    QStringList faceless;
    for (const std::size_t image : {left, left + 1}) {
      // A photo without a face in the middle of the list is named twice, once for the transition
      // into it and once for the one out of it.
      if (!prepared[image].usedLandmarks) {
        faceless << QFileInfo(sources[qsizetype(image)]).fileName();
      }
    }
    if (!faceless.isEmpty()) {
      // Transitions are counted from 1 in the log. The file names are inserted last, so a "%1"
      // inside a name is not taken for a placeholder.
      context.appendLog(QStringLiteral("Foto-Morphing Übergang %1: kein Gesicht in %2, "
                                       "Überblendung ohne Gesichtsausrichtung")
                            .arg(left + 1)
                            .arg(faceless.join(QStringLiteral(", "))));
    }
  }
}

void reportFrame(JobContext &context, std::int64_t frame, std::int64_t total) {
  context.setProgressText(QStringLiteral("Morph-Frame ") + countOf(frame, total));
  context.setProgress(analysisProgressEnd +
                      framesProgressShare * static_cast<double>(frame) /
                          static_cast<double>(std::max<std::int64_t>(total, 1)));
}

// Used only when intermediate files are kept; encodeStreamedFrames is the counterpart that writes
// no frame files.
std::int64_t renderSourceFrames(JobContext &context, const std::vector<PreparedMorphImage> &images,
                                const QString &framesFolder, const RenderSettings &settings) {
  return PhotoMorphRenderer::renderFrames(
      context.scheduler(), images, framesFolder, settings.fps, settings.targetClipLength,
      [&context](std::int64_t frame, std::int64_t total) { reportFrame(context, frame, total); },
      context.cancellation());
}

// The encoder reading the frames as raw RGB pictures from its standard input.
QStringList streamedFramesArguments(VideoDimensions canvas, const QString &outputFile,
                                    const RenderSettings &settings) {
  // Raw video carries no header, so pixel format, size and frame rate must be stated, and must
  // stand before "-i" to apply to the input. They have to agree with the bytes
  // encodeStreamedFrames writes. "-nostdin" only turns off ffmpeg's keyboard commands; "pipe:0" is
  // still read. The second "-pix_fmt" stands after the input and so sets the format of the film.
  return QStringList{QStringLiteral("-y"),
                     QStringLiteral("-nostdin"),
                     QStringLiteral("-f"),
                     QStringLiteral("rawvideo"),
                     QStringLiteral("-pix_fmt"),
                     QStringLiteral("rgb24"),
                     QStringLiteral("-s"),
                     QStringLiteral("%1x%2").arg(canvas.width).arg(canvas.height),
                     QStringLiteral("-framerate"),
                     QString::number(settings.fps),
                     QStringLiteral("-i"),
                     QStringLiteral("pipe:0")} +
         videoEncoderArguments(settings) + bt709FromRgbArguments() +
         QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                     QStringLiteral("-movflags"), QStringLiteral("+faststart"), outputFile};
}

// Raised by the frames' consumer when the encoder takes no more frames; its own outcome tells why.
struct EncoderGone {};

} // namespace

std::int64_t encodeStreamedFrames(JobContext &context,
                                  const std::vector<PreparedMorphImage> &images,
                                  VideoDimensions canvas, const RenderSettings &settings,
                                  const QString &ffmpeg, const QString &outputFile) {
  // Set from within feedFrames, and only when streamFrames returns normally. If the encoder gives
  // up early it stays 0, but the function then throws instead of returning it.
  std::int64_t frameCount = 0;
  // Kept apart from the exit code, because an encoder could stop reading early and still exit with
  // 0. The film would then lack frames without any sign of an error.
  bool encoderTookEveryFrame = true;
  const auto feedFrames = [&](ChildInput &encoder) {
    try {
      frameCount = PhotoMorphRenderer::streamFrames(
          context.scheduler(), images, settings.fps, settings.targetClipLength,
          [&](std::int64_t frame, std::int64_t total, const QImage &picture) {
            // Each picture must fill exactly the size announced to ffmpeg in three bytes per
            // pixel. A single picture of another size would shift every frame after it in the
            // headerless stream.
            const QImage rgb = (picture.size() == QSize(int(canvas.width), int(canvas.height))
                                    ? picture
                                    : picture.scaled(int(canvas.width), int(canvas.height)))
                                   .convertToFormat(QImage::Format_RGB888);
            // Written row by row because QImage pads each row to a multiple of four bytes. At a
            // width of 1081 a row has 3243 bytes of pixels but takes up 3244, and sending the
            // padding would skew the picture.
            for (int y = 0; y < rgb.height(); ++y) {
              if (!encoder.write(reinterpret_cast<const char *>(rgb.constScanLine(y)),
                                 std::size_t(rgb.width()) * 3)) {
                // The callback returns nothing, so an exception is its way to stop streamFrames.
                // It is caught just outside that call and never reaches the caller of
                // encodeStreamedFrames.
                throw EncoderGone{};
              }
            }
            reportFrame(context, frame, total);
          },
          context.cancellation());
    } catch (const EncoderGone &) {
      // The encoder's outcome below says what happened.
      encoderTookEveryFrame = false;
    }
  };
  // The end of the input ends the encoder after the last frame. A failed render stops the
  // encoder, whose half film is then never committed.
  const ProcessResult result =
      context.runLoggedWithInput(ffmpeg, streamedFramesArguments(canvas, outputFile, settings),
                                 feedFrames, context.cancellation());
  // Comes before the exit code is looked at: a cancelled run also leaves a failed encoder, and
  // would otherwise be reported as an ffmpeg error.
  context.checkCancellation();
  if (result.exitCode != 0 || !encoderTookEveryFrame) {
    throw VideoProcessingError::ffmpegFailed(QStringLiteral("Foto-Morphing kodieren"),
                                             result.output);
  }
  return frameCount;
}

QStringList imageSequenceArguments(const QString &framesDirectory, const QString &outputFile,
                                   const RenderSettings &settings) {
  // The absolute path makes the pattern independent of the directory ffmpeg runs in. "%06d"
  // matches names padded to six digits, such as frame_000001.png.
  const QString pattern =
      literalForPattern(QDir(framesDirectory).absolutePath()) + QStringLiteral("/frame_%06d.png");
  return QStringList{QStringLiteral("-y"),         QStringLiteral("-nostdin"),
                     QStringLiteral("-framerate"), QString::number(settings.fps),
                     QStringLiteral("-i"),         pattern} +
         videoEncoderArguments(settings) + bt709FromRgbArguments() +
         QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                     QStringLiteral("-movflags"), QStringLiteral("+faststart"), outputFile};
}

void encodeImageSequence(JobContext &context, const QString &framesDirectory,
                         const QString &outputFile, const RenderSettings &settings,
                         const QString &ffmpeg) {
  // ffmpeg writes to the partial path only. If the step throws, commit is skipped and an earlier
  // film stays as it was.
  OutputReplacement output(outputFile);
  runFFmpegStep(context, ffmpeg,
                imageSequenceArguments(framesDirectory, output.partialPath(), settings),
                QStringLiteral("Foto-Morphing kodieren"));
  output.commit();
}

RenderOutcome renderPhotoMorph(JobContext &context, const RenderSettings &requestedSettings,
                               const QString &ffmpeg, const QString &ffprobe) {
  // The encoder fallback works on this copy. Every later stage and the report must read `settings`
  // and not `requestedSettings`, so that they agree on the encoder really used.
  RenderSettings settings = requestedSettings;
  applyEncoderFallback(context, settings, ffmpeg);
  const QString inputFolder = settings.inputFolder.value_or(QString());
  const QString outputFile = settings.outputFile.value_or(QString());
  const VideoDimensions canvas =
      targetDimensions(settings.outputFormat, RenderMode::photoMorphing, {});

  // keepIntermediateClips decides here how the folder is created, just below how the job treats
  // it, and at the end whether it is removed. The three places have to change together.
  const QString workingFolder =
      createWorkingFolder(settings.keepIntermediateClips ? WorkingFolderKind::keptForTheUser
                                                         : WorkingFolderKind::scratch,
                          outputFile);
  context.setWorkingFolder(workingFolder, settings.keepIntermediateClips
                                              ? WorkingFolderUse::keptByThisJob
                                              : WorkingFolderUse::scratch);
  context.appendLog(QStringLiteral("Foto-Morphing: Temporärer Ordner ") + workingFolder);
  const QString framesFolder = createSubfolder(workingFolder, QStringLiteral("morph_frames"));
  const QString stillsFolder = createSubfolder(workingFolder, QStringLiteral("morph_stills"));

  const QStringList sources =
      photoMorphSources(context, inputFolder, outputFile, settings, ffmpeg, ffprobe, stillsFolder);
  // A morph needs a left and a right image, so a single still gives no transition to render.
  // Videos count as well, since the check runs on the list photoMorphSources returns.
  if (sources.size() < 2) {
    throw VideoProcessingError::invalidSettings(
        QStringLiteral("Für Foto-Morphing braucht Miravel mindestens zwei Bilder oder Videos im "
                       "Input-Ordner."));
  }
  context.appendLog(QStringLiteral("Foto-Morphing: ") + QString::number(sources.size()) +
                    QStringLiteral(" Standbild(er) bereit."));
  context.setProgressText(QStringLiteral("Analysiere Bilder"));

  std::int64_t frameCount = 0;
  if (settings.keepIntermediateClips) {
    // The frame files are kept for the user; the encoder reads them once they are all written.
    {
      // The prepared canvases are large; they are let go before encoding starts.
      const std::vector<PreparedMorphImage> prepared =
          prepareSources(context, sources, canvas, settings.targetFaceHeightRatio);
      logCrossDissolves(context, sources, prepared);
      context.setProgressText(QStringLiteral("Erzeuge Morph-Frames"));
      frameCount = renderSourceFrames(context, prepared, framesFolder, settings);
    }
    context.appendLog(QStringLiteral("Foto-Morphing: ") + QString::number(frameCount) +
                      QStringLiteral(" Frame(s) erzeugt."));
    context.setProgressText(QStringLiteral("Kodieren"));
    encodeImageSequence(context, framesFolder, outputFile, settings, ffmpeg);
  } else {
    // Unlike in the other branch, the prepared images must live until encoding ends, because the
    // frames are computed from them while ffmpeg is reading.
    const std::vector<PreparedMorphImage> prepared =
        prepareSources(context, sources, canvas, settings.targetFaceHeightRatio);
    logCrossDissolves(context, sources, prepared);
    context.setProgressText(QStringLiteral("Erzeuge Morph-Frames"));
    // Created after the preparation, so an error in the analysis comes before the output is dealt
    // with at all. An exception from the encoder skips the commit below.
    OutputReplacement output(outputFile);
    frameCount =
        encodeStreamedFrames(context, prepared, canvas, settings, ffmpeg, output.partialPath());
    output.commit();
    context.appendLog(QStringLiteral("Foto-Morphing: ") + QString::number(frameCount) +
                      QStringLiteral(" Frame(s) erzeugt."));
  }

  context.setProgress(encodedProgress);
  // The report copies the log as it stands now. The frame count therefore has to be logged before
  // this call, and the line with the report's path, logged after it, does not appear in the
  // report.
  const QString reportPath =
      writePhotoMorphReport(context, settings, outputFile, canvas, sources, frameCount);
  context.appendLog(QStringLiteral("Render-Protokoll: ") + reportPath);

  // Comes last because the stills and frames inside are needed until the film is encoded. A folder
  // kept for the user is left alone.
  if (!settings.keepIntermediateClips) {
    removeTreeSafely(workingFolder);
  }
  MiravelProject project;
  project.outputFilePath = outputFile;
  project.cacheDirectoryPath = workingFolder;
  project.targetWidth = canvas.width;
  project.targetHeight = canvas.height;
  return {outputFile, project};
}
