#pragma once

#include "job/JobContext.h"
#include "model/RenderState.h"
#include "morph/PreparedMorphImage.h"
#include "settings/RenderSettings.h"

#include <QString>

// The ffmpeg arguments that encode the frames "frame_000001.png", ... of `framesDirectory` into
// `outputFile` at the render's frame rate and with its encoder.
QStringList imageSequenceArguments(const QString &framesDirectory, const QString &outputFile,
                                   const RenderSettings &settings);

// Encodes the morph frames into `outputFile`. An earlier file of that name is replaced only once
// the new one is complete. Fails with ffmpegFailed ("Foto-Morphing kodieren").
void encodeImageSequence(JobContext &context, const QString &framesDirectory,
                         const QString &outputFile, const RenderSettings &settings,
                         const QString &ffmpeg);

// Renders the morph frames of `images` (each of `canvas` size) and has ffmpeg encode them into
// `outputFile` as they are made, without frame files. The encoder is a child fed by the calling
// thread, so this needs no free slot of the job's scheduler. Returns the number of frames. Fails
// with ffmpegFailed ("Foto-Morphing kodieren"), a frame's error, or the cancellation error.
std::int64_t encodeStreamedFrames(JobContext &context,
                                  const std::vector<PreparedMorphImage> &images,
                                  VideoDimensions canvas, const RenderSettings &settings,
                                  const QString &ffmpeg, const QString &outputFile);

// The whole photo-morph render, after the settings and both tools have been checked: sources,
// face-aligned preparation, morph frames, encoding, report, clean-up. Moves the progress from 0 to
// 0.95. The outcome's project holds only the output, the working folder and the canvas size.
// Fails with the file system's errors, the errors of its stages, and the cancellation error.
RenderOutcome renderPhotoMorph(JobContext &context, const RenderSettings &settings,
                               const QString &ffmpeg, const QString &ffprobe);
