// CPU time of the face analysis one clip costs in a render: the best-segment search over the whole
// source, then the face crop of the window it chose (from the faces the search measured), or of the
// middle window, from frames of its own, when the source is no longer than a segment; then the face
// track of that window, as a clip that follows the face measures it (taking the samples the search
// measured too).
// Prints one line per source and the median, in CPU seconds of this process (all its threads),
// and the choices made, so that two builds can be compared on the same files.
//
// Usage: face_analysis_cpu_bench FOLDER SEGMENT_SECONDS [SLOTS]
//   bench/face_analysis_bench.sh makes the folder's phone-like clips and runs two builds in turn.

#include "face/BestSegmentAnalyzer.h"
#include "face/FaceCropAnalyzer.h"
#include "face/FaceTrackAnalyzer.h"
#include "platform/FaceDetector.h"
#include "support/TestMedia.h"
#include "tools/JobScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double durationSeconds(const QString &path) {
  QProcess probe;
  probe.start(TestMedia::toolPath(QStringLiteral("ffprobe")),
              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
               QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
               path});
  probe.waitForFinished(-1);
  return QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: face_analysis_cpu_bench FOLDER SEGMENT_SECONDS [SLOTS]\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const double segmentLength = QString::fromLocal8Bit(argv[2]).toDouble();
  const int slotCount =
      argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : JobScheduler::coreCount();
  // Loads the landmark model before anything is measured.
  FaceDetector::detectFaceLandmarks(QImage(TestMedia::astronautPhotoPath()));

  const auto token = std::make_shared<CancellationToken>();
  JobScheduler scheduler(token, slotCount);
  std::vector<double> costs;
  for (const QString &name : folder.entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name)) {
    const QString path = folder.filePath(name);
    const double duration = durationSeconds(path);
    const double length = std::min(duration, segmentLength);
    const double before = processCpuSeconds();
    const std::optional<BestSegmentResult> best =
        length < duration
            ? BestSegmentAnalyzer::detectBestSegment(scheduler, path, duration, length, token)
            : std::nullopt;
    const double start = best ? best->start : std::max(0.0, (duration - length) / 2);
    // As a render does: the crop from the faces the search measured, its own frames without them.
    const VideoDimensions target{1920, 1080};
    const double faceHeightRatio = RenderSettings().targetFaceHeightRatio;
    std::optional<FaceCrop> crop =
        best ? FaceCropAnalyzer::cropFromMeasuredFaces(best->measuredFaces, start, length, target,
                                                       faceHeightRatio)
             : std::nullopt;
    if (!crop) {
      crop = FaceCropAnalyzer::detectCrop(scheduler, path, start, length, target, faceHeightRatio,
                                          token);
    }
    const FaceTrackMeasurement track = FaceTrackAnalyzer::measureTrack(
        scheduler, path, start, length, token, best ? best->sampledTrack : FaceTrackMeasurement{});
    const auto seen =
        std::count_if(track.samples.begin(), track.samples.end(),
                      [](const TrackSample &sample) { return !sample.faces.empty(); });
    const double cost = processCpuSeconds() - before;
    costs.push_back(cost);
    std::printf("%-28s %5.2f CPU-s  start %6.2f good %lld/%lld  crop %s  track %lld/%zu\n",
                qPrintable(name), cost, start, best ? (long long)best->goodFrameCount : 0LL,
                best ? (long long)best->totalFrameCount : 0LL,
                crop ? qPrintable(QStringLiteral("%1x%2+%3+%4")
                                      .arg(crop->width)
                                      .arg(crop->height)
                                      .arg(crop->x)
                                      .arg(crop->y))
                     : "none",
                (long long)seen, track.samples.size());
  }
  std::sort(costs.begin(), costs.end());
  std::printf("median %.3f CPU-s per clip over %zu clips, %d slotCount\n",
              costs.empty() ? 0.0 : costs[costs.size() / 2], costs.size(), slotCount);
  return 0;
}
