/*
 * Records a sound card, or takes samples fed from memory, and turns the latest stretch of sound
 * into a spectrum on request. ReadDevice cuts device bytes into whole frames and hands them to
 * FeedSamples, which writes one channel into a ring and announces the block. ReadFFT then runs
 * Compute, but only when samples came in since the last spectrum. StartBuffers must size the ring,
 * window and FFT before samples arrive. FFed and FComputedAt link the feeding and the reading
 * side. The two FFT classes at the top do the arithmetic and know nothing of sound.
 */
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
    // Ends as log2(size), the number of index bits to be reversed below.
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;
    // Bit-reversed index of each input: for size 8, index 1 (001) maps to 4 (100) and 3 (011) to 6
    // (110).
    FReverse.resize(size_t(size));
    for (int i = 0; i < size; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                r |= 1 << (bits - 1 - b);
        FReverse[size_t(i)] = r;
    }
    // Stage of length len: its len / 2 twiddles start at len / 2 - 1.
    FCos.resize(size_t(std::max(1, size - 1)));
    // The stages need 1 + 2 + 4 + ... + size / 2 = size - 1 twiddles in all; for size 8 they start
    // at 0, 1 and 3.
    FSin.resize(size_t(std::max(1, size - 1)));
    for (int len = 2; len <= size; len <<= 1)
        for (int k = 0; k < len / 2; ++k) {
            const double a = -2.0 * std::numbers::pi * k / len;
            FCos[size_t(len / 2 - 1 + k)] = float(std::cos(a));
            FSin[size_t(len / 2 - 1 + k)] = float(std::sin(a));
        }
}

void TRadix2FFT::Transform(float* re, float* im) const
{
    const int n = FSize;
    // The reordering lets the butterflies run in place and leave the result in natural order.
    for (int i = 0; i < n; ++i) {
        const int j = FReverse[size_t(i)];
        // Swaps each pair once; without the test the second visit would undo the first.
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    // Four butterflies at a time where a stage has that many per group (GCC's
    // vector extension: SSE on x86, NEON on ARM).
    typedef float v4sf __attribute__((vector_size(16)));
    // Copies through memcpy because the float arrays need not have the 16-byte alignment that a
    // direct v4sf access assumes.
    auto load = [](const float* p) {
        v4sf v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    };
    auto store = [](float* p, const v4sf& v) { __builtin_memcpy(p, &v, sizeof v); };
    for (int len = 2; len <= n; len <<= 1) {
        const int half = len >> 1;
        const float* wr = FCos.data() + half - 1;
        const float* wi = FSin.data() + half - 1;
        for (int start = 0; start < n; start += len) {
            float* ar = re + start;
            float* ai = im + start;
            float* br = ar + half;
            float* bi = ai + half;
            int k = 0;
            // Stages of length 2 and 4 have half below 4 and fall through to the scalar loop.
            for (; k + 4 <= half; k += 4) {
                const v4sf vwr = load(wr + k), vwi = load(wi + k);
                const v4sf vbr = load(br + k), vbi = load(bi + k), var = load(ar + k), vai = load(ai + k);
                const v4sf tr = vbr * vwr - vbi * vwi, ti = vbr * vwi + vbi * vwr;
                store(br + k, var - tr);
                store(bi + k, vai - ti);
                store(ar + k, var + tr);
                store(ai + k, vai + ti);
            }
            for (; k < half; ++k) {
                const float tr = br[k] * wr[k] - bi[k] * wi[k], ti = br[k] * wi[k] + bi[k] * wr[k];
                // The lower output comes first because it needs ar[k] and ai[k] before they are
                // changed.
                br[k] = ar[k] - tr;
                bi[k] = ai[k] - ti;
                ar[k] += tr;
                ai[k] += ti;
            }
        }
    }
}

TRealFFT::TRealFFT(int size) : FSize(size), FHalf(size / 2)
{
    FCos.resize(size_t(size / 2));
    FSin.resize(size_t(size / 2));
    for (int k = 0; k < size / 2; ++k) {
        const double a = -2.0 * std::numbers::pi * k / size;
        FCos[size_t(k)] = float(std::cos(a));
        FSin[size_t(k)] = float(std::sin(a));
    }
    // Scratch for the packed input, overwritten by each Transform, so one object can not serve two
    // calls at once.
    FZRe.resize(size_t(size / 2));
    FZIm.resize(size_t(size / 2));
}

void TRealFFT::Transform(const float* input, float* re, float* im)
{
    // Even samples as real parts, odd ones as imaginary parts, then the two
    // half spectra separated: X[k] = E[k] + e^(-2 pi i k / N) O[k].
    const int half = FSize / 2;
    for (int m = 0; m < half; ++m) {
        FZRe[size_t(m)] = input[2 * m];
        FZIm[size_t(m)] = input[2 * m + 1];
    }
    FHalf.Transform(FZRe.data(), FZIm.data());
    // Bin 0 of the packed transform holds the sum of the even samples as real part and of the odd
    // ones as imaginary part. Their sum is DC, their difference the bin at half the sample rate,
    // and both are purely real.
    re[0] = FZRe[0] + FZIm[0];
    im[0] = 0;
    re[half] = FZRe[0] - FZIm[0];
    im[half] = 0;
    // Outputs go to separate arrays, since bin k still needs the packed bin half - k.
    for (int k = 1; k < half; ++k) {
        const float ar = FZRe[size_t(k)], ai = FZIm[size_t(k)];
        const float br = FZRe[size_t(half - k)], bi = -FZIm[size_t(half - k)];  // conj(Z[N/2 - k])
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        // (Z[k] - conj(Z[N/2 - k])) / 2i
        const float orr = 0.5f * (ai - bi), oi = -0.5f * (ar - br);
        const float wr = FCos[size_t(k)], wi = FSin[size_t(k)];
        re[k] = er + wr * orr - wi * oi;
        im[k] = ei + wr * oi + wi * orr;
    }
}

namespace {
// 3.7605 * (10^13.8494132 * ratio - 28145.8)^0.25, in float (one call a bin).
inline int32_t amplitudeOfRatio(float ratio)
{
    constexpr float Scale = 70698988446051.61f;  // 10^13.8494132
    constexpr float Floor = 28145.8f;
    // Reaches zero at a ratio of about 4e-10, which is 94 dB down. A ratio of 1.0 gives about
    // 10904.
    const float inner = ratio * Scale - Floor;
    // Written as a negation so that NaN also yields 0; a negative value would have no real root.
    if (!(inner > 0))
        return 0;
    return int32_t(3.7605f * std::sqrt(std::sqrt(inner)));
}
}  // namespace

int32_t PowerRatioToAmplitude(double ratio)
{
    return amplitudeOfRatio(float(ratio));
}

// --- The source -------------------------------------------------------------------------------

TSoundFFTModem::TSoundFFTModem() : FReceiver(std::make_unique<QObject>())
{
    FStatus = QStringLiteral("Sound card not open");
}

TSoundFFTModem::~TSoundFFTModem()
{
    // Runs while FReceiver still exists, as Close disconnects the signals through it.
    Close();
}

int TSoundFFTModem::FFTWidthForRate(double sampleRate)
{
    // The largest power of two within a fifth of a second: 2048 at 11025 Hz.
    int width = 256;
    // At 48000 Hz the limit is 9600 samples, giving 8192. Below 2560 Hz the width stays at 256.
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
    // The transform and window depend on the width alone and survive a reopening at the same
    // width.
    if (!FFFT || FFFT->Size() != width) {
        FFFT = std::make_unique<TRealFFT>(width);
        FWindow.resize(size_t(width));
        for (int i = 0; i < width; ++i)
            FWindow[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / width));
    }
    FRing.assign(size_t(width), 0.0f);
    FFrame.assign(size_t(width), 0.0f);
    FRe.assign(size_t(width / 2 + 1), 0.0f);
    FIm.assign(size_t(width / 2 + 1), 0.0f);
    FSpectrum.assign(size_t(width / 2 + 1), 0);
    FWrite = 0;
    FFed = 0;
    // Differs from FFed = 0, so the first ReadFFT computes even before a sample has come.
    FComputedAt = -1;
}

void TSoundFFTModem::OpenMemorySource(double sampleRate, int channels)
{
    Close();
    StartBuffers(sampleRate, channels);
    FBytesPerSample = 2;
    FFloatSamples = false;
    FStatus.clear();
    // Calls the base class directly, because the override here would try to open a sound card.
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
    // The returns below leave the modem inactive: the base class is told of success only at the
    // end.
    QStringList names;
    GetWaveInDeviceNames(names);
    bool ok = false;
    // A setting of "0,1" yields "0" here. Text without a digit leaves an empty string, for which
    // toInt clears ok.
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
    // Tries 16-bit samples at the device's own rate first, and only then takes its preferred
    // format whole, which may be float or have more channels.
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
    // StartBuffers limits the count to 2, but the stride through interleaved frames must be the
    // real one: with 6 channels, a step of 2 would mix up the frames.
    FChannels = format.channelCount();
    FIO = FSource->start();
    if (!FIO || FSource->error() != QAudio::NoError) {
        // Close leaves FStatus alone, so the message outlives it.
        FStatus = QStringLiteral("Sound card %1 can not be opened").arg(names[index]);
        Close();
        return;
    }
    QObject::connect(FIO, &QIODevice::readyRead, FReceiver.get(), [this] { ReadDevice(); });
    QObject::connect(FSource, &QAudioSource::stateChanged, FReceiver.get(), [this](QAudio::State state) {
        // A stop without an error is ignored here.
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
        // Disconnected before stop(), so that the state change it causes does not lead back into
        // Close.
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
    // With 4-byte frames, 4098 pending bytes make 1024 frames, and 2 bytes wait for the next read.
    const int64_t frames = FPending.size() / frameBytes;
    if (frames <= 0)
        return;
    if (FFloatSamples) {
        std::vector<int16_t> converted(size_t(frames * FChannels));
        const auto* f = reinterpret_cast<const float*>(FPending.constData());
        // The upper limit makes 1.0 become 32767; unclamped it would be 32768, which int16_t can
        // not hold.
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
    // Counted before OnDrawFFT, so a handler that calls ReadFFT gets a spectrum with this block in
    // it.
    FFed += frames;
    if (OnDrawFFT)
        OnDrawFFT();
}

void TSoundFFTModem::Compute()
{
    // With n = 8 and FWrite = 3, the frame takes ring positions 3 to 7, then 0 to 2. FWrite stays
    // below n, so tail is at least 1.
    const size_t n = FRing.size();
    // Oldest sample first: the ring from the write position, then from 0.
    const size_t tail = n - FWrite;
    for (size_t i = 0; i < tail; ++i)
        FFrame[i] = FRing[FWrite + i] * FWindow[i];
    for (size_t i = tail; i < n; ++i)
        FFrame[i] = FRing[i - tail] * FWindow[i];
    FFFT->Transform(FFrame.data(), FRe.data(), FIm.data());
    // A full-scale tone's peak bin has the magnitude n / 4 (Hann gain 1/2,
    // half of the amplitude in the positive frequencies).
    const float reference = float(16.0 / (double(n) * n));
    for (size_t k = 0; k < FSpectrum.size(); ++k)
        FSpectrum[k] = amplitudeOfRatio((FRe[k] * FRe[k] + FIm[k] * FIm[k]) * reference);
    FComputedAt = FFed;
    ++FFFTCount;
}

int TSoundFFTModem::ReadFFT(int32_t* values, int count)
{
    if (!bActive() || FSpectrum.empty() || count <= 0 || !values)
        return 0;
    if (FComputedAt != FFed)
        Compute();
    // A shorter buffer gets the lowest bins; a longer one is filled only up to the returned count.
    const int filled = std::min<int>(count, int(FSpectrum.size()));
    std::memcpy(values, FSpectrum.data(), size_t(filled) * sizeof(int32_t));
    return filled;
}
