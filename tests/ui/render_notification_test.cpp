/*
 * Checks the notice at the end of a render in two stages: whether there is one and what it says,
 * and then its delivery over D-Bus. The delivery test starts a bus daemon of its own and connects
 * to it twice, as the receiving service and as the sender, so the desktop's own notification
 * service takes no part. Where the daemon is not installed, that test is skipped.
 */
#include "WidgetTestEnvironment.h"

#include "ui/RenderNotification.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// Cancelling gives no notice even with the window inactive, and neither does a finished state with
// an empty output path. The body names the film by its file name alone: "/filme/Sommer.mp4"
// becomes "Sommer.mp4".
TEST(RenderEndNotice, OnlyAFilmOrAFailureWhileTheWindowIsNotActive) {
  const struct {
    RenderState state;
    bool windowActive;
    // Null where no notice is expected; the loop then checks only its absence and leaves the texts
    // alone.
    const char *summary;
    const char *body;
  } cases[] = {
      {RenderState::finished("/filme/Sommer.mp4"), false, "Film fertig",
       "„Sommer.mp4“ ist fertig."},
      {RenderState::failed("ffmpeg fehlt."), false, "Render fehlgeschlagen", "ffmpeg fehlt."},
      {RenderState::finished("/filme/Sommer.mp4"), true, nullptr, nullptr},
      {RenderState::failed("ffmpeg fehlt."), true, nullptr, nullptr},
      {RenderState::cancelled(), false, nullptr, nullptr},
      {RenderState::finished(QString()), false, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    const auto notice = renderEndNotice(c.state, c.windowActive);
    SCOPED_TRACE((c.state.outputFilePath + c.state.failureMessage).toStdString() +
                 (c.windowActive ? " active" : " inactive"));
    if (!c.summary) {
      EXPECT_FALSE(notice.has_value());
      continue;
    }
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->summary, QString::fromUtf8(c.summary));
    EXPECT_EQ(notice->body, QString::fromUtf8(c.body));
  }
}

// Stands in for the desktop's notification service and keeps what it was asked to show.
class StandInNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
  QStringList shown;

public slots:
  // Qt finds the slot by its name and argument types, so the unnamed parameters must stay although
  // their values are dropped.
  uint Notify(const QString &application, uint, const QString &icon, const QString &summary,
              const QString &body, const QStringList &, const QVariantMap &, int) {
    shown.append(application + "|" + icon + "|" + summary + "|" + body);
    return 1;
  }
};

TEST(DesktopNotification, ReachesTheNotificationServiceOfThePrivateBus) {
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (daemon.isEmpty()) {
    GTEST_SKIP() << "dbus-daemon is not installed";
  }
  QProcess bus;
  // Without forking, the daemon remains the direct child of this process, and the kill at the end
  // reaches it.
  bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address")});
  ASSERT_TRUE(bus.waitForStarted(10000)) << "dbus-daemon did not start";
  QString address;
  // Ends at the first line that is not blank, or when 10 s pass without output; the address is
  // then still empty and the assertion reports it.
  while (address.isEmpty() && bus.waitForReadyRead(10000)) {
    address = QString::fromUtf8(bus.readLine()).trimmed();
  }
  ASSERT_FALSE(address.isEmpty()) << "dbus-daemon gave no address";
  {
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("service"));
    QDBusConnection sender = QDBusConnection::connectToBus(address, QStringLiteral("sender"));
    ASSERT_TRUE(service.isConnected() && sender.isConnected());
    StandInNotifications notifications;
    // Name and object must both be in place before the notification is sent, or the call finds no
    // receiver.
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                       &notifications, QDBusConnection::ExportAllSlots));

    sendDesktopNotification(
        {QStringLiteral("Film fertig"), QStringLiteral("„Sommer.mp4“ ist fertig.")}, sender);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notifications.shown.isEmpty(); }, 10000))
        << "the stand-in service was not called";
    EXPECT_EQ(notifications.shown,
              QStringList{QStringLiteral("Miravel|miravel|Film fertig|„Sommer.mp4“ ist fertig.")});
  }
  // Qt closes a connection only once no QDBusConnection object refers to it, hence the inner scope
  // that ends before these calls.
  QDBusConnection::disconnectFromBus(QStringLiteral("service"));
  QDBusConnection::disconnectFromBus(QStringLiteral("sender"));
  bus.kill();
  bus.waitForFinished(10000);
}

} // namespace

#include "render_notification_test.moc"
