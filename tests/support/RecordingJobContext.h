#pragma once

#include "job/JobContext.h"

#include <QStringList>

#include <mutex>
#include <vector>

// A job context for stage tests: applies every change at once and remembers it, and runs children
// with a service of its own.
class RecordingJobContext : public JobContext {
public:
  explicit RecordingJobContext(int schedulerSlots = JobScheduler::coreCount())
      : JobContext(schedulerSlots), cancellation_(std::make_shared<CancellationToken>()) {}

  void appendLog(const QString &message) override;
  void appendProcessOutput(const QString &piece) override;
  QStringList logs() const override;
  void setProgress(double fraction) override;
  void setProgressText(const QString &text) override;
  void setWarningText(const QString &text) override;
  void setWorkingFolder(const QString &path, WorkingFolderUse use) override;
  std::optional<QString> workingFolder() const override;
  ProcessRunner &service() override { return service_; }
  SharedCancellationToken cancellation() const override { return cancellation_; }

  // The messages given to appendLog, without time stamps, in order.
  QStringList messages() const;
  std::vector<double> progressValues() const;
  QStringList progressTexts() const;
  QStringList warnings() const;
  QString temporaryDirectory() const;

  void cancel() { cancellation_->cancel(); }
  // Cancels the job once children have written `text` `occurrences` times: a cancellation at an
  // observed moment instead of after a guessed time.
  void cancelOnOutput(const QString &text, int occurrences = 1);

private:
  mutable std::mutex mutex_;
  ProcessRunner service_;
  SharedCancellationToken cancellation_;
  QStringList logs_;
  QStringList messages_;
  std::vector<double> progress_;
  QStringList progressTexts_;
  QStringList warnings_;
  QString temporaryDirectory_;
  QString cancelTrigger_;
  int triggerCount_ = 1;
  int triggerSeen_ = 0;
};
