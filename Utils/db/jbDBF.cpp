/*
 * Keeps a dBASE-style table file on disk, with .IDX key files beside it and a .DBT store for
 * memos. One record at a time sits in FBuffer: Seek loads it, the fields read and change it as
 * text through InternalLoad and InternalSave, and Post writes it back, as a new record when
 * FCurrRec is -1 and as an update otherwise. Writes to the open table go through WriteAt, which
 * reopens the file for writing when first needed. Header byte 14 is the lock: Cover sets it,
 * UnCover clears it, and Post and Delete give dbfBusy while it is set. Open must succeed before
 * records can be reached, and Close completes a session that wrote by adding the 0x1A end mark and
 * the date.
 */
#include "jbDBF.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The hook lives in a function-local static, so it is constructed on first use whatever the order
// of static initialisation. PackDBF calls it after each live record it copies; a std::exception
// thrown from it takes the same clean-up path as a failed write.
std::function<void()>& PackFaultHook()
{
    static std::function<void()> hook;
    return hook;
}

// Each byte goes through uint8_t first because char may be signed: 0xE1 would otherwise widen to a
// negative number and spoil the high bits. The bytes 0x41 0x01 give 0x0141, or 321, on a host of
// either byte order.
uint16_t GetU16(const char* p) { return uint16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8)); }
uint32_t GetU32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | (uint32_t(uint8_t(p[1])) << 8) | (uint32_t(uint8_t(p[2])) << 16) | (uint32_t(uint8_t(p[3])) << 24);
}
void PutU16(char* p, uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
void PutU32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// Strips spaces and zero bytes at both ends and keeps those inside. Other white space such as tabs
// stays. A field of nothing but blanks makes the first loop reach the end, so the result is empty.
QByteArray TrimmedBytes(QByteArray b)
{
    int s = 0, e = int(b.size());
    while (s < e && (b[s] == ' ' || b[s] == '\0'))
        ++s;
    while (e > s && (b[e - 1] == ' ' || b[e - 1] == '\0'))
        --e;
    return b.mid(s, e - s);
}

// Zeroes the whole target first, so a shorter name is followed by zero bytes. A name that fills
// all `size` bytes has no terminator, so readers must stop at the size as DBFNameText does.
void CopyName(char* target, int size, const QString& text)
{
    std::memset(target, 0, size_t(size));
    const QByteArray b = StringToAnsi(text).left(size);
    std::memcpy(target, b.constData(), size_t(b.size()));
}

// Memo store entry head: number, extension, live flag, length, date.
constexpr int MemoHeadSize = 20;
// The struct is the form in memory only. On disk the parts are packed at offsets 0, 4, 7, 8 and
// 12, which a padded struct would not match, so entries go through EncodeMemoHead and
// DecodeMemoHead. Live is 1 for a memo in use and 0 once EraseMemo has marked it.
struct TMemoHead {
    int32_t Number = 0;
    char Ext[3] = {};
    uint8_t Live = 1;
    int32_t Length = 0;
    double Date = 0;
};
QByteArray EncodeMemoHead(const TMemoHead& h)
{
    QByteArray b(MemoHeadSize, '\0');
    PutU32(b.data(), uint32_t(h.Number));
    std::memcpy(b.data() + 4, h.Ext, 3);
    b[7] = char(h.Live);
    PutU32(b.data() + 8, uint32_t(h.Length));
    // The double is copied bit for bit into an integer, so that its bytes can be written lowest
    // first on any host.
    uint64_t bits;
    std::memcpy(&bits, &h.Date, 8);
    for (int i = 0; i < 8; ++i)
        b[12 + i] = char((bits >> (8 * i)) & 0xFF);
    return b;
}
// Needs MemoHeadSize readable bytes at `p`. Length is signed here, so a stored 0xFFFFFFFF comes
// out as -1 and WalkMemos rejects it.
TMemoHead DecodeMemoHead(const char* p)
{
    TMemoHead h;
    h.Number = int32_t(GetU32(p));
    std::memcpy(h.Ext, p + 4, 3);
    h.Live = uint8_t(p[7]);
    h.Length = int32_t(GetU32(p + 8));
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(uint8_t(p[12 + i])) << (8 * i);
    std::memcpy(&h.Date, &bits, 8);
    return h;
}

// Walks the memo store's entries; `f`(head, offset of its data) gives true
// to stop. False when the store is damaged (a length past the end).
template <class F>
bool WalkMemos(QFile& file, F f)
{
    const int64_t size = file.size();
    int64_t pos = 0;
    char head[MemoHeadSize];
    // Each step skips a head and its data: an entry with 100 bytes of data moves `pos` from 0 to
    // 120. The sums are made in 64 bits, so a huge stored length cannot wrap round and pass the
    // check against the file size.
    while (pos + MemoHeadSize <= size) {
        if (!file.seek(pos) || file.read(head, MemoHeadSize) != MemoHeadSize)
            return false;
        const TMemoHead h = DecodeMemoHead(head);
        if (h.Length < 0 || pos + MemoHeadSize + h.Length > size)
            return false;
        if (f(h, pos + MemoHeadSize))
            return true;
        pos += MemoHeadSize + h.Length;
    }
    // Fewer than 20 bytes left over end the loop with `pos` short of the size, which counts as
    // damage. An empty store ends at 0 and is sound.
    return pos == size;
}

// On POSIX systems std::rename puts the file in place of an existing target in one step, so
// another program sees either the old file or the new one. QFile::rename would refuse an existing
// target.
bool ReplaceFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

// --- Layouts -------------------------------------------------------------

QByteArray EncodeDBFHeader(const TDBFHeader& h)
{
    // Values are placed by offset, little-endian, so struct padding and host byte order play no
    // part. Other methods touch some of these bytes directly: the date at 1, the count at 4, the
    // lock at 14 and mdxfile at 28. A change of offset here must be made there too.
    QByteArray b(DBFHeaderSize, '\0');
    char* p = b.data();
    p[0] = char(h.version);
    p[1] = char(h.year);
    p[2] = char(h.month);
    p[3] = char(h.day);
    PutU32(p + 4, uint32_t(h.numRecs));
    PutU16(p + 8, h.headLen);
    PutU16(p + 10, h.recLen);
    PutU16(p + 12, h.nets);
    p[14] = char(h.transaction);
    p[15] = char(h.encrypted);
    std::memcpy(p + 16, h.network, 12);
    p[28] = char(h.mdxfile);
    p[29] = char(h.LangDrv);
    PutU16(p + 30, h.labeled);
    return b;
}

// The caller must supply DBFHeaderSize bytes. The record count is taken as signed, so a stored
// value of 0x80000000 or more turns negative and DoOpen refuses it.
TDBFHeader DecodeDBFHeader(const char* p)
{
    TDBFHeader h;
    h.version = uint8_t(p[0]);
    h.year = uint8_t(p[1]);
    h.month = uint8_t(p[2]);
    h.day = uint8_t(p[3]);
    h.numRecs = int32_t(GetU32(p + 4));
    h.headLen = GetU16(p + 8);
    h.recLen = GetU16(p + 10);
    h.nets = GetU16(p + 12);
    h.transaction = uint8_t(p[14]);
    h.encrypted = uint8_t(p[15]);
    std::memcpy(h.network, p + 16, 12);
    h.mdxfile = uint8_t(p[28]);
    h.LangDrv = uint8_t(p[29]);
    h.labeled = GetU16(p + 30);
    return h;
}

// The result must stay exactly DBFFieldRecSize bytes long, because MakeIndex overwrites a single
// descriptor in the middle of the file's field list.
QByteArray EncodeDBFieldRec(const TDBFieldRec& r)
{
    QByteArray b(DBFFieldRecSize, '\0');
    char* p = b.data();
    std::memcpy(p, r.Name, 11);
    p[11] = r.what;
    PutU32(p + 12, r.Data);
    p[16] = char(r.len);
    p[17] = char(r.places);
    p[18] = char(r.dfIdent);
    p[19] = char(r.idxtyp);
    p[20] = char(r.idxsrt);
    std::memcpy(p + 21, r.idx, 11);
    return b;
}

TDBFieldRec DecodeDBFieldRec(const char* p)
{
    TDBFieldRec r;
    std::memcpy(r.Name, p, 11);
    r.what = p[11];
    r.Data = GetU32(p + 12);
    r.len = uint8_t(p[16]);
    r.places = uint8_t(p[17]);
    r.dfIdent = uint8_t(p[18]);
    r.idxtyp = uint8_t(p[19]);
    r.idxsrt = uint8_t(p[20]);
    std::memcpy(r.idx, p + 21, 11);
    return r;
}

// Stops at the first zero byte or after 11 bytes, since a name of full length is stored without a
// terminator.
QString DBFNameText(const char* bytes11)
{
    int n = 0;
    while (n < 11 && bytes11[n] != '\0')
        ++n;
    return AnsiToString(QByteArray(bytes11, n)).trimmed();
}

// The position of the letter in the string is the enum value, C being 0 and N being 6, so the
// string and TDBAsTypes must keep the same order. B is taken as a memo before the look-up. The
// test for a zero letter is needed because strchr would find the string's own terminator and give
// 7.
TDBAsTypes DBFTypeOfLetter(char letter)
{
    static const char letters[] = "CDTFLMN";
    if (letter == 'B')
        return dbtMemo;
    const char* at = letter ? std::strchr(letters, letter) : nullptr;
    return at ? TDBAsTypes(at - letters) : dbtUnknown;
}

QString DBFVersionName(uint8_t version)
{
    switch (version) {
    case 2:
    case 251: return QStringLiteral("FoxBASE");
    case 3: return QStringLiteral("FoxBASE+/Dbase III plus, no memo");
    case 48: return QStringLiteral("Visual FoxPro");
    case 49: return QStringLiteral("Visual FoxPro, autoincrement enabled");
    case 50: return QStringLiteral("Visual FoxPro with field type Varchar or Varbinary");
    case 67: return QStringLiteral("dBASE IV SQL table files, no memo");
    case 99: return QStringLiteral("dBASE IV SQL system files, no memo");
    case 131: return QStringLiteral("FoxBASE+/dBASE III PLUS, with memo");
    case 139: return QStringLiteral("dBASE IV with memo");
    case 203: return QStringLiteral("dBASE IV SQL table files, with memo");
    case 229: return QStringLiteral("HiPer-Six format with SMT memo file");
    case 245: return QStringLiteral("FoxPro 2.x (or earlier) with memo");
    default: return {};
    }
}

// --- Fields --------------------------------------------------------------

void TDBField::Assign(const TDBField& other)
{
    // Offset and Table are left out, as they depend on the field's place in a list. LayoutFields
    // sets them once the field is in a table.
    Rec = other.Rec;
    FDisplayName = other.FDisplayName;
}

// The value comes from the table's record buffer, so it changes whenever another record is loaded.
// A field that belongs to no table reads as empty and ignores writes.
QString TDBField::AsString() const { return Table ? Table->InternalLoad(Name()) : QString(); }
void TDBField::SetAsString(const QString& text)
{
    if (Table)
        Table->InternalSave(Name(), text);
}

bool TDBField::AsBoolean() const { return AsString().compare(QStringLiteral("T"), Qt::CaseInsensitive) == 0; }
void TDBField::SetAsBoolean(bool value)
{
    if (Type() == dbtLogical)
        SetAsString(value ? QStringLiteral("T") : QStringLiteral("F"));
}

// Tries a whole number first, which keeps all 64 bits exact where a double would round large
// values. Text such as "12.70" then goes through the double and gives 12, cut towards zero. Blank
// or unreadable text gives 0.
int64_t TDBField::AsInteger() const
{
    bool ok = false;
    const QString t = AsString();
    const int64_t v = t.toLongLong(&ok);
    if (ok)
        return v;
    const double d = t.toDouble(&ok);
    return ok ? int64_t(d) : 0;
}

// The number is padded on the left to the field width: 7 in a field of 5 becomes four spaces and a
// 7. Float fields go through SetAsFloat to get their decimals, and types not listed keep their
// value.
void TDBField::SetAsInteger(int64_t value)
{
    switch (Type()) {
    case dbtString:
    case dbtNumber: SetAsString(QString::number(value).rightJustified(Rec.len)); break;
    case dbtFloat: SetAsFloat(double(value)); break;
    default: break;
    }
}

double TDBField::AsFloat() const { return AsString().toDouble(); }
// Writes fixed notation with the field's own number of decimals: 3.14159 with 2 places and a width
// of 8 becomes four spaces and "3.14". Types other than string and float are left unchanged.
void TDBField::SetAsFloat(double value)
{
    if (Type() == dbtString || Type() == dbtFloat)
        SetAsString(QString::number(value, 'f', Rec.places).rightJustified(Rec.len));
}

double TDBField::AsCurrency() const { return AsString().toDouble(); }
void TDBField::SetAsCurrency(double value)
{
    if (Type() == dbtString || Type() == dbtFloat || Type() == dbtNumber)
        SetAsString(QString::number(value, 'f', Rec.places).rightJustified(Rec.len));
}

// Gives 0 for a blank field, for eight zeros and for a day that does not exist, such as 20230230,
// so a caller cannot tell these cases apart by the result.
TDateTime TDBField::AsDate() const
{
    const QString t = AsString();
    if (t.isEmpty() || t == QLatin1String("00000000"))
        return 0;
    const QDate d = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    return d.isValid() ? QDateToDateTime(d) : 0;
}

void TDBField::SetAsDate(TDateTime value)
{
    if (Type() == dbtString || Type() == dbtDate)
        SetAsString(DateTimeToQDate(value).toString(QStringLiteral("yyyyMMdd")));
}

// Cuts hour, minute and second at fixed places, so "134502" is read as 13:45:02. Text shorter than
// six characters gives 0.
TDateTime TDBField::AsTime() const
{
    const QString t = AsString();
    if (t.size() < 6)
        return 0;
    TDateTime r = 0;
    TryEncodeTime(t.mid(0, 2).toInt(), t.mid(2, 2).toInt(), t.mid(4, 2).toInt(), 0, r);
    return r;
}

void TDBField::SetAsTime(TDateTime value)
{
    if (Type() == dbtString || Type() == dbtTime)
        SetAsString(DateTimeToQTime(value).toString(QStringLiteral("HHmmss")));
}

// The field holds the memo's number as text. LoadMemo writes that memo to a file in `folder` named
// after the number, and the result is the file's path. A blank or non-numeric field gives an empty
// path without a message.
QString TDBField::AsMemo(const QString& folder) const
{
    if (!Table)
        return {};
    bool ok = false;
    const int32_t number = AsString().toInt(&ok);
    return ok ? Table->LoadMemo(number, folder, QString::number(number)) : QString();
}

// Passing -1 makes SaveMemo choose the next free number. Only the record buffer receives that
// number, so a Post must follow or the table will not refer to the stored memo. When saving fails
// the field keeps its former number.
void TDBField::SetAsMemo(const QString& filePath)
{
    if (!Table)
        return;
    const int32_t number = Table->SaveMemo(-1, filePath);
    if (number >= 0)
        SetAsString(QString::number(number));
}

bool TDBField::IsNull() const
{
    const QString t = AsString();
    return t.isEmpty() || (Type() == dbtDate && t == QLatin1String("00000000"));
}

bool TDBField::BeginString(const QString& text) const { return AsString().startsWith(text, Qt::CaseInsensitive); }
bool TDBField::EndingString(const QString& text) const { return AsString().endsWith(text, Qt::CaseInsensitive); }
bool TDBField::ContainString(const QString& text) const { return AsString().contains(text, Qt::CaseInsensitive); }

// The fields are allocated one by one, so references and pointers to them stay valid when the list
// grows. They end when the field is removed or the list is cleared.
TDBField& TDBFields::Add()
{
    FItems.push_back(std::make_unique<TDBField>());
    return *FItems.back();
}

TDBField& TDBFields::CreateField(const QString& name)
{
    TDBField& f = Add();
    CopyName(f.Rec.Name, 11, name);
    return f;
}

// Blanks round the wanted name and letter case do not matter. With duplicate names the first one
// in the list wins.
int TDBFields::IndexOf(const QString& name) const
{
    const QString n = name.trimmed();
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Name().compare(n, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TDBField* TDBFields::FindByName(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : FItems[size_t(i)].get();
}

// Throws for an index out of range, so internal loops keep to Count(). TjbDBF::GetField checks
// first, reports through Error and gives null instead.
TDBField& TDBFields::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EZrException(QStringLiteral("No item found"));
    return *FItems[size_t(index)];
}

// Compares the names and the current texts pair by pair, in list order and ignoring case. Types
// and widths do not count, and the same fields in another order are unequal.
bool TDBFields::IsEqual(const TDBFields& other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TDBField& a = *FItems[size_t(i)];
        const TDBField& b = *other.FItems[size_t(i)];
        if (a.Name().compare(b.Name(), Qt::CaseInsensitive) != 0 || a.AsString().compare(b.AsString(), Qt::CaseInsensitive) != 0)
            return false;
    }
    return true;
}

void TDBFields::RemoveField(int index)
{
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

TDBFieldRec TDBFields::GetFieldValue(const QString& name) const
{
    const TDBField* f = FindByName(name);
    return f ? f->Rec : TDBFieldRec{};
}

void TDBFields::SetFieldValue(const QString& name, const TDBFieldRec& rec)
{
    if (TDBField* f = FindByName(name))
        f->Rec = rec;
}

// --- Table ---------------------------------------------------------------

TjbDBF::TjbDBF() = default;

TjbDBF::~TjbDBF()
{
    Close();
}

void TjbDBF::Error(const QString& message)
{
    if (OnError)
        OnError(*this, message);
    else
        MSG(message, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}

void TjbDBF::Warn(const QString& message)
{
    if (OnWarn)
        OnWarn(*this, message);
    else
        MSG(message, QStringLiteral("Warning!"), MB_OK | MB_ICONWARNING);
}

// Closes the table open so far, so pending end marks go to the old file. FFileExists is settled
// here, after OnAsSigned has run, and Open and the writing methods rely on it; CreateDB sets it
// when it creates this file later.
void TjbDBF::SetFileName(const QString& fileName)
{
    Close();
    QString name = fileName;
    if (OnAsSigned)
        OnAsSigned(*this, name);
    FFileName = name;
    FFileExists = !name.isEmpty() && QFileInfo(name).isFile();
}

// Offsets begin at 1 because byte 0 of a record is its deletion mark. Widths of 10, 8 and 1 give
// offsets 1, 11 and 19. It has to run after a change to the order or widths of the fields, or they
// would read each other's bytes.
void TjbDBF::LayoutFields()
{
    int offset = 1;
    for (int i = 0; i < FFields.Count(); ++i) {
        TDBField& f = FFields.GetItem(i);
        f.Offset = offset;
        f.Table = this;
        offset += f.Rec.len;
    }
}

// Checks the header's numbers against the real file size before anything depends on them. On
// failure it fills `reason` and leaves the file open and the list partly filled, which Open then
// clears up.
bool TjbDBF::DoOpen(QString& reason)
{
    FFile.setFileName(FFileName);
    if (!FFile.open(QIODevice::ReadOnly)) {
        reason = FFile.errorString();
        return false;
    }
    FFileSize = FFile.size();
    char head[DBFHeaderSize];
    if (FFileSize < DBFHeaderSize || FFile.read(head, DBFHeaderSize) != DBFHeaderSize) {
        reason = QStringLiteral("the file is shorter than a header");
        return false;
    }
    FHeader = DecodeDBFHeader(head);
    // A record has at least its deletion mark. This check also keeps ScanRecords from dividing by
    // zero.
    if (FHeader.recLen < 1) {
        reason = QStringLiteral("the header gives records of no length");
        return false;
    }
    // The smallest header is the fixed part plus one byte for the end mark of the field list.
    if (FHeader.headLen < DBFHeaderSize + 1 || FHeader.headLen > FFileSize) {
        reason = QStringLiteral("the header length %1 does not fit a file of %2 bytes").arg(FHeader.headLen).arg(FFileSize);
        return false;
    }
    // The product is made in 64 bits: 40,000,000 records of 100 bytes come to 4,000,000,000, which
    // a signed 32-bit number cannot hold.
    if (FHeader.numRecs < 0 || int64_t(FHeader.headLen) + int64_t(FHeader.numRecs) * FHeader.recLen > FFileSize) {
        reason = QStringLiteral("the header counts %1 records of %2 bytes, more than a file of %3 bytes holds")
                     .arg(FHeader.numRecs)
                     .arg(FHeader.recLen)
                     .arg(FFileSize);
        return false;
    }
    FFields.Clear();
    // The descriptors lie within headLen, ended by a block beginning 0x0D.
    int64_t pos = DBFHeaderSize;
    // Reads on from the end of the header, with `pos` following the file position. With 32-byte
    // blocks and a headLen of 97, descriptors lie at 32 and 64 and the end mark at 96.
    for (;;) {
        char block[DBFFieldRecSize];
        const int64_t got = pos < FHeader.headLen ? FFile.read(block, DBFFieldRecSize) : 0;
        if (got <= 0) {
            reason = QStringLiteral("the field list has no end mark");
            return false;
        }
        // The mark is tested before the block's length, because in a table with no records the
        // file may end right after it and the last read comes back short.
        if (block[0] == 0x0D)
            break;
        if (got < DBFFieldRecSize || pos + DBFFieldRecSize >= FHeader.headLen) {
            reason = QStringLiteral("the field list has no end mark");
            return false;
        }
        FFields.Add().Rec = DecodeDBFieldRec(block);
        pos += DBFFieldRecSize;
    }
    LayoutFields();
    int width = 1;
    for (int i = 0; i < FFields.Count(); ++i)
        width += FFields.GetItem(i).Rec.len;
    // Records may be wider than their fields, but not narrower: a field reaching past the record
    // would be read and written outside FBuffer.
    if (width > FHeader.recLen) {
        reason = QStringLiteral("the fields take %1 bytes, the records %2").arg(width).arg(FHeader.recLen);
        return false;
    }
    return true;
}

// Closes whatever is open first, and gives false without a message when the file is missing. With
// a Password set, the answer from OnPassword must equal it; without a handler the answer stays
// empty and the table is refused.
bool TjbDBF::Open()
{
    Close();
    if (!FFileExists || !QFileInfo(FFileName).isFile())
        return false;
    if (!Password.isEmpty()) {
        QString answer;
        if (OnPassword)
            OnPassword(*this, answer);
        if (answer != Password) {
            Error(QStringLiteral("No password match"));
            return false;
        }
    }
    QString reason;
    if (!DoOpen(reason)) {
        FFile.close();
        FFields.Clear();
        Error(QStringLiteral("Cannot open DBF file") + QStringLiteral("\r\n\"") + FFileName + QStringLiteral("\": ") + reason);
        return false;
    }
    // The buffer must have its full size before Seek, which reads straight into it. In a table
    // without records it stays blank and FCurrRec is 0, a number Write refuses, so a new record
    // needs Append before Post.
    FBuffer = QByteArray(FHeader.recLen, ' ');
    FOpen = true;
    FWritable = false;
    FWritten = false;
    FCurrRec = 0;
    if (FHeader.numRecs > 0)
        Seek(0);
    if (OnOpened)
        OnOpened(*this);
    return true;
}

// Does nothing on a closed table, so the destructor and SetFileName can call it freely. The end
// mark and the date are written only when this session wrote something.
void TjbDBF::Close()
{
    if (!FOpen)
        return;
    if (FWritten) {
        char last = 0;
        const int64_t size = FFile.size();
        // Appending a record writes over the old 0x1A, so the last byte shows whether a new mark
        // is due.
        const bool hasMark = size > 0 && ReadAt(size - 1, &last, 1) && last == 0x1A;
        if (!hasMark) {
            char mark = 0;
            ReadAt(14, &mark, 1);
            if (ReadOnly || mark == 1) {
                Error(QStringLiteral("Missing EOF mark"));
            } else {
                // The current record is saved before the mark is added, so that the mark ends up
                // as the last byte.
                if (SaveOnClose && FCurrRec >= 0 && FCurrRec < FHeader.numRecs)
                    WriteRecord(FCurrRec);
                WriteAt(FFile.size(), QByteArray(1, char(0x1A)));
            }
        }
        StampHeaderDate();
    }
    FFile.close();
    FOpen = false;
    FWritable = false;
    FWritten = false;
    // OnClosed runs while the buffer still holds the last record. Once it is cleared, fields read
    // as empty because BufferField finds the buffer too short.
    if (OnClosed)
        OnClosed(*this);
    FBuffer.clear();
}

bool TjbDBF::ReadAt(int64_t pos, char* data, int64_t size)
{
    return FFile.seek(pos) && FFile.read(data, size) == size;
}

// Open uses read-only access, so a table on read-only media can still be browsed; the switch to
// read and write happens at the first write. Reopening loses the file position, which is why
// ReadAt and WriteAt seek each time.
bool TjbDBF::EnsureWritable()
{
    if (FWritable)
        return true;
    if (!FOpen || ReadOnly)
        return false;
    FFile.close();
    FFile.setFileName(FFileName);
    if (FFile.open(QIODevice::ReadWrite)) {
        FWritable = true;
        return true;
    }
    // Read-only media: reading goes on.
    FFile.open(QIODevice::ReadOnly);
    return false;
}

// Setting FWritten is what makes Close look after the end mark and the date, so a write to the
// table that bypassed this method would leave both undone.
bool TjbDBF::WriteAt(int64_t pos, const QByteArray& bytes)
{
    if (!EnsureWritable() || !FFile.seek(pos) || FFile.write(bytes) != bytes.size())
        return false;
    FWritten = true;
    FFileSize = std::max(FFileSize, pos + int64_t(bytes.size()));
    return true;
}

// The year is kept in one byte as its last two digits, 2031 becoming 31. FHeader follows only
// after a successful write, so it keeps matching the file.
void TjbDBF::StampHeaderDate()
{
    const QDate today = QDate::currentDate();
    QByteArray date(3, '\0');
    date[0] = char(today.year() % 100);
    date[1] = char(today.month());
    date[2] = char(today.day());
    if (WriteAt(1, date)) {
        FHeader.year = uint8_t(date[0]);
        FHeader.month = uint8_t(date[1]);
        FHeader.day = uint8_t(date[2]);
    }
}

// OnNavigate fires even for a closed table or a negative number. A record beyond the end of the
// file leaves the buffer as it was and OnLoaded silent. With a headLen of 97 and records of 20
// bytes, record 3 starts at 157.
void TjbDBF::Seek(int32_t n)
{
    FCurrRec = n;
    if (OnNavigate)
        OnNavigate(*this, n);
    if (!FOpen || n < 0)
        return;
    const int64_t pos = int64_t(FHeader.headLen) + int64_t(n) * FHeader.recLen;
    if (pos + FHeader.recLen <= FFile.size() && ReadAt(pos, FBuffer.data(), FHeader.recLen) && OnLoaded)
        OnLoaded(*this);
}

TDBField* TjbDBF::GetField(int index)
{
    if (index < 0 || index >= FFields.Count()) {
        Error(QString::asprintf("Field with number %d not present", index));
        return nullptr;
    }
    return &FFields.GetItem(index);
}

TDBField* TjbDBF::GetFieldByName(const QString& name)
{
    TDBField* f = FFields.FindByName(name);
    if (!f)
        Error(QStringLiteral("Bad field definition"));
    return f;
}

// The same look-up as GetFieldByName but without a message, for asking whether a field exists.
TDBField* TjbDBF::Explore(const QString& name) const { return FFields.FindByName(name); }

QByteArray TjbDBF::FieldBytes(const TDBField& field, const char* record) const
{
    return TrimmedBytes(QByteArray(record + field.Offset, field.Rec.len));
}

QString TjbDBF::FieldText(const TDBField& field, const char* record) const
{
    return AnsiToString(FieldBytes(field, record));
}

// Reports an unknown name, but gives null silently when the buffer is too short for the field, as
// it is after Close. Callers can therefore use the field's offset and width without checking
// again.
const TDBField* TjbDBF::BufferField(const QString& name)
{
    const TDBField* f = FFields.FindByName(name);
    if (!f)
        Error(QStringLiteral("No item found"));
    return f && FBuffer.size() >= f->Offset + f->Rec.len ? f : nullptr;
}

QString TjbDBF::InternalLoad(const QString& name)
{
    const TDBField* f = BufferField(name);
    return f ? FieldText(*f, FBuffer.constData()) : QString();
}

QByteArray TjbDBF::LoadBytes(const QString& name)
{
    const TDBField* f = BufferField(name);
    return f ? FieldBytes(*f, FBuffer.constData()) : QByteArray();
}

QByteArray TjbDBF::LoadBytes(const TDBField& field) const
{
    return FBuffer.size() >= field.Offset + field.Rec.len ? FieldBytes(field, FBuffer.constData()) : QByteArray();
}

// Changes the buffer only; Post takes it to the file. The text is cut or padded to exactly the
// field width, which the copy below relies on. In a width of 5, "42" becomes "   42" in a number
// field and "42   " in a string field.
void TjbDBF::InternalSave(const QString& name, const QString& text)
{
    const TDBField* f = BufferField(name);
    if (!f)
        return;
    QByteArray b = StringToAnsi(text).left(f->Rec.len);
    const int pad = f->Rec.len - int(b.size());
    switch (f->Type()) {
    case dbtFloat:
    case dbtMemo:
    case dbtNumber: b.prepend(QByteArray(pad, ' ')); break;
    default: b.append(QByteArray(pad, ' ')); break;
    }
    std::memcpy(FBuffer.data() + f->Offset, b.constData(), size_t(f->Rec.len));
}

// The record number -1 tells Post to append. Nothing reaches the file until then.
void TjbDBF::Append()
{
    FCurrRec = -1;
    Cancel();
}

// Blanks the buffer and does not read the record again; a Seek to it brings the stored values
// back.
void TjbDBF::Cancel()
{
    FBuffer.fill(' ');
}

TStatusWrite TjbDBF::Post()
{
    return FCurrRec == -1 ? InternalAppend() : Update();
}

// OnActualize receives 1 for an update and 0 for an append. The number is taken after that event
// and kept locally, so handlers that move the table during the write do not change which record is
// loaded again. That final Seek also replaces edits with the stored values when the write was
// refused.
TStatusWrite TjbDBF::Update()
{
    if (OnActualize)
        OnActualize(*this, 1);
    const int32_t n = FCurrRec;
    const TStatusWrite r = Write(n);
    Seek(n);
    return r;
}

// OnChange can cancel before anything is written. The indexes come before the record, so a
// duplicate in a unique index stops the write while the stored record is still untouched.
TStatusWrite TjbDBF::WriteRecord(int32_t n)
{
    FCurrRec = n;
    bool cancel = false;
    if (OnChange)
        OnChange(*this, cancel);
    if (cancel)
        return dbfCancel;
    if (StoreByIndex && !UpdateIndexes(n))
        return dbfError;
    // A space is the mark of a live record, so posting a deleted record brings it back.
    FBuffer[0] = ' ';
    if (!WriteAt(int64_t(FHeader.headLen) + int64_t(n) * FHeader.recLen, FBuffer)) {
        Error(QStringLiteral("Error writing table"));
        return dbfError;
    }
    StampHeaderDate();
    return dbfOK;
}

TStatusWrite TjbDBF::Write(int32_t n)
{
    if (ReadOnly || !FFileExists || !FOpen || n < 0 || n >= FHeader.numRecs)
        return dbfError;
    if (IsMarked())
        return dbfBusy;
    if (!EnsureWritable()) {
        Error(QStringLiteral("Error writing table"));
        return dbfError;
    }
    // From here on UnCover must be reached whatever WriteRecord gives. A return in between would
    // leave the lock byte set in the file, and later writes would get dbfBusy.
    Cover();
    const TStatusWrite r = WriteRecord(n);
    if (OnChanged)
        OnChanged(*this);
    UnCover();
    return r;
}

TStatusWrite TjbDBF::InternalAppend()
{
    if (ReadOnly || !FFileExists || !FOpen)
        return dbfError;
    if (IsMarked())
        return dbfBusy;
    if (!EnsureWritable()) {
        Error(QStringLiteral("Cannot add new item"));
        return dbfError;
    }
    Cover();
    if (OnActualize)
        OnActualize(*this, 0);
    // The record first, then the count: a cancelled or failed write leaves
    // the header counting only records that are there.
    const int32_t n = FHeader.numRecs;
    // The new record goes where the count says the data ends, which is over the old end mark if
    // there is one. Close puts a fresh mark behind it.
    TStatusWrite r = WriteRecord(n);
    if (r == dbfOK) {
        if (IncNumRec()) {
            Seek(n);
            if (OnAdded)
                OnAdded(*this);
        } else {
            Error(QStringLiteral("Cannot add new item"));
            r = dbfError;
        }
    }
    UnCover();
    return r;
}

// Takes the count from the file and not from FHeader. The new header is built in a copy, and
// FHeader takes the new count only after the write succeeds.
bool TjbDBF::IncNumRec()
{
    char count[4];
    if (!FOpen || !ReadAt(4, count, 4))
        return false;
    const int32_t n = int32_t(GetU32(count)) + 1;
    TDBFHeader h = FHeader;
    h.numRecs = n;
    QByteArray head = EncodeDBFHeader(h);
    char mark = 0;
    if (ReadAt(14, &mark, 1))
        head[14] = mark;  // the lock byte stays as the file has it
    if (!WriteAt(0, head))
        return false;
    FHeader.numRecs = n;
    return true;
}

// Only sets the deletion mark in the record's first byte. The record count and the numbers of the
// other records stay as they are until PackDBF drops the marked ones.
TStatusWrite TjbDBF::Delete(int32_t n)
{
    if (ReadOnly || !FFileExists || !FOpen || n < 0 || n >= FHeader.numRecs)
        return dbfError;
    if (IsMarked())
        return dbfBusy;
    bool allow = true;
    if (OnDelete)
        OnDelete(*this, n, allow);
    if (!allow)
        return dbfCancel;
    if (!WriteAt(int64_t(FHeader.headLen) + int64_t(n) * FHeader.recLen, QByteArray(1, '*'))) {
        Error(QStringLiteral("Cannot delete item"));
        return dbfError;
    }
    // Keeps the loaded copy in step with the file when the current record is the one deleted.
    if (n == FCurrRec)
        FBuffer[0] = '*';
    RemoveIndexes(n);
    StampHeaderDate();
    if (OnDeleted)
        OnDeleted(*this);
    return dbfOK;
}

// A negative position, or one past the end, adds the field last. Only C, F and N use the given
// width; D, T, L and M have fixed ones. The limit of 255 comes from the single byte that holds the
// length. The name is put in upper case and cut at the first dot.
bool TjbDBF::MakeField(int position, const QString& name, char type, int width, int places, const QString& indexName,
                       TDBFIndexKind kind, TDBFIndexOrder order)
{
    const char t = char(QChar::fromLatin1(type).toUpper().toLatin1());
    if (name.trimmed().isEmpty() || (width <= 0 && (t == 'C' || t == 'F' || t == 'N')) || width > 255) {
        Error(QStringLiteral("Bad field definition"));
        return false;
    }
    TDBField f;
    QString n = name.trimmed().toUpper();
    if (const int dot = int(n.indexOf(u'.')); dot >= 0)
        n.truncate(dot);
    CopyName(f.Rec.Name, 11, n);
    f.Rec.what = t;
    switch (t) {
    case 'D': f.Rec.len = 8; break;
    case 'T': f.Rec.len = 6; break;
    case 'L': f.Rec.len = 1; break;
    case 'M': f.Rec.len = 10; break;
    default: f.Rec.len = uint8_t(width); break;
    }
    f.Rec.places = t == 'F' ? uint8_t(places) : 0;
    CopyName(f.Rec.idx, 11, QFileInfo(indexName).completeBaseName());
    f.Rec.idxtyp = kind;
    f.Rec.idxsrt = order;
    TDBField& added = FFields.Add();
    added.Assign(f);
    // Only the descriptors are moved, the field objects stay where they are, so a pointer held
    // from before may now describe another column. Adding D at position 1 to A, B, C gives A, D,
    // B, C. LayoutFields must follow to set the new offsets.
    if (position >= 0 && position < FFields.Count() - 1) {
        // Move the new field to its place.
        std::vector<TDBFieldRec> recs;
        for (int i = 0; i < FFields.Count(); ++i)
            recs.push_back(FFields.GetItem(i).Rec);
        TDBFieldRec moved = recs.back();
        recs.pop_back();
        recs.insert(recs.begin() + position, moved);
        for (int i = 0; i < FFields.Count(); ++i)
            FFields.GetItem(i).Rec = recs[size_t(i)];
    }
    LayoutFields();
    return true;
}

bool TjbDBF::CreateDB(const QString& fileName)
{
    // OnMakeFields is asked with 0, 1, 2 and so on until it gives -1, but only when no fields have
    // been defined beforehand.
    if (FFields.Count() == 0 && OnMakeFields) {
        for (int i = 0;; ++i) {
            TDBFieldDef def;
            if (OnMakeFields(*this, i, def) == -1)
                break;
            MakeField(-1, def.Name, def.Type, def.Width, def.Places, def.IndexName, def.Kind, def.Order);
        }
    }
    TDBFHeader h;
    const QDate today = QDate::currentDate();
    h.version = 3;
    h.year = uint8_t(today.year() % 100);
    h.month = uint8_t(today.month());
    h.day = uint8_t(today.day());
    h.numRecs = 0;
    // Counts the header, the descriptors and the one-byte 0x0D mark. With 32-byte blocks two
    // fields give 97, and the new file is 98 bytes long because of the 0x1A after it.
    h.headLen = uint16_t(DBFFieldRecSize * FFields.Count() + DBFHeaderSize + 1);
    int width = 1;
    QByteArray bytes;
    for (int i = 0; i < FFields.Count(); ++i) {
        width += FFields.GetItem(i).Rec.len;
        bytes += EncodeDBFieldRec(FFields.GetItem(i).Rec);
    }
    h.recLen = uint16_t(width);
    bytes.prepend(EncodeDBFHeader(h));
    bytes += char(0x0D);
    bytes += char(0x1A);
    QFile f(fileName);
    // The width is tested first, so a layout too wide for the 16-bit record length fails before an
    // existing file is truncated.
    if (width > 0xFFFF || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        Error(QStringLiteral("Cannot create new DBF file"));
        return false;
    }
    f.close();
    // Lets Open accept a file that did not exist when SetFileName was called.
    if (fileName == FFileName)
        FFileExists = true;
    return true;
}

// Reads the byte from the file each time, so it also sees a lock set through another handle. A
// failed read counts as unlocked.
bool TjbDBF::IsMarked()
{
    char mark = 0;
    return FOpen && ReadAt(14, &mark, 1) && mark == 1;
}

void TjbDBF::Cover()
{
    if (IsMarked())
        return;
    if (!WriteAt(14, QByteArray(1, '\1')))
        Warn(QStringLiteral("File too remote"));
}

// Clears the byte without asking who set it, so it belongs only after a Cover made by the same
// operation.
void TjbDBF::UnCover()
{
    if (!WriteAt(14, QByteArray(1, '\0')))
        Warn(QStringLiteral("File too remote"));
}

// --- Look-up -------------------------------------------------------------

int32_t TjbDBF::ScanRecords(int32_t from, const std::function<bool(int32_t n, const char* record)>& f)
{
    // Calls `f` for the records from `from` on and gives the number of the first one for which it
    // returns true, or -1. Deleted records are passed too, so a caller that must skip them looks
    // at byte 0. The record pointer holds only during the call, since the block is used again.
    if (!FOpen || from < 0)
        return -1;
    const int recLen = FHeader.recLen;
    // Records are read in blocks of about 64 KB: with 100 bytes each, 655 at a time. Taking at
    // least one keeps the loop advancing.
    const int32_t perBlock = std::max(1, 65536 / recLen);
    QByteArray block;
    for (int32_t first = from; first < FHeader.numRecs; first += perBlock) {
        const int32_t count = std::min(perBlock, FHeader.numRecs - first);
        block.resize(qsizetype(count) * recLen);
        if (!ReadAt(int64_t(FHeader.headLen) + int64_t(first) * recLen, block.data(), block.size()))
            return -1;
        for (int32_t i = 0; i < count; ++i)
            if (f(first + i, block.constData() + qsizetype(i) * recLen))
                return first + i;
    }
    return -1;
}

int32_t TjbDBF::Search(const QString& name, const QString& value, int32_t from)
{
    const TDBField* field = FFields.FindByName(name);
    if (!FOpen || FHeader.numRecs <= 0 || !field)
        return -1;
    const QString wanted = value.trimmed();
    bool stopped = false;
    int32_t result = -1;
    // A match loads its record and ends the scan, unless OnFound is
    // assigned: then it fires and the scan goes on. True: stop. The key is
    // trimmed as the value is: a field text keeps the tabs, line ends and
    // no-break spaces at its ends that the value sought loses.
    auto consider = [&](int32_t n, const QString& field) {
        const QString key = field.trimmed();
        bool match = key.compare(wanted, Qt::CaseInsensitive) == 0;
        if (OnQuery)
            OnQuery(*this, key, wanted, match, stopped);
        if (match) {
            // With OnFound assigned the scan goes on and later matches replace this one: hits at 3
            // and 8 give 8, which is also the record left loaded.
            result = n;
            Seek(n);
            if (!OnFound)
                return true;
            OnFound(*this);
        }
        return stopped;
    };
    // An existing index file takes the place of the table scan. Its entries are tried one after
    // another in the order of the index, so the first match need not have the lowest record
    // number.
    const QString indexPath = IndexFilePath(*field);
    if (!indexPath.isEmpty() && QFileInfo::exists(indexPath)) {
        std::vector<TDBFIndexEntry> entries;
        if (!ReadIndexFile(indexPath, field->Rec.len, entries))
            return -1;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (OnProgress && i % 1000 == 0)
                OnProgress(*this, QStringLiteral("Search by key"), int(i * 100 / entries.size()));
            if (consider(entries[i].RecNo, AnsiToString(TrimmedBytes(entries[i].Key))))
                break;
        }
        return result;
    }
    ScanRecords(from, [&](int32_t n, const char* record) {
        if (OnProgress && n % 1000 == 0)
            OnProgress(*this, QStringLiteral("Search by key"), int(int64_t(n) * 100 / FHeader.numRecs));
        return consider(n, FieldText(*field, record));
    });
    return result;
}

namespace {

// A Locate condition's operator and operand.
struct TLocateTerm {
    int Field = -1;
    QString Op;  // "", "=", "<>", "<=", ">=", "<", ">"
    QString Value;
};

// `c` is a three-way result: negative, zero or positive. An equals sign or an empty operator must
// be dealt with by the caller, because what is not recognised here counts as ">".
bool CompareByOp(int c, const QString& op)
{
    if (op == QLatin1String("<>"))
        return c != 0;
    if (op == QLatin1String("<="))
        return c <= 0;
    if (op == QLatin1String(">="))
        return c >= 0;
    if (op == QLatin1String("<"))
        return c < 0;
    return c > 0;  // ">"
}

}  // namespace

// Names and values are paired by position and all conditions must hold. A missing value is taken
// as empty, and an unknown field name gives false before any record is read.
bool TjbDBF::Locate(const QString& fieldNames, const QString& values, TLocateOptions options)
{
    if (!FOpen || FHeader.numRecs <= 0)
        return false;
    const QStringList names = fieldNames.split(u';');
    const QStringList texts = values.split(u';');
    std::vector<TLocateTerm> terms;
    for (int i = 0; i < names.size(); ++i) {
        TLocateTerm t;
        t.Field = FFields.IndexOf(names[i]);
        if (t.Field < 0)
            return false;
        t.Value = texts.value(i);
        // The two-character operators stand before "<" and ">", or "<=5" would be split into "<"
        // and "=5". As it is, it gives the operator "<=" and the value "5".
        static const char* const ops[] = {"=", "<>", "<=", ">=", "<", ">"};
        for (const char* op : ops)
            if (t.Value.startsWith(QLatin1String(op))) {
                t.Op = QLatin1String(op);
                t.Value = t.Value.mid(t.Op.size());
                break;
            }
        terms.push_back(t);
    }
    const Qt::CaseSensitivity cs = options.testFlag(TLocateOption::loCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool partial = options.testFlag(TLocateOption::loPartialKey);
    auto termMatches = [&](const TLocateTerm& t, const char* record) {
        const TDBField& f = FFields.GetItem(t.Field);
        const QString text = FieldText(f, record);
        if (text.isEmpty() || (f.Type() == dbtDate && text == QLatin1String("00000000")))
            return true;  // a null field matches
        if (t.Op.isEmpty() || t.Op == QLatin1String("="))
            return partial ? text.contains(t.Value, cs) : text.compare(t.Value, cs) == 0;
        bool ok1 = false, ok2 = false;
        switch (f.Type()) {
        case dbtNumber:
        case dbtLogical: {
            // Compared as numbers, 10 is greater than 9, while as text "10" would come before "9".
            const qlonglong a = text.toLongLong(&ok1), b = t.Value.trimmed().toLongLong(&ok2);
            if (ok1 && ok2)
                return CompareByOp(a < b ? -1 : a > b ? 1 : 0, t.Op);
            break;
        }
        case dbtFloat: {
            const double a = text.toDouble(&ok1), b = t.Value.trimmed().toDouble(&ok2);
            if (ok1 && ok2)
                return CompareByOp(a < b ? -1 : a > b ? 1 : 0, t.Op);
            break;
        }
        default:
            // Dates ("yyyymmdd") and times ("hhnnss") order as their text does.
            return CompareByOp(QString::localeAwareCompare(text.toLower(), t.Value.toLower()), t.Op);
        }
        return partial ? text.contains(t.Value, cs) : text.compare(t.Value, cs) == 0;
    };
    // A repeated search starts behind the current record. After Append that record is -1, so the
    // search begins at 0 again.
    const int32_t from = options.testFlag(TLocateOption::loNextLocate) ? FCurrRec + 1 : 0;
    const int32_t at = ScanRecords(std::max(from, 0), [&](int32_t, const char* record) {
        return std::all_of(terms.begin(), terms.end(), [&](const TLocateTerm& t) { return termMatches(t, record); });
    });
    if (at < 0)
        return false;
    Seek(at);
    return true;
}

// --- Index files ---------------------------------------------------------

QString TjbDBF::IndexFilePath(const TDBField& field) const
{
    // An empty path stands for a field without an index. Search then scans the table, and
    // UpdateIndexes and RemoveIndexes pass the field over.
    const QString name = DBFNameText(field.Rec.idx);
    if (name.isEmpty())
        return {};
    // The name comes from the file: it stays in the table's folder.
    return ConfineToFolder(QFileInfo(FFileName).absolutePath(), name + QStringLiteral(".IDX"));
}

// The file is a plain run of entries, each a 4-byte record number and a key of the field's width,
// with no header. A width of 10 makes entries of 14 bytes, so 140 bytes hold ten entries and 145
// are refused. The width must be the one the index was written with.
bool TjbDBF::ReadIndexFile(const QString& path, int keyLength, std::vector<TDBFIndexEntry>& entries)
{
    entries.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Error(QStringLiteral("Cannot open IDX \"") + path + u'"');
        return false;
    }
    const int entrySize = keyLength + 4;
    if (f.size() % entrySize != 0) {
        Error(QStringLiteral("Error of reading IDX \"") + path + u'"');
        return false;
    }
    const QByteArray all = f.readAll();
    entries.reserve(size_t(all.size() / entrySize));
    for (qsizetype p = 0; p + entrySize <= all.size(); p += entrySize)
        entries.push_back({int32_t(GetU32(all.constData() + p)), all.mid(p + 4, keyLength)});
    return true;
}

// Writes the keys as they are, so each must already have the full field width, or ReadIndexFile
// would split the file in the wrong places.
bool TjbDBF::WriteIndexFile(const QString& path, const std::vector<TDBFIndexEntry>& entries)
{
    QByteArray bytes;
    for (const TDBFIndexEntry& e : entries) {
        char n[4];
        PutU32(n, uint32_t(e.RecNo));
        bytes.append(n, 4);
        bytes += e.Key;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        Error(QStringLiteral("Cannot create IDX"));
        return false;
    }
    return true;
}

// Sorts ascending first whatever the final order, because the check for duplicates compares
// neighbours only. A duplicate in a unique index gives false, and the callers then leave the index
// file unwritten. Equal keys stand by record number, which the descending order reverses as well.
bool TjbDBF::SortIndexEntries(TDBField& field, std::vector<TDBFIndexEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(), [](const TDBFIndexEntry& a, const TDBFIndexEntry& b) {
        const int c = QString::compare(AnsiToString(a.Key), AnsiToString(b.Key), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.RecNo < b.RecNo;
    });
    if (field.Rec.idxtyp == dbfUnique)
        for (size_t i = 1; i < entries.size(); ++i)
            if (QString::compare(AnsiToString(entries[i - 1].Key), AnsiToString(entries[i].Key), Qt::CaseInsensitive) == 0) {
                Warn(QStringLiteral("Duplicate in Unique"));
                return false;
            }
    if (field.Rec.idxsrt == dbfDescending)
        std::reverse(entries.begin(), entries.end());
    else if (field.Rec.idxsrt == dbfAlternative && OnAltSort)
        OnAltSort(*this, entries);
    return true;
}

bool TjbDBF::MakeIndex(const QString& fileName, const QString& fieldName, TDBFIndexKind kind, TDBFIndexOrder order)
{
    TDBField* field = FFields.FindByName(fieldName);
    if (!FOpen || FHeader.numRecs <= 0 || !field)
        return false;
    const int index = FFields.IndexOf(fieldName);
    CopyName(field->Rec.idx, 11, QFileInfo(fileName).completeBaseName());
    field->Rec.idxtyp = kind;
    field->Rec.idxsrt = order;
    // The descriptor in the file carries the index settings.
    if (!WriteAt(DBFHeaderSize + int64_t(index) * DBFFieldRecSize, EncodeDBFieldRec(field->Rec))) {
        Error(QStringLiteral("Cannot create IDX"));
        return false;
    }
    std::vector<TDBFIndexEntry> entries;
    entries.reserve(size_t(FHeader.numRecs));
    ScanRecords(0, [&](int32_t n, const char* record) {
        if (OnProgress && n % 1000 == 0)
            OnProgress(*this, QStringLiteral("Make index sort"), int(int64_t(n) * 100 / FHeader.numRecs));
        // The key is the raw field with its padding, which gives the fixed entry length the index
        // file needs. Returning false keeps the scan going to the last record.
        entries.push_back({n, QByteArray(record + field->Offset, field->Rec.len)});
        return false;
    });
    if (!SortIndexEntries(*field, entries))
        return false;
    if (OnProgress)
        OnProgress(*this, QStringLiteral("Write indes sort"), 100);
    const QString path = IndexFilePath(*field);
    if (path.isEmpty()) {
        Error(QStringLiteral("Cannot create IDX"));
        return false;
    }
    return WriteIndexFile(path, entries);
}

bool TjbDBF::ReIndex()
{
    if (!FOpen || IsMarked())
        return false;
    Cover();
    bool ok = true;
    for (int i = 0; i < FFields.Count(); ++i) {
        TDBField& f = FFields.GetItem(i);
        const QString name = DBFNameText(f.Rec.idx);
        // MakeIndex stands before `&& ok`, so one failed index does not keep the others from being
        // rebuilt, yet the result still reports it.
        if (!name.isEmpty())
            ok = MakeIndex(name, f.Name(), dbfDuplicates, dbfAscending) && ok;
    }
    UnCover();
    return ok;
}

// Runs before the record is written, so the new key comes from FBuffer and not from the file.
bool TjbDBF::UpdateIndexes(int32_t n)
{
    if (!StoreByIndex)
        return true;
    for (int i = 0; i < FFields.Count(); ++i) {
        TDBField& f = FFields.GetItem(i);
        const QString path = IndexFilePath(f);
        if (path.isEmpty())
            continue;
        std::vector<TDBFIndexEntry> entries;
        if (QFileInfo::exists(path) && !ReadIndexFile(path, f.Rec.len, entries))
            return false;
        // The old entry goes before the new one is added. Without this an update would leave the
        // record listed under its former key too, and a unique index would clash with the record
        // itself.
        entries.erase(std::remove_if(entries.begin(), entries.end(), [n](const TDBFIndexEntry& e) { return e.RecNo == n; }),
                      entries.end());
        entries.push_back({n, FBuffer.mid(f.Offset, f.Rec.len)});
        if (!SortIndexEntries(f, entries) || !WriteIndexFile(path, entries))
            return false;
    }
    return true;
}

bool TjbDBF::RemoveIndexes(int32_t n)
{
    for (int i = 0; i < FFields.Count(); ++i) {
        TDBField& f = FFields.GetItem(i);
        const QString path = IndexFilePath(f);
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        std::vector<TDBFIndexEntry> entries;
        if (!ReadIndexFile(path, f.Rec.len, entries))
            return false;
        entries.erase(std::remove_if(entries.begin(), entries.end(), [n](const TDBFIndexEntry& e) { return e.RecNo == n; }),
                      entries.end());
        // The shortened index is written beside the old one and then renamed over it, so a failed
        // write leaves the old index in place. Being in the same folder, both are on one file
        // system, as a rename needs.
        const QString temp = QFileInfo(path).path() + u'/' + QFileInfo(path).completeBaseName() + QStringLiteral(".$$$");
        if (!WriteIndexFile(temp, entries) || !ReplaceFile(temp, path)) {
            QFile::remove(temp);
            Error(QStringLiteral("Cannot open IDX \"") + path + u'"');
            return false;
        }
    }
    return true;
}

// Clears the header's mdxfile byte and deletes the .mdx file of that base name from the table's
// folder. A file that is already absent counts as success, and the .IDX files are not touched.
bool TjbDBF::RemoveIndex(const QString& name)
{
    if (FOpen) {
        FHeader.mdxfile = 0;
        if (!WriteAt(28, QByteArray(1, '\0'))) {
            Warn(QStringLiteral("Cannot open table"));
            return false;
        }
    }
    const QString path = ConfineToFolder(QFileInfo(FFileName).absolutePath(), QFileInfo(name).completeBaseName() + QStringLiteral(".mdx"));
    if (path.isEmpty() || (QFileInfo::exists(path) && !QFile::remove(path))) {
        Warn(QStringLiteral("Cannot open table"));
        return false;
    }
    return true;
}

// --- Memo store ----------------------------------------------------------

QString TjbDBF::MemoFilePath() const
{
    const QFileInfo fi(FFileName);
    return fi.path() + u'/' + fi.completeBaseName() + QStringLiteral(".DBT");
}

// Gives the next free number, one above the highest in the store. Erased entries are counted too,
// so the number of an erased memo below it is not handed out again. A missing or empty store gives
// 0.
int32_t TjbDBF::GetLastNoOfMemo()
{
    QFile f(MemoFilePath());
    if (!f.exists())
        return 0;
    if (!f.open(QIODevice::ReadOnly)) {
        Error(QStringLiteral("Error of memo opening"));
        return 0;
    }
    int32_t highest = -1;
    if (!WalkMemos(f, [&](const TMemoHead& h, int64_t) {
            highest = std::max(highest, h.Number);
            return false;
        }))
        Error(QStringLiteral("Error of memo opening"));
    return highest + 1;
}

// Adds the memo at the end of the store, creating the store if needed, and gives its number or -1.
// A negative `number` asks for the next free one.
int32_t TjbDBF::SaveMemo(int32_t number, const QString& filePath)
{
    QFile source(filePath);
    if (!source.open(QIODevice::ReadOnly)) {
        Error(QStringLiteral("Error of memo opening"));
        return -1;
    }
    const QByteArray data = source.readAll();
    TMemoHead h;
    h.Number = number < 0 ? GetLastNoOfMemo() : number;
    // The head's extension starts out as zeros, so a shorter one ends in a zero byte. A longer one
    // is cut: "jpeg" is kept as "jpe".
    const QByteArray ext = StringToAnsi(QFileInfo(filePath).suffix()).left(3);
    std::memcpy(h.Ext, ext.constData(), size_t(ext.size()));
    h.Live = 1;
    h.Length = int32_t(data.size());
    h.Date = QDateTimeToDateTime(QFileInfo(filePath).lastModified().toUTC());
    QFile store(MemoFilePath());
    if (!store.open(QIODevice::ReadWrite | QIODevice::Append) || store.write(EncodeMemoHead(h) + data) != MemoHeadSize + data.size()) {
        Error(QStringLiteral("Error of memo opening"));
        return -1;
    }
    return h.Number;
}

QString TjbDBF::LoadMemo(int32_t number, const QString& folder, const QString& fileName)
{
    QFile store(MemoFilePath());
    if (!store.open(QIODevice::ReadOnly)) {
        Error(QStringLiteral("Error of memo opening"));
        return {};
    }
    TMemoHead found;
    int64_t dataAt = -1;
    if (!WalkMemos(store, [&](const TMemoHead& h, int64_t at) {
            // Erased entries are passed over, so a number whose memo was erased counts as not
            // found.
            if (h.Number != number || h.Live != 1)
                return false;
            found = h;
            dataAt = at;
            return true;
        })) {
        Error(QStringLiteral("Error of memo opening"));
        return {};
    }
    // An unknown number gives an empty path without a message, unlike a damaged store, which is
    // reported above.
    if (dataAt < 0)
        return {};
    // The stored extension is outside input ("../" is three bytes): the
    // file goes into the caller's folder or nowhere.
    int extLen = 0;
    while (extLen < 3 && found.Ext[extLen] != '\0')
        ++extLen;
    const QString ext = AnsiToString(QByteArray(found.Ext, extLen)).trimmed();
    const bool plainExt = !ext.contains(u'/') && !ext.contains(u'\\') && !ext.contains(u'.');
    const QString name = QFileInfo(fileName).completeBaseName() + (ext.isEmpty() ? QString() : u'.' + ext);
    const QString target = plainExt ? ConfineToFolder(folder, name) : QString();
    // Comparing the folders as well refuses a target that would land in a subfolder.
    if (target.isEmpty() || QFileInfo(target).absolutePath() != QDir(folder).absolutePath()) {
        Error(QStringLiteral("Error of memo opening"));
        return {};
    }
    // WalkMemos has already checked that this length fits in the store, so a damaged head cannot
    // ask for more memory than the store's own size.
    QByteArray data(found.Length, '\0');
    if (!store.seek(dataAt) || store.read(data.data(), data.size()) != data.size()) {
        Error(QStringLiteral("Error of memo opening"));
        return {};
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size()) {
        Error(QStringLiteral("Error of memo opening"));
        return {};
    }
    // Gives the new file the date kept in the store, which SaveMemo took from the source file.
    out.setFileTime(DateTimeToQDateTime(found.Date), QFileDevice::FileModificationTime);
    return target;
}

// Marks the entry as not live and leaves its bytes in place, so the store does not shrink and the
// entries behind it keep their offsets. A number that is not found gives false without a message.
bool TjbDBF::EraseMemo(int32_t number)
{
    QFile store(MemoFilePath());
    if (!store.open(QIODevice::ReadWrite)) {
        Error(QStringLiteral("Error of memo opening"));
        return false;
    }
    int64_t headAt = -1;
    if (!WalkMemos(store, [&](const TMemoHead& h, int64_t at) {
            if (h.Number != number || h.Live != 1)
                return false;
            headAt = at - MemoHeadSize;
            return true;
        }) ||
        headAt < 0)
        return false;
    // Offset 7 is the live flag as EncodeMemoHead lays it out.
    if (!store.seek(headAt + 7) || store.write("\0", 1) != 1) {
        Error(QStringLiteral("Error of memo opening"));
        return false;
    }
    return true;
}

// --- Packing -------------------------------------------------------------

bool TjbDBF::PackDBF()
{
    // Copies the live records into a temporary file beside the table and then renames it over the
    // table. Until that rename a failure only costs the copy. Handlers can refuse the whole
    // operation through OnErase.
    if (!FOpen)
        return false;
    bool allow = true;
    if (OnErase)
        OnErase(*this, allow);
    if (!allow)
        return false;
    const QFileInfo fi(FFileName);
    const QString temp = fi.path() + u'/' + fi.completeBaseName() + QStringLiteral("_temp_pack.dbf");
    const QString table = FFileName;
    // The copy keeps the table's own header and field list (format byte,
    // any area after the list); only the count and the date change.
    QByteArray head(FHeader.headLen, '\0');
    QFile out(temp);
    int32_t live = 0;
    try {
        if (!ReadAt(0, head.data(), head.size()) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(head) != head.size())
            throw EZrException(QStringLiteral("Cannot create new DBF file"));
        // In this scan true means a failed write, so a record number coming back is an error and
        // not a find. Deleted records return false, which only moves on to the next one.
        const int32_t stopped = ScanRecords(0, [&](int32_t, const char* record) {
            if (record[0] == '*')
                return false;
            if (out.write(record, FHeader.recLen) != FHeader.recLen)
                return true;
            ++live;
            if (PackFaultHook())
                PackFaultHook()();
            return false;
        });
        if (stopped >= 0 || out.write("\x1A", 1) != 1)
            throw EZrException(QStringLiteral("Error writing table"));
        // The count is known only after the copying, so the header is written a second time over
        // the start of the file, now with the lock byte cleared. The flush makes a late write
        // error show up before the table is replaced.
        TDBFHeader h = DecodeDBFHeader(head.constData());
        h.numRecs = live;
        h.transaction = 0;
        const QDate today = QDate::currentDate();
        h.year = uint8_t(today.year() % 100);
        h.month = uint8_t(today.month());
        h.day = uint8_t(today.day());
        if (!out.seek(0) || out.write(EncodeDBFHeader(h)) != DBFHeaderSize || !out.flush())
            throw EZrException(QStringLiteral("Error writing table"));
        out.close();
    } catch (const std::exception& e) {
        // The copy is closed before it is removed because some systems refuse to delete an open
        // file.
        out.close();
        QFile::remove(temp);
        Error(ExceptionMessage(e));
        return false;
    }
    // The table is closed first, so what Close still writes goes to the old file and not into the
    // packed one. If the rename fails, the old table is opened again.
    Close();
    if (!ReplaceFile(temp, table)) {
        QFile::remove(temp);
        Open();
        Error(QStringLiteral("Error writing table"));
        return false;
    }
    SetFileName(table);
    if (!Open())
        return false;
    if (OnErased)
        OnErased(*this);
    // Packing renumbers the records: with record 1 of four dropped, the old 2 and 3 become 1 and
    // 2. The record numbers in the old index files no longer fit, so the indexes are built anew.
    ReIndex();
    return true;
}

// The hook is shared by all tables in the process. An empty function switches it off, since
// PackDBF tests it before calling.
void SetPackDBFFaultHook(std::function<void()> hook)
{
    PackFaultHook() = std::move(hook);
}
