#include "pipeline/NameOrder.h"

#include <QCollator>

namespace {

// A collator is not safe to share between threads, and opening one is far too slow to do per
// comparison inside a sort, so each thread keeps its own.
const QCollator &threadCollator() {
  thread_local const QCollator collator = [] {
    QCollator created;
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
