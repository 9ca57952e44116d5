/*
 * Takes a render from its settings to its outcome in a fixed order: checks that throw, output
 * lock, clean-up, then the flow for the render mode. The tool paths from validateTools go into the
 * log and on to either flow. The lock is a local, so it is released when the chosen flow returns
 * or throws.
 */
#include "render/RenderOrchestration.h"

#include "job/WorkingFolders.h"
#include "morph/PhotoMorphRender.h"
#include "pipeline/VideoFilmRender.h"
#include "render/OutputLock.h"
#include "tools/ToolDiscovery.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>

RenderOutcome render(JobContext &context, const RenderSettings &settings,
                     const std::optional<MiravelProject> &existingProject) {
  if (const std::optional<QString> message = validationMessage(settings)) {
    throw VideoProcessingError::invalidSettings(*message);
  }
  // Must follow validationMessage, as outputFile is dereferenced here without a test of its own.
  if (const std::optional<QString> message = outputFileMessage(*settings.outputFile)) {
    throw VideoProcessingError::invalidSettings(*message);
  }
  const ToolPaths tools = validateTools(settings.ffmpegExecutable, settings.ffprobeExecutable);
  context.appendLog(QStringLiteral("ffmpeg: ") + tools.ffmpeg);
  context.appendLog(QStringLiteral("ffprobe: ") + tools.ffprobe);

  const QString outputFile = QFileInfo(*settings.outputFile).absoluteFilePath();
  const OutputLock outputLock(outputFile);
  removeAbandonedWorkingFolders([&context](const QString &path) {
    context.appendLog(QStringLiteral("Verwaisten Arbeitsordner entfernt: ") + path);
  });

  // A project passed along with this mode is ignored.
  if (settings.renderMode == RenderMode::photoMorphing) {
    return renderPhotoMorph(context, settings, tools.ffmpeg, tools.ffprobe);
  }
  return renderVideoFilm(context, settings, tools, existingProject);
}
