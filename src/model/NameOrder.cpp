#include "model/NameOrder.h"

#include <QCollator>
#include <QLocale>

namespace {

// Qt collates the C locale by code points, ignoring numeric mode, which would put "clip 10"
// before "clip 9" in a session started with LANG=C; such a session gets German collation.
QLocale collationLocale() {
  const QLocale current;
  if (current.language() == QLocale::C) {
    return QLocale(QLocale::German, QLocale::Germany);
  }
  return current;
}

// A collator is not safe to share between threads, and opening one is far too slow to do per
// comparison inside a sort, so each thread keeps its own.
const QCollator &threadCollator() {
  thread_local const QCollator collator = [] {
    QCollator created(collationLocale());
    created.setNumericMode(true);
    created.setCaseSensitivity(Qt::CaseInsensitive);
    return created;
  }();
  return collator;
}

} // namespace

int localizedNameCompare(const QString &a, const QString &b) {
  return threadCollator().compare(a, b);
}
