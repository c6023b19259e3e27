#pragma once
#include "Utils/core/Utils_DateTime.h"
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// The record in which a DX spot travels: the spot server appends it to the
// shared spot files, the main program reads it back. Its file form is 277
// bytes, packed, little-endian, texts in fixed ANSI arrays; it is read and
// written field by field (DecodeFrom / EncodeTo), never as a memory image.
//
// Offsets in the file form:
//     0 arDXCall 21       143 arSpotterCall 21   228 DateTimeSpot 8 (double)
//    21 arCountry 21      164 arBandADIF 31      236 DateTimeOfGet 8 (double)
//    42 arInfo 101        195 arMode 21          244 Freq 8 (uint64, Hz)
//                         216 arIOTA 12          252 BandName 8 (double, MHz)
//   260 LoTWUser 1  261 eQSLUser 1  262 HamlogUser 1  263 SpotSource 1
//   264 CountryStatus 4 (uint32)  268 InsertedInBase 8 (double)  276 Skimmer 1
struct TSpot {
    static constexpr int RecordSize = 277;
    static constexpr uint32_t CountryNotFound = 0x10000000;

    std::array<char, 21> arDXCall{};
    std::array<char, 21> arCountry{};
    std::array<char, 101> arInfo{};
    std::array<char, 21> arSpotterCall{};
    std::array<char, 31> arBandADIF{};
    std::array<char, 21> arMode{};
    std::array<char, 12> arIOTA{};
    TDateTime DateTimeSpot = 0;   // the spot's own time
    TDateTime DateTimeOfGet = 0;  // when it was received
    uint64_t Freq = 0;            // hertz
    double BandName = 0;          // the band as a number of megahertz
    bool LoTWUser = false;
    bool eQSLUser = false;
    bool HamlogUser = false;
    uint8_t SpotSource = 5;       // 1-3 telnet connection, 4 web cluster, 5 local spot
    uint32_t CountryStatus = CountryNotFound;
    TDateTime InsertedInBase = 0; // when it entered the spot store; 0 before
    bool Skimmer = false;

    // Texts: read up to the first zero byte, from the ANSI code page,
    // trimmed; written cut to the array, the rest zero bytes (an array
    // filled completely has no terminating zero).
    QString GetDXCall() const;
    void SetDXCall(const QString& value);
    QString GetCountry() const;
    void SetCountry(const QString& value);
    QString GetInfo() const;
    void SetInfo(const QString& value);
    QString GetSpotterCall() const;
    void SetSpotterCall(const QString& value);
    QString GetBandADIF() const;
    void SetBandADIF(const QString& value);
    QString GetMode() const;
    void SetMode(const QString& value);
    QString GetIOTA() const;
    void SetIOTA(const QString& value);

    // Empty texts, zero times, frequency and band, flags false, source 5,
    // status "country not found".
    void ClearData();
    // DX call, comment and spotter call (as read, case-sensitive), the
    // spot's time and the frequency.
    bool IsEqual(const TSpot& other) const;

    // The file form: `bytes` holds RecordSize bytes.
    void DecodeFrom(const char* bytes);
    void EncodeTo(char* bytes) const;
    QByteArray ToBytes() const;
};

using PSpot = TSpot*;

// An int underneath: a stored number outside the list is a value too (the
// reader lets such a setting admit nothing).
enum TGetSpotType : int { gstAll, gstAlarmed, gstAlarmedColored };

// A set of spot sources (0 to 31).
class TSetSpotSource {
public:
    TSetSpotSource() = default;
    TSetSpotSource(std::initializer_list<uint8_t> sources)
    {
        for (uint8_t s : sources)
            Include(s);
    }
    void Include(uint8_t source) { FBits |= Bit(source); }
    void Exclude(uint8_t source) { FBits &= ~Bit(source); }
    bool Contains(uint8_t source) const { return (FBits & Bit(source)) != 0; }
    bool IsEmpty() const { return FBits == 0; }
    bool operator==(const TSetSpotSource& other) const = default;

private:
    static uint32_t Bit(uint8_t source) { return source < 32 ? (uint32_t(1) << source) : 0; }
    uint32_t FBits = 0;
};

// The shared spot files are records back to back. Appends the records of
// `bytes` to `spots`; a trailing part shorter than a record is not read.
// Returns the number of records read.
int DecodeSpotRecords(const char* bytes, int64_t size, std::vector<TSpot>& spots);
void AppendSpotRecord(QByteArray& out, const TSpot& spot);

// The number of a telnet connection (1 to 3).
using TTelnetIndex = uint8_t;
int TelnetIndexToInt(TTelnetIndex index);
QString TelnetIndexToStr(TTelnetIndex index);
// What settings keys of the connection carry: empty for connection 1
// (Telnet_IsSkimmer), else the number (Telnet2_AutoLogin).
QString TelnetIndexIniSuffix(TTelnetIndex index);
