#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <set>
#include <string>

// What the built miravel-render prints for --help; empty (with a failure) when it does not run.
inline QString renderHelpText() {
  QProcess process;
  process.start(QStringLiteral(MIRAVEL_RENDER_EXECUTABLE), {QStringLiteral("--help")});
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    ADD_FAILURE() << "miravel-render --help did not finish with status 0";
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The long option names a text mentions ("--set", "--input", ...).
inline std::set<std::string> optionNames(const QString &text) {
  static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
  std::set<std::string> names;
  for (const QRegularExpressionMatch &match : option.globalMatch(text)) {
    names.insert(match.captured().toStdString());
  }
  return names;
}

// What a failure should say when `described` (a page, a completion) and `accepted` (what the
// program takes) differ.
inline std::string differences(const std::set<std::string> &described,
                               const std::set<std::string> &accepted) {
  std::string text;
  for (const std::string &name : accepted) {
    if (!described.contains(name)) {
      text += " missing: " + name;
    }
  }
  for (const std::string &name : described) {
    if (!accepted.contains(name)) {
      text += " not accepted by the program: " + name;
    }
  }
  return text;
}
