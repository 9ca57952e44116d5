#pragma once

#include "model/MiravelProject.h"

#include <QString>

// Whether the lower-case extension of `path` is one of the photo types (jpg, jpeg, png, heic, heif,
// tif, tiff) the photo morph reads and the video film shows as stills. A source is a photo by its
// type alone, so that a project, a take and a listing all agree on it.
bool hasPhotoExtension(const QString &path);

// Whether the clip shows a photo as a still: it has no segment to choose.
bool isPhotoClip(const MiravelProjectClip &clip);
