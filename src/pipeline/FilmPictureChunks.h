#pragma once

#include "job/JobContext.h"
#include "model/MadeClipRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

// A long film's picture is joined from chunk files, each the stream copy of a run of its pieces:
// the final join then opens a few chunk files instead of every piece (the concat demuxer costs
// about 15 ms per file it opens), the chunks are made side by side, and a chunk whose pieces are
// unchanged is kept from the last join in the same folder.

// Where the runs of pieces end (one past their last piece), in order, the last at
// `identities.size()`. A run ends after a piece whose identity's hash is a multiple of
// `typicalPieces`, or after twice as many pieces, so that a piece changed, added or removed
// changes only the run it is in (and, at most, the one after it), however many pieces come after.
std::vector<std::size_t> pictureChunkEnds(const std::vector<FileIdentity> &identities,
                                          std::size_t typicalPieces);

// The record kept beside a chunk file: its pieces' identities in order and its own.
QByteArray pictureChunkRecord(const std::vector<FileIdentity> &pieces,
                              const FileIdentity &chunkFile);

// The chunk files whose join is the join of `pieces`, made in `folder` side by side or reused
// where a chunk's record names exactly its pieces and itself as they are now; chunk files of
// earlier joins that are not used are removed. A film of too few pieces for chunks to pay is
// returned as it is. Fails with ffmpegFailed naming `stepName`, FileSystemError or the
// cancellation error; a chunk that failed leaves no file nor record.
QStringList joinedPictureChunks(JobContext &context, const QString &ffmpeg,
                                const QStringList &pieces, const QString &folder,
                                const QString &stepName);
