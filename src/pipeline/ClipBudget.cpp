#include "pipeline/ClipBudget.h"

#include <algorithm>

namespace {

// One clip's encoder with two threads keeps its core pair busy through the serial parts of
// decoding, filtering and muxing; more threads per clip only make the clips wait for each other.
constexpr int threadsPerClip = 2;

} // namespace

ClipBudget clipBudget(int slotCount) {
  const int cores = std::max(1, slotCount);
  return ClipBudget{std::max(1, cores / threadsPerClip), std::min(cores, threadsPerClip)};
}
