/*
 * Builds errors for failed video work and turns them into German messages for the user. Each
 * factory stores a kind and up to two texts, whose meaning depends on that kind; description()
 * later reads them back in the same order, so a factory and its case must change together. Raw
 * tool output is stored uncut and shortened by shortErrorDetails only when the message is made.
 * Two separate checks classify a signal number and a tool's output.
 */
#include "tools/VideoProcessingError.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace {

QString trimmedOutput(const QString &output) {
  return output.trimmed();
}

// Clamping the start to 0 returns the whole list when it is shorter than `count`: 3 lines with a
// count of 8 would otherwise start at -5.
QStringList lastLines(const QStringList &lines, qsizetype count) {
  return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

} // namespace

VideoProcessingError VideoProcessingError::missingTool(const QString &toolName) {
  return {Kind::missingTool, toolName};
}
VideoProcessingError VideoProcessingError::invalidToolPath(const QString &toolName,
                                                           const QString &path) {
  return {Kind::invalidToolPath, toolName, path};
}
VideoProcessingError VideoProcessingError::invalidSettings(const QString &message) {
  return {Kind::invalidSettings, message};
}
VideoProcessingError VideoProcessingError::ffprobeFailed(const QString &filePath,
                                                         const QString &output) {
  return {Kind::ffprobeFailed, filePath, output};
}
VideoProcessingError VideoProcessingError::ffmpegFailed(const QString &stepName,
                                                        const QString &output) {
  return {Kind::ffmpegFailed, stepName, output};
}
VideoProcessingError VideoProcessingError::noVideosFound() {
  return {Kind::noVideosFound};
}
VideoProcessingError VideoProcessingError::cancelled() {
  return {Kind::cancelled};
}
// The folder comes first and the step second, while the other kinds that carry a step store it
// first.
VideoProcessingError VideoProcessingError::diskFull(const QString &folder,
                                                    const QString &stepName) {
  return {Kind::diskFull, folder, stepName};
}
VideoProcessingError VideoProcessingError::incompleteOutput(const QString &stepName,
                                                            const QString &reason) {
  return {Kind::incompleteOutput, stepName, reason};
}

VideoProcessingError VideoProcessingError::noVideoStream(const QString &filePath) {
  return {Kind::noVideoStream, filePath};
}

QString VideoProcessingError::description() const {
  switch (kind_) {
  case Kind::missingTool:
    return first_ + QStringLiteral(" wurde nicht gefunden. Bitte installiere ffmpeg lokal, zum "
                                   "Beispiel mit: sudo apt install ffmpeg");
  case Kind::invalidToolPath:
    // Passing both texts to one arg() call fills the places in a single pass, so a "%2" inside a
    // path is not replaced.
    return QStringLiteral("Der angegebene %1-Pfad ist nicht ausführbar:\n%2\n\nBitte wähle die "
                          "ausführbare Datei selbst aus, nicht nur den Ordner.")
        .arg(first_, second_);
  case Kind::invalidSettings:
    return first_;
  case Kind::ffprobeFailed: {
    const QString name = QFileInfo(first_).fileName();
    const QString details = trimmedOutput(second_);
    // Output of nothing but whitespace counts as empty, so the message does not end in a blank
    // detail section.
    if (details.isEmpty()) {
      return QStringLiteral("Die Dauer von %1 konnte nicht gelesen werden.").arg(name);
    }
    return QStringLiteral("Die Dauer von %1 konnte nicht gelesen werden.\n").arg(name) +
           shortErrorDetails(details);
  }
  case Kind::ffmpegFailed: {
    const QString details = trimmedOutput(second_);
    if (details.isEmpty()) {
      return QStringLiteral("ffmpeg ist bei Schritt \"%1\" fehlgeschlagen. Details stehen im Log.")
          .arg(first_);
    }
    // The details are joined on after arg() has run, so percent signs in the tool's output are
    // never taken for placeholders.
    return QStringLiteral("ffmpeg ist bei Schritt \"%1\" fehlgeschlagen.\n").arg(first_) +
           shortErrorDetails(details) + QStringLiteral("\n\nDetails stehen im Log.");
  }
  case Kind::noVideosFound:
    return QStringLiteral("Im gewählten Ordner wurden keine unterstützten Videodateien gefunden.");
  case Kind::cancelled:
    return QStringLiteral("Rendern wurde abgebrochen.");
  case Kind::diskFull:
    return QStringLiteral("Auf dem Laufwerk von %1 ist kein Platz mehr frei.\nSchritt: %2")
        .arg(QDir::toNativeSeparators(first_), second_);
  case Kind::incompleteOutput:
    return QStringLiteral("Die fertige Datei ist unvollständig (Schritt \"%1\"): %2\nDie bisherige "
                          "Output-Datei bleibt unverändert.")
        .arg(first_, second_);

  case Kind::noVideoStream:
    return QStringLiteral("%1 hat keine Videospur und kann nicht als Clip verwendet werden.")
        .arg(QFileInfo(first_).fileName());
  case Kind::stoppedFromOutside: {
    // Gives the name without its prefix, "KILL" for 9, which makes "Signal 9, SIGKILL"; for an
    // unknown number it is null and only the number is shown.
    const char *abbreviation = sigabbrev_np(second_.toInt());
    const QString name =
        abbreviation ? QStringLiteral(", SIG") + QLatin1String(abbreviation) : QString();
    return QStringLiteral("ffmpeg wurde bei Schritt \"%1\" von außen beendet (Signal %2%3), nicht "
                          "wegen eines Videos; das geschieht etwa, wenn der Arbeitsspeicher "
                          "knapp wird. Bitte starte den Render erneut.")
        .arg(first_, second_, name);
  }
  }
  return {};
}

// The number is kept as decimal text, which description() parses back to look up the signal's
// name.
VideoProcessingError VideoProcessingError::stoppedFromOutside(const QString &stepName,
                                                              int signalNumber) {
  return {Kind::stoppedFromOutside, stepName, QString::number(signalNumber)};
}

// Crash signals such as SIGSEGV give false. ProcessRunner also stops its own children with SIGTERM
// and SIGKILL, so the number alone does not tell a cancellation from an outside stop.
bool isStopFromOutside(int signalNumber) {
  return signalNumber == SIGKILL || signalNumber == SIGTERM || signalNumber == SIGINT ||
         signalNumber == SIGHUP || signalNumber == SIGQUIT;
}

bool reportsFullDisk(const QString &output) {
  return output.contains(QLatin1String("No space left on device"), Qt::CaseInsensitive);
}

QString shortErrorDetails(const QString &output) {
  QString text = output;
  // Progress that rewrites one line with carriage returns becomes separate lines; the empty part
  // left by "\r\n" is skipped in the split.
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList retained;
  for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (!line.trimmed().isEmpty()) {
      retained.append(line);
    }
  }
  // Keep these in lower case: they are compared with the lowercased line.
  static const QStringList keywords{QStringLiteral("error"),   QStringLiteral("failed"),
                                    QStringLiteral("invalid"), QStringLiteral("not found"),
                                    QStringLiteral("no such"), QStringLiteral("unable")};
  QStringList important;
  for (const QString &line : retained) {
    const QString lower = line.toLower();
    if (std::any_of(keywords.begin(), keywords.end(),
                    [&](const QString &keyword) { return lower.contains(keyword); })) {
      important.append(line);
    }
  }
  QStringList chosen;
  if (!important.isEmpty()) {
    chosen = lastLines(lastLines(important, 4) + lastLines(retained, 4), 8);
  } else {
    chosen = lastLines(retained, 8);
  }
  QString joined = chosen.join(QLatin1Char('\n'));
  // Cuts from the end, so the keyword lines at the front are kept longest; 900 characters become
  // 700 plus the dots.
  if (joined.size() > 700) {
    joined = joined.left(700) + QStringLiteral("...");
  }
  return joined;
}
