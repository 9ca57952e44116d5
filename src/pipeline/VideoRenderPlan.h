#pragma once

#include "model/MiravelProject.h"
#include "pipeline/CrossfadePlan.h"
#include "settings/RenderSettings.h"
#include "sources/SkippedSource.h"
#include "sources/VideoFile.h"

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What a render of videos will do, decided before any child runs or any file is written: the
// fresh render, the re-render and the update all come down to one such plan, which one executor
// carries out (see renderPlannedFilm). Two findings can only be made on the files and come after
// the plan: a cached clip found broken is made again, and a source found unreadable is left out.

// What becomes of a clip's file.
enum class ClipWork {
  // Made from its source in this render.
  make,
  // The file of an earlier render is joined as it is.
  reuse,
};

// The folder a render makes its clips in.
enum class RenderFolderKind {
  // A folder of its own in the system's temporary folder, removed afterwards.
  scratch,
  // A folder beside the output that stays with the clips, for the user.
  keptForTheUser,
  // A new review cache beside the earlier one, which takes the earlier one's place only once the
  // film is done.
  stagedReviewCache,
  // The review cache of the loaded project, which the render goes on in.
  continuedReviewCache,
};

enum class FilmJoinKind {
  // The clips back to back by stream copy.
  concatenation,
  // The clips' pieces and fades, each encoded once, joined by stream copy.
  crossfades,
};

struct PlannedJoin {
  FilmJoinKind kind = FilmJoinKind::concatenation;
  // Crossfaded: the pieces of the film that are made in this render, in timeline order; every
  // other piece is the review cache's own (a piece reads only its clips, so only the pieces that
  // read a clip made in this render change). Empty for the concatenation and for a single clip,
  // which is copied as it is.
  std::vector<CrossfadePiece> remadePieces;
  // The step the finished film's check names in a failure.
  QString finalCheckStep;
};

// The loaded project's file follows each clip as it is made; only a joined film settles the order
// and the settings it was made with, so these stay as the loaded file had them until then.
struct ProjectFileKeeping {
  std::optional<bool> orderChanged;
  std::optional<QJsonObject> renderSettings;
};

struct VideoRenderPlan {
  // The settings the film is made with (after the capability rules and the encoder fallback, the
  // music file's path made absolute).
  RenderSettings settings;
  // Absolute path of the film.
  QString outputFile;
  // The film's sources in clip order: source i becomes clip i of `project`.
  std::vector<VideoFile> sources;
  // The sources left out before any clip is made.
  std::vector<SkippedSource> skipped;
  // Size of every clip.
  VideoDimensions target;
  // The project the render makes, its clips' files inside the working folder.
  MiravelProject project;
  // What becomes of each clip of `project`, in clip order.
  std::vector<ClipWork> clipWork;
  // Each clip to be made searches its best segment in its own job (a fresh render with the search
  // asked for); otherwise clips keep the segments the project holds.
  bool searchesSegments = false;
  RenderFolderKind folderKind = RenderFolderKind::scratch;
  QString workingFolder;
  // A re-render whose cache holds another render's clips marks it as this project's own.
  std::optional<QString> newCacheIdentity;
  // None for a fresh render, which writes the project file only with the finished film.
  std::optional<ProjectFileKeeping> projectFileKeeping;
  // German notes on why clips are made again, logged before the clips are made.
  QStringList notes;
  PlannedJoin join;
  // The clips' sound is laid under the film (else it has none but the music, which the settings
  // name by its absolute path).
  bool clipSound = false;
};

// The fresh render of `sources` (found and measured, in film order).
struct FreshRenderInputs {
  RenderSettings settings;
  // The settings as the user gave them, stored with the project.
  QJsonObject requestedSettings;
  QString outputFile;
  QString inputFolder;
  std::vector<VideoFile> sources;
  std::vector<SkippedSource> skipped;
  QString workingFolder;
  // The identity a staged review cache was marked with.
  std::optional<QString> cacheIdentity;
};

// What the review cache of a re-render holds, as read from it.
struct ReviewCacheContents {
  // The identity the cache is marked with; none for caches of earlier versions.
  std::optional<QString> identity;
  // Absolute paths of the clip files that exist in it.
  QSet<QString> clipFiles;
};

// The re-render of a loaded project in its review cache.
struct RerenderInputs {
  RenderSettings settings;
  QJsonObject requestedSettings;
  QString outputFile;
  MiravelProject project;
  QString cacheFolder;
  ReviewCacheContents cache;
  // The identity the cache takes when it holds another render's clips.
  QString freshCacheIdentity;
};

// The folder a render of `settings` makes its clips in.
RenderFolderKind renderFolderKind(const RenderSettings &settings, bool continuesProject);

// Whether a review cache is kept: with the review option or for a loaded project.
bool keepsReviewCache(RenderFolderKind kind);

// The sources of a loaded project's clips, as its file measured them.
std::vector<VideoFile> sourcesOfProject(const MiravelProject &project);

// Every clip made, in a new project of its own.
VideoRenderPlan planFreshRender(const FreshRenderInputs &inputs);

// The project's clips moved into the cache folder: a clip is reused when it is unchanged, its file
// is in the cache and the cache is the project's own; all clips are made again when the settings
// that shape clips have changed or the cache holds another render's clips, and a clip whose file
// shows another clip number than its place when numbers are burnt in.
VideoRenderPlan planRerender(const RerenderInputs &inputs);

// The one rule for keeping a clip an earlier render made: it is not marked for rendering and its
// file exists.
bool clipIsReusable(const MiravelProjectClip &clip, bool madeFileExists);

// What becomes of each clip of `project` once its files are as `clipFiles` says (clipIsReusable).
std::vector<ClipWork> clipWorkOf(const MiravelProject &project, const QSet<QString> &clipFiles);

// The join of `clipWork`'s clips under `settings`; a crossfaded join in a review cache makes only
// the pieces that read a clip made.
PlannedJoin plannedJoin(const std::vector<ClipWork> &clipWork, const RenderSettings &settings,
                        bool piecesKeptForReview);

// Where a re-render writes a clip: always inside its own working folder, under the clip's own
// "clip_NNNN.mp4" name or, for any other name, the one of its index. A project file can thus never
// direct a render to write elsewhere.
QString rebasedClipPath(const MiravelProjectClip &clip, const QString &workingFolder);

// `project` with its cache folder and every clip file rebased into `cacheFolder`.
MiravelProject projectInCache(MiravelProject project, const QString &cacheFolder);
