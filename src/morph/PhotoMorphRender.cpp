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
#include <cerrno>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// Reaching the end of the analysis and of the frames; encoding fills the rest up to 0.95.
constexpr double analysisProgressEnd = 0.25;
constexpr double framesProgressShare = 0.55;
constexpr double encodedProgress = 0.95;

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
  QString escaped = text;
  escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return escaped;
}

QString countOf(std::int64_t number, std::int64_t total) {
  return QString::number(number) + QStringLiteral(" von ") + QString::number(total);
}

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

// Names the photo without a face for every transition that therefore only cross-dissolves.
void logCrossDissolves(JobContext &context, const QStringList &sources,
                       const std::vector<PreparedMorphImage> &prepared) {
  for (std::size_t left = 0; left + 1 < prepared.size(); ++left) {
    QStringList faceless;
    for (const std::size_t image : {left, left + 1}) {
      if (!prepared[image].usedLandmarks) {
        faceless << QFileInfo(sources[qsizetype(image)]).fileName();
      }
    }
    if (!faceless.isEmpty()) {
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

// Writes all of `bytes` to the encoder's end of the socket; false once the encoder has gone.
bool sendAll(int socket, const char *bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += sent;
    size -= std::size_t(sent);
  }
  return true;
}

// Renders the frames and hands each to the encoder as soon as it is made, so that rendering and
// encoding overlap and no frame file is written. Returns the number of frames.
std::int64_t renderAndEncodeFrames(JobContext &context,
                                   const std::vector<PreparedMorphImage> &images,
                                   VideoDimensions canvas, const RenderSettings &settings,
                                   const QString &ffmpeg, const QString &outputFile) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    throw FileSystemError(
        QStringLiteral("Für den Encoder konnte keine Verbindung angelegt werden."));
  }
  int encoderEnd = ends[0];
  int framesEnd = ends[1];
  // Either side stops the other: the encoder's end of a failed render, the frames of a failed
  // encoder.
  const auto stop = std::make_shared<CancellationToken>(context.cancellation());
  std::exception_ptr encoderError;
  std::exception_ptr framesError;
  std::int64_t frameCount = 0;
  const QString stepName = QStringLiteral("Foto-Morphing kodieren");
  const auto encode = [&] {
    // The runner owns the encoder's end from here on, whatever happens.
    const int input = std::exchange(encoderEnd, -1);
    const ProcessResult result = context.runLoggedWithInput(
        ffmpeg, streamedFramesArguments(canvas, outputFile, settings), input, stop);
    if (result.exitCode != 0 && !stop->isCancelled()) {
      encoderError =
          std::make_exception_ptr(VideoProcessingError::ffmpegFailed(stepName, result.output));
      stop->cancel();
    }
  };
  const auto render = [&] {
    QImage row;
    frameCount = PhotoMorphRenderer::streamFrames(
        context.scheduler(), images, settings.fps, settings.targetClipLength,
        [&](std::int64_t frame, std::int64_t total, const QImage &picture) {
          const QImage rgb = (picture.size() == QSize(int(canvas.width), int(canvas.height))
                                  ? picture
                                  : picture.scaled(int(canvas.width), int(canvas.height)))
                                 .convertToFormat(QImage::Format_RGB888);
          for (int y = 0; y < rgb.height(); ++y) {
            if (!sendAll(framesEnd, reinterpret_cast<const char *>(rgb.constScanLine(y)),
                         std::size_t(rgb.width()) * 3)) {
              // The encoder has gone; its own outcome tells why.
              stop->throwIfCancelled();
              throw VideoProcessingError::ffmpegFailed(stepName, QString());
            }
          }
          reportFrame(context, frame, total);
        },
        stop);
  };
  try {
    context.scheduler().runBatch(2, 2, [&](std::size_t task, const SharedCancellationToken &) {
      if (task == 0) {
        encode();
        return;
      }
      try {
        render();
      } catch (...) {
        framesError = std::current_exception();
        stop->cancel();
      }
      // The end of the input ends the encoder: after the last frame, or after a failure (whose
      // half film is then never committed).
      ::close(framesEnd);
      framesEnd = -1;
    });
  } catch (...) {
    if (encoderEnd >= 0) {
      ::close(encoderEnd);
    }
    if (framesEnd >= 0) {
      ::close(framesEnd);
    }
    throw;
  }
  context.checkCancellation();
  if (encoderError) {
    std::rethrow_exception(encoderError);
  }
  if (framesError) {
    std::rethrow_exception(framesError);
  }
  return frameCount;
}

} // namespace

QStringList imageSequenceArguments(const QString &framesDirectory, const QString &outputFile,
                                   const RenderSettings &settings) {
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
  OutputReplacement output(outputFile);
  runFFmpegStep(context, ffmpeg,
                imageSequenceArguments(framesDirectory, output.partialPath(), settings),
                QStringLiteral("Foto-Morphing kodieren"));
  output.commit();
}

RenderOutcome renderPhotoMorph(JobContext &context, const RenderSettings &requestedSettings,
                               const QString &ffmpeg, const QString &ffprobe) {
  RenderSettings settings = requestedSettings;
  applyEncoderFallback(context, settings, ffmpeg);
  const QString inputFolder = settings.inputFolder.value_or(QString());
  const QString outputFile = settings.outputFile.value_or(QString());
  const VideoDimensions canvas =
      targetDimensions(settings.outputFormat, RenderMode::photoMorphing, {});

  const QString workingFolder =
      createTemporaryDirectory(settings.keepIntermediateClips, outputFile);
  context.setWorkingFolder(workingFolder, settings.keepIntermediateClips
                                              ? WorkingFolderUse::keptByThisJob
                                              : WorkingFolderUse::scratch);
  context.appendLog(QStringLiteral("Foto-Morphing: Temporärer Ordner ") + workingFolder);
  const QString framesFolder = createSubfolder(workingFolder, QStringLiteral("morph_frames"));
  const QString stillsFolder = createSubfolder(workingFolder, QStringLiteral("morph_stills"));

  const QStringList sources =
      photoMorphSources(context, inputFolder, outputFile, settings, ffmpeg, ffprobe, stillsFolder);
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
    const std::vector<PreparedMorphImage> prepared =
        prepareSources(context, sources, canvas, settings.targetFaceHeightRatio);
    logCrossDissolves(context, sources, prepared);
    context.setProgressText(QStringLiteral("Erzeuge Morph-Frames"));
    OutputReplacement output(outputFile);
    frameCount =
        renderAndEncodeFrames(context, prepared, canvas, settings, ffmpeg, output.partialPath());
    output.commit();
    context.appendLog(QStringLiteral("Foto-Morphing: ") + QString::number(frameCount) +
                      QStringLiteral(" Frame(s) erzeugt."));
  }

  context.setProgress(encodedProgress);
  const QString reportPath =
      writePhotoMorphReport(context, settings, outputFile, canvas, sources, frameCount);
  context.appendLog(QStringLiteral("Render-Protokoll: ") + reportPath);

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
