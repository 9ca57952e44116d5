/*
 * Chooses where in a source video a clip's segment begins. A start derived from the segment rule
 * is worked out first; the best-segment search may replace it, and its failure or lack of a result
 * leads back to it. The search is passed in as a function and runs with the job's scheduler and
 * cancellation token.
 */
#include "pipeline/SegmentWindow.h"

#include "tools/MiravelError.h"
#include "tools/NumberFormat.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

// Runs the whole choice, search and log lines included, and drops the measured faces. A caller
// that needs both should call chooseSegment once rather than search twice.
double initialSegmentStart(JobContext &context, const VideoFile &video, double segmentLength,
                           const RenderSettings &settings, int clipNumber, int totalClips,
                           const BestSegmentDetector &detectBestSegment) {
  return chooseSegment(context, video, segmentLength, settings, clipNumber, totalClips,
                       detectBestSegment)
      .start;
}

SegmentChoice chooseSegment(JobContext &context, const VideoFile &video, double segmentLength,
                            const RenderSettings &settings, int clipNumber, int totalClips,
                            const BestSegmentDetector &detectBestSegment) {
  const double fallback =
      fallbackSegmentStart(video.duration, segmentLength, segmentRule(settings));
  // A segment as long as the video or longer leaves no window to choose: 20 s wanted from a 15 s
  // video returns here, without a search or a log line.
  if (!settings.bestSegmentDetectionEnabled || segmentLength >= video.duration) {
    return {fallback, {}, {}};
  }

  context.setProgressText(
      QStringLiteral("Bestes Segment %1 von %2").arg(clipNumber).arg(totalClips));
  context.appendLog(QStringLiteral("Bestes Segment: analysiere Augen/Gesicht in ") +
                    QFileInfo(video.path).fileName());
  // Both handlers below end here, so the cancellation check comes before the warning and a
  // cancelled job logs no false failure.
  const auto fallBackAfterFailure = [&](const QString &description) {
    // A search stopped by the user's cancel is no failure to fall back from.
    if (context.isCancelled()) {
      throw VideoProcessingError::cancelled();
    }
    context.appendLog(
        QStringLiteral("Warnung: Bestes Segment Clip %1 fehlgeschlagen: ").arg(clipNumber) +
        description + QStringLiteral(". Nutze Fallback @ ") + germanSeconds(fallback));
    return SegmentChoice{fallback, {}, {}};
  };
  std::optional<BestSegmentResult> result;
  try {
    result = detectBestSegment(context.scheduler(), video.path, video.duration, segmentLength,
                               context.cancellation());
  } catch (const MiravelError &error) {
    return fallBackAfterFailure(error.description());
  } catch (const std::exception &error) {
    // Library errors (the face model's, for one) that reach us unwrapped still only cost the
    // search, not the render.
    return fallBackAfterFailure(QString::fromLocal8Bit(error.what()));
  }
  // An empty result means the search ran through without a convincing window; this is logged as a
  // plain note, not as a warning.
  if (!result) {
    context.appendLog(
        QStringLiteral("Bestes Segment Clip %1: nichts Sicheres gefunden, nutze Fallback @ ")
            .arg(clipNumber) +
        germanSeconds(fallback));
    return {fallback, {}, {}};
  }
  context.appendLog(QStringLiteral("Bestes Segment Clip %1: Start ").arg(clipNumber) +
                    germanSeconds(result->start) +
                    QStringLiteral(", gute Frames %1/%2, Score ")
                        .arg(result->goodFrameCount)
                        .arg(result->totalFrameCount) +
                    QString::number(result->score, 'f', 2));
  return {result->start, std::move(result->measuredFaces), std::move(result->sampledTrack)};
}
