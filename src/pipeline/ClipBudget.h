#pragma once

#include <cstddef>

// How the cores are shared out while clips are made side by side: clips at once, and the encoder
// threads of each clip's children.
struct ClipBudget {
  int parallelClips = 1;
  int encoderThreads = 1;
  friend bool operator==(const ClipBudget &, const ClipBudget &) = default;
};

// The budget for making `clipsToMake` clips on a scheduler of `slotCount` slots (one per core).
ClipBudget clipBudget(int slotCount, std::size_t clipsToMake);
