#pragma once
#include "WaveFile.h"
#include <QAudioDevice>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

// What the WAV player and the WAV recorder share: the device they use,
// chosen by name or id (SoundDevices.h) or left to the system's default,
// their three events and the meter that reports the position and the level
// at most 20 times a second. Main thread only.
class TSoundStream : public QObject {
public:
    static constexpr int LevelIntervalMs = 50;

    // The device; a null one means the system's default of the kind.
    void SetDevice(const QAudioDevice& device) { FDevice = device; }
    // False (device unchanged) when no device has that name or id.
    bool SetDeviceByName(const QString& name);
    bool SetDeviceId(int id);
    // The device a start opens.
    QAudioDevice Device() const;
    int Kind() const { return FKind; }

    bool Active() const { return FActive; }
    bool Paused() const { return FPaused; }
    // Holds and goes on (no events between, the position stays).
    void Pause();
    void Resume();
    const QString& FileName() const { return FFileName; }
    // Why the last run stopped by itself before its end (the device failed,
    // the file could not be written); empty after a normal end or Stop.
    const QString& Error() const { return FError; }

    // After a start; once after each start: at the end, on Stop (before it
    // returns) or when the device fails.
    std::function<void()> OnStart;
    std::function<void()> OnStop;
    // While active and not paused: the position in milliseconds and the
    // loudest sample since the last report (0 to 1).
    std::function<void(int64_t positionMs, double level)> OnLevel;

    // Frees a stopped audio sink or source (made without a parent) two
    // seconds later: Qt 6.4's sound server streams may still call their
    // object back for a moment after stop (a notice already on its way),
    // and must not find it freed. Also for other users of QAudioSource.
    static void RetireDevice(QObject* device);

protected:
    TSoundStream(QObject* parent, int kind);
    void Started(const QString& fileName);
    void Finished();
    // Keeps the reason of a failure for Error(), before Finished.
    void Failed(const QString& reason) { FError = reason; }
    // The device held or going on again.
    virtual void SuspendDevice() = 0;
    virtual void ResumeDevice() = 0;
    virtual int64_t MeterPositionMs() const = 0;
    // The loudest sample since the last call.
    virtual double TakePeak() = 0;

private:
    int FKind;
    QAudioDevice FDevice;
    QTimer FMeter;
    QString FFileName;
    QString FError;
    bool FActive = false;
    bool FPaused = false;
};
