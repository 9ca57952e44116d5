#include "pipeline/CrossfadePlan.h"

#include "pipeline/ClipFrames.h"
#include "pipeline/CrossfadeFilter.h"
#include "tools/NumberFormat.h"

#include <QStringList>

#include <algorithm>

namespace {

QString numbered(const QString &prefix, qsizetype number) {
  return prefix + QStringLiteral("%1.mp4").arg(number, 4, 10, QLatin1Char('0'));
}

// The frames every clip spends in the film: all of its own, of which the first ones lie under the
// transition into it and the last ones under the transition out of it.
struct ClipSpan {
  // Frames from a clip's first frame to the next clip's first frame.
  std::int64_t step = 0;
  // Frames of a whole clip; the transition out of it ends with its last one.
  std::int64_t length = 0;
  // Where the transition out of it begins, in frames from its first frame.
  double transitionStart = 0;
};

ClipSpan clipSpan(double clipSeconds, double transitionSeconds, std::int64_t fps) {
  ClipSpan span;
  const auto frames = static_cast<double>(fps);
  span.transitionStart = std::max(0.0, (clipSeconds - transitionSeconds) * frames);
  span.step = std::max<std::int64_t>(0, wholeFramesFrom(span.transitionStart));
  span.length = std::max(span.step, clipFrameCount(clipSeconds, fps));
  return span;
}

} // namespace

CrossfadeTimeline crossfadeTimeline(qsizetype clipCount, double clipSeconds,
                                    double transitionSeconds, std::int64_t fps) {
  const ClipSpan span = clipSpan(clipSeconds, transitionSeconds, fps);
  CrossfadeTimeline timeline;
  timeline.fps = fps;
  timeline.transitionSeconds = transitionSeconds;
  timeline.transitionStartInClipFrames = span.transitionStart;
  timeline.clipFrames = span.length;
  timeline.clipStartFrames.push_back(0);
  for (qsizetype transition = 1; transition < clipCount; ++transition) {
    const std::int64_t earlierClipStart = timeline.clipStartFrames.back();
    timeline.clipStartFrames.push_back(earlierClipStart + span.step);
    timeline.transitionEndFrames.push_back(earlierClipStart + span.length);
  }
  return timeline;
}

std::vector<std::int64_t> fadeBoundaryFrames(double clipSeconds, double transitionSeconds,
                                             std::int64_t fps) {
  if (!(transitionSeconds > 0) || fps <= 0) {
    return {};
  }
  const ClipSpan span = clipSpan(clipSeconds, transitionSeconds, fps);
  std::vector<std::int64_t> boundaries;
  // The frame before the next transition too: its fade piece starts reading there.
  for (const std::int64_t frame : {span.length - span.step, span.step - 1, span.step}) {
    if (frame > 0 && frame < span.length) {
      boundaries.push_back(frame);
    }
  }
  std::sort(boundaries.begin(), boundaries.end());
  boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
  return boundaries;
}

std::vector<CrossfadePiece> planCrossfadePieces(const CrossfadeTimeline &timeline) {
  const auto clipCount = static_cast<qsizetype>(timeline.clipStartFrames.size());
  const auto startOf = [&](qsizetype clip) { return timeline.clipStartFrames[clip]; };
  const auto endOf = [&](qsizetype transition) {
    return timeline.transitionEndFrames[transition - 1];
  };
  const double frameSeconds = 1.0 / static_cast<double>(timeline.fps);

  std::vector<CrossfadePiece> pieces;
  // First frame of the current clip that no earlier piece holds, in the clip's own frames.
  std::int64_t clipFrameFrom = 0;
  qsizetype clip = 0;
  while (clip < clipCount) {
    const bool lastClip = clip == clipCount - 1;
    const std::int64_t middleEnd = lastClip ? 0 : startOf(clip + 1) - startOf(clip);
    if (lastClip || middleEnd > clipFrameFrom) {
      CrossfadePiece middle;
      middle.kind = CrossfadePiece::Kind::middle;
      middle.number = clip + 1;
      middle.firstClip = clip;
      middle.startFrame = clipFrameFrom;
      if (!lastClip) {
        middle.frameCount = middleEnd - clipFrameFrom;
      }
      pieces.push_back(middle);
    }
    if (lastClip) {
      break;
    }
    // The transition into the next clip, joined by every later one that starts before it ends.
    const qsizetype firstTransition = clip + 1;
    qsizetype lastTransition = firstTransition;
    while (lastTransition + 1 < clipCount && endOf(lastTransition) > startOf(lastTransition + 1)) {
      ++lastTransition;
    }
    const std::int64_t pieceStart = startOf(firstTransition);
    const std::int64_t pieceEnd = endOf(lastTransition);
    if (pieceEnd > pieceStart) {
      CrossfadePiece fade;
      fade.kind = CrossfadePiece::Kind::fade;
      fade.number = firstTransition;
      fade.firstClip = clip;
      fade.clipCount = lastTransition - firstTransition + 2;
      fade.leadFrames = pieceStart > startOf(clip) ? 1 : 0;
      fade.startFrame = pieceStart - fade.leadFrames - startOf(clip);
      fade.frameCount = pieceEnd - pieceStart;
      const std::int64_t firstRead = pieceStart - fade.leadFrames;
      for (qsizetype transition = firstTransition; transition <= lastTransition; ++transition) {
        // Counted from the first frame read, in whole frames up to the earlier clip, so that
        // the offset is the same number wherever the piece stands in the film.
        const double offsetFrames = static_cast<double>(startOf(transition - 1) - firstRead) +
                                    timeline.transitionStartInClipFrames;
        // Inside the frame interval that ends with the transition's first blended frame, and at
        // least the frame tolerance away from the frame before it, where timestamp rounding could
        // otherwise move the transition by a whole frame.
        const double framesBefore = static_cast<double>(startOf(transition) - firstRead);
        fade.offsetsSeconds.push_back(std::clamp(offsetFrames,
                                                 std::max(0.0, framesBefore - 1 + frameTolerance),
                                                 framesBefore) *
                                      frameSeconds);
      }
      pieces.push_back(fade);
    }
    clip = lastTransition;
    clipFrameFrom = std::max<std::int64_t>(0, pieceEnd - startOf(clip));
  }
  return pieces;
}

QString pieceFilterGraph(const CrossfadePiece &piece, const CrossfadeTimeline &timeline,
                         VideoDimensions targetDimensions) {
  const QString scale = crossfadeScaleChain(targetDimensions);
  QString trim = QStringLiteral("trim=start_frame=%1").arg(piece.startFrame);
  if (piece.kind == CrossfadePiece::Kind::middle) {
    if (piece.frameCount) {
      trim += QStringLiteral(":end_frame=%1").arg(piece.startFrame + *piece.frameCount);
    }
    return QStringLiteral("[0:v]") + trim + QStringLiteral(",setpts=PTS-STARTPTS,") + scale +
           QLatin1Char(',') + crossfadeOutputFormat() + QStringLiteral("[v]");
  }
  // xfade blends only pictures whose colour planes are as large as their brightness plane: it
  // would resample the clips' yuv420p pictures to 4:4:4 and back, softening every colour edge for
  // the length of the fade. Each plane is blended on its own instead, as a grey picture, which
  // keeps the pictures as they are at half the work.
  const QStringList planes{QStringLiteral("y"), QStringLiteral("u"), QStringLiteral("v")};
  QStringList parts{QStringLiteral("[0:v]") + trim + QStringLiteral(",setpts=PTS-STARTPTS,") +
                    scale + QStringLiteral("[v0]")};
  for (qsizetype input = 1; input < piece.clipCount; ++input) {
    parts.append(QStringLiteral("[%1:v]").arg(input) + scale + QStringLiteral("[v%1]").arg(input));
  }
  for (qsizetype input = 0; input < piece.clipCount; ++input) {
    QString split = QStringLiteral("[v%1]extractplanes=y+u+v").arg(input);
    for (const QString &plane : planes) {
      split += QStringLiteral("[v%1%2]").arg(input).arg(plane);
    }
    parts.append(split);
  }
  QString blended;
  for (const QString &plane : planes) {
    QString previous = QStringLiteral("[v0%1]").arg(plane);
    for (qsizetype input = 1; input < piece.clipCount; ++input) {
      const QString result = QStringLiteral("[x%1%2]").arg(input).arg(plane);
      parts.append(previous + QStringLiteral("[v%1%2]").arg(input).arg(plane) +
                   xfadeFilter(timeline.transitionSeconds, piece.offsetsSeconds[input - 1]) +
                   result);
      previous = result;
    }
    blended += previous;
  }
  // The blended planes become one picture again: each input's only plane, in their order.
  parts.append(blended + QStringLiteral("mergeplanes=map1s=1:map2s=2:format=yuv420p,") +
               QStringLiteral("trim=start_frame=%1:end_frame=%2,setpts=PTS-STARTPTS,")
                   .arg(piece.leadFrames)
                   .arg(piece.leadFrames + piece.frameCount.value_or(0)) +
               crossfadeOutputFormat() + QStringLiteral("[v]"));
  return parts.join(QLatin1Char(';'));
}

// The prefixes must differ, because a fade and a middle can carry the same number.
QString pieceFileName(const CrossfadePiece &piece) {
  return piece.kind == CrossfadePiece::Kind::fade
             ? numbered(QStringLiteral("xfade_"), piece.number)
             : numbered(QStringLiteral("xfade_middle_"), piece.number);
}
