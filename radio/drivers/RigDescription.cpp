/*
 * Turns the text of a rig file into command records, codes numbers into command bytes and back,
 * and queues set commands between threads. ParseRigDescription groups the entries by section and
 * hands each field to the small text parsers; a fault they throw passes through it to the
 * TRigCommands constructor, which adds the file name. The value codecs split a number into
 * magnitude and sign, so that one pair of BCD and one pair of binary helpers serve both byte
 * orders. The queue shares nothing with the parser except the command record, and its lock guards
 * both the entries and the permission to take them.
 */
#include "RigDescription.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/settings/ZrIniFile.h"
#include <QFile>
#include <QMap>
#include <cmath>

namespace {

// The position in this table is the bit number of the parameter, so the order must follow the pm
// constants; a name moved here changes the bit that files and set commands resolve to.
const char* const ParamEnumNames[RigParamCount] = {
    "pmNone",    "pmFreq",   "pmFreqA",   "pmFreqB",  "pmPitch",   "pmRitOffset", "pmRit0",    "pmVfoAA",
    "pmVfoAB",   "pmVfoBA",  "pmVfoBB",   "pmVfoA",   "pmVfoB",    "pmVfoEqual",  "pmVfoSwap", "pmSplitOn",
    "pmSplitOff", "pmRitOn", "pmRitOff",  "pmXitOn",  "pmXitOff",  "pmRx",        "pmTx",      "pmCW_U",
    "pmCW_L",    "pmSSB_U",  "pmSSB_L",   "pmDIG_U",  "pmDIG_L",   "pmAM",        "pmFM"};

// Same order as TValueFormat, because ValueFormatOfName casts the position to the enumeration.
// vfNone has no entry, which is why that search ends at vfYaesu.
const char* const ValueFormatNames[] = {"vfText", "vfBinL", "vfBinB", "vfBcdLU", "vfBcdLS", "vfBcdBU", "vfBcdBS",
                                        "vfYaesu"};

QString FileParamNameOfIndex(int index)
{
    // Index 0 has a name of its own in files, so "pmNone" is not found there; RigFileParamBit
    // still gives it 0x1 through its fallback.
    return index == 0 ? QStringLiteral("PMUNKNOWN") : QString::fromLatin1(ParamEnumNames[index]).toUpper();
}

int32_t ReadIntField(const QString& field, const QString& text)
{
    bool ok = false;
    const int32_t value = field.trimmed().toInt(&ok);
    if (!ok)
        throw ERigFileError("Not an integer: \"" + field + "\" in \"" + text + "\"");
    return value;
}

// Accepts a decimal comma as well as a point, so "0,5" and "0.5" are both 0.5. Unlike ReadIntField
// it does not throw: text that is no number gives 0.
double ReadFloatField(const QString& field)
{
    QString t = field.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    return ok ? value : 0;
}

// Hex text to bytes; `width` bytes when given (pairs missing give 0).
TZrByteArray HexBytes(const QString& hex, int width)
{
    TZrByteArray bytes;
    bytes.FromHexStr(hex, false);
    bytes.SetSize(width);
    return bytes;
}

bool InParentheses(const QString& text)
{
    return text.size() >= 2 && text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')'));
}

// The entries of one section, by key.
using TSection = QMap<QString, QString>;

int32_t ReadLength(const TSection& section, const QString& key)
{
    bool ok = false;
    // A missing key gives an empty text, which fails the conversion and ends as 0, the mark for an
    // unknown length.
    const int32_t value = section.value(key).trimmed().toInt(&ok);
    return ok ? value : 0;
}

void ReadAnswer(TRigCommand& command, const TSection& section)
{
    command.Validate = ParseMaskText(section.value("Validate"));
    command.ReplyLength = ReadLength(section, "ReplyLength");
    command.ReplyEnd = ParseReplyEndText(section.value("ReplyEnd"));
}

uint64_t Magnitude(int64_t value)
{
    // Negating after the conversion to unsigned keeps the smallest int64 defined: its magnitude,
    // 2^63, has no signed counterpart.
    return value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
}

// Packed BCD digits of `magnitude`, least significant byte first.
void PutBcd(TZrByteArray& buffer, int first, int count, uint64_t magnitude, bool bigEndian)
{
    // Each round takes two decimal digits into one byte. 14250000 in 4 bytes gives 00 00 25 14, or
    // 14 25 00 00 when bigEndian. Digits beyond 2 * count are dropped without a sign of it.
    for (int i = 0; i < count; ++i) {
        const uint8_t low = uint8_t(magnitude % 10);
        magnitude /= 10;
        const uint8_t high = uint8_t(magnitude % 10);
        magnitude /= 10;
        const int pos = bigEndian ? first + count - 1 - i : first + i;
        buffer.SetByteArray(pos, uint8_t(high << 4 | low));
    }
}

// Decoded magnitudes are refused (false) beyond INT64_MAX: a reply whose
// number does not fit is malformed, never wrapped.
constexpr uint64_t MaxMagnitude = uint64_t(INT64_MAX);

bool GetBcd(const TZrByteArray& buffer, int first, int count, bool bigEndian, uint64_t& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        // Reads from the most significant byte down in either byte order, so that each step can
        // shift the earlier digits up by two places.
        const uint8_t b = buffer.ByteArray(bigEndian ? first + i : first + count - 1 - i);
        const uint64_t digits = uint64_t(b >> 4) * 10 + (b & 0x0F);
        // The limit is rearranged to be tested before the multiplication; testing value * 100 +
        // digits afterwards could miss a result that had already wrapped.
        if (value > (MaxMagnitude - digits) / 100)
            return false;
        value = value * 100 + digits;
    }
    return true;
}

void PutBinary(TZrByteArray& buffer, int first, int count, uint64_t magnitude, bool bigEndian)
{
    // Stops at 8 bytes since a shift by 64 bits or more is undefined. In a longer field the more
    // significant bytes are not written.
    for (int i = 0; i < count && i < 8; ++i) {
        const int pos = bigEndian ? first + count - 1 - i : first + i;
        buffer.SetByteArray(pos, uint8_t(magnitude >> (8 * i)));
    }
}

bool GetBinary(const TZrByteArray& buffer, int first, int count, bool bigEndian, uint64_t& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t b = buffer.ByteArray(bigEndian ? first + i : first + count - 1 - i);
        // A value up to this limit still has its top nine bits clear, so after the shift by 8 the
        // result stays within INT64_MAX.
        if (value > (MaxMagnitude >> 8))
            return false;
        value = value << 8 | b;
    }
    return true;
}

// `magnitude` is at most INT64_MAX here, so its negation fits.
int64_t Signed(uint64_t magnitude, bool negative)
{
    return negative ? -int64_t(magnitude) : int64_t(magnitude);
}

// A signed value from the magnitude `read` finds (GetBcd or GetBinary).
using TMagnitudeReader = bool (*)(const TZrByteArray&, int, int, bool, uint64_t&);
bool DecodeWith(TMagnitudeReader read, const TZrByteArray& buffer, int first, int count, bool bigEndian,
                bool negative, int64_t& value)
{
    uint64_t magnitude = 0;
    if (!read(buffer, first, count, bigEndian, magnitude))
        return false;
    value = Signed(magnitude, negative);
    return true;
}

// A value of a set command goes into the command, one of a status command
// is read from the reply (`room` bytes; below 0 when its length is not
// known): one that does not lie within them is a fault of the file.
void CheckValuePlace(const TValue& value, int64_t room, const QString& section, const char* what)
{
    const QString place = QStringLiteral("The value at %1 of %2 bytes in [%3]")
                              .arg(value.StartPos)
                              .arg(value.Length)
                              .arg(section);
    // Must come before the range test: a negative length could make the sum look as if it fitted.
    if (value.StartPos < 0 || value.Length < 0)
        throw ERigFileError(place + QStringLiteral(" has a negative position or length"));
    // The sum is made in 64 bits, as two large 32-bit fields could overflow. With 10 bytes of
    // room, position 5 and length 5 fit; position 6 and length 5 end at 11 and are refused.
    if (room >= 0 && int64_t(value.StartPos) + int64_t(value.Length) > room)
        throw ERigFileError(place + QStringLiteral(" does not lie within its %1 of %2 bytes")
                                        .arg(QLatin1String(what))
                                        .arg(room));
}

}  // namespace

QString RigParamEnumName(int index)
{
    return index >= 0 && index < RigParamCount ? QString::fromLatin1(ParamEnumNames[index]) : QString();
}

int RigParamIndexOfBit(uint32_t bit)
{
    // Compares for equality, so 0 or a combination of several bits finds no index and gives -1.
    for (int i = 0; i < RigParamCount; ++i)
        if (bit == (1u << i))
            return i;
    return -1;
}

uint32_t RigFileParamBit(const QString& name)
{
    const QString upper = name.trimmed().toUpper();
    for (int i = 0; i < RigParamCount; ++i)
        if (upper == FileParamNameOfIndex(i))
            return 1u << i;
    // The same bit as PMUNKNOWN, so a misspelt parameter does not stop the loading; its value or
    // flag is kept under bit 0.
    return 0x1;
}

QString RigFileParamName(uint32_t bit)
{
    const int index = RigParamIndexOfBit(bit);
    return index < 0 ? QStringLiteral("UNKNOWN") : FileParamNameOfIndex(index);
}

// Used for section names, which follow the enumeration names, not the file names: index 0 is
// "pmNone" here. An unknown name cannot be told from "pmNone", since both give 0.
int StrToParam(const QString& s)
{
    for (int i = 0; i < RigParamCount; ++i)
        if (s.trimmed().compare(QLatin1String(ParamEnumNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

TValueFormat ValueFormatOfName(const QString& name)
{
    for (int i = 0; i <= int(vfYaesu); ++i)
        if (name.trimmed() == QLatin1String(ValueFormatNames[i]))
            return TValueFormat(i);
    return vfNone;
}

// The mask is applied to the reply only, so Bits must be 0 wherever Mask is 0 or nothing can
// match. Mask FF 00 with Bits 41 00 accepts 41 followed by any byte, but no reply of one or three
// bytes.
bool TValidate::Matches(const TZrByteArray& reply) const
{
    if (Bits.IsEmpty())
        return true;
    if (reply.Size() != Bits.Size())
        return false;
    for (int i = 0; i < reply.Size(); ++i)
        if ((reply.ByteArray(i) & Mask.ByteArray(i)) != Bits.ByteArray(i))
            return false;
    return true;
}

TZrByteArray ParseCommandText(const QString& text)
{
    TZrByteArray bytes;
    // In the text form a dot holds the place of a zero byte: "(FA..;)" gives 46 41 00 00 3B. In
    // the hex form below, dots only separate and are removed, so they take no place in the
    // command.
    if (InParentheses(text)) {
        const QString inner = text.mid(1, text.size() - 2);
        QByteArray raw = StringToAnsi(inner);
        raw.replace('.', '\0');
        bytes.CopyFrom(raw);
        return bytes;
    }
    QString hex = text;
    hex.remove(QLatin1Char('.'));
    bytes.FromHexStr(hex.trimmed(), false);
    return bytes;
}

// Whatever the form, Mask and Bits come out equally long, which Matches depends on when it indexes
// both by the length of the reply. An empty text gives empty Bits and so accepts any reply.
TValidate ParseMaskText(const QString& text)
{
    TValidate v;
    if (InParentheses(text)) {
        const QByteArray inner = StringToAnsi(text.mid(1, text.size() - 2));
        for (char c : inner) {
            // A dot lets any byte pass at its position: "(FA.;)" gives Mask FF FF 00 FF and Bits
            // 46 41 00 3B.
            const bool placeHolder = c == '.';
            v.Mask.Append(QByteArray(1, placeHolder ? '\0' : char(0xFF)));
            v.Bits.Append(QByteArray(1, placeHolder ? '\0' : c));
        }
        return v;
    }
    QString t = text.trimmed();
    t.remove(QLatin1Char('.'));
    const QStringList parts = t.split(QLatin1Char('|'));
    // Two hex digits make a byte. The first part sets the width for both arrays, so a second part
    // of another length is cut or filled to it.
    const int width = int(parts[0].size() / 2);
    if (parts.size() == 2) {
        v.Mask = HexBytes(parts[0], width);
        v.Bits = HexBytes(parts[1], width);
    } else {
        // Without a mask of its own, each nonzero byte must match exactly and each zero byte
        // accepts anything: "FE00" gives the mask FF 00. A zero that must be matched needs the
        // form with two parts.
        v.Bits = HexBytes(parts[0], width);
        v.Mask.SetSize(width);
        for (int i = 0; i < width; ++i)
            v.Mask.SetByteArray(i, v.Bits.ByteArray(i) != 0 ? 0xFF : 0x00);
    }
    return v;
}

TValue ParseValueText(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char('|'));
    if (fields.size() < 5)
        throw ERigFileError("Fewer than five fields in the value \"" + text + "\"");
    TValue v;
    v.InUse = true;
    v.StartPos = ReadIntField(fields[0], text);
    v.Length = ReadIntField(fields[1], text);
    // An unknown format name gives vfNone and does not refuse the file, while an unreadable
    // position or length does.
    v.Format = ValueFormatOfName(fields[2]);
    v.Multiply = ReadFloatField(fields[3]);
    v.Add = ReadFloatField(fields[4]);
    // The sixth field is optional: "2|11|vfText|1|0|pmFreqA" names its parameter, and the same
    // text without the last field gets bit 0.
    v.ParamID = fields.size() > 5 ? RigFileParamBit(fields[5]) : 0x1;
    return v;
}

TFlag ParseFlagText(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    TFlag flag;
    if (parts.size() == 2) {
        flag.Validate = ParseMaskText(parts[0]);
        flag.ParamID = RigFileParamBit(parts[1]);
    } else if (parts.size() >= 3) {
        // The first two parts are mask and bits. They are joined again because ParseMaskText does
        // its own split at the bar.
        flag.Validate = ParseMaskText(parts[0] + "|" + parts[1]);
        flag.ParamID = RigFileParamBit(parts[2]);
    } else {
        throw ERigFileError("No parameter in the flag \"" + text + "\"");
    }
    return flag;
}

bool ParseFlagByteText(const QString& text, TFlagByte& flagByte)
{
    // The result is cleared first and filled from a local copy only once all fields were read, so
    // a failure never leaves half an entry. The cleared entry has ParamID 0 and adds nothing to
    // the readable parameters.
    flagByte = TFlagByte();
    const QStringList fields = text.split(QLatin1Char('|'));
    if (fields.size() != 4)
        return false;
    bool ok = false;
    TFlagByte read;
    read.BytePos = fields[0].trimmed().toInt(&ok);
    bool okMask = false, okValue = false;
    read.Mask = fields[1].trimmed().toUInt(&okMask, 16);
    read.Value = fields[2].trimmed().toUInt(&okValue, 16);
    read.ParamID = RigFileParamBit(fields[3]);
    if (!ok || !okMask || !okValue)
        return false;
    flagByte = read;
    return true;
}

QByteArray ParseReplyEndText(const QString& text)
{
    return InParentheses(text) ? StringToAnsi(text.mid(1, text.size() - 2)) : QByteArray();
}

TRigDescription ParseRigDescription(const QByteArray& fileBytes, bool checkSetAnswer, bool noStatusCommands)
{
    // Sections in the settings file's order, each with its keys.
    std::vector<std::pair<QString, TSection>> sections;
    for (const TNameValueRec& rec : ParseIniText(AnsiToString(fileBytes))) {
        // An end position given by the record wins over the search, which would cut a section name
        // containing a slash too early.
        const qsizetype end = rec.FSectionEnd >= 0 ? rec.FSectionEnd : rec.FName.indexOf(QLatin1Char('/'));
        const QString section = rec.FName.left(end), key = rec.FName.mid(end + 1);
        // Compares with the last section only, so entries of one section must arrive next to each
        // other; otherwise it would be split into two commands.
        if (sections.empty() || sections.back().first != section)
            sections.emplace_back(section, TSection());
        sections.back().second.insert(key, rec.FValue);
    }

    TRigDescription d;
    for (const auto& [name, section] : sections) {
        // A section without a command is skipped before its other keys are parsed, so faults in
        // them do not refuse the file.
        const QString command = section.value("Command");
        if (command.isEmpty())
            continue;
        const QString upper = name.toUpper();
        TRigCommand c;
        c.CommandArray = ParseCommandText(command);
        if (upper.startsWith("INIT")) {
            c.Validate = ParseMaskText(section.value("Validate"));
            c.ReplyLength = ReadLength(section, "ReplyLength");
            c.InUse = true;
            d.InitCommands.push_back(std::move(c));
        } else if (!noStatusCommands && upper.startsWith("STATUS")) {
            ReadAnswer(c, section);
            // Without a stated length the mask gives it, since Matches demands a reply of just
            // that size. This must precede the loop, where CheckValuePlace measures the values
            // against it; if it is still 0, only negative fields are refused.
            if (c.ReplyLength == 0)
                c.ReplyLength = c.Validate.Bits.Size();
            c.InUse = true;
            // The map runs in the text order of its keys, so "Value10" comes before "Value2" in
            // GetValues.
            for (auto it = section.cbegin(); it != section.cend(); ++it) {
                const QString key = it.key().toUpper();
                // Five characters are enough to keep "Validate" out, which differs from "Value" at
                // the fifth.
                if (key.left(5) == "VALUE") {
                    c.GetValues.push_back(ParseValueText(it.value()));
                    CheckValuePlace(c.GetValues.back(), c.ReplyLength > 0 ? c.ReplyLength : -1, name, "reply");
                    d.ReadableParams |= c.GetValues.back().ParamID;
                } else if (key.startsWith("FLAG")) {
                    c.Flags.push_back(ParseFlagText(it.value()));
                    d.ReadableParams |= c.Flags.back().ParamID;
                } else if (key.startsWith("BYTE")) {
                    TFlagByte flagByte;
                    if (!ParseFlagByteText(it.value(), flagByte))
                        d.Warnings << QStringLiteral("Error read FlagByte from CAT-ini file!");
                    // The entry is added even after a failed read, so FlagBytes still has one
                    // element per key, a cleared one in that case.
                    c.FlagBytes.push_back(flagByte);
                    d.ReadableParams |= flagByte.ParamID;
                }
            }
            d.StatusCommands.push_back(std::move(c));
        } else {
            // Index 0 takes the status sections when they are switched off, and also each section
            // whose name is no parameter. They share one slot, so the last one read remains.
            const int index = noStatusCommands && upper.startsWith("STATUS") ? 0 : StrToParam(name);
            // Without this the mask stays empty and the length 0, so the command carries no
            // expectation about an answer.
            if (checkSetAnswer)
                ReadAnswer(c, section);
            if (section.contains("Value")) {
                c.SetValue = ParseValueText(section.value("Value"));
                // The room is the command itself, because the coded value has to fit between its
                // fixed bytes.
                CheckValuePlace(c.SetValue, c.CommandArray.Size(), name, "command");
            }
            c.InUse = true;
            c.ParamID = 1u << index;
            d.WriteableParams |= c.ParamID;
            d.SetCommands[size_t(index)] = std::move(c);
        }
    }
    return d;
}

TZrByteArray EncodeValue(int64_t value, int length, TValueFormat format)
{
    TZrByteArray buffer;
    buffer.SetSize(std::max(length, 0));
    const bool negative = value < 0;
    const uint64_t magnitude = Magnitude(value);
    const int n = buffer.Size();
    switch (format) {
    case vfText: {
        // Padding fills up with zeros but never cuts: 7 in 3 places gives "007", 12345 stays five
        // digits. The minus comes in addition, so -7 gives "-007", four bytes for a length of 3.
        const QByteArray digits = QByteArray::number(qulonglong(magnitude)).rightJustified(n, '0');
        buffer.CopyFrom(negative ? "-" + digits : digits);
        break;
    }
    case vfBinL:
    case vfBinB:
        PutBinary(buffer, 0, n, magnitude, format == vfBinB);
        if (negative)
            for (int i = 0; i < n; ++i) {
                const uint8_t b = buffer.ByteArray(i);
                buffer.SetByteArray(i, b == 0 ? 0xFF : uint8_t(256 - b));
            }
        break;
    case vfBcdLU:
    case vfBcdBU:
        // These two formats have no place for a sign, so no digits are written for a negative
        // value.
        if (!negative)
            PutBcd(buffer, 0, n, magnitude, format == vfBcdBU);
        break;
    case vfBcdLS:
        // The sign takes the whole most significant byte, leaving n - 1 for digits: -1234 in 3
        // bytes gives 34 12 FF here and FF 12 34 in vfBcdBS. FF cannot be mistaken for a pair of
        // decimal digits.
        if (negative && n > 0) {
            PutBcd(buffer, 0, n - 1, magnitude, false);
            buffer.SetByteArray(n - 1, 0xFF);
        } else {
            PutBcd(buffer, 0, n, magnitude, false);
        }
        break;
    case vfBcdBS:
        if (negative && n > 0) {
            PutBcd(buffer, 1, n - 1, magnitude, true);
            buffer.SetByteArray(0, 0xFF);
        } else {
            PutBcd(buffer, 0, n, magnitude, true);
        }
        break;
    case vfYaesu:
        PutBinary(buffer, 0, n, magnitude, true);
        // Replaces the most significant byte after the magnitude is written: -500 in 3 bytes goes
        // from 00 01 F4 to 80 01 F4. The magnitude therefore has only the remaining bytes.
        if (negative)
            buffer.SetByteArray(0, 0x80);
        break;
    case vfNone:
        break;
    }
    return buffer;
}

bool TryDecodeValue(const TZrByteArray& buffer, TValueFormat format, int64_t& value)
{
    // Set before anything can fail; the readers store a result only on success, so a false return
    // leaves 0. vfNone returns true with this 0.
    value = 0;
    const int n = buffer.Size();
    switch (format) {
    case vfText: {
        uint64_t magnitude = 0;
        bool negative = false;
        for (int i = 0; i < n; ++i) {
            const char c = char(buffer.ByteArray(i));
            if (c == '+')
                continue;
            if (c == '-') {
                negative = true;
            } else if (c >= '0' && c <= '9') {
                const unsigned digit = unsigned(c - '0');
                // Tested before the multiplication, for the same reason as in GetBcd. The largest
                // number ends in 7, so the same leading digits followed by 8 are refused.
                if (magnitude > (MaxMagnitude - digit) / 10)
                    return false;
                magnitude = magnitude * 10 + digit;
            } else {
                // Any other character drops the digits before it, so only the last run counts: "12
                // 345" gives 345. A minus already seen stays in force, which lets "- 12" give -12.
                magnitude = 0;
            }
        }
        value = Signed(magnitude, negative);
        return true;
    }
    case vfBinL:
    case vfBinB: {
        const bool bigEndian = format == vfBinB;
        if (n == 0 || buffer.ByteArray(bigEndian ? 0 : n - 1) != 0xFF)
            return DecodeWith(GetBinary, buffer, 0, n, bigEndian, false, value);
        TZrByteArray magnitude = buffer;
        for (int i = 0; i < n; ++i) {
            const uint8_t b = magnitude.ByteArray(i);
            magnitude.SetByteArray(i, b == 0xFF ? 0 : uint8_t(256 - b));
        }
        return DecodeWith(GetBinary, magnitude, 0, n, bigEndian, true, value);
    }
    case vfBcdLU:
        return DecodeWith(GetBcd, buffer, 0, n, false, false, value);
    case vfBcdBU:
        return DecodeWith(GetBcd, buffer, 0, n, true, false, value);
    case vfBcdLS: {
        // Mirrors EncodeValue: the sign byte is left out of the digits, so 34 12 FF gives -1234.
        const bool negative = n > 0 && buffer.ByteArray(n - 1) == 0xFF;
        return DecodeWith(GetBcd, buffer, 0, negative ? n - 1 : n, false, negative, value);
    }
    case vfBcdBS: {
        const bool negative = n > 0 && buffer.ByteArray(0) == 0xFF;
        return negative ? DecodeWith(GetBcd, buffer, 1, n - 1, true, true, value)
                        : DecodeWith(GetBcd, buffer, 0, n, true, false, value);
    }
    case vfYaesu: {
        // Only a first byte of exactly 80 is taken as the sign and skipped: 80 01 F4 gives -500.
        const bool negative = n > 0 && buffer.ByteArray(0) == 0x80;
        return negative ? DecodeWith(GetBinary, buffer, 1, n - 1, true, true, value)
                        : DecodeWith(GetBinary, buffer, 0, n, true, false, value);
    }
    case vfNone:
        break;
    }
    return true;
}

// A result of 0 may be a real zero or a number that did not fit; a caller that must tell them
// apart needs TryDecodeValue.
int64_t DecodeValue(const TZrByteArray& buffer, TValueFormat format)
{
    int64_t value = 0;
    return TryDecodeValue(buffer, format, value) ? value : 0;
}

TRigCommands::TRigCommands(const QString& fileName, bool checkSetAnswer, bool noStatusCommands)
{
    QFile file(fileName);
    // Thrown outside the try block, so the handler below does not put the same prefix in front a
    // second time.
    if (!file.open(QIODevice::ReadOnly))
        throw ERigFileError("Can not open " + fileName);
    try {
        FDescription = ParseRigDescription(file.readAll(), checkSetAnswer, noStatusCommands);
    } catch (const ERigFileError& e) {
        throw ERigFileError("Can not open " + fileName + "\r\n" + e.Message());
    }
}

const TRigCommand& TRigCommands::SetCommand(uint32_t bit) const
{
    // Static, so that the returned reference stays valid. A reference to a real entry lives only
    // as long as this object.
    static const TRigCommand unused;
    const int index = RigParamIndexOfBit(bit);
    return index < 0 ? unused : FDescription.SetCommands[size_t(index)];
}

void TSafeSetCommandArray::Add(const TRigCommand& setCommand, int64_t value)
{
    std::lock_guard<std::mutex> lock(FLock);
    // Stores a copy of the command, so the entry does not depend on the description it came from.
    // Adding works even while taking is not allowed.
    FQueue.emplace_back(setCommand, value);
}

bool TSafeSetCommandArray::GetCommand(TRigCommand& setCommand, int64_t& value)
{
    std::lock_guard<std::mutex> lock(FLock);
    if (!FCanGetCommand || FQueue.empty())
        return false;
    // Moving out of the front entry is fine because it is removed under the same lock, before
    // another thread can see it.
    setCommand = std::move(FQueue.front().first);
    value = FQueue.front().second;
    FQueue.pop_front();
    return true;
}

int TSafeSetCommandArray::GetCount() const
{
    std::lock_guard<std::mutex> lock(FLock);
    // Reports 0 while taking is not allowed, even if commands are waiting, so it cannot serve to
    // check that the queue is empty.
    return FCanGetCommand ? int(FQueue.size()) : 0;
}

bool TSafeSetCommandArray::CanGetCommand() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FCanGetCommand;
}

void TSafeSetCommandArray::SetCanGetCommand(bool value)
{
    std::lock_guard<std::mutex> lock(FLock);
    // Only opens or closes the taking side and drops nothing: commands added meanwhile come out in
    // their order once it is true again.
    FCanGetCommand = value;
}
