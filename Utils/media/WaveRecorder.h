#pragma once
#include "SoundStream.h"
#include "WaveFile.h"
#include <QByteArray>

class QAudioSource;
class QIODevice;

// Records an input device into a WAV file (TWaveWriter: the header is
// valid after every block, so a recording cut off by a crash still plays).
class TWaveRecorder : public TSoundStream {
public:
    explicit TWaveRecorder(QObject* parent = nullptr);
    ~TWaveRecorder() override;

    // Stops a recording, then records Device() into a new file of the
    // format (default: 16-bit PCM, mono, 44100 Hz). Raises EZrException
    // when the file or the device cannot be opened; no file is left then.
    void Record(const QString& fileName, const TWaveFormat& format = TWaveFormat());
    // Writes what the device still holds and closes the file.
    void Stop();
    bool Recording() const { return Active(); }
    int64_t PositionMs() const { return FWriter.Format().MsForBytes(FWriter.DataSize()); }
    const TWaveFormat& Format() const { return FWriter.Format(); }

protected:
    void SuspendDevice() override;
    void ResumeDevice() override;
    int64_t MeterPositionMs() const override { return PositionMs(); }
    double TakePeak() override;

private:
    void Drain();
    void SourceStateChanged(QAudio::State state);
    void Teardown();

    QAudioSource* FSource = nullptr;
    QIODevice* FInput = nullptr;
    TWaveWriter FWriter;
    QByteArray FPartFrame;
    double FPeak = 0;
};
