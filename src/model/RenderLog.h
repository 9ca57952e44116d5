#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

// The rules of the render log, shared by the controller and the job's own copy of the log.

// "[HH:mm:ss] message" with the local time of day.
QString timestampedLogLine(const QString &message, const QTime &time = QTime::currentTime());

// The lines of one piece of child output that enter the log: carriage returns count as line
// breaks, blank lines are dropped, and only the last 8 remain. Lines stay untrimmed.
QStringList processOutputLogLines(const QString &piece);

// Joins the pieces of one child's output into whole lines. A child writes a line in several
// writes ("[libx264 @ 0x…] " and then the message), and a pipe read may end anywhere, so the text
// after the last line break (or carriage return) waits for the rest of its line.
class ProcessOutputLines {
public:
  // The lines `piece` completes, as one text that ends at a line break; empty when it completes
  // none.
  QString take(const QString &piece);
  // The unfinished last line, once the child's output has ended; empty when there is none.
  QString finish();

private:
  QString pending_;
};

// A line the program wrote itself ("[HH:mm:ss] …"), as opposed to a line of child output.
bool isTimestampedLogLine(const QString &line);

inline constexpr qsizetype maximumLogEntries = 1500;
inline constexpr qsizetype maximumLinesPerOutputPiece = 8;

// Appends child-output lines and drops the oldest entries beyond the cap. Returns how many
// entries were dropped from the front.
qsizetype appendBoundedLogLines(QStringList &logs, const QStringList &lines);
