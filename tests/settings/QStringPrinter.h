#pragma once

#include <QString>

#include <ostream>

// Lets GoogleTest show texts readably in failure messages instead of as raw bytes.
inline void PrintTo(const QString &text, std::ostream *stream) {
  *stream << '"' << text.toStdString() << '"';
}
