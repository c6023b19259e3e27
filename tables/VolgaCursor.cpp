/*
 * Keeps a table in memory as records plus a field layout, and converts it to and from one binary
 * stream. Each record has a zero-filled image in which fixed-size values sit little-endian at
 * offsets set by Relayout, while longer strings, memos and blobs live in a side array; a value of
 * all zero bytes counts as empty. Edits mark a record's status, and committing or cancelling
 * settles them together. Saving writes header, layout, optional notes and live records, and Load
 * reads them in that order, so both sides, with the size calculation, have to change together.
 */
#include "VolgaCursor.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "VolgaCrypt.h"
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QMutex>
#include <QSaveFile>
#include <QUuid>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace Volga {

namespace {

const char* const TypeNames[VolgaFieldTypeCount] = {
    "Unknown", "SmallInt", "Integer", "Int64", "Boolean", "Double", "Currency", "Date", "Time",
    "DateTime", "AutoInc", "SmallStr", "String", "BLOB", "Memo", "FmtMemo", "Graphic"};

constexpr int MaxLayoutLength = 99999;
constexpr int32_t MaxStringLength = 8191;
constexpr int32_t MaxBlobLength = 0x3FFFFFFF;
constexpr int MaxNotesLength = 32767;
constexpr char EntryEnd = 0x12;
constexpr char LayoutEnd = 0x14;
constexpr int GuidLength = 38;
// The encrypted GUID text and its two CRC bytes: 38 + 2.
constexpr int CheckBlockSize = 40;

const QString MsgCorruption = QStringLiteral("Buffer structure corruption!");
const QString MsgFieldSection = QStringLiteral("Error in buffer structure (field description section)");
const QString MsgBadPassword = QStringLiteral("Invalid password. Table cannot be open");
const QString MsgEndOfBuffer = QStringLiteral("Unexpected end of buffer");

TVolgaPasswordFinder& PasswordFinder()
{
    static TVolgaPasswordFinder finder;
    return finder;
}

// The header reader throws this on a short stream or a bad conversion.
struct THeaderBreak {};

void PutInt16(QByteArray& out, int16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void PutInt32(QByteArray& out, int32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
void PatchInt32(QByteArray& out, int64_t at, int32_t v) { qToLittleEndian(v, out.data() + at); }

int32_t GetInt32At(const char* p) { return qFromLittleEndian<int32_t>(p); }

// Sizes above 9 go on with capital letters: 10 gives 55 + 10 = 65, an A, and 35 gives 90, a Z.
// That is why AddField allows a SmallStr 35 at most.
char SizeDigit(int size) { return char(size <= 9 ? '0' + size : 55 + size); }

// Counterpart of the switch in ParseLayout; a new type needs a code in both. Type letters are
// lower case so that they can't collide with the digits and capitals from SizeDigit.
QByteArray TypeCode(const TVolgaField& f)
{
    switch (f.DataType) {
    case vftSmallInt: return "l";
    case vftInteger: return "i";
    case vftLargeInt: return "e";
    case vftBoolean: return "b";
    case vftDouble: return "f";
    case vftCurrency: return "c";
    case vftDate: return "d";
    case vftTime: return "v";
    case vftDateTime: return "t";
    case vftAutoInc: return "a";
    case vftSmallStr: return QByteArray(1, SizeDigit(f.Size));
    case vftBlob: return "o";
    case vftMemo: return "m";
    case vftFmtMemo: return "r";
    case vftGraphic: return "g";
    case vftUnknown:
    case vftString: break;
    }
    return "s" + QByteArray::number(f.Size);
}

int RoundHalfEven(double v) { return int(std::nearbyint(v)); }

// Engine text of a float: up to six decimals, "." as the separator on every machine.
QString FloatText(double v)
{
    // Fixed notation with the zeros cut off: 1.5 becomes 1.500000 and then 1.5, and 2 ends as 2
    // once its bare point goes too.
    QString s = QString::number(v, 'f', 6);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A tiny negative such as -0.0000001 rounds to -0.000000 and would otherwise show as minus
    // zero.
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

// Text comparison of the engine: an empty text sorts first; otherwise the
// common length decides (byte by byte, or by the user locale without
// regard to case), then the shorter text sorts first.
int CompareText(const char* a, int na, const char* b, int nb, bool ignoreCase)
{
    // Returning here also keeps the null pointer of an empty TextView away from memcmp.
    if (na == 0 || nb == 0)
        return int(na != 0) - int(nb != 0);
    const int n = std::min(na, nb);
    if (ignoreCase) {
        for (int i = 0; i < n; ++i) {
            const uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
            // Everything before i was ASCII and equal apart from case, so i is at a character
            // boundary in both texts and the tails can be decoded on their own.
            if (x >= 0x80 || y >= 0x80) {
                // Beyond ASCII: the code page's characters, compared by Unicode case folding.
                const QString sx = AnsiToString(QByteArray(a + i, na - i)), sy = AnsiToString(QByteArray(b + i, nb - i));
                const int m = int(std::min(sx.size(), sy.size()));
                const int c = QStringView(sx).left(m).compare(QStringView(sy).left(m), Qt::CaseInsensitive);
                if (c != 0)
                    return c < 0 ? -1 : 1;
                return sx.size() < sy.size() ? -1 : (sx.size() > sy.size() ? 1 : 0);
            }
            const int ux = (x >= 'a' && x <= 'z') ? x - 32 : x, uy = (y >= 'a' && y <= 'z') ? y - 32 : y;
            if (ux != uy)
                return ux < uy ? -1 : 1;
        }
    } else if (const int c = std::memcmp(a, b, size_t(n)); c != 0) {
        return c < 0 ? -1 : 1;
    }
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

template <typename T> int Sign(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The fixed forms are tried in order before the user's short form, so 03/04 followed by a slash
// and a year is March 4 on every machine. If nothing fits, the result is an invalid date, which
// callers have to test.
QDate ParseDate(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* fmt : {"yyyy/MM/dd", "yyyy-MM-dd", "dd.MM.yyyy", "MM/dd/yyyy", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(t, QLatin1String(fmt));
        if (d.isValid())
            return d;
    }
    return QLocale().toDate(t, QLocale::ShortFormat);
}

QTime ParseTime(const QString& text)
{
    const QString t = text.trimmed();
    for (const char* fmt : {"hh:mm:ss.zzz", "hh:mm:ss", "hh:mm", "h:mm:ss", "h:mm"}) {
        const QTime v = QTime::fromString(t, QLatin1String(fmt));
        if (v.isValid())
            return v;
    }
    return QLocale().toTime(t, QLocale::ShortFormat);
}

}  // namespace

void SetVolgaPasswordFinder(TVolgaPasswordFinder finder) { PasswordFinder() = std::move(finder); }

QString VolgaFieldTypeName(TVolgaFieldType type)
{
    return QString::fromLatin1(TypeNames[type < VolgaFieldTypeCount ? type : 0]);
}

// Bytes a value takes in the record image. A SmallStr has one more than its size, which leaves a
// closing zero even when full. For memos, blobs and graphics the slot only reserves room: the
// value itself is in Ext.
int VolgaSlotSize(TVolgaFieldType type, int size)
{
    switch (type) {
    case vftUnknown: return 0;
    case vftSmallInt:
    case vftBoolean: return 2;
    case vftInteger:
    case vftDate:
    case vftTime:
    case vftAutoInc:
    case vftString: return 4;
    case vftSmallStr: return size + 1;
    default: return 8;
    }
}

// ---------------------------------------------------------------- layout

TVolgaCursor::~TVolgaCursor() { Clear(true); }

// Relayout moves the offsets but does not touch images already made, so fields have to be in place
// before NewBuf builds the first record.
TVolgaField& TVolgaCursor::AddField(const QString& name, TVolgaFieldType type, int size, const QString& defValue,
                                    const QString& description, const QString& origin)
{
    TVolgaField f;
    f.Name = name;
    // The first blank in a layout entry ends the name, so a name must not hold one.
    f.Name.replace(QLatin1Char(' '), QLatin1Char('_'));
    f.Origin = origin.isEmpty() ? QStringLiteral("XXX") : origin;
    // SizeDigit has no character for more than 35, so longer texts become String, whose size is
    // written in decimal.
    if (type == vftSmallStr && size > 35)
        type = vftString;
    // ParseLayout refuses a size digit of 0.
    if (type == vftSmallStr && size < 1)
        size = 1;
    f.DataType = type;
    f.Size = size;
    f.DefValue = defValue;
    f.Description = description;
    FFields.push_back(f);
    Relayout();
    return FFields.back();
}

// Gives fields their offsets one after another without padding: Integer, SmallStr of 10 and Double
// get 0, 4 and 15, and the record size is 23. It has to run after each change to FFields. With
// several AutoInc fields the first one is the counter.
void TVolgaCursor::Relayout()
{
    int offset = 0;
    FHasOutside = false;
    FAutoIncIndex = -1;
    for (size_t i = 0; i < FFields.size(); ++i) {
        TVolgaField& f = FFields[i];
        f.Index = int(i);
        f.DataSize = VolgaSlotSize(f.DataType, f.Size);
        f.Offset = offset;
        offset += f.DataSize;
        if (IsOutsideType(f.DataType))
            FHasOutside = true;
        if (f.DataType == vftAutoInc && FAutoIncIndex < 0)
            FAutoIncIndex = int(i);
    }
    FRecSize = offset;
}

PVolgaField TVolgaCursor::GetFieldInfo(int index)
{
    return index >= 0 && index < FieldCount() ? &FFields[size_t(index)] : nullptr;
}

const TVolgaField* TVolgaCursor::GetFieldInfo(int index) const
{
    return index >= 0 && index < FieldCount() ? &FFields[size_t(index)] : nullptr;
}

PVolgaField TVolgaCursor::FindFieldInfo(const QString& name)
{
    const QString n = name.trimmed();
    for (TVolgaField& f : FFields)
        if (f.Name.compare(n, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// The order of the names is the order of the keys. Unknown names are skipped without an error, and
// Sort and CheckDuplicate take an empty result as nothing to do. The pointers last only while the
// fields stay unchanged.
std::vector<const TVolgaField*> TVolgaCursor::ResolveFields(const QString& fieldNames) const
{
    std::vector<const TVolgaField*> list;
    for (const QString& part : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString n = part.trimmed();
        for (const TVolgaField& f : FFields)
            if (f.Name.compare(n, Qt::CaseInsensitive) == 0) {
                list.push_back(&f);
                break;
            }
    }
    return list;
}

// Writes one entry per field as origin, point, name, blank and type code, such as XXX.Qty i, each
// closed by EntryEnd.
QByteArray TVolgaCursor::LayoutBlock() const
{
    QByteArray block;
    for (const TVolgaField& f : FFields) {
        QString name = f.Name;
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        block += StringToAnsi(f.Origin) + '.' + StringToAnsi(name) + ' ' + TypeCode(f);
        // Both marks are written even if one text is empty, because ParseLayout reads a single
        // mark as a description without default.
        if (!f.DefValue.isEmpty() || !f.Description.isEmpty())
            block += '~' + StringToAnsi(f.DefValue) + '~' + StringToAnsi(f.Description);
        block += EntryEnd;
    }
    block += LayoutEnd;
    return block;
}

// ---------------------------------------------------------------- records

TVolgaRecBuf TVolgaCursor::NewBuf() const
{
    TVolgaRecBuf buf;
    buf.Image = QByteArray(FRecSize, '\0');
    if (FHasOutside)
        buf.Ext.resize(FFields.size());
    return buf;
}

// Drops the contents but leaves the record in FRecords. RecordData is set to null so that a later
// Clear doesn't report the same object twice.
void TVolgaCursor::FreeRecord(TVolgaRecord& rec)
{
    if (rec.RecordData && OnDestroyRec)
        OnDestroyRec(rec.RecordData);
    rec.RecordData = nullptr;
    ClearData(rec.Data);
    rec.OldData.reset();
}

// The callback runs while the records still exist. Clearing the fields also wipes the password and
// the notes.
void TVolgaCursor::Clear(bool withFields)
{
    for (auto& rec : FRecords)
        if (rec->RecordData && OnDestroyRec)
            OnDestroyRec(rec->RecordData);
    FRecords.clear();
    FLastAutoInc = 0;
    if (withFields) {
        FFields.clear();
        Relayout();
        Notes.clear();
        Password.clear();
        WasProtected = false;
    }
}

void TVolgaCursor::ClearBuf(TVolgaRecBuf& buf) const
{
    for (QByteArray& e : buf.Ext)
        e = QByteArray();
}

// An existing copy is kept, so however often a record is edited the copy holds the state before
// the first edit. SaveRecord doesn't call this for an edit; the caller has to do it beforehand, or
// CancelUpdates will have nothing to restore.
void TVolgaCursor::CreateUndoCopy(PVolgaRecord rec)
{
    if (rec && !rec->OldData)
        rec->OldData = std::make_unique<TVolgaRecBuf>(rec->Data);
}

void TVolgaCursor::UndoRecord(PVolgaRecord rec)
{
    if (!rec || !rec->OldData)
        return;
    rec->Data = std::move(*rec->OldData);
    rec->OldData.reset();
    rec->Size = StoredSize(rec->Data);
}

// A null curRec inserts: the record is appended, gets the next counter value and is owned by
// FRecords, with a plain pointer returned. Otherwise the given record is overwritten. On refusal
// the result is null and msg says why; on success msg is not touched.
PVolgaRecord TVolgaCursor::SaveRecord(const TVolgaRecBuf& buf, PVolgaRecord curRec, QString& msg)
{
    if (!curRec) {
        auto rec = std::make_unique<TVolgaRecord>();
        rec->Data = buf;
        rec->Status = vusInserted;
        if (PVolgaField ai = AutoIncField())
            SetInt(*ai, rec->Data, NextAutoInc());
        rec->Size = StoredSize(rec->Data);
        FRecords.push_back(std::move(rec));
        return FRecords.back().get();
    }
    if (curRec->Status == vusAbsent) {
        msg = QStringLiteral("Record is not found");
        return nullptr;
    }
    if (curRec->Status == vusDeleted) {
        msg = QStringLiteral("Record has been deleted");
        return nullptr;
    }
    TVolgaRecBuf data = buf;
    if (PVolgaField ai = AutoIncField())  // edits never write the counter field
        SetInt(*ai, data, GetInt(*ai, curRec->Data));
    curRec->Data = std::move(data);
    curRec->Size = StoredSize(curRec->Data);
    // An inserted record keeps that status after edits, so that CancelUpdates removes it
    // altogether.
    if (curRec->Status != vusInserted)
        curRec->Status = vusModified;
    return curRec;
}

bool TVolgaCursor::DeleteRecord(PVolgaRecord curRec, QString& msg)
{
    if (!curRec || curRec->Status == vusAbsent) {
        msg = QStringLiteral("Record is not found");
        return false;
    }
    if (curRec->Status == vusDeleted) {
        msg = QStringLiteral("Record has been deleted");
        return false;
    }
    // A record inserted since the last commit has nothing to return to and is dropped at once;
    // others keep their data so the deletion can be cancelled.
    if (curRec->Status == vusInserted) {
        FreeRecord(*curRec);
        curRec->Status = vusAbsent;
    } else {
        CreateUndoCopy(curRec);
        curRec->Status = vusDeleted;
    }
    return true;
}

// Returns modified and deleted records to their undo copies and empties inserted ones. Emptied
// records remain in FRecords as vusAbsent, and FLastAutoInc is not turned back.
void TVolgaCursor::CancelUpdates()
{
    for (auto& rec : FRecords) {
        switch (rec->Status) {
        case vusModified:
        case vusDeleted:
            UndoRecord(rec.get());
            rec->Status = vusUnmodified;
            break;
        case vusInserted:
            FreeRecord(*rec);
            rec->Status = vusAbsent;
            break;
        default:
            rec->OldData.reset();
            break;
        }
    }
}

void TVolgaCursor::CommitUpdates()
{
    for (auto& rec : FRecords) {
        if (rec->Status == vusDeleted) {
            FreeRecord(*rec);
            rec->Status = vusAbsent;
        } else if (rec->Status != vusAbsent) {
            rec->Status = vusUnmodified;
            rec->OldData.reset();
        }
    }
}

// Compares a candidate with each live record, skipping nonCheckedRec, so that a record being
// edited is not reported as its own duplicate. Without any known key field nothing counts as a
// duplicate.
bool TVolgaCursor::CheckDuplicate(const TVolgaRecBuf& buf, PVolgaRecord nonCheckedRec, const QString& fieldNames, bool ignoreCase)
{
    const auto keys = ResolveFields(fieldNames);
    if (keys.empty())
        return false;
    for (auto& rec : FRecords)
        if (rec.get() != nonCheckedRec && IsLive(rec.get()) && CompareBufs(keys, buf, rec->Data, ignoreCase) == 0)
            return true;
    return false;
}

// ---------------------------------------------------------------- values

bool TVolgaCursor::IsEmptyValue(const TVolgaField& f, const TVolgaRecBuf& buf) const
{
    if (IsOutsideType(f.DataType))
        return buf.Ext.empty() || buf.Ext[size_t(f.Index)].isEmpty();
    // Zero bytes and no value are the same thing here: integer 0, false and 0.0 count as empty and
    // take no room in a saved record beyond their presence byte.
    const char* p = buf.Image.constData() + f.Offset;
    for (int i = 0; i < f.DataSize; ++i)
        if (p[i])
            return false;
    return true;
}

namespace {
// A stored double rounded to an integer; one that does not fit (not finite,
// or beyond the 64-bit range) gives 0.
int64_t RoundToInt64(double value)
{
    // Written as a negated test so that a NaN, for which each comparison is false, also ends here.
    if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    return int64_t(std::llround(value));
}
}  // namespace

// A stamp counts milliseconds from a day VolgaDateDelta days before day 0 of TDateTime. dateTime
// is left alone if the first test fails, but has been written when the second does, so it counts
// only on a true result.
bool VolgaStampToDateTime(double stamp, double& dateTime)
{
    // Checked before the stamp is rounded to whole ms: far outside the
    // dates it would not fit an integer.
    if (!IsValidDateTime(stamp / double(MSecsPerDay) - VolgaDateDelta))
        return false;
    dateTime = MSecsToDateTime(int64_t(std::llround(stamp)) - int64_t(VolgaDateDelta) * MSecsPerDay);
    return IsValidDateTime(dateTime);
}

// Reads the stored form: a date comes back as a day number with VolgaDateDelta still included and
// a time as milliseconds of the day. The floating types go through GetFloat, which calls back here
// only for the other types, so the two can't loop.
int64_t TVolgaCursor::GetInt(const TVolgaField& f, const TVolgaRecBuf& buf) const
{
    const char* p = buf.Image.constData() + f.Offset;
    switch (f.DataType) {
    case vftSmallInt:
    case vftBoolean: return qFromLittleEndian<int16_t>(p);
    case vftInteger:
    case vftAutoInc:
    case vftDate:
    case vftTime: return qFromLittleEndian<int32_t>(p);
    case vftLargeInt: return qFromLittleEndian<int64_t>(p);
    case vftDouble:
    case vftCurrency:
    case vftDateTime: return RoundToInt64(GetFloat(f, buf));
    default: return 0;
    }
}

// The value is cut to the width of the slot without a check, so its range is up to the caller.
void TVolgaCursor::SetInt(const TVolgaField& f, TVolgaRecBuf& buf, int64_t value) const
{
    char* p = buf.Image.data() + f.Offset;
    switch (f.DataType) {
    case vftSmallInt: qToLittleEndian(int16_t(value), p); break;
    case vftBoolean: qToLittleEndian(int16_t(value ? -1 : 0), p); break;
    case vftInteger:
    case vftAutoInc:
    case vftDate:
    case vftTime: qToLittleEndian(int32_t(value), p); break;
    case vftLargeInt: qToLittleEndian(value, p); break;
    case vftDouble:
    case vftCurrency:
    case vftDateTime: SetFloat(f, buf, double(value)); break;
    default: break;
    }
}

double TVolgaCursor::GetFloat(const TVolgaField& f, const TVolgaRecBuf& buf) const
{
    if (f.DataType == vftDouble || f.DataType == vftCurrency || f.DataType == vftDateTime) {
        double v;
        // Read as an integer and copied over, which settles the byte order and avoids a misaligned
        // double: offsets have no padding.
        const uint64_t bits = qFromLittleEndian<uint64_t>(buf.Image.constData() + f.Offset);
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    return double(GetInt(f, buf));
}

void TVolgaCursor::SetFloat(const TVolgaField& f, TVolgaRecBuf& buf, double value) const
{
    if (f.DataType == vftDouble || f.DataType == vftCurrency || f.DataType == vftDateTime) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        qToLittleEndian(bits, buf.Image.data() + f.Offset);
    } else {
        SetInt(f, buf, RoundToInt64(value));
    }
}

QByteArray TVolgaCursor::GetBytes(const TVolgaField& f, const TVolgaRecBuf& buf) const
{
    if (IsOutsideType(f.DataType))
        return buf.Ext.empty() ? QByteArray() : buf.Ext[size_t(f.Index)];
    if (f.DataType == vftSmallStr) {
        const char* p = buf.Image.constData() + f.Offset;
        return QByteArray(p, int(qstrnlen(p, uint(f.Size))));
    }
    return QByteArray();
}

// Cuts the value to what the field may hold, counted in bytes of the ANSI text, then stores it in
// the image or in Ext. A Size of 0 sets no limit for memos. Blobs and graphics are kept whole.
void TVolgaCursor::SetBytes(const TVolgaField& f, TVolgaRecBuf& buf, const QByteArray& value) const
{
    QByteArray v = value;
    if (f.DataType == vftSmallStr || f.DataType == vftString) {
        const int nul = int(v.indexOf('\0'));
        if (nul >= 0)
            v.truncate(nul);
        if (f.Size > 0 && v.size() > f.Size)
            v.truncate(f.Size);
    } else if ((f.DataType == vftMemo || f.DataType == vftFmtMemo) && f.Size > 0 && v.size() > f.Size) {
        v.truncate(f.Size);
    }
    // A longer text would make the saved table unreadable.
    if (f.DataType == vftString && v.size() > MaxStringLength)
        v.truncate(MaxStringLength);
    if (f.DataType == vftSmallStr) {
        char* p = buf.Image.data() + f.Offset;
        // The whole slot is zeroed first, or the tail of a longer old text would follow a shorter
        // new one.
        std::memset(p, 0, size_t(f.DataSize));
        std::memcpy(p, v.constData(), size_t(v.size()));
    } else if (IsOutsideType(f.DataType)) {
        if (buf.Ext.size() < FFields.size())
            buf.Ext.resize(FFields.size());
        buf.Ext[size_t(f.Index)] = v;
    }
}

void TVolgaCursor::ClearValue(const TVolgaField& f, TVolgaRecBuf& buf) const
{
    std::memset(buf.Image.data() + f.Offset, 0, size_t(f.DataSize));
    if (IsOutsideType(f.DataType) && size_t(f.Index) < buf.Ext.size())
        buf.Ext[size_t(f.Index)] = QByteArray();
}

// With yearFirst, dates come in a form that sorts by date and that SetFieldText reads back under
// any locale. Dates and stamps at or before day 0, and a time of 0, give an empty text.
QString TVolgaCursor::FieldText(const TVolgaField& f, const TVolgaRecBuf& buf, bool yearFirst) const
{
    switch (f.DataType) {
    case vftSmallInt:
    case vftInteger:
    case vftAutoInc:
    case vftLargeInt: return QString::number(GetInt(f, buf));
    case vftBoolean: return GetInt(f, buf) ? QStringLiteral("Yes") : QStringLiteral("No");
    case vftDouble:
    case vftCurrency: return FloatText(GetFloat(f, buf));
    case vftDate: {
        const int64_t day = GetInt(f, buf) - VolgaDateDelta;
        if (day <= 0)
            return QString();
        const QDate d = DateTimeToQDate(TDateTime(day));
        return yearFirst ? d.toString(QStringLiteral("yyyy/MM/dd")) : QLocale().toString(d, QLocale::ShortFormat);
    }
    case vftTime: {
        const int64_t ms = GetInt(f, buf);
        if (ms <= 0)
            return QString();
        return QTime::fromMSecsSinceStartOfDay(int(ms % MSecsPerDay)).toString(QStringLiteral("hh:mm:ss"));
    }
    case vftDateTime: {
        const double stamp = GetFloat(f, buf);
        TDateTime value;
        if (stamp / double(MSecsPerDay) - VolgaDateDelta <= 0 || !VolgaStampToDateTime(stamp, value))
            return QString();
        const QDateTime t = DateTimeToQDateTime(value);
        return yearFirst ? t.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))
                         : QLocale().toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') + t.time().toString(QStringLiteral("hh:mm:ss"));
    }
    case vftSmallStr:
    case vftString:
    case vftMemo:
    case vftFmtMemo: return AnsiToString(GetBytes(f, buf));
    default: return QStringLiteral("Not Found");
    }
}

// Asking for the old value of a record without an undo copy gives the current one. The result is
// false for a missing record and for types without a text.
bool TVolgaCursor::GetFieldText(const TVolgaField& f, const TVolgaRecord* rec, bool isOld, bool yearFirst, QString& text) const
{
    text = QStringLiteral("Not Found");
    if (!rec)
        return false;
    const TVolgaRecBuf& buf = (isOld && rec->OldData) ? *rec->OldData : rec->Data;
    text = FieldText(f, buf, yearFirst);
    return !(f.DataType == vftUnknown || f.DataType == vftBlob || f.DataType == vftGraphic);
}

// Text that can't be read stores 0, the same as an empty value, and no error is reported. Integers
// take whole numbers only, so 1.5 gives 0 there, and floats need a point as the separator on each
// machine.
void TVolgaCursor::SetFieldText(const TVolgaField& f, TVolgaRecBuf& buf, const QString& text) const
{
    const QLocale c = QLocale::c();
    switch (f.DataType) {
    case vftSmallInt:
    case vftInteger:
    case vftAutoInc:
    case vftLargeInt: {
        bool ok;
        qlonglong v = text.trimmed().toLongLong(&ok);
        if (!ok)
            v = 0;
        SetInt(f, buf, v);
        break;
    }
    case vftBoolean: {
        // Only the words listed below, in either case, mean true; all other text, including
        // FieldText's No, means false.
        const QString u = text.trimmed().toUpper();
        const bool v = u == QLatin1String("TRUE") || u == QLatin1String("YES") || u == QLatin1String("T")
                       || u == QLatin1String("1") || u == QString::fromUtf8("\xD0\x94\xD0\x90");
        SetInt(f, buf, v ? -1 : 0);
        break;
    }
    case vftDouble:
    case vftCurrency: {
        bool ok;
        double v = c.toDouble(text.trimmed(), &ok);
        SetFloat(f, buf, ok ? v : 0.0);
        break;
    }
    case vftDate: {
        const QDate d = ParseDate(text);
        SetInt(f, buf, d.isValid() ? int64_t(QDateToDateTime(d)) + VolgaDateDelta : 0);
        break;
    }
    case vftTime: {
        const QTime t = ParseTime(text);
        SetInt(f, buf, t.isValid() ? t.msecsSinceStartOfDay() : 0);
        break;
    }
    case vftDateTime: {
        const QString t = text.trimmed();
        // Date and time are read apart and joined as a wall time: read as local
        // time, one that falls into a daylight-saving gap would be invalid.
        static const struct {
            const char* date;
            char separator;
            const char* time;
        } forms[] = {{"yyyy/MM/dd", ' ', "hh:mm:ss"}, {"yyyy-MM-dd", ' ', "hh:mm:ss"}, {"yyyy-MM-dd", 'T', "hh:mm:ss"},
                     {"yyyy/MM/dd", ' ', "hh:mm"}, {"dd.MM.yyyy", ' ', "hh:mm:ss"}};
        QDateTime dt;
        // A form whose separator is absent is passed over, so a text joined by T skips the first
        // two and is tried with the third.
        for (const auto& form : forms) {
            const qsizetype at = t.indexOf(QLatin1Char(form.separator));
            if (at < 0)
                continue;
            const QDate d = QDate::fromString(t.left(at), QLatin1String(form.date));
            const QTime v = QTime::fromString(t.mid(at + 1), QLatin1String(form.time));
            if (d.isValid() && v.isValid()) {
                dt = QDateTime(d, v, Qt::UTC);
                break;
            }
        }
        if (!dt.isValid()) {
            const QDate d = ParseDate(t);
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0), Qt::UTC);
        }
        if (dt.isValid()) {
            // The shift is added as whole milliseconds, the reverse of VolgaStampToDateTime.
            SetFloat(f, buf, double(DateTimeToMSecs(QDateTimeToDateTime(dt)) + int64_t(VolgaDateDelta) * MSecsPerDay));
        } else {
            SetFloat(f, buf, 0.0);
        }
        break;
    }
    case vftSmallStr:
    case vftString:
    case vftMemo:
    case vftFmtMemo:
    case vftBlob:
    case vftGraphic: SetBytes(f, buf, StringToAnsi(text)); break;
    case vftUnknown: break;
    }
}

// Gives the bytes in place to spare Sort a copy for each comparison. The pointer is good only
// while buf is unchanged.
TVolgaCursor::TTextView TVolgaCursor::TextView(const TVolgaField& f, const TVolgaRecBuf& buf) const
{
    if (f.DataType == vftSmallStr) {
        const char* p = buf.Image.constData() + f.Offset;
        return {p, int(qstrnlen(p, uint(f.Size)))};
    }
    if (IsOutsideType(f.DataType) && size_t(f.Index) < buf.Ext.size()) {
        const QByteArray& v = buf.Ext[size_t(f.Index)];
        return {v.constData(), int(v.size())};
    }
    return {nullptr, 0};
}

// Type and alignment of f choose the comparison, while each value is read by its own field, so f
// and g should be of kindred types.
int TVolgaCursor::CompareFieldValues(const TVolgaField& f, const TVolgaRecBuf& a, const TVolgaField& g, const TVolgaRecBuf& b,
                                     bool ignoreCase) const
{
    switch (f.DataType) {
    case vftSmallInt:
    case vftInteger:
    case vftDate:
    case vftTime:
    case vftAutoInc:
    case vftLargeInt: return Sign(GetInt(f, a), GetInt(g, b));
    case vftBoolean: {
        const bool x = GetInt(f, a) != 0, y = GetInt(g, b) != 0;
        return x == y ? 0 : (x ? -1 : 1);
    }
    case vftDouble:
    case vftCurrency:
    case vftDateTime: return Sign(GetFloat(f, a), GetFloat(g, b));
    case vftSmallStr:
    case vftString:
    case vftMemo:
    case vftFmtMemo: {
        const TTextView x = TextView(f, a), y = TextView(g, b);
        // A right-aligned text sorts the shorter first (numbers kept as text).
        if (f.DataType == vftSmallStr && f.Align == 1 && x.Length != y.Length)
            return x.Length < y.Length ? -1 : 1;
        return CompareText(x.Data, x.Length, y.Data, y.Length, ignoreCase);
    }
    // Blobs and graphics count as equal, so as a sort key they leave the order alone.
    default: return 0;
    }
}

int TVolgaCursor::CompareBufs(const std::vector<const TVolgaField*>& keys, const TVolgaRecBuf& a, const TVolgaRecBuf& b, bool ignoreCase) const
{
    for (const TVolgaField* f : keys)
        if (const int c = CompareValues(*f, a, b, ignoreCase))
            return c;
    return 0;
}

// Reorders the list for good, records of every status included. Only the owning pointers move, so
// a PVolgaRecord held elsewhere stays valid, while a remembered position doesn't. Equal keys keep
// their order.
void TVolgaCursor::Sort(const QString& fieldNames, bool ignoreCase)
{
    const auto keys = ResolveFields(fieldNames);
    if (keys.empty())
        return;
    // The comparer carries its own settings: sorts on other threads (of other stores) need no lock.
    std::stable_sort(FRecords.begin(), FRecords.end(), [&](const auto& x, const auto& y) {
        return CompareBufs(keys, x->Data, y->Data, ignoreCase) < 0;
    });
}

// Doesn't put the counter below a value in use: with counters 3, 9 and 5, a newValue of 7 gives 9
// and 20 gives 20. The highest is found by sorting, so a call also leaves the records ordered by
// that field.
void TVolgaCursor::SetLastAutoInc(int32_t newValue)
{
    PVolgaField ai = AutoIncField();
    if (!ai) {
        FLastAutoInc = newValue;
        return;
    }
    Sort(ai->Name, false);
    int32_t last = 0;
    if (!FRecords.empty())
        last = int32_t(GetInt(*ai, FRecords.back()->Data));
    FLastAutoInc = std::max(last, newValue);
}

// ---------------------------------------------------------------- writing

int TVolgaCursor::StoredSize(const TVolgaRecBuf& buf) const
{
    // One presence byte per field, then the values that are not empty. Integer 7, SmallStr abc and
    // an empty String take 3 + 4 + 3 = 10 bytes. The counting has to match WriteRecord.
    int size = FieldCount();
    for (const TVolgaField& f : FFields) {
        if (f.DataType == vftUnknown || IsEmptyValue(f, buf))
            continue;
        if (IsOutsideType(f.DataType))
            size += 4 + int(buf.Ext[size_t(f.Index)].size());
        else if (f.DataType == vftSmallStr)
            size += int(GetBytes(f, buf).size());
        else
            size += f.DataSize;
    }
    return size;
}

int64_t TVolgaCursor::StreamSize() const
{
    int64_t size = 4 + 1 + (Password.isEmpty() ? 0 : CheckBlockSize) + 12 + LayoutBlock().size();
    if (!Notes.isEmpty())
        size += 3 + std::min<int64_t>(StringToAnsi(Notes).size(), MaxNotesLength);
    for (const auto& rec : FRecords)
        if (IsLive(rec.get()))
            size += StoredSize(rec->Data);
    return size;
}

void TVolgaCursor::WriteRecord(QByteArray& out, const TVolgaRecord& rec) const
{
    // Kept as a position and not a pointer, since appending can move the buffer.
    const qsizetype presence = out.size();
    out.append(QByteArray(FieldCount(), '\0'));
    const TVolgaRecBuf& buf = rec.Data;
    for (const TVolgaField& f : FFields) {
        if (f.DataType == vftUnknown || IsEmptyValue(f, buf))
            continue;
        int used;
        if (IsOutsideType(f.DataType)) {
            const QByteArray& v = buf.Ext[size_t(f.Index)];
            PutInt32(out, int32_t(v.size()));
            out.append(v);
            // For outside values the presence byte counts only the length prefix, so it is 4
            // whatever the size of the value.
            used = 4;
        } else if (f.DataType == vftSmallStr) {
            const QByteArray v = GetBytes(f, buf);
            out.append(v);
            used = int(v.size());
        } else {
            out.append(buf.Image.constData() + f.Offset, f.DataSize);
            used = f.DataSize;
        }
        out[presence + f.Index] = char(used);
    }
}

// The first integer and the record count are put in as 0 and patched once known. In a protected
// table the password encrypts a fresh GUID text, and that text is the key for notes and records.
QByteArray TVolgaCursor::SaveToBytes()
{
    QByteArray out;
    out.reserve(StreamSize());
    PutInt32(out, 0);
    const bool protect = !Password.isEmpty();
    QByteArray guid;
    if (protect) {
        out.append('P');
        guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toLatin1();
        QByteArray block = guid;
        TSapphire(Password).EncryptBuffer(block.data(), GuidLength);
        // Taken over the plain GUID and appended unencrypted, low byte first, so that Load gets 0
        // over all 40 bytes once the right password has decrypted the first 38.
        const uint16_t crc = Crc16Modbus(guid);
        block.append(char(crc & 0xFF));
        block.append(char(crc >> 8));
        out.append(block);
    } else {
        out.append('S');
    }
    const int countAt = int(out.size());
    PutInt32(out, 0);
    PutInt32(out, FieldCount());
    const QByteArray layout = LayoutBlock();
    PutInt32(out, int32_t(layout.size()));
    out.append(layout);
    // Start of the part encrypted at the end; Load starts decrypting at the same place, right
    // after the layout.
    const int64_t areaStart = out.size();
    if (!Notes.isEmpty()) {
        const QByteArray notes = StringToAnsi(Notes).left(MaxNotesLength);
        out.append('*');
        PutInt16(out, int16_t(notes.size()));
        out.append(notes);
    }
    int32_t written = 0;
    int lastPercent = -1;
    const double total = double(FRecords.size());
    for (size_t i = 0; i < FRecords.size(); ++i) {
        const TVolgaRecord& rec = *FRecords[i];
        if (IsLive(&rec)) {
            WriteRecord(out, rec);
            ++written;
        }
        if (OnCallback) {
            // Counts records looked at, skipped ones too, so that it ends at 100: with 4 records
            // the steps are 25, 50, 75 and 100.
            const int percent = RoundHalfEven((double(i) * 100 + 100) / total);
            if (percent != lastPercent) {
                lastPercent = percent;
                OnCallback(percent);
            }
        }
    }
    PatchInt32(out, countAt, written);
    PatchInt32(out, 0, int32_t(out.size()));
    // Has to come after all appending to the area, as the cipher runs over it in one pass from a
    // fresh key state.
    if (protect)
        TSapphire(QString::fromLatin1(guid)).EncryptBuffer(out.data() + areaStart, out.size() - areaStart);
    return out;
}

int64_t TVolgaCursor::SaveToStream(QIODevice& stream)
{
    const QByteArray bytes = SaveToBytes();
    if (stream.write(bytes) != bytes.size())
        throw EVolgaError(QStringLiteral("Error writing table stream: %1").arg(stream.errorString()));
    return bytes.size();
}

// Replaces the suffix: table.dat gives table.~d, and so does table without a suffix.
QString TVolgaCursor::BackupFileName(const QString& fname)
{
    const QFileInfo info(fname);
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return fname + QStringLiteral(".~d");
    return fname.left(fname.size() - suffix.size()) + QStringLiteral("~d");
}

namespace {
// Writes through a temporary file and a rename: a crash leaves the old file whole.
void WriteFileSafely(const QString& fname, const QByteArray& bytes)
{
    QSaveFile file(fname);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EVolgaError(QStringLiteral("Cannot create file %1: %2").arg(fname, file.errorString()));
}
}  // namespace

// The backup is made first, so a failure there throws before the records are sorted or the file is
// replaced. Sorting changes the order in memory as well, not only in the file.
void TVolgaCursor::SaveToFile(const QString& fname, TVolgaSaveOptions options, bool ignoreCase, const QString& fieldNames)
{
    if (options.testFlag(TVolgaSaveOption::savAutoBackup) && QFile::exists(fname)) {
        QFile old(fname);
        if (!old.open(QIODevice::ReadOnly))
            throw EVolgaError(QStringLiteral("Cannot open file %1: %2").arg(fname, old.errorString()));
        WriteFileSafely(BackupFileName(fname), old.readAll());
    }
    if (options.testFlag(TVolgaSaveOption::savSortOnIndex))
        Sort(fieldNames, ignoreCase);
    WriteFileSafely(fname, SaveToBytes());
}

// ---------------------------------------------------------------- reading

bool TVolgaCursor::ParseLayout(const QByteArray& block, int fieldCount)
{
    // A block that ends, or meets LayoutEnd, before the declared count is accepted; Load goes on
    // with the number of fields found.
    int pos = 0;
    while (int(FFields.size()) < fieldCount && pos < block.size() && block[pos] != LayoutEnd) {
        // A missing end mark or an empty entry gives false, which fails the load in each mode. A
        // bad entry throws THeaderBreak instead, which PartialOpen can turn into a table with the
        // fields read so far.
        const int end = int(block.indexOf(EntryEnd, pos));
        if (end < 0 || end == pos)
            return false;
        const QByteArray entry = block.mid(pos, end - pos);
        pos = end + 1;
        const int blank = int(entry.indexOf(' '));
        if (blank < 0 || blank + 1 >= entry.size())
            throw THeaderBreak();
        const QByteArray head = entry.left(blank);
        // No point means no origin: the whole head is the name, and the origin is the XXX that
        // AddField uses too.
        const int dot = int(head.indexOf('.'));
        TVolgaField f;
        f.Origin = dot < 0 ? QStringLiteral("XXX") : AnsiToString(head.left(dot));
        f.Name = AnsiToString(dot < 0 ? head : head.mid(dot + 1));
        const char code = entry[blank + 1];
        QByteArray rest = entry.mid(blank + 2);
        const int tilde = int(rest.indexOf('~'));
        QByteArray sizeText = tilde < 0 ? rest : rest.left(tilde);
        if (tilde >= 0) {
            const QByteArray tail = rest.mid(tilde + 1);
            // i~0~Count has default 0 and description Count; i~Count has a description alone.
            const int second = int(tail.indexOf('~'));
            if (second < 0) {
                f.Description = AnsiToString(tail);
            } else {
                f.DefValue = AnsiToString(tail.left(second));
                f.Description = AnsiToString(tail.mid(second + 1));
            }
        }
        switch (code) {
        case 'l': f.DataType = vftSmallInt; break;
        case 'i': f.DataType = vftInteger; break;
        case 'e': f.DataType = vftLargeInt; break;
        case 'b': f.DataType = vftBoolean; break;
        case 'f': f.DataType = vftDouble; break;
        case 'c': f.DataType = vftCurrency; break;
        case 'd': f.DataType = vftDate; break;
        case 'v': f.DataType = vftTime; break;
        case 't': f.DataType = vftDateTime; break;
        case 'a': f.DataType = vftAutoInc; break;
        case 'o': f.DataType = vftBlob; break;
        case 'm': f.DataType = vftMemo; break;
        case 'r': f.DataType = vftFmtMemo; break;
        case 'g': f.DataType = vftGraphic; break;
        case 's': {
            f.DataType = vftString;
            if (sizeText.isEmpty()) {
                f.Size = 100;
            } else {
                bool ok;
                f.Size = sizeText.toInt(&ok);
                if (!ok || f.Size < 0)
                    throw THeaderBreak();
            }
            break;
        }
        default:
            f.DataType = vftSmallStr;
            // Reverse of SizeDigit: a 5 (code 53) gives 5, and an A (65) gives 10.
            f.Size = uint8_t(code) - (uint8_t(code) > '9' ? 55 : 48);
            if (f.Size < 1)  // not a size digit at all
                throw THeaderBreak();
            break;
        }
        f.Align = (code == 'a' || code == 'c' || code == 'e' || code == 'f' || code == 'i' || code == 'l') ? 1 : 0;
        FFields.push_back(f);
        // Done for each entry, so that the fields stand ready for use if a later one throws.
        Relayout();
    }
    return true;
}

// Stops after the layout and reads no notes or records; a protected table still needs its
// password.
bool TVolgaCursor::LoadFieldInfo(const QByteArray& bytes, QString& msg) { return Load(bytes, true, msg); }

bool TVolgaCursor::LoadFromStream(QIODevice& stream, QString& msg) { return Load(stream.readAll(), false, msg); }

bool TVolgaCursor::LoadFromBytes(const QByteArray& bytes, QString& msg) { return Load(bytes, false, msg); }

// Replaces everything the cursor holds. False means that it is left empty, with the reason in msg.
// With PartialOpen a damaged table can give true and a message at once, so callers have to look at
// msg as well.
bool TVolgaCursor::Load(const QByteArray& source, bool fieldsOnly, QString& msg)
{
    // Clear wipes Password, yet it is needed below to try the check block.
    const QString tablePassword = Password;
    Clear(true);
    msg.clear();
    QByteArray bytes = source;
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    auto need = [&](int64_t n) {
        if (n < 0 || size - pos < n)
            throw THeaderBreak();
    };
    auto readInt32 = [&]() {
        need(4);
        const int32_t v = GetInt32At(bytes.constData() + pos);
        pos += 4;
        return v;
    };
    auto fail = [&](const QString& text) {
        Clear(true);
        msg = text;
        return false;
    };

    int32_t recordCount = 0;
    int fieldCount = 0;
    QByteArray areaKey;
    try {
        readInt32();  // stream length: not trusted
        need(1);
        const char marker = bytes[pos++];
        // This marker brings an error text in place of a table: 16-bit characters, low byte first,
        // up to a zero or the end.
        if (marker == 'E') {
            QString text;
            for (; pos + 1 < size; pos += 2) {
                const char16_t c = qFromLittleEndian<char16_t>(bytes.constData() + pos);
                if (c == 0)
                    break;
                text.append(QChar(c));
            }
            return fail(text);
        }
        if (marker != 'S' && marker != 'P')
            return fail(MsgCorruption);
        if (marker == 'P') {
            need(CheckBlockSize);
            const QByteArray check = bytes.mid(pos, CheckBlockSize);
            pos += CheckBlockSize;
            QString found;
            // Each try decrypts a new copy, as decrypting changes the block in place. A wrong
            // password meets a 16-bit CRC by chance about once in 65536 tries, so the braces are
            // checked too.
            auto fits = [&](const QString& candidate) {
                QByteArray block = check;
                TSapphire(candidate).DecryptBuffer(block.data(), GuidLength);
                if (Crc16Modbus(block) != 0 || block[0] != '{' || block[GuidLength - 1] != '}')
                    return false;
                areaKey = block.left(GuidLength);
                found = candidate;
                return true;
            };
            // A finder should return true only after fits has accepted a candidate, since areaKey
            // and found are set nowhere else.
            const TVolgaPasswordFinder& finder = PasswordFinder();
            const bool ok = finder ? finder(tablePassword, fits) : (!tablePassword.isEmpty() && fits(tablePassword));
            if (!ok)
                return fail(MsgBadPassword);
            Password = found;
            WasProtected = true;
        }
        recordCount = readInt32();
        fieldCount = readInt32();
        const int32_t layoutLength = readInt32();
        if (layoutLength > MaxLayoutLength || layoutLength < 0 || fieldCount < 0)
            return fail(MsgCorruption);
        need(layoutLength);
        const QByteArray block = bytes.mid(pos, layoutLength);
        pos += layoutLength;
        if (!ParseLayout(block, fieldCount))
            return fail(MsgFieldSection);
    } catch (const THeaderBreak&) {
        if (!PartialOpen || fieldsOnly) {
            return fail(MsgCorruption);
        }
        msg = MsgCorruption;  // the fields read so far stand, without records
        return true;
    }
    if (fieldsOnly)
        return true;

    const int F = FieldCount();
    // Notes and records are one run for the cipher, whose state depends on the bytes before, so
    // decryption starts right at the layout's end.
    if (!areaKey.isEmpty())
        TSapphire(QString::fromLatin1(areaKey)).DecryptBuffer(bytes.data() + pos, size - pos);

    QString error;
    // Notes: looked for whenever enough bytes remain for a record (3 with no records).
    if (size - pos >= 1 && size - pos >= (recordCount == 0 ? 3 : F) && bytes[pos] == '*') {
        // The star is 42. A presence byte is at most 35 for a SmallStr from AddField and at most 8
        // for other types, so the star can't be taken for the start of such a record.
        if (size - pos < 3) {
            error = MsgEndOfBuffer;
        } else {
            const int16_t n = qFromLittleEndian<int16_t>(bytes.constData() + pos + 1);
            if (n < 0 || size - pos - 3 < n) {
                error = MsgEndOfBuffer;
            } else {
                Notes = AnsiToString(bytes.mid(pos + 3, n));
                pos += 3 + n;
            }
        }
    }

    const char* data = bytes.constData();
    int32_t kept = 0;
    int lastPercent = -1;
    // A record takes at least F bytes, so the bytes left bound the reservation even if the
    // declared count is far too high.
    if (F > 0 && recordCount > 0)
        FRecords.reserve(size_t(std::min<int64_t>(recordCount, (size - pos) / F)));
    while (error.isEmpty() && F > 0 && size - pos >= F && kept < recordCount) {
        const char* presence = data + pos;
        qsizetype at = pos + F;
        auto rec = std::make_unique<TVolgaRecord>();
        rec->Data = NewBuf();
        char* image = rec->Data.Image.data();
        for (const TVolgaField& f : FFields) {
            const int p = uint8_t(presence[f.Index]);
            if (p == 0)
                continue;
            const bool outside = IsOutsideType(f.DataType);
            const int limit = f.DataType == vftSmallStr ? f.Size : f.DataSize;
            // Outside values store a 4-byte length here. Others may be shorter than their slot,
            // the rest of which stays zero.
            if (outside ? p != 4 : p > limit) {
                error = QStringLiteral("Field '%1' has wrong length %2 in record %3").arg(f.Name).arg(p).arg(kept + 1);
                break;
            }
            if (size - at < p) {
                error = MsgEndOfBuffer;
                break;
            }
            if (!outside) {
                std::memcpy(image + f.Offset, data + at, size_t(p));
                at += p;
                continue;
            }
            const int32_t length = GetInt32At(data + at);
            at += 4;
            if (f.DataType == vftString ? (length < 0 || length > MaxStringLength) : (length < 0 || length > MaxBlobLength)) {
                error = QStringLiteral("%1 field '%2' has wrong length %3 in record %4")
                            .arg(f.DataType == vftString ? QStringLiteral("String") : QStringLiteral("BLOB"), f.Name)
                            .arg(length)
                            .arg(kept + 1);
                break;
            }
            if (size - at < length) {
                error = MsgEndOfBuffer;
                break;
            }
            rec->Data.Ext[size_t(f.Index)] = QByteArray(data + at, length);
            at += length;
        }
        if (!error.isEmpty())
            break;
        // Moved before the filter is asked, so that a rejected record is passed over too.
        pos = at;
        if (FilterClause && !FilterClause(*this, rec->Data))
            continue;
        rec->Size = int(at - (presence - data));
        FRecords.push_back(std::move(rec));
        ++kept;
        if (OnCallback && recordCount > 0) {
            const int percent = RoundHalfEven(double(kept) * 100 / double(recordCount));
            if (percent != lastPercent) {
                lastPercent = percent;
                OnCallback(percent);
            }
        }
    }
    // With a filter a lower number is expected, so only an unfiltered load checks it. This also
    // catches a negative declared count, for which the loop never runs.
    if (error.isEmpty() && kept != recordCount && !FilterClause)
        error = QStringLiteral("Number of records read (%1) does not match declared record count (%2)").arg(kept).arg(recordCount);
    if (!error.isEmpty()) {
        if (!PartialOpen)
            return fail(error);
        msg = error;  // the records read so far stand
    }
    // Sets the counter to the highest value read and, through the sort, leaves the records ordered
    // by the counter field if there is one.
    SetLastAutoInc(0);
    return true;
}

}  // namespace Volga
