/*
 * Groups a long film's pieces into runs and copies each run into one intermediate file, or keeps
 * the file from an earlier join. Control passes from the pieces' identities to the run ends, the
 * chunk names, the reuse check and the parallel copies, and finally to clearing unused files. The
 * record beside a chunk is the proof that it is whole, so it is deleted before a copy and written
 * after it. Names and run ends depend on the pieces' identities, not on their paths.
 */
#include "pipeline/FilmPictureChunks.h"

#include "job/AtomicFile.h"
#include "job/FileIdentityReading.h"
#include "pipeline/ClipJoining.h"
#include "pipeline/ParallelSteps.h"
#include "tools/MiravelError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <set>

namespace {

// Pieces in one chunk, typically: few enough that a changed piece costs a short copy, many enough
// that the final join opens few files.
constexpr std::size_t typicalPiecesPerChunk = 64;

const QString chunkPrefix = QStringLiteral("bild_teil_");

// Both the run ends and the records are built from this line, so changing its format moves the
// ends and makes existing records useless.
QByteArray identityLine(const FileIdentity &identity) {
  return QByteArray::number(qint64(identity.sizeBytes)) + ' ' + identity.fingerprint.toUtf8() +
         '\n';
}

QByteArray digest(const QByteArray &bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// An unreadable record gives none, which the reuse check treats as a chunk to be made again.
std::optional<QByteArray> readRecord(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  return file.readAll();
}

// One chunk of the join: its pieces and where its file and record go.
struct PictureChunk {
  QStringList pieces;
  // Same order and length as the pieces.
  std::vector<FileIdentity> identities;
  QString file;
  QString recordFile;
  QString listFile;
};

// Rebuilds the record from the present state and compares it byte for byte, so a changed piece, a
// changed chunk file or a missing record each rule out reuse.
bool reusable(const PictureChunk &chunk) {
  const std::optional<FileIdentity> made = readFileIdentity(chunk.file);
  const std::optional<QByteArray> record = readRecord(chunk.recordFile);
  return made && record && *record == pictureChunkRecord(chunk.identities, *made);
}

} // namespace

std::vector<std::size_t> pictureChunkEnds(const std::vector<FileIdentity> &identities,
                                          std::size_t typicalPieces) {
  std::vector<std::size_t> ends;
  std::size_t start = 0;
  for (std::size_t i = 0; i < identities.size(); ++i) {
    const QByteArray hash =
        QCryptographicHash::hash(identityLine(identities[i]), QCryptographicHash::Sha256);
    // The first four hash bytes form a big-endian number; quint8 comes first so that a negative
    // char is not sign-extended. Bytes 0, 0, 1, 64 give 320, a multiple of 64, and end the run.
    const quint32 value = (quint32(quint8(hash[0])) << 24) | (quint32(quint8(hash[1])) << 16) |
                          (quint32(quint8(hash[2])) << 8) | quint32(quint8(hash[3]));
    // typicalPieces must not be zero. The length counts piece i itself: with 64 and a run starting
    // at 10, the run is cut at i = 137, after 128 pieces.
    if (value % typicalPieces == 0 || i + 1 - start == 2 * typicalPieces) {
      ends.push_back(i + 1);
      start = i + 1;
    }
  }
  // Closes the leftover run. If the last piece already ended one, or there are no pieces, nothing
  // is added, so no run is empty.
  if (start < identities.size()) {
    ends.push_back(identities.size());
  }
  return ends;
}

QByteArray pictureChunkRecord(const std::vector<FileIdentity> &pieces,
                              const FileIdentity &chunkFile) {
  QByteArray record = "miravel-bildteil 1\n" + identityLine(chunkFile);
  for (const FileIdentity &piece : pieces) {
    record += identityLine(piece);
  }
  return record;
}

QStringList joinedPictureChunks(JobContext &context, const QString &ffmpeg,
                                const QStringList &pieces, const QString &folder,
                                const QString &stepName) {
  // With 64 as the typical size, up to 128 pieces are passed through; from 129 on the length limit
  // guarantees at least two chunks.
  if (std::size_t(pieces.size()) <= 2 * typicalPiecesPerChunk) {
    return pieces;
  }
  std::vector<FileIdentity> identities;
  for (const QString &piece : pieces) {
    const std::optional<FileIdentity> identity = readFileIdentity(piece);
    if (!identity) {
      throw FileSystemError(
          QStringLiteral("Ein Teil des Films kann nicht gelesen werden: %1").arg(piece));
    }
    identities.push_back(*identity);
  }
  const QDir dir(folder);
  // The chunks to make, each once: runs of the same pieces share one chunk file.
  std::vector<PictureChunk> chunks;
  std::set<QString> plannedFiles;
  QStringList files;
  std::size_t start = 0;
  for (const std::size_t end : pictureChunkEnds(identities, typicalPiecesPerChunk)) {
    PictureChunk chunk;
    chunk.pieces = pieces.mid(qsizetype(start), qsizetype(end - start));
    chunk.identities.assign(identities.begin() + std::ptrdiff_t(start),
                            identities.begin() + std::ptrdiff_t(end));
    // Named by its pieces, so that the same run of pieces finds its chunk wherever it now lies.
    const QString name =
        chunkPrefix +
        QString::fromLatin1(digest(pictureChunkRecord(chunk.identities, {})).left(20));
    // The name hashes a record with an empty chunk identity, since the chunk's own identity is
    // unknown until it has been made.
    chunk.file = dir.filePath(name + QStringLiteral(".mp4"));
    chunk.recordFile = dir.filePath(name + QStringLiteral(".txt"));
    chunk.listFile = dir.filePath(name + QStringLiteral(".liste"));
    files << chunk.file;
    // The returned list keeps repeated runs in film order, while only the first is planned;
    // otherwise two steps would write the same file.
    if (plannedFiles.insert(chunk.file).second) {
      chunks.push_back(std::move(chunk));
    }
    start = end;
  }

  std::vector<ParallelStep> steps;
  // Entry s belongs to step s. The pointers, like the references held by the finish callbacks,
  // stay valid because chunks no longer changes.
  std::vector<const PictureChunk *> made;
  for (const PictureChunk &chunk : chunks) {
    if (reusable(chunk)) {
      continue;
    }
    // The record goes first, so that a chunk stopped half-way is never taken for a whole one.
    QFile::remove(chunk.recordFile);
    writeFileAtomically(chunk.listFile, concatListText(chunk.pieces).toUtf8(), stepName,
                        Durability::handedToSystem);
    ParallelStep step;
    step.arguments = quietChildArguments() + QStringList{QStringLiteral("-copyts")} +
                     concatInputArguments(chunk.listFile) +
                     QStringList{QStringLiteral("-map"),
                                 QStringLiteral("0:v:0"),
                                 QStringLiteral("-c"),
                                 QStringLiteral("copy"),
                                 QStringLiteral("-f"),
                                 QStringLiteral("mp4"),
                                 chunk.file};
    step.stepName = stepName;
    // Has to run after the copy, as it records the identity of the finished file.
    step.finish = [&chunk, stepName] {
      const std::optional<FileIdentity> identity = readFileIdentity(chunk.file);
      if (!identity) {
        throw FileSystemError(
            QStringLiteral("Ein Teil des Films kann nicht gelesen werden: %1").arg(chunk.file));
      }
      writeFileAtomically(chunk.recordFile, pictureChunkRecord(chunk.identities, *identity),
                          stepName, Durability::handedToSystem);
    };
    steps.push_back(std::move(step));
    made.push_back(&chunk);
  }
  context.appendLog(QStringLiteral("Bild in %1 Teilen verbunden, davon %2 neu")
                        .arg(chunks.size())
                        .arg(steps.size()));
  std::vector<bool> succeeded;
  try {
    runStepsInParallel(context, ffmpeg, steps, context.scheduler().slotCount(), succeeded);
  } catch (...) {
    for (std::size_t s = 0; s < made.size(); ++s) {
      context.removeTemporaryFile(made[s]->listFile);
      // The list of results may be shorter than the steps, and a step without an entry counts as
      // failed. Chunks that succeeded keep file and record for the next join.
      if (s >= succeeded.size() || !succeeded[s]) {
        context.removeTemporaryFile(made[s]->recordFile);
        context.removeTemporaryFile(made[s]->file);
      }
    }
    throw;
  }

  std::set<QString> used;
  for (const PictureChunk &chunk : chunks) {
    context.removeTemporaryFile(chunk.listFile);
    // Bare names, because entryList returns names without the folder.
    used.insert(QFileInfo(chunk.file).fileName());
    used.insert(QFileInfo(chunk.recordFile).fileName());
  }
  // Reached only after every step succeeded. It removes whatever carries the prefix and is not in
  // use, stray list files included, so two films must not share a folder.
  for (const QString &old : dir.entryList({chunkPrefix + QLatin1Char('*')}, QDir::Files)) {
    if (!used.contains(old)) {
      context.removeTemporaryFile(dir.filePath(old));
    }
  }
  return files;
}
