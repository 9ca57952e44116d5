#pragma once

#include "job/JobContext.h"
#include "model/MiravelProject.h"
#include "settings/RenderOptions.h"
#include "sources/SkippedSource.h"
#include "sources/SourceKind.h"
#include "sources/VideoFile.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct DiscoveredVideos {
  std::vector<VideoFile> videos;
  // The files with a video extension that could not be used, in film order.
  std::vector<SkippedSource> skipped;
};

// The source videos of `inputFolder` (not its subfolders, no hidden files) in film order, each
// measured with `ffprobe` and given its capture date, after the takes of each duplicate group were
// reduced to one. With `kinds` videosAndPhotos its photos are sources too, measured without
// ffprobe (see measureSourcePhoto), and the photos of one day become takes of that day (see
// selectPhotoDayTakes). The file `excluding` (the render's own output) is left out. A file ffprobe
// cannot read or that holds no picture is skipped with a warning line. Fails with FileSystemError
// when the folder cannot be listed, noVideosFound when it holds no video, the first skipped file's
// error (ffprobeFailed or noVideoStream) when no file is usable, and the cancellation error
// when the job is cancelled before or while the files are probed (side by side, on the job's
// scheduler; the lines are logged in film order).
DiscoveredVideos discoverVideos(JobContext &context, const QString &inputFolder, SortMode sortMode,
                                DuplicateClipSelection selection, const QString &ffprobe,
                                const std::optional<QString> &excluding,
                                SourceKinds kinds = SourceKinds::videos);

// The source videos a render takes from `inputFolder`, in film order, before they are measured.
struct SourceVideoListing {
  // Standardised absolute paths.
  std::vector<QString> paths;
  // The file name of the left-out output file when the folder holds it.
  std::optional<QString> excludedFileName;
  // The other entries of the folder, in name order, each with why it is no source ("kein Video",
  // "Unterordner"), so that nobody wonders where a file went. Hidden entries and the program's
  // own files (project file, report, review cache, working folder) are left out silently.
  std::vector<SkippedSource> leftOut;
};

// Lists `inputFolder` by the rules of discoverVideos without measuring anything. Fails with
// FileSystemError when the folder cannot be listed; an empty listing is no failure here.
SourceVideoListing listSourceVideos(const QString &inputFolder, SortMode sortMode,
                                    const std::optional<QString> &excluding,
                                    SourceKinds kinds = SourceKinds::videos);

// Measures one listed source with `ffprobe` and logs its duration and size. Fails with
// ffprobeFailed for a file ffprobe cannot read, noVideoStream for one without a picture, and the
// errors of running ffprobe.
VideoFile measureSourceVideo(JobContext &context, const QString &ffprobe, const QString &path);

// Measures one listed photo: its upright size (Exif and HEIF orientation applied) and its capture
// date (Exif, then name, then modification date), logged as "Foto NAME: 4032x3024". Fails with
// ffprobeFailed ("nicht lesbar") for a file no image can be read from.
VideoFile measureSourcePhoto(JobContext &context, const QString &path);

// Measures one listed source: a photo with measureSourcePhoto, a video with measureSourceVideo.
VideoFile measureSource(JobContext &context, const QString &ffprobe, const QString &path);

// The log lines telling what the listing left out: the output file, when it did, and each entry
// of `leftOut` ("Übersprungen: notizen.txt (kein Video)").
void logLeftOutEntries(JobContext &context, const SourceVideoListing &listing);

// `path` made absolute and clean, as listings and projects compare source paths.
QString standardizedPath(const QString &path);

// Whether the lower-case extension of `path` is one of the video extensions a render accepts.
bool hasVideoExtension(const QString &path);

// The age written in a file name, as in "Baby 118 Wochen alt 01.MOV" (118); none without one.
std::optional<std::int64_t> ageInWeeks(const QString &path);

// A new clip of the project for `video`: a new id and what the source tells of itself (path,
// name, length, size, the age in its name, its capture date). Segment, clip file, place in the
// film and takes are the caller's.
MiravelProjectClip projectClipOfSource(const VideoFile &video);

// Raises FileSystemError, naming the folder and the reason, unless `inputFolder` is a folder that
// can be listed: a folder that cannot be listed must not pass for an empty one.
void requireReadableFolder(const QString &inputFolder);

// The content modification date of `path`; distantPast() when it cannot be read.
QDateTime modificationDate(const QString &path);
// Earlier than every date a file can carry.
QDateTime distantPast();

// The stored capture date of a project clip; for a clip of an older project file without one, the
// date its source's name or modification date gives.
QDateTime projectClipCaptureDate(const MiravelProjectClip &clip);

// `clips` ordered by `sortMode` (stable): by display name, by stored age (missing last, ties by
// name), by the modification date of the source file or by the capture date (ties by name).
std::vector<MiravelProjectClip> sortedProjectClips(std::vector<MiravelProjectClip> clips,
                                                   SortMode sortMode);
