/*
 * Checks that a film's sound, encoded in separate chunks, can be spliced into the same frame
 * sequence as one encode of the whole film. Each film is cut with soundChunks; encodedStretch then
 * widens a chunk by its lead and keptFrames picks which of the child's frames survive, with
 * positions compared in samples of the film. The second half builds ADTS frames by hand and feeds
 * them to adtsFrames, which must return whole frames or refuse the stream.
 */
#include "pipeline/SoundChunks.h"

#include <gtest/gtest.h>

namespace {

// The film samples frame j of a child whose input begins at `inputStart` decodes, from its first.
std::int64_t frameStart(std::int64_t inputStart, std::int64_t frame) {
  // Frame 0 is the priming and lies one frame before the input, so frame 1 starts at inputStart
  // itself. For an input from 2480 * 1024, frame 5 starts at 2484 * 1024.
  return inputStart + (frame - 1) * aacFrameSamples;
}

TEST(SoundChunkSplice, TheKeptFramesOfAllChunksDecodeTheFilmOnceAndInOrder) {
  struct Case {
    const char *name;
    std::int64_t filmSamples;
    int chunkCount;
    std::int64_t shortestChunkSamples;
    std::size_t expectedChunks;
  };
  // Both the slots and the shortest length limit the count: 3000000 / 960000 allows 3 chunks
  // although 8 slots are free, while 60000000 would allow 62 and is held at 8.
  for (const Case &film : {
           Case{"shorter than a chunk: one encode, as without chunks", 158400, 8, 960000, 1},
           Case{"one slot", 5184000, 1, 960000, 1},
           Case{"long film on 8 slots", 60000000, 8, 960000, 8},
           Case{"as many chunks as the length allows", 3000000, 8, 960000, 3},
           Case{"a whole number of frames", 1024 * 3000, 4, 48000, 4},
           Case{"one sample more than whole frames", 1024 * 3000 + 1, 4, 48000, 4},
           Case{"barely longer than the lead", 9000, 2, 4500, 2},
       }) {
    SCOPED_TRACE(film.name);
    const std::vector<SoundChunk> chunks =
        soundChunks(film.filmSamples, film.chunkCount, film.shortestChunkSamples);
    ASSERT_EQ(chunks.size(), film.expectedChunks);
    std::int64_t expectedStart = 0;
    std::int64_t frames = 0;
    for (const SoundChunk &chunk : chunks) {
      EXPECT_EQ(chunk.startSample, expectedStart) << "no gap, no overlap";
      EXPECT_EQ(chunk.startSample % aacFrameSamples, 0);
      EXPECT_LT(chunk.startSample, chunk.endSample);
      const SoundChunk stretch = encodedStretch(chunk, film.filmSamples);
      const KeptFrames kept = keptFrames(chunk, film.filmSamples);
      if (chunk.startSample == 0) {
        EXPECT_EQ(kept.first, 0) << "the encoder's priming stays first, as in one encode";
      } else {
        // Later chunks drop their own priming and the lead, so the first frame they keep has to
        // start exactly at the cut.
        EXPECT_EQ(chunk.startSample - stretch.startSample, soundChunkLeadSamples);
        EXPECT_EQ(frameStart(stretch.startSample, kept.first), chunk.startSample);
      }
      // The last kept frame covers the chunk's last sample, and no frame lies past the chunk.
      const std::int64_t lastStart = frameStart(stretch.startSample, kept.end - 1);
      EXPECT_LT(lastStart, chunk.endSample);
      EXPECT_GE(lastStart + aacFrameSamples, chunk.endSample);
      // The child's encoder gives one frame more than its input fills, the priming.
      const std::int64_t encoded =
          (stretch.endSample - stretch.startSample + aacFrameSamples - 1) / aacFrameSamples + 1;
      EXPECT_LE(kept.end, encoded);
      frames += kept.end - kept.first;
      expectedStart = chunk.endSample;
    }
    EXPECT_EQ(expectedStart, film.filmSamples);
    // Only one priming frame may remain: 9000 samples fill 9 frames, which makes 10. One more per
    // cut would shift the sound after it by 1024 samples.
    EXPECT_EQ(frames, (film.filmSamples + aacFrameSamples - 1) / aacFrameSamples + 1)
        << "as many frames as one encode of the whole film";
  }
}

TEST(SoundChunkSplice, KeepsTheFramesFromTheLeadOnToTheChunksEnd) {
  // 108 s of film in two chunks cut at 53 s (frame 2484).
  const std::int64_t film = 5184000;
  const SoundChunk first{0, 2484 * 1024};
  const SoundChunk second{2484 * 1024, film};
  EXPECT_EQ(keptFrames(first, film), (KeptFrames{0, 2485}));
  EXPECT_EQ(encodedStretch(second, film), (SoundChunk{2480 * 1024, film}));
  // Frame 5 of the second child is the first after its 4 frames of lead.
  EXPECT_EQ(keptFrames(second, film), (KeptFrames{5, 5 + (film - 2484 * 1024 + 1023) / 1024}));
}

// The 13-bit length includes the 7 header bytes and is spread over bytes 3 to 5, so the total must
// stay below 8192. The low two bits of byte 6 hold the block count minus one.
QByteArray adtsFrame(int payloadBytes, unsigned char blocksMinusOne = 0) {
  const int length = 7 + payloadBytes;
  QByteArray frame(length, char(0x5A));
  frame[0] = char(0xFF);
  frame[1] = char(0xF1);
  frame[2] = char(0x4C);
  frame[3] = char(0x80 | ((length >> 11) & 0x03));
  frame[4] = char((length >> 3) & 0xFF);
  frame[5] = char(((length & 0x07) << 5) | 0x1F);
  frame[6] = char(0xFC | blocksMinusOne);
  return frame;
}

TEST(AdtsFrames, SplitsAWholeStreamAndRefusesAnythingElse) {
  const QByteArray a = adtsFrame(300);
  // 6007 bytes need the upper length bits in byte 3, which the 307 bytes of the other frame leave
  // at zero.
  const QByteArray b = adtsFrame(6000);
  const std::optional<std::vector<QByteArray>> frames = adtsFrames(a + b + a);
  ASSERT_TRUE(frames);
  EXPECT_EQ(*frames, (std::vector<QByteArray>{a, b, a}));
  // An empty stream is a valid result with no frames, not a refusal.
  EXPECT_EQ(adtsFrames(QByteArray()), std::vector<QByteArray>{});

  struct Case {
    const char *name;
    QByteArray stream;
  };
  for (const Case &broken : {
           Case{"cut short in a frame", (a + b).left(a.size() + 100)},
           Case{"cut short in a header", (a + b).left(a.size() + 4)},
           Case{"no frame header", QByteArray(400, char(0x12))},
           Case{"garbage after the frames", a + QByteArray(20, char(0x00))},
           Case{"two blocks in one frame", adtsFrame(300, 1)},
       }) {
    SCOPED_TRACE(broken.name);
    EXPECT_FALSE(adtsFrames(broken.stream));
  }
}

} // namespace
