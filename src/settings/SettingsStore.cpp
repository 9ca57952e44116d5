/*
 * Reads and writes render settings as JSON files. save turns the settings into the stored object
 * and writes it atomically; load and decodeSettingsFile share decodeSettingsBytes, which parses
 * the bytes and hands the object to settingsFromPersistedObject. They differ on failure: load
 * keeps a copy of the unusable bytes and returns defaults, while decodeSettingsFile reports the
 * reason. Nothing is cached, so each call works on the file itself.
 */
#include "settings/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString settingsFolderPath() {
  QString configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // The location is empty when Qt cannot determine one; without the fallback the path would become
  // "/Miravel" in the root folder.
  if (configFolder.isEmpty()) {
    configFolder = QDir::homePath() + QStringLiteral("/.config");
  }
  return configFolder + QStringLiteral("/Miravel");
}

// QSaveFile writes a temporary file that commit renames over the target, so leaving without a
// commit keeps the old content. The folder must already exist.
bool writeAtomically(const QString &path, const QByteArray &bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return false;
  }
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// Accepts a null `error`, which load passes because it needs no reason.
void setError(QString *error, const QString &description) {
  if (error) {
    *error = description;
  }
}

std::optional<RenderSettings> decodeSettingsBytes(const QByteArray &bytes, const QString &path,
                                                  QString *error) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    setError(error,
             QStringLiteral("Die Einstellungsdatei \"%1\" ist kein gültiges JSON (Fehler bei "
                            "Zeichen %2).")
                 .arg(path, QString::number(parseError.offset)));
    return std::nullopt;
  }
  if (!document.isObject()) {
    setError(error,
             QStringLiteral("Die Einstellungsdatei \"%1\" enthält kein JSON-Objekt.").arg(path));
    return std::nullopt;
  }
  // Collected separately because `error` may be null and the reason still needs the file's path
  // around it.
  QString reason;
  std::optional<RenderSettings> settings = settingsFromPersistedObject(document.object(), &reason);
  if (!settings) {
    setError(error,
             QStringLiteral("Die Einstellungsdatei \"%1\" ist ungültig: %2").arg(path, reason));
  }
  return settings;
}

} // namespace

namespace SettingsStore {

QString settingsURL() {
  return settingsFolderPath() + QStringLiteral("/settings.json");
}

QString invalidSettingsCopyPath() {
  return settingsFolderPath() + QStringLiteral("/settings.invalid.json");
}

void save(const RenderSettings &settings) {
  const QString path = settingsURL();
  // mkpath also succeeds when the folder is already there, so only a real failure ends here.
  if (!QDir().mkpath(QFileInfo(path).path())) {
    return;
  }
  // QJsonObject keeps its keys sorted, so equal settings always give the same bytes.
  writeAtomically(path,
                  QJsonDocument(persistedSettingsObject(settings)).toJson(QJsonDocument::Indented));
}

RenderSettings load() {
  const QString path = settingsURL();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    // The normal case on a first start. Without readable bytes there is nothing to copy.
    return RenderSettings{};
  }
  const QByteArray bytes = file.readAll();
  if (std::optional<RenderSettings> settings = decodeSettingsBytes(bytes, path, nullptr)) {
    return *settings;
  }
  // The next save replaces the file; the copy keeps what the user had, for example a file of a
  // newer version or one edited by hand.
  writeAtomically(invalidSettingsCopyPath(), bytes);
  return RenderSettings{};
}

} // namespace SettingsStore

std::optional<RenderSettings> decodeSettingsFile(const QString &path, QString *error) {
  const QFileInfo info(path);
  // A missing file and a folder are tested before opening so that each gets its own message; a
  // failed open alone would give only the general one below.
  if (!info.exists()) {
    setError(error, QStringLiteral("Die Einstellungsdatei \"%1\" existiert nicht.").arg(path));
    return std::nullopt;
  }
  if (info.isDir()) {
    setError(error, QStringLiteral("\"%1\" ist ein Ordner und keine Einstellungsdatei.").arg(path));
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    setError(error,
             QStringLiteral("Die Einstellungsdatei \"%1\" konnte nicht gelesen werden.").arg(path));
    return std::nullopt;
  }
  return decodeSettingsBytes(file.readAll(), path, error);
}
