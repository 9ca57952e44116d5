#pragma once

#include "settings/RenderSettings.h"

#include <QString>

// Which files of the input folder become clips of the video film.
enum class SourceKinds { videos, videosAndPhotos };

// Whether the lower-case extension of `path` is one of the photo types (jpg, jpeg, png, heic, heif,
// tif, tiff) the photo morph reads and the video film shows as stills. A source is a photo by its
// type alone, so that a project, a take and a listing all agree on it.
bool hasPhotoExtension(const QString &path);

// The kinds of sources `settings` take into the video film.
SourceKinds sourceKinds(const RenderSettings &settings);
