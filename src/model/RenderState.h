#pragma once

#include "model/MiravelProject.h"

#include <QString>

// Where the controller stands.
struct RenderState {
  enum class Kind { idle, running, finished, failed, cancelled };

  Kind kind = Kind::idle;
  // The film a finished job made; empty when it made none (an update of a project).
  QString outputFilePath;
  // What a failed job reports to the user.
  QString failureMessage;

  static RenderState idle() { return {Kind::idle, {}, {}}; }
  static RenderState running() { return {Kind::running, {}, {}}; }
  static RenderState finished(const QString &outputFilePath) {
    return {Kind::finished, outputFilePath, {}};
  }
  static RenderState failed(const QString &message) { return {Kind::failed, {}, message}; }
  static RenderState cancelled() { return {Kind::cancelled, {}, {}}; }

  bool isRunning() const { return kind == Kind::running; }
  friend bool operator==(const RenderState &, const RenderState &) = default;
};

// What a successful render job hands back.
struct RenderOutcome {
  QString outputFilePath;
  MiravelProject project;
};
