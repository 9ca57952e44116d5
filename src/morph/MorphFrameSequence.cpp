/*
 * Turns a frame index into a picture of the transition sequence and delivers the pictures in
 * order, either as PNG files or to a callback. Both entry points build one FrameSequence, which
 * pairs neighbouring images and triangulates each pair before the first frame is asked for. After
 * that the sequence is only read, so the jobs of the frame batch can share it. In each batch the
 * first callable does the work for one index, and the second takes the results in index order.
 */
#include "morph/MorphFrameSequence.h"

#include "job/WholeNumbers.h"
#include "morph/MorphAlignment.h"
#include "morph/MorphFrame.h"
#include "morph/MorphTriangulation.h"
#include "tools/IndexOrderedBatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace PhotoMorphRenderer {

// For example, 0.5 s at 25 fps is 12.5, which rounds to 13 frames, while 0.01 s gives 0.25, rounds
// to 0 and is raised to 2.
std::int64_t framesPerTransition(std::int64_t fps, double secondsPerTransition) {
  const double frames = std::round(secondsPerTransition * static_cast<double>(fps));
  return std::max<std::int64_t>(2, truncatedToWhole(frames));
}

QString morphFrameFileName(std::int64_t frameNumber) {
  return QStringLiteral("frame_%1.png").arg(frameNumber, 6, 10, QLatin1Char('0'));
}

namespace {

// The frames of consecutive images: per transition its frames on the mesh of its first image (a
// plain cross-dissolve when either image has no face, see morphTransition), then the last image
// unchanged.
class FrameSequence {
public:
  // Needs at least two images: with none, size() - 1 would wrap around to a huge unsigned count.
  // total_ is computed from perTransition_, so that member has to stay declared first. Three
  // images at 50 frames per transition give 2 * 50 + 1 = 101 frames.
  FrameSequence(JobScheduler &scheduler, const std::vector<PreparedMorphImage> &images,
                std::int64_t fps, double secondsPerTransition,
                const SharedCancellationToken &cancellation)
      : images_(images), perTransition_(framesPerTransition(fps, secondsPerTransition)),
        total_(static_cast<std::int64_t>(images.size() - 1) * perTransition_ + 1),
        meshes_(images.size() - 1) {
    // All pairs have to exist before the batch below starts, because its jobs read their points
    // from pairs_.
    pairs_.reserve(meshes_.size());
    for (std::size_t transition = 0; transition < meshes_.size(); ++transition) {
      pairs_.push_back(morphTransition(images_[transition], images_[transition + 1]));
    }
    // Each transition's mesh comes from its first image alone and serves all of its frames.
    runInIndexOrder(
        scheduler, meshes_.size(),
        [&](std::size_t transition) { return triangulate(pairs_[transition].left.points); },
        [&](std::size_t transition, std::vector<MorphTriangle> mesh) {
          // meshes_ already has its full size, so each mesh goes to the slot of its own
          // transition.
          meshes_[transition] = std::move(mesh);
        },
        cancellation);
  }

  std::int64_t total() const { return total_; }

  // Splits the zero-based index into a transition and a step within it. With 50 frames per
  // transition, index 73 is step 23 of transition 1, so t = 0.46.
  QImage frame(std::size_t frameIndex) const {
    // The last index belongs to no transition: dividing it would give an index one past the end of
    // pairs_.
    if (static_cast<std::int64_t>(frameIndex) + 1 == total_) {
      return images_.back().image;
    }
    const std::size_t transition = frameIndex / static_cast<std::size_t>(perTransition_);
    const auto step = static_cast<double>(frameIndex % static_cast<std::size_t>(perTransition_));
    return renderMorphFrame(pairs_[transition].left, pairs_[transition].right, meshes_[transition],
                            step / static_cast<double>(perTransition_));
  }

private:
  // Held by reference, so the caller's images must outlive the sequence.
  const std::vector<PreparedMorphImage> &images_;
  std::int64_t perTransition_;
  std::int64_t total_;
  std::vector<MorphTransition> pairs_;
  std::vector<std::vector<MorphTriangle>> meshes_;
};

} // namespace

std::int64_t renderFrames(JobScheduler &scheduler, const std::vector<PreparedMorphImage> &images,
                          const QString &outputDirectory, std::int64_t fps,
                          double secondsPerTransition, const FrameProgress &progress,
                          const SharedCancellationToken &cancellation) {
  if (images.size() < 2) {
    return 0;
  }
  const FrameSequence frames(scheduler, images, fps, secondsPerTransition, cancellation);
  const std::int64_t total = frames.total();
  // The PNG files are written side by side too: writing one costs more than rendering it.
  runInIndexOrder(
      scheduler, static_cast<std::size_t>(total),
      [&](std::size_t frameIndex) {
        const auto frameNumber = static_cast<std::int64_t>(frameIndex) + 1;
        writePNG(frames.frame(frameIndex),
                 outputDirectory + QLatin1Char('/') + morphFrameFileName(frameNumber),
                 QStringLiteral("Morph-Frame ") + QString::number(frameNumber));
        return frameNumber;
      },
      [&](std::size_t, std::int64_t frameNumber) {
        // The callback is optional, and calling an empty std::function would throw.
        if (progress) {
          progress(frameNumber, total);
        }
      },
      cancellation);
  return total;
}

std::int64_t streamFrames(JobScheduler &scheduler, const std::vector<PreparedMorphImage> &images,
                          std::int64_t fps, double secondsPerTransition, const FrameSink &sink,
                          const SharedCancellationToken &cancellation) {
  if (images.size() < 2) {
    return 0;
  }
  const FrameSequence frames(scheduler, images, fps, secondsPerTransition, cancellation);
  const std::int64_t total = frames.total();
  runInIndexOrder(
      scheduler, static_cast<std::size_t>(total),
      [&](std::size_t frameIndex) { return frames.frame(frameIndex); },
      [&](std::size_t frameIndex, const QImage &frame) {
        // Unlike the progress callback, the sink is called without a test, so it must hold a
        // function.
        sink(static_cast<std::int64_t>(frameIndex) + 1, total, frame);
      },
      cancellation);
  return total;
}

} // namespace PhotoMorphRenderer
