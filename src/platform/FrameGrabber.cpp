/*
 * Opens a video with FFmpeg's libraries and delivers the frame that best fits a requested time, as
 * an RGB picture or as YUV 4:2:0 planes. A request runs through decodedFrameAt, which seeks or
 * carries on from the current position, decodes until a frame reaches the target and picks one of
 * the last two; toImage or toYuv420 then converts it. The decoder position and those two frames
 * survive between requests, so rising times that lie close together need no seek. The planes point
 * into frames that a later request reuses, so they must be consumed before the next call on the
 * same grabber.
 */
#include "platform/FrameGrabber.h"

#include "platform/DisplayOrientation.h"
#include "platform/FFmpegHandles.h"
#include "platform/LibraryLog.h"
#include "tools/NumberFormat.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

QString fileNameOf(const QString &path) {
  return QFileInfo(path).fileName();
}

FrameGrabError openError(const QString &path) {
  return FrameGrabError(
      QStringLiteral("Das Video %1 konnte für die Gesichtsanalyse nicht geöffnet werden.")
          .arg(fileNameOf(path)));
}

FrameGrabError readError(const QString &path, double seconds) {
  return FrameGrabError(QStringLiteral("Aus dem Video %1 konnte bei %2 kein Bild gelesen werden.")
                            .arg(fileNameOf(path), germanSeconds(seconds)));
}

// Shrinks into the limit with the proportions kept, and never enlarges: 1920 x 1080 within 1280 x
// 1280 scales by 0.667 to 1280 x 720. A very thin picture keeps at least one pixel per side.
QSize fittedSize(QSize size, const std::optional<QSize> &maximumSize) {
  if (!maximumSize ||
      (size.width() <= maximumSize->width() && size.height() <= maximumSize->height())) {
    return size;
  }
  const double scale = std::min(double(maximumSize->width()) / size.width(),
                                double(maximumSize->height()) / size.height());
  return {std::max(1, int(std::lround(size.width() * scale))),
          std::max(1, int(std::lround(size.height() * scale)))};
}

// Counts successful openings over the life of the process and is not lowered when a grabber is
// destroyed.
std::atomic<std::int64_t> openedGrabbers{0};

// A frame at the lowest frame rate phones record (15 fps), and then some.
constexpr double unwantedSlackSeconds = 0.1;

// The YUVJ formats mean full range by themselves, whatever color_range says. For other formats an
// unspecified range counts as limited.
bool isFullRange(const AVFrame &frame) {
  switch (frame.format) {
  case AV_PIX_FMT_YUVJ420P:
  case AV_PIX_FMT_YUVJ422P:
  case AV_PIX_FMT_YUVJ444P:
  case AV_PIX_FMT_YUVJ440P:
    return true;
  default:
    return frame.color_range == AVCOL_RANGE_JPEG;
  }
}

} // namespace

struct FrameGrabber::Implementation {
  QString path;
  std::optional<QSize> maximumSize;
  FormatContextPointer format;
  CodecContextPointer decoder;
  PacketPointer packet{av_packet_alloc()};
  // The last two decoded frames in presentation order, and a spare to decode into.
  FramePointer previous{av_frame_alloc()};
  FramePointer current{av_frame_alloc()};
  FramePointer spare{av_frame_alloc()};
  // Empty until two frames have been decoded since opening or the last seek; currentPts is empty
  // until the first one.
  std::optional<std::int64_t> previousPts;
  std::optional<std::int64_t> currentPts;
  // Frames shown before this are not asked for: those no other frame refers to need not be
  // decoded at all (most B-frames), which saves a good part of the decoding between samples.
  std::int64_t unwantedBeforePts = 0;
  // Right after opening, the demuxer stands at the start of the file, so that times before the
  // second keyframe are reached by decoding forward.
  bool atFileStart = true;
  // Set once the demuxer has nothing more and the decoder has been told to drain; decoderEnded
  // follows when the last held frame is out. Of the methods here, seekTo alone clears them.
  bool inputEnded = false;
  bool decoderEnded = false;
  ScalerPointer scaler;
  // A frame the decoder gives in another layout or range, converted for yuv420FrameAt.
  ScalerPointer planeScaler;
  FramePointer converted{av_frame_alloc()};
  // Borrowed from `format`, which owns it.
  AVStream *stream = nullptr;
  std::int64_t originPts = 0;
  DisplayOrientation orientation;

  void open(int decoderThreadCount);
  const AVFrame &decodedFrameAt(double seconds, double toleranceBeforeSeconds,
                                double toleranceAfterSeconds);
  QImage toImage(const AVFrame &frame, double seconds);
  Yuv420Frame toYuv420(const AVFrame &frame, double seconds);
  std::vector<double> keyframeTimes() const;

private:
  // Seconds from the start of the file to the stream's own ticks: with a time base of 1/90000, 2.5
  // s is 225000 ticks after originPts.
  std::int64_t toPts(double seconds) const {
    return originPts + std::llround(seconds / av_q2d(stream->time_base));
  }
  bool canDecodeForwardTo(std::int64_t targetPts);
  void seekTo(std::int64_t targetPts, double seconds);
  bool decodeNext(double seconds);
  std::int64_t timestampOf(const AVFrame &frame) const;
  const AVFrame &choose(std::int64_t targetPts, std::int64_t beforePts,
                        std::int64_t afterPts) const;
};

// Sets up demuxer, decoder, time origin and orientation, in that order, since each step needs the
// one before. It must succeed before any other method is used; what was acquired before a failure
// is released by the owning pointers.
void FrameGrabber::Implementation::open(int decoderThreadCount) {
  silenceLibraryLog();
  if (!packet || !previous || !current || !spare) {
    throw openError(path);
  }
  AVFormatContext *rawFormat = avformat_alloc_context();
  if (rawFormat == nullptr) {
    throw openError(path);
  }
  // The "file:" prefix keeps a name such as "concat:a|b" a file name, and the whitelist keeps a
  // playlist disguised as a video from reaching the network or other files.
  rawFormat->protocol_whitelist = av_strdup("file");
  const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
  if (avformat_open_input(&rawFormat, url.constData(), nullptr, nullptr) < 0) {
    throw openError(path); // avformat_open_input frees the context on failure
  }
  format.reset(rawFormat);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) {
    throw openError(path);
  }
  const AVCodec *codec = nullptr;
  const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (streamIndex < 0 || codec == nullptr) {
    throw FrameGrabError(
        QStringLiteral("Das Video %1 enthält keine lesbare Videospur.").arg(fileNameOf(path)));
  }
  // Lets the demuxer drop audio and other tracks instead of handing their packets to decodeNext.
  for (unsigned index = 0; index < format->nb_streams; ++index) {
    format->streams[index]->discard = int(index) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  stream = format->streams[streamIndex];

  decoder.reset(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0) {
    throw openError(path);
  }
  // Zero leaves the number of threads to FFmpeg, and negative counts are treated the same. Both
  // thread settings have to be in place before avcodec_open2.
  decoder->thread_count = std::max(0, decoderThreadCount);
  decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    throw openError(path);
  }

  // Times count from the start of the file, as ffmpeg's -ss does.
  if (format->start_time != AV_NOPTS_VALUE) {
    // The container's start time is in microseconds, while originPts is in stream ticks: 500000
    // becomes 45000 at a time base of 1/90000.
    originPts = av_rescale_q(format->start_time, AV_TIME_BASE_Q, stream->time_base);
  } else if (stream->start_time != AV_NOPTS_VALUE) {
    originPts = stream->start_time;
  }
  orientation = displayOrientation(reinterpret_cast<const std::int32_t *>(
      av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)));
}

std::int64_t FrameGrabber::Implementation::timestampOf(const AVFrame &frame) const {
  if (frame.best_effort_timestamp != AV_NOPTS_VALUE) {
    return frame.best_effort_timestamp;
  }
  if (frame.pts != AV_NOPTS_VALUE) {
    return frame.pts;
  }
  // Without any time stamp the frame follows the one before it.
  return currentPts ? *currentPts + std::max<std::int64_t>(1, frame.pkt_duration) : originPts;
}

// Tells whether the target can be reached from the current position without a seek. With the
// current frame at tick 90000 and keyframes at 0 and 180000, a target of 170000 is decoded
// forward, while 200000 is worth a seek to 180000.
bool FrameGrabber::Implementation::canDecodeForwardTo(std::int64_t targetPts) {
  // A seek that was not followed by a decoded frame leaves the position unknown, so the next
  // request seeks again.
  if (!currentPts && !atFileStart) {
    return false;
  }
  // Just two frames are kept, so a target before the older one can be reached only by going back.
  if (currentPts && targetPts < previousPts.value_or(*currentPts)) {
    return false;
  }
  // Decoding forward pays for every frame up to the target; a keyframe between here and there
  // makes a seek cheaper.
  const int keyframeIndex = av_index_search_timestamp(stream, targetPts, AVSEEK_FLAG_BACKWARD);
  // Without an indexed keyframe at or before the target, a seek has nothing to gain.
  if (keyframeIndex < 0) {
    return true;
  }
  if (!currentPts) {
    return keyframeIndex == 0; // at the start only the first keyframe lies behind
  }
  const AVIndexEntry *keyframe = avformat_index_get_entry(stream, keyframeIndex);
  return keyframe == nullptr || keyframe->timestamp <= *currentPts;
}

// Lands on a keyframe at or before the target, because decoding can start cleanly only there;
// decodeNext then covers the rest. If that fails, the start of the file is tried before giving up.
void FrameGrabber::Implementation::seekTo(std::int64_t targetPts, double seconds) {
  if (av_seek_frame(format.get(), stream->index, targetPts, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(format.get(), stream->index, originPts, AVSEEK_FLAG_BACKWARD) < 0) {
    throw readError(path, seconds);
  }
  // Drops frames still queued from the old position and ends draining, so that the decoder accepts
  // packets again after the end of the file. The held frames and their time stamps go too, or
  // choose would compare frames from both sides of the jump.
  avcodec_flush_buffers(decoder.get());
  av_frame_unref(previous.get());
  av_frame_unref(current.get());
  previousPts.reset();
  currentPts.reset();
  atFileStart = false;
  inputEnded = false;
  decoderEnded = false;
}

// Moves on by one frame, returning false once the file is exhausted. The decoder is asked first
// and fed a packet only when it wants input, since one packet may yield no frame yet or release
// several.
bool FrameGrabber::Implementation::decodeNext(double seconds) {
  while (!decoderEnded) {
    const int received = avcodec_receive_frame(decoder.get(), spare.get());
    if (received == 0) {
      // Must be read before the frames rotate: the fallback in timestampOf counts on from
      // currentPts, which still belongs to the frame before.
      const std::int64_t pts = timestampOf(*spare);
      // The three frames rotate without copying pixels. With A and B held and C just decoded, A is
      // released, previous becomes B, current becomes C, and A's emptied frame is the next spare.
      av_frame_unref(previous.get());
      std::swap(previous, current);
      std::swap(current, spare);
      previousPts = currentPts;
      currentPts = pts;
      return true;
    }
    if (received == AVERROR_EOF) {
      decoderEnded = true;
      break;
    }
    if (received != AVERROR(EAGAIN)) {
      throw readError(path, seconds);
    }
    // A draining decoder has to give a frame or report the end; asking for more input now is an
    // error, and going on would read past the end again.
    if (inputEnded) {
      throw readError(path, seconds);
    }
    const int read = av_read_frame(format.get(), packet.get());
    if (read < 0) {
      // End of file (or a truncated file): drain the frames the decoder still holds.
      inputEnded = true;
      // A null packet starts the draining.
      avcodec_send_packet(decoder.get(), nullptr);
      continue;
    }
    if (packet->stream_index == stream->index) {
      // Decided per packet, just before it is sent. A packet without a time stamp is decoded in
      // full, as it cannot be shown to be unwanted.
      decoder->skip_frame = packet->pts != AV_NOPTS_VALUE && packet->pts < unwantedBeforePts
                                ? AVDISCARD_NONREF
                                : AVDISCARD_DEFAULT;
      const int sent = avcodec_send_packet(decoder.get(), packet.get());
      // A damaged packet is skipped, as the ffmpeg program does; the frames around it still come.
      if (sent < 0 && sent != AVERROR_INVALIDDATA) {
        av_packet_unref(packet.get());
        throw readError(path, seconds);
      }
    }
    av_packet_unref(packet.get());
  }
  return false;
}

// Needs a decoded current frame, which decodedFrameAt ensures. The reference points to a held
// frame and is good until the next decodeNext or seekTo.
const AVFrame &FrameGrabber::Implementation::choose(std::int64_t targetPts, std::int64_t beforePts,
                                                    std::int64_t afterPts) const {
  // The first frame after opening or a seek has no rival, so it is taken even outside the
  // tolerances.
  if (!previousPts) {
    return *current;
  }
  const auto inWindow = [&](std::int64_t pts) {
    return pts >= targetPts - beforePts && pts <= targetPts + afterPts;
  };
  const bool previousFits = inWindow(*previousPts);
  const bool currentFits = inWindow(*currentPts);
  if (previousFits && currentFits) {
    // The nearer frame wins and a tie goes to the earlier one: for target 100, frames at 90 and
    // 110 give 90. At the end of the file current may lie before the target; the right side is
    // then negative and current wins.
    return targetPts - *previousPts <= *currentPts - targetPts ? *previous : *current;
  }
  if (currentFits) {
    return *current;
  }
  if (previousFits) {
    return *previous;
  }
  if (*currentPts <= targetPts) {
    return *current; // the last frame of the file
  }
  // No frame within the tolerances: the frame on screen at the requested time.
  return *previous;
}

// Scales in the decoded orientation and turns the smaller result afterwards, so fewer pixels are
// rotated.
QImage FrameGrabber::Implementation::toImage(const AVFrame &frame, double seconds) {
  const QSize decodedSize(frame.width, frame.height);
  const QSize shownSize = fittedSize(displayedSize(decodedSize, orientation), maximumSize);
  // The limit applies to the picture as shown, but the scaler works before the turn. This relies
  // on displayedSize undoing itself: a 1920 x 1080 frame shown as 1080 x 1920 under a limit of
  // 1280 x 1280 becomes 720 x 1280, and is scaled to 1280 x 720.
  const QSize scaledSize = displayedSize(shownSize, orientation);
  // sws_getCachedContext reuses the old context or frees it and makes a new one, so ownership is
  // released to it first; otherwise reset would free it a second time.
  scaler.reset(sws_getCachedContext(
      scaler.release(), frame.width, frame.height, AVPixelFormat(frame.format), scaledSize.width(),
      scaledSize.height(), AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
  QImage image(scaledSize, QImage::Format_RGB888);
  if (!scaler || image.isNull()) {
    throw readError(path, seconds);
  }
  const int *coefficients = sws_getCoefficients(frame.colorspace);
  // Source matrix and range come from the frame, and the output is full-range RGB. The last three
  // values are neutral brightness, contrast and saturation, the latter two being 1.0 in 16.16
  // fixed point.
  sws_setColorspaceDetails(scaler.get(), coefficients, isFullRange(frame) ? 1 : 0,
                           sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
  uint8_t *destination[4] = {image.bits(), nullptr, nullptr, nullptr};
  // QImage pads its lines to four bytes, so the stride can exceed three bytes per pixel: 1278
  // pixels take 3834 bytes in a line of 3836.
  const int destinationStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
  if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, destination,
                destinationStride) <= 0) {
    throw readError(path, seconds);
  }
  return applyOrientation(image, orientation);
}

Yuv420Frame FrameGrabber::Implementation::toYuv420(const AVFrame &frame, double seconds) {
  // A limited-range yuv420p frame is passed on without conversion. Neither maximumSize nor the
  // rotation is applied on this path; the orientation travels with the planes.
  const AVFrame *planes = &frame;
  if (frame.format != AV_PIX_FMT_YUV420P || isFullRange(frame)) {
    // Into limited range with the frame's own matrix, as ffmpeg's scaler turns such a source into
    // the clips' yuv420p.
    planeScaler.reset(sws_getCachedContext(
        planeScaler.release(), frame.width, frame.height, AVPixelFormat(frame.format), frame.width,
        frame.height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
    if (!planeScaler || !converted) {
      throw readError(path, seconds);
    }
    if (converted->width != frame.width || converted->height != frame.height) {
      // Unreferencing also resets format and size, which av_frame_get_buffer needs, so they are
      // set again afterwards.
      av_frame_unref(converted.get());
      converted->format = AV_PIX_FMT_YUV420P;
      converted->width = frame.width;
      converted->height = frame.height;
      if (av_frame_get_buffer(converted.get(), 0) < 0) {
        throw readError(path, seconds);
      }
    }
    const int *coefficients = sws_getCoefficients(frame.colorspace);
    // The same matrix on both sides leaves the colours' encoding alone; only layout and range
    // change.
    sws_setColorspaceDetails(planeScaler.get(), coefficients, isFullRange(frame) ? 1 : 0,
                             coefficients, 0, 0, 1 << 16, 1 << 16);
    if (sws_scale(planeScaler.get(), frame.data, frame.linesize, 0, frame.height, converted->data,
                  converted->linesize) <= 0) {
      throw readError(path, seconds);
    }
    planes = converted.get();
  }
  const QSize lumaSize(planes->width, planes->height);
  // Odd sizes round up, so that the last column or row keeps its chroma: 1919 pixels of luma have
  // 960 of chroma.
  const QSize chromaSize((planes->width + 1) / 2, (planes->height + 1) / 2);
  return Yuv420Frame{{planes->data[0], planes->linesize[0], lumaSize},
                     {planes->data[1], planes->linesize[1], chromaSize},
                     {planes->data[2], planes->linesize[2], chromaSize},
                     orientation};
}

const AVFrame &FrameGrabber::Implementation::decodedFrameAt(double seconds,
                                                            double toleranceBeforeSeconds,
                                                            double toleranceAfterSeconds) {
  const std::int64_t targetPts = toPts(seconds);
  if (!canDecodeForwardTo(targetPts)) {
    seekTo(targetPts, seconds);
  }
  const double secondsPerTick = av_q2d(stream->time_base);
  // Negative tolerances count as zero. For a target of 10 s with 0.5 s allowed before it, frames
  // earlier than 9.4 s may be skipped by the decoder.
  const auto ticks = [&](double tolerance) {
    return std::llround(std::max(0.0, tolerance) / secondsPerTick);
  };
  // A frame's length of slack below the tolerance keeps the frame just before it, which is the
  // one on screen at the requested time when no frame lies within the tolerances.
  unwantedBeforePts = targetPts - ticks(toleranceBeforeSeconds) - ticks(unwantedSlackSeconds);
  // Stops at the first frame at or after the target, so that the held pair encloses it. Nothing is
  // decoded if the current frame is already there, and at the end of the file the last frame stays
  // current.
  while (!currentPts || *currentPts < targetPts) {
    if (!decodeNext(seconds)) {
      break;
    }
  }
  if (!currentPts) {
    throw readError(path, seconds);
  }
  return choose(targetPts, ticks(toleranceBeforeSeconds), ticks(toleranceAfterSeconds));
}

// Reads the demuxer's index without decoding. The list is only as complete as that index, which
// for some containers grows while packets are read.
std::vector<double> FrameGrabber::Implementation::keyframeTimes() const {
  std::vector<double> times;
  const int entryCount = avformat_index_get_entries_count(stream);
  for (int index = 0; index < entryCount; ++index) {
    const AVIndexEntry *entry = avformat_index_get_entry(stream, index);
    if (entry != nullptr && (entry->flags & AVINDEX_KEYFRAME) != 0) {
      // The reverse of toPts, so these times can be passed to frameAt as they are.
      times.push_back(double(entry->timestamp - originPts) * av_q2d(stream->time_base));
    }
  }
  return times;
}

FrameGrabber::FrameGrabber(const QString &path, std::optional<QSize> maximumSize)
    : FrameGrabber(path, maximumSize, 0) {}

FrameGrabber::FrameGrabber(const QString &path, std::optional<QSize> maximumSize,
                           int decoderThreadCount)
    : implementation_(std::make_unique<Implementation>()) {
  implementation_->path = path;
  implementation_->maximumSize = maximumSize;
  implementation_->open(decoderThreadCount);
  // Reached only when open did not throw, so failed openings are not counted.
  ++openedGrabbers;
}

// Defined here because the unique_ptr needs the complete Implementation to delete it.
FrameGrabber::~FrameGrabber() = default;

QImage FrameGrabber::frameAt(double seconds, double toleranceBeforeSeconds,
                             double toleranceAfterSeconds) {
  return implementation_->toImage(
      implementation_->decodedFrameAt(seconds, toleranceBeforeSeconds, toleranceAfterSeconds),
      seconds);
}

Yuv420Frame FrameGrabber::yuv420FrameAt(double seconds, double toleranceBeforeSeconds,
                                        double toleranceAfterSeconds) {
  return implementation_->toYuv420(
      implementation_->decodedFrameAt(seconds, toleranceBeforeSeconds, toleranceAfterSeconds),
      seconds);
}

std::int64_t FrameGrabber::openedCount() {
  return openedGrabbers;
}

std::vector<double> FrameGrabber::keyframeTimes() const {
  return implementation_->keyframeTimes();
}

// The full size of the picture as shown, without maximumSize; frameAt may return a smaller one.
QSize FrameGrabber::displaySize() const {
  return displayedSize(QSize(implementation_->decoder->width, implementation_->decoder->height),
                       implementation_->orientation);
}
