#include "pipeline/FilmSound.h"

#include "job/AtomicFile.h"
#include "job/FFmpegStep.h"
#include "job/OutputReplacement.h"
#include "pipeline/ClipJoining.h"
#include "pipeline/ParallelSteps.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// Sounds one child reads at once; groups keep the number of open files small however long the
// film is.
constexpr std::size_t soundsPerChild = 64;

std::int64_t endOf(const PlacedSound &sound) {
  return sound.startSample + sound.lengthSamples;
}

// A sound followed by a gap is filled with silence up to the next one.
std::vector<PlacedSound> withoutGaps(std::vector<PlacedSound> sounds) {
  for (std::size_t i = 0; i + 1 < sounds.size(); ++i) {
    sounds[i].lengthSamples =
        std::max(sounds[i].lengthSamples, sounds[i + 1].startSample - sounds[i].startSample);
  }
  return sounds;
}

} // namespace

std::int64_t soundSamples(double seconds) {
  return static_cast<std::int64_t>(std::llround(seconds * static_cast<double>(filmSoundRate)));
}

std::vector<PlacedSound> backToBackSound(const QStringList &clips,
                                         const std::vector<double> &pictureSeconds) {
  std::vector<PlacedSound> sounds;
  double startSeconds = 0;
  for (qsizetype i = 0; i < clips.size(); ++i) {
    const double seconds = pictureSeconds.at(std::size_t(i));
    // Placed by the accumulated seconds, so that rounding to samples never adds up.
    const std::int64_t start = soundSamples(startSeconds);
    sounds.push_back({clips[i], start, soundSamples(startSeconds + seconds) - start});
    startSeconds += seconds;
  }
  return sounds;
}

std::vector<PlacedSound> crossfadedSound(const QStringList &clips,
                                         const CrossfadeTimeline &timeline,
                                         const std::vector<double> &pictureSeconds) {
  std::vector<PlacedSound> sounds;
  for (qsizetype i = 0; i < clips.size(); ++i) {
    const double startSeconds = static_cast<double>(timeline.clipStartFrames.at(std::size_t(i))) /
                                static_cast<double>(timeline.fps);
    const std::int64_t start = soundSamples(startSeconds);
    sounds.push_back(
        {clips[i], start, soundSamples(startSeconds + pictureSeconds.at(std::size_t(i))) - start});
  }
  return sounds;
}

QString filmSoundGraph(const std::vector<PlacedSound> &placed, int firstInput) {
  const std::vector<PlacedSound> sounds = withoutGaps(placed);
  QString graph;
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    const QString length = QString::number(sounds[i].lengthSamples);
    graph += QStringLiteral("[%1:a:0]aresample=%2,aformat=sample_fmts=fltp:sample_rates=%2:"
                            "channel_layouts=stereo,apad=whole_len=%3,atrim=end_sample=%3,"
                            "asetpts=N/SR/TB[s%4];")
                 .arg(firstInput + int(i))
                 .arg(filmSoundRate)
                 .arg(length)
                 .arg(i);
  }
  QString joined = QStringLiteral("[s0]");
  for (std::size_t i = 1; i < sounds.size(); ++i) {
    const std::int64_t overlap =
        std::min(endOf(sounds[i - 1]) - sounds[i].startSample, sounds[i].lengthSamples);
    const QString result =
        i + 1 == sounds.size() ? QStringLiteral("[a]") : QStringLiteral("[j%1]").arg(i);
    graph += joined + QStringLiteral("[s%1]").arg(i) +
             (overlap > 0 ? QStringLiteral("acrossfade=ns=%1").arg(overlap)
                          : QStringLiteral("concat=n=2:v=0:a=1")) +
             result + QLatin1Char(';');
    joined = result;
  }
  if (sounds.size() == 1) {
    graph += QStringLiteral("[s0]anull[a];");
  }
  graph.chop(1);
  return graph;
}

namespace {

// One round of a long film's sound: each group of sounds becomes one lossless file, placed where
// its first sound begins. The groups' children run side by side.
std::vector<PlacedSound> joinSoundGroups(JobContext &context, const QString &ffmpeg,
                                         const std::vector<PlacedSound> &level, const QString &stem,
                                         const QString &stepName, QStringList &groupFiles) {
  std::vector<PlacedSound> next;
  std::vector<ParallelStep> steps;
  for (std::size_t first = 0; first < level.size(); first += soundsPerChild) {
    const std::vector<PlacedSound> group(
        level.begin() + std::ptrdiff_t(first),
        level.begin() + std::ptrdiff_t(std::min(first + soundsPerChild, level.size())));
    const QString file =
        stem + QStringLiteral("_ton_%1.wav").arg(groupFiles.size() + 1, 4, 10, QLatin1Char('0'));
    groupFiles << file;
    ParallelStep step;
    step.arguments = QStringList{QStringLiteral("-y"),           QStringLiteral("-nostdin"),
                                 QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                                 QStringLiteral("-loglevel"),    QStringLiteral("warning")};
    for (const PlacedSound &sound : group) {
      step.arguments << QStringLiteral("-i") << sound.path;
    }
    step.arguments << QStringLiteral("-filter_complex") << filmSoundGraph(group, 0)
                   << QStringLiteral("-map") << QStringLiteral("[a]") << QStringLiteral("-c:a")
                   << QStringLiteral("pcm_f32le") << file;
    step.stepName = stepName;
    steps.push_back(std::move(step));
    next.push_back(
        {file, group.front().startSample, endOf(group.back()) - group.front().startSample});
  }
  std::vector<bool> succeeded;
  runStepsInParallel(context, ffmpeg, steps, context.scheduler().slotCount(), succeeded);
  return next;
}

} // namespace

void joinWithSound(JobContext &context, const QString &ffmpeg, const QStringList &pieces,
                   const FilmSoundTrack &track, const QString &listPath, const QString &outputFile,
                   const QString &stepName) {
  const QFileInfo list(listPath);
  const QString stem = list.dir().filePath(list.completeBaseName());
  std::vector<PlacedSound> level = withoutGaps(track.clipSounds);
  QStringList groupFiles;
  try {
    // Long films are joined in rounds until one child can read all sounds.
    while (level.size() > soundsPerChild) {
      level = joinSoundGroups(context, ffmpeg, level, stem, stepName, groupFiles);
    }
    if (track.music) {
      logMusicMix(context, *track.music);
    }

    writeFileAtomically(listPath, concatListText(pieces).toUtf8(), stepName);
    OutputReplacement output(outputFile);
    // The pictures' timestamps are kept as the list gives them, from 0: otherwise ffmpeg shifts
    // the whole film by the AAC encoder's priming (the sound's first packet lies 1024 samples
    // before 0), and the picture starts 21 ms after the sound.
    QStringList arguments{
        QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-copyts"),
        QStringLiteral("-f"), QStringLiteral("concat"),   QStringLiteral("-safe"),
        QStringLiteral("0"),  QStringLiteral("-i"),       listPath};
    for (const PlacedSound &sound : level) {
      arguments << QStringLiteral("-i") << sound.path;
    }
    QString graph;
    QString soundPad = QStringLiteral("[a]");
    if (!level.empty()) {
      graph = filmSoundGraph(level, 1);
    }
    if (track.music) {
      arguments << musicInputArguments(*track.music);
      if (!graph.isEmpty()) {
        graph += QLatin1Char(';');
      }
      graph += musicGraph(*track.music, int(level.size()) + 1,
                          level.empty() ? std::nullopt : std::optional(soundPad));
      soundPad = QStringLiteral("[sound]");
    }
    arguments << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
              << QStringLiteral("0:v:0") << QStringLiteral("-map") << soundPad
              << QStringLiteral("-c:v") << QStringLiteral("copy") << QStringLiteral("-c:a")
              << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k")
              << QStringLiteral("-movflags") << QStringLiteral("+faststart")
              << output.partialPath();
    runFFmpegStep(context, ffmpeg, arguments, stepName);
    output.commit();
  } catch (...) {
    for (const QString &file : groupFiles) {
      context.removeTemporaryFile(file);
    }
    throw;
  }
  for (const QString &file : groupFiles) {
    context.removeTemporaryFile(file);
  }
}
