#include "pipeline/ClipBudget.h"

#include <algorithm>

// A clip's child with one encoder thread keeps its core busy through the serial parts of decoding,
// filtering and muxing, so every core gets a clip of its own: wider encoders only make the clips
// wait for each other. Cores left over when there are fewer clips than cores go to the encoders.
ClipBudget clipBudget(int slotCount, std::size_t clipsToMake) {
  const int cores = std::max(1, slotCount);
  const int parallel = int(std::clamp<std::size_t>(clipsToMake, 1, std::size_t(cores)));
  return ClipBudget{parallel, std::max(1, cores / parallel)};
}
