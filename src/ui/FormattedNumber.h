#pragma once

#include <QLocale>
#include <QString>

// Numbers as the window shows them to the user, in the user's locale (a decimal comma in German).

// At most 2 fraction digits, at least 1 when the value is not whole, rounded half to even:
// 2 -> "2", 2.5 -> "2,5", 1.25 -> "1,25".
QString formattedNumber(double value, const QLocale &locale = QLocale());

// The same with at most 1 fraction digit, for the segment timeline's labels: 61.25 -> "61,2".
QString formattedTimelineNumber(double value, const QLocale &locale = QLocale());

// A fraction as a whole percentage cut towards zero, with a blank before the sign: 0.375 -> "37 %".
// 0.29 shows as "28 %" because 0.29 * 100 is just below 29 in double precision.
QString truncatedPercentText(double fraction);
