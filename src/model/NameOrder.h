#pragma once

#include <QString>

// Compares two file names the way a file browser orders them: case-insensitive, runs of digits by
// their numeric value ("clip 9" before "clip 10"), by the rules of the user's language. Negative
// when `a` goes first, zero when they are equal under these rules, positive otherwise. Safe to call
// from any thread.
int localizedNameCompare(const QString &a, const QString &b);

// Whether `a` goes strictly before `b` in that order; for sorting.
inline bool nameOrderedBefore(const QString &a, const QString &b) {
  return localizedNameCompare(a, b) < 0;
}
