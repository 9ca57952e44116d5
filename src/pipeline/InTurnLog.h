#pragma once

#include "job/JobContext.h"

#include <QString>

#include <cstddef>
#include <mutex>
#include <vector>

// The log of work items made side by side, read as if they were made one after another: the
// earliest unfinished item writes straight to the job's log, every later one keeps its lines until
// all items before it have finished. The same holds for the progress text.
class InTurnLog {
public:
  InTurnLog(JobContext &job, std::size_t itemCount);

  void appendLog(std::size_t item, const QString &message);
  void appendProcessOutput(std::size_t item, const QString &piece);
  void setProgressText(std::size_t item, const QString &text);
  // The item's lines are complete; the next items take their turn.
  void finish(std::size_t item);
  // Writes out whatever is still held, in item order (after a failure or a cancellation).
  void flushAll();

private:
  struct Line {
    bool processOutput = false;
    QString text;
  };
  void write(const Line &line);
  void flushTurn();

  JobContext &job_;
  std::mutex mutex_;
  std::size_t turn_ = 0;
  std::vector<std::vector<Line>> held_;
  std::vector<bool> finished_;
};

// One item's view of the job: its lines go through the in-turn log, its children stop with
// `stop` (the item's own token, which follows the job's), everything else is the job's.
class InTurnItemContext : public JobContext {
public:
  InTurnItemContext(JobContext &job, InTurnLog &log, std::size_t item,
                    SharedCancellationToken stop);

  void appendLog(const QString &message) override;
  void appendProcessOutput(const QString &piece) override;
  QStringList logs() const override;
  // Progress is counted by whoever runs the items.
  void setProgress(double) override {}
  void setProgressText(const QString &text) override;
  void setWarningText(const QString &text) override;
  void setWorkingFolder(const QString &path, WorkingFolderUse use) override;
  std::optional<QString> workingFolder() const override;
  void recordProject(const MiravelProject &project) override;
  ProcessRunner &service() override;
  SharedCancellationToken cancellation() const override;
  JobScheduler &scheduler() override;

private:
  JobContext &job_;
  InTurnLog &log_;
  std::size_t item_;
  SharedCancellationToken stop_;
};
