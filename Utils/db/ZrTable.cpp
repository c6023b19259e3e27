/*
 * Keeps a table of typed records in memory, with a current record, browse, edit and insert states,
 * sorting, searching and a binary stream form. A record is one byte array in which the fields have
 * fixed offsets, plus a list beside it for long texts and blocks. Fields convert between text and
 * these bytes and reach the current record through the table, which must be active for that.
 * Fields are added or removed while the table is inactive, because this reshapes the records.
 * Sorting sets a flag that lets searches halve the range, so a post that breaks the order either
 * restores it or clears the flag.
 */
#include "ZrTable.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Bytes.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/ZrException.h"
#include <QFile>
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

// Stream block (integers little-endian 32-bit, texts 8-bit ANSI):
//   0  block length, these 4 bytes included
//   4  record count N
//   8  length L of the structure text
//  12  structure text: per field "name letter[size]" + char 18, then char 20
//  12+L  N records: one byte per field (0 = zero/empty value), then the
//        values of the fields whose byte is not 0, in field order.

namespace ZrTbl {

namespace {

const QString kErrorCaption = QStringLiteral("Error!");
const QString kNotActiveWork = QStringLiteral("ZrTable: Can not work with not Active table");

constexpr char kFieldEnd = 18;
constexpr char kStructEnd = 20;

// Bytes a field takes in the fixed part of a record. Long texts and blocks reserve 4 or 8 bytes
// there although their content lives in Refs. An inline text takes one byte more than its size, so
// size 10 takes 11 and a stored text has a zero after it.
int DataSizeOf(TZrFieldType type, int size)
{
    switch (type) {
    case vftSmallInt:
    case vftBoolean:
        return 2;
    case vftInteger:
    case vftDate:
    case vftTime:
    case vftAutoInc:
    case vftString:
        return 4;
    case vftLargeInt:
    case vftDouble:
    case vftCurrency:
    case vftDateTime:
    case vftBlob:
    case vftMemo:
    case vftFmtMemo:
    case vftGraphic:
        return 8;
    case vftUnknown:
    case vftSmallStr:
        return size + 1;
    }
    return 0;
}

// No bounds check: the caller's offset must leave sizeof(T) bytes. The leading :: is needed,
// because the plain name would find this wrapper again.
template <class T>
T GetLE(const QByteArray& data, int offset)
{
    return ::GetLE<T>(data.constData() + offset);
}

template <class T>
void PutLE(QByteArray& data, int offset, T value)
{
    ::PutLE<T>(data.data() + offset, value);
}

double GetDouble(const QByteArray& data, int offset) { return GetDoubleLE(data.constData() + offset); }
void PutDouble(QByteArray& data, int offset, double value) { PutDoubleLE(data.data() + offset, value); }

// Copies at most maxLength bytes and stops before the first zero byte, so the source needs no
// terminator.
QByteArray UpToNul(const char* p, int maxLength)
{
    const void* nul = std::memchr(p, 0, size_t(maxLength));
    return QByteArray(p, nul ? int(static_cast<const char*>(nul) - p) : maxLength);
}

[[noreturn]] void ThrowConvert(const QString& text, const char* what)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(what)));
}

// Blank text counts as 0. Both limits are inclusive, and a number outside them throws instead of
// wrapping: "40000" for a 16-bit field is refused.
int64_t ParseInteger(const QString& text, int64_t low, int64_t high)
{
    if (text.trimmed().isEmpty())
        return 0;
    int64_t v = 0;
    if (!TryStrToInt64(text, v) || v < low || v > high)
        ThrowConvert(text, "integer");
    return v;
}

// Blank text is 0 when a value is stored, but an error when a number is asked for; emptyIsZero
// tells the two uses apart.
double ParseFloat(const QString& text, bool emptyIsZero)
{
    QString t = text.trimmed();
    if (t.isEmpty()) {
        if (emptyIsZero)
            return 0;
        ThrowConvert(text, "floating point");
    }
    t.replace(ProgramDecimalSeparator(), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        ThrowConvert(text, "floating point");
    return v;
}

// Uses the separator that ParseFloat replaces, so a text written here can be read back there.
QString FloatText(double value)
{
    return FloatToStrWithSeparator(value, ProgramDecimalSeparator());
}

// Upper-case of each byte of the ANSI code page, for texts compared
// without regard to case.
std::array<uint8_t, 256> AnsiUpperTable()
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // Each byte starts as its own upper case and keeps that value when it is not a whole
        // character by itself or when its upper case does not fit in one byte.
        table[i] = uint8_t(i);
        const char c = char(i);
        const QString s = AnsiToString(QByteArray(&c, 1));
        if (s.size() != 1)
            continue;
        const QByteArray up = StringToAnsi(s.toUpper());
        if (up.size() == 1)
            table[i] = uint8_t(up[0]);
    }
    return table;
}

// Returns -1, 0 or 1. The key must be the second argument, because beginsWith is one-sided:
// "Northern" against the key "North" gives 0, the other way round gives -1.
int CompareTexts(const QByteArray& a, const QByteArray& key, const std::array<uint8_t, 256>* upper,
                 bool beginsWith)
{
    // An empty text comes before a non-empty one. This also runs ahead of the beginsWith rule, so
    // an empty key matches empty texts and not each text there is.
    if (a.isEmpty() || key.isEmpty())
        return (a.isEmpty() ? 0 : 1) - (key.isEmpty() ? 0 : 1);
    const int common = int(std::min(a.size(), key.size()));
    for (int i = 0; i < common; ++i) {
        // Compared unsigned: char may be signed, and then bytes from 128 up would sort before the
        // ASCII letters.
        uint8_t x = uint8_t(a[i]);
        uint8_t y = uint8_t(key[i]);
        if (upper) {
            x = (*upper)[x];
            y = (*upper)[y];
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (beginsWith && a.size() >= key.size())
        return 0;
    return a.size() == key.size() ? 0 : (a.size() < key.size() ? -1 : 1);
}

// Comparing instead of subtracting keeps large integers from overflowing and small fractions from
// being cut to 0.
template <class T>
int Sign(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Trims the names and drops blank ones, so " A ; ;B" gives A and B. The count can therefore be
// lower than the number of separators suggests.
QStringList SplitNames(const QString& names, bool commaToo)
{
    QString n = names;
    if (commaToo)
        n.replace(QLatin1Char(','), QLatin1Char(';'));
    QStringList out;
    for (const QString& part : n.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// Gives the letter for the structure text; sizeText is filled only for the letter s. An inline
// text has its size as the letter itself: 7 gives "7", 10 gives "A", 35 gives "Z". A vftString of
// 100 gives "s" with "100".
QChar TypeLetter(TZrFieldType type, int size, QString& sizeText)
{
    sizeText.clear();
    switch (type) {
    case vftSmallInt: return QLatin1Char('l');
    case vftInteger: return QLatin1Char('i');
    case vftLargeInt: return QLatin1Char('e');
    case vftBoolean: return QLatin1Char('b');
    case vftDouble: return QLatin1Char('f');
    case vftCurrency: return QLatin1Char('c');
    case vftDate: return QLatin1Char('d');
    case vftTime: return QLatin1Char('v');
    case vftDateTime: return QLatin1Char('t');
    case vftAutoInc: return QLatin1Char('a');
    case vftBlob: return QLatin1Char('o');
    case vftMemo: return QLatin1Char('m');
    case vftFmtMemo: return QLatin1Char('r');
    case vftGraphic: return QLatin1Char('g');
    case vftSmallStr:
        return QLatin1Char("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[std::clamp(size, 0, 35)]);
    case vftString:
    case vftUnknown:
        sizeText = QString::number(size);
        return QLatin1Char('s');
    }
    return QLatin1Char('s');
}

// The two arrays are paired by position and must keep the same order and length: 'd' is at index
// 6, and so is vftDate. The letter s, the digits and the capitals are not listed here, as
// LoadFromBytes handles them itself.
bool LetterToType(QChar letter, TZrFieldType& type)
{
    static const char letters[] = "lieb" "fcdv" "taom" "rg";
    static const TZrFieldType types[] = {vftSmallInt, vftInteger, vftLargeInt, vftBoolean, vftDouble,
                                         vftCurrency, vftDate,    vftTime,     vftDateTime, vftAutoInc,
                                         vftBlob,     vftMemo,    vftFmtMemo,  vftGraphic};
    for (int i = 0; i < 14; ++i)
        if (letter == QLatin1Char(letters[i])) {
            type = types[i];
            return true;
        }
    return false;
}

}  // namespace

// --- TZrField -----------------------------------------------------------------

TZrField::TZrField(TZrTable* table, TZrFields* fields, const QString& name, TZrFieldType type, int size)
    : FZrTable(table), FZrFields(fields), FFieldName(name), FDataType(type), FSize(std::max(size, 0))
{
    // A size has a meaning for texts and unknown fields; for the other types it is dropped.
    switch (FDataType) {
    case vftSmallStr:
    case vftString:
    case vftUnknown:
        break;
    default:
        FSize = 0;
    }
    // The size decides between the two text types, so a field may end up with another type than
    // the one asked for.
    if (FDataType == vftString && FSize <= ZrMaxSmallStrSize)
        FDataType = vftSmallStr;
    else if (FDataType == vftSmallStr && FSize > ZrMaxSmallStrSize)
        FDataType = vftString;  // the structure text gives an inline text one digit for its size
    // Must come after the type and size are settled, since both go into the result.
    FDataSize = DataSizeOf(FDataType, FSize);
    FAlign = FDataType == vftSmallInt || FDataType == vftInteger || FDataType == vftLargeInt ||
             FDataType == vftDouble || FDataType == vftCurrency || FDataType == vftAutoInc;
}

bool TZrField::IsText() const { return FDataType == vftSmallStr || FDataType == vftString; }

bool TZrField::IsBlock() const
{
    return FDataType == vftBlob || FDataType == vftMemo || FDataType == vftFmtMemo || FDataType == vftGraphic;
}

// True when the content is in Refs. Such values are saved with their own 4-byte length, the others
// straight from the fixed part.
bool TZrField::IsReferenced() const { return FDataType == vftString || IsBlock(); }

// Texts end at the first zero byte or at the field's size. Blocks come back whole, zero bytes
// included, and other types give an empty array.
QByteArray TZrField::TextBytes(const TZrRecord& rec) const
{
    switch (FDataType) {
    case vftSmallStr:
    case vftUnknown:
        return UpToNul(rec.Data.constData() + FOffset, FSize);
    case vftString: {
        // Refs has one entry per field, found by FIndex, the field's place in the list. It has to
        // be renumbered when a field is removed.
        const QByteArray& r = rec.Refs[FIndex];
        return UpToNul(r.constData(), int(std::min<qsizetype>(r.size(), FSize)));
    }
    default:
        return IsBlock() ? rec.Refs[FIndex] : QByteArray();
    }
}

// Decides which values SaveToBytes leaves out. Zero numbers, False and empty texts count as empty;
// nothing is lost by that, because NewRecord starts a loaded record with zeros.
bool TZrField::IsEmptyIn(const TZrRecord& rec) const
{
    const QByteArray& d = rec.Data;
    switch (FDataType) {
    case vftSmallInt:
    case vftBoolean:
        return GetLE<int16_t>(d, FOffset) == 0;
    case vftInteger:
    case vftDate:
    case vftTime:
    case vftAutoInc:
        return GetLE<int32_t>(d, FOffset) == 0;
    case vftLargeInt:
        return GetLE<int64_t>(d, FOffset) == 0;
    case vftDouble:
    case vftCurrency:
    case vftDateTime:
        return GetDouble(d, FOffset) == 0;
    default:
        return TextBytes(rec).isEmpty();
    }
}

// Dates and times come out as the plain number stored, not as calendar text. StoreText accepts the
// same forms, so a value can go out and back as text.
QString TZrField::ValueText(const TZrRecord& rec) const
{
    const QByteArray& d = rec.Data;
    switch (FDataType) {
    case vftSmallInt:
        return QString::number(GetLE<int16_t>(d, FOffset));
    case vftInteger:
    case vftDate:
    case vftTime:
    case vftAutoInc:
        return QString::number(GetLE<int32_t>(d, FOffset));
    case vftLargeInt:
        return QString::number(GetLE<int64_t>(d, FOffset));
    case vftBoolean:
        return GetLE<int16_t>(d, FOffset) != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case vftDouble:
    case vftCurrency:
    case vftDateTime:
        return FloatText(GetDouble(d, FOffset));
    case vftSmallStr:
    case vftString:
    case vftMemo:
    case vftFmtMemo:
        return AnsiToString(TextBytes(rec));
    case vftBlob:
    case vftGraphic:
        return QString::fromLatin1(rec.Refs[FIndex]);  // one character per byte, both ways
    case vftUnknown:
        return QString();
    }
    return QString();
}

// Takes texts and blocks only; for other types nothing is stored. Values that are too long are cut
// without an error.
void TZrField::StoreBytes(TZrRecord& rec, const QByteArray& value) const
{
    switch (FDataType) {
    case vftSmallStr: {
        const QByteArray v = value.left(FSize);
        // Clears the whole slot first, or a shorter text would keep the tail of the old one: "Bo"
        // written over "Anna" would read as "Bona".
        std::memset(rec.Data.data() + FOffset, 0, size_t(FDataSize));
        std::memcpy(rec.Data.data() + FOffset, v.constData(), size_t(v.size()));
        break;
    }
    case vftString:
        rec.Refs[FIndex] = UpToNul(value.constData(), int(std::min<qsizetype>(value.size(), FSize)));
        break;
    case vftBlob:
    case vftMemo:
    case vftFmtMemo:
    case vftGraphic:
        rec.Refs[FIndex] = value.size() > ZrMaxBlockSize ? value.left(ZrMaxBlockSize) : value;
        break;
    default:
        break;
    }
}

// Converts the text to the field's type. A number is parsed before anything is written, so when
// the conversion throws, the record still has its old value.
void TZrField::StoreText(TZrRecord& rec, const QString& value) const
{
    QByteArray& d = rec.Data;
    switch (FDataType) {
    case vftSmallInt:
        PutLE<int16_t>(d, FOffset, int16_t(ParseInteger(value, INT16_MIN, INT16_MAX)));
        break;
    case vftInteger:
    case vftDate:
    case vftTime:
    case vftAutoInc:
        PutLE<int32_t>(d, FOffset, int32_t(ParseInteger(value, INT32_MIN, INT32_MAX)));
        break;
    case vftLargeInt:
        PutLE<int64_t>(d, FOffset, ParseInteger(value, INT64_MIN, INT64_MAX));
        break;
    // Takes true or false in any case, blank as false, and otherwise an integer whose non-zero
    // values mean true. Other text throws.
    case vftBoolean: {
        const QString t = value.trimmed();
        bool b = false;
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            b = true;
        else if (!t.isEmpty() && t.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0) {
            int64_t n = 0;
            if (!TryStrToInt64(t, n))
                ThrowConvert(value, "boolean");
            b = n != 0;
        }
        // True is stored as -1, all 16 bits set, but the readers test only for non-zero.
        PutLE<int16_t>(d, FOffset, b ? -1 : 0);
        break;
    }
    case vftDouble:
    case vftCurrency:
    case vftDateTime:
        PutDouble(d, FOffset, ParseFloat(value, true));
        break;
    case vftBlob:
    case vftGraphic:
        StoreBytes(rec, value.toLatin1());
        break;
    case vftSmallStr:
    case vftString:
    case vftMemo:
    case vftFmtMemo:
        StoreBytes(rec, StringToAnsi(value));
        break;
    case vftUnknown:
        break;
    }
}

// An inactive table gives a message and an empty text; an active one without a current record
// gives the empty text silently. The typed readers below build on this text.
QString TZrField::AsString() const
{
    if (!FZrTable->FActive) {
        MSG(kNotActiveWork, kErrorCaption, MB_OK, true);
        return QString();
    }
    const TZrRecord* rec = FZrTable->CurrentRecord();
    return rec ? ValueText(*rec) : QString();
}

QByteArray TZrField::AsBytes() const
{
    if (!FZrTable->FActive) {
        MSG(kNotActiveWork, kErrorCaption, MB_OK, true);
        return QByteArray();
    }
    const TZrRecord* rec = FZrTable->CurrentRecord();
    if (!rec)
        return QByteArray();
    // Texts and blocks are handed out as stored, without a trip through Unicode that might change
    // bytes. Other types give their text form.
    return IsText() || IsBlock() ? TextBytes(*rec) : StringToAnsi(ValueText(*rec));
}

int32_t TZrField::AsInteger() const
{
    const QString s = AsString();
    int32_t v = 0;
    if (!TryStrToInt(s, v))
        ThrowConvert(s, "integer");
    return v;
}

// Goes through 64 bits because the upper half of the range, such as 3000000000, does not fit in a
// signed 32-bit number.
uint32_t TZrField::AsLongWord() const
{
    const QString s = AsString();
    int64_t v = 0;
    if (!TryStrToInt64(s, v) || v < 0 || v > int64_t(UINT32_MAX))
        ThrowConvert(s, "integer");
    return uint32_t(v);
}

int64_t TZrField::AsLargeInt() const
{
    const QString s = AsString();
    int64_t v = 0;
    if (!TryStrToInt64(s, v))
        ThrowConvert(s, "integer");
    return v;
}

// Unlike storing, reading does not take blank as 0, so without a current record this throws
// EConvertError.
double TZrField::AsFloat() const { return ParseFloat(AsString(), false); }
double TZrField::AsDateTime() const { return ParseFloat(AsString(), false); }
int64_t TZrField::AsCurrency() const
{
    // Ten-thousandths in 64 bits: a stored number beyond them is refused like
    // an unreadable one, not wrapped.
    const double value = AsFloat();
    int64_t currency = 0;
    // The value is scaled by 10000 and rounded, halves away from zero: 12.34567 becomes 123456.7
    // and then 123457, which stands for 12.3457.
    if (!TryFloatToInt64(std::round(value * 10000.0), currency))
        ThrowConvert(FloatText(value), "currency");
    return currency;
}

// Looks at the first character only. The "True" of a boolean field passes, and so does a text
// starting with T or Y in either case.
bool TZrField::AsBoolean() const
{
    const QString s = AsString();
    return !s.isEmpty() && QStringLiteral("TtYy").contains(s[0]);
}

// The gate for the setters: gives the pending record while inserting, the current row while
// editing, and otherwise null after a message. In edit mode the pointer goes into FData, so it
// must not be kept across a change of the record list.
TZrRecord* TZrField::WritableRecord() const
{
    TZrTable* t = FZrTable;
    if (!t->FActive) {
        MSG(QStringLiteral("Can not make this operation on not Active ZrTable!"), kErrorCaption, MB_OK, true);
        return nullptr;
    }
    TZrRecord* rec = (t->FState == vtsInsert || t->FState == vtsEdit) ? t->CurrentRecord() : nullptr;
    if (!rec)
        MSG(QStringLiteral("DataBase not in Edit or Insert mode!"), kErrorCaption, MB_OK, true);
    return rec;
}

void TZrField::SetAsString(const QString& value)
{
    if (TZrRecord* rec = WritableRecord())
        StoreText(*rec, value);
}

void TZrField::SetAsBytes(const QByteArray& value)
{
    TZrRecord* rec = WritableRecord();
    if (!rec)
        return;
    // Texts and blocks take the bytes as they are. Other types are parsed from text and can throw.
    if (IsText() || IsBlock())
        StoreBytes(*rec, value);
    else
        StoreText(*rec, AnsiToString(value));
}

// The typed setters pass through text, so StoreText alone checks ranges and one setter works on
// fields of different types. A value too large for the field throws.
void TZrField::SetAsInteger(int32_t value) { SetAsString(QString::number(value)); }
void TZrField::SetAsLongWord(uint32_t value) { SetAsString(QString::number(value)); }
void TZrField::SetAsLargeInt(int64_t value) { SetAsString(QString::number(value)); }
void TZrField::SetAsFloat(double value) { SetAsString(FloatText(value)); }
void TZrField::SetAsDateTime(double value) { SetAsString(FloatText(value)); }
// The value is in ten-thousandths, as AsCurrency returns it: 123457 is stored as 12.3457.
void TZrField::SetAsCurrency(int64_t value) { SetAsString(FloatText(double(value) / 10000.0)); }
// Passes a number instead of a word, so numeric fields accept it too; a boolean field reads "-1"
// as true.
void TZrField::SetAsBoolean(bool value) { SetAsString(value ? QStringLiteral("-1") : QStringLiteral("0")); }

// --- TZrFields ----------------------------------------------------------------

void TZrFields::Relayout()
{
    // Places the fields one after another without gaps: sizes 4, 11 and 8 give offsets 0, 4 and 15
    // and a record size of 23. Only the description changes here, so the records must already have
    // the new shape. FFieldNo is left as it was.
    int offset = 0;
    for (size_t i = 0; i < FList.size(); ++i) {
        FList[i]->FOffset = offset;
        FList[i]->FIndex = int(i);
        offset += FList[i]->FDataSize;
    }
    FZrTable->FRecSize = offset;
}

TZrField* TZrFields::AddField(const QString& name, TZrFieldType type, int size)
{
    if (FZrTable->FActive) {
        MSG(QStringLiteral("Can not add field when ZrTable is active!"), kErrorCaption, MB_OK, true);
        return nullptr;
    }
    // The list owns the field. The returned pointer stays good until the field is removed or the
    // fields are cleared.
    auto field = std::make_unique<TZrField>(FZrTable, this, name, type, size);
    field->FFieldNo = int(FList.size());
    field->FOffset = FZrTable->FRecSize;
    field->FIndex = int(FList.size());
    TZrField* result = field.get();
    FList.push_back(std::move(field));
    FZrTable->FRecSize += result->FDataSize;
    // Existing records grow at their end by the new slot, filled with zeros, which is the empty
    // value. Data and Refs must grow together to match FOffset and FIndex.
    for (TZrRecord& rec : FZrTable->FData) {
        rec.Data.append(QByteArray(result->FDataSize, '\0'));
        rec.Refs.emplace_back();
    }
    if (FOnChange)
        FOnChange();
    return result;
}

// Returns false without a message when the field is not in this table, and with one when the table
// is active. After a success the field is destroyed and the caller's pointer must not be used.
bool TZrFields::Remove(TZrField* field)
{
    const int index = IndexOf(field);
    if (index < 0)
        return false;
    if (FZrTable->FActive) {
        MSG(QStringLiteral("Can not remove field when ZrTable is active!"), kErrorCaption, MB_OK, true);
        return false;
    }
    // The records are cut first, while the field still has its old offset and index. Erasing it
    // from the list or calling Relayout before this would cut the wrong bytes.
    for (TZrRecord& rec : FZrTable->FData) {
        rec.Data.remove(field->FOffset, field->FDataSize);
        rec.Refs.erase(rec.Refs.begin() + index);
    }
    // The records' order no longer holds once one of its keys is gone.
    if (FZrTable->FSortFields.contains(field->FieldName(), Qt::CaseInsensitive))
        FZrTable->FSorted = false;
    FList.erase(FList.begin() + index);
    Relayout();
    if (FOnChange)
        FOnChange();
    return true;
}

// Deactivates the table by itself, where AddField and Remove refuse to work. The records keep
// their number but lose their content; LoadFromBytes drops them beforehand.
void TZrFields::ClearFields()
{
    FZrTable->SetActive(false);
    FList.clear();
    FZrTable->FRecSize = 0;
    for (TZrRecord& rec : FZrTable->FData) {
        rec.Data.clear();
        rec.Refs.clear();
    }
    if (FOnChange)
        FOnChange();
}

// Ignores case and returns the first match, or null when there is none.
TZrField* TZrFields::FieldByName(const QString& name) const
{
    for (const auto& f : FList)
        if (f->FFieldName.compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// Searches by the number given in AddField. It differs from the list index once an earlier field
// has been removed.
TZrField* TZrFields::FieldByNumber(int fieldNo) const
{
    for (const auto& f : FList)
        if (f->FFieldNo == fieldNo)
            return f.get();
    return nullptr;
}

// Compares addresses without reading through the pointer, and gives -1 for a field of another
// table.
int TZrFields::IndexOf(const TZrField* field) const
{
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i].get() == field)
            return int(i);
    return -1;
}

// Unlike the searches by name and number, a bad index throws instead of giving null.
TZrField* TZrFields::GetField(int index) const
{
    if (index < 0 || index >= int(FList.size()))
        throw EZrException(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FList[size_t(index)].get();
}

// --- TZrTable: state and navigation -----------------------------------------------

TZrTable::TZrTable() : FFields(this) {}

TZrTable::~TZrTable()
{
    FActive = false;
}

// A zero-filled record in the present layout, which makes each field empty. It does not belong to
// FData until it is added there.
TZrRecord TZrTable::NewRecord() const
{
    TZrRecord rec;
    rec.Data = QByteArray(FRecSize, '\0');
    rec.Refs.resize(size_t(FFields.GetCount()));
    return rec;
}

// While inserting, this is the pending record, which is not in FData yet; otherwise it is the row
// at FCurrentRec, or null if there is none. Adding, deleting or sorting records can make the
// pointer stale.
TZrRecord* TZrTable::CurrentRecord()
{
    if (FState == vtsInsert)
        return FNewRec.get();
    if (FCurrentRec < 0 || FCurrentRec >= int(FData.size()))
        return nullptr;
    return &FData[size_t(FCurrentRec)];
}

const TZrRecord* TZrTable::CurrentRecord() const
{
    // Shares the one implementation; the cast does no harm, because the other overload changes
    // nothing.
    return const_cast<TZrTable*>(this)->CurrentRecord();
}

void TZrTable::SetActive(bool value)
{
    if (value) {
        // Activating an active table must change nothing, or it would drop the edit state and go
        // back to the first record.
        if (FActive)
            return;
        FActive = true;
        FState = vtsBrowise;
        SetCurrent(0);
    } else {
        // The records stay, so the table can be activated again. A pending insert is discarded.
        FActive = false;
        FBOF = FEOF = true;
        FState = vtsNone;
        FNewRec.reset();
    }
}

// Clamps the index and sets both end flags. They report an attempt to go past an end, not a
// position on it: with 3 records, Next at index 2 stays at 2 and sets FEOF, while index 0 reached
// by First leaves FBOF false. A loop of First, Eof and Next therefore visits the last record too.
// An empty table has index -1 and both flags set.
void TZrTable::SetCurrent(int index)
{
    const int n = int(FData.size());
    if (n == 0) {
        FCurrentRec = -1;
        FBOF = FEOF = true;
    } else if (index < 0) {
        FCurrentRec = 0;
        FBOF = true;
        FEOF = false;
    } else if (index < n) {
        FCurrentRec = index;
        FBOF = FEOF = false;
    } else {
        FCurrentRec = n - 1;
        FBOF = false;
        FEOF = true;
    }
}

bool TZrTable::Bof() const
{
    // Answers true on a closed table, so that a loop waiting for the start ends. Eof does the same
    // for the other direction.
    if (!FActive) {
        MSG(QStringLiteral("Can not read Bof on close Table!"), kErrorCaption, MB_OK, true);
        return true;
    }
    return FBOF;
}

bool TZrTable::Eof() const
{
    if (!FActive) {
        MSG(QStringLiteral("Can not read Eof on close Table!"), kErrorCaption, MB_OK, true);
        return true;
    }
    return FEOF;
}

void TZrTable::First() { SetCurrent(0); }
// Leaves FEOF false on a filled table, as the last record is a real position; one more Next sets
// it. With no records the index is -1, which SetCurrent handles first.
void TZrTable::Last() { SetCurrent(int(FData.size()) - 1); }
void TZrTable::Next() { SetCurrent(FCurrentRec + 1); }
void TZrTable::Prior() { SetCurrent(FCurrentRec - 1); }

// Returns the steps really made, negative when going back. With 3 records, MoveBy(5) from index 1
// gives 1, and MoveBy(-5) from index 2 gives -2.
int TZrTable::MoveBy(int distance)
{
    int moved = 0;
    while (distance > 0) {
        Next();
        if (FEOF)
            break;
        ++moved;
        --distance;
    }
    while (distance < 0) {
        const int before = FCurrentRec;
        Prior();
        // A step back that hit the start leaves the index unchanged, so it is not counted. An
        // empty table stops here as well, with -1 before and after.
        if (FBOF && FCurrentRec == before)
            break;
        --moved;
        ++distance;
    }
    return moved;
}

// Refuses an index out of range and leaves the position alone, where SetCurrent would clamp it.
bool TZrTable::GotoRec(int index)
{
    if (index < 0 || index >= int(FData.size()))
        return false;
    SetCurrent(index);
    return true;
}

// --- Editing ------------------------------------------------------------------------

void TZrTable::Insert()
{
    if (!FActive) {
        MSG(QStringLiteral("Can not make this operation on not Active ZrTable!"), kErrorCaption, MB_OK, true);
        return;
    }
    // The new record stays outside FData until Post, so Cancel can drop it without touching the
    // rows. A pending one from an earlier Insert is replaced.
    FNewRec = std::make_unique<TZrRecord>(NewRecord());
    FState = vtsInsert;
}

void TZrTable::Edit()
{
    if (!FActive) {
        MSG(QStringLiteral("Can not make this operation on not Active ZrTable!"), kErrorCaption, MB_OK, true);
        return;
    }
    // Drops a pending insert. From here on the field setters write straight into the row in FData;
    // an empty table has no such row and stays in browse state.
    FNewRec.reset();
    FState = FData.empty() ? vtsBrowise : vtsEdit;
}

// Ends an insert or edit and keeps FSorted truthful. With vsoInsertInOrder a sorted table gets the
// record moved to its place; without it, a record that breaks the order clears the flag.
void TZrTable::Post(TZrSortOptions options)
{
    if (!FActive)
        return;
    const bool inOrder = options.testFlag(TZrSortOption::vsoInsertInOrder);
    if (FState == vtsInsert && FNewRec) {
        FData.push_back(std::move(*FNewRec));
        FNewRec.reset();
        SetCurrent(int(FData.size()) - 1);
        // The new record is now last, where MoveInsertedToOrder expects it. If it is left there,
        // its place is not checked and the flag has to go.
        if (FSorted && inOrder)
            MoveInsertedToOrder();
        else
            FSorted = false;
    } else if (FState == vtsEdit && FSorted && FCurrentRec >= 0) {
        // An edited key may leave the record out of order: a sorted table
        // that no longer is would make a later search miss.
        std::vector<TZrField*> keys;
        // Key fields are picked as in Sort: unknown names and blocks are passed over.
        for (const QString& n : FSortFields)
            if (TZrField* f = FFields.FieldByName(n); f && !f->IsBlock())
                keys.push_back(f);
        const int sign = FSortOptions.testFlag(TZrSortOption::vsoDescendSort) ? -1 : 1;
        const size_t i = size_t(FCurrentRec);
        // The other rows were not touched, so comparing with the two neighbours is enough; equal
        // keys count as ordered. With 10, 20, 30 and the 20 edited to 35, the comparison with 30
        // fails.
        const bool ordered =
            (i == 0 || sign * CompareRecords(FData[i - 1], FData[i], keys, FIgnoreCase, false) <= 0) &&
            (i + 1 >= FData.size() || sign * CompareRecords(FData[i], FData[i + 1], keys, FIgnoreCase, false) <= 0);
        if (!ordered) {
            if (inOrder) {
                // Put at the end first, because MoveInsertedToOrder needs the misplaced record
                // last and the rest in order.
                TZrRecord rec = std::move(FData[i]);
                FData.erase(FData.begin() + FCurrentRec);
                FData.push_back(std::move(rec));
                SetCurrent(int(FData.size()) - 1);
                MoveInsertedToOrder();
            } else {
                FSorted = false;
            }
        }
    }
    FState = vtsBrowise;
}

void TZrTable::Cancel()
{
    // A pending insert vanishes here. An inactive table keeps its vtsNone state.
    FNewRec.reset();
    if (FActive)
        FState = vtsBrowise;
}

void TZrTable::Delete()
{
    // A pending insert is not a row yet, so Delete does nothing during one; Cancel is the call for
    // that.
    if (!FActive || FState == vtsInsert || FCurrentRec < 0 || FCurrentRec >= int(FData.size()))
        return;
    FData.erase(FData.begin() + FCurrentRec);
    FState = vtsBrowise;
    // The same index now holds the following record, or the new last one if the end was deleted.
    // Taking a row out leaves the others in order, so FSorted can stay.
    SetCurrent(std::min(FCurrentRec, int(FData.size()) - 1));
}

// Removes the records but keeps the field definitions.
void TZrTable::EmptyTable()
{
    FData.clear();
    FCurrentRec = -1;
    FBOF = FEOF = true;
}

// --- Comparing, sorting, searching -------------------------------------------------------

int TZrTable::CompareRecords(const TZrRecord& a, const TZrRecord& b, const std::vector<TZrField*>& fields,
                             bool ignoreCase, bool beginsWith) const
{
    // The upper-case table is kept between calls, because sorting compares very often, and is
    // rebuilt when the ANSI code page has changed. Being thread_local, it is not shared between
    // threads that compare at the same time.
    static thread_local std::array<uint8_t, 256> upper;
    static thread_local QByteArray upperCodePage;
    if (ignoreCase && upperCodePage != AnsiCodePage()) {
        upper = AnsiUpperTable();
        upperCodePage = AnsiCodePage();
    }
    // The first field that differs decides, so the order of the list is the priority. The result
    // is for ascending order; callers multiply it by -1 for descending. With beginsWith, b has to
    // be the key.
    for (const TZrField* f : fields) {
        const int o = f->FOffset;
        int c = 0;
        switch (f->FDataType) {
        case vftSmallInt:
            c = Sign(GetLE<int16_t>(a.Data, o), GetLE<int16_t>(b.Data, o));
            break;
        case vftInteger:
        case vftDate:
        case vftTime:
        case vftAutoInc:
            c = Sign(GetLE<int32_t>(a.Data, o), GetLE<int32_t>(b.Data, o));
            break;
        case vftLargeInt:
            c = Sign(GetLE<int64_t>(a.Data, o), GetLE<int64_t>(b.Data, o));
            break;
        case vftDouble:
        case vftCurrency:
        case vftDateTime:
            c = Sign(GetDouble(a.Data, o), GetDouble(b.Data, o));
            break;
        case vftBoolean: {
            const bool x = GetLE<int16_t>(a.Data, o) != 0;
            const bool y = GetLE<int16_t>(b.Data, o) != 0;
            c = x == y ? 0 : (x ? -1 : 1);  // true before false
            break;
        }
        case vftSmallStr:
        case vftString:
            c = CompareTexts(f->TextBytes(a), f->TextBytes(b), ignoreCase ? &upper : nullptr, beginsWith);
            break;
        default:
            break;  // blocks and unknown fields compare equal
        }
        if (c != 0)
            return c;
    }
    return 0;
}

void TZrTable::Sort(const QString& fieldNames, bool ignoreCase)
{
    const QStringList names = SplitNames(fieldNames, false);
    std::vector<TZrField*> keys;
    for (const QString& n : names)
        if (TZrField* f = FFields.FieldByName(n); f && !f->IsBlock())
            keys.push_back(f);
    // Without a usable key the records stay as they are, and nothing may rely on their order.
    if (keys.empty()) {
        FSorted = false;
        return;
    }
    // Remembered because later searches and inserts must compare by the same case rule that
    // ordered the records.
    FIgnoreCase = ignoreCase;
    const int sign = FSortOptions.testFlag(TZrSortOption::vsoDescendSort) ? -1 : 1;
    // Sorts indexes and moves each record once afterwards. Keys 30, 10, 20 give the order 1, 2, 0;
    // if record 0 was current, its new index is 2. The sort is stable, so equal keys keep their
    // sequence, in descending order too, since the sign turns the comparison and not the result.
    std::vector<size_t> order(FData.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        return sign * CompareRecords(FData[x], FData[y], keys, ignoreCase, false) < 0;
    });
    std::vector<TZrRecord> sorted;
    sorted.reserve(FData.size());
    int newCurrent = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if (int(order[i]) == FCurrentRec)
            newCurrent = int(i);
        sorted.push_back(std::move(FData[order[i]]));
    }
    FData = std::move(sorted);
    // Set directly instead of by SetCurrent, so the same record stays current and the end flags
    // are not disturbed.
    if (newCurrent >= 0)
        FCurrentRec = newCurrent;
    FSorted = true;
    FSortFields = names;
}

void TZrTable::SetSortFields(const QString& names)
{
    const QStringList list = SplitNames(names, true);
    if (list.join(QLatin1Char(';')).compare(FSortFields.join(QLatin1Char(';')), Qt::CaseInsensitive) != 0)
        FSorted = false;  // the records are in the order of the old fields
    FSortFields = list;
    // An active table is sorted at once. An inactive one just remembers the fields.
    if (FActive)
        Sort(list.join(QLatin1Char(';')), FSortOptions.testFlag(TZrSortOption::vsoCaseInsensitive));
}

void TZrTable::SetSortOptions(TZrSortOptions options)
{
    // A change of vsoCaseInsensitive needs no such reset: comparisons go on with FIgnoreCase,
    // which changes together with the order in Sort.
    if (!FActive && options.testFlag(TZrSortOption::vsoDescendSort) !=
                        FSortOptions.testFlag(TZrSortOption::vsoDescendSort))
        FSorted = false;  // the records keep the old direction until sorted again
    // Must be set before Sort, which takes the direction from FSortOptions.
    FSortOptions = options;
    if (FActive && !FSortFields.isEmpty())
        Sort(FSortFields.join(QLatin1Char(';')), options.testFlag(TZrSortOption::vsoCaseInsensitive));
}

// Moves the last record to its place; the records before it must already be in order. FSorted
// remains set.
void TZrTable::MoveInsertedToOrder()
{
    if (!FSorted || FSortFields.isEmpty() || FData.empty())
        return;
    std::vector<TZrField*> keys;
    for (const QString& n : FSortFields)
        if (TZrField* f = FFields.FieldByName(n); f && !f->IsBlock())
            keys.push_back(f);
    const int sign = FSortOptions.testFlag(TZrSortOption::vsoDescendSort) ? -1 : 1;
    const TZrRecord& inserted = FData.back();
    // Finds the first record that does not come before the new one, so the new one lands ahead of
    // its equals. For 10, 20, 30 and a new 20: lo 0 and hi 3 give mid 1 and hi 1, then mid 0 gives
    // lo 1.
    size_t lo = 0;
    size_t hi = FData.size() - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (sign * CompareRecords(FData[mid], inserted, keys, FIgnoreCase, false) >= 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    // Shifts the records from lo on by one and puts the last into the gap. The reference to the
    // inserted record means another record after this.
    std::rotate(FData.begin() + lo, FData.end() - 1, FData.end());
    SetCurrent(int(lo));
}

// A search key in the form of a record, so CompareRecords can take it like a row. BeginsWith must
// be set before PrepareKey, which checks the field types by it.
struct TZrTable::KeySpec {
    std::vector<TZrField*> Fields;
    TZrRecord Key;
    bool BeginsWith = false;
};

bool TZrTable::CheckActiveForWork() const
{
    if (!FActive)
        MSG(kNotActiveWork, kErrorCaption, MB_OK, true);
    return FActive;
}

// Builds the key record and returns false when no field is left to compare. Unknown names and
// blocks are skipped along with their values, but they still count when names and values are
// matched up.
bool TZrTable::PrepareKey(const QString& keyFields, const QStringList& keyValues, KeySpec& key) const
{
    const QStringList names = SplitNames(keyFields, false);
    if (names.size() != keyValues.size())
        throw EZrException(QStringLiteral("InitKeyBuffer: Error fields type!"));
    // Filling a real record applies the same conversion and cutting as storing does. A key text
    // longer than its field is cut like the stored value and can still match it.
    key.Key = NewRecord();
    for (int i = 0; i < names.size(); ++i) {
        TZrField* f = FFields.FieldByName(names[i]);
        if (!f || f->IsBlock())
            continue;
        if (key.BeginsWith && !f->IsText())
            throw EZrException(QStringLiteral("Can not compate at begin not srting types!"));
        // More words mean true here than in StoreText, and an unknown word means false instead of
        // throwing.
        if (f->FDataType == vftBoolean) {
            static const QStringList yes = {QStringLiteral("TRUE"), QStringLiteral("ДА"), QStringLiteral("YES"),
                                            QStringLiteral("T"), QStringLiteral("1")};
            PutLE<int16_t>(key.Key.Data, f->FOffset, yes.contains(keyValues[i].trimmed().toUpper()) ? -1 : 0);
        } else {
            // Dates and times are keyed by the same number their writers store.
            f->StoreText(key.Key, keyValues[i]);
        }
        key.Fields.push_back(f);
    }
    return !key.Fields.empty();
}

// Makes the first match current; a failed search leaves the position as it was.
bool TZrTable::DoFind(const KeySpec& key, bool fromFirst)
{
    const int n = int(FData.size());
    // Without fromFirst the search includes the current record, so repeating it finds the same one
    // again. Call Next first to get to the following match.
    int start = fromFirst ? 0 : std::max(FCurrentRec, 0);
    if (start >= n)
        return false;
    // Halving works only if the key fields are the first sort fields in the same sequence. In a
    // table sorted by A;B, a search for A or A;B qualifies, one for B or B;A does not.
    bool leading = FSorted && FSortFields.size() >= int(key.Fields.size());
    for (size_t i = 0; leading && i < key.Fields.size(); ++i)
        leading = FSortFields[int(i)].compare(key.Fields[i]->FFieldName, Qt::CaseInsensitive) == 0;
    const int sign = FSortOptions.testFlag(TZrSortOption::vsoDescendSort) ? -1 : 1;
    auto cmp = [&](int i) { return CompareRecords(FData[size_t(i)], key.Key, key.Fields, FIgnoreCase, key.BeginsWith); };
    if (leading) {
        // Looks for the first record not before the key. For 10, 20, 20, 30 and the key 20, mid
        // goes 2, 1, 0 and lo ends at 1, the first of the equals.
        int lo = start;
        int hi = n;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (sign * cmp(mid) >= 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        // lo equals n when the records all come before the key, so the range is tested before the
        // comparison. If lo is a row, it may still be one past the key's place.
        if (lo < n && cmp(lo) == 0) {
            SetCurrent(lo);
            return true;
        }
        return false;
    }
    // Fallback for an unsorted table or other key fields: looks at the records one by one in row
    // order.
    for (int i = start; i < n; ++i)
        if (cmp(i) == 0) {
            SetCurrent(i);
            return true;
        }
    return false;
}

// Throws when the number of names and values differs or a value does not fit its field's type;
// false means an inactive table, no usable field or no match.
bool TZrTable::Find(const QString& keyFields, const QStringList& keyValues, bool fromFirst)
{
    if (!CheckActiveForWork())
        return false;
    KeySpec key;
    return PrepareKey(keyFields, keyValues, key) && DoFind(key, fromFirst);
}

bool TZrTable::FindTab(const QString& keyFields, const QByteArray& tabbedValues, bool fromFirst)
{
    // Empty parts between tabs are kept, so an empty value still takes its place in the count.
    return Find(keyFields, AnsiToString(tabbedValues).split(QLatin1Char('\t')), fromFirst);
}

// Collects the matches from the start position to the end and makes the first one current. It
// takes text fields, and a number, date or boolean among the names throws.
bool TZrTable::FindAtBegin(const QString& keyFields, const QStringList& keyValues, bool fromFirst,
                           QStringList& found)
{
    found.clear();
    if (!CheckActiveForWork())
        return false;
    KeySpec key;
    key.BeginsWith = true;
    if (!PrepareKey(keyFields, keyValues, key))
        return false;
    int first = -1;
    // Goes through the rows one by one even in a sorted table, since the list must hold each
    // match.
    for (int i = fromFirst ? 0 : std::max(FCurrentRec, 0); i < int(FData.size()); ++i) {
        const TZrRecord& rec = FData[size_t(i)];
        if (CompareRecords(rec, key.Key, key.Fields, FIgnoreCase, true) != 0)
            continue;
        if (first < 0)
            first = i;
        QStringList values;
        for (const TZrField* f : key.Fields)
            values << f->ValueText(rec);
        // One entry per matching record, with the key fields' full values joined by tabs in the
        // order of the names.
        found << values.join(QLatin1Char('\t'));
    }
    if (first < 0)
        return false;
    SetCurrent(first);
    return true;
}

// --- Stream ---------------------------------------------------------------------------

QByteArray TZrTable::SaveToBytes() const
{
    const int fieldCount = FFields.GetCount();
    QString structure;
    for (const auto& f : FFields.FList) {
        QString sizeText;
        const QChar letter = TypeLetter(f->FDataType, f->FSize, sizeText);
        structure += f->FFieldName + QLatin1Char(' ') + letter + sizeText + QLatin1Char(kFieldEnd);
    }
    structure += QLatin1Char(kStructEnd);
    // Converted before its length is taken, because the header counts ANSI bytes and not
    // characters.
    const QByteArray structBytes = StringToAnsi(structure);

    QByteArray out;
    // Room for the flags and fixed parts. Long texts and blocks can exceed it, and the array then
    // grows.
    out.reserve(12 + structBytes.size() + qsizetype(FData.size()) * (fieldCount + FRecSize));
    AppendLE<int32_t>(out, 0);  // the length, filled in at the end
    AppendLE<int32_t>(out, int32_t(FData.size()));
    AppendLE<int32_t>(out, int32_t(structBytes.size()));
    out += structBytes;
    // Reused for each record, so each flag is reset in the loop before an empty field is skipped.
    // An integer 7, an inline text "ab" and a double 0 give the flags 4, 2, 0 and then 6 value
    // bytes: 4 for the number and 2 for the text.
    QByteArray flags(fieldCount, '\0');
    for (const TZrRecord& rec : FData) {
        QByteArray values;
        for (int i = 0; i < fieldCount; ++i) {
            const TZrField* f = FFields.FList[size_t(i)].get();
            flags[i] = 0;
            if (f->IsEmptyIn(rec))
                continue;
            if (f->FDataType == vftSmallStr || f->FDataType == vftUnknown) {
                const QByteArray t = f->TextBytes(rec);
                // For an inline text the flag byte is its length, so no separate length is needed.
                flags[i] = char(t.size());
                values += t;
            } else if (f->IsReferenced()) {
                const QByteArray t = f->TextBytes(rec);
                // Here the flag 4 says that a 4-byte length comes next, followed by the content.
                flags[i] = 4;
                AppendLE<int32_t>(values, int32_t(t.size()));
                values += t;
            } else {
                flags[i] = char(f->FDataSize);
                // Copied as stored; the fixed part is little-endian in memory already.
                values.append(rec.Data.constData() + f->FOffset, f->FDataSize);
            }
        }
        out += flags;
        out += values;
    }
    // The length field is a signed 32-bit number, so a larger block could not be described.
    if (out.size() > INT32_MAX)
        throw EZrException(QStringLiteral("ZrTable: the table is too large to save"));
    PutLE<int32_t>(out, 0, int32_t(out.size()));
    return out;
}

int64_t TZrTable::SaveToStream(QIODevice& stream) const
{
    const QByteArray block = SaveToBytes();
    // Returns the bytes written, or -1 if the device took less than the whole block.
    return stream.write(block) == block.size() ? block.size() : -1;
}

bool TZrTable::SaveToFile(const QString& fileName, TZrSaveOptions options, bool ignoreCase,
                          const QString& fieldNames)
{
    // This sorts the table itself and not just the saved copy: the row order and the remembered
    // sort fields stay changed after saving.
    if (options.testFlag(TZrSaveOption::savSortOnIndex))
        Sort(fieldNames, ignoreCase);
    return WriteToFile(fileName, SaveToBytes(), false, false);
}

bool TZrTable::LoadFromBytes(const QByteArray& bytes, int64_t* consumed)
{
    // The old content goes before the input is checked, so it is lost even when loading fails. The
    // table has to be inactive here, because AddField refuses otherwise, and it is still inactive
    // on return.
    SetActive(false);
    EmptyTable();
    FFields.ClearFields();
    FSorted = false;
    FLastError.clear();
    if (consumed)
        *consumed = 0;

    // Keeps the fields and whole records read so far, with the last of them current, so a caller
    // can use what was readable along with FLastError.
    auto fail = [this](const QString& text) {
        FLastError = text;
        Last();
        return false;
    };
    if (bytes.size() < 12)
        return fail(QStringLiteral("The table stream ends within its header."));
    char header[12];
    std::memcpy(header, bytes.constData(), sizeof header);
    const int32_t declared = ::GetLE<int32_t>(header);
    const int32_t count = ::GetLE<int32_t>(header + 4);
    const int32_t structLength = ::GetLE<int32_t>(header + 8);
    // The declared length includes the 12 header bytes. The sum is made in 64 bits, since a
    // structure length near the 32-bit maximum would overflow.
    if (declared < 12 || count < 0 || structLength < 0 || int64_t(structLength) + 12 > declared)
        return fail(QStringLiteral("The table stream header is not valid."));
    // A short input does not stop the load at once: whole records are still read, and the result
    // is false in the end.
    const bool truncated = declared > bytes.size();
    // Bytes after the declared length belong to something else and are not read. Through consumed
    // the caller learns where the block ends, also when a later step fails; with a bad header it
    // stays 0.
    const int64_t limit = std::min<int64_t>(declared, bytes.size());
    if (consumed)
        *consumed = limit;
    if (12 + int64_t(structLength) > limit)
        return fail(QStringLiteral("The table stream ends within its structure text."));

    // Structure text: "name letter[size]" + char 18 per field, then char 20.
    const QString structure = AnsiToString(QByteArray(bytes.constData() + 12, structLength));
    // A table without fields has just the closing char 20. Otherwise a char 18 must stand before
    // it, ending the last field.
    if (!structure.endsWith(QLatin1Char(kStructEnd)) ||
        (structure.size() > 1 && structure[structure.size() - 2] != QLatin1Char(kFieldEnd)))
        return fail(QStringLiteral("The table structure text is not valid."));
    const QStringList items = structure.chopped(1).split(QLatin1Char(kFieldEnd), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        // Splits at the last blank, because a name may contain blanks itself: "Unit price f" is
        // the name "Unit price" with the letter f.
        const int blank = int(item.lastIndexOf(QLatin1Char(' ')));
        if (blank < 0 || blank + 1 >= item.size())
            return fail(QStringLiteral("The table structure text is not valid: ") + item);
        const QString name = item.left(blank);
        const QChar letter = item[blank + 1];
        const QString sizeText = item.mid(blank + 2);
        TZrFieldType type = vftUnknown;
        int size = 0;
        // Only s carries a size behind the letter. Small letters and capitals are different codes:
        // "e" is a 64-bit integer, "E" an inline text of size 14.
        if (letter == QLatin1Char('s')) {
            bool ok = false;
            size = sizeText.toInt(&ok);
            if (!ok || size < 0)
                return fail(QStringLiteral("The table structure text is not valid: ") + item);
            type = vftString;
        } else if (sizeText.isEmpty() && LetterToType(letter, type)) {
        } else if (sizeText.isEmpty() && ((letter >= QLatin1Char('0') && letter <= QLatin1Char('9')) ||
                                          (letter >= QLatin1Char('A') && letter <= QLatin1Char('Z')))) {
            type = vftSmallStr;
            size = letter.isDigit() ? letter.digitValue() : letter.unicode() - 'A' + 10;
        } else {
            return fail(QStringLiteral("The table structure text is not valid: ") + item);
        }
        FFields.AddField(name, type, size);
    }
    const int fieldCount = FFields.GetCount();
    // A record without fields takes no bytes, so no length check would ever stop the loop and the
    // count alone would fill memory.
    if (fieldCount == 0 && count > 0)
        return fail(QStringLiteral("The table stream holds records but no fields."));

    int64_t pos = 12 + structLength;
    auto shortOf = [&](int64_t need) { return pos + need > limit; };
    auto endText = [&](int recordNo) {
        return truncated ? QStringLiteral("The table stream is truncated in record %1.").arg(recordNo + 1)
                         : QStringLiteral("Record %1 runs past the end of the table block.").arg(recordNo + 1);
    };
    for (int r = 0; r < count; ++r) {
        if (shortOf(fieldCount))
            return fail(endText(r));
        const char* flags = bytes.constData() + pos;
        pos += fieldCount;
        // Starts with zeros and joins FData only when complete, so a record that breaks off
        // halfway leaves nothing behind.
        TZrRecord rec = NewRecord();
        for (int i = 0; i < fieldCount; ++i) {
            const TZrField* f = FFields.FList[size_t(i)].get();
            // Read unsigned, or a flag above 127 would turn negative and pass the size check
            // below.
            const int b = uint8_t(flags[i]);
            if (b == 0)
                continue;
            if (f->IsReferenced()) {
                if (b != 4)
                    return fail(QStringLiteral("Record %1: bad value of field %2.").arg(r + 1).arg(f->FFieldName));
                if (shortOf(4))
                    return fail(endText(r));
                // The cast of pos is exact, as limit comes from a signed 32-bit length.
                const int32_t length = GetLE<int32_t>(bytes, int(pos));
                pos += 4;
                if (length < 0 || length > ZrMaxBlockSize - 1)
                    return fail(QStringLiteral("Record %1: bad length of field %2.").arg(r + 1).arg(f->FFieldName));
                if (shortOf(length))
                    return fail(endText(r));
                rec.Refs[size_t(i)] = QByteArray(bytes.constData() + pos, length);
                // A text ends at its first zero byte, yet pos moves on by the full stored length,
                // or the next value would be read from the wrong place.
                if (f->FDataType == vftString)
                    rec.Refs[size_t(i)] = UpToNul(rec.Refs[size_t(i)].constData(), length);
                pos += length;
            } else {
                if (b > f->FDataSize)
                    return fail(QStringLiteral("Record %1: bad value of field %2.").arg(r + 1).arg(f->FFieldName));
                if (shortOf(b))
                    return fail(endText(r));
                // A value may be shorter than its slot; the rest stays 0 from NewRecord. For an
                // integer sent as one byte 5 this gives 5, the low byte being first.
                std::memcpy(rec.Data.data() + f->FOffset, bytes.constData() + pos, size_t(b));
                pos += b;
            }
        }
        FData.push_back(std::move(rec));
    }
    // Reached when the records were complete but the block is shorter than declared. The records
    // stay loaded, the result is still false.
    if (truncated)
        return fail(QStringLiteral("The table stream is shorter than its length says."));
    Last();
    return true;
}

bool TZrTable::LoadFromStream(QIODevice& stream)
{
    // The length field first, then no more than the block: what follows
    // the block stays in the stream.
    QByteArray block = stream.read(4);
    // With fewer than 4 bytes nothing more is read, and LoadFromBytes reports the short header.
    if (block.size() == 4) {
        const int32_t declared = GetLE<int32_t>(block, 0);
        int64_t want = int64_t(declared) - 4;
        while (want > 0) {
            // Reads at most 1 MiB at a time, so a wrong length does not reserve its whole size at
            // once and a device may deliver in pieces.
            const QByteArray chunk = stream.read(std::min<int64_t>(want, 1 << 20));
            // End of data or a read error: LoadFromBytes sees fewer bytes than declared and
            // reports it.
            if (chunk.isEmpty())
                break;
            block += chunk;
            want -= chunk.size();
        }
    }
    return LoadFromBytes(block);
}

// Returns 1 when loaded, 0 when the file does not exist and -1 on failure. A missing or unopenable
// file leaves the table as it was, while bad content has already replaced it.
int TZrTable::LoadFromFile(const QString& fileName)
{
    if (!QFile::exists(fileName))
        return 0;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        FLastError = QStringLiteral("Can not open file: ") + fileName;
        return -1;
    }
    const QByteArray bytes = f.readAll();
    return LoadFromBytes(bytes) ? 1 : -1;
}

}  // namespace ZrTbl
