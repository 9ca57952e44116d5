#pragma once

#include "face/FaceCropAnalyzer.h"
#include "job/JobContext.h"
#include "model/MiravelProject.h"
#include "pipeline/MadeFileCheck.h"
#include "pipeline/SegmentWindow.h"
#include "settings/RenderSettings.h"
#include "sources/SkippedSource.h"
#include "sources/VideoFile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

using FaceCropDetector = std::function<std::optional<FaceCrop>(
    JobScheduler &scheduler, const QString &source, double start, double durationSeconds,
    VideoDimensions targetDimensions, double targetFaceHeightRatio,
    const SharedCancellationToken &cancellation)>;

// Where clip `clipIndex`'s segment begins, chosen as the first step of that clip's own job (on
// `clipContext`), so that one clip's search runs beside other clips' normalisation.
using SegmentChooser = std::function<SegmentChoice(JobContext &clipContext, std::size_t clipIndex)>;

// Keeps the project as it stands, with every clip made so far, where a later render finds it.
using ProjectRecorder = std::function<void(const MiravelProject &project)>;

// Why a clip file is not the clip `plan` describes, in German; none when it is.
using ClipFileCheck = MadeFileFaultCheck;

// The check of checkMadeFile through `ffprobe`.
ClipFileCheck madeClipCheck(const QString &ffprobe);

// What clips are made and checked with.
struct ClipTools {
  QString ffmpeg;
  ClipFileCheck checkClip;
};

// The clip files of a film, in clip order, and the sources that could not be cut.
struct NormalizedClips {
  QStringList clipFiles;
  std::vector<SkippedSource> skipped;
};

// clipIsReusable, with the clip's file looked for on disk.
bool clipCanBeReused(const MiravelProjectClip &clip);

// Checks the files of the clips an earlier render (maybe of an earlier version) left for reuse: a
// file cut short or broken, or not of the frames and size this render plans, is logged and its clip
// marked for rendering again.
void remakeIncompleteCachedClips(JobContext &context, MiravelProject &project,
                                 const RenderSettings &settings, VideoDimensions targetDimensions,
                                 const ClipFileCheck &checkClip);

// Turns every video into its clip of the common shape, several side by side on the job's
// scheduler (see clipBudget), and returns the clip files in clip order. The log reads as if the
// clips were made one after another; the progress counts finished clips. Clip i of `project`
// belongs to video i: an unchanged clip whose file exists is reused, every other clip is rendered
// (face crop and stabilisation when the settings ask for them) and its record updated at once, so
// that clips finished before a failure stay finished. Every clip made is checked with
// `tools.checkClip` before it is recorded; one that fails is an incompleteOutput of its step (a
// diskFull one when its drive is full). A clip whose ffmpeg step fails on its source is skipped
// with a warning line, leaves no file and stays marked for rendering; the others go on. Any other
// failing clip stops all the others, earlier ones still running too; a clip that is not finished
// leaves no file. Fails with the error of the first such clip (a launch error, the face
// analysis's error), with the first skipped clip's ffmpegFailed when no clip is left, or with the
// cancellation error; no child outlives the call. `detectCrop` is the face analysis; tests pass
// one whose outcome they choose. `recordProject` is called after each clip is made and its record
// updated (one call at a time, never after a cancel), so that a render that stops later keeps
// what it finished. `chooseSegment`, when given, places the segment of every clip to be made
// (its record takes the start); a face crop is then taken from the faces the choice measured
// where they cover the segment, from `detectCrop` otherwise.
NormalizedClips normalizeVideos(JobContext &context, const std::vector<VideoFile> &videos,
                                MiravelProject &project, const RenderSettings &settings,
                                VideoDimensions targetDimensions, const ClipTools &tools,
                                const QString &workingFolder,
                                const FaceCropDetector &detectCrop = &FaceCropAnalyzer::detectCrop,
                                const ProjectRecorder &recordProject = {},
                                const SegmentChooser &chooseSegment = {});
