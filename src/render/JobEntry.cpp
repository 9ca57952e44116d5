/*
 * Runs one job from its request to its outcome: the checks come first and throw, then the output
 * is locked, leftovers are cleared and the request's kind picks the work. The kinds that make a
 * film meet in renderFilm, which picks the flow by render mode; the two update kinds share
 * updatedProject. A failed check leaves as an exception, not as a RenderOutcome.
 */
#include "render/JobEntry.h"

#include "job/WorkingFolders.h"
#include "morph/PhotoMorphRender.h"
#include "pipeline/ProjectUpdate.h"
#include "pipeline/VideoFilmRender.h"
#include "render/OutputLock.h"
#include "tools/ToolDiscovery.h"
#include "tools/VideoProcessingError.h"

#include <QFileInfo>

namespace {

// The film of the settings' mode: the photo morph, or the video film (fresh without a project,
// else the re-render of `project`).
RenderOutcome renderFilm(JobContext &context, const RenderSettings &settings,
                         const ToolPaths &tools, const std::optional<MiravelProject> &project) {
  if (settings.renderMode == RenderMode::photoMorphing) {
    return renderPhotoMorph(context, settings, tools.ffmpeg, tools.ffprobe);
  }
  return renderVideoFilm(context, settings, tools, project);
}

// Needs a project and an input folder in the request, since both are dereferenced here; runJob has
// ruled out a missing project by this point.
MiravelProject updatedProject(JobContext &context, const JobRequest &request,
                              const ToolPaths &tools) {
  return updateProjectFromFolder(context, request.settings, *request.project, tools.ffprobe,
                                 *request.settings.inputFolder);
}

} // namespace

RenderOutcome runJob(JobContext &context, const JobRequest &request) {
  const RenderSettings &settings = request.settings;
  if (const std::optional<QString> message = validationMessage(settings)) {
    throw VideoProcessingError::invalidSettings(*message);
  }
  if (const std::optional<QString> message = outputFileMessage(*settings.outputFile)) {
    throw VideoProcessingError::invalidSettings(*message);
  }
  // Without this test a re-render lacking its project would reach renderFilm as nullopt and turn
  // into a fresh film, and an update would dereference an empty optional.
  if (request.kind != JobKind::freshRender && !request.project) {
    throw VideoProcessingError::noVideosFound();
  }
  const ToolPaths tools = validateTools(settings.ffmpegExecutable, settings.ffprobeExecutable);
  context.appendLog(QStringLiteral("ffmpeg: ") + tools.ffmpeg);
  context.appendLog(QStringLiteral("ffprobe: ") + tools.ffprobe);

  // Released by its destructor on return and on a throw alike, so it must stay a named local that
  // outlives the switch.
  const OutputLock outputLock(QFileInfo(*settings.outputFile).absoluteFilePath());
  removeAbandonedWorkingFolders([&context](const QString &path, const TreeRemoval &removal) {
    context.appendLog(removal.left.isEmpty()
                          ? QStringLiteral("Verwaisten Arbeitsordner entfernt: ") + path
                          : QStringLiteral("Verwaisten Arbeitsordner nicht ganz entfernt: ") +
                                path + QStringLiteral(" (geblieben: ") +
                                removal.left.join(QStringLiteral(", ")) + QLatin1Char(')'));
  });
  context.checkCancellation();

  switch (request.kind) {
  case JobKind::freshRender:
    return renderFilm(context, settings, tools, std::nullopt);
  case JobKind::rerender:
    return renderFilm(context, settings, tools, request.project);
  case JobKind::projectUpdate: {
    const MiravelProject updated = updatedProject(context, request, tools);
    return RenderOutcome{updated.outputFilePath, updated};
  }
  case JobKind::projectUpdateAndRerender: {
    const MiravelProject updated = updatedProject(context, request, tools);
    // The updated file is written: a re-render that does not finish leaves that project.
    context.recordProject(updated);
    context.checkCancellation();
    // Passes the updated project, since request.project still holds the state from before the
    // update.
    return renderFilm(context, settings, tools, updated);
  }
  }
  // A new JobKind needs its own returning case: reaching this line is undefined behaviour.
  Q_UNREACHABLE();
}
