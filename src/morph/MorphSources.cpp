/*
 * Decides which pictures a morph is made of: the photos of a folder or, if it has none, one still
 * taken from each video. The photo path only lists and sorts. The video path discovers the clips,
 * picks a time for each with stillTime, and has ffmpeg write that frame into the stills directory.
 * Videos are handled one after the other, so the stills come back in the order in which the videos
 * were discovered.
 */
#include "morph/MorphSources.h"

#include "face/BestSegmentAnalyzer.h"
#include "model/NameOrder.h"
#include "sources/CaptureDate.h"
#include "sources/SourceKind.h"
#include "sources/VideoDiscovery.h"
#include "tools/MiravelError.h"
#include "tools/NumberFormat.h"
#include "tools/VideoProcessingError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// Videos this short hold too few frames for the best-segment search to choose between.
constexpr double shortestSearchedVideoSeconds = 0.5;

// The time used when no best segment is available. The start offset is clamped to the clip: for an
// 8 s video an offset of 12 becomes 8, and one of -1 becomes 0.
double fallbackStillTime(const VideoFile &video, const RenderSettings &settings) {
  if (settings.takeMiddleSegment) {
    return video.duration / 2;
  }
  return std::min(std::max(settings.startOffset, 0.0), video.duration);
}

QString stillLogPrefix(std::int64_t clipNumber) {
  return QStringLiteral("Foto-Morphing Standbild ") + QString::number(clipNumber) +
         QStringLiteral(": ");
}

// Number 7 becomes "still_0007.png"; numbers above 9999 keep all their digits.
QString stillFileName(std::int64_t number) {
  return QStringLiteral("still_%1.png").arg(number, 4, 10, QLatin1Char('0'));
}

// ffmpeg ends successfully without writing anything when the time lies at or after the last
// frame (a start offset beyond a short video): that is a failed extraction too. The picture goes
// to exactly `stillPath`: without "-update" the image muxer would read a "%d" in a folder's name
// as the place of a frame number.
void extractStill(JobContext &context, const QString &ffmpeg, const QString &video, double seconds,
                  const QString &stillPath, const QString &stepName) {
  // "-ss" stands before "-i" so that ffmpeg seeks in the input instead of decoding and discarding
  // everything up to that time. "-nostdin" keeps it from reading the console, and "-y" from
  // refusing to overwrite an existing file.
  const ProcessResult result = context.runFFmpeg(
      ffmpeg,
      {QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-ss"),
       ffmpegNumber(std::max(seconds, 0.0)), QStringLiteral("-i"), video,
       QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
       QStringLiteral("format=rgb24"), QStringLiteral("-update"), QStringLiteral("1"), stillPath});
  if (result.exitCode != 0 || !QFileInfo::exists(stillPath)) {
    throw VideoProcessingError::ffmpegFailed(stepName, result.output);
  }
}

} // namespace

QStringList discoverImages(const QString &folder, SortMode sortMode) {
  // QDir returns an empty list for a folder it cannot read. Without this check that would look
  // like a folder without photos, and photoMorphSources would go on to look for videos.
  requireReadableFolder(folder);
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);

  // Sort keys are gathered once per file, so the comparator does not touch the disk. Only the date
  // that the sort mode needs is read; the other stays a null QDateTime.
  struct Candidate {
    QString path;
    QString name;
    QDateTime modified;
    QDateTime captured;
  };
  std::vector<Candidate> candidates;
  for (const QFileInfo &entry : entries) {
    if (hasPhotoExtension(entry.fileName())) {
      const QString path = entry.absoluteFilePath();
      candidates.push_back(
          {path, entry.fileName(),
           sortMode == SortMode::modificationDateAscending ? modificationDate(path) : QDateTime(),
           sortMode == SortMode::captureDateAscending ? captureDateOfFile(path, std::nullopt).moment
                                                      : QDateTime()});
    }
  }
  // Sorting by modification date compares nothing else, so it relies on the stable sort to keep
  // equal dates in listing order. Capture dates fall through to the name when equal, and the
  // remaining modes compare names straight away.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [sortMode](const Candidate &a, const Candidate &b) {
                     if (sortMode == SortMode::modificationDateAscending) {
                       return a.modified < b.modified;
                     }
                     if (sortMode == SortMode::captureDateAscending && a.captured != b.captured) {
                       return a.captured < b.captured;
                     }
                     return nameOrderedBefore(a.name, b.name);
                   });
  QStringList images;
  for (const Candidate &candidate : candidates) {
    images.append(candidate.path);
  }
  return images;
}

// Tries the best-segment search and takes the fallback time in three cases: the search is switched
// off, the clip is too short, or the search finds nothing. Either way the chosen time is written
// to the log.
double stillTime(JobContext &context, const VideoFile &video, const RenderSettings &settings,
                 std::int64_t clipNumber, std::int64_t totalClips) {
  const double fallbackSeconds = fallbackStillTime(video, settings);
  // Logs and also returns the fallback, so that each early exit is a single return statement.
  const auto logFallback = [&] {
    context.appendLog(stillLogPrefix(clipNumber) + QStringLiteral("Fallback ") +
                      germanSeconds(fallbackSeconds));
    return fallbackSeconds;
  };
  if (!settings.bestSegmentDetectionEnabled || video.duration <= shortestSearchedVideoSeconds) {
    return logFallback();
  }
  context.setProgressText(QStringLiteral("Standbild suchen ") + QString::number(clipNumber) +
                          QStringLiteral(" von ") + QString::number(totalClips));
  context.appendLog(QStringLiteral("Foto-Morphing: suche Standbild aus ") +
                    QFileInfo(video.path).fileName());
  // The window cannot be longer than the clip: with a segment length of 5 s, a 3 s video is
  // searched with a 3 s window.
  const double windowSeconds = std::min(video.duration, settings.segmentLength);
  const std::optional<BestSegmentResult> best = BestSegmentAnalyzer::detectBestSegment(
      context.scheduler(), video.path, video.duration, windowSeconds, context.cancellation());
  if (!best) {
    return logFallback();
  }
  // The still comes from the middle of the window: a start of 4 s and a window of 3 s give 5.5 s.
  // The limit keeps the time from passing the end of the clip.
  const double middleSeconds = std::min(best->start + windowSeconds / 2, video.duration);
  context.appendLog(stillLogPrefix(clipNumber) + germanSeconds(middleSeconds) +
                    QStringLiteral(", gute Frames ") + QString::number(best->goodFrameCount) +
                    QLatin1Char('/') + QString::number(best->totalFrameCount));
  return middleSeconds;
}

QStringList photoMorphSources(JobContext &context, const QString &inputFolder,
                              const QString &outputFile, const RenderSettings &settings,
                              const QString &ffmpeg, const QString &ffprobe,
                              const QString &stillsDirectory) {
  // A single photo is enough to leave the videos of the folder out altogether.
  const QStringList images = discoverImages(inputFolder, settings.sortMode);
  if (!images.isEmpty()) {
    context.appendLog(QStringLiteral("Foto-Morphing: ") + QString::number(images.size()) +
                      QStringLiteral(" Bild(er) im Input-Ordner gefunden."));
    return images;
  }
  context.appendLog(
      QStringLiteral("Foto-Morphing: Keine Bilder gefunden, extrahiere Standbilder aus Videos."));
  const std::vector<VideoFile> videos =
      discoverVideos(context, inputFolder, settings.sortMode, settings.duplicateClipSelection,
                     ffprobe, outputFile)
          .videos;

  QStringList stills;
  const auto total = static_cast<std::int64_t>(videos.size());
  for (std::int64_t number = 1; number <= total; ++number) {
    // Checked before each clip, so a cancelled job does not start on another video.
    context.checkCancellation();
    const VideoFile &video = videos[static_cast<std::size_t>(number - 1)];
    const QString videoName = QFileInfo(video.path).fileName();
    // Named by position and not after the video, so clips with equal base names do not overwrite
    // each other's still.
    const QString stillPath = QDir(stillsDirectory).filePath(stillFileName(number));
    const double seconds = stillTime(context, video, settings, number, total);
    context.setProgressText(QStringLiteral("Standbild ") + QString::number(number) +
                            QStringLiteral(" von ") + QString::number(total));
    // An exception here ends the whole run: a failed clip is not skipped, so a returned list has
    // one still per discovered video.
    extractStill(context, ffmpeg, video.path, seconds, stillPath,
                 QStringLiteral("Standbild extrahieren ") + videoName);
    context.appendLog(QStringLiteral("Foto-Morphing Standbild: ") + videoName +
                      QStringLiteral(" -> ") + stillFileName(number));
    stills.append(stillPath);
  }
  return stills;
}
