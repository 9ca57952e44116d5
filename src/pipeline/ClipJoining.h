#pragma once

#include "job/JobContext.h"
#include "pipeline/MadeFileCheck.h"
#include "pipeline/MusicTrack.h"
#include "settings/RenderSettings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Copies `source` to `outputFile`, replacing an existing file only once the copy is complete. The
// source stays. Raises FileSystemError when the copy or the replacement fails.
void replaceOutput(const QString &source, const QString &outputFile);

// The concat demuxer's list: one "file '<absolute path>'" line per clip, a single quote inside a
// path written as '\''. No line break after the last line. Raises FileSystemError for a path
// with a line break, which the list format cannot carry.
QString concatListText(const QStringList &clips);

// The input options that read the concat list at `listPath` (absolute paths, see concatListText).
QStringList concatInputArguments(const QString &listPath);

// Writes the concat list of `pieces` to `listPath` and joins them by stream copy into
// `outputFile`, which is replaced only by a complete result. `stepName` names the step in a
// failure.
void joinByStreamCopy(JobContext &context, const QString &ffmpeg, const QStringList &pieces,
                      const QString &listPath, const QString &outputFile, const QString &stepName);

// What a join lays under the film's picture.
struct JoinSound {
  // How long each clip's picture runs, in clip order, so that each clip's sound is placed exactly
  // under its picture; none: the clips' sound is left out.
  std::optional<std::vector<double>> clipPictureSeconds;
  // The music, mixed in by the join itself; none: no music.
  std::optional<FilmMusic> music;
};

// Joins the clips back to back by stream copy (they share one encoding); with `sound` the film's
// sound is made from the clips' sound and the music (see joinWithSound). One clip is copied
// unchanged when it needs no sound made. The list
// "concat.txt" goes into `listFolder` (the render's working folder), or into a private temporary
// folder that is removed afterwards when none is given. The output is replaced only by a complete
// result. Fails with ffmpegFailed ("Concat"), FileSystemError or cancellation.
void concatenate(JobContext &context, const QStringList &clips, const QString &outputFile,
                 const QString &ffmpeg, const std::optional<QString> &listFolder = std::nullopt,
                 const std::optional<JoinSound> &sound = std::nullopt);

// What the crossfade join makes and checks its pieces with.
struct JoinTools {
  QString ffmpeg;
  MadeFileFaultCheck checkPiece;
};

// What a crossfaded join makes, from what, and where.
struct CrossfadeFilm {
  QStringList clips;
  VideoDimensions targetDimensions;
  QString outputFile;
  // Where the pieces are made: the render's working folder, or the review cache.
  QString workingFolder;
  // With the review cache the pieces stay in `workingFolder` with a record of what made them.
  bool piecesKeptForReview = false;
  std::optional<JoinSound> sound = std::nullopt;
};

// Joins the clips with crossfades of `transitionLength` in clip order. Without `sound` the film
// has no sound; with it each clip's sound begins with its picture and crosses the sound before it
// during the transition, under the music (see joinWithSound). One clip is copied unchanged when
// it needs no sound made. Transition k starts where the accumulated nominal clip lengths put it;
// between transitions each clip plays untouched. The film is made of pieces (each clip's middle,
// each fade) encoded once and side by side, then joined by stream copy. Each piece is checked the
// moment its child has ended (`checkPiece`, its planned size and frames); a piece that is not
// whole fails its step with incompleteOutput and is never recorded. Where the pieces are kept for
// review, a later join reuses every piece whose clips and settings are unchanged. Without any
// keep option nothing of the join remains, the normalised clips included; with the review cache
// the clips stay. The output is replaced only by a complete result. Fails with ffmpegFailed or
// incompleteOutput ("Xfade Übergang k" for a fade), FileSystemError or cancellation; no child
// outlives the call.
void joinWithCrossfades(JobContext &context, const CrossfadeFilm &film,
                        const RenderSettings &settings, const JoinTools &tools);
