#pragma once

#include "job/JobContext.h"
#include "settings/RenderSettings.h"

#include <QString>
#include <QStringList>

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

// The ffmpeg arguments of the music pass: the film's picture copied as it is, the music looped
// or cut to `filmSeconds`, faded in over 1 s and out over the last 3 s, at its volume, and mixed
// with the film's own sound when the mix keeps it; one sound stream in AAC.
QStringList musicPassArguments(const QString &film, double filmSeconds, const MusicMix &mix,
                               const QString &output);

// Lays the music of `settings` under `film` (the joined clips) and writes the result to
// `output` (the hidden partial file that replaces the user's output once checked). Fails with
// ffmpegFailed ("Musik unterlegen"), ffprobeFailed for the film, or cancellation.
void addMusicTrack(JobContext &context, const RenderSettings &settings, const QString &film,
                   const QString &output, const QString &ffmpeg, const QString &ffprobe);
