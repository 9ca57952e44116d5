#pragma once

#include <QString>

// The user's output file is replaced only by a complete result. A join writes into a hidden
// partial file beside the output (same folder, so the final rename is atomic, and same extension,
// so ffmpeg picks the same container); `commit` then puts it in the output's place. A partial file
// that was never committed (failure, cancellation) is removed, and an earlier output stays intact.
class OutputReplacement {
public:
  explicit OutputReplacement(const QString &outputFile);
  ~OutputReplacement();
  OutputReplacement(const OutputReplacement &) = delete;
  OutputReplacement &operator=(const OutputReplacement &) = delete;

  const QString &partialPath() const { return partialPath_; }
  // Renames the partial file over the output. Raises FileSystemError when that fails.
  void commit();

private:
  QString outputFile_;
  QString partialPath_;
  bool committed_ = false;
};
