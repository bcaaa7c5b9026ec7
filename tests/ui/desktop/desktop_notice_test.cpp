// A red notice reaches the freedesktop notification service: on a virtual X display, in a D-Bus
// session of the test's own (run.sh beside this file), with a stand-in tray watcher and
// notification service on the bus that record what they get. Without a tray, nothing is shown
// and nothing waits.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QThread>
#include <mutex>

#include "support/live_support.h"
#include "ui/desktop_notice.h"

namespace qib2::ui {
namespace {

struct Shown {
  QString summary;
  QString body;
};

// What a desktop's tray offers: the watcher that StatusNotifierItems register with.
class StandInWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
  Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)

 public:
  bool HostRegistered() const { return true; }
  int ProtocolVersion() const { return 0; }
  QStringList Items() const { return {}; }

 public slots:
  void RegisterStatusNotifierItem(const QString&) {}
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierHostRegistered();
};

// The notification service, keeping every notification it is asked to show.
class StandInNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  std::vector<Shown> Taken() const {
    const std::lock_guard lock(mutex_);
    return shown_;
  }

 public slots:
  uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
              const QVariantMap&, int) {
    const std::lock_guard lock(mutex_);
    shown_.push_back({summary, body});
    return static_cast<uint>(shown_.size());
  }
  QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
  QString GetServerInformation(QString& vendor, QString& version, QString& spec_version) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("stand-in");
  }
  void CloseNotification(uint) {}

 signals:
  void NotificationClosed(uint id, uint reason);
  void ActionInvoked(uint id, const QString& action_key);

 private:
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
};

// Both on a connection and a thread of their own: the window's side may wait on them.
class StandInDesktop {
 public:
  StandInDesktop() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in-desktop"))) {
    constexpr auto kAll =
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties;
    registered_ = bus_.isConnected() && bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher_, kAll) &&
                  bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications_, kAll) &&
                  bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
    // Moved once registered: their adaptors, made as they are registered, move with them.
    watcher_.moveToThread(&thread_);
    notifications_.moveToThread(&thread_);
    thread_.start();
  }
  ~StandInDesktop() {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-desktop"));
    // Back to this thread before they go, so that they are destroyed where they live.
    QThread* here = QThread::currentThread();
    QMetaObject::invokeMethod(
        &watcher_,
        [&] {
          watcher_.moveToThread(here);
          notifications_.moveToThread(here);
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  bool Registered() const { return registered_; }
  std::vector<Shown> Taken() const { return notifications_.Taken(); }

 private:
  QDBusConnection bus_;
  QThread thread_;
  StandInWatcher watcher_;
  StandInNotifications notifications_;
  bool registered_ = false;
};

LimitNotice Red() {
  return {.channel = 113, .verdict = {LimitState::kRedHigh, 5.44}, .value = 5.504, .beacon = 3, .fcpu_time = 1'362'925'385};
}

TEST(DesktopNoticeTest, ARedNoticeReachesTheNotificationService) {
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !QDBusConnection::sessionBus().isConnected()) {
    GTEST_SKIP() << "needs an X display and a D-Bus session: run through tests/ui/desktop/run.sh";
  }
  StandInDesktop desktop;
  ASSERT_TRUE(desktop.Registered()) << QDBusConnection::sessionBus().lastError().message().toStdString();
  ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

  DesktopNotice notice;
  notice.Start();
  EXPECT_TRUE(notice.Show(Red()));
  ASSERT_TRUE(livetest::RunUntil([&] { return !desktop.Taken().empty(); }));
  const std::vector<Shown> taken = desktop.Taken();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].summary, QStringLiteral("QIB-2 red limit, channel 113"));
  EXPECT_EQ(taken[0].body, QStringLiteral("QIB-2 5V Voltage(BB) red high: 5.50 V at or above 5.44, beacon of "
                                          "2013-03-10 14:23:05 UTC (beacon #3)"));
  notice.Stop();
}

// No tray (no watcher on the bus, or no bus at all): the notice is kept and nothing waits.
TEST(DesktopNoticeTest, WithoutATrayNothingIsShownAndNothingWaits) {
  DesktopNotice notice;
  notice.Start();
  EXPECT_FALSE(notice.Show(Red()));
  EXPECT_TRUE(notice.LastText().startsWith(QStringLiteral("QIB-2 5V Voltage(BB) red high: 5.50 V")));
  notice.Stop();
}

}  // namespace
}  // namespace qib2::ui

#include "desktop_notice_test.moc"
