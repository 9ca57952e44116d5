/*
 * Turns a set cancellation flag into an exception that ends the work.
 */
#include "tools/CancellationToken.h"

#include "tools/VideoProcessingError.h"

void CancellationToken::throwIfCancelled() const {
  if (isCancelled()) {
    throw VideoProcessingError::cancelled();
  }
}
