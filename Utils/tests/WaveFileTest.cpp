// WAV files against hand-written bytes: the reader (chunks, pad bytes,
// the extensible format, a recording cut off by a kill), the writer (byte
// for byte, its header valid after each block) and the level of a block.
#include "Utils/core/ZrException.h"
#include "Utils/media/WaveFile.h"
#include "support/TestSupport.h"
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Spaces are dropped, so the text can be grouped by header field. Numbers are little-endian, as
// WAV stores them: "401F0000" is 0x1F40, or 8000.
QByteArray hexBytes(const char* text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// 16-bit mono 8000 Hz: 0, 1000, -1000, 32767.
const char* kMono16 =
    "52494646 2C000000 57415645 666D7420 10000000 0100 0100 401F0000 803E0000 0200 1000"
    "64617461 08000000 0000 E803 18FC FF7F";

TWaveInfo parseBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ParseWaveHeader(buffer);
}

// Gives an empty string when the bytes parse, so a case that is wrongly accepted fails the
// comparison with its reason.
QString parseError(const QByteArray& bytes)
{
    try {
        parseBytes(bytes);
    } catch (const EZrException& e) {
        return e.Message();
    }
    return QString();
}

// A file that cannot be opened reads as empty, the same as one with no bytes.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(WaveFile, ReadsHandWrittenFiles)
{
    const TWaveInfo mono = parseBytes(hexBytes(kMono16));
    EXPECT_EQ(mono.Format, (TWaveFormat{WAVE_FORMAT_PCM, 1, 8000, 16}));
    // 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data chunk header make 44.
    EXPECT_EQ(mono.DataOffset, 44);
    EXPECT_EQ(mono.DataSize, 8);
    EXPECT_FALSE(mono.Repaired);

    // 8-bit at 11025 Hz, a LIST chunk of odd size (pad byte) before an odd
    // data chunk with its pad byte.
    const TWaveInfo eight = parseBytes(hexBytes(
        "52494646 34000000 57415645 666D7420 10000000 0100 0100 112B0000 112B0000 0100 0800"
        "4C495354 03000000 616263 00 64617461 03000000 80FF00 00"));
    EXPECT_EQ(eight.Format, (TWaveFormat{WAVE_FORMAT_PCM, 1, 11025, 8}));
    // The LIST chunk takes 8 + 3 bytes and 1 pad byte: 12 + 24 + 12 + 8 = 56. A reader that forgot
    // the pad byte would look for the next chunk one byte too early.
    EXPECT_EQ(eight.DataOffset, 56);
    EXPECT_EQ(eight.DataSize, 3);

    // Stereo float inside WAVE_FORMAT_EXTENSIBLE: the sub-format decides.
    const TWaveInfo ext = parseBytes(hexBytes(
        "52494646 44000000 57415645 666D7420 28000000 FEFF 0200 44AC0000 20620500 0800 2000"
        "1600 2000 03000000 03000000 00001000 800000AA 00389B71 64617461 08000000 0000003F 000080BF"));
    // The outer tag is 0xFFFE; the float tag 3 comes from the start of the sub-format. The format
    // chunk is 40 bytes here, so the data begins at 12 + 48 + 8 = 68.
    EXPECT_EQ(ext.Format, (TWaveFormat{WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 32}));
    EXPECT_EQ(ext.DataOffset, 68);
    EXPECT_EQ(ext.DataSize, 8);
    // 8 bytes are a single stereo float frame, far less than a millisecond at 44100 Hz.
    EXPECT_EQ(ext.LengthMs(), 0);
}

TEST(WaveFile, RepairsARecordingCutOff)
{
    // Ends just before the data size, which each case supplies along with its samples.
    const QByteArray head = hexBytes(kMono16).left(40);
    // Sizes never written (0), or written too large: the samples there are,
    // in whole frames. A size within the file is kept, whatever follows.
    const struct {
        const char* DataSize;
        const char* Samples;
        int64_t Expected;
        bool Repaired;
    } cases[] = {
        {"00000000", "0000 E803 18FC FF", 6, true},
        {"00000100", "0000 E803", 4, true},
        {"FFFFFFFF", "0000 E803", 4, true},
        {"04000000", "0000 E803 18FC FF7F 0000", 4, false},
        {"00000000", "", 0, false},
    };
    for (const auto& c : cases) {
        // With size 0 and 7 bytes present, three whole 2-byte frames count, so 6. "00000100" is
        // 65536, more than the 4 bytes there, so 4. A size of 4 with 10 bytes following stays 4.
        // Size 0 with nothing behind it is a valid empty file and no repair.
        const TWaveInfo info = parseBytes(head + hexBytes(c.DataSize) + hexBytes(c.Samples));
        EXPECT_EQ(info.DataSize, c.Expected) << c.DataSize << " " << c.Samples;
        EXPECT_EQ(info.Repaired, c.Repaired) << c.DataSize << " " << c.Samples;
    }
}

TEST(WaveFile, RefusesWhatItCannotPlay)
{
    const QByteArray good = hexBytes(kMono16);
    QByteArray bits24 = good;
    // Byte 34 holds the bits per sample and byte 32 the bytes per frame. Both change, so the
    // header agrees with itself and is refused for its 24 bits alone.
    bits24[34] = 24;
    bits24[32] = 3;
    QByteArray mp3 = good;
    // The format tag starts at byte 20; 0x55 is the 85 in the expected message.
    mp3[20] = 0x55;
    QByteArray noChannels = good;
    // Byte 22 is the low byte of the channel count, whose high byte is already 0.
    noChannels[22] = 0;
    // The last three cases cut the good file at its chunk borders: the format chunk fills bytes 12
    // to 35. The final one declares 14 bytes of format, which leaves out the bits per sample.
    const struct {
        QByteArray Bytes;
        const char* Reason;
    } cases[] = {
        {QByteArray(), "not a RIFF WAVE file"},
        {"RIFX" + good.mid(4), "not a RIFF WAVE file"},
        {good.left(8) + "AVI " + good.mid(12), "not a RIFF WAVE file"},
        {bits24, "unsupported WAV format: 24-bit PCM, 1 channels, 8000 Hz"},
        {mp3, "unsupported WAV format: format tag 85, 1 channels, 8000 Hz"},
        {noChannels, "unsupported WAV format: 16-bit PCM, 0 channels, 8000 Hz"},
        {good.left(36), "no data chunk"},
        {good.left(12) + good.mid(36), "no format chunk before the data"},
        {good.left(16) + hexBytes("0E000000") + good.mid(20, 14) + good.mid(36), "format chunk too short"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseError(c.Bytes), QLatin1String(c.Reason)) << c.Bytes.toHex().constData();

    QTemporaryDir folder;
    const QString missing = folder.filePath("none.wav");
    try {
        ReadWaveInfo(missing);
        ADD_FAILURE() << "a missing file was read";
    } catch (const EZrException& e) {
        EXPECT_TRUE(e.Message().startsWith("Can not open file " + missing)) << e.what();
    }
}

TEST(WaveFile, WritesByteForByteWithTheHeaderValidAfterEachBlock)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("rec.wav");
    const QByteArray expected = hexBytes(kMono16);
    const TWaveFormat format{WAVE_FORMAT_PCM, 1, 8000, 16};
    // Checks the header function alone first, because the expectations below are built with it.
    EXPECT_EQ(WaveHeaderBytes(format, 8), expected.left(44));
    {
        TWaveWriter writer;
        writer.Open(path, format);
        // The header is in the file right after Open, with a data size of 0.
        EXPECT_EQ(fileBytes(path), WaveHeaderBytes(format, 0));
        ASSERT_TRUE(writer.Write(expected.constData() + 44, 4));
        // What another process sees while the recording runs.
        EXPECT_EQ(fileBytes(path), WaveHeaderBytes(format, 4) + expected.mid(44, 4));
        EXPECT_EQ(ReadWaveInfo(path).DataSize, 4);
        // The other half of the samples, at 44 + 4. The file is complete after this block, before
        // the writer is destroyed.
        ASSERT_TRUE(writer.Write(expected.constData() + 48, 4));
        EXPECT_EQ(fileBytes(path), expected);
    }
    EXPECT_EQ(fileBytes(path), expected);

    // An odd size gets its pad byte at the close, counted in the RIFF size only.
    const TWaveFormat eight{WAVE_FORMAT_PCM, 1, 11025, 8};
    TWaveWriter writer;
    writer.Open(path, eight);
    // The length is passed because the data contains a zero byte. The RIFF size becomes 36 + 3 + 1
    // = 40 (0x28), while the data size stays 3.
    ASSERT_TRUE(writer.Write("\x80\xFF\x00", 3));
    writer.Close();
    EXPECT_EQ(fileBytes(path), hexBytes("52494646 28000000 57415645 666D7420 10000000 0100 0100 112B0000 112B0000"
                                        "0100 0800 64617461 03000000 80FF00 00"));
    EXPECT_EQ(ReadWaveInfo(path).DataSize, 3);

    try {
        writer.Open(folder.filePath("no/such/folder/x.wav"), eight);
        ADD_FAILURE() << "a file in a missing folder was made";
    } catch (const EZrException& e) {
        EXPECT_TRUE(e.Message().startsWith("Can not create file ")) << e.what();
    }
}

TEST(WaveFile, PeakAndSilenceOfEachFormat)
{
    const TWaveFormat pcm8{WAVE_FORMAT_PCM, 1, 8000, 8};
    const TWaveFormat pcm16{WAVE_FORMAT_PCM, 1, 8000, 16};
    const TWaveFormat float32{WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 32};
    // 8-bit samples are unsigned with their middle at 0x80. So 0x00 is 128 / 128 = 1.0 and 0xC0 is
    // 64 / 128 = 0.5.
    EXPECT_DOUBLE_EQ(WavePeak("\x80\x80", 2, pcm8), 0.0);
    EXPECT_DOUBLE_EQ(WavePeak("\x80\x00", 2, pcm8), 1.0);
    EXPECT_DOUBLE_EQ(WavePeak("\xC0", 1, pcm8), 0.5);
    // 0x8000 is -32768, whose magnitude does not fit in 16 bits, yet it must read as full scale.
    // Below, 16384 and -16384 both give 0.5.
    EXPECT_DOUBLE_EQ(WavePeak(hexBytes("0000 0080").constData(), 4, pcm16), 1.0);
    EXPECT_DOUBLE_EQ(WavePeak(hexBytes("0040 00C0").constData(), 4, pcm16), 0.5);
    // A NaN is no level; beyond full scale reads full scale.
    EXPECT_DOUBLE_EQ(WavePeak(hexBytes("0000003F 0000C07F").constData(), 8, float32), 0.5);
    // These bytes are -2.0, held to 1.0.
    EXPECT_DOUBLE_EQ(WavePeak(hexBytes("000000C0").constData(), 4, float32), 1.0);
    // The second argument counts bytes, not samples. Silence in 8-bit PCM is 0x80; zeros there
    // would be a full-scale level.
    EXPECT_EQ(WaveSilence(pcm8, 3), QByteArray(3, '\x80'));
    EXPECT_EQ(WaveSilence(pcm16, 4), QByteArray(4, '\0'));
}
