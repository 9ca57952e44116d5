/*
 * Checks a film's music file and builds the ffmpeg inputs and filter graph that lay it under the
 * film. filmMusic turns the settings into a FilmMusic, from which musicInputArguments makes the
 * looped input and musicGraph the matching filters. The two belong together: the input has no end
 * of its own, and the graph's atrim cuts it to musicSamples.
 */
#include "pipeline/MusicTrack.h"

#include "job/WholeNumbers.h"
#include "pipeline/FilmSound.h"
#include "sources/MediaProbe.h"
#include "tools/MiravelError.h"
#include "tools/NumberFormat.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr double fadeInSeconds = 1.0;
constexpr double fadeOutSeconds = 3.0;

// The two-argument arg fills both places at once, so a "%2" within the file name stays as it is.
QString unreadableMusic(const QString &musicFile, const QString &reason) {
  return QStringLiteral("Die Musikdatei kann nicht gelesen werden:\n%1\n\n%2")
      .arg(musicFile, reason);
}

} // namespace

void requireReadableMusic(JobContext &context, const QString &ffprobe, const QString &musicFile) {
  const QFileInfo info(musicFile);
  if (!info.isFile()) {
    throw VideoProcessingError::invalidSettings(
        unreadableMusic(musicFile, QStringLiteral("Die Datei existiert nicht.")));
  }
  if (!info.isReadable()) {
    throw VideoProcessingError::invalidSettings(
        unreadableMusic(musicFile, QStringLiteral("Keine Berechtigung, die Datei zu lesen.")));
  }
  std::optional<MediaFacts> facts;
  try {
    facts = probeMedia(context, ffprobe, musicFile);
  } catch (const VideoProcessingError &error) {
    // Other ffprobe failures are swallowed here and leave `facts` empty, so that they end in the
    // message about a missing sound stream below; a cancellation must not be reported as a bad
    // file.
    if (error == VideoProcessingError::cancelled()) {
      throw;
    }
  }
  if (!facts || !facts->audio) {
    throw VideoProcessingError::invalidSettings(
        unreadableMusic(musicFile, QStringLiteral("Die Datei enthält keine lesbare Tonspur.")));
  }
  context.appendLog(QStringLiteral("Musik: ") + info.fileName() + QStringLiteral(", ") +
                    germanSeconds(facts->durationSeconds));
}

std::optional<FilmMusic> filmMusic(const RenderSettings &settings, double filmSeconds) {
  if (!settings.musicFile) {
    return std::nullopt;
  }
  MusicMix mix{*settings.musicFile, settings.musicVolume, std::nullopt};
  // With the clips' sound removed the volume stays empty, which makes musicGraph leave out the
  // mixing.
  if (!settings.removeAudio) {
    mix.filmSoundVolume = settings.clipAudioVolume;
  }
  return FilmMusic{mix, filmSeconds};
}

QStringList musicInputArguments(const FilmMusic &music) {
  // The music file's name is an argument of its own, never part of the filter graph.
  return {QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-i"),
          music.mix.musicFile};
}

std::int64_t musicSamples(const FilmMusic &music) {
  return soundSamples(music.filmSeconds);
}

QString musicGraph(const FilmMusic &music, int musicInput,
                   const std::optional<QString> &filmSoundPad, std::int64_t firstSample) {
  const double filmSeconds = music.filmSeconds;
  // Fades are capped at the film's length, so the fade-out never starts before 0: a film of 10 s
  // fades out from 7 s, one of 2 s from 0 s over 2 s.
  const double fadeIn = std::min(fadeInSeconds, filmSeconds);
  const double fadeOut = std::min(fadeOutSeconds, filmSeconds);
  // One sample format and layout for both inputs, so that amix never has to guess.
  QString graph =
      QStringLiteral("[%1:a]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,"
                     "atrim=end_sample=%2,asetpts=N/SR/TB,afade=t=in:st=0:d=%3,"
                     "afade=t=out:st=%4:d=%5,volume=%6")
          .arg(QString::number(musicInput), QString::number(musicSamples(music)),
               ffmpegNumber(fadeIn), ffmpegNumber(filmSeconds - fadeOut), ffmpegNumber(fadeOut),
               ffmpegNumber(music.mix.musicVolume));
  // This cut comes after the fades, which are timed on the whole film: from `firstSample` 48000
  // the music starts 1 s in, with its fade-in already over. asetpts then counts from 0 again, to
  // line up with the film's sound.
  if (firstSample > 0) {
    graph += QStringLiteral(",atrim=start_sample=%1,asetpts=N/SR/TB").arg(firstSample);
  }
  // `filmSoundPad` brings its own brackets, unlike `musicInput`. The music is amix's first input,
  // so duration=first gives the result the music's length even if the film's sound ends sooner,
  // and normalize=0 keeps amix from scaling down the volumes set before it.
  if (filmSoundPad && music.mix.filmSoundVolume) {
    graph += QStringLiteral("[music];%1aresample=48000,"
                            "aformat=sample_fmts=fltp:channel_layouts=stereo,volume=%2[film];"
                            "[music][film]amix=inputs=2:duration=first:normalize=0[sound]")
                 .arg(*filmSoundPad, ffmpegNumber(*music.mix.filmSoundVolume));
  } else {
    graph += QStringLiteral("[sound]");
  }
  return graph;
}

void logMusicMix(JobContext &context, const FilmMusic &music) {
  const MusicMix &mix = music.mix;
  context.setProgressText(QStringLiteral("Musik unterlegen"));
  context.appendLog(QStringLiteral("Musik unterlegen: ") + QFileInfo(mix.musicFile).fileName() +
                    QStringLiteral(", Lautstärke %1%").arg(wholePercent(mix.musicVolume)) +
                    (mix.filmSoundVolume
                         ? QStringLiteral(", Clip-Ton %1%").arg(wholePercent(*mix.filmSoundVolume))
                         : QString()));
}
