/*
 * Runs ffmpeg over one cut segment to steady its picture and steps down to a simpler method when
 * one fails. stabilizeSegment picks the method from the settings. The vidstab path takes two runs,
 * the first leaving a motion file that the second reads, while deshake takes one. Both runners let
 * their errors escape, and stabilizeSegment turns them into log lines and a fallback, unless the
 * job was cancelled. The returned path is what the caller must carry on with, since it can be the
 * untouched input.
 */
#include "pipeline/Stabilization.h"

#include "job/EncoderArguments.h"
#include "job/FFmpegStep.h"
#include "job/WholeNumbers.h"
#include "pipeline/StabilizationFilter.h"
#include "tools/FileNames.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The vidstab passes run inside the working folder; paths relative to our own folder would point
// elsewhere there.
QString absolutePath(const QString &path) {
  // Resolves against this process's current folder and doesn't need the file to exist, so it also
  // serves for an output not yet written.
  return QFileInfo(path).absoluteFilePath();
}

QStringList encodingArguments(const SegmentStabilization &segment, const QString &output) {
  // The output path has to stay last: ffmpeg applies options to the file that follows them.
  return intermediateEncoderArguments() +
         QStringList{QStringLiteral("-threads"), QString::number(segment.encoderThreads),
                     QStringLiteral("-movflags"), QStringLiteral("+faststart"), output};
}

// A pass that fails because the job was cancelled (its child terminated, or refused to start) must
// end the clip's work, not send it down the fallbacks.
void rethrowIfCancelled(const JobContext &context) {
  // Called first in each catch block. On a cancelled job the cancellation error replaces the
  // caught failure; otherwise this returns and the caller goes on to its fallback.
  if (context.isCancelled()) {
    throw VideoProcessingError::cancelled();
  }
}

QString unstabilized(JobContext &context, const QString &input, int clipNumber) {
  context.appendLog(
      QStringLiteral("Fallback: Clip %1 wird unstabilisiert weiterverarbeitet.").arg(clipNumber));
  // Handing back the input path is the whole fallback: no file is copied or written.
  return input;
}

} // namespace

QString stabilizeWithDeshake(JobContext &context, const SegmentStabilization &segment,
                             const RenderSettings &settings) {
  const int clipNumber = segment.clipNumber;
  context.setProgressText(
      QStringLiteral("Deshake %1 von %2").arg(clipNumber).arg(segment.totalClips));
  context.appendLog(QStringLiteral("Deshake Stabilisierung auf Segment ") +
                    fileName(segment.input) + QStringLiteral(" -> ") + fileName(segment.output));
  // Deshake can follow a vidstab attempt that left a partial file at the same output path; -y lets
  // ffmpeg overwrite it instead of refusing.
  const QStringList arguments =
      QStringList{QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-i"),
                  segment.input,        QStringLiteral("-vf"),      deshakeFilter(settings),
                  QStringLiteral("-an")} +
      encodingArguments(segment, segment.output);
  // No working folder is passed, unlike in the vidstab passes: deshake has no side file to find,
  // so the segment's paths are used as they came.
  runFFmpegStep(context, segment.ffmpeg, arguments,
                QStringLiteral("Deshake Stabilisierung Clip %1").arg(clipNumber));
  return segment.output;
}

QString stabilizeWithVidStab(JobContext &context, const SegmentStabilization &segment,
                             const RenderSettings &settings) {
  const int clipNumber = segment.clipNumber;
  // A bare name, not a path: both passes run in the working folder, so it means the same file to
  // each. It also keeps a folder's colons or commas, which separate options and filters, out of
  // the filter text.
  const QString transformFile = transformFileName(clipNumber);
  const QString inputPath = absolutePath(segment.input);
  const QString outputPath = absolutePath(segment.output);

  context.setProgressText(
      QStringLiteral("VidStab Analyse %1 von %2").arg(clipNumber).arg(segment.totalClips));
  context.appendLog(QStringLiteral("VidStab Analyse nur auf Segment ") + fileName(segment.input) +
                    QStringLiteral(" -> ") + transformFile);
  if (settings.stabilizationAnchorEnabled) {
    context.appendLog(QStringLiteral("VidStab Hintergrund-Anker: X %1%, Y %2%, Bereich %3%")
                          .arg(wholePercent(settings.stabilizationAnchorX))
                          .arg(wholePercent(settings.stabilizationAnchorY))
                          .arg(wholePercent(settings.stabilizationAnchorSize)));
  }
  // The null output throws the decoded frames away; the motion file written by the filter is the
  // result of this pass.
  const QStringList analysisArguments{
      QStringLiteral("-y"),   QStringLiteral("-nostdin"),
      QStringLiteral("-i"),   inputPath,
      QStringLiteral("-vf"),  vidstabDetectFilter(settings, segment.frameSize, transformFile),
      QStringLiteral("-an"),  QStringLiteral("-f"),
      QStringLiteral("null"), QStringLiteral("-")};
  // Has to succeed before the transform pass starts. A failure leaves the method here, so the
  // second pass never runs on a missing motion file.
  runFFmpegStep(context, segment.ffmpeg, analysisArguments,
                QStringLiteral("VidStab Analyse Clip %1").arg(clipNumber), segment.workingFolder);

  context.setProgressText(
      QStringLiteral("VidStab Stabilisierung %1 von %2").arg(clipNumber).arg(segment.totalClips));
  context.appendLog(QStringLiteral("VidStab Transform auf Segment ") + fileName(segment.input) +
                    QStringLiteral(" -> ") + fileName(segment.output));
  // Reads the original segment again, so a crop used for the analysis never reaches the written
  // picture.
  const QStringList transformArguments =
      QStringList{QStringLiteral("-y"),  QStringLiteral("-nostdin"),
                  QStringLiteral("-i"),  inputPath,
                  QStringLiteral("-vf"), vidstabTransformFilter(settings, transformFile),
                  QStringLiteral("-an")} +
      encodingArguments(segment, outputPath);
  runFFmpegStep(context, segment.ffmpeg, transformArguments,
                QStringLiteral("VidStab Stabilisierung Clip %1").arg(clipNumber),
                segment.workingFolder);
  return segment.output;
}

QString stabilizeSegment(JobContext &context, const SegmentStabilization &segment,
                         const RenderSettings &settings) {
  const int clipNumber = segment.clipNumber;
  // With deshake chosen, vidstab is not tried: a failure leads straight to the unstabilised input.
  if (settings.stabilizationMethod == StabilizationMethod::deshake) {
    try {
      return stabilizeWithDeshake(context, segment, settings);
    } catch (const MiravelError &error) {
      rethrowIfCancelled(context);
      context.appendLog(
          QStringLiteral("Warnung: Deshake für Clip %1 fehlgeschlagen: ").arg(clipNumber) +
          error.description());
      return unstabilized(context, segment.input, clipNumber);
    }
  }

  try {
    return stabilizeWithVidStab(context, segment, settings);
  } catch (const MiravelError &error) {
    // Comes before the warnings, so that a cancelled job logs no failure and starts no deshake
    // child.
    rethrowIfCancelled(context);
    context.appendLog(
        QStringLiteral("Warnung: VidStab für Clip %1 fehlgeschlagen: ").arg(clipNumber) +
        error.description());
    context.appendLog(QStringLiteral("Fallback: Deshake für Clip %1.").arg(clipNumber));
  }
  // Reached only when vidstab failed without a cancellation. Its error is already logged, so a
  // second failure adds its own line and ends with the input.
  try {
    return stabilizeWithDeshake(context, segment, settings);
  } catch (const MiravelError &error) {
    rethrowIfCancelled(context);
    context.appendLog(
        QStringLiteral("Warnung: Deshake für Clip %1 ebenfalls fehlgeschlagen: ").arg(clipNumber) +
        error.description());
    return unstabilized(context, segment.input, clipNumber);
  }
}
