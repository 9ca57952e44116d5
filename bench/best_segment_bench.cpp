// Wall time of the best-segment analysis of a 60 s 1920 x 1080 video at 30 fps (121 samples),
// on one thread and on all cores, next to `ffmpeg -v error -i SRC -f null -` decoding the same
// file. With a face of 30 % of the frame's height, once with a keyframe every 250 frames and once
// every 30 frames as phones write them; then, every 30 frames, a face of 7 % of the height and no
// face at all, where every frame is searched a second time enlarged. The goal: on all cores the
// analysis takes at most 3 times as long as that decode.
//
// Usage: best_segment_bench [folder]  (keeps the generated videos in `folder` for later runs)

#include "face/BestSegmentAnalyzer.h"
#include "platform/FaceDetector.h"
#include "platform/FrameGrabber.h"
#include "support/TestMedia.h"
#include "tools/JobScheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double durationSeconds = 60;

struct BenchVideo {
  int keyframeInterval = 30;
  // The astronaut's face as a share of the frame's height; 0 for no face.
  double faceShare = 0;
};

// The astronaut's face as a share of the photo's height.
double faceShareOfPhoto() {
  return FaceDetector::detectFaceRectangles(QImage(TestMedia::astronautPhotoPath()))
      .front()
      .boundingBox.height();
}

// A busy test pattern with temporal noise (about phone bit rates) and, unless the face share is 0,
// the astronaut drifting across it, so that every sample has a face to find landmarks on.
QString makeVideo(const QString &folder, const BenchVideo &video) {
  const int keyframeInterval = video.keyframeInterval;
  const int photoSide = int(std::lround(video.faceShare * 1080 / faceShareOfPhoto()));
  const QString path = QDir(folder).filePath(
      QStringLiteral("bench_gop%1_face%2.mp4").arg(keyframeInterval).arg(photoSide));
  if (QFileInfo::exists(path)) {
    return path;
  }
  std::printf("making %s ...\n", qPrintable(path));
  std::fflush(stdout);
  QStringList inputs{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=60")};
  QString graph = QStringLiteral("[0:v]noise=alls=6:allf=t");
  if (photoSide > 0) {
    inputs << QStringLiteral("-loop") << QStringLiteral("1") << QStringLiteral("-framerate")
           << QStringLiteral("30") << QStringLiteral("-i") << TestMedia::astronautPhotoPath();
    graph = QStringLiteral("[1:v]scale=%1:%1[face];[0:v][face]overlay=x='300+8*t':y=200:"
                           "shortest=1,noise=alls=6:allf=t")
                .arg(photoSide);
  }
  TestMedia::runFFmpeg(
      inputs + QStringList{QStringLiteral("-filter_complex"), graph, QStringLiteral("-t"),
                           QStringLiteral("60"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                           QStringLiteral("-preset"), QStringLiteral("veryfast"),
                           QStringLiteral("-crf"), QStringLiteral("21"), QStringLiteral("-g"),
                           QString::number(keyframeInterval), QStringLiteral("-keyint_min"),
                           QString::number(keyframeInterval), QStringLiteral("-sc_threshold"),
                           QStringLiteral("0"), QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"), path});
  return path;
}

double ffmpegDecodeSeconds(const QString &path) {
  QElapsedTimer timer;
  timer.start();
  QProcess ffmpeg;
  ffmpeg.start(TestMedia::toolPath(QStringLiteral("ffmpeg")),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
  ffmpeg.waitForFinished(-1);
  return timer.elapsed() / 1000.0;
}

double analysisSeconds(const QString &path, int workerCount, int *goodSamples) {
  const auto token = std::make_shared<CancellationToken>();
  JobScheduler scheduler(token, workerCount);
  QElapsedTimer timer;
  timer.start();
  const std::vector<EyeVisibilitySample> samples = BestSegmentAnalyzer::analyzeSamples(
      scheduler, path, durationSeconds, BestSegmentAnalyzer::sampleInterval(durationSeconds), token,
      workerCount);
  const double seconds = timer.elapsed() / 1000.0;
  *goodSamples =
      int(std::count_if(samples.begin(), samples.end(),
                        [](const EyeVisibilitySample &sample) { return sample.isGood; }));
  return seconds;
}

// Milliseconds per sample of frame extraction alone, single-threaded decoding: a fresh grabber
// per sample (a seek to the keyframe before it) against one grabber decoding forward.
void printExtractionCosts(const QString &path) {
  constexpr int sampleCount = 8;
  QElapsedTimer timer;
  timer.start();
  for (int index = 0; index < sampleCount; ++index) {
    FrameGrabber(path, QSize(960, 960), 1).frameAt(20.5 + 0.5 * index, 0.12, 0.12);
  }
  const double seekMs = double(timer.elapsed()) / sampleCount;
  FrameGrabber forward(path, QSize(960, 960), 1);
  forward.frameAt(20.0, 0.12, 0.12);
  timer.restart();
  QImage frame;
  for (int index = 0; index < sampleCount; ++index) {
    frame = forward.frameAt(20.5 + 0.5 * index, 0.12, 0.12);
  }
  const double forwardMs = double(timer.elapsed()) / sampleCount;
  timer.restart();
  for (int index = 0; index < sampleCount; ++index) {
    FaceDetector::detectFaceLandmarks(frame);
  }
  const double detectMs = double(timer.elapsed()) / sampleCount;
  std::printf("  per sample, one decoder thread: seek %.0f ms, forward %.0f ms; detection and "
              "landmarks at %dx%d %.0f ms\n",
              seekMs, forwardMs, frame.width(), frame.height(), detectMs);
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  QTemporaryDir temporary;
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
  QDir().mkpath(folder);
  // Loads the landmark model before anything is timed.
  FaceDetector::detectFaceLandmarks(QImage(TestMedia::astronautPhotoPath()));

  const int cores = QThread::idealThreadCount();
  std::printf("cores: %d\n", cores);
  for (const BenchVideo video :
       {BenchVideo{250, 0.3}, BenchVideo{30, 0.3}, BenchVideo{30, 0.07}, BenchVideo{30, 0}}) {
    const QString path = makeVideo(folder, video);
    const double decode = ffmpegDecodeSeconds(path);
    int goodSequential = 0;
    int goodParallel = 0;
    const double sequential = analysisSeconds(path, 1, &goodSequential);
    const double parallel = analysisSeconds(path, cores, &goodParallel);
    std::printf("keyframe every %d frames, face %.0f %% of the height (%.1f MB):\n",
                video.keyframeInterval, video.faceShare * 100, QFileInfo(path).size() / 1e6);
    std::printf("  ffmpeg decode %.2f s; analysis sequential %.2f s (%.2fx), all cores %.2f s "
                "(%.2fx, goal <= 3x); good samples %d / %d\n",
                decode, sequential, sequential / decode, parallel, parallel / decode,
                goodSequential, goodParallel);
    printExtractionCosts(path);
    std::fflush(stdout);
  }
  return 0;
}
