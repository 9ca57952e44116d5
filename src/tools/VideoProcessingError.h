#pragma once

#include "tools/MiravelError.h"

#include <QString>

// The error type of the render pipeline. Each kind carries the payload its German description
// needs.
class VideoProcessingError : public MiravelError {
public:
  enum class Kind {
    missingTool,
    invalidToolPath,
    invalidSettings,
    ffprobeFailed,
    ffmpegFailed,
    noVideosFound,
    cancelled,
    diskFull,
    incompleteOutput,
    // A source that holds sound or cover art but no picture to cut a clip from.
    noVideoStream,
    // A child ended by a signal that neither the job nor the child itself sent.
    stoppedFromOutside,
  };

  static VideoProcessingError missingTool(const QString &toolName);
  static VideoProcessingError invalidToolPath(const QString &toolName, const QString &path);
  static VideoProcessingError invalidSettings(const QString &message);
  static VideoProcessingError ffprobeFailed(const QString &filePath, const QString &output);
  static VideoProcessingError ffmpegFailed(const QString &stepName, const QString &output);
  static VideoProcessingError noVideosFound();
  static VideoProcessingError cancelled();
  // A child or a write ran out of space on the drive holding `folder`, at step `stepName`.
  static VideoProcessingError diskFull(const QString &folder, const QString &stepName);
  // The joined film of step `stepName` is not the film that was planned; `reason` says how.
  static VideoProcessingError incompleteOutput(const QString &stepName, const QString &reason);

  static VideoProcessingError noVideoStream(const QString &filePath);
  // The child of step `stepName` was ended by `signalNumber` from outside the job.
  static VideoProcessingError stoppedFromOutside(const QString &stepName, int signalNumber);

  Kind kind() const { return kind_; }
  // First payload: tool name, message, probed file or step name; second: path or tool output.
  const QString &first() const { return first_; }
  const QString &second() const { return second_; }

  QString description() const override;

  friend bool operator==(const VideoProcessingError &a, const VideoProcessingError &b) {
    return a.kind_ == b.kind_ && a.first_ == b.first_ && a.second_ == b.second_;
  }

private:
  VideoProcessingError(Kind kind, QString first = {}, QString second = {})
      : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}

  Kind kind_;
  QString first_;
  QString second_;
};

// Whether a child ended by `signalNumber` was stopped by someone else (a kill, the kernel's
// out-of-memory killer, a shutdown) rather than by a fault of its own such as a crash.
bool isStopFromOutside(int signalNumber);

// Whether a child's output says that a write found the drive full.
bool reportsFullDisk(const QString &output);

// Condenses a long tool output into the few lines worth showing: the last important lines (those
// naming an error) and the last lines, at most 8, cut at 700 characters.
QString shortErrorDetails(const QString &output);
