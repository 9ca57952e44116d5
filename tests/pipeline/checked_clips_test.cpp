#include "pipeline/CheckedClips.h"

#include "settings/QStringPrinter.h"
#include "support/RecordingJobContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CheckedClipsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    clip = folder.filePath(QStringLiteral("clip_0001.mp4"));
    write(clip, "clip");
  }

  static void write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
  }

  // A stand-in for the probes: counts its calls and finds every clip whole unless told.
  ClipFileCheck countingCheck(std::optional<QString> fault = std::nullopt) {
    return [this, fault](JobContext &, const QString &, const MadeFilePlan &) {
      ++probes;
      return fault;
    };
  }

  QTemporaryDir folder;
  QString clip;
  int probes = 0;
  RecordingJobContext context;
  const MadeFilePlan plan{{160, 120}, 30, 15, 0};
};

} // namespace

// A clip found whole is not probed again, also by the next render that reads the record, until
// the file or the plan changes.
TEST_F(CheckedClipsTest, AClipFoundWholeIsProbedAgainOnlyWhenItOrThePlanChanges) {
  {
    CheckedClips checked(folder.path());
    const ClipFileCheck check = checked.remembering(countingCheck());
    EXPECT_EQ(check(context, clip, plan), std::nullopt);
    EXPECT_EQ(check(context, clip, plan), std::nullopt);
    EXPECT_EQ(probes, 1);
    checked.save();
  }
  CheckedClips reread(folder.path());
  const ClipFileCheck check = reread.remembering(countingCheck());
  EXPECT_EQ(check(context, clip, plan), std::nullopt);
  EXPECT_EQ(probes, 1) << "the record says the clip is whole";

  MadeFilePlan longer = plan;
  longer.frames = 45;
  EXPECT_EQ(check(context, clip, longer), std::nullopt);
  EXPECT_EQ(probes, 2) << "another plan asks again";

  write(clip, " made again");
  EXPECT_EQ(check(context, clip, plan), std::nullopt);
  EXPECT_EQ(probes, 3) << "a changed file asks again";
}

// A clip with a fault stays unknown, and so does a file outside the cache folder.
TEST_F(CheckedClipsTest, OnlyWholeClipsOfTheFolderAreRemembered) {
  CheckedClips checked(folder.path());
  const ClipFileCheck faulty = checked.remembering(countingCheck(QStringLiteral("zu kurz")));
  EXPECT_EQ(faulty(context, clip, plan), QStringLiteral("zu kurz"));
  EXPECT_EQ(faulty(context, clip, plan), QStringLiteral("zu kurz"));
  EXPECT_EQ(probes, 2);

  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath(QStringLiteral("clip_0001.mp4"));
  write(outside, "clip");
  const ClipFileCheck check = checked.remembering(countingCheck());
  check(context, outside, plan);
  check(context, outside, plan);
  EXPECT_EQ(probes, 4);
}
