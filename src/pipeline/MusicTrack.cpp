#include "pipeline/MusicTrack.h"

#include "job/FFmpegStep.h"
#include "job/WholeNumbers.h"
#include "sources/MediaProbe.h"
#include "tools/MiravelError.h"
#include "tools/NumberFormat.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr double fadeInSeconds = 1.0;
constexpr double fadeOutSeconds = 3.0;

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

QStringList musicPassArguments(const QString &film, double filmSeconds, const MusicMix &mix,
                               const QString &output) {
  const double fadeIn = std::min(fadeInSeconds, filmSeconds);
  const double fadeOut = std::min(fadeOutSeconds, filmSeconds);
  // One sample format and layout for both inputs, so that amix never has to guess.
  QString graph =
      QStringLiteral("[1:a]aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,"
                     "atrim=duration=%1,asetpts=N/SR/TB,afade=t=in:st=0:d=%2,"
                     "afade=t=out:st=%3:d=%4,volume=%5")
          .arg(ffmpegNumber(filmSeconds), ffmpegNumber(fadeIn), ffmpegNumber(filmSeconds - fadeOut),
               ffmpegNumber(fadeOut), ffmpegNumber(mix.musicVolume));
  if (mix.filmSoundVolume) {
    graph += QStringLiteral("[music];[0:a:0]aresample=48000,"
                            "aformat=sample_fmts=fltp:channel_layouts=stereo,volume=%1[film];"
                            "[music][film]amix=inputs=2:duration=first:normalize=0[sound]")
                 .arg(ffmpegNumber(*mix.filmSoundVolume));
  } else {
    graph += QStringLiteral("[sound]");
  }
  // The music file's name is an argument of its own, never part of the filter graph.
  return QStringList{QStringLiteral("-y"),
                     QStringLiteral("-nostdin"),
                     QStringLiteral("-i"),
                     film,
                     QStringLiteral("-stream_loop"),
                     QStringLiteral("-1"),
                     QStringLiteral("-i"),
                     mix.musicFile,
                     QStringLiteral("-filter_complex"),
                     graph,
                     QStringLiteral("-map"),
                     QStringLiteral("0:v:0"),
                     QStringLiteral("-map"),
                     QStringLiteral("[sound]"),
                     QStringLiteral("-c:v"),
                     QStringLiteral("copy"),
                     QStringLiteral("-c:a"),
                     QStringLiteral("aac"),
                     QStringLiteral("-b:a"),
                     QStringLiteral("192k"),
                     QStringLiteral("-t"),
                     ffmpegNumber(filmSeconds),
                     QStringLiteral("-movflags"),
                     QStringLiteral("+faststart"),
                     output};
}

void addMusicTrack(JobContext &context, const RenderSettings &settings, const QString &film,
                   const QString &output, const QString &ffmpeg, const QString &ffprobe) {
  const MediaFacts filmFacts = probeMedia(context, ffprobe, film);
  MusicMix mix{*settings.musicFile, settings.musicVolume, std::nullopt};
  if (!settings.removeAudio && filmFacts.audio) {
    mix.filmSoundVolume = settings.clipAudioVolume;
  }
  context.setProgressText(QStringLiteral("Musik unterlegen"));
  context.appendLog(QStringLiteral("Musik unterlegen: ") +
                    QFileInfo(*settings.musicFile).fileName() +
                    QStringLiteral(", Lautstärke %1%").arg(wholePercent(settings.musicVolume)) +
                    (mix.filmSoundVolume
                         ? QStringLiteral(", Clip-Ton %1%").arg(wholePercent(*mix.filmSoundVolume))
                         : QString()));
  runFFmpegStep(context, ffmpeg, musicPassArguments(film, filmFacts.durationSeconds, mix, output),
                QStringLiteral("Musik unterlegen"));
}
