/*
 * Holds two independent locks against sleep and blanking, one per D-Bus bus, and gives them back.
 * Start fills FCookie from the session bus and FSleepLock from the system bus; either may fail
 * alone, and the result tells whether one is held. Stop undoes both, and the destructor calls it.
 */
#include "KeepAwake.h"
#include <QDBusInterface>
#include <QDBusReply>

namespace {
// Also serves as the interface name in the calls below.
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kReason = QStringLiteral("Station log running");
}  // namespace

TKeepAwake::TKeepAwake(const QDBusConnection& sessionBus, const QDBusConnection& systemBus)
    : FSession(sessionBus), FSystem(systemBus)
{
}

bool TKeepAwake::Start(const QString& application)
{
    // A repeated Start would otherwise overwrite the cookie, and the earlier inhibition could no
    // longer be released.
    Stop();
    if (FSession.isConnected()) {
        QDBusInterface screenSaver(kService, kPath, kService, FSession);
        const QDBusReply<uint32_t> reply = screenSaver.call(QStringLiteral("Inhibit"), application, kReason);
        if (reply.isValid())
            FCookie = reply.value();
    }
    if (FSystem.isConnected()) {
        QDBusInterface login(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), FSystem);
        const QDBusReply<QDBusUnixFileDescriptor> reply =
            login.call(QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), application, kReason, QStringLiteral("block"));
        if (reply.isValid())
            FSleepLock = reply.value();  // held while the descriptor is open
    }
    return DisplayHeld() || SystemHeld();
}

void TKeepAwake::Stop()
{
    if (FCookie != 0 && FSession.isConnected()) {
        QDBusInterface screenSaver(kService, kPath, kService, FSession);
        // NoBlock waits for no reply, so a slow desktop service cannot delay shutdown.
        screenSaver.call(QDBus::NoBlock, QStringLiteral("UnInhibit"), FCookie);
    }
    FCookie = 0;
    FSleepLock = QDBusUnixFileDescriptor();
}
