/*
 * Turns child output into bounded log entries. Pieces pass through `take`, which holds back an
 * unfinished line in `pending_`, and the resulting text is split and thinned before it joins the
 * capped list. `finish` has to follow the last `take`, or a final line without a break is lost.
 */
#include "model/RenderLog.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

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
  // Of 11 retained lines, mid(3) gives the newest 8; of 5, all stay.
  return retained.mid(std::max<qsizetype>(0, retained.size() - maximumLinesPerOutputPiece));
}

QString ProcessOutputLines::take(const QString &piece) {
  const qsizetype lastBreak =
      std::max(piece.lastIndexOf(QLatin1Char('\n')), piece.lastIndexOf(QLatin1Char('\r')));
  if (lastBreak < 0) {
    pending_ += piece;
    return {};
  }
  // With "ab" pending, the piece "c\nde" returns "abc\n" and leaves "de" waiting.
  QString whole = pending_ + piece.left(lastBreak + 1);
  pending_ = piece.mid(lastBreak + 1);
  return whole;
}

QString ProcessOutputLines::finish() {
  return std::exchange(pending_, QString());
}

bool isTimestampedLogLine(const QString &line) {
  static const QRegularExpression timestamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
  return timestamp.match(line).hasMatch();
}

qsizetype appendBoundedLogLines(QStringList &logs, const QStringList &lines) {
  logs.append(lines);
  const qsizetype excess = std::max<qsizetype>(0, logs.size() - maximumLogEntries);
  if (excess > 0) {
    logs.remove(0, excess);
  }
  return excess;
}
