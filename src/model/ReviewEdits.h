#pragma once

#include "model/MiravelProject.h"
#include "model/SegmentRule.h"

#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

// The review's edits of a project and what they read from it: plain functions over the project
// document, shared by the window, the command line and the render.

// The clip number burnt into `clip`'s cached file: the one recorded when it was made, or, for
// project files of older versions, the number of its file name ("clip_0003.mp4" shows 3); none
// when neither tells.
std::optional<std::int64_t> numberShownInClipFile(const MiravelProjectClip &clip);

// Whether the project's clip files were made with their clip numbers burnt in, as far as the
// project records it.
bool clipNumbersBurntIn(const MiravelProject &project);

// The identities of the project's clips in film order.
std::vector<QUuid> clipOrder(const MiravelProject &project);

// The start a segment window may take in a clip: at most the latest start (0 when the segment
// covers the whole video), at least 0; not-a-number becomes the latest start.
double clampedSegmentStart(double requestedStart, double durationSeconds, double segmentLength);

// Moves the segment window of `clip` to start at `requestedStart` (clamped as above) and marks the
// clip for rendering.
void moveSegmentStart(MiravelProjectClip &clip, double requestedStart);

// Makes `variant` the source of `clip`: its file, duration, size and age; the segment window takes
// the length a fresh render gives it (the rule's length, or the whole variant when that is
// shorter). A start that lies where `rule` puts it in the old take was left to the rule and moves
// to where the rule puts it in the new one; any other start is the user's and stays where the
// variant allows. The rule is the one without analysis: a start the best-segment search chose
// cannot be told from the user's without analysing again, so it stays too. Marks the clip for
// rendering; its identity, index, clip file and variant list stay.
void switchToVariant(MiravelProjectClip &clip, const MiravelClipVariant &variant,
                     const SegmentRule &rule);
