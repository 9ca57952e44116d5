#pragma once

#include "model/RenderState.h"

#include <QDBusConnection>
#include <QString>

#include <optional>

// The desktop notification at the end of a render, for a parent who has turned to other work in
// the meantime.
struct RenderEndNotice {
  QString summary;
  QString body;
};

// What to tell when a render has ended in `state`: none while the window is active (it shows the
// end itself), and none for a render the user stopped.
std::optional<RenderEndNotice> renderEndNotice(const RenderState &state, bool windowActive);

// Hands `notice` to the desktop's notification service (org.freedesktop.Notifications) on `bus`
// without waiting for its answer; without such a service nothing happens.
void sendDesktopNotification(const RenderEndNotice &notice, const QDBusConnection &bus);
