#pragma once

#include <algorithm>
#include <vector>

// Puts `items`, given in name order, in capture-date order. An item whose only date is its file's
// modification date (a copy's date, often years after the recording) has no place of its own in
// that order: it keeps following the item before it in name order, instead of gathering with the
// others at the end of the film. Items with equal dates stay in name order.
template <typename Item, typename HasCaptureDate, typename CaptureDateOf>
void orderByCaptureDate(std::vector<Item> &items, HasCaptureDate hasCaptureDate,
                        CaptureDateOf captureDateOf) {
  // Each dated item leads the undated ones that follow it by name; undated items before the first
  // dated one stay first.
  std::vector<std::vector<Item>> groups(1);
  for (Item &item : items) {
    if (hasCaptureDate(item)) {
      groups.emplace_back();
    }
    groups.back().push_back(std::move(item));
  }
  std::stable_sort(groups.begin() + 1, groups.end(), [&](const auto &a, const auto &b) {
    return captureDateOf(a.front()) < captureDateOf(b.front());
  });
  items.clear();
  for (std::vector<Item> &group : groups) {
    for (Item &item : group) {
      items.push_back(std::move(item));
    }
  }
}
