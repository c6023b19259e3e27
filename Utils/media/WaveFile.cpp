/*
 * Turns WAV headers into a format and a sample range, and writes WAV files whose header keeps pace
 * with their samples. Reading walks the chunks from byte 12, takes the format first and ends at
 * the data chunk, whose size is corrected from the file's length when it cannot be right.
 * TWaveWriter writes a header for zero bytes at Open, then each Write appends samples and patches
 * the two size fields in place. FDataSize is the count those fields are made from, so it must
 * match what is on disk.
 */
#include "WaveFile.h"
#include "Utils/core/Utils_Bytes.h"
#include "Utils/core/ZrException.h"
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int64_t kHeaderSize = 44;  // what WaveHeaderBytes writes
// The largest data size whose RIFF size still fits 32 bits: 4294967258 + 36 gives 4294967294. One
// byte less is odd and gets a pad byte, which leads to the same sum.
constexpr int64_t kMaxDataSize = 0xFFFFFFFFLL - 36 - 1;

uint16_t le16(const char* p) { return GetLE<uint16_t>(p); }
uint32_t le32(const char* p) { return GetLE<uint32_t>(p); }
void put16(QByteArray& b, uint16_t v) { AppendLE(b, v); }
void put32(QByteArray& b, uint32_t v) { AppendLE(b, v); }

[[noreturn]] void fail(const QString& reason) { throw EZrException(reason); }

QString formatText(const TWaveFormat& f)
{
    if (f.FormatTag == WAVE_FORMAT_IEEE_FLOAT)
        return QStringLiteral("%1-bit float").arg(f.BitsPerSample);
    if (f.FormatTag == WAVE_FORMAT_PCM)
        return QStringLiteral("%1-bit PCM").arg(f.BitsPerSample);
    return QStringLiteral("format tag %1").arg(f.FormatTag);
}

}  // namespace

int64_t TWaveFormat::MsForBytes(int64_t bytes) const
{
    // Reckoned in 64 bits, as rate times frame size can pass 32 bits. 44100 Hz mono 16-bit makes
    // 88200 bytes a second, so 44100 bytes give 500 ms; a format with no bytes per second gives 0.
    const int64_t perSecond = int64_t(SampleRate) * BytesPerFrame();
    return perSecond > 0 ? bytes * 1000 / perSecond : 0;
}

bool TWaveFormat::Supported() const
{
    // These limits keep a frame between 1 and 128 bytes, so code that divides by the frame size
    // must check this first.
    const bool sample = (FormatTag == WAVE_FORMAT_PCM && (BitsPerSample == 8 || BitsPerSample == 16)) ||
                        (FormatTag == WAVE_FORMAT_IEEE_FLOAT && BitsPerSample == 32);
    return sample && Channels >= 1 && Channels <= 32 && SampleRate >= 1 && SampleRate <= 768000;
}

TWaveInfo ParseWaveHeader(QIODevice& file)
{
    const int64_t fileSize = file.size();
    if (!file.seek(0))
        fail(QStringLiteral("the file cannot be read"));
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        fail(QStringLiteral("not a RIFF WAVE file"));
    TWaveInfo info;
    bool haveFormat = false;
    int64_t pos = 12;
    for (;;) {
        if (!file.seek(pos))
            fail(QStringLiteral("no data chunk"));
        const QByteArray chunk = file.read(8);
        // A seek past the end may succeed; the short read is what then ends the search.
        if (chunk.size() < 8)
            fail(QStringLiteral("no data chunk"));
        const uint32_t size = le32(chunk.constData() + 4);
        const int64_t body = pos + 8;
        if (chunk.startsWith("fmt ")) {
            if (size < 16)
                fail(QStringLiteral("format chunk too short"));
            // At most 40 bytes are read, whatever size the chunk claims; the fields used end at
            // byte 26.
            const QByteArray f = file.read(std::min<uint32_t>(size, 40));
            if (f.size() < 16)
                fail(QStringLiteral("format chunk too short"));
            info.Format.FormatTag = le16(f.constData());
            info.Format.Channels = le16(f.constData() + 2);
            info.Format.SampleRate = le32(f.constData() + 4);
            info.Format.BitsPerSample = le16(f.constData() + 14);
            // The sub-format GUID begins with the real format tag.
            if (info.Format.FormatTag == WAVE_FORMAT_EXTENSIBLE) {
                if (f.size() < 26)
                    fail(QStringLiteral("extensible format chunk too short"));
                info.Format.FormatTag = le16(f.constData() + 24);
            }
            // Checked only now, because an extensible format shows its real tag just above.
            if (!info.Format.Supported())
                fail(QStringLiteral("unsupported WAV format: %1, %2 channels, %3 Hz")
                         .arg(formatText(info.Format))
                         .arg(info.Format.Channels)
                         .arg(info.Format.SampleRate));
            haveFormat = true;
        } else if (chunk.startsWith("data")) {
            // The frame size is needed below to cut the data, so the format has to come first.
            if (!haveFormat)
                fail(QStringLiteral("no format chunk before the data"));
            info.DataOffset = body;
            const int64_t present = std::max<int64_t>(0, fileSize - body);
            int64_t dataSize = size;
            // With a size field of 0, a body at 44 and a file of 1044 bytes, present is 1000:
            // DataSize becomes 1000 and Repaired true. A file that ends right after its header has
            // 0 in both, which is no repair.
            if (size == 0 || size == 0xFFFFFFFFu || body + int64_t(size) > fileSize) {
                info.Repaired = dataSize != present;
                dataSize = present;
            }
            const int frame = info.Format.BytesPerFrame();
            // Drops a last incomplete frame: 1002 bytes of 4-byte frames count as 1000.
            info.DataSize = dataSize / frame * frame;
            return info;
        }
        // Chunks begin at even offsets: a body at 44 of 5 bytes puts the next chunk at 50. The sum
        // is 64-bit, so a huge size cannot wrap round, and each pass moves on by at least 8 bytes,
        // which ends the loop.
        pos = body + size + (size & 1);
    }
}

TWaveInfo ReadWaveInfo(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EZrException(QStringLiteral("Can not open file ") + fileName + QStringLiteral(": ") + file.errorString());
    try {
        return ParseWaveHeader(file);
    } catch (const EZrException& e) {
        throw EZrException(fileName + QStringLiteral(": ") + e.Message());
    }
}

QByteArray WaveHeaderBytes(const TWaveFormat& format, uint32_t dataSize)
{
    QByteArray b;
    b.reserve(44);
    b.append("RIFF", 4);
    // 36 is what follows the RIFF size field up to the samples: 4 bytes of WAVE, 24 of the format
    // chunk and 8 of the data chunk's head. 1001 sample bytes give 36 + 1001 + 1 = 1038.
    put32(b, 36 + dataSize + (dataSize & 1));
    b.append("WAVEfmt ", 8);
    put32(b, 16);
    put16(b, format.FormatTag);
    put16(b, format.Channels);
    put32(b, format.SampleRate);
    put32(b, format.SampleRate * uint32_t(format.BytesPerFrame()));
    put16(b, uint16_t(format.BytesPerFrame()));
    put16(b, format.BitsPerSample);
    b.append("data", 4);
    put32(b, dataSize);
    return b;
}

double WavePeak(const char* data, int64_t bytes, const TWaveFormat& format)
{
    double peak = 0;
    if (format.FormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        for (int64_t i = 0; i + 4 <= bytes; i += 4) {
            float v;
            // Copied out, since the block need not be aligned for a float. NaN and infinity are
            // skipped; finite values beyond full scale are cut to 1 below.
            std::memcpy(&v, data + i, 4);
            if (std::isfinite(v))
                peak = std::max(peak, double(std::fabs(v)));
        }
        return std::min(peak, 1.0);
    }
    // Unsigned samples swing around 128: byte 0 gives 128 / 128 = 1, byte 255 gives 127 / 128.
    if (format.BitsPerSample == 8) {
        int m = 0;
        for (int64_t i = 0; i < bytes; ++i)
            m = std::max(m, std::abs(int(uint8_t(data[i])) - 128));
        return m / 128.0;
    }
    int m = 0;
    // Widened to int before abs, so -32768 becomes 32768 and gives exactly 1. An odd last byte is
    // left out.
    for (int64_t i = 0; i + 2 <= bytes; i += 2)
        m = std::max(m, std::abs(int(GetLE<int16_t>(data + i))));
    return std::min(1.0, m / 32768.0);
}

QByteArray WaveSilence(const TWaveFormat& format, int64_t bytes)
{
    return QByteArray(qsizetype(bytes), format.FormatTag == WAVE_FORMAT_PCM && format.BitsPerSample == 8 ? '\x80' : '\0');
}

TWaveWriter::~TWaveWriter() { Close(); }

void TWaveWriter::Open(const QString& fileName, const TWaveFormat& format)
{
    Close();
    if (!format.Supported())
        throw EZrException(QStringLiteral("unsupported WAV format: ") + formatText(format));
    FFile.setFileName(fileName);
    // Unbuffered: what Write was given is the system's, whatever happens next.
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw EZrException(QStringLiteral("Can not create file ") + fileName + QStringLiteral(": ") +
                           FFile.errorString());
    FFormat = format;
    FDataSize = 0;
    const QByteArray header = WaveHeaderBytes(format, 0);
    if (FFile.write(header) != header.size()) {
        const QString reason = FFile.errorString();
        FFile.close();
        throw EZrException(QStringLiteral("Can not write file ") + fileName + QStringLiteral(": ") + reason);
    }
}

bool TWaveWriter::WriteSizes()
{
    // In place, without moving the append position.
    const uint32_t data = uint32_t(FDataSize);
    // Only the RIFF size at offset 4 and the data size at offset 40 change after Open. This goes
    // straight to the descriptor, which works together with QFile because the file is opened
    // unbuffered.
    char riff[4], size[4];
    PutLE<uint32_t>(riff, 36 + data + (data & 1));
    PutLE<uint32_t>(size, data);
    const int fd = FFile.handle();
    return ::pwrite(fd, riff, 4, 4) == 4 && ::pwrite(fd, size, 4, 40) == 4;
}

bool TWaveWriter::Write(const char* data, int64_t bytes)
{
    // Refused before anything is written, so the file and its sizes stay as they were.
    if (!FFile.isOpen() || bytes < 0 || FDataSize + bytes > kMaxDataSize)
        return false;
    if (bytes == 0)
        return true;
    if (FFile.write(data, bytes) != bytes) {
        // The whole frames that reached the file before the failure stay
        // part of the recording.
        const int frame = FFormat.BytesPerFrame();
        // Example with 4-byte frames: 1000 bytes were stored, a Write of 400 fails after 150. The
        // file holds 1150 sample bytes, which is under 1400, and is cut to 1148.
        const int64_t onDisk = std::max<int64_t>(FDataSize, FFile.size() - kHeaderSize);
        FDataSize = std::min<int64_t>(onDisk, FDataSize + bytes) / frame * frame;
        WriteSizes();
        return false;
    }
    FDataSize += bytes;
    return WriteSizes();
}

QString TWaveWriter::ErrorString() const
{
    if (FDataSize >= kMaxDataSize - FFormat.BytesPerFrame())
        return QStringLiteral("the WAV file is at its size limit");
    return FFile.errorString();
}

void TWaveWriter::Close()
{
    if (!FFile.isOpen())
        return;
    // The pad byte stays out of FDataSize; the RIFF size counts it by itself.
    if (FDataSize & 1)
        FFile.write("\0", 1);
    WriteSizes();
    FFile.close();
}
