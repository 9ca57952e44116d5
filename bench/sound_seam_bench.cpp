// The film's sound encoded in one go against the same sound encoded in chunks side by side and
// spliced: a tone with noise of SECONDS (108) under one picture, joined once in one chunk and once
// in CHUNKS (2) chunks. Printed for each: the SNR and the largest error against the source over
// 4096 samples either side of each seam, and over the whole film; and the sound's length in
// samples; and how far the two differ away from the seams.
//
// Usage: sound_seam_bench [SECONDS] [CHUNKS]

#include "pipeline/FilmSound.h"
#include "pipeline/SoundChunks.h"
#include "support/RecordingJobContext.h"
#include "support/SoundSamples.h"
#include "support/TestMedia.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Error {
  double snrDecibels = 0;
  double largest = 0;
};

Error errorOver(const std::vector<float> &expected, const std::vector<float> &decoded,
                std::size_t first, std::size_t end) {
  double signal = 0;
  double noise = 0;
  Error error;
  for (std::size_t i = first; i < end; ++i) {
    const double difference = double(decoded[i]) - double(expected[i]);
    signal += double(expected[i]) * double(expected[i]);
    noise += difference * difference;
    error.largest = std::max(error.largest, std::abs(difference));
  }
  error.snrDecibels = 10 * std::log10(signal / noise);
  return error;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 108;
  const int chunkCount = argc > 2 ? std::atoi(argv[2]) : 2;
  QTemporaryDir folder;
  const QString source = folder.filePath(QStringLiteral("tone.wav"));
  const QString duration = QString::number(seconds);
  TestMedia::runFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=f=440:r=48000:d=") + duration, QStringLiteral("-f"),
                        QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=a=0.005:r=48000:d=") + duration,
                        QStringLiteral("-filter_complex"),
                        QStringLiteral("[0][1]amix=inputs=2:normalize=0"), QStringLiteral("-c:a"),
                        QStringLiteral("pcm_f32le"), source});
  const QString picture =
      TestMedia::makeVideo(folder.filePath(QStringLiteral("picture.mp4")), seconds, 64, 36, 5);
  const std::int64_t filmSamples = soundSamples(seconds);
  const std::vector<float> expected = SoundSamples::decodedSound(source);
  RecordingJobContext context(chunkCount);
  const QString ffmpeg = TestMedia::toolPath(QStringLiteral("ffmpeg"));
  const std::vector<SoundChunk> chunks =
      soundChunks(filmSamples, chunkCount, filmSamples / chunkCount);
  std::vector<std::vector<float>> decodes;
  for (const int count : {1, chunkCount}) {
    const QString film = folder.filePath(QStringLiteral("film%1.mp4").arg(count));
    FilmSoundTrack track{{{source, 0, filmSamples}}, std::nullopt};
    track.shortestChunkSamples = count == 1 ? filmSamples + 1 : filmSamples / chunkCount;
    joinWithSound(context, ffmpeg, {picture}, track, folder.filePath(QStringLiteral("list.txt")),
                  film, QStringLiteral("Concat"));
    const std::vector<float> decoded = SoundSamples::decodedSound(film);
    std::printf(
        "%d Teil(e): Länge %lld Samples (Quelle %lld)\n", count,
        static_cast<long long>(soundSamples(SoundSamples::soundStream(film).durationSeconds)),
        static_cast<long long>(filmSamples));
    for (std::size_t k = 1; k < chunks.size(); ++k) {
      const std::size_t seam = std::size_t(chunks[k].startSample);
      const Error error = errorOver(expected, decoded, seam - 4096, seam + 4096);
      std::printf("  an der Naht bei %.3f s: SNR %.1f dB, größter Fehler %.4f\n",
                  double(seam) / double(filmSoundRate), error.snrDecibels, error.largest);
    }
    const Error whole = errorOver(expected, decoded, 0, expected.size());
    std::printf("  ganzer Film: SNR %.1f dB, größter Fehler %.4f\n", whole.snrDecibels,
                whole.largest);
    decodes.push_back(decoded);
  }
  // Away from the seams the chunks' frames are the ones of the single encode.
  double largestAway = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const bool nearSeam = std::any_of(chunks.begin() + 1, chunks.end(), [i](const SoundChunk &c) {
      return i + 4096 >= std::size_t(c.startSample) && i < std::size_t(c.startSample) + 4096;
    });
    if (!nearSeam) {
      largestAway = std::max(largestAway, double(std::abs(decodes[0][i] - decodes[1][i])));
    }
  }
  std::printf("Abseits der Nähte größter Unterschied zwischen beiden: %.6f\n", largestAway);
  return 0;
}
