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

inline constexpr qsizetype maximumLogEntries = 1500;
inline constexpr qsizetype maximumLinesPerOutputPiece = 8;

// Appends child-output lines and drops the oldest entries beyond the cap. Returns how many
// entries were dropped from the front.
qsizetype appendBoundedLogLines(QStringList &logs, const QStringList &lines);
