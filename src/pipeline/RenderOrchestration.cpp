/*
 * Answers a render call with an invalid-settings error whose German text says rendering is
 * unavailable.
 */
#include "pipeline/RenderOrchestration.h"

#include "tools/VideoProcessingError.h"

RenderOutcome render(JobContext &, const RenderSettings &, const std::optional<MiravelProject> &) {
  throw VideoProcessingError::invalidSettings(
      QStringLiteral("Das Rendern ist in dieser Version noch nicht verfügbar."));
}
