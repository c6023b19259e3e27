/*
 * Runs the state, events and level meter of a sound stream whose device work is left to derived
 * classes. A derived class calls Started once its device runs and Finished after taking it down;
 * in between, FMeter polls TakePeak and MeterPositionMs. Pause and Resume act only on an active
 * stream and stop or restart the meter with the device.
 */
#include "SoundStream.h"
#include "SoundDevices.h"
#include <QMediaDevices>
#include <QMutex>
#include <QSet>

TSoundStream::TSoundStream(QObject* parent, int kind) : QObject(parent), FKind(kind)
{
    FMeter.setInterval(LevelIntervalMs);
    connect(&FMeter, &QTimer::timeout, this, [this] {
        // Taken even when nobody listens, so a handler set later gets no stale peak.
        const double peak = TakePeak();
        if (OnLevel)
            OnLevel(MeterPositionMs(), peak);
    });
}

bool TSoundStream::SetDeviceByName(const QString& name)
{
    const QAudioDevice device = SoundDeviceByName(FKind, name);
    if (device.isNull())
        return false;
    FDevice = device;
    return true;
}

bool TSoundStream::SetDeviceId(int id)
{
    const QAudioDevice device = SoundDeviceById(FKind, id);
    if (device.isNull())
        return false;
    FDevice = device;
    return true;
}

QAudioDevice TSoundStream::Device() const
{
    if (!FDevice.isNull())
        return FDevice;
    return FKind == sdOutput ? QMediaDevices::defaultAudioOutput() : QMediaDevices::defaultAudioInput();
}

void TSoundStream::RetireDevice(QObject* device)
{
    constexpr int RetireMs = 2000;
    // Held here until it is freed; one still waiting when the program ends
    // is left to the process's end (the set is never freed, so it is still
    // held then, not lost).
    static QMutex lock;
    static auto* retiring = new QSet<QObject*>;
    {
        QMutexLocker hold(&lock);
        retiring->insert(device);
    }
    QTimer::singleShot(RetireMs, device, [device] {
        {
            QMutexLocker hold(&lock);
            retiring->remove(device);
        }
        delete device;
    });
}

void TSoundStream::Started(const QString& fileName)
{
    FFileName = fileName;
    FError.clear();
    FActive = true;
    FPaused = false;
    // Throws away a peak left from before this start.
    TakePeak();
    FMeter.start();
    if (OnStart)
        OnStart();
}

void TSoundStream::Finished()
{
    // Makes a repeated call harmless: OnStop runs once per start.
    if (!FActive)
        return;
    // Cleared before OnStop runs, so the handler sees a stopped stream and may start the next one.
    FActive = false;
    FPaused = false;
    FMeter.stop();
    if (OnStop)
        OnStop();
}

void TSoundStream::Pause()
{
    if (!FActive || FPaused)
        return;
    SuspendDevice();
    FPaused = true;
    FMeter.stop();
}

void TSoundStream::Resume()
{
    if (!FActive || !FPaused)
        return;
    ResumeDevice();
    FPaused = false;
    FMeter.start();
}
