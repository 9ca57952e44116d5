/*
 * Shapes text on its way into the render log: a message gets its time stamp, raw child output is
 * cut into usable lines, and the list of entries is held to its cap.
 */
#include "pipeline/RenderLog.h"

QString timestampedLogLine(const QString &message, const QTime &time) {
  return QStringLiteral("[") + time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("] ") +
         message;
}

QStringList processOutputLogLines(const QString &piece) {
  QString text = piece;
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList retained;
  for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (!line.trimmed().isEmpty()) {
      retained.append(line);
    }
  }
  // Ten usable lines give an offset of 2 and so the last eight; with eight or fewer the offset is
  // 0 and all stay.
  return retained.mid(std::max<qsizetype>(0, retained.size() - maximumLinesPerOutputPiece));
}

qsizetype appendBoundedLogLines(QStringList &logs, const QStringList &lines) {
  logs.append(lines);
  const qsizetype excess = std::max<qsizetype>(0, logs.size() - maximumLogEntries);
  if (excess > 0) {
    logs.remove(0, excess);
  }
  return excess;
}
