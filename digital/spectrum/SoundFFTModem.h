#pragma once
// TSoundFFTModem: a modem control that is only an FFT source. It records
// the receive sound card (QAudioSource) and gives its spectrum through
// ReadFFT; it has no modes, decodes nothing and cannot transmit. Carriers,
// NET, notches and squelch are kept, so the panels can mark them.
//
// The device: strSoundID's first number indexes GetWaveInDeviceNames; the
// channel by wSoundCH (0 both mixed, 1 left, 2 right). It opens at
// dblSampleFreq (11025 Hz by default); wFFTWidth and dblFFTSampleFreq are
// those of the stream as really opened.
//
// Spectrum: the last wFFTWidth samples, Hann window, a radix-2 FFT. A bin's
// amplitude is LevelToSignal(109 * (94 + dB)), dB the bin's level against a
// full-scale tone's peak bin: 0 for silence (94 dB down and below), about
// 10900 for a full-scale tone, receiver noise of -60 to -40 dB a bin
// between the waterfall's default noise limits (237 and 1158).
// ReadFFT computes at most once per block of new samples, so any number of
// panels on one source cost one FFT per block.
//
// Tests and benchmarks feed samples from memory (OpenMemorySource,
// FeedSamples) instead of a device.
#include "ModemControl.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QAudioSource;
class QIODevice;
class QObject;

// The radix-2 FFT the source uses: complex in place, and a real input of
// twice the size through one complex transform of half its size.
class TRadix2FFT {
public:
    // `size` a power of two (at least 2).
    explicit TRadix2FFT(int size);
    int Size() const { return FSize; }
    // In place: re and im of Size() values each.
    void Transform(float* re, float* im) const;

private:
    int FSize;
    std::vector<int> FReverse;
    std::vector<float> FCos, FSin;  // each stage's twiddles one after the other
};

// The spectrum of `size` real samples (a power of two, at least 4):
// bins 0 .. size / 2.
class TRealFFT {
public:
    explicit TRealFFT(int size);
    int Size() const { return FSize; }
    // `input` size values; `re` and `im` size / 2 + 1 values each.
    void Transform(const float* input, float* re, float* im);

private:
    int FSize;
    TRadix2FFT FHalf;
    std::vector<float> FCos, FSin;  // e^(-2 pi i k / size), k < size / 2
    std::vector<float> FZRe, FZIm;
};

// A bin's power against a full-scale tone's peak bin (1.0 = that tone)
// as the panels' amplitude: 3.7605 * (10^13.8494132 * ratio - 28145.8)^0.25,
// which is LevelToSignal(109 * (94 + 10 log10 ratio)); 0 at or below 94 dB down.
int32_t PowerRatioToAmplitude(double ratio);

class TSoundFFTModem : public TModemControl {
public:
    TSoundFFTModem();
    ~TSoundFFTModem() override;

    void SetbActive(bool value) override;
    QString StatusText() const override { return FStatus; }
    void SetwSoundCH(int value) override;

    // Refused: this modem cannot send.
    bool SetTX(int state) override;
    void SendText(const QString&) override {}
    int ReadFFT(int32_t* values, int count) override;

    // A source fed from memory at `sampleRate` with `channels` interleaved
    // channels (1 or 2): active, no device.
    void OpenMemorySource(double sampleRate, int channels);
    // Interleaved 16-bit frames of the memory source (or of the device).
    void FeedSamples(const int16_t* samples, int64_t frames);
    // FFTs computed so far (one per block of new samples that was read).
    int64_t FFTCount() const { return FFFTCount; }
    // The FFT size for a sample rate: at most a fifth of a second of samples.
    static int FFTWidthForRate(double sampleRate);

private:
    void Close();
    void StartBuffers(double sampleRate, int channels);
    void ReadDevice();
    void Compute();

    QString FStatus;
    QAudioSource* FSource = nullptr;
    QIODevice* FIO = nullptr;
    std::unique_ptr<QObject> FReceiver;
    int FChannels = 1;
    int FBytesPerSample = 2;
    bool FFloatSamples = false;
    std::unique_ptr<TRealFFT> FFFT;
    std::vector<float> FWindow;  // Hann, wFFTWidth values
    std::vector<float> FFrame;   // the windowed samples
    std::vector<float> FRing;  // the last wFFTWidth samples of the chosen channel
    size_t FWrite = 0;
    int64_t FFed = 0, FComputedAt = -1, FFFTCount = 0;
    std::vector<float> FRe, FIm;
    std::vector<int32_t> FSpectrum;
    QByteArray FPending;  // a partial frame left between reads
};
