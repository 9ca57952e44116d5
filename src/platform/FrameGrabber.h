#pragma once

#include "platform/Yuv420Frame.h"
#include "tools/MiravelError.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A frame could not be extracted; the description is German and names the file.
class FrameGrabError : public DescribedError {
  using DescribedError::DescribedError;
};

// Still frames of one video file, in display orientation (the stream's display matrix applied),
// optionally scaled down to fit a maximum size. Keeps its demuxer and decoder open between calls,
// and decodes forward from the previous frame when the next time lies ahead. Not thread-safe: use
// one grabber per thread.
class FrameGrabber {
public:
  // Fails with FrameGrabError when the file cannot be opened or has no video stream.
  explicit FrameGrabber(const QString &path, std::optional<QSize> maximumSize = std::nullopt);
  // As above with `decoderThreadCount` decoder threads (0 lets FFmpeg choose), so that callers
  // running several grabbers at once can share the cores out between them.
  FrameGrabber(const QString &path, std::optional<QSize> maximumSize, int decoderThreadCount);
  ~FrameGrabber();
  FrameGrabber(const FrameGrabber &) = delete;
  FrameGrabber &operator=(const FrameGrabber &) = delete;

  // The frame nearest `seconds` within the tolerances before and after; a time at or past the last
  // frame yields the last frame. Fails with FrameGrabError.
  QImage frameAt(double seconds, double toleranceBeforeSeconds, double toleranceAfterSeconds);

  // The same frame as frameAt picks, as 4:2:0 planes at the decoded size (any maximum size is not
  // applied); valid until the next call. Fails with FrameGrabError.
  Yuv420Frame yuv420FrameAt(double seconds, double toleranceBeforeSeconds,
                            double toleranceAfterSeconds);

  // The times of the keyframes the file's index lists, in order; empty when it lists none. Lets
  // callers that spread frames over several grabbers give each grabber whole keyframe intervals.
  std::vector<double> keyframeTimes() const;

  // The size of the video's pictures in display orientation before any scaling: the pixels a
  // measurement on a scaled frame is taken back to.
  QSize displaySize() const;

  // How many grabbers this process has opened so far: each open reads the file's stream info and
  // sets up a decoder, which a measurement that decodes a few frames pays for again and again.
  static std::int64_t openedCount();

private:
  struct Implementation;
  std::unique_ptr<Implementation> implementation_;
};
