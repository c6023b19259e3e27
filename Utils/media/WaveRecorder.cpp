/*
 * Moves sound from an input device into a WAV file, block by block. Record opens the writer, then
 * the source, and reports the start only when both work; from there readyRead leads to Drain,
 * which writes whole frames and notes their peak for the meter. Failures store their reason at
 * once but stop through a queued call, so the source is not taken down inside its own signal. Stop
 * drains, takes the source down, closes the file and only then reports the end.
 */
#include "WaveRecorder.h"
#include "SoundDevices.h"
#include "WavePlayer.h"
#include "Utils/core/ZrException.h"
#include <QAudioFormat>
#include <QAudioSource>
#include <QFile>
#include <algorithm>

TWaveRecorder::TWaveRecorder(QObject* parent) : TSoundStream(parent, sdInput) {}

TWaveRecorder::~TWaveRecorder()
{
    // The Stop below would otherwise call back into an owner that may be half destroyed.
    OnStop = nullptr;
    Stop();
}

void TWaveRecorder::Record(const QString& fileName, const TWaveFormat& format)
{
    Stop();
    const QAudioDevice device = Device();
    const QAudioFormat audioFormat = ToAudioFormat(format);
    if (device.isNull())
        throw EZrException(QStringLiteral("No sound input device"));
    if (!format.Supported() || !device.isFormatSupported(audioFormat))
        throw EZrException(device.description() + QStringLiteral(" cannot record this format"));
    // Opening empties an existing file, so it comes after the device and format checks: a refused
    // call leaves that file as it was.
    FWriter.Open(fileName, format);
    FPartFrame.clear();
    FPeak = 0;
    FSource = new QAudioSource(device, audioFormat);  // no parent, as the player's sink
    connect(FSource, &QAudioSource::stateChanged, this, [this](QAudio::State s) { SourceStateChanged(s); });
    FInput = FSource->start();
    if (!FInput || FSource->error() != QAudio::NoError) {
        // Started has not run, so this cleans up directly and no OnStop follows.
        Teardown();
        FWriter.Close();
        QFile::remove(fileName);
        throw EZrException(QStringLiteral("Can not open ") + device.description());
    }
    connect(FInput, &QIODevice::readyRead, this, [this] { Drain(); });
    Started(fileName);
}

void TWaveRecorder::Drain()
{
    if (!FInput)
        return;
    QByteArray block = FInput->readAll();
    if (block.isEmpty())
        return;
    // Only whole frames reach the file; a split one waits for its rest.
    if (!FPartFrame.isEmpty()) {
        block.prepend(FPartFrame);
        FPartFrame.clear();
    }
    // With 4-byte frames a block of 10 bytes writes 8 and keeps 2; a next block of 6 is joined to
    // them and writes 8.
    const int frame = FWriter.Format().BytesPerFrame();
    const qsizetype whole = block.size() / frame * frame;
    if (whole < block.size())
        FPartFrame = block.mid(whole);
    FPeak = std::max(FPeak, WavePeak(block.constData(), whole, FWriter.Format()));
    if (!FWriter.Write(block.constData(), whole)) {
        // Disk full or the size limit of the format: keep what is written.
        Failed(QStringLiteral("Can not write file ") + FileName() + QStringLiteral(": ") + FWriter.ErrorString());
        FInput->disconnect(this);
        // With no input, Drain returns at once, so the queued Stop writes nothing after the
        // failure.
        FInput = nullptr;
        QMetaObject::invokeMethod(this, [this] { Stop(); }, Qt::QueuedConnection);
    }
}

void TWaveRecorder::SourceStateChanged(QAudio::State state)
{
    if (state != QAudio::StoppedState || !FSource || FSource->error() == QAudio::NoError)
        return;
    Failed(QStringLiteral("The sound device stopped recording"));
    QAudioSource* source = FSource;
    QMetaObject::invokeMethod(
        this,
        [this, source] {
            // Another recording may have begun before this call arrives; its source differs and is
            // left running.
            if (FSource == source)
                Stop();
        },
        Qt::QueuedConnection);
}

void TWaveRecorder::Teardown()
{
    if (!FSource)
        return;
    QAudioSource* source = FSource;
    // The members are cleared and the signals cut before stop(), so nothing it sets off reaches
    // this object.
    FSource = nullptr;
    if (FInput)
        FInput->disconnect(this);
    FInput = nullptr;
    source->disconnect(this);
    source->stop();
    RetireDevice(source);
}

void TWaveRecorder::Stop()
{
    if (!FSource && !FWriter.IsOpen())
        return;
    // Drain must come first: it needs FInput, which Teardown clears, and a writer that is still
    // open.
    Drain();
    Teardown();
    FWriter.Close();
    Finished();
}

void TWaveRecorder::SuspendDevice() { FSource->suspend(); }

void TWaveRecorder::ResumeDevice() { FSource->resume(); }

double TWaveRecorder::TakePeak()
{
    // Read and reset, so each report covers only the blocks since the last one.
    const double p = FPeak;
    FPeak = 0;
    return p;
}
