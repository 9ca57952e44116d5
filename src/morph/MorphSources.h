#pragma once

#include "job/JobContext.h"
#include "settings/RenderOptions.h"
#include "settings/RenderSettings.h"
#include "sources/VideoFile.h"

#include <QString>
#include <QStringList>

// The images directly inside `folder` (no hidden files, no subfolders), by name order, or by
// modification date for `modificationDateAscending` (equal dates keep the listing order), or by
// the date in the name, else the modification date, for `captureDateAscending` (ties by name).
// Ages in names play no part. Fails with FileSystemError when the folder cannot be listed.
QStringList discoverImages(const QString &folder, SortMode sortMode);

// The time (seconds) of the still that represents `video`: the middle of its best face-and-eyes
// window when that search is on, otherwise its middle or the start offset (kept within the video).
// `clipNumber` counts from 1 up to `totalClips`. Fails with the errors of the best-segment search.
double stillTime(JobContext &context, const VideoFile &video, const RenderSettings &settings,
                 std::int64_t clipNumber, std::int64_t totalClips);

// The images to morph, in order: the images of `inputFolder`, or, when it holds none, one still
// per video of the folder ("still_0001.png", ...) extracted into `stillsDirectory`, leaving out
// the render's own `outputFile`. Fails with the errors of listing the folder and discovering
// the videos (noVideosFound when there are neither images nor videos), ffmpegFailed for a still
// that cannot be extracted, the errors of the best-segment search, and the cancellation error.
QStringList photoMorphSources(JobContext &context, const QString &inputFolder,
                              const QString &outputFile, const RenderSettings &settings,
                              const QString &ffmpeg, const QString &ffprobe,
                              const QString &stillsDirectory);
