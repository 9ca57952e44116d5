/*
 * Keeps a map from piece file name to recipe, size and modification time, plus an index from
 * recipe to names, and stores the map on disk. Loading, recording and journaling all add entries
 * through remember, which with forget keeps the map and the index in step. A lookup goes through
 * the index first and then compares the candidate's file with its entry. Memory and disk are
 * separate: a recorded piece reaches the disk only through the journal or a save.
 */
#include "pipeline/PieceCache.h"

#include "job/AtomicFile.h"
#include "tools/MiravelError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Raised whenever the meaning of a recipe changes, so that older records are not trusted.
// Version 2 names inputs by their names in the cache folder instead of their absolute paths.
constexpr int recipeVersion = 2;

// A piece's inputs are clips and pieces of the same cache folder, so their names inside it say
// which they are; a folder moved as a whole keeps its names, sizes and modification times.
QJsonObject fileIdentity(const QString &path) {
  // Contents are not read: a file rewritten with the same size and the same millisecond of
  // modification counts as the same input.
  const QFileInfo info(path);
  return {{QStringLiteral("name"), info.fileName()},
          {QStringLiteral("size"), info.size()},
          {QStringLiteral("modified"), info.lastModified().toMSecsSinceEpoch()}};
}

// QJsonObject keeps its keys sorted, so equal recipes give equal bytes whether they were just
// built or read back from disk.
QByteArray recipeKey(const QJsonObject &recipe) {
  return QJsonDocument(recipe).toJson(QJsonDocument::Compact);
}

// Only plain names inside the folder: the record must not point at other files.
bool isPlainName(const QString &name) {
  // The test on the first character also rules out "." and "..".
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.'));
}

} // namespace

QJsonObject pieceRecipe(const QStringList &shapingArguments, const QStringList &inputFiles) {
  QJsonArray inputs;
  // The array keeps the order of the inputs, so the same two clips joined the other way round make
  // a different recipe.
  for (const QString &input : inputFiles) {
    inputs.append(fileIdentity(input));
  }
  return {{QStringLiteral("version"), recipeVersion},
          {QStringLiteral("arguments"), QJsonArray::fromStringList(shapingArguments)},
          {QStringLiteral("inputs"), inputs}};
}

PieceCache::PieceCache(QString folder) : folder_(std::move(folder)) {
  QFile file(QDir(folder_).filePath(recordFileName()));
  if (file.open(QIODevice::ReadOnly)) {
    const QJsonObject pieces =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("pieces")).toObject();
    for (auto piece = pieces.begin(); piece != pieces.end(); ++piece) {
      const QJsonObject entry = piece.value().toObject();
      if (isPlainName(piece.key())) {
        // A size that is missing or not a whole number becomes -1, which no file has, so the entry
        // is listed but never found.
        remember(piece.key(), Entry{entry.value(QStringLiteral("recipe")).toObject(),
                                    entry.value(QStringLiteral("size")).toInteger(-1),
                                    entry.value(QStringLiteral("modified")).toInteger(-1)});
      }
    }
  }
  // Needed even without a record: pieces journaled before the first save are named nowhere else.
  readJournal();
}

void PieceCache::readJournal() {
  QFile file(QDir(folder_).filePath(journalFileName()));
  if (!file.open(QIODevice::ReadOnly)) {
    return;
  }
  // Later lines name the later state of a piece.
  for (const QByteArray &line : file.readAll().split('\n')) {
    QJsonParseError error;
    const QJsonObject entry = QJsonDocument::fromJson(line, &error).object();
    const QString name = entry.value(QStringLiteral("name")).toString();
    // The journal ends in a newline, so the split yields an empty last line, which fails to parse
    // and is skipped here. Valid JSON that is not an object has no name and is skipped too.
    if (error.error != QJsonParseError::NoError || !isPlainName(name)) {
      continue;
    }
    remember(name, Entry{entry.value(QStringLiteral("recipe")).toObject(),
                         entry.value(QStringLiteral("size")).toInteger(-1),
                         entry.value(QStringLiteral("modified")).toInteger(-1)});
  }
}

void PieceCache::remember(const QString &fileName, const Entry &entry) {
  // Without this, a piece made again by another recipe would keep its name under the old recipe's
  // key as well, and a lookup of the old recipe would return the new picture, since its file
  // matches the new entry.
  forget(fileName);
  entries_[fileName] = entry;
  namesByRecipe_.emplace(recipeKey(entry.recipe), fileName);
}

bool PieceCache::intact(const QString &fileName, const Entry &entry) const {
  const QFileInfo info(QDir(folder_).filePath(fileName));
  // A link is never a piece of this cache, whatever it points to.
  return info.isFile() && !info.isSymLink() && info.size() == entry.size &&
         info.lastModified().toMSecsSinceEpoch() == entry.modifiedMs;
}

std::optional<QString> PieceCache::find(const QJsonObject &recipe) const {
  // Of several pieces with one recipe the first by name, as a look through all of them finds.
  std::optional<QString> found;
  const auto [first, last] = namesByRecipe_.equal_range(recipeKey(recipe));
  for (auto candidate = first; candidate != last; ++candidate) {
    const QString &name = candidate->second;
    // The name is compared first, so that a candidate that cannot win costs no look at the disk:
    // once "a" is found, "b" is not checked.
    if ((!found || name < *found) && intact(name, entries_.at(name))) {
      found = name;
    }
  }
  return found;
}

void PieceCache::record(const QString &fileName, const QJsonObject &recipe) {
  // Size and time are taken now, so the file must be finished: a later write to it makes the piece
  // fail the intact check.
  const QFileInfo info(QDir(folder_).filePath(fileName));
  remember(fileName, Entry{recipe, info.size(), info.lastModified().toMSecsSinceEpoch()});
}

void PieceCache::recordInJournal(const QString &fileName, const QJsonObject &recipe) {
  record(fileName, recipe);
  const Entry &entry = entries_.at(fileName);
  // Compact JSON escapes line breaks inside strings, so an entry stays on one line, as the
  // reader's split needs.
  const QByteArray line = QJsonDocument(QJsonObject{{QStringLiteral("name"), fileName},
                                                    {QStringLiteral("recipe"), entry.recipe},
                                                    {QStringLiteral("size"), entry.size},
                                                    {QStringLiteral("modified"), entry.modifiedMs}})
                              .toJson(QJsonDocument::Compact) +
                          '\n';
  QFile journal(QDir(folder_).filePath(journalFileName()));
  // The flush hands Qt's buffer to the system here, so that a full drive raises the error below
  // instead of passing unnoticed when the file closes.
  if (!journal.open(QIODevice::WriteOnly | QIODevice::Append) ||
      journal.write(line) != line.size() || !journal.flush()) {
    throw FileSystemError(
        QStringLiteral("Die Liste der fertigen Übergänge %1 konnte nicht ergänzt werden (%2).")
            .arg(QDir::toNativeSeparators(journal.fileName()), journal.errorString()));
  }
}

void PieceCache::forget(const QString &fileName) {
  const auto entry = entries_.find(fileName);
  if (entry == entries_.end()) {
    return;
  }
  // Pieces may share a recipe, so only the pair with this name is removed; erasing by key would
  // hide the others from lookups. The entry itself goes last because its recipe supplies the key.
  const auto [first, last] = namesByRecipe_.equal_range(recipeKey(entry->second.recipe));
  for (auto candidate = first; candidate != last; ++candidate) {
    if (candidate->second == fileName) {
      namesByRecipe_.erase(candidate);
      break;
    }
  }
  entries_.erase(entry);
}

// Sorted by name, and including pieces whose files have since changed or gone, as nothing is
// checked on disk.
QStringList PieceCache::fileNames() const {
  QStringList names;
  for (const auto &[name, entry] : entries_) {
    names.append(name);
  }
  return names;
}

// The entries in memory stay, so lookups go on working and a later save writes them out again.
void PieceCache::discardStoredRecord() const {
  QFile::remove(QDir(folder_).filePath(recordFileName()));
  QFile::remove(QDir(folder_).filePath(journalFileName()));
}

void PieceCache::save() const {
  QJsonObject pieces;
  for (const auto &[name, entry] : entries_) {
    pieces.insert(name, QJsonObject{{QStringLiteral("recipe"), entry.recipe},
                                    {QStringLiteral("size"), entry.size},
                                    {QStringLiteral("modified"), entry.modifiedMs}});
  }
  writeFileAtomically(QDir(folder_).filePath(recordFileName()),
                      QJsonDocument(QJsonObject{{QStringLiteral("pieces"), pieces}})
                          .toJson(QJsonDocument::Indented),
                      QStringLiteral("Xfade Verbinden"), Durability::handedToSystem);
  // Reached only when the write above has not thrown; removed earlier, the journal would take with
  // it the pieces that it alone names.
  QFile::remove(QDir(folder_).filePath(journalFileName()));
}

QString PieceCache::recordFileName() {
  return QStringLiteral("xfade_pieces.json");
}

QString PieceCache::journalFileName() {
  return QStringLiteral("xfade_pieces.journal");
}
