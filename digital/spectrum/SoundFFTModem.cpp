#include "SoundFFTModem.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/media/SoundStream.h"
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// --- FFT --------------------------------------------------------------------------------------

TRadix2FFT::TRadix2FFT(int size) : FSize(size)
{
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;
    FReverse.resize(size_t(size));
    for (int i = 0; i < size; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                r |= 1 << (bits - 1 - b);
        FReverse[size_t(i)] = r;
    }
    FCos.resize(size_t(size / 2));
    FSin.resize(size_t(size / 2));
    for (int k = 0; k < size / 2; ++k) {
        const double a = -2.0 * std::numbers::pi * k / size;
        FCos[size_t(k)] = float(std::cos(a));
        FSin[size_t(k)] = float(std::sin(a));
    }
    FWindow.resize(size_t(size));
    for (int i = 0; i < size; ++i)
        FWindow[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / size));
}

void TRadix2FFT::Transform(float* re, float* im) const
{
    const int n = FSize;
    for (int i = 0; i < n; ++i) {
        const int j = FReverse[size_t(i)];
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int len = 2; len <= n; len <<= 1) {
        const int half = len >> 1, step = n / len;
        for (int start = 0; start < n; start += len)
            for (int k = 0; k < half; ++k) {
                const float wr = FCos[size_t(k * step)], wi = FSin[size_t(k * step)];
                const int a = start + k, b = a + half;
                const float tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
    }
}

int32_t PowerRatioToAmplitude(double ratio)
{
    static const double Scale = std::pow(10.0, 13.8494132);
    constexpr double Floor = 28145.8;
    const double inner = ratio * Scale - Floor;
    if (!(inner > 0))
        return 0;
    return int32_t(3.7605 * std::sqrt(std::sqrt(inner)));
}

// --- The source -------------------------------------------------------------------------------

TSoundFFTModem::TSoundFFTModem() : FReceiver(std::make_unique<QObject>())
{
    FStatus = QStringLiteral("Sound card not open");
}

TSoundFFTModem::~TSoundFFTModem()
{
    Close();
}

int TSoundFFTModem::FFTWidthForRate(double sampleRate)
{
    // The largest power of two within a fifth of a second: 2048 at 11025 Hz.
    int width = 256;
    while (width < 65536 && width * 2 <= sampleRate * 0.2)
        width <<= 1;
    return width;
}

bool TSoundFFTModem::SetTX(int state)
{
    return state == 0;  // only "off" is accepted; this source has no transmitter
}

void TSoundFFTModem::SetwSoundCH(int value)
{
    TModemControl::SetwSoundCH(std::clamp(value, 0, 2));
}

void TSoundFFTModem::StartBuffers(double sampleRate, int channels)
{
    FChannels = std::clamp(channels, 1, 2);
    const int width = FFTWidthForRate(sampleRate);
    SetFFTGeometry(width, sampleRate);
    if (!FFFT || FFFT->Size() != width)
        FFFT = std::make_unique<TRadix2FFT>(width);
    FRing.assign(size_t(width), 0.0f);
    FRe.assign(size_t(width), 0.0f);
    FIm.assign(size_t(width), 0.0f);
    FSpectrum.assign(size_t(width / 2 + 1), 0);
    FWrite = 0;
    FFed = 0;
    FComputedAt = -1;
}

void TSoundFFTModem::OpenMemorySource(double sampleRate, int channels)
{
    Close();
    StartBuffers(sampleRate, channels);
    FBytesPerSample = 2;
    FFloatSamples = false;
    FStatus.clear();
    TModemControl::SetbActive(true);
}

void TSoundFFTModem::SetbActive(bool value)
{
    if (!value) {
        Close();
        FStatus = QStringLiteral("Sound card not open");
        return;
    }
    if (bActive())
        return;
    QStringList names;
    GetWaveInDeviceNames(names);
    bool ok = false;
    const QString first = strSoundID().section(u',', 0, 0).trimmed();
    QString digits;
    for (const QChar c : first)
        if (c.isDigit())
            digits += c;
    const int index = digits.toInt(&ok);
    if (names.isEmpty()) {
        FStatus = QStringLiteral("No sound card for receiving found");
        return;
    }
    if (!ok || index < 0 || index >= names.size()) {
        FStatus = QStringLiteral("Sound card %1 not found").arg(first);
        return;
    }
    const QAudioDevice device = SoundDeviceById(sdInput, index);
    if (device.isNull()) {
        FStatus = QStringLiteral("Sound card %1 not found").arg(first);
        return;
    }
    QAudioFormat format;
    format.setSampleRate(int(std::lround(dblSampleFreq() > 0 ? dblSampleFreq() : 11025.0)));
    format.setChannelCount(device.maximumChannelCount() >= 2 ? 2 : 1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        const QAudioFormat preferred = device.preferredFormat();
        format.setSampleRate(preferred.sampleRate());
        if (!device.isFormatSupported(format))
            format = preferred;
    }
    if (format.sampleFormat() != QAudioFormat::Int16 && format.sampleFormat() != QAudioFormat::Float) {
        FStatus = QStringLiteral("Sound card %1: no usable sample format").arg(names[index]);
        return;
    }
    FSource = new QAudioSource(device, format);
    // Blocks of about 20 ms, so the spectrum follows the sound closely.
    FSource->setBufferSize(std::max(1024, int(format.bytesForDuration(40000))));
    FBytesPerSample = format.bytesPerSample();
    FFloatSamples = format.sampleFormat() == QAudioFormat::Float;
    StartBuffers(format.sampleRate(), format.channelCount());
    FChannels = format.channelCount();
    FIO = FSource->start();
    if (!FIO || FSource->error() != QAudio::NoError) {
        FStatus = QStringLiteral("Sound card %1 can not be opened").arg(names[index]);
        Close();
        return;
    }
    QObject::connect(FIO, &QIODevice::readyRead, FReceiver.get(), [this] { ReadDevice(); });
    QObject::connect(FSource, &QAudioSource::stateChanged, FReceiver.get(), [this](QAudio::State state) {
        if (state == QAudio::StoppedState && FSource && FSource->error() != QAudio::NoError) {
            FStatus = QStringLiteral("Sound card failed");
            Close();
        }
    });
    FStatus.clear();
    TModemControl::SetbActive(true);
}

void TSoundFFTModem::Close()
{
    if (FSource) {
        QObject::disconnect(FSource, nullptr, FReceiver.get(), nullptr);
        if (FIO)
            QObject::disconnect(FIO, nullptr, FReceiver.get(), nullptr);
        FSource->stop();
        TSoundStream::RetireDevice(FSource);
        FSource = nullptr;
        FIO = nullptr;
    }
    FPending.clear();
    TModemControl::SetbActive(false);
}

void TSoundFFTModem::ReadDevice()
{
    if (!FIO)
        return;
    FPending.append(FIO->readAll());
    const int frameBytes = FBytesPerSample * FChannels;
    const int64_t frames = FPending.size() / frameBytes;
    if (frames <= 0)
        return;
    if (FFloatSamples) {
        std::vector<int16_t> converted(size_t(frames * FChannels));
        const auto* f = reinterpret_cast<const float*>(FPending.constData());
        for (size_t i = 0; i < converted.size(); ++i)
            converted[i] = int16_t(std::clamp(f[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f);
        FeedSamples(converted.data(), frames);
    } else {
        FeedSamples(reinterpret_cast<const int16_t*>(FPending.constData()), frames);
    }
    FPending.remove(0, int(frames * frameBytes));
}

void TSoundFFTModem::FeedSamples(const int16_t* samples, int64_t frames)
{
    if (FRing.empty() || frames <= 0)
        return;
    const int ch = wSoundCH();
    const size_t size = FRing.size();
    for (int64_t i = 0; i < frames; ++i) {
        const int16_t* frame = samples + i * FChannels;
        float v;
        if (FChannels == 1)
            v = frame[0];
        else if (ch == 1)
            v = frame[0];
        else if (ch == 2)
            v = frame[1];
        else
            v = 0.5f * (float(frame[0]) + float(frame[1]));
        FRing[FWrite] = v * (1.0f / 32768.0f);
        if (++FWrite == size)
            FWrite = 0;
    }
    FFed += frames;
    if (OnDrawFFT)
        OnDrawFFT();
}

void TSoundFFTModem::Compute()
{
    const size_t n = FRing.size();
    const std::vector<float>& window = FFFT->Window();
    // Oldest sample first.
    for (size_t i = 0; i < n; ++i) {
        const size_t from = (FWrite + i) % n;
        FRe[i] = FRing[from] * window[i];
        FIm[i] = 0.0f;
    }
    FFFT->Transform(FRe.data(), FIm.data());
    // A full-scale tone's peak bin has the magnitude n / 4 (Hann gain 1/2,
    // half of the amplitude in the positive frequencies).
    const double reference = 1.0 / (double(n) * n / 16.0);
    for (size_t k = 0; k < FSpectrum.size(); ++k)
        FSpectrum[k] = PowerRatioToAmplitude((double(FRe[k]) * FRe[k] + double(FIm[k]) * FIm[k]) * reference);
    FComputedAt = FFed;
    ++FFFTCount;
}

int TSoundFFTModem::ReadFFT(int32_t* values, int count)
{
    if (!bActive() || FSpectrum.empty() || count <= 0 || !values)
        return 0;
    if (FComputedAt != FFed)
        Compute();
    const int filled = std::min<int>(count, int(FSpectrum.size()));
    std::memcpy(values, FSpectrum.data(), size_t(filled) * sizeof(int32_t));
    return filled;
}
