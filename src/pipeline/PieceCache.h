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

// The join pieces kept in a render cache folder, recorded in a small file beside them. A piece is
// reused only while its file is the one recorded (same size and modification time) and its recipe
// is unchanged, so a re-render rebuilds exactly the pieces whose clips or settings changed.
class PieceCache {
public:
  // Reads the record in `folder`; a missing or unreadable record means an empty cache.
  explicit PieceCache(QString folder);

  // The recorded, intact piece file (name in the folder) made by `recipe`, if any.
  std::optional<QString> find(const QJsonObject &recipe) const;
  // Remembers the piece now in `fileName` as made by `recipe`.
  void record(const QString &fileName, const QJsonObject &recipe);
  void forget(const QString &fileName);
  // Names of all recorded pieces.
  QStringList fileNames() const;

  // Removes the record from disk, so that files changed from here on are never taken for the
  // recorded ones should the work stop half-way.
  void discardStoredRecord() const;
  // Writes the record without waiting for the disk: a record lost in a crash only costs the
  // pieces' making again. Raises FileSystemError, or diskFull when the drive is full.
  void save() const;

  static QString recordFileName();

private:
  struct Entry {
    QJsonObject recipe;
    qint64 size = 0;
    qint64 modifiedMs = 0;
  };
  bool intact(const QString &fileName, const Entry &entry) const;

  QString folder_;
  std::map<QString, Entry> entries_;
};
