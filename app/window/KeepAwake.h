#pragma once
// Keeps the system and the display awake while the program runs
// (MainSetup/TurnOffSleepMode): the desktop's inhibit calls over D-Bus,
// org.freedesktop.ScreenSaver for the display and org.freedesktop.login1
// for the system's idle sleep. Without a session bus or those services
// nothing is held, and nothing is reported.
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <cstdint>

class TKeepAwake {
public:
    explicit TKeepAwake(const QDBusConnection& sessionBus = QDBusConnection::sessionBus(),
                        const QDBusConnection& systemBus = QDBusConnection::systemBus());
    ~TKeepAwake() { Stop(); }
    TKeepAwake(const TKeepAwake&) = delete;
    TKeepAwake& operator=(const TKeepAwake&) = delete;

    // True when at least one inhibition is held afterwards.
    bool Start(const QString& application);
    // Gives the system back its normal sleep behaviour.
    void Stop();
    bool DisplayHeld() const { return FCookie != 0; }
    bool SystemHeld() const { return FSleepLock.isValid(); }

private:
    QDBusConnection FSession, FSystem;
    uint32_t FCookie = 0;
    QDBusUnixFileDescriptor FSleepLock;
};
