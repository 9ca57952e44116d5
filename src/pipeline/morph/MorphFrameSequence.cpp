/*
 * Writes the numbered PNG frames of a morph through a row of prepared images. One mesh per
 * neighbouring pair is computed first; the frame stage then only reads those meshes. A frame's
 * index alone decides its pair and its blend position, so no frame depends on another.
 */
#include "pipeline/morph/MorphFrameSequence.h"

#include "pipeline/WholeNumbers.h"
#include "pipeline/morph/IndexOrderedParallel.h"
#include "pipeline/morph/MorphFrame.h"
#include "pipeline/morph/MorphTriangulation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace PhotoMorphRenderer {

namespace {

void throwIfCancelled(const SharedCancellationToken &cancellation) {
  // A null token means the work cannot be cancelled.
  if (cancellation) {
    cancellation->throwIfCancelled();
  }
}

} // namespace

// Rounds to whole frames, with two as the least: 2.5 s at 30 fps give 75, while 0.01 s would round
// to 0 and gives 2.
std::int64_t framesPerTransition(std::int64_t fps, double secondsPerTransition) {
  const double frames = std::round(secondsPerTransition * static_cast<double>(fps));
  return std::max<std::int64_t>(2, truncatedToWhole(frames));
}

// The six-digit padding has to match the "%06d" pattern ffmpeg is given: frame 7 is
// frame_000007.png.
QString morphFrameFileName(std::int64_t frameNumber) {
  return QStringLiteral("frame_%1.png").arg(frameNumber, 6, 10, QLatin1Char('0'));
}

std::int64_t renderFrames(JobScheduler &scheduler, const std::vector<PreparedMorphImage> &images,
                          const QString &outputDirectory, std::int64_t fps,
                          double secondsPerTransition, const FrameProgress &progress,
                          const SharedCancellationToken &cancellation) {
  // Also keeps `size() - 1` below from wrapping around on an empty list.
  if (images.size() < 2) {
    return 0;
  }
  const std::size_t transitions = images.size() - 1;
  const std::int64_t perTransition = framesPerTransition(fps, secondsPerTransition);
  // The extra frame is the last image itself: three images at 75 frames per transition make 2 * 75
  // + 1 = 151.
  const std::int64_t total = static_cast<std::int64_t>(transitions) * perTransition + 1;

  // Each transition's mesh comes from its first image alone and serves all of its frames.
  std::vector<std::vector<MorphTriangle>> meshes(transitions);
  runInIndexOrder(
      scheduler, transitions,
      [&](std::size_t transition) {
        throwIfCancelled(cancellation);
        return triangulate(images[transition].points);
      },
      [&](std::size_t transition, std::vector<MorphTriangle> mesh) {
        meshes[transition] = std::move(mesh);
      });

  runInIndexOrder(
      scheduler, static_cast<std::size_t>(total),
      [&](std::size_t frameIndex) {
        throwIfCancelled(cancellation);
        const auto frameNumber = static_cast<std::int64_t>(frameIndex) + 1;
        const QString path = outputDirectory + QLatin1Char('/') + morphFrameFileName(frameNumber);
        // The last index would select a transition past the end of `meshes`, so this frame is
        // written straight from the last image.
        if (frameNumber == total) {
          writePNG(images.back().image, path);
          return frameNumber;
        }
        // With 75 frames per transition, index 80 falls in transition 1 at step 5, so t = 5 / 75.
        // t stays below 1, since the next transition's t = 0 stands for the image reached.
        const std::size_t transition = frameIndex / static_cast<std::size_t>(perTransition);
        const auto step = static_cast<double>(frameIndex % static_cast<std::size_t>(perTransition));
        const double t = step / static_cast<double>(perTransition);
        writePNG(
            renderMorphFrame(images[transition], images[transition + 1], meshes[transition], t),
            path);
        return frameNumber;
      },
      [&](std::size_t, std::int64_t frameNumber) {
        if (progress) {
          progress(frameNumber, total);
        }
      });
  return total;
}

} // namespace PhotoMorphRenderer
