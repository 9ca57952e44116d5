#include "pipeline/FilmSound.h"

#include "job/AtomicFile.h"
#include "job/FFmpegStep.h"
#include "job/OutputReplacement.h"
#include "pipeline/ClipJoining.h"
#include "pipeline/FilmPictureChunks.h"
#include "pipeline/ParallelSteps.h"
#include "pipeline/SoundChunks.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFile>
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
    step.arguments = quietChildArguments();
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

namespace {

// The film's sound as the join lays it: the clips' sounds (or their groups' files) placed from the
// first one on, and the music.
struct FilmSoundLayout {
  std::vector<PlacedSound> sounds;
  std::optional<FilmMusic> music;

  std::int64_t origin() const { return sounds.empty() ? 0 : sounds.front().startSample; }
  // The music decides the length where there is music: the mix lasts as long as it.
  std::int64_t filmSamples() const {
    return music ? musicSamples(*music) : endOf(sounds.back()) - origin();
  }
};

// The sounds of `layout` that play during `stretch`.
std::vector<PlacedSound> soundsUnder(const FilmSoundLayout &layout, const SoundChunk &stretch) {
  std::vector<PlacedSound> under;
  for (const PlacedSound &sound : layout.sounds) {
    if (sound.startSample - layout.origin() < stretch.endSample &&
        endOf(sound) - layout.origin() > stretch.startSample) {
      under.push_back(sound);
    }
  }
  return under;
}

// The child that encodes `stretch` of the film's sound into `file`, reading only the sounds under
// it.
ParallelStep chunkStep(const FilmSoundLayout &layout, const SoundChunk &stretch,
                       const QString &file, const QString &stepName) {
  const std::vector<PlacedSound> under = soundsUnder(layout, stretch);
  ParallelStep step;
  step.arguments = quietChildArguments();
  for (const PlacedSound &sound : under) {
    step.arguments << QStringLiteral("-i") << sound.path;
  }
  // Where the graph's sound begins in the film.
  const std::int64_t graphStart = under.empty() ? 0 : under.front().startSample - layout.origin();
  QString graph;
  QString pad;
  if (!under.empty()) {
    graph = filmSoundGraph(under, 0) + QLatin1Char(';');
    pad = QStringLiteral("[a]");
  }
  if (layout.music) {
    step.arguments << musicInputArguments(*layout.music);
    graph += musicGraph(*layout.music, int(under.size()),
                        pad.isEmpty() ? std::nullopt : std::optional(pad), graphStart) +
             QLatin1Char(';');
    pad = QStringLiteral("[sound]");
  }
  graph += pad + QStringLiteral("atrim=start_sample=%1:end_sample=%2[chunk]")
                     .arg(stretch.startSample - graphStart)
                     .arg(stretch.endSample - graphStart);
  step.arguments << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
                 << QStringLiteral("[chunk]") << QStringLiteral("-c:a") << QStringLiteral("aac")
                 << QStringLiteral("-b:a") << QStringLiteral("192k") << QStringLiteral("-f")
                 << QStringLiteral("adts") << file;
  step.stepName = stepName;
  return step;
}

QByteArray readChunk(const QString &file, const QString &stepName) {
  QFile chunk(file);
  if (!chunk.open(QIODevice::ReadOnly)) {
    throw VideoProcessingError::incompleteOutput(
        stepName, QStringLiteral("Ein Teil des Filmtons kann nicht gelesen werden: %1 (%2)")
                      .arg(file, chunk.errorString()));
  }
  return chunk.readAll();
}

// The film's sound encoded in stretches side by side and spliced into `soundFile` (ADTS). Returns
// the number of frames in it.
std::int64_t encodeFilmSound(JobContext &context, const QString &ffmpeg,
                             const FilmSoundLayout &layout, const std::vector<SoundChunk> &chunks,
                             const QString &stem, const QString &soundFile, const QString &stepName,
                             QStringList &madeFiles) {
  const std::int64_t filmSamples = layout.filmSamples();
  std::vector<ParallelStep> steps;
  QStringList chunkFiles;
  for (const SoundChunk &chunk : chunks) {
    const QString file =
        stem +
        QStringLiteral("_ton_teil_%1.aac").arg(chunkFiles.size() + 1, 4, 10, QLatin1Char('0'));
    chunkFiles << file;
    madeFiles << file;
    steps.push_back(chunkStep(layout, encodedStretch(chunk, filmSamples), file, stepName));
  }
  std::vector<bool> succeeded;
  runStepsInParallel(context, ffmpeg, steps, context.scheduler().slotCount(), succeeded);

  QByteArray spliced;
  std::int64_t frameCount = 0;
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    const std::optional<std::vector<QByteArray>> frames =
        adtsFrames(readChunk(chunkFiles[qsizetype(k)], stepName));
    const KeptFrames kept = keptFrames(chunks[k], filmSamples);
    if (!frames || std::int64_t(frames->size()) < kept.end) {
      throw VideoProcessingError::incompleteOutput(
          stepName, QStringLiteral("Ein Teil des Filmtons ist unvollständig: %1")
                        .arg(chunkFiles[qsizetype(k)]));
    }
    for (std::int64_t j = kept.first; j < kept.end; ++j) {
      spliced += (*frames)[std::size_t(j)];
    }
    frameCount += kept.end - kept.first;
  }
  madeFiles << soundFile;
  writeFileAtomically(soundFile, spliced, stepName, Durability::handedToSystem);
  return frameCount;
}

// The timestamps of the spliced stream as the encoder would have given them in one go: its first
// frame, the encoder's priming, lies one frame before the film's start, so the container's edit
// list hides it; the last frame lasts only up to the film's last sample, so the sound is as long
// as the film to the sample.
QString splicedTimestamps(std::int64_t frameCount, std::int64_t filmSamples) {
  const std::int64_t lastFrame = frameCount - 1;
  const std::int64_t lastFrameSamples = filmSamples - (lastFrame - 1) * aacFrameSamples;
  // The time base first becomes the sample's, in which the frames' times are whole numbers; the
  // expression holds no comma, as the list of filters is split at commas.
  return QStringLiteral("setts=time_base=1/%1,setts=ts=TS-%2:duration=DURATION-not(N-%3)*(%2-%4)")
      .arg(filmSoundRate)
      .arg(aacFrameSamples)
      .arg(lastFrame)
      .arg(lastFrameSamples);
}

} // namespace

void joinWithSound(JobContext &context, const QString &ffmpeg, const QStringList &pieces,
                   const FilmSoundTrack &track, const QString &listPath, const QString &outputFile,
                   const QString &stepName) {
  const QFileInfo list(listPath);
  const QString stem = list.dir().filePath(list.completeBaseName());
  FilmSoundLayout layout{withoutGaps(track.clipSounds), track.music};
  QStringList madeFiles;
  try {
    const std::int64_t filmSamples = layout.filmSamples();
    const std::vector<SoundChunk> chunks =
        soundChunks(filmSamples, context.scheduler().slotCount(), track.shortestChunkSamples);
    const auto tooManyUnderAChunk = [&layout, &chunks, filmSamples] {
      return std::any_of(chunks.begin(), chunks.end(), [&](const SoundChunk &chunk) {
        return soundsUnder(layout, encodedStretch(chunk, filmSamples)).size() > soundsPerChild;
      });
    };
    // Long films are joined in rounds until each chunk's child can read all the sounds under it.
    while (tooManyUnderAChunk()) {
      layout.sounds = joinSoundGroups(context, ffmpeg, layout.sounds, stem, stepName, madeFiles);
    }
    if (track.music) {
      logMusicMix(context, *track.music);
    }
    const QString soundFile = stem + QStringLiteral("_ton.aac");
    const std::int64_t frameCount =
        encodeFilmSound(context, ffmpeg, layout, chunks, stem, soundFile, stepName, madeFiles);

    const QStringList pictures =
        joinedPictureChunks(context, ffmpeg, pieces, list.absolutePath(), stepName);
    writeFileAtomically(listPath, concatListText(pictures).toUtf8(), stepName);
    OutputReplacement output(outputFile);
    // The pictures' timestamps are kept as the list gives them, from 0, and the sound's as
    // splicedTimestamps sets them: otherwise ffmpeg shifts the whole film by the sound's priming,
    // and the picture starts 21 ms after the sound.
    const QStringList arguments =
        QStringList{QStringLiteral("-y"), QStringLiteral("-nostdin"), QStringLiteral("-copyts")} +
        concatInputArguments(listPath) +
        QStringList{QStringLiteral("-f"),        QStringLiteral("aac"),
                    QStringLiteral("-i"),        soundFile,
                    QStringLiteral("-map"),      QStringLiteral("0:v:0"),
                    QStringLiteral("-map"),      QStringLiteral("1:a:0"),
                    QStringLiteral("-c"),        QStringLiteral("copy"),
                    QStringLiteral("-bsf:a"),    splicedTimestamps(frameCount, filmSamples),
                    QStringLiteral("-movflags"), QStringLiteral("+faststart"),
                    output.partialPath()};
    runFFmpegStep(context, ffmpeg, arguments, stepName);
    output.commit();
  } catch (...) {
    for (const QString &file : madeFiles) {
      context.removeTemporaryFile(file);
    }
    throw;
  }
  for (const QString &file : madeFiles) {
    context.removeTemporaryFile(file);
  }
}
