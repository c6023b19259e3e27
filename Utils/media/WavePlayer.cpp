#include "WavePlayer.h"
#include "SoundDevices.h"
#include "Utils/core/ZrException.h"
#include <QAudioFormat>
#include <QAudioSink>
#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <memory>

QAudioFormat ToAudioFormat(const TWaveFormat& format)
{
    QAudioFormat f;
    f.setSampleRate(int(format.SampleRate));
    f.setChannelCount(format.Channels);
    if (format.FormatTag == WAVE_FORMAT_IEEE_FLOAT)
        f.setSampleFormat(QAudioFormat::Float);
    else if (format.BitsPerSample == 8)
        f.setSampleFormat(QAudioFormat::UInt8);
    else
        f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

// The file's samples, then silence long enough to push them out of the
// device's buffer: the buffer runs empty only after the last real sample.
class TWavePlaybackSource {
public:
    TWavePlaybackSource(const QString& fileName, const TWaveInfo& info)
        : FFile(fileName), FInfo(info), FLeft(info.DataSize)
    {
    }

    void Open()
    {
        if (!FFile.open(QIODevice::ReadOnly) || !FFile.seek(FInfo.DataOffset))
            throw EZrException(QStringLiteral("Can not open file ") + FFile.fileName() + QStringLiteral(": ") +
                               FFile.errorString());
    }
    void SetPadding(int64_t bytes)
    {
        const int frame = FInfo.Format.BytesPerFrame();
        FPad = std::max(FPad, bytes / frame * frame);
    }
    bool Done() const { return FLeft == 0 && FPad == 0; }
    double TakePeak()
    {
        const double p = FPeak;
        FPeak = 0;
        return p;
    }
    // At most maxSize bytes, whole frames; 0 at the end.
    qint64 Read(char* data, qint64 maxSize)
    {
        qint64 n = 0;
        if (FLeft > 0) {
            const int frame = FInfo.Format.BytesPerFrame();
            const qint64 want = std::min<qint64>(maxSize, FLeft) / frame * frame;
            const qint64 got = want > 0 ? FFile.read(data, want) : 0;
            if (got <= 0) {
                FLeft = 0;  // a read error ends the file
            } else {
                n = got / frame * frame;
                FLeft -= n;
                FPeak = std::max(FPeak, WavePeak(data, n, FInfo.Format));
            }
        }
        if (FLeft == 0 && n < maxSize && FPad > 0) {
            const qint64 pad = std::min<qint64>(maxSize - n, FPad);
            const QByteArray silence = WaveSilence(FInfo.Format, pad);
            std::copy(silence.constBegin(), silence.constEnd(), data + n);
            FPad -= pad;
            n += pad;
        }
        return n;
    }

private:
    QFile FFile;
    TWaveInfo FInfo;
    int64_t FLeft;
    int64_t FPad = 0;
    double FPeak = 0;
};

TWavePlayer::TWavePlayer(QObject* parent) : TSoundStream(parent, sdOutput)
{
    // The sink is fed as its buffer empties (filling it whole: a sink that
    // waits for a full buffer before it starts would wait for ever on
    // pieces of its own period size).
    FFeeder.setInterval(FeedIntervalMs);
    FFeeder.setTimerType(Qt::PreciseTimer);
    connect(&FFeeder, &QTimer::timeout, this, [this] { Feed(); });
    FDrain.setSingleShot(true);
    connect(&FDrain, &QTimer::timeout, this, [this] {
        if (FSink)
            Ended();
    });
}

TWavePlayer::~TWavePlayer()
{
    OnStop = nullptr;
    Teardown();
}

void TWavePlayer::Teardown()
{
    FFeeder.stop();
    FDrain.stop();
    delete FSource;
    FSource = nullptr;
    FOutput = nullptr;
    if (!FSink)
        return;
    QAudioSink* sink = FSink;
    FSink = nullptr;
    sink->disconnect(this);
    sink->stop();
    RetireDevice(sink);  // we may be inside one of its signals, too
}

void TWavePlayer::Play(const QString& fileName)
{
    Stop();
    const TWaveInfo info = ReadWaveInfo(fileName);
    const QAudioDevice device = Device();
    const QAudioFormat format = ToAudioFormat(info.Format);
    if (device.isNull())
        throw EZrException(QStringLiteral("No sound output device"));
    if (!device.isFormatSupported(format))
        throw EZrException(device.description() + QStringLiteral(" cannot play ") + fileName);
    auto source = std::make_unique<TWavePlaybackSource>(fileName, info);
    source->Open();
    // No parent: Qt 6.4 gives the sink's back-end object the parent too,
    // which would free it under the sink (RetireDevice frees both).
    auto* sink = new QAudioSink(device, format);
    QIODevice* output = sink->start();
    if (!output || sink->error() != QAudio::NoError) {
        delete sink;
        throw EZrException(QStringLiteral("Can not open ") + device.description());
    }
    // Enough silence behind the samples to push them through the buffer.
    source->SetPadding(sink->bufferSize() + info.Format.BytesForMs(100));
    FInfo = info;
    FSink = sink;
    FOutput = output;
    FSource = source.release();
    FChunk.resize(std::max<qsizetype>(sink->bufferSize(), 4096));
    connect(sink, &QAudioSink::stateChanged, this, [this](QAudio::State s) { SinkStateChanged(s); });
    Feed();
    FFeeder.start();
    Started(fileName);
}

void TWavePlayer::Feed()
{
    if (!FSink || !FSource || Paused())
        return;
    for (;;) {
        const qsizetype free = std::min<qsizetype>(FSink->bytesFree(), FChunk.size());
        if (free <= 0)
            break;
        const qint64 got = FSource->Read(FChunk.data(), free);
        if (got <= 0)
            break;
        if (FOutput->write(FChunk.constData(), got) < got)
            break;
    }
    if (!FSource->Done())
        return;
    // All written and the buffer empty: the last sample has played.
    if (FSink->bytesFree() >= FSink->bufferSize()) {
        Ended();
    } else if (!FDrain.isActive()) {
        // The sound server may change the stream's buffer after the start,
        // and an underrun midway may leave no state change for the end: at
        // the latest once a buffer's time has passed after the last sample
        // was handed over, it has played.
        constexpr int64_t MarginMs = 500;
        FDrain.start(int(FInfo.Format.MsForBytes(FSink->bufferSize()) + MarginMs));
    }
}

void TWavePlayer::SinkStateChanged(QAudio::State state)
{
    if (state == QAudio::IdleState && FSource && FSource->Done()) {
        Ended();
    } else if (state == QAudio::StoppedState && FSink && FSink->error() != QAudio::NoError) {
        Failed(QStringLiteral("The sound device stopped playing"));
        Ended();
    }
}

void TWavePlayer::Ended()
{
    // Not inside the sink's own signal: the owner may start the next file.
    QAudioSink* sink = FSink;
    FFeeder.stop();
    FDrain.stop();
    QMetaObject::invokeMethod(
        this,
        [this, sink] {
            if (FSink != sink)
                return;
            Teardown();
            Finished();
        },
        Qt::QueuedConnection);
}

void TWavePlayer::Stop()
{
    if (!FSink)
        return;
    Teardown();
    Finished();
}

void TWavePlayer::SuspendDevice()
{
    FDrain.stop();  // a held device plays nothing; the feeder starts it again
    FSink->suspend();
}

void TWavePlayer::ResumeDevice() { FSink->resume(); }

int64_t TWavePlayer::PositionMs() const
{
    if (!FSink)
        return 0;
    // What the sink took, less what still waits in its buffer.
    const int64_t buffered = FInfo.Format.MsForBytes(std::max<qsizetype>(0, FSink->bufferSize() - FSink->bytesFree()));
    return std::clamp<int64_t>(FSink->processedUSecs() / 1000 - buffered, 0, FInfo.LengthMs());
}

double TWavePlayer::TakePeak() { return FSource ? FSource->TakePeak() : 0; }
