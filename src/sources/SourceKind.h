#pragma once

#include "model/PhotoSource.h"
#include "settings/RenderSettings.h"

// Which files of the input folder become clips of the video film.
enum class SourceKinds { videos, videosAndPhotos };

// The kinds of sources `settings` take into the video film.
SourceKinds sourceKinds(const RenderSettings &settings);
