#pragma once

#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

// One recorded run of the fake ffmpeg: the folder it ran in and its arguments.
struct FFmpegCall {
  QString workingDirectory;
  QStringList arguments;
};

// What the fake does when its joined arguments contain one of the given texts: fail with
// `failureOutput` and exit status 1, or write `hangOutput` and hang (until it is terminated).
// Otherwise it creates its last argument as an empty file (unless that is "-") and exits 0.
struct FakeFFmpegBehaviour {
  QStringList failWhenArgumentsContain;
  QStringList hangWhenArgumentsContain;
};

// A fake ffmpeg script that records every call, for checking command lines argument by argument.
class RecordingFakeFFmpeg {
public:
  static constexpr const char *failureOutput = "Error: fake failure";
  // Written by a hanging call once it hangs, so that a test can act at that moment.
  static constexpr const char *hangOutput = "fake hangs";

  explicit RecordingFakeFFmpeg(const QString &folder, const FakeFFmpegBehaviour &behaviour = {})
      : logPath_(QDir(folder).filePath(QStringLiteral("fake-ffmpeg-calls.txt"))),
        path_(QDir(folder).filePath(QStringLiteral("fake-ffmpeg"))) {
    QString cases;
    for (const QString &text : behaviour.failWhenArgumentsContain) {
      cases += QStringLiteral("  *'%1'*) echo '%2'; exit 1;;\n").arg(text, failureOutput);
    }
    for (const QString &text : behaviour.hangWhenArgumentsContain) {
      cases += QStringLiteral("  *'%1'*) echo '%2'; exec sleep 60;;\n")
                   .arg(text, QString::fromLatin1(hangOutput));
    }
    TestMedia::writeScript(path_,
                           // One write per call, so that children running side by side
                           // never interleave their records.
                           QStringLiteral("record=$({\n"
                                          "  printf 'cwd=%s\\n' \"$(pwd -P)\"\n"
                                          "  for argument in \"$@\"; do\n"
                                          "    printf 'arg=%s\\n' \"$argument\"\n"
                                          "  done\n"
                                          "  printf 'end'\n"
                                          "})\n"
                                          "printf '%s\\n' \"$record\" >> '%1'\n"
                                          "case \"$*\" in\n"
                                          "%2"
                                          "esac\n"
                                          "for last in \"$@\"; do :; done\n"
                                          "if [ \"$last\" != \"-\" ]; then : > \"$last\"; fi\n")
                               .arg(logPath_, cases));
  }

  const QString &path() const { return path_; }

  std::vector<FFmpegCall> calls() const {
    std::vector<FFmpegCall> calls;
    QFile log(logPath_);
    if (!log.open(QIODevice::ReadOnly)) {
      return calls;
    }
    FFmpegCall current;
    for (const QString &line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
      if (line.startsWith(QLatin1String("cwd="))) {
        current = FFmpegCall{line.mid(4), {}};
      } else if (line.startsWith(QLatin1String("arg="))) {
        current.arguments << line.mid(4);
      } else if (line == QLatin1String("end")) {
        calls.push_back(current);
      }
    }
    return calls;
  }

private:
  QString logPath_;
  QString path_;
};
