
/*
 * Checks the order in which clips are listed for each sort mode and the lookup of a single clip by
 * its id. The sort tests hand in clips out of order and compare the resulting names, so a wrong
 * comparison shows up as a swapped name.
 */
#include "ui/ReviewFixtures.h"

#include "render/ReviewOrder.h"

#include <gtest/gtest.h>

namespace {

using namespace ReviewFixtures;

TEST(ReviewOrder, ByNameComparesDigitRunsByValueAndIgnoresCase) {
  const auto ordered =
      orderedProjectClips({clip("clip 10.mp4", 1), clip("Clip 2.mp4", 2), clip("clip 1.mp4", 3)},
                          SortMode::filenameAscending);
  // Plain text order would put "clip 10" before "Clip 2", and a case-sensitive one would put "Clip
  // 2" first.
  EXPECT_EQ(names(ordered), QStringList({"clip 1.mp4", "Clip 2.mp4", "clip 10.mp4"}));
}

TEST(ReviewOrder, ByAgePutsClipsWithoutAgeLastAndBreaksTiesByName) {
  const auto ordered = orderedProjectClips(
      {clip("b.mp4", 1, 60, 0, 20, 12), clip("a.mp4", 2, 60, 0, 20, std::nullopt),
       clip("c.mp4", 3, 60, 0, 20, 3), clip("a12.mp4", 4, 60, 0, 20, 12)},
      SortMode::ageWeeksAscending);
  // The two clips of 12 weeks fall back to their names; "a.mp4" would lead by name but has no age.
  EXPECT_EQ(names(ordered), QStringList({"c.mp4", "a12.mp4", "b.mp4", "a.mp4"}));
  std::vector<std::int64_t> indices;
  for (const auto &c : ordered) {
    indices.push_back(c.index);
  }
  // The result is numbered afresh from 1: these clips went in with 3, 4, 1, 2.
  EXPECT_EQ(indices, (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST(ReviewOrder, ByModificationDateKeepsTheStoredOrder) {
  const auto ordered = orderedProjectClips({clip("z.mp4", 2), clip("a.mp4", 3), clip("m.mp4", 1)},
                                           SortMode::modificationDateAscending);
  EXPECT_EQ(names(ordered), QStringList({"m.mp4", "z.mp4", "a.mp4"}));
}

TEST(ReviewOrder, CurrentClipIsTheStoredStateOfThatId) {
  MiravelProject stored = project({clip("a.mp4", 1), clip("b.mp4", 2)});
  stored.clips[1].segmentStart = 7.5;
  const auto found = currentClip(stored, stored.clips[1].id);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->segmentStart, 7.5);
  EXPECT_FALSE(currentClip(stored, QUuid::createUuid()));
  EXPECT_FALSE(currentClip(std::nullopt, stored.clips[0].id));
}

} // namespace
