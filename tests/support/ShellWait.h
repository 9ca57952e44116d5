#pragma once

#include <QString>

// A shell snippet for stand-in programs: waits until `path` exists, half a minute at most, then
// says what it waited for and exits with status 97, so that a broken behaviour fails the test
// with a reason instead of hanging until the test runner's timeout.
inline QString shellWaitForFile(const QString &path) {
  return QStringLiteral("waited=0; while [ ! -e '%1' ]; do waited=$((waited+1)); "
                        "if [ $waited -ge 3000 ]; then echo 'never appeared: %1' >&2; exit 97; fi; "
                        "sleep 0.01; done")
      .arg(path);
}
