/*
 * Turns the record of what a clip file was made from into JSON and back. Both file identities go
 * through one field list, visited by a writer or a reader, while the record's own keys stand once
 * in the encoder and once in the decoder and must be kept alike by hand. Decoding takes the outer
 * keys first, then the nested identities, and ends at the first failure with its text in `error`,
 * which must point to a string.
 */
#include "model/MadeClipRecord.h"

#include "settings/JsonFields.h"

namespace {

// Identity is deduced as const when writing and as mutable when reading.
template <typename Identity, typename Visit>
void visitIdentityFields(Identity &identity, Visit &&visit) {
  visit(QStringLiteral("sizeBytes"), identity.sizeBytes);
  visit(QStringLiteral("fingerprint"), identity.fingerprint);
}

QJsonObject encodeIdentity(const FileIdentity &identity) {
  QJsonObject object;
  visitIdentityFields(identity, JsonFieldWriter{object});
  return object;
}

std::optional<FileIdentity> decodeIdentity(const QJsonObject &object, const QString &location,
                                           QString *error) {
  JsonObjectReader reader(object, location);
  FileIdentity identity;
  visitIdentityFields(identity, JsonFieldReader{reader});
  if (!reader.ok()) {
    *error = reader.error();
    return std::nullopt;
  }
  return identity;
}

} // namespace

QJsonObject encodeMadeClipRecord(const MadeClipRecord &record) {
  QJsonObject object;
  object.insert(QStringLiteral("source"), encodeIdentity(record.source));
  writeJsonField(object, QStringLiteral("segmentStart"), record.segmentStart);
  writeJsonField(object, QStringLiteral("segmentLength"), record.segmentLength);
  object.insert(QStringLiteral("clipFile"), encodeIdentity(record.clipFile));
  return object;
}

std::optional<MadeClipRecord> decodeMadeClipRecord(const QJsonObject &object,
                                                   const QString &location, QString *error) {
  JsonObjectReader reader(object, location);
  MadeClipRecord record;
  QJsonObject source;
  QJsonObject clipFile;
  reader.read(QStringLiteral("source"), source);
  reader.read(QStringLiteral("segmentStart"), record.segmentStart);
  reader.read(QStringLiteral("segmentLength"), record.segmentLength);
  reader.read(QStringLiteral("clipFile"), clipFile);
  if (!reader.ok()) {
    *error = reader.error();
    return std::nullopt;
  }
  // With `location` " in Clip 3" the place named becomes " in der Quelle in Clip 3".
  const std::optional<FileIdentity> sourceIdentity =
      decodeIdentity(source, QStringLiteral(" in der Quelle") + location, error);
  // Skipped once the source has failed, so an empty result here covers both failures.
  const std::optional<FileIdentity> clipFileIdentity =
      sourceIdentity
          ? decodeIdentity(clipFile, QStringLiteral(" in der Clip-Datei") + location, error)
          : std::nullopt;
  if (!clipFileIdentity) {
    return std::nullopt;
  }
  record.source = *sourceIdentity;
  record.clipFile = *clipFileIdentity;
  return record;
}
