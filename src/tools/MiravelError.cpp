/*
 * Supplies what() from description(), buffered in the object because the returned pointer must
 * outlive the call.
 */
#include "tools/MiravelError.h"

const char *MiravelError::what() const noexcept {
  whatBuffer_ = description().toUtf8();
  return whatBuffer_.constData();
}
