#pragma once

#include <QString>

// Number texts that never depend on the process locale: a German desktop session would otherwise
// write decimal commas into ffmpeg arguments.

// Six fraction digits with a decimal point, no grouping: 3 -> "3.000000". For ffmpeg arguments.
QString ffmpegNumber(double value);

// Two fraction digits with a decimal comma and " s": 12.5 -> "12,50 s". For log lines.
QString germanSeconds(double value);

// A number in the German locale with `decimals` fraction digits and no grouping: 28.5 -> "28,5".
QString germanNumber(double value, int decimals);

// Seconds as the report shows them: the shortest text that reads back as the same number, always
// with a decimal point and a digit after it (20 -> "20.0", 0.5 -> "0.5").
QString reportSeconds(double seconds);
