/*
 * Shows a file in the desktop's file manager, or opens it with its default program. Revealing
 * first tries a D-Bus call and falls back to opening the folder, either at once when there is no
 * session bus or later when the call's reply is an error. Only a failure of that fallback reaches
 * the caller's callback.
 */
#include "ui/FileRevealer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

void openContainingFolder(const QString &filePath,
                          const std::function<void(const QString &)> &onFailure) {
  const QString folder = QFileInfo(filePath).absolutePath();
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
    onFailure(QStringLiteral("Der Ordner „%1“ konnte nicht geöffnet werden: Auf diesem System ist "
                             "kein Dateimanager eingerichtet.")
                  .arg(QDir::toNativeSeparators(folder)));
  }
}

} // namespace

void revealInFileManager(const QString &filePath,
                         const std::function<void(const QString &message)> &onFailure) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // On this path the fallback runs before the function returns, so `onFailure` may be called
  // during the call itself.
  if (!bus.isConnected()) {
    openContainingFolder(filePath, onFailure);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems expects a list of URIs followed by a startup ID, in this order. Full encoding turns
  // a blank in the path into %20.
  call << QStringList{QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded)} << QString();
  auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  // The lambda copies the path and the callback because it runs after this function has returned.
  // The watcher has no parent, so it must delete itself at the end, after success as well as
  // failure.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [filePath, onFailure](QDBusPendingCallWatcher *finished) {
                     if (QDBusPendingReply<>(*finished).isError()) {
                       openContainingFolder(filePath, onFailure);
                     }
                     finished->deleteLater();
                   });
}

QString openWithDefaultProgram(const QString &filePath) {
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(filePath))) {
    return {};
  }
  return QStringLiteral("„%1“ konnte nicht abgespielt werden: Auf diesem System ist kein "
                        "Programm zum Abspielen von Videos eingerichtet.")
      .arg(QDir::toNativeSeparators(filePath));
}
