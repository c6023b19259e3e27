#pragma once
#include "SoundStream.h"
#include "WaveFile.h"
#include <QAudio>
#include <QByteArray>
#include <QTimer>

class QAudioFormat;
class QAudioSink;
class QIODevice;
class TWavePlaybackSource;

// Plays WAV files (WaveFile.h) on an output device through Qt's audio
// sink, without a media back end. The end of a file is reported once its
// last sample has left the device's buffer.
class TWavePlayer : public TSoundStream {
public:
    explicit TWavePlayer(QObject* parent = nullptr);
    ~TWavePlayer() override;

    // Stops what plays, then plays the file from its start on Device().
    // Raises EZrException when the file is no playable WAV file or the
    // device cannot take it.
    void Play(const QString& fileName);
    void Stop();
    bool Playing() const { return Active(); }
    int64_t LengthMs() const { return FInfo.LengthMs(); }
    int64_t PositionMs() const;
    const TWaveInfo& Info() const { return FInfo; }

protected:
    void SuspendDevice() override;
    void ResumeDevice() override;
    int64_t MeterPositionMs() const override { return PositionMs(); }
    double TakePeak() override;

private:
    static constexpr int FeedIntervalMs = 20;
    void Feed();
    void SinkStateChanged(QAudio::State state);
    void Ended();
    void Teardown();

    QAudioSink* FSink = nullptr;
    QIODevice* FOutput = nullptr;
    TWavePlaybackSource* FSource = nullptr;
    TWaveInfo FInfo;
    QTimer FFeeder;
    QTimer FDrain;  // the end at the latest, once all is handed over
    QByteArray FChunk;
};

// The audio format of Qt for a WAV format.
QAudioFormat ToAudioFormat(const TWaveFormat& format);
