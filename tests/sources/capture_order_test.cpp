/*
 * Checks that clips are ordered by when they were recorded, even after copying has given all files
 * the same modification date. The fixture writes small JSON texts under video names and a fake
 * ffprobe that prints them back, so each file states its own tags; one test uses the real tools
 * instead. Files are written first, then `giveAllTheSameModificationDate` levels their dates, then
 * discovery runs. The last test sorts project clips by stored dates, without any files.
 */
#include "sources/VideoDiscovery.h"

#include "settings/QStringPrinter.h"
#include "support/RecordingJobContext.h"
#include "support/TestMedia.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList namesOf(const std::vector<VideoFile> &videos) {
  QStringList names;
  for (const VideoFile &video : videos) {
    names.append(QFileInfo(video.path).fileName());
  }
  return names;
}

// Copied files: every one carries the same modification date, so only tags and names can order
// them.
void giveAllTheSameModificationDate(const QString &folder) {
  const QDateTime copied(QDate(2024, 1, 15), QTime(12, 0));
  for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files)) {
    QFile file(entry.absoluteFilePath());
    // `setFileTime` works only on an open file. `ReadWrite` keeps the content, which the fake
    // ffprobe still has to print.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(copied, QFileDevice::FileModificationTime));
  }
}

class CaptureOrderTest : public ::testing::Test {
protected:
  // A fake ffprobe whose answer is the probed file's content, so each file states its own tags.
  void SetUp() override {
    // The empty loop leaves the last argument in `last`, and that is where the probed file's path
    // is expected; `cat` then prints that file as the answer.
    fakeProbe_ = TestMedia::writeScript(tools_.filePath(QStringLiteral("ffprobe")),
                                        QStringLiteral("for last; do :; done\ncat \"$last\""));
  }

  // Writes the answer the fake ffprobe will give for this file. The tags are placed inside the
  // format object only if some are given; without them the key is absent altogether, as for a file
  // that never had tags.
  void video(const QString &name, const QString &formatTags = {}) const {
    QFile file(folder_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QString tags =
        formatTags.isEmpty() ? QString() : QStringLiteral(", \"tags\": {%1}").arg(formatTags);
    file.write(QStringLiteral("{\"streams\": [{\"codec_type\": \"video\", \"width\": 64, "
                              "\"height\": 48}], \"format\": {\"duration\": \"2.0\"%1}}")
                   .arg(tags)
                   .toUtf8());
  }

  std::vector<VideoFile> discover(SortMode sortMode, const QString &ffprobe) {
    return discoverVideos(context_, folder_.path(), sortMode, DuplicateClipSelection::first,
                          ffprobe, std::nullopt)
        .videos;
  }

  QTemporaryDir folder_;
  // Separate from `folder_`, so the script does not turn up in the folder being listed.
  QTemporaryDir tools_;
  QString fakeProbe_;
  RecordingJobContext context_;
};

MiravelProjectClip clip(const QString &name, const std::optional<QDateTime> &captured) {
  MiravelProjectClip clip;
  clip.id = QUuid::createUuid();
  // The path leads nowhere, so a date can only come from the clip's stored value or its name.
  clip.sourcePath = QStringLiteral("/nicht/vorhanden/") + name;
  clip.displayName = name;
  clip.captureDate = captured;
  return clip;
}

QStringList displayNames(const std::vector<MiravelProjectClip> &clips) {
  QStringList names;
  for (const MiravelProjectClip &clip : clips) {
    names.append(clip.displayName);
  }
  return names;
}

} // namespace

// The order is 1 January 2019 from a name, 1 June 2019 from the QuickTime key, then three equal
// tags of 1 May 2020. Those three come out as a, c, d although d was written before c.
TEST_F(CaptureOrderTest, CopiedFilesSortByTheirTagsAndNamesWithTiesInNameOrder) {
  video(QStringLiteral("a.mp4"), QStringLiteral("\"creation_time\": \"2020-05-01T08:00:00Z\""));
  video(QStringLiteral("b.mov"),
        QStringLiteral("\"com.apple.quicktime.creationdate\": \"2019-06-01T09:00:00+0200\""));
  video(QStringLiteral("IMG_20190101_120000.mp4"));
  video(QStringLiteral("d.mp4"), QStringLiteral("\"creation_time\": \"2020-05-01T08:00:00Z\""));
  video(QStringLiteral("c.mp4"), QStringLiteral("\"creation_time\": \"2020-05-01T08:00:00Z\""));
  // Has to come after the last write, because writing to a file renews its modification date.
  giveAllTheSameModificationDate(folder_.path());

  const std::vector<VideoFile> videos = discover(SortMode::captureDateAscending, fakeProbe_);

  EXPECT_EQ(namesOf(videos),
            (QStringList{"IMG_20190101_120000.mp4", "b.mov", "a.mp4", "c.mp4", "d.mp4"}));
  // 09:00 at +0200 is 07:00 UTC.
  EXPECT_EQ(videos[1].captureDate, QDateTime(QDate(2019, 6, 1), QTime(7, 0), Qt::UTC));
  // By name a.mp4 comes first, and by capture date it stands at index 2, so both sides speak of
  // the same file.
  EXPECT_EQ(discover(SortMode::filenameAscending, fakeProbe_)[0].captureDate, videos[2].captureDate)
      << "every order records the capture date";
}

// Only a clip whose date is the file's own modification date is named: a tag or a name is a date
// of the recording.
TEST_F(CaptureOrderTest, AClipDatedOnlyByItsModificationIsNamedInTheLog) {
  video(QStringLiteral("getaggt.mp4"),
        QStringLiteral("\"creation_time\": \"2020-05-01T08:00:00Z\""));
  video(QStringLiteral("IMG_20190101_120000.mp4"));
  video(QStringLiteral("kopie ohne datum.mp4"));
  giveAllTheSameModificationDate(folder_.path());

  // Sorted by name on purpose: the note about an unknown capture date does not depend on sorting
  // by it.
  discover(SortMode::filenameAscending, fakeProbe_);

  EXPECT_EQ(context_.messages().filter(QStringLiteral("Aufnahmedatum unbekannt")),
            QStringList{"Aufnahmedatum unbekannt, Änderungsdatum verwendet: kopie ohne datum.mp4"});
}

TEST_F(CaptureOrderTest, RealTagsAndNamesOrderCopiedVideos) {
  const QString ffprobe = TestMedia::toolPath(QStringLiteral("ffprobe"));
  // `ffprobe` reads the files and `ffmpeg` makes them, so the test is skipped if either is absent.
  if (ffprobe.isEmpty() || TestMedia::toolPath(QStringLiteral("ffmpeg")).isEmpty()) {
    GTEST_SKIP() << "ffmpeg and ffprobe are needed";
  }
  const auto tagged = [&](const QString &name, const QString &creationTime) {
    const QString path = folder_.filePath(name);
    TestMedia::runFFmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=0.5", "-c:v",
                          "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-metadata",
                          "creation_time=" + creationTime, path});
  };
  // The names run against the dates: "a zuletzt" is from 2021 and "b zuerst" from 2018, so sorting
  // by name would give a different order.
  tagged(QStringLiteral("a zuletzt.mp4"), QStringLiteral("2021-02-03T04:05:06Z"));
  tagged(QStringLiteral("b zuerst.mp4"), QStringLiteral("2018-02-03T04:05:06Z"));
  for (const QString &name :
       {QStringLiteral("VID-20200101-WA0001.mp4"), QStringLiteral("VID-20190312-WA0007.mp4")}) {
    TestMedia::makeVideo(folder_.filePath(name), 0.5, 64, 48, 10);
  }
  giveAllTheSameModificationDate(folder_.path());

  // Dates from tags and dates from names fall into one sequence: 2018 by tag, 2019 and 2020 by
  // name, 2021 by tag.
  EXPECT_EQ(namesOf(discover(SortMode::captureDateAscending, ffprobe)),
            (QStringList{"b zuerst.mp4", "VID-20190312-WA0007.mp4", "VID-20200101-WA0001.mp4",
                         "a zuletzt.mp4"}));
}

TEST(CaptureOrder, ProjectClipsSortByStoredDatesThenNames) {
  const QDateTime early(QDate(2019, 1, 1), QTime(10, 0), Qt::UTC);
  const QDateTime late(QDate(2022, 1, 1), QTime(10, 0), Qt::UTC);
  // Given out of order, with "spaet b" ahead of "spaet a" at the same date, so that keeping the
  // input order for ties would fail.
  const std::vector<MiravelProjectClip> clips{
      clip(QStringLiteral("spaet b.mp4"), late),
      clip(QStringLiteral("spaet a.mp4"), late),
      // An older project file has no date: the one in the name stands in for it.
      clip(QStringLiteral("IMG_20200601_080000.mp4"), std::nullopt),
      clip(QStringLiteral("frueh.mp4"), early),
  };
  EXPECT_EQ(displayNames(sortedProjectClips(clips, SortMode::captureDateAscending)),
            (QStringList{"frueh.mp4", "IMG_20200601_080000.mp4", "spaet a.mp4", "spaet b.mp4"}));
}
