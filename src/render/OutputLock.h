#pragma once

#include <QString>

// One render per output file at a time. The lock is an advisory lock on a hidden file beside the
// output, so the system releases it however the holding process ends, also after SIGKILL; a
// lock file left behind by such an end is taken over by the next render. The lock file is named
// like the output's cache, project and report, so two outputs whose files would share those
// names ("film.mov.mp4" and "film.mov") share the lock too and never run side by side.
class OutputLock {
public:
  // Takes the lock for `outputFile`, creating the output's folder when it is missing. Raises
  // FileSystemError (German, naming the output) when another render holds it or the lock file
  // cannot be made.
  explicit OutputLock(const QString &outputFile);
  ~OutputLock();
  OutputLock(const OutputLock &) = delete;
  OutputLock &operator=(const OutputLock &) = delete;

  // ".film.miravel-lock" beside "film.mp4", ".film.mov.miravel-lock" beside "film.mov".
  static QString lockFilePath(const QString &outputFile);

private:
  QString path_;
  int descriptor_ = -1;
};
