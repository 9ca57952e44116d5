#pragma once

#include "cli/CommandLine.h"

#include <cstdio>

// Exit statuses of miravel-render.
enum ExitStatus : int {
  exitFinished = 0,
  exitFailed = 1,
  exitUsage = 2,
  // Cancelled by a signal: 128 plus its number (SIGHUP 129, SIGINT 130, SIGQUIT 131, SIGTERM 143).
  exitCancelledBase = 128,
};

// Runs what the command line asks for with a controller of its own: prints every log entry to
// `out` as it is appended and, when `err` is a terminal, keeps a progress line there. Returns the
// exit status.
int runRenderCommand(const CommandLine &commandLine, FILE *out, FILE *err);
