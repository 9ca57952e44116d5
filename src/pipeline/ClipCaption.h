#pragma once

#include "job/JobContext.h"
#include "model/MiravelProject.h"
#include "settings/RenderSettings.h"

#include <QString>

#include <optional>

// The caption stage of one clip's filter chain: writes the clip's caption text into
// `workingFolder` and returns the drawtext filter that shows it, which ffmpeg must run with
// `workingFolder` as its working directory. None when captions are off, or when the clip has
// nothing to show; then one log line names the clip and the reason. Raises FileSystemError when
// the text file cannot be written.
std::optional<QString> clipCaptionStage(JobContext &context, const RenderSettings &settings,
                                        const MiravelProjectClip &clip, VideoDimensions frame,
                                        const QString &workingFolder);
