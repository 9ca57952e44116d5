#pragma once

#include "job/JobContext.h"
#include "model/MiravelProject.h"
#include "model/RenderState.h"
#include "settings/RenderSettings.h"

#include <optional>

// What a job is asked to do. A render makes the film of its settings' mode (the photo morph or a
// fresh video film); the others work on a loaded project.
enum class JobKind {
  freshRender,
  rerender,
  // Brings the project up to date with the settings' input folder and writes its file.
  projectUpdate,
  // The update, then the re-render of the updated project, as one job under one lock.
  projectUpdateAndRerender,
};

struct JobRequest {
  JobKind kind = JobKind::freshRender;
  RenderSettings settings;
  // The loaded project every kind but a fresh render works on.
  std::optional<MiravelProject> project;
};

// The one entry of every job: checks the settings and the tools, holds the output's lock from
// before anything is read until the job ends, clears abandoned working folders, and runs the job.
// Between its parts it checks the job's cancellation, so that nothing starts after a cancel. A job
// that works on a project and has none fails with noVideosFound.
RenderOutcome runJob(JobContext &context, const JobRequest &request);
