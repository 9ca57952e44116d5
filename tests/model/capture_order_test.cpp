/*
 * Builds short lists of sources already in name order, lets orderByCaptureDate rearrange them in
 * place, and compares the resulting names joined into one string. Two callbacks tell it whether a
 * source has a day and which one, so the day is read through an optional that may be empty.
 */
#include "model/CaptureOrder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A name and, where the recording gave one, its capture day as a number.
struct Source {
  std::string name;
  std::optional<int> day;
};

std::string orderOf(std::vector<Source> sources) {
  orderByCaptureDate(
      sources, [](const Source &source) { return source.day.has_value(); },
      [](const Source &source) { return *source.day; });
  std::string names;
  for (const Source &source : sources) {
    names += source.name;
  }
  return names;
}

} // namespace

TEST(CaptureOrder, SourcesWithoutACaptureDateFollowTheirNameNeighbourInsteadOfGoingLast) {
  struct Case {
    std::string name;
    std::vector<Source> inNameOrder;
    std::string expected;
  };
  // With a on day 3, b undated and c on day 1, c comes first and b stays behind a, giving "cab".
  // An undated source with nothing before it keeps the front.
  const std::vector<Case> cases = {
      {"all dated", {{"a", 3}, {"b", 1}, {"c", 2}}, "bca"},
      {"undated after its predecessor", {{"a", 3}, {"b", {}}, {"c", 1}}, "cab"},
      {"undated first stays first", {{"a", {}}, {"b", 2}, {"c", 1}}, "acb"},
      {"a run of undated moves along", {{"a", 5}, {"b", {}}, {"c", {}}, {"d", 1}}, "dabc"},
      {"equal dates keep name order", {{"a", 1}, {"b", {}}, {"c", 1}}, "abc"},
      {"none dated", {{"a", {}}, {"b", {}}}, "ab"},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    EXPECT_EQ(orderOf(testCase.inNameOrder), testCase.expected);
  }
}
