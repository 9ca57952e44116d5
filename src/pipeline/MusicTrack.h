#pragma once

#include "job/JobContext.h"
#include "settings/RenderSettings.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// How the music is laid under a film.
struct MusicMix {
  QString musicFile;
  double musicVolume = 0.8;
  // The level of the film's own sound under the music; none when the film has no sound to keep.
  std::optional<double> filmSoundVolume;
};

// Fails with invalidSettings, naming the file, unless `musicFile` is a readable file with a sound
// stream. Run before any clip is made, so that a wrong file costs no render time.
void requireReadableMusic(JobContext &context, const QString &ffprobe, const QString &musicFile);

// The music under a film whose picture runs `filmSeconds`, mixed into the film's sound where
// the film is joined, so that the joined film is never read a second time for it.
struct FilmMusic {
  MusicMix mix;
  double filmSeconds = 0;
};

// The music under the film of `settings`, whose picture runs `filmSeconds`: none without a music
// file. The clips' own sound stays under the music at its volume unless `settings` leave it out.
std::optional<FilmMusic> filmMusic(const RenderSettings &settings, double filmSeconds);

// The inputs that give the music to a join: the file looped without end, so that the graph of
// musicGraph can cut it to the film however short the music is.
QStringList musicInputArguments(const FilmMusic &music);

// The length of the film's sound under music: the music's, cut to the picture.
std::int64_t musicSamples(const FilmMusic &music);

// The filter graph that makes the film's sound (result pad [sound]) from the music read from
// input `musicInput` (see musicInputArguments): cut to the film, faded in over 1 s and out over
// the last 3 s, at its volume, and mixed with the film's own sound from pad `filmSoundPad` at its
// volume when the mix keeps it; none: the music alone. The result begins at the film's sample
// `firstSample`, where the film's own sound from `filmSoundPad` begins too.
QString musicGraph(const FilmMusic &music, int musicInput,
                   const std::optional<QString> &filmSoundPad, std::int64_t firstSample = 0);

// Writes the log line of the music's mix.
void logMusicMix(JobContext &context, const FilmMusic &music);
