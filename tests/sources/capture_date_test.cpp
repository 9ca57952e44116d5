/*
 * Checks which moment counts as the capture date of a video or photo. Evidence is tried in a fixed
 * order: the QuickTime key, the creation time tag, a date in the file name, and last the
 * modification date; a source that cannot be read is passed over. Each result carries the source
 * it came from, so the table checks both. Tag times are expected in UTC or with their own zone,
 * times from file names in the machine's local zone.
 */
#include "sources/CaptureDate.h"
#include "sources/VideoDiscovery.h"

#include "settings/QStringPrinter.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// For expected values from tags, which name a zone or count as UTC without one.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Without a zone argument `QDateTime` uses the machine's local time, as expected for file names,
// which carry no zone. The expectations therefore hold in whatever zone the tests run.
QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// One row of evidence and the expected answer. `std::nullopt` means the tag is absent, an empty or
// odd text means it is present but unreadable; both must lead on to the next source.
struct EvidenceCase {
  const char *label;
  std::optional<QString> quickTime;
  std::optional<QString> creationTime;
  QString fileName;
  QDateTime modified;
  QDateTime expectedMoment;
  CaptureDateSource expectedSource;
};

} // namespace

TEST(CaptureDate, TakesTheFirstSourceThatGivesADate) {
  // Differs from the dates in the tags and names, so a result that wrongly fell back to the
  // modification date cannot match by chance.
  const QDateTime modified = local(2024, 6, 1, 9, 30);
  const std::vector<EvidenceCase> cases{
      {"QuickTime key with its zone", QStringLiteral("2019-03-12T19:04:55+0100"),
       QStringLiteral("2019-03-12T18:04:55.000000Z"), QStringLiteral("clip.mov"), modified,
       utc(2019, 3, 12, 18, 4, 55), CaptureDateSource::quickTimeCreationDate},
      {"QuickTime key with a colon in its zone", QStringLiteral("2019-03-12T23:30:00-05:00"),
       std::nullopt, QStringLiteral("clip.mov"), modified, utc(2019, 3, 13, 4, 30),
       CaptureDateSource::quickTimeCreationDate},
      {"creation time with microseconds", std::nullopt,
       QStringLiteral("2019-03-12T18:04:55.000000Z"), QStringLiteral("clip.mp4"), modified,
       utc(2019, 3, 12, 18, 4, 55), CaptureDateSource::creationTimeTag},
      {"creation time without a zone counts as UTC", std::nullopt,
       QStringLiteral("2020-01-02T03:04:05"), QStringLiteral("clip.mp4"), modified,
       utc(2020, 1, 2, 3, 4, 5), CaptureDateSource::creationTimeTag},
      {"the tag wins over a name that says otherwise", std::nullopt,
       QStringLiteral("2021-07-01T10:00:00.000000Z"), QStringLiteral("IMG_20190312_180455.mp4"),
       modified, utc(2021, 7, 1, 10), CaptureDateSource::creationTimeTag},
      {"an unreadable QuickTime key is passed over", QStringLiteral("gestern"),
       QStringLiteral("2021-07-01T10:00:00Z"), QStringLiteral("clip.mov"), modified,
       utc(2021, 7, 1, 10), CaptureDateSource::creationTimeTag},
      {"an unreadable tag falls back to the name", std::nullopt, QStringLiteral(""),
       QStringLiteral("IMG_20190312_180455.jpg"), modified, local(2019, 3, 12, 18, 4, 55),
       CaptureDateSource::fileName},
      {"camera name", std::nullopt, std::nullopt, QStringLiteral("IMG_20190312_180455.mp4"),
       modified, local(2019, 3, 12, 18, 4, 55), CaptureDateSource::fileName},
      {"messenger name: a day only", std::nullopt, std::nullopt,
       QStringLiteral("VID-20190312-WA0007.mp4"), modified, local(2019, 3, 12),
       CaptureDateSource::fileName},
      {"Pixel name with milliseconds", std::nullopt, std::nullopt,
       QStringLiteral("PXL_20190312_180455123.mp4"), modified, local(2019, 3, 12, 18, 4, 55),
       CaptureDateSource::fileName},
      {"upload name with dots in the time", std::nullopt, std::nullopt,
       QStringLiteral("2019-03-12 18.04.55.mov"), modified, local(2019, 3, 12, 18, 4, 55),
       CaptureDateSource::fileName},
      {"bare date and time", std::nullopt, std::nullopt, QStringLiteral("20190312_180455.mp4"),
       modified, local(2019, 3, 12, 18, 4, 55), CaptureDateSource::fileName},
      {"a name without a date", std::nullopt, std::nullopt,
       QStringLiteral("Baby 118 Wochen alt 01.MOV"), modified, modified,
       CaptureDateSource::modificationDate},
      {"digits that are no valid date", std::nullopt, std::nullopt,
       QStringLiteral("clip 20191345.mp4"), modified, modified,
       CaptureDateSource::modificationDate},
      {"nine digits are a counter, not a date", std::nullopt, std::nullopt,
       QStringLiteral("DSC201903121.mp4"), modified, modified, CaptureDateSource::modificationDate},
      {"nothing at all", std::nullopt, std::nullopt, QStringLiteral("clip.mp4"), QDateTime(),
       distantPast(), CaptureDateSource::modificationDate},
  };
  for (const EvidenceCase &entry : cases) {
    SCOPED_TRACE(entry.label);
    const CaptureDate found =
        captureDate({entry.quickTime, entry.creationTime, entry.fileName, entry.modified});
    // `QDateTime` compares the instants and not the zones: 19:04:55+0100 equals 18:04:55 UTC, and
    // 23:30 at -05:00 equals 04:30 UTC on the next day.
    EXPECT_EQ(found.moment, entry.expectedMoment)
        << found.moment.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(found.source, entry.expectedSource);
  }
}

TEST(CaptureDate, TheDayOfAZonedMomentIsTheDayWhereItWasTaken) {
  // 23:30 in New York is already the next day in UTC; the caption must show the local day.
  const std::optional<QDateTime> evening =
      parseTagDateTime(QStringLiteral("2019-03-12T23:30:00-0500"));
  ASSERT_TRUE(evening);
  // The moment keeps the offset it was written with. As an instant it is 04:30 UTC on 13 March,
  // but the day asked for is still the 12th.
  EXPECT_EQ(captureDay(*evening), QDate(2019, 3, 12));
  const QDateTime inUtc = utc(2019, 3, 13, 4, 30);
  // A moment in UTC says nothing about the place, so its day is taken in the machine's zone. The
  // expectation is computed, since the 12th and the 13th are both possible depending on that zone.
  EXPECT_EQ(captureDay(inUtc), inUtc.toLocalTime().date());
  EXPECT_EQ(captureDay(local(2020, 2, 29, 23, 59)), QDate(2020, 2, 29));
}

TEST(CaptureDate, AFileWithoutTagsFallsBackToItsNameThenItsModificationDate) {
  QTemporaryDir folder;
  const QString named = folder.filePath(QStringLiteral("VID-20190312-WA0007.mp4"));
  const QString plain = folder.filePath(QStringLiteral("clip.mp4"));
  // The files stay empty; the name and the modification date are the only evidence they can offer.
  for (const QString &path : {named, plain}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(captureDateOfFile(named, std::nullopt).moment, local(2019, 3, 12));
  // The file was created just now, so the expected date is read from the file itself instead of
  // being written down.
  EXPECT_EQ(captureDateOfFile(plain, std::nullopt).moment, modificationDate(plain));

  MediaFacts tagged;
  tagged.creationTimeTag = QStringLiteral("2018-05-06T07:08:09.000000Z");
  // The same file as above, dated 2019 by its name, now takes 2018 from the tag.
  EXPECT_EQ(captureDateOfFile(named, tagged),
            (CaptureDate{utc(2018, 5, 6, 7, 8, 9), CaptureDateSource::creationTimeTag}));
}
