/*
 * Divides a film's sound into chunks that can be encoded apart and joined again frame by frame.
 * Each chunk is widened by lead and trail samples for encoding, the frames to keep from that wider
 * encode are worked out, and an encoded ADTS stream is cut into its single frames.
 */
#include "pipeline/SoundChunks.h"

#include <algorithm>

namespace {

constexpr int adtsHeaderBytes = 7;

std::int64_t framesCovering(std::int64_t samples) {
  return (samples + aacFrameSamples - 1) / aacFrameSamples;
}

} // namespace

std::vector<SoundChunk> soundChunks(std::int64_t filmSamples, int chunkCount,
                                    std::int64_t shortestChunkSamples) {
  // Caps the count by length: 100000 samples with a shortest chunk of 30000 allow 3 chunks, even
  // if 8 are asked for.
  const std::int64_t longEnough =
      std::max<std::int64_t>(1, filmSamples / std::max<std::int64_t>(1, shortestChunkSamples));
  const std::int64_t count = std::clamp<std::int64_t>(chunkCount, 1, longEnough);
  std::vector<SoundChunk> chunks;
  std::int64_t start = 0;
  for (std::int64_t k = 1; k <= count; ++k) {
    // Inner borders are rounded down to whole frames so that neighbours meet on a frame border;
    // the last chunk takes the film's exact end.
    const std::int64_t end =
        k == count ? filmSamples : k * filmSamples / count / aacFrameSamples * aacFrameSamples;
    // Rounding can make a border fall on the previous one; that empty chunk is skipped and its
    // samples go to the next.
    if (end > start) {
      chunks.push_back({start, end});
      start = end;
    }
  }
  return chunks;
}

SoundChunk encodedStretch(const SoundChunk &chunk, std::int64_t filmSamples) {
  return {std::max<std::int64_t>(0, chunk.startSample - soundChunkLeadSamples),
          std::min(filmSamples, chunk.endSample + soundChunkTrailSamples)};
}

KeptFrames keptFrames(const SoundChunk &chunk, std::int64_t filmSamples) {
  const std::int64_t inputStart = encodedStretch(chunk, filmSamples).startSample;
  // The frame after the encoder's first begins its input; the film's start keeps the first one
  // too, as a single encode would.
  const std::int64_t first =
      chunk.startSample == 0 ? 0 : (chunk.startSample - inputStart) / aacFrameSamples + 1;
  // With 2 lead frames and a chunk of 10 frames the pair is 3 and 13, ten apart.
  return {first, framesCovering(chunk.endSample - inputStart) + 1};
}

std::optional<std::vector<QByteArray>> adtsFrames(const QByteArray &stream) {
  std::vector<QByteArray> frames;
  const auto byte = [&stream](qsizetype at) { return static_cast<unsigned char>(stream[at]); };
  qsizetype at = 0;
  while (at < stream.size()) {
    // The size test must come first, since the header bytes are read without a check of their own.
    if (stream.size() - at < adtsHeaderBytes || byte(at) != 0xFF || (byte(at + 1) & 0xF0) != 0xF0) {
      return std::nullopt;
    }
    const qsizetype length =
        ((byte(at + 3) & 0x03) << 11) | (byte(at + 4) << 3) | (byte(at + 5) >> 5);
    // More than one block per frame would hold more than one frame's samples.
    const bool singleBlock = (byte(at + 6) & 0x03) == 0;
    // The length includes the header; a length of 0 would otherwise keep the loop in place
    // forever.
    if (length < adtsHeaderBytes || length > stream.size() - at || !singleBlock) {
      return std::nullopt;
    }
    frames.push_back(stream.mid(at, length));
    at += length;
  }
  return frames;
}
