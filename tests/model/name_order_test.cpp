/*
 * Checks the name comparison through a stable sort, first on small lists with known results and
 * then on one long list sorted by several threads at the same time. The single-threaded result
 * serves as the yardstick for the parallel ones.
 */
#include "model/NameOrder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

QStringList sortedByName(QStringList names) {
  // Being stable, the sort leaves names that compare equal, such as those differing in case alone,
  // in their incoming order.
  std::stable_sort(names.begin(), names.end(), nameOrderedBefore);
  return names;
}

} // namespace

TEST(NameOrder, OrdersLikeAFileBrowser) {
  struct Case {
    QStringList names;
    QStringList expected;
  };
  const std::vector<Case> cases{
      {{QStringLiteral("clip 10.mov"), QStringLiteral("clip 9.mov"), QStringLiteral("Clip 1.mov")},
       {QStringLiteral("Clip 1.mov"), QStringLiteral("clip 9.mov"), QStringLiteral("clip 10.mov")}},
      {{QStringLiteral("b.mp4"), QStringLiteral("A.mp4"), QStringLiteral("a2.mp4")},
       {QStringLiteral("A.mp4"), QStringLiteral("a2.mp4"), QStringLiteral("b.mp4")}},
      {{QStringLiteral("Zebra.mov"), QStringLiteral("Äpfel.mov"), QStringLiteral("Birne.mov")},
       {QStringLiteral("Äpfel.mov"), QStringLiteral("Birne.mov"), QStringLiteral("Zebra.mov")}},
      {{QStringLiteral("Tag 100"), QStringLiteral("Tag 20"), QStringLiteral("Tag 3")},
       {QStringLiteral("Tag 3"), QStringLiteral("Tag 20"), QStringLiteral("Tag 100")}},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.names.join(QStringLiteral(", ")).toStdString());
    EXPECT_EQ(sortedByName(testCase.names), testCase.expected);
  }
  EXPECT_EQ(localizedNameCompare(QStringLiteral("Clip.MOV"), QStringLiteral("clip.mov")), 0);
}

TEST(NameOrder, GivesTheSameOrderOnSeveralThreadsAtOnce) {
  QStringList names;
  for (int i = 400; i > 0; --i) {
    // Even numbers get "A" and odd ones "a", so the number has to decide the order across both
    // spellings.
    names.append(QStringLiteral("%1 clip %2.mov").arg(i % 2 == 0 ? "A" : "a").arg(i));
  }
  const QStringList expected = sortedByName(names);
  // The vector has its full size before any thread starts, because each thread keeps a reference
  // to its own element.
  std::vector<QStringList> results(4);
  std::vector<std::thread> threads;
  for (QStringList &result : results) {
    threads.emplace_back([&result, &names] { result = sortedByName(names); });
  }
  for (std::thread &thread : threads) {
    // Joining comes before the results are read, and a thread object still joinable when destroyed
    // would end the program.
    thread.join();
  }
  for (const QStringList &result : results) {
    EXPECT_EQ(result, expected);
  }
}
