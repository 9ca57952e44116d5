#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

// One recording of a clip's duplicate group.
struct MiravelClipVariant {
  QUuid id;
  QString sourcePath;
  QString displayName;
  double duration = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::optional<std::int64_t> ageWeeks;
  // When the take was recorded; absent in files of older versions.
  std::optional<QDateTime> captureDate = std::nullopt;

  friend bool operator==(const MiravelClipVariant &, const MiravelClipVariant &) = default;
};

// One clip of the film: its source, its segment window and its normalised file.
struct MiravelProjectClip {
  QUuid id;
  std::int64_t index = 0;
  QString sourcePath;
  QString displayName;
  double duration = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::optional<std::int64_t> ageWeeks;
  double segmentStart = 0;
  double segmentLength = 0;
  QString normalizedClipPath;
  bool needsRender = true;
  std::optional<std::vector<MiravelClipVariant>> variants;
  // When the source was recorded; absent in files of older versions.
  std::optional<QDateTime> captureDate = std::nullopt;
  // The clip number burnt into the clip file (key "burntInClipNumber"); absent when the file shows
  // none and in files of older versions.
  std::optional<std::int64_t> burntInClipNumber = std::nullopt;

  friend bool operator==(const MiravelProjectClip &, const MiravelProjectClip &) = default;
};

// What a video render leaves behind for review: the clips in film order and where they lie.
struct MiravelProject {
  QString outputFilePath;
  QString cacheDirectoryPath;
  std::int64_t targetWidth = 0;
  std::int64_t targetHeight = 0;
  std::vector<MiravelProjectClip> clips;
  // The settings the clip files were shaped with (key "clipSettings"); absent in files of older
  // versions, whose cached clips are then trusted as they are.
  std::optional<QJsonObject> clipSettings;
  // The folder the sources were listed from (key "inputFolderPath"), which a later update lists
  // again for new videos; absent in files of older versions.
  std::optional<QString> inputFolderPath;
  // Set when the clips were put in another order after the film was joined, so that a re-render
  // is due even with no clip to render (key "orderChanged"; absent until then and after the next
  // render).
  std::optional<bool> orderChanged;
  // Names the review cache the clips were made in (key "cacheIdentity"); the cache folder holds
  // the same name, so that a cache another render has filled since is never taken for this
  // project's. Absent in files of older versions.
  std::optional<QString> cacheIdentity;
  // The settings the film was last rendered with, as a settings file holds them (key
  // "renderSettings"), so that a scripted update makes the same film without repeating them;
  // absent in files of older versions.
  std::optional<QJsonObject> renderSettings;

  friend bool operator==(const MiravelProject &, const MiravelProject &) = default;
};

// Pretty-printed JSON with sorted keys; absent optionals are left out, UUIDs upper-case.
QByteArray encodeProject(const MiravelProject &project);

// Strict decoding: a missing required key or a value of the wrong type fails the whole text with a
// German description in `error`; unknown keys are ignored; UUIDs in either case.
std::optional<MiravelProject> decodeProject(const QByteArray &json, QString *error);

// The path beside the output file with its extension replaced ("a/b.mp4" -> "a/b.<extension>").
QString pathWithReplacedExtension(const QString &filePath, const QString &extension);

// A file or folder that belongs to one output lies beside it under the output's name with `kind`
// in place of the extension ("film.mp4" -> "film.<kind>", as every version has named them); the
// other film formats keep their extension in the name ("film.mov" -> "film.mov.<kind>"), so that
// "film.mp4" and "film.mov" in one folder never share a cache, a project or a report.
QString outputCompanionPath(const QString &outputFilePath, const QString &kind);
// The name earlier versions gave to the companion of any output: `kind` in place of its extension.
QString earlierOutputCompanionPath(const QString &outputFilePath, const QString &kind);

QString projectFilePath(const QString &outputFilePath);
QString renderCacheFolderPath(const QString &outputFilePath);
QString renderReportPath(const QString &outputFilePath);
