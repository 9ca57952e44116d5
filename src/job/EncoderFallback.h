#pragma once

#include "job/JobContext.h"
#include "settings/RenderSettings.h"

#include <QString>

// True when the output of "ffmpeg -encoders" lists an encoder of exactly this name.
bool encoderListed(const QString &encoderListOutput, const QString &encoderName);
// Whether that output lists the hardware encoder (h264_videotoolbox).
bool listsHardwareEncoder(const QString &encoderListOutput);

// The hardware encoder exists only in ffmpeg builds for one platform. When the settings ask for it
// and this ffmpeg lacks it, the render's copy of the settings switches to libx264 (with a note in
// the log), so that every step and the report agree on the encoder really used. Asks ffmpeg once,
// and only when the hardware encoder is chosen. Fails with ffmpegFailed ("Encoderprüfung") when
// the listing fails, and with the errors of running a child (the cancellation error when the
// job's cancel stopped it).
void applyEncoderFallback(JobContext &context, RenderSettings &settings, const QString &ffmpeg);
