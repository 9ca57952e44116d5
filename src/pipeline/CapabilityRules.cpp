/*
 * Matches the requested video options against the filters that the given ffmpeg offers. A missing
 * drawtext stops the job with an exception, whereas a missing stabilisation filter only produces a
 * warning and possibly another method. The chosen method is written back into the caller's
 * settings.
 */
#include "pipeline/CapabilityRules.h"

#include "tools/VideoProcessingError.h"

namespace {

void warn(JobContext &context, const QString &warning) {
  context.setWarningText(warning);
  context.appendLog(QStringLiteral("Warnung: ") + warning);
}

} // namespace

StabilizationMethod resolveStabilizationMethod(JobContext &context, StabilizationMethod requested,
                                               const FFmpegFilterAvailability &availability) {
  // Only vidstab can change into another method: without its filters the result is deshake, and
  // availability.hasDeshake is not consulted on that path.
  switch (requested) {
  case StabilizationMethod::deshake:
    if (!availability.hasDeshake) {
      warn(context, QStringLiteral("Deshake wurde in ffmpeg nicht gefunden. Der Render kann bei "
                                   "aktivierter Stabilisierung fehlschlagen."));
    }
    return StabilizationMethod::deshake;
  case StabilizationMethod::vidstab:
    if (availability.hasVidstab()) {
      return StabilizationMethod::vidstab;
    }
    warn(context, QStringLiteral("VidStab ist in diesem ffmpeg nicht verfügbar. Miravel nutzt "
                                 "automatisch Deshake als Fallback."));
    return StabilizationMethod::deshake;
  }
  return requested;
}

void applyVideoCapabilityRules(JobContext &context, RenderSettings &settings,
                               const QString &ffmpeg) {
  const bool wantsCaptions = settings.captionMode != CaptionMode::none;
  // With none of the three options set, ffmpeg is not queried and the settings stay unchanged.
  if (!settings.stabilizationEnabled && !settings.burnInClipNumbers && !wantsCaptions) {
    return;
  }
  const FFmpegFilterAvailability availability =
      availableFilters(context.service(), ffmpeg, context.cancellation());
  // Both drawtext checks come before the stabilisation step, so a job that fails here has neither
  // changed its settings nor logged a fallback warning.
  if (settings.burnInClipNumbers && !availability.hasDrawtext) {
    throw VideoProcessingError::invalidSettings(
        QStringLiteral("Clipnummern können nicht eingeblendet werden, weil dieser ffmpeg-Build den "
                       "Filter drawtext nicht enthält."));
  }
  if (wantsCaptions && !availability.hasDrawtext) {
    throw VideoProcessingError::invalidSettings(
        QStringLiteral("Beschriftungen können nicht eingeblendet werden, weil dieser ffmpeg-Build "
                       "den Filter drawtext nicht enthält."));
  }
  if (settings.stabilizationEnabled) {
    // The log line below must follow this assignment, since it reports the resolved method, not
    // the requested one.
    settings.stabilizationMethod =
        resolveStabilizationMethod(context, settings.stabilizationMethod, availability);
    context.appendLog(QStringLiteral("Stabilisierung: ") + rawValue(settings.stabilizationMethod) +
                      QStringLiteral(", ") + rawValue(settings.stabilizationStrength));
  }
  if (settings.burnInClipNumbers) {
    context.appendLog(QStringLiteral("Clipnummern: Einblendung unten links aktiv."));
  }
}
