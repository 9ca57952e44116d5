#include "settings/SettingsStore.h"

#include <QDateTime>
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

// The settings file is the user's own: QSaveFile writes through a link, so a settings file that a
// dotfile manager keeps as a link stays one. Files in folders Miravel is pointed at (project,
// report, clips) are replaced link and all (job/AtomicFile), so that a planted link cannot make a
// render overwrite something elsewhere.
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

std::optional<SettingsFileReading> decodeSettingsBytes(const QByteArray &bytes, const QString &path,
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
  QString reason;
  std::optional<RenderSettings> settings = settingsFromPersistedObject(document.object(), &reason);
  if (!settings) {
    setError(error,
             QStringLiteral("Die Einstellungsdatei \"%1\" ist ungültig: %2").arg(path, reason));
    return std::nullopt;
  }
  return SettingsFileReading{*settings, defaultedSettingsKeys(document.object())};
}

} // namespace

namespace SettingsStore {

QString settingsFilePath() {
  return settingsFolderPath() + QStringLiteral("/settings.json");
}

QString unreadableSettingsCopyPath(const QDateTime &moment) {
  return settingsFilePath() + QStringLiteral(".unlesbar-") +
         moment.toString(QStringLiteral("yyyy-MM-ddTHHmm"));
}

void save(const RenderSettings &settings) {
  const QString path = settingsFilePath();
  if (!QDir().mkpath(QFileInfo(path).path())) {
    return;
  }
  // QJsonObject keeps its keys sorted, so equal settings always give the same bytes.
  writeAtomically(path,
                  QJsonDocument(persistedSettingsObject(settings)).toJson(QJsonDocument::Indented));
}

RenderSettings load(QString *unreadableNotice) {
  const QString path = settingsFilePath();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return RenderSettings{};
  }
  const QByteArray bytes = file.readAll();
  if (std::optional<SettingsFileReading> reading = decodeSettingsBytes(bytes, path, nullptr)) {
    return reading->settings;
  }
  // The next save replaces the file; the dated copy keeps what the user had, for example a file of
  // a newer version or one edited by hand, and an earlier copy is never overwritten.
  const QString copyPath = unreadableSettingsCopyPath(QDateTime::currentDateTime());
  const bool kept = QFile::exists(copyPath) || writeAtomically(copyPath, bytes);
  setError(unreadableNotice,
           kept ? QStringLiteral("Die Einstellungsdatei \"%1\" war nicht lesbar; sie liegt als "
                                 "\"%2\" daneben, es gelten die Vorgaben.")
                      .arg(path, copyPath)
                : QStringLiteral("Die Einstellungsdatei \"%1\" war nicht lesbar; es gelten die "
                                 "Vorgaben.")
                      .arg(path));
  return RenderSettings{};
}

} // namespace SettingsStore

std::optional<SettingsFileReading> decodeSettingsFile(const QString &path, QString *error) {
  const QFileInfo info(path);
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

QString defaultedKeysNotice(const QStringList &defaultedKeys) {
  const QStringList keepingEarlier = keysKeepingEarlierBehaviourWhenAbsent();
  QStringList withDefault;
  QStringList asBefore;
  for (const QString &key : defaultedKeys) {
    (keepingEarlier.contains(key) ? asBefore : withDefault).append(key);
  }
  QStringList parts;
  if (!withDefault.isEmpty()) {
    parts << QStringLiteral("mit der Vorgabe gelten: ") + withDefault.join(QStringLiteral(", "));
  }
  if (!asBefore.isEmpty()) {
    parts << QStringLiteral("wie vor ihrer Einführung gelten: ") +
                 asBefore.join(QStringLiteral(", "));
  }
  return QStringLiteral("Hinweis: Die Einstellungsdatei nennt nicht alle Schlüssel; ") +
         parts.join(QStringLiteral("; ")) + QLatin1Char('.');
}
