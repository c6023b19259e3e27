#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

class QIODevice;

// WAV files (RIFF "WAVE"), read and written by our own code: 8- and 16-bit
// PCM and 32-bit IEEE float (also inside WAVE_FORMAT_EXTENSIBLE), any rate
// and channel count. Little-endian, field by field.

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

struct TWaveFormat {
    uint16_t FormatTag = WAVE_FORMAT_PCM;  // PCM or IEEE float
    uint16_t Channels = 1;
    uint32_t SampleRate = 44100;
    uint16_t BitsPerSample = 16;

    int BytesPerFrame() const { return Channels * (BitsPerSample / 8); }
    int64_t BytesForMs(int64_t ms) const { return ms * SampleRate / 1000 * BytesPerFrame(); }
    int64_t MsForBytes(int64_t bytes) const;
    // 8- or 16-bit PCM, or 32-bit float, 1 to 32 channels, 1 Hz to 768 kHz.
    bool Supported() const;
    bool operator==(const TWaveFormat&) const = default;
};

struct TWaveInfo {
    TWaveFormat Format;
    int64_t DataOffset = 0;  // the first sample byte in the file
    int64_t DataSize = 0;    // sample bytes, whole frames
    // The data chunk's size was 0, unset or past the file's end (a recorder
    // that was killed): the samples are those the file holds.
    bool Repaired = false;
    int64_t LengthMs() const { return Format.MsForBytes(DataSize); }
};

// Reads the chunks of a WAV file up to its data chunk (skipping others,
// with their pad bytes). Raises EZrException with the reason for anything
// that is no WAV file of a supported format.
TWaveInfo ParseWaveHeader(QIODevice& file);
// ParseWaveHeader of a file; the reason names the file.
TWaveInfo ReadWaveInfo(const QString& fileName);

// The 44-byte header of a PCM or float file with `dataSize` sample bytes
// (the RIFF size counts the pad byte of an odd size).
QByteArray WaveHeaderBytes(const TWaveFormat& format, uint32_t dataSize);

// The loudest sample of a block, 0 (silence) to 1 (full scale).
double WavePeak(const char* data, int64_t bytes, const TWaveFormat& format);
// Silence of a format (8-bit PCM is unsigned, its silence 0x80).
QByteArray WaveSilence(const TWaveFormat& format, int64_t bytes);

// Writes a WAV file as its samples come. The header is valid after every
// Write: a recording cut off by a crash or a kill plays up to its last
// block. Close (or the destructor) adds the pad byte of an odd size.
class TWaveWriter {
public:
    TWaveWriter() = default;
    ~TWaveWriter();
    TWaveWriter(const TWaveWriter&) = delete;
    TWaveWriter& operator=(const TWaveWriter&) = delete;

    // Creates (or empties) the file; raises EZrException when it cannot.
    void Open(const QString& fileName, const TWaveFormat& format);
    // Appends samples (whole frames are the caller's); false on a write error
    // or past the format's size limit (ErrorString says which).
    bool Write(const char* data, int64_t bytes);
    QString ErrorString() const;
    void Close();
    bool IsOpen() const { return FFile.isOpen(); }
    int64_t DataSize() const { return FDataSize; }
    const TWaveFormat& Format() const { return FFormat; }

private:
    bool WriteSizes();

    QFile FFile;
    TWaveFormat FFormat;
    int64_t FDataSize = 0;
};
