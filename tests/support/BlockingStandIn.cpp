/*
 * Puts a shell script in place of a media tool. The constructor makes a named pipe and the script;
 * a call with the chosen ending creates the marker file and then reads from the pipe, while other
 * calls are replaced by the real tool. waitUntilBlocked looks for that marker.
 */
#include "support/BlockingStandIn.h"

#include "support/BoundedWait.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The text between single quotes in a shell script.
QString shellQuoted(const QString &text) {
  QString quoted = text;
  // Nothing can be escaped inside single quotes, so the quotes are closed, an escaped quote is
  // added and they are opened again: a'b becomes 'a'\''b'.
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

BlockingStandIn::BlockingStandIn(const QString &folder, const QString &tool,
                                 const QString &blockedEnding)
    : path_(QDir(folder).filePath(QStringLiteral("stand-in-") + tool)),
      markerPath_(path_ + QStringLiteral(".started")) {
  const QString fifo = path_ + QStringLiteral(".fifo");
  // The script opens the pipe for reading and writing, so opening does not wait for a writer and
  // the read gets no end of file.
  EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // bash waits in its own read: a sleep child would outlive a stand-in ended by SIGTERM.
  TestMedia::writeScript(
      path_, QStringLiteral("for last; do :; done\n"
                            "case \"$last\" in\n"
                            "  *%1)\n"
                            "    : > %2\n"
                            "    exec bash -c 'exec 3<> \"$1\"; read -t 60 -u 3 _; "
                            "echo \"stand-in %3: not ended within 60 s\" >&2; exit 3' _ %4;;\n"
                            "esac\n"
                            "exec %5 \"$@\"")
                 .arg(shellQuoted(blockedEnding), shellQuoted(markerPath_), tool, shellQuoted(fifo),
                      shellQuoted(TestMedia::toolPath(tool))));
}

bool BlockingStandIn::waitUntilBlocked() const {
  return waitUntil([this] { return QFile::exists(markerPath_); });
}
