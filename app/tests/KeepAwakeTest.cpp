// The keep-awake calls against a screen-saver service of this test on a
// private session bus.
#include "app/window/KeepAwake.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QCoreApplication>
#include <QProcess>
#include <atomic>
#include <thread>

namespace {
// Stands in for the desktop's screen-saver service. Q_CLASSINFO gives its slots the interface name
// a client calls, and the bus delivers calls to them by slot name. Each call leaves a line in
// Calls in order of arrival, which the test compares at the end.
class TFakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList Calls;
public slots:
    // The fixed cookie makes the release traceable: "UnInhibit 42" can appear in Calls only if the
    // client kept this answer and sent it back.
    uint Inhibit(const QString& application, const QString&)
    {
        Calls << QStringLiteral("Inhibit ") + application;
        return 42;
    }
    void UnInhibit(uint cookie) { Calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

// Address stays empty if the daemon does not start or prints nothing within five seconds, so a
// test must check it before connecting.
struct TPrivateBus {
    QProcess Daemon;
    QString Address;
    TPrivateBus()
    {
        // With --nofork the daemon stays the direct child of this process, so that kill() in the
        // destructor reaches it.
        Daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address")});
        if (Daemon.waitForStarted(5000) && Daemon.waitForReadyRead(5000))
            Address = QString::fromUtf8(Daemon.readLine()).trimmed();
    }
    ~TPrivateBus()
    {
        Daemon.kill();
        Daemon.waitForFinished();
    }
};
}  // namespace

TEST(KeepAwake, InhibitsTheDisplayAndGivesItBack)
{
    TPrivateBus bus;
    ASSERT_FALSE(bus.Address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection service = QDBusConnection::connectToBus(bus.Address, QStringLiteral("kavro-fake-screensaver"));
    ASSERT_TRUE(service.isConnected());
    TFakeScreenSaver fake;
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &fake, QDBusConnection::ExportAllSlots));
    QDBusConnection client = QDBusConnection::connectToBus(bus.Address, QStringLiteral("kavro-keep-awake"));
    // Nothing listens at this address, so the system half has no bus and SystemHeld() must stay
    // false while the display half works.
    QDBusConnection noSystem = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("none"));
    {
        // The service answers from this thread's event loop: the client
        // call runs on a thread of its own.
        TKeepAwake keep(client, noSystem);
        std::atomic<bool> started = false;
        std::thread t([&] { started = keep.Start(QStringLiteral("Kavro3")); });
        // The loop may end once the call is recorded, before Start has returned; the join below
        // makes the value of started final.
        while (!started && fake.Calls.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        t.join();
        EXPECT_TRUE(started);
        EXPECT_TRUE(keep.DisplayHeld());
        EXPECT_FALSE(keep.SystemHeld());
    }
    // The release is sent without waiting for an answer: wait for it to arrive.
    EXPECT_TRUE(ProcessEventsUntil([&] { return fake.Calls.size() >= 2; }));
    // The second entry comes from leaving the block above: destroying the TKeepAwake gives the
    // display back.
    EXPECT_EQ(fake.Calls, QStringList({"Inhibit Kavro3", "UnInhibit 42"}));
    // Qt keeps named connections in a process-wide list until they are disconnected by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("kavro-keep-awake"));
    QDBusConnection::disconnectFromBus(QStringLiteral("kavro-fake-screensaver"));
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

TEST(KeepAwake, WithoutABusNothingIsHeld)
{
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("none2"));
    TKeepAwake keep(none, none);
    EXPECT_FALSE(keep.Start(QStringLiteral("Kavro3")));
    QDBusConnection::disconnectFromBus(QStringLiteral("none2"));
}

#include "KeepAwakeTest.moc"
