#pragma once

#include "pipeline/ClipNormalization.h"
#include "support/TestMedia.h"

#include <QString>

#include <optional>

namespace TestClipTools {

// For a fake ffmpeg that writes empty clips: every clip it makes counts as complete.
inline ClipTools trustingEveryClip(const QString &fakeFFmpeg) {
  return {fakeFFmpeg, [](JobContext &, const QString &, const MadeFilePlan &) {
            return std::optional<QString>();
          }};
}

// `ffmpeg` (the real one or a wrapper around it) with the real check of every clip.
inline ClipTools checkingEveryClip(const QString &ffmpeg) {
  return {ffmpeg, madeClipCheck(TestMedia::toolPath(QStringLiteral("ffprobe")))};
}

} // namespace TestClipTools
