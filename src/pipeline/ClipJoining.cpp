#include "pipeline/ClipJoining.h"

#include "pipeline/AtomicFile.h"
#include "pipeline/CrossfadeFilter.h"
#include "pipeline/EncoderArguments.h"
#include "pipeline/OutputReplacement.h"
#include "tools/MiravelError.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// A child that ended badly because the job was cancelled reports the cancellation, not a failure.
void runJoinStep(JobContext &context, const QString &ffmpeg, const QStringList &arguments,
                 const QString &stepName) {
  const ProcessResult result = context.runFFmpeg(ffmpeg, arguments);
  if (result.exitCode != 0) {
    context.checkCancellation();
    throw VideoProcessingError::ffmpegFailed(stepName, result.output);
  }
}

QString fileName(const QString &path) {
  return QFileInfo(path).fileName();
}

QString crossfadeResultPath(const QString &tempDirectory, qsizetype step) {
  return QDir(tempDirectory)
      .filePath(QStringLiteral("xfade_%1.mp4").arg(step, 4, 10, QLatin1Char('0')));
}

} // namespace

void replaceOutput(const QString &source, const QString &outputFile) {
  OutputReplacement output(outputFile);
  QFile sourceFile(source);
  if (!sourceFile.copy(output.partialPath())) {
    throw FileSystemError(QStringLiteral("Die Datei %1 konnte nicht nach %2 kopiert werden (%3).")
                              .arg(QDir::toNativeSeparators(source),
                                   QDir::toNativeSeparators(outputFile), sourceFile.errorString()));
  }
  output.commit();
}

QString concatListText(const QStringList &clips) {
  QStringList lines;
  lines.reserve(clips.size());
  for (const QString &clip : clips) {
    QString path = QFileInfo(clip).absoluteFilePath();
    // Inside the list a line break would end the entry and start a new directive.
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
      throw FileSystemError(
          QStringLiteral("Der Pfad %1 enthält einen Zeilenumbruch und kann nicht verbunden werden.")
              .arg(QDir::toNativeSeparators(path)));
    }
    path.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    lines.append(QStringLiteral("file '") + path + QLatin1Char('\''));
  }
  return lines.join(QLatin1Char('\n'));
}

void concatenate(JobContext &context, const QStringList &clips, const QString &outputFile,
                 const QString &ffmpeg, const std::optional<QString> &listFolder) {
  context.checkCancellation();
  if (clips.size() == 1) {
    replaceOutput(clips.first(), outputFile);
    return;
  }
  context.setProgressText(QStringLiteral("Verbinde Clips"));

  // Without a working folder the list must not go to a fixed, guessable name in the shared
  // temporary folder, where another user could plant or read it.
  std::optional<QTemporaryDir> privateFolder;
  QString folder;
  if (listFolder) {
    folder = *listFolder;
  } else {
    privateFolder.emplace(QDir(QDir::tempPath()).filePath(QStringLiteral("Miravel-concat-XXXXXX")));
    if (!privateFolder->isValid()) {
      throw FileSystemError(
          QStringLiteral("Im temporären Ordner konnte kein Arbeitsordner angelegt werden (%1).")
              .arg(privateFolder->errorString()));
    }
    folder = privateFolder->path();
  }
  const QString listPath = QDir(folder).filePath(QStringLiteral("concat.txt"));
  writeFileAtomically(listPath, concatListText(clips).toUtf8());

  context.appendLog(QStringLiteral("Concat ohne Übergänge."));
  OutputReplacement output(outputFile);
  runJoinStep(context, ffmpeg,
              {QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-f"),
               QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
               QStringLiteral("-i"), listPath, QStringLiteral("-c"), QStringLiteral("copy"),
               QStringLiteral("-movflags"), QStringLiteral("+faststart"), output.partialPath()},
              QStringLiteral("Concat"));
  output.commit();
  context.setProgress(1.0);
}

void crossfadeIteratively(JobContext &context, const QStringList &clips,
                          const RenderSettings &settings, VideoDimensions targetDimensions,
                          const QString &outputFile, const QString &ffmpeg,
                          const QString &tempDirectory, bool keepReviewCache) {
  context.checkCancellation();
  if (clips.size() == 1) {
    replaceOutput(clips.first(), outputFile);
    return;
  }
  const qsizetype transitions = clips.size() - 1;
  const double transitionSeconds = settings.transitionLength;
  const QStringList encoder = videoEncoderArguments(settings);
  OutputReplacement output(outputFile);

  QString current = clips.first();
  // Computed, never probed: the offsets follow the nominal clip length.
  double accumulatedSeconds = settings.targetClipLength;
  for (qsizetype step = 1; step <= transitions; ++step) {
    context.checkCancellation();
    const QString &next = clips.at(step);
    const bool lastStep = step == transitions;
    const QString target =
        lastStep ? output.partialPath() : crossfadeResultPath(tempDirectory, step);
    const double offsetSeconds = std::max(0.0, accumulatedSeconds - transitionSeconds);

    context.setProgressText(QStringLiteral("Übergang %1 von %2").arg(step).arg(transitions));
    context.appendLog(QStringLiteral("Xfade ") + fileName(current) + QStringLiteral(" + ") +
                      fileName(next));
    QStringList arguments{QStringLiteral("-y"),
                          QStringLiteral("-nostdin"),
                          QStringLiteral("-i"),
                          current,
                          QStringLiteral("-i"),
                          next,
                          QStringLiteral("-filter_complex"),
                          crossfadeFilterGraph(targetDimensions, transitionSeconds, offsetSeconds),
                          QStringLiteral("-map"),
                          QStringLiteral("[v]"),
                          QStringLiteral("-an")};
    arguments << encoder << QStringLiteral("-movflags") << QStringLiteral("+faststart") << target;
    runJoinStep(context, ffmpeg, arguments, QStringLiteral("Xfade Übergang %1").arg(step));
    if (lastStep) {
      output.commit();
    }

    if (!settings.keepIntermediateClips) {
      if (fileName(current).startsWith(QLatin1String("xfade_")) || !keepReviewCache) {
        context.removeTemporaryFile(current);
      }
      if (!keepReviewCache) {
        context.removeTemporaryFile(next);
      }
    }
    context.setProgress(0.75 + 0.25 * static_cast<double>(step) / static_cast<double>(transitions));
    current = target;
    accumulatedSeconds += settings.targetClipLength - transitionSeconds;
  }
}
