#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

// What a join piece was made from: the ffmpeg arguments that shape it (filters, encoder) and the
// identity of each input file of the cache folder (name, size, modification time). Two pieces with
// equal recipes are the same picture.
QJsonObject pieceRecipe(const QStringList &shapingArguments, const QStringList &inputFiles);

// The join pieces kept in a render cache folder, recorded in a file beside them. A piece is
// reused only while its file is the one recorded (same size and modification time) and its recipe
// is unchanged, so a re-render rebuilds exactly the pieces whose clips or settings changed.
// Pieces finished one by one go to a journal beside the record, one line each, which the next
// save folds into the record: rewriting the whole record after every piece would cost time
// growing with the film for each piece.
class PieceCache {
public:
  // Reads the record in `folder` and then its journal; a missing or unreadable record means an
  // empty cache, and a journal line that cannot be read (the last, cut short by a crash) is left
  // out.
  explicit PieceCache(QString folder);

  // The recorded, intact piece file (name in the folder) made by `recipe`, if any.
  std::optional<QString> find(const QJsonObject &recipe) const;
  // Remembers the piece now in `fileName` as made by `recipe`.
  void record(const QString &fileName, const QJsonObject &recipe);
  // Records the piece like `record` and appends it to the journal without waiting for the disk.
  // Raises FileSystemError when the line cannot be written; the piece then stays recorded in
  // memory and enters the record with the next save.
  void recordInJournal(const QString &fileName, const QJsonObject &recipe);
  void forget(const QString &fileName);
  // Names of all recorded pieces.
  QStringList fileNames() const;

  // Removes the record and its journal from disk, so that files changed from here on are never
  // taken for the recorded ones should the work stop half-way.
  void discardStoredRecord() const;
  // Writes the record without waiting for the disk and then removes the journal it now holds: a
  // record lost in a crash only costs the pieces' making again. Raises FileSystemError, or
  // diskFull when the drive is full; the journal then stays.
  void save() const;

  static QString recordFileName();
  static QString journalFileName();

private:
  struct Entry {
    QJsonObject recipe;
    qint64 size = 0;
    qint64 modifiedMs = 0;
  };
  bool intact(const QString &fileName, const Entry &entry) const;
  void readJournal();
  void remember(const QString &fileName, const Entry &entry);

  QString folder_;
  std::map<QString, Entry> entries_;
  // The recorded pieces by their recipe in its compact form: a film's join looks up every piece,
  // and comparing each with every recorded one would cost time growing with the square of the
  // film.
  std::multimap<QByteArray, QString> namesByRecipe_;
};
