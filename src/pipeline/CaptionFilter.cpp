/*
 * Puts a clip's caption into a text file and builds the ffmpeg filter that draws it. Both sides
 * meet in the file name: the text is written under captionFileName, and the filter refers to that
 * name only. All sizes follow from the frame height.
 */
#include "pipeline/CaptionFilter.h"

#include "job/AtomicFile.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The clip number's box reaches 118 pixels above the lower edge (54 pixel digits, a 16 pixel box
// border on each side, 32 pixels of margin).
constexpr std::int64_t clipNumberClearancePixels = 120;

} // namespace

QString captionFileName(std::int64_t clipNumber) {
  return QStringLiteral("caption_%1.txt").arg(clipNumber, 4, 10, QLatin1Char('0'));
}

QString writeCaptionFile(const QString &folder, std::int64_t clipNumber, const QString &text) {
  const QString path = QDir(folder).filePath(captionFileName(clipNumber));
  writeFileAtomically(path, text.toUtf8(), QStringLiteral("Beschriftung Clip %1").arg(clipNumber));
  return path;
}

QString captionOverlayFilter(const QString &captionFileName, const CaptionLayout &layout,
                             VideoDimensions frame) {
  // Example for a height of 1080 and a ratio of 0.045: 48.6 rounds to 49 pixel letters, 49 / 16 to
  // an outline of 3, and 43.2 to a margin of 43. The lower limits keep text, outline and margin
  // visible in very small frames.
  const std::int64_t fontPixels =
      std::max<std::int64_t>(8, std::llround(double(frame.height) * layout.heightRatio));
  const std::int64_t outlinePixels = std::max<std::int64_t>(1, std::llround(fontPixels / 16.0));
  const std::int64_t margin = std::max<std::int64_t>(8, std::llround(double(frame.height) * 0.04));
  // With the clip number shown, the margin of 43 grows to 163 at the lower left only.
  const std::int64_t bottomMargin =
      margin + (layout.clipNumberShown && layout.position == CaptionPosition::bottomLeft
                    ? clipNumberClearancePixels
                    : 0);
  // Starts as the lower left corner; each other position changes just the axis that differs.
  QString x = QString::number(margin);
  QString y = QStringLiteral("h-th-%1").arg(bottomMargin);
  switch (layout.position) {
  case CaptionPosition::bottomLeft:
    break;
  case CaptionPosition::bottomCenter:
    x = QStringLiteral("(w-tw)/2");
    break;
  case CaptionPosition::topLeft:
    y = QString::number(margin);
    break;
  }
  // Colons separate the options, so captionFileName must not contain one; "caption_0007.txt" does
  // not.
  return QStringList{
      QStringLiteral("drawtext=font=DejaVu Sans"),
      QStringLiteral("textfile=") + captionFileName,
      // The text is shown as written: no "%{...}" expansion.
      QStringLiteral("expansion=none"),
      QStringLiteral("fontsize=%1").arg(fontPixels),
      QStringLiteral("fontcolor=white"),
      QStringLiteral("borderw=%1").arg(outlinePixels),
      QStringLiteral("bordercolor=black@0.8"),
      QStringLiteral("x=") + x,
      QStringLiteral("y=") + y,
  }
      .join(QLatin1Char(':'));
}
