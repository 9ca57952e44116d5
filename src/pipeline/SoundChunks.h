#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

// The film's sound is encoded by several children side by side, each taking one stretch of the
// film, and their AAC frames are spliced into one stream. The AAC encoder delays its output by one
// frame: frame j of a child whose input begins at film sample S decodes the film's samples
// [S + (j - 1) * 1024, S + j * 1024). A child that starts inside the film begins a little earlier
// than its stretch, so that the encoder has settled when the first frame that is kept begins, and
// it ends a little later, so that the last kept frame is encoded as if the film went on.

inline constexpr std::int64_t aacFrameSamples = 1024;
// What a child encodes before its stretch and after it, in samples: whole frames.
inline constexpr std::int64_t soundChunkLeadSamples = 4 * aacFrameSamples;
inline constexpr std::int64_t soundChunkTrailSamples = 4 * aacFrameSamples;

// One stretch [startSample, endSample) of the film's sound. Every start is a whole number of
// frames into the film.
struct SoundChunk {
  std::int64_t startSample = 0;
  std::int64_t endSample = 0;
  friend bool operator==(const SoundChunk &, const SoundChunk &) = default;
};

// The film's `filmSamples` cut into at most `chunkCount` stretches of about equal length, none
// shorter than `shortestChunkSamples` (except a film shorter than that, which is one stretch).
std::vector<SoundChunk> soundChunks(std::int64_t filmSamples, int chunkCount,
                                    std::int64_t shortestChunkSamples);

// What the child of `chunk` encodes: the chunk widened by lead and trail, within the film.
SoundChunk encodedStretch(const SoundChunk &chunk, std::int64_t filmSamples);

// The frames [first, end) of a child's output that the film keeps.
struct KeptFrames {
  std::int64_t first = 0;
  std::int64_t end = 0;
  friend bool operator==(const KeptFrames &, const KeptFrames &) = default;
};

// Which frames of the child of `chunk` the film keeps: from the one that begins the chunk (or the
// encoder's first, for the film's start) to the one that covers its last sample.
KeptFrames keptFrames(const SoundChunk &chunk, std::int64_t filmSamples);

// The frames of an ADTS stream, each with its header; none when the bytes are not a whole ADTS
// stream of single-block frames.
std::optional<std::vector<QByteArray>> adtsFrames(const QByteArray &stream);
