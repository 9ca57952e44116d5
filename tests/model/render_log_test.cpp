/*
 * Follows text on its way into the render log: pieces of child output are joined into whole lines,
 * blank ones are dropped and long bursts are cut, and the list itself is capped.
 * ProcessOutputLines holds the unfinished rest between calls of take, and finish hands it out at
 * the end. The last test runs a small script through a job context to see these steps work
 * together.
 */
#include "model/RenderLog.h"

#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(RenderLog, TimeStampIsTwentyFourHourClockInBrackets) {
  EXPECT_EQ(timestampedLogLine(QStringLiteral("Fertig"), QTime(9, 5, 7)),
            QStringLiteral("[09:05:07] Fertig"));
  EXPECT_EQ(timestampedLogLine(QStringLiteral("x"), QTime(21, 0, 0)),
            QStringLiteral("[21:00:00] x"));
}

TEST(RenderLog, OutputPiecesBecomeUntrimmedLinesAtMostEight) {
  // Carriage returns end a line just as line feeds do, and leading spaces survive. Lines of
  // nothing but white space are dropped.
  EXPECT_EQ(processOutputLogLines(QStringLiteral("frame=1\rframe=2\r  frame=3\n")),
            (QStringList{QStringLiteral("frame=1"), QStringLiteral("frame=2"),
                         QStringLiteral("  frame=3")}));
  EXPECT_TRUE(processOutputLogLines(QStringLiteral("  \n\r\n \t \n")).isEmpty());
  QStringList twenty;
  for (int i = 1; i <= 20; ++i) {
    twenty.append(QStringLiteral("line %1").arg(i));
  }
  EXPECT_EQ(processOutputLogLines(twenty.join(QLatin1Char('\n'))), twenty.mid(12));
}

TEST(RenderLog, AppendingDropsTheOldestEntriesBeyondTheCap) {
  QStringList logs;
  for (int i = 0; i < 1499; ++i) {
    logs.append(QString::number(i));
  }
  const QStringList piece{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                          QStringLiteral("d"), QStringLiteral("e")};
  // 1499 entries and 5 new ones make 1504, which is 4 over the cap of 1500. The return value is
  // the number dropped, so entries "0" to "3" are gone and "4" is now first.
  EXPECT_EQ(appendBoundedLogLines(logs, piece), 4);
  EXPECT_EQ(logs.size(), 1500);
  EXPECT_EQ(logs.first(), QStringLiteral("4"));
  EXPECT_EQ(logs.last(), QStringLiteral("e"));
}

TEST(RenderLog, ChildOutputIsJoinedIntoWholeLinesAcrossPieces) {
  const struct {
    const char *name;
    QStringList pieces;
    QStringList lines;
  } cases[] = {
      {"a metadata row split inside",
       {"    major_brand     :", " isom\n"},
       {"    major_brand     : isom"}},
      {"a prefix written apart from its message, with an empty read between",
       {"[libx264 @ 0x55d0] ", "", "using cpu capabilities: SSE2\n"},
       {"[libx264 @ 0x55d0] using cpu capabilities: SSE2"}},
      {"progress ended by carriage returns",
       {"frame=  1 fps", "=0.0\rframe=  2", " fps=0.0\r"},
       {"frame=  1 fps=0.0", "frame=  2 fps=0.0"}},
      {"a last line without a break",
       {"Stream #0:0", " -> #0:0 (copy)"},
       {"Stream #0:0 -> #0:0 (copy)"}},
  };
  for (const auto &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    // A new joiner for each case, since a leftover rest would run into the next case's first line.
    ProcessOutputLines joiner;
    QStringList lines;
    for (const QString &piece : testCase.pieces) {
      lines.append(processOutputLogLines(joiner.take(piece)));
    }
    // Without this call a last line that has no break would be lost.
    lines.append(processOutputLogLines(joiner.finish()));
    EXPECT_EQ(lines, testCase.lines);
  }
}

TEST(RenderLog, TheEightLineRuleCountsWholeLines) {
  ProcessOutputLines joiner;
  EXPECT_TRUE(joiner.take(QStringLiteral("line 1 sta")).isEmpty());
  QString rest = QStringLiteral("rt\n");
  for (int i = 2; i <= 12; ++i) {
    rest += QStringLiteral("line %1\n").arg(i);
  }
  const QStringList lines = processOutputLogLines(joiner.take(rest));
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines.first(), QStringLiteral("line 5"));
  EXPECT_EQ(lines.last(), QStringLiteral("line 12"));
  EXPECT_TRUE(joiner.finish().isEmpty());
}

TEST(RenderLog, OwnLinesAreTheTimeStampedOnes) {
  EXPECT_TRUE(isTimestampedLogLine(timestampedLogLine(QStringLiteral("Fertig"))));
  EXPECT_FALSE(isTimestampedLogLine(QStringLiteral("[libx264 @ 0x55d0] frame I:1")));
  // The stamp has to stand at the very start; an indented one belongs to a child.
  EXPECT_FALSE(isTimestampedLogLine(QStringLiteral("  [12:00:00] indented child output")));
}

TEST(RenderLog, AChildsOutputReachesTheLogAsWholeLinesWithItsUnfinishedLastLine) {
  QTemporaryDir folder;
  // The breaks between the printf calls fall inside lines, and the last line ends without a line
  // feed, so both joining and the final flush are needed.
  const QString child =
      TestMedia::writeScript(folder.filePath(QStringLiteral("child")),
                             QStringLiteral("printf 'Input #0\\n    major_brand     :'\n"
                                            "printf ' isom\\n[libx264 @ 0x55d0] '\n"
                                            "printf 'kb/s:92.70'\n"));
  RecordingJobContext context;
  const ProcessResult result = context.runFFmpeg(child, {});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(context.logs(),
            (QStringList{QStringLiteral("Input #0"), QStringLiteral("    major_brand     : isom"),
                         QStringLiteral("[libx264 @ 0x55d0] kb/s:92.70")}));
}
