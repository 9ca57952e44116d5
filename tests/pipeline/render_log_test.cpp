/*
 * Checks the text side of the render log: the time stamp, the splitting of process output into
 * lines, and the bounded list that holds the entries.
 */
#include "pipeline/RenderLog.h"

#include <gtest/gtest.h>

TEST(RenderLog, TimeStampIsTwentyFourHourClockInBrackets) {
  EXPECT_EQ(timestampedLogLine(QStringLiteral("Fertig"), QTime(9, 5, 7)),
            QStringLiteral("[09:05:07] Fertig"));
  EXPECT_EQ(timestampedLogLine(QStringLiteral("x"), QTime(21, 0, 0)), QStringLiteral("[21:00:00] x"));
}

TEST(RenderLog, OutputPiecesBecomeUntrimmedLinesAtMostEight) {
  // A carriage return also ends a line, as progress output uses it to overwrite itself; leading
  // blanks survive.
  EXPECT_EQ(processOutputLogLines(QStringLiteral("frame=1\rframe=2\r  frame=3\n")),
            (QStringList{QStringLiteral("frame=1"), QStringLiteral("frame=2"),
                         QStringLiteral("  frame=3")}));
  EXPECT_TRUE(processOutputLogLines(QStringLiteral("  \n\r\n \t \n")).isEmpty());
  QStringList twenty;
  for (int i = 1; i <= 20; ++i) {
    twenty.append(QStringLiteral("line %1").arg(i));
  }
  // Of twenty lines the last eight remain, 13 to 20.
  EXPECT_EQ(processOutputLogLines(twenty.join(QLatin1Char('\n'))), twenty.mid(12));
}

TEST(RenderLog, AppendingDropsTheOldestEntriesBeyondTheCap) {
  QStringList logs;
  for (int i = 0; i < 1499; ++i) {
    logs.append(QString::number(i));
  }
  const QStringList piece{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                          QStringLiteral("d"), QStringLiteral("e")};
  // 1499 + 5 = 1504 entries exceed the cap of 1500 by 4. That number is returned, and entries "0"
  // to "3" are gone.
  EXPECT_EQ(appendBoundedLogLines(logs, piece), 4);
  EXPECT_EQ(logs.size(), 1500);
  EXPECT_EQ(logs.first(), QStringLiteral("4"));
  EXPECT_EQ(logs.last(), QStringLiteral("e"));
}
