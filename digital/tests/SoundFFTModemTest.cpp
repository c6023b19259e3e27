// The sound-card FFT source: sox makes the audio (raw 16-bit), fed from
// memory for the spectrum's bins, channels and amplitude scale; once
// through the real path, a private sound server whose microphone records
// what paplay plays.
#include "digital/spectrum/FFTPanelZr.h"
#include "digital/spectrum/SoundFFTModem.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/tests/support/SoundTestFixture.h"
#include "Utils/tests/support/TestSupport.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// sox -n ... synth: raw signed 16-bit samples of `channels` at `rate`.
std::vector<int16_t> soxSynth(int rate, int channels, const QStringList& synth, QString* error)
{
    // The folder and the raw file go away on return, so the samples are copied into memory first.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("synth.raw"));
    QProcess sox;
    QStringList args = {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-b"),
                        QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-c"),
                        QString::number(channels), QStringLiteral("-t"), QStringLiteral("raw"), file,
                        QStringLiteral("synth")};
    args << synth;
    sox.start(QStringLiteral("sox"), args);
    // A sox that is not installed also ends up here: waitForFinished then returns false and
    // errorString gives the reason, while stderr covers a run that started and failed.
    if (!sox.waitForFinished(20000) || sox.exitCode() != 0) {
        *error = QStringLiteral("sox failed: ") + QString::fromLocal8Bit(sox.readAllStandardError()) + sox.errorString();
        return {};
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no sox output");
        return {};
    }
    const QByteArray bytes = f.readAll();
    // Two bytes make one sample, and an odd last byte is dropped. With two channels the values
    // alternate left and right, so the vector holds twice as many values as frames. The copy takes
    // the bytes in the machine's own order, which is sox's default for raw output.
    std::vector<int16_t> samples(size_t(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// The array starts at -1 so that a bin the modem did not write differs from a true zero. The
// result is cut to the count ReadFFT reports, and is empty if that count is zero or negative.
std::vector<int32_t> spectrumOf(TSoundFFTModem& modem)
{
    std::vector<int32_t> bins(TFFTPanelZr::FFTArrayLength, -1);
    const int filled = modem.ReadFFT(bins.data(), int(bins.size()));
    bins.resize(size_t(std::max(filled, 0)));
    return bins;
}

// The nearest bin to a frequency: 1000 Hz at 11025 samples a second and width 2048 is 1000 * 2048
// / 11025 = 185.8, so bin 186.
int binOf(const TSoundFFTModem& modem, double hz)
{
    return int(std::lround(hz * modem.wFFTWidth() / modem.dblFFTSampleFreq()));
}

// Searches from `from` up to but not including `to`; a negative `to` means the end. The index
// returned counts from the start of the whole array even for a partial search, and the first of
// equal peaks wins.
int peakBin(const std::vector<int32_t>& bins, int from = 0, int to = -1)
{
    if (to < 0)
        to = int(bins.size());
    return int(std::max_element(bins.begin() + from, bins.begin() + to) - bins.begin());
}

}  // namespace

TEST(SoundFFTModem, AToneAtEachRatePeaksInItsBinAtNearlyFullScale)
{
    struct Case {
        int Rate;
        double Hz;
        int Width;
    };
    // The expected width grows with the rate, which keeps the bins between about 5 and 8 Hz: 11025
    // / 2048 is 5.4, 8000 / 1024 is 7.8 and 48000 / 8192 is 5.9.
    for (const Case c : {Case{11025, 1000, 2048}, Case{8000, 1500, 1024}, Case{48000, 2197, 8192}}) {
        SCOPED_TRACE(c.Rate);
        QString error;
        const std::vector<int16_t> tone =
            soxSynth(c.Rate, 1, {QStringLiteral("1"), QStringLiteral("sine"), QString::number(c.Hz), QStringLiteral("vol"),
                                 QStringLiteral("0.99")},
                     &error);
        ASSERT_FALSE(tone.empty()) << error.toStdString();
        TSoundFFTModem modem;
        modem.OpenMemorySource(c.Rate, 1);
        EXPECT_EQ(modem.wFFTWidth(), c.Width);
        EXPECT_EQ(modem.dblFFTSampleFreq(), c.Rate);
        // One second of tone is fed, which is more samples than the transform is wide at each of
        // the three rates.
        modem.FeedSamples(tone.data(), int64_t(tone.size()));
        const std::vector<int32_t> bins = spectrumOf(modem);
        // A real signal has width / 2 + 1 distinct bins, for example 513 at width 1024; the
        // panel's array length caps the number.
        ASSERT_EQ(int(bins.size()), std::min(TFFTPanelZr::FFTArrayLength, c.Width / 2 + 1));
        EXPECT_EQ(peakBin(bins), binOf(modem, c.Hz));
        // The margin is wide because a tone rarely falls on the middle of a bin. 1500 Hz at 8000
        // is exactly bin 192, but 1000 Hz at 11025 lies at 185.8, and part of its level goes to
        // the neighbours.
        EXPECT_NEAR(bins[size_t(binOf(modem, c.Hz))], 10900, 700);
    }
}

TEST(SoundFFTModem, SilenceIsZeroAndTheScaleMatchesThePanelsFormula)
{
    TSoundFFTModem modem;
    modem.OpenMemorySource(11025, 1);
    const std::vector<int16_t> silence(4096, 0);
    modem.FeedSamples(silence.data(), int64_t(silence.size()));
    const std::vector<int32_t> bins = spectrumOf(modem);
    EXPECT_TRUE(std::all_of(bins.begin(), bins.end(), [](int32_t v) { return v == 0; }));
    // The amplitude of a bin dB below a full-scale tone is LevelToSignal(109 * (94 + dB)).
    for (const double db : {0.0, -20.0, -50.0, -80.0, -93.0}) {
        SCOPED_TRACE(db);
        const double expected = TFFTPanelZr::LevelToSignal(109.0 * (94.0 + db));
        EXPECT_NEAR(PowerRatioToAmplitude(std::pow(10.0, db / 10.0)), expected, 1.0 + expected * 1e-4);
    }
    // At -95 dB the formula's argument would be 109 * -1, below zero, so the amplitude has to be
    // held at 0.
    EXPECT_EQ(PowerRatioToAmplitude(std::pow(10.0, -95 / 10.0)), 0);
}

TEST(SoundFFTModem, TheChannelChoosesLeftRightOrBoth)
{
    QString error;
    const std::vector<int16_t> stereo = soxSynth(
        11025, 2, {QStringLiteral("1"), QStringLiteral("sine"), QStringLiteral("700"), QStringLiteral("sine"), QStringLiteral("1500")},
        &error);
    ASSERT_FALSE(stereo.empty()) << error.toStdString();
    struct Case {
        int Channel;
        bool Has700, Has1500;
    };
    // Channel 1 takes the left side with 700 Hz, 2 the right side with 1500 Hz, and 0 both. Each
    // case uses a new modem, so no samples of the case before remain.
    for (const Case c : {Case{1, true, false}, Case{2, false, true}, Case{0, true, true}}) {
        SCOPED_TRACE(c.Channel);
        TSoundFFTModem modem;
        modem.OpenMemorySource(11025, 2);
        modem.SetwSoundCH(c.Channel);
        // FeedSamples counts frames, not single values, so the interleaved vector's size is
        // halved.
        modem.FeedSamples(stereo.data(), int64_t(stereo.size() / 2));
        const std::vector<int32_t> bins = spectrumOf(modem);
        // These are bins 130 and 279. Their midpoint, 204, splits the spectrum below, so each tone
        // is searched for in its own half and the other cannot win.
        const int b700 = binOf(modem, 700), b1500 = binOf(modem, 1500);
        // A tone present stands far above the floor; one absent is noise-free silence.
        EXPECT_EQ(bins[size_t(b700)] > 5000, c.Has700) << bins[size_t(b700)];
        EXPECT_EQ(bins[size_t(b1500)] > 5000, c.Has1500) << bins[size_t(b1500)];
        if (c.Has700) {
            EXPECT_EQ(peakBin(bins, 0, (b700 + b1500) / 2), b700);
        }
        if (c.Has1500) {
            EXPECT_EQ(peakBin(bins, (b700 + b1500) / 2), b1500);
        }
    }
}

TEST(SoundFFTModem, NoiseAt30dBBelowFullScaleLiesBetweenTheWaterfallsNoiseLimits)
{
    QString error;
    std::vector<int16_t> noise =
        soxSynth(11025, 1, {QStringLiteral("2"), QStringLiteral("whitenoise"), QStringLiteral("vol"), QStringLiteral("0.5")}, &error);
    ASSERT_FALSE(noise.empty()) << error.toStdString();
    // sox's level is of its peaks: scale to an RMS level 30 dB below full scale.
    double power = 0;
    // The RMS is measured from the samples themselves, as a fraction of full scale 32768, so the
    // result does not depend on how sox shapes its noise.
    for (const int16_t v : noise)
        power += double(v) * v;
    const double rms = std::sqrt(power / double(noise.size())) / 32768.0;
    // -30 dB in amplitude is 10^-1.5, about 0.0316, so the scaled noise has an RMS near 1036 of
    // 32768. That leaves ample room below the 16-bit limit for the cast.
    const double gain = std::pow(10.0, -30.0 / 20.0) / rms;
    for (int16_t& v : noise)
        v = int16_t(std::lround(v * gain));
    TSoundFFTModem modem;
    modem.OpenMemorySource(11025, 1);
    modem.FeedSamples(noise.data(), int64_t(noise.size()));
    std::vector<int32_t> bins = spectrumOf(modem);
    // The panel's limits at its default noise settings (35 and 65).
    TFFTPanelZr panel;
    const int32_t low = panel.WaterSigData().LimitL, high = panel.WaterSigData().LimitH;
    EXPECT_EQ(low, 237);
    EXPECT_EQ(high, 1158);
    // Only the bins from 10 up to 3000 Hz (bin 557) count, which leaves out the lowest bins and
    // those above the speech range.
    std::vector<int32_t> audio(bins.begin() + 10, bins.begin() + binOf(modem, 3000));
    // The median is used because single noise bins scatter widely, and a few high or low ones
    // hardly move it. nth_element places the middle value without sorting the rest.
    std::nth_element(audio.begin(), audio.begin() + audio.size() / 2, audio.end());
    const int32_t median = audio[audio.size() / 2];
    EXPECT_GT(median, low);
    EXPECT_LT(median, high);
}

TEST(SoundFFTModem, ReadFFTComputesOncePerBlockWhateverTheNumberOfReaders)
{
    TSoundFFTModem modem;
    modem.OpenMemorySource(11025, 1);
    // 256 samples are far fewer than the transform's width of 2048, yet each block fed is enough
    // to call for a new spectrum.
    std::vector<int16_t> block(256, 1000);
    std::vector<int32_t> a(TFFTPanelZr::FFTArrayLength), b(TFFTPanelZr::FFTArrayLength);
    modem.FeedSamples(block.data(), int64_t(block.size()));
    for (int reader = 0; reader < 5; ++reader)
        modem.ReadFFT(a.data(), int(a.size()));
    // Five reads after one block cost one transform; the count rises again only after the next
    // block is fed and read.
    EXPECT_EQ(modem.FFTCount(), 1);
    modem.FeedSamples(block.data(), int64_t(block.size()));
    modem.ReadFFT(a.data(), int(a.size()));
    modem.ReadFFT(b.data(), int(b.size()));
    EXPECT_EQ(modem.FFTCount(), 2);
    // Both readers must get the whole spectrum, so the second read may not come back empty or
    // changed.
    EXPECT_EQ(a, b);
}

TEST(SoundFFTModem, NoDeviceLeavesItInactiveWithAReasonAndItNeverTransmits)
{
    TSoundFFTModem modem;
    // The first number is the receiving device; 99 is chosen as an index that no machine is
    // expected to have.
    modem.SetstrSoundID(QStringLiteral("99,0"));
    modem.SetbActive(true);
    EXPECT_FALSE(modem.bActive());
    EXPECT_FALSE(modem.StatusText().isEmpty());
    std::vector<int32_t> bins(16, -1);
    // An inactive modem reports zero bins, which spectrumOf turns into an empty vector.
    EXPECT_EQ(modem.ReadFFT(bins.data(), 16), 0);
    EXPECT_FALSE(modem.SetTX(1));
    EXPECT_FALSE(modem.bTX());
    EXPECT_EQ(modem.wModeMax(), 0);
    // Carriers, NET, notches and squelch are kept for the panels.
    modem.SetbNET(true);
    modem.SetwRxCarrier(0, 1234);
    modem.SetwSQLevel(0, 500);
    ASSERT_TRUE(modem.AddNotchFreq(900));
    EXPECT_EQ(modem.wRxCarrier(0), 1234);
    EXPECT_EQ(modem.wTxCarrier(), 1234);
    EXPECT_EQ(modem.wSQLevel(0), 500);
    EXPECT_EQ(modem.wNumNotches(), 1);
    EXPECT_EQ(modem.wNotches(0), 900);
}

// The real audio path: paplay plays a tone into the private server's sink,
// whose monitor is the microphone QAudioSource records.
class SoundFFTModemDevice : public TSoundServerTest {};

TEST_F(SoundFFTModemDevice, AToneThroughTheSoundServerPeaksInItsBin)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(TTestSoundServer::WriteTone(wav, 1000, 4000, 0.8, 1, 16, 44100, 1));
    QStringList names;
    GetWaveInDeviceNames(names);
    // The device's index is looked up by its description, as its place in the list depends on the
    // server. That index becomes the first part of the sound ID.
    const int mic = FindSoundDeviceByName(names, QString::fromLatin1(TTestSoundServer::MicDescription));
    ASSERT_GE(mic, 0) << names.join(u',').toStdString();

    TSoundFFTModem modem;
    modem.SetstrSoundID(QString::number(mic) + QStringLiteral(",0"));
    modem.SetbActive(true);
    ASSERT_TRUE(modem.bActive()) << modem.StatusText().toStdString();
    EXPECT_EQ(modem.dblFFTSampleFreq(), 11025);
    EXPECT_EQ(modem.wFFTWidth(), 2048);

    QProcess play;
    // paplay gets the private server's environment, so it plays there and not on the user's own
    // sound system. The merged channels put its error text into the failure message below.
    play.setProcessEnvironment(Server().Environment());
    play.setProcessChannelMode(QProcess::MergedChannels);
    play.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + QString::fromLatin1(TTestSoundServer::SinkA), wav});
    ASSERT_TRUE(play.waitForStarted(5000)) << play.errorString().toStdString();
    const int bin = binOf(modem, 1000);
    std::vector<int32_t> bins;
    // Recording needs a running event loop, so the condition is tried again while events are
    // processed, for up to 10 seconds. The first reads may be empty or show only the start of the
    // tone. The empty test stands first because bins[bin] would otherwise read past the end.
    const bool peaked = ProcessEventsUntil(
        [&] {
            bins = spectrumOf(modem);
            return !bins.empty() && peakBin(bins) == bin && bins[size_t(bin)] > 8000;
        },
        10000);
    // The player may still be running once the peak is found. It is stopped and waited for, so
    // that its output is complete when the message reads it.
    play.kill();
    play.waitForFinished(2000);
    EXPECT_TRUE(peaked) << "peak bin " << (bins.empty() ? -1 : peakBin(bins)) << " want " << bin << "; paplay: "
                        << play.readAll().toStdString();
    modem.SetbActive(false);
    EXPECT_FALSE(modem.bActive());
}

TEST(SoundFFTModem, TheTransformsAgreeWithADirectFourierSum)
{
    constexpr int n = 64;
    std::vector<float> x(n);
    // Two tones that fall between bins and a small repeating ramp spread energy over the spectrum,
    // so a swapped or mirrored bin shows up.
    for (int i = 0; i < n; ++i)
        x[size_t(i)] = float(std::sin(0.7 * i) + 0.3 * std::cos(2.1 * i) + (i % 5) * 0.05);
    std::vector<double> wantRe(n / 2 + 1), wantIm(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
        for (int i = 0; i < n; ++i) {
            // The direct sum in double precision is the reference. The imaginary part is
            // subtracted because the forward transform uses the negative exponent, so a transform
            // with the opposite sign fails here.
            wantRe[size_t(k)] += x[size_t(i)] * std::cos(2 * M_PI * k * i / n);
            wantIm[size_t(k)] -= x[size_t(i)] * std::sin(2 * M_PI * k * i / n);
        }
    TRealFFT real(n);
    std::vector<float> re(n / 2 + 1), im(n / 2 + 1);
    real.Transform(x.data(), re.data(), im.data());
    TRadix2FFT complex(n);
    // The complex transform works in place: the real array starts as a copy of the signal and the
    // imaginary one as zeros, and both hold the result afterwards.
    std::vector<float> cre(x), cim(n, 0.0f);
    complex.Transform(cre.data(), cim.data());
    // Bins 0 to 32 are enough, since for real input the upper half of the complex result mirrors
    // the lower one.
    for (int k = 0; k <= n / 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(re[size_t(k)], wantRe[size_t(k)], 1e-3);
        EXPECT_NEAR(im[size_t(k)], wantIm[size_t(k)], 1e-3);
        EXPECT_NEAR(cre[size_t(k)], wantRe[size_t(k)], 1e-3);
        EXPECT_NEAR(cim[size_t(k)], wantIm[size_t(k)], 1e-3);
    }
}
