#include "job/EncoderArguments.h"
#include "pipeline/ClipJoining.h"
#include "pipeline/ClipKeyFrames.h"
#include "pipeline/CrossfadePlan.h"
#include "pipeline/FilmSound.h"
#include "pipeline/ParallelSteps.h"
#include "pipeline/PieceCache.h"
#include "tools/FileNames.h"
#include "tools/MiravelError.h"
#include "tools/NumberFormat.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

// The film is cut into pieces: the untouched middle of every clip and the fade of every
// transition. Each fade is encoded once, side by side with the others; each middle is cut from
// its clip by stream copy where the clip has key frames at the middle's ends (normalisation
// forces them there), and encoded like a fade where it has not. The pieces are then joined by
// stream copy. Fading the whole film so far with each next clip instead would cost time growing
// with the square of the clip count and re-encode the first clips once per later clip.

namespace {

// What the film so far was called when transition k began: the first clip, then each earlier
// transition's result. Users know the join's log lines in this form.
QString filmSoFarName(const QStringList &clips, qsizetype transition) {
  return transition == 1
             ? fileName(clips.first())
             : QStringLiteral("xfade_%1.mp4").arg(transition - 1, 4, 10, QLatin1Char('0'));
}

// The pieces already run side by side, one per core, so each encodes on one thread: an encoder
// that also starts a thread per core in every piece only makes them fight (a 32-clip film took
// half the time with two threads per piece as with one per core, and takes 6 % less again with
// one). A fixed count, so that a cached piece does not depend on the machine that made it.
const QString encoderThreadsPerPiece = QStringLiteral("1");

struct PlannedPiece {
  CrossfadePiece piece;
  QString path;
  QStringList inputs;
  // Where the first input is read from, in seconds; the piece's graph then starts at frame 0.
  std::optional<double> seekSeconds;
  // Where the piece starts on a key frame of its first clip: half a frame after it, read without
  // an exact seek, so that the demuxer goes back to that key frame and decoding begins right there
  // (an exact seek would start at the key frame before and decode most of the clip for nothing).
  std::optional<double> keyFrameSeekSeconds;
  // A middle cut from its clip by stream copy into numbered parts beside the piece, of which it
  // keeps `copiedPart`.
  bool copied = false;
  int copiedPart = 0;
  // What the finished piece must hold.
  MadeFilePlan plan;
  // The arguments that decide the piece's picture; its recipe in the cache.
  QStringList shapingArguments;
  QJsonObject recipe;
  bool reused = false;
};

// The key frames of each clip, read only for the clips whose middles need them.
class KeyFrameLookup {
public:
  KeyFrameLookup(const QStringList &clips, std::int64_t fps) : clips_(clips), fps_(fps) {}
  bool isKeyFrame(qsizetype clip, std::int64_t frame) {
    auto found = frames_.find(clip);
    if (found == frames_.end()) {
      found = frames_.emplace(clip, clipKeyFrames(clips_.at(clip), fps_)).first;
    }
    return std::binary_search(found->second.begin(), found->second.end(), frame);
  }

private:
  const QStringList &clips_;
  std::int64_t fps_;
  std::map<qsizetype, std::vector<std::int64_t>> frames_;
};

// A middle that is a whole clip (the last one, after a fade shorter than a frame) has nothing to
// cut and is encoded like the others.
bool canCopyMiddle(const CrossfadePiece &piece, KeyFrameLookup &keyFrames) {
  if (piece.startFrame == 0 && !piece.frameCount) {
    return false;
  }
  return (piece.startFrame == 0 || keyFrames.isKeyFrame(piece.firstClip, piece.startFrame)) &&
         (!piece.frameCount ||
          keyFrames.isKeyFrame(piece.firstClip, piece.startFrame + *piece.frameCount));
}

// The stream copy of a middle splits its clip at the middle's ends with the segment muxer, which
// cuts at key frames only; the middle is the part after its start.
void planCopiedMiddle(PlannedPiece &entry) {
  const CrossfadePiece &piece = entry.piece;
  QStringList cuts;
  if (piece.startFrame > 0) {
    cuts << QString::number(piece.startFrame);
  }
  if (piece.frameCount) {
    cuts << QString::number(piece.startFrame + *piece.frameCount);
  }
  entry.copied = true;
  entry.copiedPart = piece.startFrame > 0 ? 1 : 0;
  entry.shapingArguments = QStringList{
      QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-c"), QStringLiteral("copy"),
      QStringLiteral("-f"), QStringLiteral("segment"), QStringLiteral("-segment_frames"),
      cuts.join(QLatin1Char(',')), QStringLiteral("-reset_timestamps"), QStringLiteral("1"),
      QStringLiteral("-segment_format"), QStringLiteral("mp4"),
      // Without an edit list the first part does not claim
      // the decoder delay as extra length in the join.
      QStringLiteral("-segment_format_options"), QStringLiteral("use_editlist=0")};
}

// The name of part `number` of a copied middle, in the folder of its piece. The segment muxer is
// given the name with "%d" for the number, and reads every '%' of the name as part of its pattern:
// it runs in that folder and gets the bare name, so that the folder's path is never part of it.
QString copiedPartName(const PlannedPiece &entry, const QString &number) {
  return QStringLiteral(".") + QFileInfo(entry.path).completeBaseName() + QStringLiteral("-part") +
         number + QStringLiteral(".mp4");
}

QString copyPattern(const PlannedPiece &entry) {
  return copiedPartName(entry, QStringLiteral("%d"));
}

QString copiedPartPath(const PlannedPiece &entry, int part) {
  return QFileInfo(entry.path).dir().filePath(copiedPartName(entry, QString::number(part)));
}

std::vector<PlannedPiece> plannedPieces(const QStringList &clips, const CrossfadeTimeline &timeline,
                                        VideoDimensions targetDimensions,
                                        const QStringList &encoder, const QString &workingFolder) {
  KeyFrameLookup keyFrames(clips, timeline.fps);
  std::vector<PlannedPiece> planned;
  for (const CrossfadePiece &piece : planCrossfadePieces(timeline)) {
    PlannedPiece entry;
    entry.piece = piece;
    entry.path = QDir(workingFolder).filePath(pieceFileName(piece));
    entry.inputs = clips.mid(piece.firstClip, piece.clipCount);
    entry.plan = MadeFilePlan{targetDimensions,
                              piece.frameCount.value_or(timeline.clipFrames - piece.startFrame),
                              timeline.fps, 0};
    if (piece.kind == CrossfadePiece::Kind::middle && canCopyMiddle(piece, keyFrames)) {
      planCopiedMiddle(entry);
    } else {
      // Decoding starts at the key frame before the piece, not at the clip's first frame: the
      // seek lands half a frame before the piece's first frame, which is then the first frame.
      CrossfadePiece graphPiece = piece;
      if (piece.startFrame > 0) {
        entry.seekSeconds =
            (static_cast<double>(piece.startFrame) - 0.5) / static_cast<double>(timeline.fps);
        if (keyFrames.isKeyFrame(piece.firstClip, piece.startFrame)) {
          entry.keyFrameSeekSeconds =
              (static_cast<double>(piece.startFrame) + 0.5) / static_cast<double>(timeline.fps);
        }
        graphPiece.startFrame = 0;
      }
      entry.shapingArguments =
          QStringList{QStringLiteral("-filter_complex"),
                      pieceFilterGraph(graphPiece, timeline, targetDimensions),
                      QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-an")} +
          encoder + QStringList{QStringLiteral("-threads"), encoderThreadsPerPiece};
    }
    // Both ways of seeking give the same pictures, so the recipe names the exact seek alone and a
    // cached piece stays valid whichever way it was made.
    QStringList recipeArguments = entry.shapingArguments;
    if (entry.seekSeconds) {
      recipeArguments.prepend(ffmpegNumber(*entry.seekSeconds));
      recipeArguments.prepend(QStringLiteral("-ss"));
    }
    entry.recipe = pieceRecipe(recipeArguments, entry.inputs);
    planned.push_back(entry);
  }
  return planned;
}

QStringList pieceArguments(const PlannedPiece &entry) {
  QStringList arguments = quietChildArguments();
  for (qsizetype input = 0; input < entry.inputs.size(); ++input) {
    if (input == 0 && entry.keyFrameSeekSeconds) {
      arguments << QStringLiteral("-noaccurate_seek") << QStringLiteral("-ss")
                << ffmpegNumber(*entry.keyFrameSeekSeconds);
    } else if (input == 0 && entry.seekSeconds) {
      arguments << QStringLiteral("-ss") << ffmpegNumber(*entry.seekSeconds);
    }
    // A piece decodes a few dozen frames while the other pieces keep the cores busy: decoder
    // threads would only decode frames ahead that the piece never uses. The clip is named in full,
    // since a stream copy runs in the working folder.
    arguments << QStringLiteral("-threads") << QStringLiteral("1") << QStringLiteral("-i")
              << QFileInfo(entry.inputs[input]).absoluteFilePath();
  }
  arguments << entry.shapingArguments << (entry.copied ? copyPattern(entry) : entry.path);
  return arguments;
}

void removeCopiedParts(const PlannedPiece &entry) {
  // At most three parts: before the middle, the middle, after it.
  for (int part = 0; part < 3; ++part) {
    QFile::remove(copiedPartPath(entry, part));
  }
}

// Gives a copied middle its piece name and removes the other parts of its clip.
void takeCopiedPart(const PlannedPiece &entry) {
  const QString part = copiedPartPath(entry, entry.copiedPart);
  QFile::remove(entry.path);
  if (!QFile::rename(part, entry.path)) {
    throw FileSystemError(QStringLiteral("Die Datei %1 konnte nicht umbenannt werden.")
                              .arg(QDir::toNativeSeparators(part)));
  }
  removeCopiedParts(entry);
}

QString cacheLine(const PlannedPiece &entry) {
  const QString what = entry.piece.kind == CrossfadePiece::Kind::fade
                           ? QStringLiteral("Übergang %1").arg(entry.piece.number)
                           : QStringLiteral("Clipmitte %1").arg(entry.piece.number);
  return QStringLiteral("Cache verwendet: ") + what + QStringLiteral(" -> ") + fileName(entry.path);
}

// Takes over the cached pieces whose recipe is unchanged, moving each to the name it has in this
// film (a clip that moved to another place keeps its pieces), and removes the recorded pieces that
// this film no longer uses. Leaves the cache holding exactly the pieces taken over.
void adoptCachedPieces(JobContext &context, PieceCache &cache, std::vector<PlannedPiece> &planned,
                       const QString &workingFolder) {
  const QDir folder(workingFolder);
  const QStringList recorded = cache.fileNames();
  cache.discardStoredRecord();

  std::vector<std::optional<QString>> sources(planned.size());
  QSet<QString> taken;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    const std::optional<QString> source = cache.find(planned[i].recipe);
    if (source && !taken.contains(*source)) {
      sources[i] = source;
      taken.insert(*source);
    }
  }
  // Two rounds of renames, through names no piece has, so that pieces swapping places never
  // overwrite each other.
  std::vector<QString> parked(planned.size());
  for (std::size_t i = 0; i < planned.size(); ++i) {
    if (!sources[i] || *sources[i] == fileName(planned[i].path)) {
      continue;
    }
    parked[i] = folder.filePath(QStringLiteral(".xfade-reuse-%1.mp4").arg(i));
    QFile::remove(parked[i]);
    if (!QFile::rename(folder.filePath(*sources[i]), parked[i])) {
      sources[i].reset();
      parked[i].clear();
    }
  }
  for (std::size_t i = 0; i < planned.size(); ++i) {
    if (parked[i].isEmpty()) {
      continue;
    }
    QFile::remove(planned[i].path);
    if (!QFile::rename(parked[i], planned[i].path)) {
      QFile::remove(parked[i]);
      sources[i].reset();
    }
  }

  QSet<QString> planNames;
  for (const QString &name : recorded) {
    cache.forget(name);
  }
  for (std::size_t i = 0; i < planned.size(); ++i) {
    planNames.insert(fileName(planned[i].path));
    if (sources[i]) {
      planned[i].reused = true;
      cache.record(fileName(planned[i].path), planned[i].recipe);
    }
  }
  for (const QString &name : recorded) {
    if (!planNames.contains(name) && !taken.contains(name)) {
      context.removeTemporaryFile(folder.filePath(name));
    }
  }
}

void saveCache(JobContext &context, const PieceCache &cache) {
  try {
    cache.save();
  } catch (const MiravelError &error) {
    context.appendLog(QStringLiteral("Warnung: ") + error.description());
  }
}

// Counts finished transitions into the progress bar; 1.0 is left to the joined film.
class TransitionProgress {
public:
  TransitionProgress(JobContext &context, qsizetype transitions)
      : context_(context), transitions_(transitions) {}
  void completed(qsizetype count) {
    completed_ += count;
    if (completed_ < transitions_) {
      context_.setProgress(0.75 + 0.25 * static_cast<double>(completed_) /
                                      static_cast<double>(transitions_));
    }
  }

private:
  JobContext &context_;
  qsizetype transitions_;
  qsizetype completed_ = 0;
};

// The pieces not taken from the cache in the order their children start: the encoded ones first,
// in film order, then the stream copies. A copy takes a tenth of a fade's time; started last,
// the copies fill the cores while the last fades end, where fades started last would run alone.
std::vector<std::size_t> piecesToMake(const std::vector<PlannedPiece> &planned) {
  std::vector<std::size_t> order;
  for (const bool copied : {false, true}) {
    for (std::size_t i = 0; i < planned.size(); ++i) {
      if (!planned[i].reused && planned[i].copied == copied) {
        order.push_back(i);
      }
    }
  }
  return order;
}

// The children for every piece not taken from the cache, with the texts users know from the
// join: per transition "Übergang k von n" and the "Xfade" line when it starts. `stepPiece` maps
// each step to its piece.
std::vector<ParallelStep> pieceSteps(JobContext &context, const QStringList &clips,
                                     const std::vector<PlannedPiece> &planned,
                                     const MadeFileFaultCheck &checkPiece,
                                     TransitionProgress &progress,
                                     std::vector<std::size_t> &stepPiece) {
  const qsizetype transitions = clips.size() - 1;
  std::vector<ParallelStep> steps;
  for (const std::size_t i : piecesToMake(planned)) {
    const PlannedPiece &entry = planned[i];
    ParallelStep step;
    step.arguments = pieceArguments(entry);
    if (entry.copied) {
      step.currentDirectory = QFileInfo(entry.path).path();
    }
    if (entry.piece.kind == CrossfadePiece::Kind::fade) {
      step.stepName = QStringLiteral("Xfade Übergang %1").arg(entry.piece.number);
      step.onStart = [&context, &clips, &entry, transitions] {
        for (qsizetype k = entry.piece.number; k <= entry.piece.lastTransition(); ++k) {
          context.setProgressText(QStringLiteral("Übergang %1 von %2").arg(k).arg(transitions));
          context.appendLog(QStringLiteral("Xfade ") + filmSoFarName(clips, k) +
                            QStringLiteral(" + ") + fileName(clips.at(k)));
        }
      };
      step.onSuccess = [&progress, &entry] { progress.completed(entry.piece.clipCount - 1); };
    } else {
      step.stepName = QStringLiteral("Xfade Clipmitte %1").arg(entry.piece.number);
      step.onStart = [&context, &clips, &entry] {
        context.appendLog(QStringLiteral("Clipmitte ") + fileName(clips.at(entry.piece.firstClip)) +
                          QStringLiteral(" -> ") + fileName(entry.path) +
                          (entry.copied ? QStringLiteral(" (Stream-Kopie)") : QString()));
      };
    }
    // A piece is checked like a clip the moment its child has ended: a piece cut short under an
    // exit 0 (a full drive, a kill at the wrong moment) must never be recorded or joined.
    step.finish = [&context, &entry, &checkPiece, stepName = step.stepName] {
      if (entry.copied) {
        takeCopiedPart(entry);
      }
      if (const std::optional<QString> fault = checkPiece(context, entry.path, entry.plan)) {
        throw VideoProcessingError::incompleteOutput(stepName, *fault);
      }
    };
    steps.push_back(step);
    stepPiece.push_back(i);
  }
  return steps;
}

// Clips made without key frames at the fades (by an earlier version, or by an encoder that
// ignores the forcing) cost a re-encoded middle each; the log says so once.
void logMiddlesWithoutKeyFrames(JobContext &context, const std::vector<PlannedPiece> &planned) {
  const qsizetype encoded = std::count_if(planned.begin(), planned.end(), [](const auto &entry) {
    return entry.piece.kind == CrossfadePiece::Kind::middle && !entry.copied && !entry.reused;
  });
  if (encoded > 0) {
    context.appendLog(QStringLiteral("Hinweis: %1 Clip(s) ohne Keyframes an den Übergängen, ihre "
                                     "Clipmitten werden neu kodiert statt kopiert.")
                          .arg(encoded));
  }
}

} // namespace

void joinWithCrossfades(JobContext &context, const CrossfadeFilm &film,
                        const RenderSettings &settings, const JoinTools &tools) {
  const QStringList &clips = film.clips;
  const VideoDimensions targetDimensions = film.targetDimensions;
  const QString &outputFile = film.outputFile;
  const QString &workingFolder = film.workingFolder;
  const std::optional<JoinSound> &sound = film.sound;
  const QString &ffmpeg = tools.ffmpeg;
  context.checkCancellation();
  if (clips.size() == 1) {
    // Nothing to fade: the clip alone, with the music laid under it where there is music.
    concatenate(context, clips, outputFile, ffmpeg, workingFolder, sound);
    return;
  }
  const CrossfadeTimeline timeline = crossfadeTimeline(clips.size(), settings.targetClipLength,
                                                       settings.transitionLength, settings.fps);
  std::vector<PlannedPiece> planned = plannedPieces(clips, timeline, targetDimensions,
                                                    videoEncoderArguments(settings), workingFolder);
  std::optional<PieceCache> cache;
  if (film.piecesKeptForReview) {
    cache.emplace(workingFolder);
    adoptCachedPieces(context, *cache, planned, workingFolder);
    // Recorded before any child runs, so that a cancelled join, which writes nothing afterwards,
    // still leaves the taken-over pieces usable.
    saveCache(context, *cache);
  }

  TransitionProgress progress(context, clips.size() - 1);
  qsizetype reusedTransitions = 0;
  for (const PlannedPiece &entry : planned) {
    if (entry.reused) {
      context.appendLog(cacheLine(entry));
      if (entry.piece.kind == CrossfadePiece::Kind::fade) {
        reusedTransitions += entry.piece.clipCount - 1;
      }
    }
  }
  if (reusedTransitions > 0) {
    progress.completed(reusedTransitions);
  }
  logMiddlesWithoutKeyFrames(context, planned);
  std::vector<std::size_t> stepPiece;
  std::vector<ParallelStep> steps =
      pieceSteps(context, clips, planned, tools.checkPiece, progress, stepPiece);
  // Each piece goes to the record's journal the moment it is complete, so that a join that fails
  // or is cancelled later keeps it for the next render without writing anything after the
  // cancel. One line per piece: the next piece's start waits for it.
  std::vector<bool> recorded(steps.size(), false);
  if (cache) {
    for (std::size_t s = 0; s < steps.size(); ++s) {
      steps[s].onSuccess = [&context, &cache, &recorded, &entry = planned[stepPiece[s]], s,
                            made = steps[s].onSuccess] {
        if (made) {
          made();
        }
        if (!context.isCancelled()) {
          try {
            cache->recordInJournal(fileName(entry.path), entry.recipe);
          } catch (const MiravelError &error) {
            context.appendLog(QStringLiteral("Warnung: ") + error.description());
          }
          recorded[s] = true;
        }
      };
    }
  }
  std::vector<bool> succeeded;
  try {
    runStepsInParallel(context, ffmpeg, steps, context.scheduler().slotCount(), succeeded);
    if (cache && !steps.empty()) {
      saveCache(context, *cache);
    }
  } catch (...) {
    // Only recorded pieces stay: a piece no record names would never be used again, whether it
    // was half-written or completed while the join was being stopped.
    for (std::size_t s = 0; s < steps.size(); ++s) {
      const PlannedPiece &entry = planned[stepPiece[s]];
      if (entry.copied) {
        removeCopiedParts(entry);
      }
      if (!recorded[s]) {
        context.removeTemporaryFile(entry.path);
      }
    }
    throw;
  }

  context.checkCancellation();
  QStringList piecePaths;
  for (const PlannedPiece &entry : planned) {
    piecePaths.append(entry.path);
  }
  const QString listPath = QDir(workingFolder).filePath(QStringLiteral("xfade_pieces.txt"));
  // The pieces carry pictures only; the sound is made from the whole clips, which span the fades.
  if (sound && (sound->clipPictureSeconds || sound->music)) {
    FilmSoundTrack track{{}, sound->music};
    if (sound->clipPictureSeconds) {
      track.clipSounds = crossfadedSound(clips, timeline, *sound->clipPictureSeconds);
    }
    joinWithSound(context, ffmpeg, piecePaths, track, listPath, outputFile,
                  QStringLiteral("Xfade Verbinden"));
  } else {
    joinByStreamCopy(context, ffmpeg, piecePaths, listPath, outputFile,
                     QStringLiteral("Xfade Verbinden"));
  }
  context.setProgress(1.0);

  if (settings.keepIntermediateClips) {
    return;
  }
  context.removeTemporaryFile(listPath);
  if (film.piecesKeptForReview) {
    return;
  }
  for (const QString &piece : piecePaths) {
    context.removeTemporaryFile(piece);
  }
  for (const QString &clip : clips) {
    context.removeTemporaryFile(clip);
  }
}
