// Cost of one face-locked frame's warp at full HD on one thread: the bicubic warp of the decoded
// 4:2:0 planes against the painter's bilinear warp of an RGB picture that the face lock used
// before, each for a face enlarged (1.6 times, turned by 5 degrees), a still's slight zoom (1.1
// times) and a face reduced (0.6 times); and the one conversion of a drawn still to its planes.

#include "face/CameraPath.h"
#include "pipeline/FrameWarp.h"
#include "pipeline/StillPlanes.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace {

const QSize frameSize(1920, 1080);

std::vector<std::uint8_t> noisePlane(QSize size, quint32 seed) {
  QRandomGenerator random(seed);
  std::vector<std::uint8_t> bytes(std::size_t(size.width() * size.height()));
  for (std::uint8_t &byte : bytes) {
    byte = std::uint8_t(random.bounded(256));
  }
  return bytes;
}

QTransform cameraFor(double scale) {
  CameraFrame camera;
  camera.sourceAnchor = QPointF(900, 500);
  camera.outputAnchor = CameraPath::eyeTarget(frameSize);
  camera.scale = scale;
  camera.rollRadians = 5 * std::numbers::pi / 180;
  return CameraPath::sourceToOutput(camera);
}

void bicubicYuv420(benchmark::State &state) {
  const QSize chromaSize = frameSize / 2;
  const std::vector<std::uint8_t> luma = noisePlane(frameSize, 1);
  const std::vector<std::uint8_t> blue = noisePlane(chromaSize, 2);
  const std::vector<std::uint8_t> red = noisePlane(chromaSize, 3);
  const Yuv420Frame source{{luma.data(), frameSize.width(), frameSize},
                           {blue.data(), chromaSize.width(), chromaSize},
                           {red.data(), chromaSize.width(), chromaSize},
                           {}};
  const QTransform camera = cameraFor(double(state.range(0)) / 10);
  for (auto _ : state) {
    benchmark::DoNotOptimize(FrameWarp::warpedYuv420(source, camera, frameSize));
  }
}

void painterBilinearRgb(benchmark::State &state) {
  QImage source(frameSize, QImage::Format_RGB888);
  const std::vector<std::uint8_t> noise =
      noisePlane(QSize(frameSize.width() * 3, frameSize.height()), 4);
  for (int y = 0; y < frameSize.height(); ++y) {
    std::memcpy(source.scanLine(y), noise.data() + std::size_t(y) * frameSize.width() * 3,
                std::size_t(frameSize.width()) * 3);
  }
  const QTransform camera = cameraFor(double(state.range(0)) / 10);
  for (auto _ : state) {
    QImage output(frameSize, QImage::Format_RGB32);
    output.fill(Qt::black);
    QPainter painter(&output);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(camera);
    painter.drawImage(QPointF(0, 0), source);
    painter.end();
    benchmark::DoNotOptimize(output.constBits());
  }
}

void stillToPlanes(benchmark::State &state) {
  QImage still(frameSize, QImage::Format_RGB32);
  const std::vector<std::uint8_t> noise =
      noisePlane(QSize(frameSize.width() * 4, frameSize.height()), 5);
  for (int y = 0; y < frameSize.height(); ++y) {
    std::memcpy(still.scanLine(y), noise.data() + std::size_t(y) * frameSize.width() * 4,
                std::size_t(frameSize.width()) * 4);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(StillPlanes::yuv420Still(still));
  }
}

} // namespace

BENCHMARK(stillToPlanes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(bicubicYuv420)
    ->Arg(16)
    ->Arg(11)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(painterBilinearRgb)
    ->Arg(16)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
