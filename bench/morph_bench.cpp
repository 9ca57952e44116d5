// Cost of one morph transition at full HD: 60 frames between two prepared images with 84 control
// points (68 face landmarks and the 16 border points), rendered alone and rendered and written as
// PNG, on one thread and on all cores. Every benchmark reports the wall-clock time per frame.

#include "morph/MorphAlignment.h"
#include "morph/MorphFrame.h"
#include "morph/MorphFrameSequence.h"
#include "morph/MorphTriangulation.h"
#include "morph/PreparedMorphImage.h"
#include "support/TestMedia.h"
#include "tools/IndexOrderedBatch.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

// Both images of the transition are drawn at this size, and the landmark centres further down are
// pixel positions on it, so a smaller canvas would need new centres.
constexpr VideoDimensions canvas{1920, 1080};
constexpr std::int64_t framesPerTransition = 60;
constexpr int landmarkCount = 68;

// 68 points spread over an ellipse where a face would sit, moved and scaled per image so that
// every triangle changes shape during the transition.
std::vector<QPointF> faceLikeLandmarks(quint32 seed, QPointF centre, double radius) {
  // The seed alone decides the points, so every run measures the same shapes; drawing angle and
  // distance in another order would change them.
  QRandomGenerator random(seed);
  std::vector<QPointF> points;
  for (int i = 0; i < landmarkCount; ++i) {
    const double angle = random.bounded(2 * std::numbers::pi);
    // The square root spreads the points evenly over the area; a plain random distance would crowd
    // them around the centre. With radius 150 a point lies at most 150 pixels beside the centre
    // and, after the factor 1.3, at most 195 above or below it.
    const double distance = std::sqrt(random.bounded(1.0)) * radius;
    points.emplace_back(centre.x() + std::cos(angle) * distance,
                        centre.y() + std::sin(angle) * distance * 1.3);
  }
  return points;
}

PreparedMorphImage preparedImage(const QImage &photo, quint32 seed, QPointF centre) {
  const QTransform fit = PhotoMorphRenderer::wholeImageFitTransform(photo.size(), canvas);
  return {PhotoMorphRenderer::drawNormalized(photo, canvas, fit),
          PhotoMorphRenderer::morphPoints(faceLikeLandmarks(seed, centre, 150), canvas), true};
}

// Input common to the render benchmarks. The one mesh comes from the left image's points but is
// used with both images, so both need equally many points, in matching order.
struct Transition {
  PreparedMorphImage left;
  PreparedMorphImage right;
  std::vector<MorphTriangle> mesh;
};

// Built on the first call and only read afterwards. Each caller fetches it before its timing loop,
// which keeps loading, drawing and triangulating the photo out of the render times.
const Transition &transition() {
  static const Transition shared = [] {
    const QImage photo(TestMedia::astronautPhotoPath());
    Transition made{preparedImage(photo, 1, {960, 465}),
                    preparedImage(photo.mirrored(true, false), 2, {940, 480}),
                    {}};
    made.mesh = PhotoMorphRenderer::triangulate(made.left.points);
    return made;
  }();
  return shared;
}

// Maps a running step to its place in the transition and starts over after 60: step 0 gives 0,
// step 30 gives 0.5, step 59 about 0.983 and step 60 again 0. The value 1 is never reached.
double stepFraction(std::int64_t step) {
  return static_cast<double>(step % framesPerTransition) / framesPerTransition;
}

// Call it after the timing loop, when the iteration count is final. Ten iterations of 60 frames in
// 6 s are 100 frames per second, inverted to 0.01 s, printed as 10m.
void reportPerFrame(benchmark::State &state, std::int64_t framesPerIteration) {
  // An inverted rate: wall-clock seconds per frame, printed with its SI prefix (ms).
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations() * framesPerIteration),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}

void BM_Triangulate84Points(benchmark::State &state) {
  const Transition &shared = transition();
  for (auto _ : state) {
    benchmark::DoNotOptimize(PhotoMorphRenderer::triangulate(shared.left.points));
  }
}

void BM_RenderFrameSequential(benchmark::State &state) {
  const Transition &shared = transition();
  std::int64_t step = 0;
  for (auto _ : state) {
    // Advancing the step averages the cost over the whole transition instead of timing one blend
    // again and again.
    benchmark::DoNotOptimize(PhotoMorphRenderer::renderMorphFrame(
        shared.left, shared.right, shared.mesh, stepFraction(step++)));
  }
  reportPerFrame(state, 1);
}

void BM_RenderAndWriteFrameSequential(benchmark::State &state) {
  const Transition &shared = transition();
  QTemporaryDir folder;
  std::int64_t step = 0;
  for (auto _ : state) {
    const QImage frame = PhotoMorphRenderer::renderMorphFrame(shared.left, shared.right,
                                                              shared.mesh, stepFraction(step));
    // Raised between rendering and writing: the first frame has fraction 0 but number 1. It is not
    // wrapped at 60, so file numbers keep growing until the folder is removed after the loop.
    ++step;
    PhotoMorphRenderer::writePNG(
        frame, QDir(folder.path()).filePath(PhotoMorphRenderer::morphFrameFileName(step)),
        QStringLiteral("Morph-Frame %1").arg(step));
  }
  reportPerFrame(state, 1);
}

// Shared by both all-cores benchmarks, so that it is not constructed anew in each iteration.
JobScheduler &benchScheduler() {
  static JobScheduler scheduler(std::make_shared<CancellationToken>());
  return scheduler;
}

void BM_RenderTransitionAllCores(benchmark::State &state) {
  const Transition &shared = transition();
  for (auto _ : state) {
    runInIndexOrder(
        benchScheduler(), static_cast<std::size_t>(framesPerTransition),
        [&](std::size_t step) {
          // The index alone decides the fraction and the captured data is only read, so frames can
          // be rendered independently of each other.
          return PhotoMorphRenderer::renderMorphFrame(
              shared.left, shared.right, shared.mesh,
              stepFraction(static_cast<std::int64_t>(step)));
        },
        [](std::size_t, const QImage &frame) { benchmark::DoNotOptimize(frame.constBits()); });
  }
  reportPerFrame(state, framesPerTransition);
}

void BM_RenderAndWriteTransitionAllCores(benchmark::State &state) {
  const Transition &shared = transition();
  const std::vector<PreparedMorphImage> images{shared.left, shared.right};
  QTemporaryDir folder;
  const double secondsPerTransition = 2.0;
  const std::int64_t fps = 30;
  std::int64_t frames = 0;
  for (auto _ : state) {
    // Two images make one transition, 2 s at 30 fps. The returned frame count, not the constant,
    // feeds the time per frame.
    frames = PhotoMorphRenderer::renderFrames(benchScheduler(), images, folder.path(), fps,
                                              secondsPerTransition, {}, nullptr);
  }
  reportPerFrame(state, frames);
}

} // namespace

BENCHMARK(BM_Triangulate84Points)->Unit(benchmark::kMillisecond);
// With UseRealTime the per-frame counter divides by wall-clock time; otherwise it would use the
// main thread's CPU time, which misses work done on other threads.
BENCHMARK(BM_RenderFrameSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderAndWriteFrameSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderTransitionAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderAndWriteTransitionAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
