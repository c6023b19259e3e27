/*
 * Moves a DX spot between its in-memory fields and its packed file form. Text accessors go through
 * GetText and SetText, which handle the fixed char arrays, while DecodeFrom and EncodeTo copy
 * those arrays raw and convert the numbers. DecodeSpotRecords and AppendSpotRecord use them to
 * walk or extend a buffer of records laid end to end. The offsets in DecodeFrom and EncodeTo must
 * stay identical, or records written earlier no longer read back.
 */
#include "Spot.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Bytes.h"
#include <cstring>

namespace {

template <size_t N>
QString GetText(const std::array<char, N>& field)
{
    // Calls, bands and modes are plain ASCII: those skip the code page.
    int length = 0;
    bool ascii = true;
    while (length < int(N) && field[size_t(length)] != 0) {
        // The cast is needed where char is signed: a byte such as 0xC0 would be negative there and
        // pass as ASCII.
        ascii = ascii && static_cast<unsigned char>(field[size_t(length)]) < 0x80;
        ++length;
    }
    // A single byte from 0x80 up sends the whole text through the code page.
    const QString text = ascii ? QString::fromLatin1(field.data(), length) : AnsiToString(field.data(), length);
    return text.trimmed();
}

template <size_t N>
void SetText(std::array<char, N>& field, const QString& value)
{
    // Clears the old text first; otherwise "UA1" set over "UA1ABC" would still read back as
    // "UA1ABC".
    field.fill(0);
    const QByteArray bytes = StringToAnsi(value);
    // The cut counts converted bytes, so 25 bytes for a 21-byte array lose the last four.
    std::memcpy(field.data(), bytes.constData(), std::min(size_t(bytes.size()), N));
}

template <size_t N>
void ReadArray(std::array<char, N>& field, const char* p)
{
    std::memcpy(field.data(), p, N);
}

template <size_t N>
void WriteArray(const std::array<char, N>& field, char* p)
{
    std::memcpy(p, field.data(), N);
}

}  // namespace

QString TSpot::GetDXCall() const { return GetText(arDXCall); }
void TSpot::SetDXCall(const QString& value) { SetText(arDXCall, value); }
QString TSpot::GetCountry() const { return GetText(arCountry); }
void TSpot::SetCountry(const QString& value) { SetText(arCountry, value); }
QString TSpot::GetInfo() const { return GetText(arInfo); }
void TSpot::SetInfo(const QString& value) { SetText(arInfo, value); }
QString TSpot::GetSpotterCall() const { return GetText(arSpotterCall); }
void TSpot::SetSpotterCall(const QString& value) { SetText(arSpotterCall, value); }
QString TSpot::GetBandADIF() const { return GetText(arBandADIF); }
void TSpot::SetBandADIF(const QString& value) { SetText(arBandADIF, value); }
QString TSpot::GetMode() const { return GetText(arMode); }
void TSpot::SetMode(const QString& value) { SetText(arMode, value); }
QString TSpot::GetIOTA() const { return GetText(arIOTA); }
void TSpot::SetIOTA(const QString& value) { SetText(arIOTA, value); }

void TSpot::ClearData()
{
    *this = TSpot();
}

// Texts are compared through the getters, so outer blanks and bytes after the first zero do not
// matter. Times and frequency must match exactly, with no tolerance.
bool TSpot::IsEqual(const TSpot& other) const
{
    return DateTimeSpot == other.DateTimeSpot && Freq == other.Freq && GetDXCall() == other.GetDXCall() &&
           GetInfo() == other.GetInfo() && GetSpotterCall() == other.GetSpotterCall();
}

void TSpot::DecodeFrom(const char* p)
{
    // Each offset is the one before plus that array's size: 0 + 21 = 21, 21 + 21 = 42, 42 + 101 =
    // 143. Resizing an array therefore moves everything after it.
    ReadArray(arDXCall, p + 0);
    ReadArray(arCountry, p + 21);
    ReadArray(arInfo, p + 42);
    ReadArray(arSpotterCall, p + 143);
    ReadArray(arBandADIF, p + 164);
    ReadArray(arMode, p + 195);
    ReadArray(arIOTA, p + 216);
    DateTimeSpot = GetDoubleLE(p + 228);
    DateTimeOfGet = GetDoubleLE(p + 236);
    Freq = GetLE<uint64_t>(p + 244);
    BandName = GetDoubleLE(p + 252);
    // Any nonzero byte reads as true, but EncodeTo writes back 1.
    LoTWUser = p[260] != 0;
    eQSLUser = p[261] != 0;
    HamlogUser = p[262] != 0;
    SpotSource = uint8_t(p[263]);
    CountryStatus = GetLE<uint32_t>(p + 264);
    InsertedInBase = GetDoubleLE(p + 268);
    Skimmer = p[276] != 0;
}

void TSpot::EncodeTo(char* p) const
{
    WriteArray(arDXCall, p + 0);
    WriteArray(arCountry, p + 21);
    WriteArray(arInfo, p + 42);
    WriteArray(arSpotterCall, p + 143);
    WriteArray(arBandADIF, p + 164);
    WriteArray(arMode, p + 195);
    WriteArray(arIOTA, p + 216);
    PutDoubleLE(p + 228, DateTimeSpot);
    PutDoubleLE(p + 236, DateTimeOfGet);
    PutLE<uint64_t>(p + 244, Freq);
    PutDoubleLE(p + 252, BandName);
    p[260] = LoTWUser ? 1 : 0;
    p[261] = eQSLUser ? 1 : 0;
    p[262] = HamlogUser ? 1 : 0;
    p[263] = char(SpotSource);
    PutLE<uint32_t>(p + 264, CountryStatus);
    PutDoubleLE(p + 268, InsertedInBase);
    p[276] = Skimmer ? 1 : 0;
}

QByteArray TSpot::ToBytes() const
{
    QByteArray out(RecordSize, '\0');
    EncodeTo(out.data());
    return out;
}

int DecodeSpotRecords(const char* bytes, int64_t size, std::vector<TSpot>& spots)
{
    // Division drops the remainder: 600 bytes give 2 records and leave 46 bytes unread.
    const int64_t count = size / TSpot::RecordSize;
    spots.reserve(spots.size() + size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        spots.emplace_back();
        spots.back().DecodeFrom(bytes + i * TSpot::RecordSize);
    }
    return int(count);
}

void AppendSpotRecord(QByteArray& out, const TSpot& spot)
{
    // Taken before the resize, because the new record starts at the old end.
    const qsizetype at = out.size();
    out.resize(at + TSpot::RecordSize);
    spot.EncodeTo(out.data() + at);
}

int TelnetIndexToInt(TTelnetIndex index) { return index; }
QString TelnetIndexToStr(TTelnetIndex index) { return QString::number(index); }
QString TelnetIndexIniSuffix(TTelnetIndex index) { return index == 1 ? QString() : QString::number(index); }
