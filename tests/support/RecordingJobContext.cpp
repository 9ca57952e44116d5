/*
 * Records what a job reports so that a test can read it, and can cancel the job once a chosen text
 * has appeared in process output. The methods here lock mutex_ and the readers return copies, so a
 * test may look while another thread is still reporting.
 */
#include "support/RecordingJobContext.h"

#include "model/RenderLog.h"

void RecordingJobContext::appendLog(const QString &message) {
  std::lock_guard lock(mutex_);
  // Kept without the log line's additions too, so that tests can compare exact text.
  messages_.append(message);
  logs_.append(timestampedLogLine(message));
}

void RecordingJobContext::appendProcessOutput(const QString &piece) {
  std::lock_guard lock(mutex_);
  // Process output goes to the log lines only; messages() does not contain it.
  appendBoundedLogLines(logs_, processOutputLogLines(piece));
  if (!cancelTrigger_.isEmpty()) {
    // Counted piece by piece, so the text has to arrive whole within one piece. With three
    // occurrences wanted, pieces holding two and one cancel at the second piece.
    triggerSeen_ += int(piece.count(cancelTrigger_));
    if (triggerSeen_ >= triggerCount_) {
      cancellation_->cancel();
    }
  }
}

// Starts counting afresh, so earlier output does not matter. An empty text turns the trigger off.
void RecordingJobContext::cancelOnOutput(const QString &text, int occurrences) {
  std::lock_guard lock(mutex_);
  cancelTrigger_ = text;
  triggerCount_ = occurrences;
  triggerSeen_ = 0;
}

QStringList RecordingJobContext::logs() const {
  std::lock_guard lock(mutex_);
  return logs_;
}

void RecordingJobContext::setProgress(double fraction) {
  std::lock_guard lock(mutex_);
  progress_.push_back(fraction);
}

void RecordingJobContext::setProgressText(const QString &text) {
  std::lock_guard lock(mutex_);
  progressTexts_.append(text);
}

void RecordingJobContext::setWarningText(const QString &text) {
  std::lock_guard lock(mutex_);
  warnings_.append(text);
}

void RecordingJobContext::setWorkingFolder(const QString &path, WorkingFolderUse) {
  std::lock_guard lock(mutex_);
  temporaryDirectory_ = path;
}

std::optional<QString> RecordingJobContext::workingFolder() const {
  std::lock_guard lock(mutex_);
  // An empty path counts as no folder, both before the first setWorkingFolder and after one with
  // empty text.
  return temporaryDirectory_.isEmpty() ? std::nullopt : std::optional(temporaryDirectory_);
}

QStringList RecordingJobContext::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<double> RecordingJobContext::progressValues() const {
  std::lock_guard lock(mutex_);
  return progress_;
}

QStringList RecordingJobContext::progressTexts() const {
  std::lock_guard lock(mutex_);
  return progressTexts_;
}

QStringList RecordingJobContext::warnings() const {
  std::lock_guard lock(mutex_);
  return warnings_;
}

QString RecordingJobContext::temporaryDirectory() const {
  std::lock_guard lock(mutex_);
  return temporaryDirectory_;
}
