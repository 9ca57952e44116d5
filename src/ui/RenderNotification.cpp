/*
 * Decides whether the end of a render deserves a desktop notification, and sends one over D-Bus.
 * The decision is kept apart from the sending: renderEndNotice only turns a state into texts, and
 * its result is handed to sendDesktopNotification.
 */
#include "ui/RenderNotification.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

namespace {

// Lets the desktop decide how long the notification stays.
constexpr int serverChosenTimeout = -1;

} // namespace

std::optional<RenderEndNotice> renderEndNotice(const RenderState &state, bool windowActive) {
  if (windowActive) {
    return std::nullopt;
  }
  switch (state.kind) {
  case RenderState::Kind::finished:
    // A job that made no film (an update of a project) has nothing to show.
    if (state.outputFilePath.isEmpty()) {
      return std::nullopt;
    }
    return RenderEndNotice{
        QStringLiteral("Film fertig"),
        QStringLiteral("„%1“ ist fertig.").arg(QFileInfo(state.outputFilePath).fileName())};
  case RenderState::Kind::failed:
    return RenderEndNotice{QStringLiteral("Render fehlgeschlagen"), state.failureMessage};
  case RenderState::Kind::idle:
  case RenderState::Kind::running:
  case RenderState::Kind::cancelled:
    return std::nullopt;
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // when a new kind is not handled.
  return std::nullopt;
}

void sendDesktopNotification(const RenderEndNotice &notice, const QDBusConnection &bus) {
  if (!bus.isConnected()) {
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The order and types follow the Notify signature; the unsigned 0 asks for a new notification
  // instead of replacing an earlier one.
  call << QStringLiteral("Miravel") << 0u << QStringLiteral("miravel") << notice.summary
       << notice.body << QStringList() << QVariantMap() << serverChosenTimeout;
  // Does not wait for a reply, so a slow notification service cannot hold up the caller.
  bus.send(call);
}
