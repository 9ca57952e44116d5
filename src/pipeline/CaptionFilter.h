#pragma once

#include "settings/RenderSettings.h"

#include <QString>

#include <cstdint>

// "caption_0001.txt": the text file of clip `clipNumber`'s caption, in the working folder.
QString captionFileName(std::int64_t clipNumber);

// Writes `text` (UTF-8) as the caption file of clip `clipNumber` into `folder` and returns its
// path. Raises FileSystemError when it cannot be written.
QString writeCaptionFile(const QString &folder, std::int64_t clipNumber, const QString &text);

// Where and how large the caption sits in the frame.
struct CaptionLayout {
  CaptionPosition position = CaptionPosition::bottomLeft;
  // Letter height as a fraction of the frame height.
  double heightRatio = 0.045;
  // The burnt-in clip number occupies the lower left corner; a caption there moves above it.
  bool clipNumberShown = false;
};

// One drawtext filter that draws the text of `captionFileName` (read by ffmpeg from its working
// directory, so the text never enters the filter string) in white DejaVu Sans with a thin dark
// outline, at the layout's place in a frame of `frame`.
QString captionOverlayFilter(const QString &captionFileName, const CaptionLayout &layout,
                             VideoDimensions frame);
