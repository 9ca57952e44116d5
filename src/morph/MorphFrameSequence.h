#pragma once

#include "morph/PreparedMorphImage.h"
#include "tools/CancellationToken.h"
#include "tools/JobScheduler.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace PhotoMorphRenderer {

// Frames of one transition: `secondsPerTransition` x `fps`, rounded half away from zero, never
// fewer than 2 so that every transition shows its first image and one step towards the next.
std::int64_t framesPerTransition(std::int64_t fps, double secondsPerTransition);

// "frame_000001.png" for 1: the names the encoder reads back as an image sequence.
QString morphFrameFileName(std::int64_t frameNumber);

// Called once per written frame, in frame order: (frame number from 1, total frames).
using FrameProgress = std::function<void(std::int64_t frame, std::int64_t total)>;

// Writes the morph frames of consecutive `images` into the existing `outputDirectory`: for each
// transition its frames at t = 0, 1/F, ..., (F-1)/F on the mesh of its first image (a plain
// cross-dissolve when either image has no face, see morphTransition), then the last
// image unchanged, numbered from 1 without gaps. Returns the number of frames written (0 for fewer
// than two images). Frames are rendered side by side on `scheduler`; the files are the same as one
// thread would write. Fails with the first error of a frame in frame order, or with the
// cancellation error once `cancellation` is set.
std::int64_t renderFrames(JobScheduler &scheduler, const std::vector<PreparedMorphImage> &images,
                          const QString &outputDirectory, std::int64_t fps,
                          double secondsPerTransition, const FrameProgress &progress,
                          const SharedCancellationToken &cancellation);

// Called with every frame in frame order, one call at a time: (frame number from 1, total
// frames, the picture).
using FrameSink =
    std::function<void(std::int64_t frame, std::int64_t total, const QImage &picture)>;

// The frames renderFrames writes, handed to `sink` on the calling thread as they are made instead
// (later frames are rendered meanwhile). Returns the number of frames; fails like renderFrames or
// with the first error of `sink`.
std::int64_t streamFrames(JobScheduler &scheduler, const std::vector<PreparedMorphImage> &images,
                          std::int64_t fps, double secondsPerTransition, const FrameSink &sink,
                          const SharedCancellationToken &cancellation);

} // namespace PhotoMorphRenderer
