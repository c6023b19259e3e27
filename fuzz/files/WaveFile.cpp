// WAV files of the voice keyer and the recorder: the file's header read as
// the player and the voice window read it (from the file, and from memory),
// then its samples as the player feeds them, and written again by the
// recorder's writer.
// Oracle: both reads agree; a file that reads names whole frames of a
// supported format inside the file; the peak of its samples lies in 0..1;
// the samples written by the recorder's writer read back as the same
// format, the same samples and the same length.
#include "fuzz/support/FuzzSupport.h"
#include "Utils/core/ZrException.h"
#include "Utils/media/WaveFile.h"
#include <QBuffer>
#include <QFile>
#include <optional>

namespace {

std::optional<TWaveInfo> Read(const std::function<TWaveInfo()>& read, QString& error)
{
    try {
        return read();
    } catch (const EZrException& e) {
        error = e.Message();
        return std::nullopt;
    }
}

bool SameInfo(const TWaveInfo& a, const TWaveInfo& b)
{
    return a.Format == b.Format && a.DataOffset == b.DataOffset && a.DataSize == b.DataSize && a.Repaired == b.Repaired;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    QByteArray input = FuzzBytes(data, size);
    const QString file = FuzzWriteFile(QStringLiteral("voice.wav"), input);
    QString fileError, memoryError;
    const std::optional<TWaveInfo> info = Read([&] { return ReadWaveInfo(file); }, fileError);
    QBuffer buffer(&input);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
    const std::optional<TWaveInfo> again = Read([&] { return ParseWaveHeader(buffer); }, memoryError);
    FUZZ_CHECK(info.has_value() == again.has_value());
    if (!info) {
        FUZZ_CHECK(fileError.endsWith(memoryError));
        return 0;
    }
    FUZZ_CHECK(SameInfo(*info, *again));

    const TWaveFormat& f = info->Format;
    FUZZ_CHECK(f.Supported());
    FUZZ_CHECK(info->DataOffset >= 12 && info->DataSize >= 0 && info->DataOffset + info->DataSize <= input.size());
    FUZZ_CHECK(info->DataSize % f.BytesPerFrame() == 0);
    FUZZ_CHECK(info->LengthMs() >= 0);

    // The samples as the player reads them.
    QFile in(file);
    FUZZ_CHECK(in.open(QIODevice::ReadOnly) && in.seek(info->DataOffset));
    const QByteArray samples = in.read(info->DataSize);
    FUZZ_CHECK(samples.size() == info->DataSize);
    const double peak = WavePeak(samples.constData(), samples.size(), f);
    FUZZ_CHECK_MSG(peak >= 0 && peak <= 1, QString::number(peak));
    FUZZ_CHECK(WaveSilence(f, f.BytesPerFrame()).size() == f.BytesPerFrame());
    FUZZ_CHECK(WavePeak(WaveSilence(f, 64 * f.BytesPerFrame()).constData(), 64 * f.BytesPerFrame(), f) == 0);

    // Written again as a recording, in two blocks of whole frames.
    const QString copy = FuzzInit() + QStringLiteral("fuzz/recorded.wav");
    {
        TWaveWriter writer;
        writer.Open(copy, f);
        const qsizetype half = samples.size() / 2 / f.BytesPerFrame() * f.BytesPerFrame();
        FUZZ_CHECK(writer.Write(samples.constData(), half));
        FUZZ_CHECK(writer.Write(samples.constData() + half, samples.size() - half));
        writer.Close();
    }
    QString copyError;
    const std::optional<TWaveInfo> recorded = Read([&] { return ReadWaveInfo(copy); }, copyError);
    FUZZ_CHECK_MSG(recorded.has_value(), copyError);
    FUZZ_CHECK(recorded->Format == f && recorded->DataOffset == 44 && recorded->DataSize == info->DataSize && !recorded->Repaired);
    FUZZ_CHECK(recorded->LengthMs() == info->LengthMs());
    QFile back(copy);
    FUZZ_CHECK(back.open(QIODevice::ReadOnly) && back.seek(44) && back.read(samples.size()) == samples);
    return 0;
}
