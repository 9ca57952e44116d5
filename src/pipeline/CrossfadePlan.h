#pragma once

#include "settings/RenderSettings.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Where the crossfaded film's clips and transitions lie, in frames of the output. Every clip plays
// whole from its first frame, and the next clip begins the same whole number of frames later,
// wherever the clip stands in the film: the nominal clip length minus the transition, rounded up
// to a frame. So a piece of the film looks the same wherever its clips stand, and a clip put in
// or taken out changes only the pieces that touch it. Each transition blends until the earlier
// clip has run out.
struct CrossfadeTimeline {
  std::int64_t fps = 0;
  double transitionSeconds = 0;
  // Where a transition begins, in frames from its earlier clip's first frame: the nominal clip
  // length minus the transition. Its blend shows from the next whole frame on, at the same
  // fraction of a frame as where a single crossfade of two clips would put it.
  double transitionStartInClipFrames = 0;
  // First output frame of each clip; clip k + 1 begins with transition k.
  std::vector<std::int64_t> clipStartFrames;
  // First output frame after transition k (the first with nothing left of the earlier clip).
  std::vector<std::int64_t> transitionEndFrames;
  // Frames of every clip (see clipFrameCount).
  std::int64_t clipFrames = 0;

  // Frames of the whole film: the last clip plays whole from its first frame.
  std::int64_t filmFrames() const { return clipStartFrames.back() + clipFrames; }
};

// Without a transition the clips follow each other back to back.
CrossfadeTimeline crossfadeTimeline(qsizetype clipCount, double clipSeconds,
                                    double transitionSeconds, std::int64_t fps);

// One separately encoded part of the film. A middle shows frames of one clip untouched; a fade
// holds one transition, or several when they overlap (transitions longer than half a clip), made
// from the clips it blends.
struct CrossfadePiece {
  enum class Kind { middle, fade };
  Kind kind = Kind::middle;
  // A middle: its clip's number from 1. A fade: its first transition's number from 1.
  qsizetype number = 0;
  // Index (from 0) of the first clip read; a fade reads the following ones too.
  qsizetype firstClip = 0;
  qsizetype clipCount = 1;
  // First frame of the first clip that is read.
  std::int64_t startFrame = 0;
  // Frames the piece holds; none: up to the end of its clip (the film's last piece).
  std::optional<std::int64_t> frameCount;
  // A fade reads this many frames before its first transition and drops them afterwards, so that
  // xfade sees the transition start at the same fraction of a frame as in the whole film.
  std::int64_t leadFrames = 0;
  // A fade: the offset of each of its transitions, in seconds from the first frame read.
  std::vector<double> offsetsSeconds;

  qsizetype lastTransition() const { return number + clipCount - 2; }
};

// The frames of a clip (counted from 0 in the clip) at which a middle of a crossfaded film begins
// or ends: where the transition into it has ended and where the next one begins; and the frame
// before that, where the next transition's fade piece begins reading. They are the same for every
// clip, so a clip with key frames there has its middle cut from it by stream copy and its fade
// decoded from there, wherever it stands in the film. None without transitions.
std::vector<std::int64_t> fadeBoundaryFrames(double clipSeconds, double transitionSeconds,
                                             std::int64_t fps);

// The pieces of the film in timeline order; empty middles are left out.
std::vector<CrossfadePiece> planCrossfadePieces(const CrossfadeTimeline &timeline);

// The filter graph of a piece (result pad [v]): frames trimmed by number, every picture shaped
// like the whole-film crossfade shapes it.
QString pieceFilterGraph(const CrossfadePiece &piece, const CrossfadeTimeline &timeline,
                         VideoDimensions targetDimensions);

// "xfade_0003.mp4" for the fade of transition 3, "xfade_middle_0004.mp4" for the middle of clip 4.
QString pieceFileName(const CrossfadePiece &piece);
