#pragma once

#include "model/MiravelProject.h"

#include <QString>

// Where the controller stands. `finished` carries the output file's path, `failed` the message.
struct RenderState {
  enum class Kind { idle, running, finished, failed, cancelled };

  Kind kind = Kind::idle;
  QString payload;

  static RenderState idle() { return {Kind::idle, {}}; }
  static RenderState running() { return {Kind::running, {}}; }
  static RenderState finished(const QString &outputPath) { return {Kind::finished, outputPath}; }
  static RenderState failed(const QString &message) { return {Kind::failed, message}; }
  static RenderState cancelled() { return {Kind::cancelled, {}}; }

  bool isRunning() const { return kind == Kind::running; }
  friend bool operator==(const RenderState &, const RenderState &) = default;
};

// What a successful render job hands back.
struct RenderOutcome {
  QString outputURL;
  MiravelProject project;
};
