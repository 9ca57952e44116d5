#include "pipeline/PieceCache.h"

#include "settings/QStringPrinter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PieceCacheTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }

  QString path(const QString &name) const { return folder.filePath(name); }

  // A piece file of `bytes`, as a join leaves it.
  QString piece(const QString &name, const QByteArray &bytes) const {
    QFile file(path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return name;
  }

  void append(const QString &name, const QByteArray &bytes) const {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
  }

  QStringList recorded() const {
    QStringList names = PieceCache(folder.path()).fileNames();
    names.sort();
    return names;
  }

  QTemporaryDir folder;
  const QJsonObject first = pieceRecipe({QStringLiteral("-vf"), QStringLiteral("a")}, {});
  const QJsonObject second = pieceRecipe({QStringLiteral("-vf"), QStringLiteral("b")}, {});
};

} // namespace

// A render that stops in the middle of a journal line (a crash, a power cut) keeps every piece
// whose line was complete; the cut line is left out and the pieces after the next save stay too.
TEST_F(PieceCacheTest, ALineCutShortByACrashCostsOnlyItsOwnPiece) {
  {
    PieceCache cache(folder.path());
    cache.recordInJournal(piece(QStringLiteral("xfade_0001.mp4"), "one"), first);
    cache.recordInJournal(piece(QStringLiteral("xfade_0002.mp4"), "two"), second);
  }
  append(PieceCache::journalFileName(), QByteArrayLiteral("{\"name\":\"xfade_0003.mp4\",\"reci"));
  piece(QStringLiteral("xfade_0003.mp4"), "three");

  const PieceCache reread(folder.path());
  EXPECT_EQ(reread.find(first), QStringLiteral("xfade_0001.mp4"));
  EXPECT_EQ(reread.find(second), QStringLiteral("xfade_0002.mp4"));
  EXPECT_EQ(recorded(),
            (QStringList{QStringLiteral("xfade_0001.mp4"), QStringLiteral("xfade_0002.mp4")}));

  // The next save folds the journal into the record and starts a new journal.
  reread.save();
  EXPECT_FALSE(QFile::exists(path(PieceCache::journalFileName())));
  EXPECT_EQ(recorded(),
            (QStringList{QStringLiteral("xfade_0001.mp4"), QStringLiteral("xfade_0002.mp4")}));
}

// The record as earlier versions wrote it, without any journal, still names its pieces; a journal
// beside it adds to it, and a piece made again since is known by its newer line.
TEST_F(PieceCacheTest, AnEarlierRecordIsReadAndTheJournalGoesOnFromIt) {
  piece(QStringLiteral("xfade_0001.mp4"), "one");
  const QFileInfo made(path(QStringLiteral("xfade_0001.mp4")));
  {
    QFile record(path(PieceCache::recordFileName()));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(
        QJsonDocument(
            QJsonObject{{QStringLiteral("pieces"),
                         QJsonObject{{QStringLiteral("xfade_0001.mp4"),
                                      QJsonObject{{QStringLiteral("recipe"), first},
                                                  {QStringLiteral("size"), 3},
                                                  {QStringLiteral("modified"),
                                                   made.lastModified().toMSecsSinceEpoch()}}}}}})
            .toJson());
  }
  EXPECT_EQ(PieceCache(folder.path()).find(first), QStringLiteral("xfade_0001.mp4"));

  {
    PieceCache cache(folder.path());
    cache.recordInJournal(piece(QStringLiteral("xfade_0001.mp4"), "one again"), second);
  }
  const PieceCache reread(folder.path());
  EXPECT_EQ(reread.find(second), QStringLiteral("xfade_0001.mp4"));
  EXPECT_EQ(reread.find(first), std::nullopt);

  reread.discardStoredRecord();
  EXPECT_EQ(recorded(), QStringList());
}

// The journal is data: a line naming a file outside the folder or a hidden one is left out.
TEST_F(PieceCacheTest, AJournalLineNamingAnotherFileIsLeftOut) {
  piece(QStringLiteral(".hidden.mp4"), "x");
  for (const QString &name :
       {QStringLiteral("../film.mp4"), QStringLiteral(".hidden.mp4"), QStringLiteral("")}) {
    append(PieceCache::journalFileName(),
           QJsonDocument(QJsonObject{{QStringLiteral("name"), name},
                                     {QStringLiteral("recipe"), first},
                                     {QStringLiteral("size"), 1},
                                     {QStringLiteral("modified"), 0}})
                   .toJson(QJsonDocument::Compact) +
               '\n');
  }
  EXPECT_EQ(recorded(), QStringList());
}
