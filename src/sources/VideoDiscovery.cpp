/*
 * Finds the source files of an input folder, measures them and brings them into film order; it
 * also makes project clips from sources and sorts them. In discoverVideos, listSourceVideos yields
 * the sorted paths, probeSources fills one outcome per path in parallel, and a loop in listing
 * order then builds the VideoFile entries, logs, and skips files that cannot be used. Capture-date
 * order takes two steps for videos and clips alike: a name order first, then orderByCaptureDate on
 * the result.
 */
#include "sources/VideoDiscovery.h"

#include "job/WorkingFolders.h"
#include "model/CaptureOrder.h"
#include "model/NameOrder.h"
#include "platform/UprightImage.h"
#include "sources/CaptureDate.h"
#include "sources/DuplicateVariants.h"
#include "sources/MediaProbe.h"
#include "tools/MiravelError.h"
#include "tools/NumberFormat.h"
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace {

// What the orderings compare, read once per entry rather than once per comparison.
struct SortKeys {
  QString name;
  std::optional<std::int64_t> ageWeeks;
  // Null unless the sort mode is by modification date, since keysFor reads the file's date only
  // then.
  QDateTime modified;
  // Filled only by sortedProjectClips, and only for capture-date order.
  QDateTime captured = {};
};

struct Candidate {
  QString path;
  SortKeys keys;
};

// A missing age counts as larger than every age.
std::int64_t ageRank(const std::optional<std::int64_t> &ageWeeks) {
  return ageWeeks.value_or(std::numeric_limits<std::int64_t>::max());
}

// Age decides only in age mode and only when the ages differ, so "2 Wochen alt" comes before "10
// Wochen alt" whatever the rest of the names. Equal ages, two missing ones included, and the other
// modes fall through to the name.
bool byNameOrAge(const SortKeys &a, const SortKeys &b, SortMode sortMode) {
  if (sortMode == SortMode::ageWeeksAscending && ageRank(a.ageWeeks) != ageRank(b.ageWeeks)) {
    return ageRank(a.ageWeeks) < ageRank(b.ageWeeks);
  }
  return nameOrderedBefore(a.name, b.name);
}

// Source videos with equal dates keep the order the folder lists them in.
bool videoGoesBefore(const SortKeys &a, const SortKeys &b, SortMode sortMode) {
  if (sortMode == SortMode::modificationDateAscending) {
    return a.modified < b.modified;
  }
  // Capture-date mode ends here as well and yields name order, since no dates are known while the
  // folder is being listed.
  return byNameOrAge(a, b, sortMode);
}

// Project clips with equal dates fall back to their names.
bool clipGoesBefore(const SortKeys &a, const SortKeys &b, SortMode sortMode) {
  if (sortMode == SortMode::modificationDateAscending && a.modified != b.modified) {
    return a.modified < b.modified;
  }
  if (sortMode == SortMode::captureDateAscending && a.captured != b.captured) {
    return a.captured < b.captured;
  }
  return byNameOrAge(a, b, sortMode);
}

// Videos are listed in name order first, so equal dates stay in name order.
void sortByCaptureDate(std::vector<VideoFile> &videos) {
  // The first function separates videos with a recorded date from those that only have the file's
  // modification date.
  orderByCaptureDate(
      videos, [](const VideoFile &video) { return !video.captureDateFromModification(); },
      [](const VideoFile &video) { return video.captureDate; });
}

SortKeys keysFor(const QString &name, std::optional<std::int64_t> ageWeeks, const QString &path,
                 SortMode sortMode) {
  return {name, ageWeeks,
          sortMode == SortMode::modificationDateAscending ? modificationDate(path) : QDateTime()};
}

// Whether the folder entry `name` is one of the files this program writes beside its films: a
// project file, a report, a review cache ("*.miravel-...") or a render's working folder, scratch
// or kept.
bool isOwnFile(const QString &name) {
  return name.contains(QLatin1String(".miravel-")) || isWorkingFolderName(name) ||
         name.startsWith(keptWorkingFolderPrefix());
}

} // namespace

SourceVideoListing listSourceVideos(const QString &inputFolder, SortMode sortMode,
                                    const std::optional<QString> &excluding, SourceKinds kinds) {
  // The comparison below is by text, so both sides go through standardizedPath: "/in/./film.mp4"
  // and "/in/film.mp4" must come out the same.
  const std::optional<QString> excludedPath =
      excluding ? std::optional<QString>(standardizedPath(*excluding)) : std::nullopt;
  // Must come before the listing: QDir returns an empty list for a folder it cannot read, which
  // would look like a folder without videos.
  requireReadableFolder(inputFolder);
  // Hidden entries are not listed, as the filter does not ask for them. The order is left to the
  // sorts below.
  const QFileInfoList entries =
      QDir(inputFolder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);

  std::vector<Candidate> candidates;
  SourceVideoListing listing;
  for (const QFileInfo &entry : entries) {
    const QString path = standardizedPath(entry.absoluteFilePath());
    // Tested first, so the excluded file is neither a candidate nor reported as left out. Without
    // an exclusion the optional is empty and equals no path.
    if (path == excludedPath) {
      listing.excludedFileName = entry.fileName();
      continue;
    }
    // Comes before the extension test, so that a folder named "urlaub.mp4" is not taken for a
    // video.
    if (entry.isDir()) {
      // The program's own folders and files are passed over silently instead of being reported as
      // left out.
      if (!isOwnFile(entry.fileName())) {
        listing.leftOut.push_back({path, QStringLiteral("Unterordner")});
      }
    } else if (hasVideoExtension(path) ||
               (kinds == SourceKinds::videosAndPhotos && hasPhotoExtension(path))) {
      candidates.push_back({path, keysFor(entry.fileName(), ageInWeeks(path), path, sortMode)});
    } else if (!isOwnFile(entry.fileName())) {
      listing.leftOut.push_back({path, QStringLiteral("kein Video")});
    }
  }
  // Left-out entries are reported by name, whatever the sort mode of the videos.
  std::sort(listing.leftOut.begin(), listing.leftOut.end(),
            [](const SkippedSource &a, const SkippedSource &b) {
              return nameOrderedBefore(QFileInfo(a.path).fileName(), QFileInfo(b.path).fileName());
            });
  // Has to be stable: videoGoesBefore treats equal modification dates as equal and relies on the
  // sort to keep their listed order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [sortMode](const Candidate &a, const Candidate &b) {
                     return videoGoesBefore(a.keys, b.keys, sortMode);
                   });
  listing.paths.reserve(candidates.size());
  for (Candidate &candidate : candidates) {
    listing.paths.push_back(std::move(candidate.path));
  }
  return listing;
}

namespace {

// A probed source: its facts, or the error that probing it raised.
struct ProbeOutcome {
  // For a photo both members stay empty, and discoverVideos recognises it by that.
  std::optional<MediaFacts> facts;
  std::optional<VideoProcessingError> failure;
};

// Probes the videos side by side on the job's scheduler, each ffprobe child mostly waiting for
// its own start and the disk; nothing is logged, so that the caller can log in the listing's order.
// Photos are not probed: ffprobe reads neither their orientation nor HEIC.
std::vector<ProbeOutcome> probeSources(JobContext &context, const QString &ffprobe,
                                       const std::vector<QString> &paths) {
  // Sized before the batch starts: each call writes only its own element, so no lock is needed and
  // outcome i belongs to path i.
  std::vector<ProbeOutcome> outcomes(paths.size());
  JobScheduler &scheduler = context.scheduler();
  // The token the batch hands over is not used; probeMedia runs ffprobe with the context's
  // cancellation.
  scheduler.runBatch(paths.size(), scheduler.slotCount(),
                     [&](std::size_t i, const SharedCancellationToken &) {
                       if (hasPhotoExtension(paths[i])) {
                         return;
                       }
                       // The failure is kept as a result, so one broken file does not throw out of
                       // the batch and the caller can judge failures in listing order.
                       try {
                         outcomes[i].facts = probeMedia(context, ffprobe, paths[i]);
                       } catch (const VideoProcessingError &error) {
                         outcomes[i].failure = error;
                       }
                     });
  return outcomes;
}

// A copy's modification date is the day it was copied, not recorded: the user should know which
// clips' dates are only that.
void logModificationDateUse(JobContext &context, const QString &path, const CaptureDate &captured) {
  if (captured.source == CaptureDateSource::modificationDate) {
    context.appendLog(QStringLiteral("Aufnahmedatum unbekannt, Änderungsdatum verwendet: ") +
                      QFileInfo(path).fileName());
  }
}

// The source video at `path` from its probed facts, with its duration and size logged. Fails with
// noVideoStream when the facts name no picture.
VideoFile sourceVideo(JobContext &context, const QString &path, const MediaFacts &facts) {
  // Reached by a file that has sound only, or cover art as its only picture.
  if (!facts.video) {
    throw VideoProcessingError::noVideoStream(path);
  }
  const double durationSeconds = facts.durationSeconds;
  // The size as stored, so a clip filmed upright with a rotation flag is logged and recorded with
  // its unrotated sides.
  const VideoDimensions size = facts.video->storedSize;
  context.appendLog(QStringLiteral("Dauer ") + QFileInfo(path).fileName() + QStringLiteral(": ") +
                    germanSeconds(durationSeconds) + QStringLiteral(", ") +
                    QString::number(size.width) + QLatin1Char('x') + QString::number(size.height));
  const CaptureDate captured = captureDateOfFile(path, facts);
  logModificationDateUse(context, path, captured);
  // The values are matched by position, so this list must follow the order of VideoFile's members.
  return {QUuid::createUuid(), path,           durationSeconds, size.width, size.height, {}, facts,
          captured.moment,     captured.source};
}

} // namespace

// Shares sourceVideo with discoverVideos, so both ways log and fill a video alike. Errors of the
// probe pass through unchanged.
VideoFile measureSourceVideo(JobContext &context, const QString &ffprobe, const QString &path) {
  return sourceVideo(context, path, probeMedia(context, ffprobe, path));
}

VideoFile measureSourcePhoto(JobContext &context, const QString &path) {
  const std::optional<QSize> size = uprightImageSize(path);
  // isEmpty is true as soon as one side is 0 or less.
  if (!size || size->isEmpty()) {
    // No ffprobe runs here, but this kind makes sourceSkipReason answer "nicht lesbar", so a
    // broken photo is skipped just as a broken video is.
    throw VideoProcessingError::ffprobeFailed(
        path, QStringLiteral("Das Bild konnte nicht gelesen werden."));
  }
  context.appendLog(QStringLiteral("Foto ") + QFileInfo(path).fileName() + QStringLiteral(": ") +
                    QString::number(size->width()) + QLatin1Char('x') +
                    QString::number(size->height()));
  const CaptureDate captured = captureDateOfPhoto(path);
  logModificationDateUse(context, path, captured);
  // Only the members a photo has are set; duration and probe facts keep their defaults.
  VideoFile photo;
  photo.id = QUuid::createUuid();
  photo.path = path;
  photo.width = size->width();
  photo.height = size->height();
  photo.captureDate = captured.moment;
  photo.captureDateSource = captured.source;
  return photo;
}

VideoFile measureSource(JobContext &context, const QString &ffprobe, const QString &path) {
  return hasPhotoExtension(path) ? measureSourcePhoto(context, path)
                                 : measureSourceVideo(context, ffprobe, path);
}

void logLeftOutEntries(JobContext &context, const SourceVideoListing &listing) {
  if (listing.excludedFileName) {
    context.appendLog(QStringLiteral("Output-Datei aus Input-Liste ausgeschlossen: ") +
                      *listing.excludedFileName);
  }
  // Information, not a warning: a folder may well hold other files.
  for (const SkippedSource &entry : listing.leftOut) {
    context.appendLog(skippedSourceLine(entry));
  }
}

DiscoveredVideos discoverVideos(JobContext &context, const QString &inputFolder, SortMode sortMode,
                                DuplicateClipSelection selection, const QString &ffprobe,
                                const std::optional<QString> &excluding, SourceKinds kinds) {
  const SourceVideoListing listing = listSourceVideos(inputFolder, sortMode, excluding, kinds);
  logLeftOutEntries(context, listing);
  // A folder without candidates fails here, before any probing. A folder whose files all turn out
  // unusable fails further down with the first file's error.
  if (listing.paths.empty()) {
    throw VideoProcessingError::noVideosFound();
  }
  std::vector<VideoFile> videos;
  videos.reserve(listing.paths.size());
  std::vector<SkippedSource> skipped;
  // Raised only when nothing usable is left, so that a folder of one broken file still names it.
  std::optional<VideoProcessingError> firstFailure;
  // Checked before the batch, so that a job already cancelled does not start its probes.
  context.checkCancellation();
  const std::vector<ProbeOutcome> outcomes = probeSources(context, ffprobe, listing.paths);
  // Goes by the listing and not by which probe finished first, so log lines and skipped files have
  // a repeatable order.
  for (std::size_t i = 0; i < listing.paths.size(); ++i) {
    const QString &path = listing.paths[i];
    try {
      if (outcomes[i].failure) {
        // Thrown inside the try so that stored probe failures meet the same catch as errors raised
        // by sourceVideo and measureSourcePhoto.
        throw *outcomes[i].failure;
      }
      // Neither failure nor facts means that probeSources passed over a photo, which is measured
      // here.
      videos.push_back(outcomes[i].facts ? sourceVideo(context, path, *outcomes[i].facts)
                                         : measureSourcePhoto(context, path));
    } catch (const VideoProcessingError &error) {
      const std::optional<QString> reason = sourceSkipReason(error);
      if (!reason) {
        // The error concerns more than this one file, so discovery ends instead of going on with
        // the rest.
        throw;
      }
      skipSource(context, skipped, {path, *reason});
      // Keeps the first error: once a value is set, value_or returns that value and ignores later
      // ones.
      firstFailure = firstFailure.value_or(error);
    }
  }
  if (videos.empty()) {
    // Holds a value here: the listing was not empty, and each pass of the loop either added a
    // video, set this error or left by throwing.
    throw *firstFailure;
  }
  // Can only happen after measuring, because the dates come from the probed facts and the photo
  // files.
  if (sortMode == SortMode::captureDateAscending) {
    sortByCaptureDate(videos);
  }
  // The duplicate selection runs first, and the photo day selection works on its result.
  return {
      selectPhotoDayTakes(context, selectDuplicateVariants(context, videos, selection), selection),
      std::move(skipped)};
}

QString standardizedPath(const QString &path) {
  // Works on the text alone: "." and ".." are removed, but symbolic links are not resolved and the
  // file need not exist.
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool hasVideoExtension(const QString &path) {
  static const QStringList extensions{
      QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"), QStringLiteral("avi"),
      QStringLiteral("mkv"), QStringLiteral("webm"),
      // Phones' and camcorders' own containers.
      QStringLiteral("3gp"), QStringLiteral("mts"), QStringLiteral("m2ts")};
  // suffix is the part after the last dot, so "Tag.1.MP4" is compared as "mp4".
  return extensions.contains(QFileInfo(path).suffix().toLower());
}

MiravelProjectClip projectClipOfSource(const VideoFile &video) {
  MiravelProjectClip clip;
  // The clip gets an id of its own instead of taking over the video's.
  clip.id = QUuid::createUuid();
  clip.sourcePath = video.path;
  clip.displayName = QFileInfo(video.path).fileName();
  clip.duration = video.duration;
  clip.width = video.width;
  clip.height = video.height;
  clip.ageWeeks = ageInWeeks(video.path);
  clip.captureDate = video.captureDate;
  // Set to true or left empty, never false; sortedProjectClips reads empty as false.
  clip.captureDateFromModification =
      video.captureDateFromModification() ? std::optional(true) : std::nullopt;
  return clip;
}

std::optional<std::int64_t> ageInWeeks(const QString &path) {
  static const QRegularExpression pattern(QStringLiteral("(\\d{1,4})\\s*Wochen\\s+alt"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
  // Searches the name without its last suffix: "Mila 12 Wochen alt.mp4" gives 12. completeBaseName
  // keeps earlier dots, so "a.b 3 Wochen alt.mov" still gives 3, where baseName would stop at "a".
  const QRegularExpressionMatch match = pattern.match(QFileInfo(path).completeBaseName());
  if (!match.hasMatch()) {
    return std::nullopt;
  }
  bool ok = false;
  const std::int64_t weeks = match.captured(1).toLongLong(&ok);
  return ok ? std::optional<std::int64_t>(weeks) : std::nullopt;
}

// A valid date earlier than any real file date, so comparisons need no special case for a missing
// one.
QDateTime distantPast() {
  return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QDateTime modificationDate(const QString &path) {
  const QFileInfo info(path);
  const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
  // A file that no longer exists gets the distant past and so leads an ascending order by
  // modification date.
  return modified.isValid() ? modified : distantPast();
}

std::vector<MiravelProjectClip> sortedProjectClips(std::vector<MiravelProjectClip> clips,
                                                   SortMode sortMode) {
  // Capture-date order starts from name order, which places the clips without a capture date.
  const SortMode firstOrder =
      sortMode == SortMode::captureDateAscending ? SortMode::filenameAscending : sortMode;
  std::vector<std::pair<SortKeys, MiravelProjectClip>> keyed;
  keyed.reserve(clips.size());
  for (MiravelProjectClip &clip : clips) {
    // Keys are taken before the clip is moved away below. They are kept beside it because the
    // dates may have to be read from disk, which would be costly in every comparison.
    SortKeys keys = keysFor(clip.displayName, clip.ageWeeks, clip.sourcePath, firstOrder);
    if (sortMode == SortMode::captureDateAscending) {
      keys.captured = projectClipCaptureDate(clip);
    }
    keyed.emplace_back(std::move(keys), std::move(clip));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [firstOrder](const auto &a, const auto &b) {
    return clipGoesBefore(a.first, b.first, firstOrder);
  });
  if (sortMode == SortMode::captureDateAscending) {
    // Expects `keyed` to be in name order already. A clip that does not say where its date came
    // from counts as having a recorded one.
    orderByCaptureDate(
        keyed,
        [](const auto &entry) { return !entry.second.captureDateFromModification.value_or(false); },
        [](const auto &entry) { return entry.first.captured; });
  }
  std::vector<MiravelProjectClip> sorted;
  sorted.reserve(keyed.size());
  for (auto &[keys, clip] : keyed) {
    sorted.push_back(std::move(clip));
  }
  return sorted;
}

QDateTime projectClipCaptureDate(const MiravelProjectClip &clip) {
  // Without a date stored in the clip, the source file is asked, with no probe facts to help.
  return clip.captureDate ? *clip.captureDate
                          : captureDateOfFile(clip.sourcePath, std::nullopt).moment;
}

void requireReadableFolder(const QString &inputFolder) {
  const QFileInfo folder(inputFolder);
  QString reason;
  // The checks run from the most basic cause to the most specific, so the message names the first
  // thing that is wrong.
  if (inputFolder.isEmpty() || !folder.exists()) {
    reason = QStringLiteral("Der Ordner existiert nicht.");
  } else if (!folder.isDir()) {
    reason = QStringLiteral("Der Pfad ist kein Ordner.");
  } else if (!folder.isReadable() || !folder.isExecutable()) {
    // On Unix a folder needs the execute right as well as the read right before its entries can be
    // examined.
    reason = QStringLiteral("Keine Berechtigung, den Ordner zu lesen.");
  } else {
    // The one way out without an exception; each other branch has set a reason for the throw
    // below.
    return;
  }
  throw FileSystemError(QStringLiteral("Der Input-Ordner konnte nicht gelesen werden:\n") +
                        inputFolder + QStringLiteral("\n\n") + reason);
}
