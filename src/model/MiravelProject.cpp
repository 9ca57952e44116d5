/*
 * Converts a project between its structs and indented JSON, and derives the paths of the files
 * that lie beside an output file. Field lists name the scalar keys of project, clip and variant,
 * and the visitor passed in, a writer or a reader, decides the direction. Encoding nests variants
 * in clips and clips in the project; decoding walks the same levels through `Decoder`, whose
 * `error` carries the first problem up to decodeProject. The path functions work on the text of
 * the path alone and never look at the disk.
 */
#include "model/MiravelProject.h"

#include "settings/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// The scalar keys of each record, shared by writing and reading. The lists `clips` and `variants`
// are handled by the record functions below, since each element needs its own place in messages.
template <typename Variant, typename Visit>
void visitVariantFields(Variant &variant, Visit &&visit) {
  // These names are the file format: a key renamed here changes for writing and reading at once,
  // while project files already written still hold the old one.
  visit(QStringLiteral("id"), variant.id);
  visit(QStringLiteral("sourcePath"), variant.sourcePath);
  visit(QStringLiteral("displayName"), variant.displayName);
  visit(QStringLiteral("duration"), variant.duration);
  visit(QStringLiteral("width"), variant.width);
  visit(QStringLiteral("height"), variant.height);
  visit(QStringLiteral("ageWeeks"), variant.ageWeeks);
  visit(QStringLiteral("captureDate"), variant.captureDate);
}

template <typename Clip, typename Visit> void visitClipFields(Clip &clip, Visit &&visit) {
  visit(QStringLiteral("id"), clip.id);
  visit(QStringLiteral("index"), clip.index);
  visit(QStringLiteral("sourcePath"), clip.sourcePath);
  visit(QStringLiteral("displayName"), clip.displayName);
  visit(QStringLiteral("duration"), clip.duration);
  visit(QStringLiteral("width"), clip.width);
  visit(QStringLiteral("height"), clip.height);
  visit(QStringLiteral("ageWeeks"), clip.ageWeeks);
  visit(QStringLiteral("segmentStart"), clip.segmentStart);
  visit(QStringLiteral("segmentLength"), clip.segmentLength);
  visit(QStringLiteral("normalizedClipPath"), clip.normalizedClipPath);
  visit(QStringLiteral("needsRender"), clip.needsRender);
  visit(QStringLiteral("captureDate"), clip.captureDate);
  visit(QStringLiteral("burntInClipNumber"), clip.burntInClipNumber);
}

template <typename Project, typename Visit>
void visitProjectFields(Project &project, Visit &&visit) {
  visit(QStringLiteral("outputFilePath"), project.outputFilePath);
  visit(QStringLiteral("cacheDirectoryPath"), project.cacheDirectoryPath);
  visit(QStringLiteral("targetWidth"), project.targetWidth);
  visit(QStringLiteral("targetHeight"), project.targetHeight);
  visit(QStringLiteral("inputFolderPath"), project.inputFolderPath);
  visit(QStringLiteral("orderChanged"), project.orderChanged);
  visit(QStringLiteral("cacheIdentity"), project.cacheIdentity);
}

QJsonObject encodeVariant(const MiravelClipVariant &variant) {
  QJsonObject object;
  visitVariantFields(variant, JsonFieldWriter{object});
  return object;
}

QJsonObject encodeClip(const MiravelProjectClip &clip) {
  QJsonObject object;
  visitClipFields(clip, JsonFieldWriter{object});
  // A clip without a list gets no key, but an empty list is written as an empty array, so the two
  // stay distinct in the file.
  if (clip.variants) {
    QJsonArray variants;
    for (const MiravelClipVariant &variant : *clip.variants) {
      variants.append(encodeVariant(variant));
    }
    object.insert(QStringLiteral("variants"), variants);
  }
  return object;
}

// Decoding stops at the first problem and keeps its description in `error`.
struct Decoder {
  QString error;

  // Asked once after a batch of reads and before their values are used. It overwrites `error` on
  // success too, which loses nothing because every failure ends the decoding at once.
  bool succeeded(const JsonObjectReader &reader) {
    error = reader.error();
    return reader.ok();
  }

  std::optional<MiravelClipVariant> variant(const QJsonValue &value, qsizetype variantNumber,
                                            qsizetype clipNumber) {
    // Used both to begin a message and to end one: variant 2 of clip 3 gives "Variante 2 von Clip
    // 3 ist kein JSON-Objekt." or, for the reader, the place " in Variante 2 von Clip 3".
    const QString numbers = QStringLiteral("Variante %1 von Clip %2")
                                .arg(QString::number(variantNumber), QString::number(clipNumber));
    if (!value.isObject()) {
      error = numbers + QStringLiteral(" ist kein JSON-Objekt.");
      return std::nullopt;
    }
    JsonObjectReader reader(value.toObject(), QStringLiteral(" in ") + numbers);
    MiravelClipVariant variant;
    visitVariantFields(variant, JsonFieldReader{reader});
    if (!succeeded(reader)) {
      return std::nullopt;
    }
    return variant;
  }

  std::optional<MiravelProjectClip> clip(const QJsonValue &value, qsizetype clipNumber) {
    if (!value.isObject()) {
      error = QStringLiteral("Clip %1 ist kein JSON-Objekt.").arg(clipNumber);
      return std::nullopt;
    }
    JsonObjectReader reader(value.toObject(), QStringLiteral(" in Clip %1").arg(clipNumber));
    MiravelProjectClip clip;
    visitClipFields(clip, JsonFieldReader{reader});
    // Optional because encodeClip leaves the key out for a clip without variants.
    std::optional<QJsonArray> variantValues;
    reader.read(QStringLiteral("variants"), variantValues);
    if (!succeeded(reader)) {
      return std::nullopt;
    }
    if (variantValues) {
      std::vector<MiravelClipVariant> variants;
      // Positions in messages count from 1, so element 0 is reported as variant 1.
      for (qsizetype i = 0; i < variantValues->size(); ++i) {
        std::optional<MiravelClipVariant> decoded =
            variant(variantValues->at(i), i + 1, clipNumber);
        // `error` already names the variant at fault; one bad variant gives up the whole clip, and
        // with it the project.
        if (!decoded) {
          return std::nullopt;
        }
        variants.push_back(std::move(*decoded));
      }
      clip.variants = std::move(variants);
    }
    return clip;
  }

  // An optional object-valued key; false (with the error) when it holds something else.
  bool readObject(const QJsonObject &object, const QString &key,
                  std::optional<QJsonObject> &value) {
    // A missing key comes back as undefined and, like a JSON null, leaves `value` empty and counts
    // as success; a number, a text or a list is an error.
    const QJsonValue stored = object.value(key);
    if (stored.isObject()) {
      value = stored.toObject();
    } else if (!stored.isUndefined() && !stored.isNull()) {
      error = QStringLiteral("Der Wert von \"%1\" muss ein Objekt sein.").arg(key);
      return false;
    }
    return true;
  }

  std::optional<MiravelProject> project(const QJsonObject &object) {
    JsonObjectReader reader(object);
    MiravelProject project;
    visitProjectFields(project, JsonFieldReader{reader});
    QJsonArray clipValues;
    // A plain array, unlike `variants`, since encodeProject writes this key even for a project
    // without clips.
    reader.read(QStringLiteral("clips"), clipValues);
    if (!succeeded(reader)) {
      return std::nullopt;
    }
    for (qsizetype i = 0; i < clipValues.size(); ++i) {
      std::optional<MiravelProjectClip> decoded = clip(clipValues.at(i), i + 1);
      if (!decoded) {
        return std::nullopt;
      }
      project.clips.push_back(std::move(*decoded));
    }
    // These come after succeeded(), which would overwrite an error set here. The || stops at the
    // first key that fails, so its text is the one kept.
    if (!readObject(object, QStringLiteral("clipSettings"), project.clipSettings) ||
        !readObject(object, QStringLiteral("renderSettings"), project.renderSettings)) {
      return std::nullopt;
    }
    return project;
  }
};

} // namespace

QByteArray encodeProject(const MiravelProject &project) {
  QJsonObject object;
  visitProjectFields(project, JsonFieldWriter{object});
  QJsonArray clips;
  for (const MiravelProjectClip &clip : project.clips) {
    clips.append(encodeClip(clip));
  }
  object.insert(QStringLiteral("clips"), clips);
  // Absent settings leave no key behind, which readObject turns back into an empty optional.
  if (project.clipSettings) {
    object.insert(QStringLiteral("clipSettings"), *project.clipSettings);
  }
  if (project.renderSettings) {
    object.insert(QStringLiteral("renderSettings"), *project.renderSettings);
  }
  // QJsonObject keeps its keys sorted, so an unchanged project always gives the same bytes.
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<MiravelProject> decodeProject(const QByteArray &json, QString *error) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
  QString problem;
  std::optional<MiravelProject> project;
  // Checked before the document, which is null after a parse error and would otherwise be reported
  // as merely not an object, without the position.
  if (parseError.error != QJsonParseError::NoError) {
    problem = QStringLiteral("Die Projektdatei ist kein gültiges JSON (Fehler bei Zeichen %1).")
                  .arg(parseError.offset);
  } else if (!document.isObject()) {
    problem = QStringLiteral("Die Projektdatei enthält kein JSON-Objekt.");
  } else {
    Decoder decoder;
    project = decoder.project(document.object());
    problem = decoder.error;
  }
  // `error` may be null, and a string passed in is left untouched when decoding succeeds.
  if (!project && error) {
    *error = problem;
  }
  return project;
}

QString pathWithReplacedExtension(const QString &filePath, const QString &extension) {
  // Without a slash lastIndexOf gives -1, so the name starts at 0. In "/a.b/film.mp4" the name
  // starts at 5 and the dot is at 9, which leaves the stem "/a.b/film"; in "/a.b/.film" both are
  // 5, so the whole path is kept and the extension appended.
  const qsizetype nameStart = filePath.lastIndexOf(QLatin1Char('/')) + 1;
  const qsizetype dot = filePath.lastIndexOf(QLatin1Char('.'));
  // A dot that begins the file name marks a hidden file, not an extension; a dot before the last
  // slash belongs to a folder name.
  const bool hasExtension = dot > nameStart;
  const QString stem = hasExtension ? filePath.left(dot) : filePath;
  return stem + QLatin1Char('.') + extension;
}

// Only .mp4, in upper or lower case, is replaced: film.mp4 gives film.miravel-cache. Other names
// keep their extension, so film.mov and film.mkv get film.mov.miravel-cache and
// film.mkv.miravel-cache instead of sharing one cache.
QString outputCompanionPath(const QString &outputFilePath, const QString &kind) {
  const bool mp4 = outputFilePath.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive);
  return mp4 ? pathWithReplacedExtension(outputFilePath, kind)
             : outputFilePath + QLatin1Char('.') + kind;
}

QString earlierOutputCompanionPath(const QString &outputFilePath, const QString &kind) {
  return pathWithReplacedExtension(outputFilePath, kind);
}

QString projectFilePath(const QString &outputFilePath) {
  return outputCompanionPath(outputFilePath, QStringLiteral("miravel-project.json"));
}

// WorkingFolders.cpp appends ".neu" and ".alt" to this path for the staged and the replaced cache
// and counts on each cache name ending in ".miravel-cache"; a change of the ending has to keep
// these names apart.
QString renderCacheFolderPath(const QString &outputFilePath) {
  return outputCompanionPath(outputFilePath, QStringLiteral("miravel-cache"));
}

QString renderReportPath(const QString &outputFilePath) {
  return outputCompanionPath(outputFilePath, QStringLiteral("miravel-report.txt"));
}
