#pragma once

#include "job/JobContext.h"
#include "pipeline/CrossfadePlan.h"
#include "pipeline/MusicTrack.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// The sample rate of every clip's sound and of the film's.
inline constexpr std::int64_t filmSoundRate = 48000;

// `seconds` in samples of the film's sound, rounded to the nearest.
std::int64_t soundSamples(double seconds);

// One clip's sound as the film places it.
struct PlacedSound {
  // A file whose first sound stream is the clip's sound.
  QString path;
  // Where it begins in the film.
  std::int64_t startSample = 0;
  // How long it plays: as long as the clip's picture.
  std::int64_t lengthSamples = 0;
  friend bool operator==(const PlacedSound &, const PlacedSound &) = default;
};

// Back to back: each clip's sound begins where the one before ends.
std::vector<PlacedSound> backToBackSound(const QStringList &clips,
                                         const std::vector<double> &pictureSeconds);

// Crossfaded: each clip's sound begins with its first frame in `timeline` and crosses the sound
// before it until that one ends.
std::vector<PlacedSound> crossfadedSound(const QStringList &clips,
                                         const CrossfadeTimeline &timeline,
                                         const std::vector<double> &pictureSeconds);

// The filter graph that makes the film's sound (result pad [a]) from the sounds of `sounds`, read
// from inputs `firstInput`, `firstInput` + 1, ...: each cut or filled with silence to its
// length, converted to 48 kHz stereo, joined where one ends and the next begins and crossed by
// acrossfade where they overlap. A gap before a sound is filled with silence. The result begins
// with the first sound.
QString filmSoundGraph(const std::vector<PlacedSound> &sounds, int firstInput);

// What a join lays under the film's picture: the clips' own sound as placed, and the music.
struct FilmSoundTrack {
  // Empty: the clips' sound is left out.
  std::vector<PlacedSound> clipSounds;
  std::optional<FilmMusic> music;
  // How long a stretch of the film's sound encoded by a child of its own is at least: shorter
  // stretches would cost more in children started than they save.
  std::int64_t shortestChunkSamples = 20 * filmSoundRate;
};

// Joins `pieces` (pictures only) by stream copy into `outputFile` with the film's sound made from
// `track` (which has clip sounds, music or both) as one 48 kHz stereo AAC stream: AAC pieces
// cannot be joined by stream copy, as each brings its encoder's delay and a last frame filled up
// to whole blocks, so the sound would drift from the picture piece by piece. The stream is
// encoded in stretches side by side, each by a child that mixes only the sounds under its
// stretch, and spliced frame by frame (see SoundChunks.h), so that the film's sound costs about
// its length divided by the scheduler's slots. `listPath` takes the concat list of the pictures;
// the sound of groups of many clips and the encoded stretches go beside it, made side by side and
// removed afterwards. The output is replaced only by a complete result. Fails with ffmpegFailed
// naming `stepName`, incompleteOutput when a stretch's child wrote no whole stream,
// FileSystemError or the cancellation error.
void joinWithSound(JobContext &context, const QString &ffmpeg, const QStringList &pieces,
                   const FilmSoundTrack &track, const QString &listPath, const QString &outputFile,
                   const QString &stepName);
