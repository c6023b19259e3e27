// Writers of a data set (delimited text, XML recordset, dBASE III, Office
// Open XML workbook) and the delimited-text import of a table.
#include "VolgaExport.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_DateTime.h"
#include "VolgaDataset.h"
#include "VolgaXlsx.h"
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QTextCodec>
#include <QtEndian>
#include <cmath>

namespace Volga {

namespace {

[[noreturn]] void Fail(const QString& text) { throw EVolgaError(text); }

// Fixed rather than taken from the platform, so the text and XML writers end their lines the same
// way on every system.
const QString Crlf = QStringLiteral("\r\n");

// The fields a writer walks: those that are not blob-like.
std::vector<TZrField*> PlainFields(const TVolgaDataset& ds)
{
    // Keeps the data set's field order. The pointers belong to the data set, so the list is good
    // only while its fields exist.
    std::vector<TZrField*> out;
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (!ds.Fields(i)->IsBlob())
            out.push_back(ds.Fields(i));
    return out;
}

// Shortest text that reads back as the same number, "." as the separator.
QString NumberText(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// A field's text in the writers: exact numbers, machine-independent dates.
QString ExportText(const TZrField& f)
{
    // Null is written as an empty text, so a reader of the text or XML output cannot tell it from
    // an empty string.
    if (f.IsNull())
        return QString();
    switch (f.DataType) {
    // Only ftFloat takes the shortest exact form, so 0.1 comes out as "0.1"; ftCurrency and the
    // other types fall through to AsString.
    case TFieldType::ftFloat: return NumberText(f.AsFloat());
    case TFieldType::ftBoolean: return f.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    default: return f.AsString();
    }
}

// Replaces the file as a whole. QSaveFile writes to a temporary file and puts it in place only at
// commit, so a failed open, write or commit leaves an existing file as it was and ends in an
// EVolgaError.
void WriteWhole(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        Fail(QStringLiteral("Cannot create file %1").arg(fileName));
}

// Walks a data set for a writer: remembers RecNo, stops control updates,
// forwards progress to the data set's OnCallback, restores both after.
class TExportScope {
public:
    // RecNo is read only from an active data set; 0 means there is no position to go back to. The
    // controls go off here and come on again in the destructor, so the pair stays balanced on
    // every way out of a writer.
    explicit TExportScope(TVolgaDataset& ds) : FDs(ds), FRecNo(ds.Active() ? ds.RecNo() : 0) { ds.DisableControls(); }
    ~TExportScope()
    {
        // A destructor that throws during stack unwinding would end the program, so a failure to
        // restore the position is swallowed and EnableControls still runs.
        try {
            if (FDs.Active() && FRecNo > 0)
                FDs.SetRecNo(FRecNo);
        } catch (const std::exception&) {
        }
        FDs.EnableControls();
    }
    TExportCallbackEvent Callback()
    {
        // The handler holds a pointer to this scope and reads OnCallback at each call. The scope
        // must therefore outlive the converter that stores the handler; the Export methods ensure
        // this by declaring the scope first.
        return [this](int percent) {
            if (FDs.OnCallback)
                FDs.OnCallback(FDs, percent);
        };
    }

private:
    TVolgaDataset& FDs;
    int FRecNo;
};

QString XmlEscape(QString v)
{
    // The ampersand has to go first. Replaced later, it would also hit the entities made by the
    // other steps and turn &lt; into &amp;lt;.
    v.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    v.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    v.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    v.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // Line breaks and TABs in an attribute would be read back as blanks.
    v.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    v.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    v.replace(QLatin1Char('\t'), QLatin1String("&#9;"));
    return v;
}

// A value in apostrophes of at least 2 characters loses them; doubled inner
// apostrophes stand for one; what follows the closing one goes.
QString UnquoteApostrophe(const QString& v)
{
    // Text that does not begin with an apostrophe, or is a single character, comes back unchanged.
    // A missing closing apostrophe is tolerated: 'abc gives abc.
    if (v.size() < 2 || v[0] != QLatin1Char('\''))
        return v;
    QString out;
    for (qsizetype i = 1; i < v.size(); ++i) {
        if (v[i] == QLatin1Char('\'')) {
            // Looks one character ahead to tell a doubled apostrophe from the closing one:
            // 'it''s'xyz gives it's, and the xyz after the closing apostrophe is dropped.
            if (i + 1 < v.size() && v[i + 1] == QLatin1Char('\'')) {
                out += v[i];
                ++i;
                continue;
            }
            break;
        }
        out += v[i];
    }
    return out;
}

// Tries the spellings under which a codec may be registered, for 866 "IBM 866", then "cp866", then
// "windows-866". Null means that no codec was found or the number is not positive, and the caller
// must have a fallback.
QTextCodec* CodecForNumber(int codePage)
{
    if (codePage <= 0)
        return nullptr;
    for (const QByteArray& name : {QByteArray("IBM ") + QByteArray::number(codePage), QByteArray("cp") + QByteArray::number(codePage),
                                   QByteArray("windows-") + QByteArray::number(codePage)})
        if (QTextCodec* c = QTextCodec::codecForName(name))
            return c;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- shared text helpers

QString QuoteDelimited(const QString& value)
{
    // Inner quotes are doubled before the outer pair is added, so a"b becomes "a""b".
    // ReadDelimitedRecords undoes this when its quotes argument is true.
    QString v = value;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// The short form leaves apostrophes as ordinary characters.
std::vector<QStringList> ReadDelimitedRecords(const QString& text, QChar delimiter, bool quotes)
{
    return ReadDelimitedRecords(text, delimiter, quotes, false);
}

// Scans the text once, character by character, collecting value, then values, then records.
// Records may differ in length, and a blank line yields a record with one empty value, so callers
// must not assume a fixed number of columns.
std::vector<QStringList> ReadDelimitedRecords(const QString& text, QChar delimiter, bool quotes, bool apostrophes)
{
    std::vector<QStringList> records;
    QStringList values;
    QString value;
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool pending = false;  // a record has begun
    bool quoted = false;   // the value was in double quotes
    // Closes the current value, even an empty one. Apostrophes are removed only from values that
    // were not in double quotes, since the content of a quoted value is already final.
    auto take = [&] {
        if (apostrophes && !quoted)
            value = UnquoteApostrophe(value);
        values << value;
        value.clear();
        quoted = false;
    };
    // The last value of a line has no delimiter after it, so it is taken here before the record is
    // stored.
    auto endRecord = [&] {
        take();
        records.push_back(values);
        values.clear();
        pending = false;
    };
    while (i < n) {
        const QChar c = text[i];
        // A quote opens a quoted value only at the very start of a value; in ab"c it is kept as an
        // ordinary character. Within the quotes, delimiters and line breaks belong to the value,
        // so one record can span several lines.
        if (quotes && c == QLatin1Char('"') && value.isEmpty()) {
            // A quoted value: up to the closing quote; what follows it up to the delimiter is dropped.
            pending = true;
            quoted = true;
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    // A doubled quote stands for one quote and does not close the value; both
                    // characters are stepped over together.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            // Stops on the delimiter or line break without consuming it, so the main loop still
            // sees it and ends the value or the record.
            while (i < n && text[i] != delimiter && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        // The delimiter ends a value and promises another one: with ";" as the delimiter, "a;"
        // gives two values, the second empty.
        if (c == delimiter) {
            take();
            pending = true;
            ++i;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one break, a lone CR or LF also as one. Without the step of 2, each
            // CR LF would produce an extra empty record.
            i += (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ? 2 : 1;
            endRecord();
        } else {
            value += c;
            pending = true;
            ++i;
        }
    }
    // Stores a last line that has no line break. After a final line break nothing is left over, so
    // no empty record is added.
    if (pending || !value.isEmpty() || !values.isEmpty())
        endRecord();
    return records;
}

// ---------------------------------------------------------------- converter base

TVolgaConverter::~TVolgaConverter() { SetDataset(nullptr); }

// The converter observes the data set but does not own it. It leaves the old data set before
// joining the new one, with its own address as the key; the destructor passes null to end the
// observation, as otherwise the data set would keep a handler to a dead converter.
void TVolgaConverter::SetDataset(TVolgaDataset* dataset)
{
    if (FDataset)
        FDataset->RemoveObserver(this);
    FDataset = dataset;
    if (dataset)
        dataset->AddObserver(this, [this](TDataEvent e) {
            // Once the data set is going away the pointer is dropped, so neither the destructor
            // nor a later build touches it.
            if (e == deDestroying)
                FDataset = nullptr;
        });
}

// Common start of the converters: false without a data set, otherwise the data set is open and on
// its first record. It neither closes the data set nor restores the position afterwards; the
// Export methods do the latter through TExportScope.
bool TVolgaConverter::Prepare()
{
    if (!FDataset)
        return false;
    if (!FDataset->Active())
        FDataset->Open();
    FDataset->First();
    // No real percentage equals -1, so the first Progress call of a run is reported, even at 0.
    FLastPercent = -1;
    return true;
}

void TVolgaConverter::Progress(int percent)
{
    // Reports a value only when it differs from the one before, so a large data set does not call
    // the handler for each record.
    if (percent != FLastPercent && OnCallback)
        OnCallback(percent);
    FLastPercent = percent;
}

// ---------------------------------------------------------------- XML

QByteArray TVolgaXMLConverter::Build()
{
    if (!Prepare())
        return QByteArray();
    TVolgaDataset& ds = *Dataset();
    // An empty or unknown encoding name gives no codec, and the text is then written in the ANSI
    // code page. The declared name follows the same choice, because the XML header must name the
    // encoding that the bytes really have.
    QTextCodec* codec = Encoding.isEmpty() ? nullptr : QTextCodec::codecForName(Encoding.toLatin1());
    const QString declared = codec ? Encoding : QString::fromLatin1(AnsiCodePage());
    QStringList lines;
    lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(XmlEscape(declared));
    lines << QStringLiteral("<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\"")
          << QStringLiteral("\txmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\"")
          << QStringLiteral("\txmlns:rs=\"urn:schemas-microsoft-com:rowset\"")
          << QStringLiteral("\txmlns:z=\"#RowsetSchema\">");
    lines << QStringLiteral("<s:Schema id=\"RowsetSchema\">") << QStringLiteral("<s:ElementType name=\"row\" content=\"eltOnly\">");
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TZrField& f = *ds.Fields(i);
        const QString name = XmlEscape(f.FieldName);
        lines << QStringLiteral("<s:AttributeType name=\"%1\" rs:number=\"%2\"").arg(name).arg(i);
        lines << QStringLiteral("\trs:basetable=\"%1\" rs:basecolumn=\"%2\" rs:maybenull=\"true\">").arg(XmlEscape(Origin), name);
        // Builds the datatype line of a type with a fixed width from its name, length in bytes and
        // number of digits: "int", 4, 10 for a 32-bit integer.
        auto fixed = [](const char* type, int length, int precision) {
            return QStringLiteral("<s:datatype dt:type=\"%1\" dt:maxLength=\"%2\" rs:precision=\"%3\" rs:fixedlength=\"true\"/>")
                .arg(QLatin1String(type)).arg(length).arg(precision);
        };
        // Stays empty for the types without a case below, and their AttributeType is then written
        // without a datatype line.
        QString type;
        switch (f.DataType) {
        case TFieldType::ftString:
            type = QStringLiteral("<s:datatype dt:type=\"string\" dt:maxLength=\"%1\"/>").arg(f.Size);
            break;
        case TFieldType::ftSmallint: type = fixed("i2", 2, 5); break;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc: type = fixed("int", 4, 10); break;
        case TFieldType::ftWord: type = fixed("ui2", 2, 5); break;
        case TFieldType::ftBoolean: type = QStringLiteral("<s:datatype dt:type=\"boolean\"/>"); break;
        case TFieldType::ftFloat: type = fixed("float", 8, 19); break;
        case TFieldType::ftCurrency:
            type = QStringLiteral("<s:datatype dt:type=\"i8\" rs:dbtype=\"currency\" dt:maxLength=\"8\" rs:precision=\"19\" rs:fixedlength=\"true\"/>");
            break;
        case TFieldType::ftDate: type = QStringLiteral("<s:datatype dt:type=\"date\"/>"); break;
        case TFieldType::ftTime: type = QStringLiteral("<s:datatype dt:type=\"time.iso8601\"/>"); break;
        case TFieldType::ftDateTime: type = QStringLiteral("<s:datatype dt:type=\"datetime.iso8601\"/>"); break;
        default: break;
        }
        if (!type.isEmpty())
            lines << type;
        lines << QStringLiteral("</s:AttributeType>");
    }
    lines << QStringLiteral("</s:ElementType>") << QStringLiteral("</s:Schema>") << QStringLiteral("<rs:data>");
    // The rows carry only the plain fields, although the schema above lists every field of the
    // data set.
    const auto fields = PlainFields(ds);
    const int count = ds.RecordCount();
    for (int index = 0; !ds.Eof(); ds.Next(), ++index) {
        QString row = QStringLiteral("<z:row");
        for (const TZrField* f : fields)
            row += QLatin1Char(' ') + f->FieldName + QStringLiteral("=\"") + XmlEscape(ExportText(*f)) + QLatin1Char('"');
        lines << row + QStringLiteral("/>");
        // The index is still zero-based here, hence the added 100: with 4 records the first one
        // gives 100 / 4 = 25 and the last 400 / 4 = 100.
        if (count > 0)
            Progress(int(std::lround(double(index * 100 + 100) / count)));
    }
    lines << QStringLiteral("</rs:data>") << QStringLiteral("</xml>");
    const QString text = lines.join(Crlf) + Crlf;
    // The conversion must match the declared encoding: the codec when one was found, else the ANSI
    // code page.
    return codec ? codec->fromUnicode(text) : StringToAnsi(text);
}

void TVolgaXMLConverter::XMLToFile(const QString& fileName)
{
    // Without a data set or a file name nothing is written and no error is raised.
    if (!Dataset() || fileName.isEmpty())
        return;
    WriteWhole(fileName, Build());
}

void TVolgaXMLConverter::XMLToStream(QIODevice* stream)
{
    if (!Dataset() || !stream)
        return;
    stream->write(Build());
}

// ---------------------------------------------------------------- dBASE III

int AnsiCodePageNumber()
{
    // Takes the number out of a code page name: "windows-1251" gives 1251. A name without a known
    // prefix, such as "utf-8", or without a plain number after it gives 0.
    const QString name = QString::fromLatin1(AnsiCodePage()).toLower();
    for (const char* prefix : {"windows-", "cp", "ibm "})
        if (name.startsWith(QLatin1String(prefix))) {
            bool ok = false;
            const int n = name.mid(int(qstrlen(prefix))).toInt(&ok);
            return ok ? n : 0;
        }
    return 0;
}

// The system has no OEM code page; the one the platform pairs with the ANSI code page.
int OemCodePageFor(int ansiCodePage)
{
    // For the last group one code page serves as both ANSI and OEM. Any number not listed,
    // including the 0 of an unrecognised name, gives 437.
    switch (ansiCodePage) {
    case 1250: return 852;
    case 1251: return 866;
    case 1252: return 850;
    case 1253: return 737;
    case 1254: return 857;
    case 1255: return 862;
    case 1256: return 720;
    case 1257: return 775;
    case 874:
    case 932:
    case 936:
    case 949:
    case 950: return ansiCodePage;
    default: return 437;
    }
}

// The value for the header byte that tells a reader the code page of the texts. One code page has
// different values for the two kinds: 850 gives 25 as OEM and 57 as ANSI. An unlisted code page
// gives 0.
int DbfLanguageDriver(bool toOEM, int cp)
{
    if (toOEM) {
        switch (cp) {
        case 437:
        case 850: return 25;
        case 737: return 134;
        case 852: return 34;
        case 857:
        case 860: return 136;
        case 862: return 133;
        case 863: return 28;
        case 865: return 23;
        case 866: return 38;
        case 867: return 32;
        case 868: return 142;
        case 874: return 80;
        case 932: return 19;
        case 936: return 77;
        case 949: return 78;
        case 950: return 79;
        default: return 0;
        }
    }
    switch (cp) {
    case 437: return 27;
    case 592: return 101;
    case 737: return 105;
    case 850: return 57;
    case 852: return 104;
    case 857: return 110;
    case 861: return 59;
    case 862: return 107;
    case 865: return 4;
    case 866: return 103;
    case 867: return 123;
    case 868: return 113;
    case 874: return 72;
    case 932: return 3;
    case 936: return 69;
    case 949: return 70;
    case 950: return 71;
    case 1250: return 127;
    case 1251: return 126;
    case 1252: return 87;
    case 1253: return 128;
    case 1254: return 131;
    case 1255: return 117;
    case 1256: return 116;
    default: return 0;
    }
}

QByteArray TVolgaDBFConverter::Build()
{
    if (!Prepare())
        return QByteArray();
    TVolgaDataset& ds = *Dataset();
    const int ansi = AnsiCodePageNumber();
    // Without a codec for the OEM code page the texts stay in the ANSI one, and the header says so.
    QTextCodec* oem = ToOEM ? CodecForNumber(OemCodePageFor(ansi)) : nullptr;
    // Both the text conversion and the language byte in the header depend on this one flag, so
    // they cannot disagree when the OEM codec is missing.
    const bool convert = oem != nullptr;
    auto text8 = [&](const QString& s) { return convert ? oem->fromUnicode(s) : StringToAnsi(s); };

    // Describes one output column. The same list gives the record length, the field descriptors
    // and the padding of the rows, so a changed width here carries through, except where a record
    // case below writes a fixed width of its own.
    struct TDbfField {
        TZrField* Field;
        char Type;
        int Length, Decimals;
    };
    std::vector<TDbfField> fields;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TZrField* f = ds.Fields(i);
        switch (f->DataType) {
        // A length must fit the single byte of the descriptor and cannot be 0: a size of 0 becomes
        // 1 and a size of 300 becomes 254.
        case TFieldType::ftString: fields.push_back({f, 'C', std::clamp(f->Size, 1, 254), 0}); break;
        case TFieldType::ftSmallint:
        case TFieldType::ftWord: fields.push_back({f, 'N', 5, 0}); break;
        case TFieldType::ftInteger:
        case TFieldType::ftAutoInc: fields.push_back({f, 'N', 10, 0}); break;
        case TFieldType::ftBoolean: fields.push_back({f, 'L', 1, 0}); break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency: fields.push_back({f, 'N', 16, 4}); break;
        case TFieldType::ftDate: fields.push_back({f, 'D', 8, 0}); break;
        case TFieldType::ftTime: fields.push_back({f, 'C', 8, 0}); break;
        case TFieldType::ftDateTime: fields.push_back({f, 'C', 19, 0}); break;
        case TFieldType::ftBlob:
        case TFieldType::ftGraphic: fields.push_back({f, 'P', 10, 0}); break;
        case TFieldType::ftMemo:
        case TFieldType::ftFmtMemo: fields.push_back({f, 'M', 10, 0}); break;
        default: fields.push_back({f, 'C', 10, 0}); break;
        }
    }
    const int count = ds.RecordCount();
    // Starts at 1 for the flag byte in front of each record. A text of 20 and an integer of 10
    // make 1 + 20 + 10 = 31.
    int recordLength = 1;
    for (const TDbfField& d : fields)
        recordLength += d.Length;
    // 32 bytes of file header, 32 for each field and 1 for the terminator: two fields make 97. The
    // records begin right after it.
    const int headerLength = 32 + 32 * int(fields.size()) + 1;

    // Filled with zeros, so that bytes not set below, such as the rest of a short field name, are
    // already right.
    QByteArray out(headerLength, '\0');
    const QDate today = QDate::currentDate();
    out[0] = 3;
    // The year is counted from 1900, so 2024 is stored as 124.
    out[1] = char(today.year() - 1900);
    out[2] = char(today.month());
    out[3] = char(today.day());
    // The count and both lengths are little-endian whatever the machine. The count is taken before
    // the walk, so the data set must not gain or lose records meanwhile.
    qToLittleEndian(uint32_t(count), out.data() + 4);
    qToLittleEndian(uint16_t(headerLength), out.data() + 8);
    qToLittleEndian(uint16_t(recordLength), out.data() + 10);
    out[29] = char(DbfLanguageDriver(convert, convert ? OemCodePageFor(ansi) : ansi));
    // Field offsets also skip the flag byte: with a text of 20 followed by an integer, they are 1
    // and 21.
    int offset = 1;
    for (size_t k = 0; k < fields.size(); ++k) {
        char* d = out.data() + 32 + 32 * int(k);
        // Cut twice on purpose: first to 10 characters, then to 10 bytes, as one character may
        // take more than one byte in the ANSI code page. The eleventh byte stays zero and ends the
        // name.
        const QByteArray name = StringToAnsi(fields[k].Field->FieldName.left(10)).left(10);
        std::copy(name.begin(), name.end(), d);
        d[11] = fields[k].Type;
        qToLittleEndian(uint32_t(offset), d + 12);
        d[16] = char(fields[k].Length);
        d[17] = char(fields[k].Decimals);
        d[18] = (fields[k].Type == 'M' || fields[k].Type == 'P') ? 4 : 0;
        offset += fields[k].Length;
    }
    out[headerLength - 1] = 0x0D;

    // Pads numbers on the left and, in the next helper, texts on the right; both also cut to the
    // width. Each field thus fills exactly its declared length, without which all later fields and
    // records would shift. For example "42" at width 5 becomes three blanks and 42.
    auto right = [](QByteArray v, int width) { return v.size() >= width ? v.left(width) : QByteArray(width - v.size(), ' ') + v; };
    auto left = [](QByteArray v, int width) { return v.size() >= width ? v.left(width) : v + QByteArray(width - v.size(), ' '); };
    // The day that a TDateTime of 0 stands for; it is written for a null date or date with time.
    const QDate dayZero(1899, 12, 30);
    int index = 0;
    for (; !ds.Eof(); ds.Next()) {
        // The blank is the dBASE flag for a record that is not deleted.
        QByteArray rec(1, ' ');
        for (const TDbfField& d : fields) {
            const TZrField& f = *d.Field;
            switch (f.DataType) {
            // Converted before padding, so the width counts bytes of the output code page, not
            // characters.
            case TFieldType::ftString: rec += left(text8(f.AsString().trimmed()), d.Length); break;
            case TFieldType::ftSmallint:
            case TFieldType::ftWord:
            case TFieldType::ftInteger:
            case TFieldType::ftAutoInc:
            case TFieldType::ftLargeint:
                // A null number becomes a field of blanks, which keeps it distinct from 0.
                rec += right(f.IsNull() ? QByteArray() : text8(QString::number(f.AsLargeInt())), d.Length);
                break;
            case TFieldType::ftBoolean: rec += text8(f.AsBoolean() ? QStringLiteral("T") : QStringLiteral("F")); break;
            case TFieldType::ftFloat:
            case TFieldType::ftCurrency:
                // Four decimals, as declared in the column list, and a point whatever the locale:
                // 1.5 becomes "1.5000" behind ten blanks.
                rec += right(f.IsNull() ? QByteArray() : QByteArray::number(f.AsFloat(), 'f', 4), d.Length);
                break;
            case TFieldType::ftDate: {
                const QDate date = f.IsNull() ? dayZero : DateTimeToQDate(f.AsDateTime());
                rec += left(date.toString(QStringLiteral("yyyyMMdd")).toLatin1(), 8);
                break;
            }
            case TFieldType::ftTime:
                rec +=
                    left(DateTimeToQDateTime(f.AsDateTime()).time().toString(QStringLiteral("hh:mm:ss")).toLatin1(), 8);
                break;
            case TFieldType::ftDateTime: {
                const QDateTime t = f.IsNull() ? QDateTime(dayZero, QTime(0, 0)) : DateTimeToQDateTime(f.AsDateTime());
                // The pattern always gives 19 characters for a four-digit year, the declared
                // length of the column.
                rec += left(t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toLatin1(), 19);
                break;
            }
            case TFieldType::ftBlob:
            case TFieldType::ftGraphic:
            case TFieldType::ftMemo:
            case TFieldType::ftFmtMemo: rec += QByteArray(10, ' '); break;  // no memo file
            default: rec += left(StringToAnsi(f.AsString()), d.Length); break;
            }
        }
        out += rec;
        ++index;
        if (count > 0)
            Progress(int(std::lround(index * 100.0 / count)));
    }
    // The end-of-file mark follows the last record; a file without records ends with its header.
    if (index > 0)
        out += char(0x1A);
    return out;
}

void TVolgaDBFConverter::DBFToFile(const QString& fileName)
{
    // A file name whose extension is not "dbf", in any case of letters, is passed over silently:
    // no file is made and no error raised.
    if (!Dataset() || QFileInfo(fileName).suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) != 0)
        return;
    WriteWhole(fileName, Build());
}

void TVolgaDBFConverter::DBFToStream(QIODevice* stream)
{
    if (!Dataset() || !stream)
        return;
    stream->write(Build());
}

// ---------------------------------------------------------------- workbook

void TVolgaXLSConverter::XLSToFile(const QString& fileName)
{
    // Prepare runs first, so the data set is opened and moved to its first record even when the
    // file name is empty.
    if (!Prepare() || fileName.isEmpty())
        return;
    TVolgaDataset& ds = *Dataset();
    // Progress goes in fixed steps by stage here, not by record as in the other writers.
    Progress(10);
    const auto fields = PlainFields(ds);
    // Column widths in characters, at least 8, which grow while the cells are made.
    std::vector<int> widths(fields.size(), 8);
    QString rows;
    auto textCell = [&](int row, size_t col, const QString& text, int style) {
        // Text counts up to 80 characters plus 2 for margin: 12 characters ask for a width of 14,
        // while 200 ask for 82, so one long text cannot stretch its column without limit.
        widths[col] = std::max(widths[col], int(std::min<qsizetype>(text.size(), 80)) + 2);
        return XlsxTextCell(row, int(col), text, style);
    };
    rows += QStringLiteral("<row r=\"1\">");
    for (size_t k = 0; k < fields.size(); ++k)
        rows += textCell(1, k, fields[k]->DisplayLabel, xsBold);
    rows += QStringLiteral("</row>");
    // Row 1 is the heading; the increment at the top of the loop puts the first record in row 2.
    int row = 1;
    for (; !ds.Eof(); ds.Next()) {
        ++row;
        rows += QStringLiteral("<row r=\"%1\">").arg(row);
        for (size_t k = 0; k < fields.size(); ++k) {
            const TZrField& f = *fields[k];
            // A null value gets no cell at all. The cells that follow stay in place because each
            // is built with its own row and column.
            if (f.IsNull())
                continue;
            auto number = [&](double v, int style) {
                const QString t = XlsxNumberText(v);
                widths[k] = std::max(widths[k], int(t.size()) + 2);
                return XlsxNumberCell(row, int(k), t, style);
            };
            switch (f.DataType) {
            case TFieldType::ftSmallint:
            case TFieldType::ftWord:
            case TFieldType::ftInteger:
            case TFieldType::ftAutoInc:
            case TFieldType::ftLargeint:
            case TFieldType::ftFloat:
            case TFieldType::ftCurrency: rows += number(f.AsFloat(), xsText); break;
            // Dates and times are stored as the plain number of their TDateTime; only the cell
            // style makes them show as a date or a time.
            case TFieldType::ftDate: rows += number(f.AsDateTime(), xsDate); break;
            case TFieldType::ftDateTime: rows += number(f.AsDateTime(), xsDateTime); break;
            case TFieldType::ftTime: rows += number(f.AsDateTime(), xsTime); break;
            case TFieldType::ftBoolean: rows += XlsxBoolCell(row, int(k), f.AsBoolean()); break;
            default: rows += textCell(row, k, f.AsString(), xsText); break;
            }
        }
        rows += QStringLiteral("</row>");
    }
    Progress(55);
    QString cols;
    // Made after the rows, since the widths are final only then, although the column list precedes
    // the rows in the sheet.
    for (size_t k = 0; k < widths.size(); ++k)
        cols += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" customWidth=\"1\"/>").arg(k + 1).arg(widths[k]);
    const QByteArray sheet = XlsxSheetHead(cols) + rows.toUtf8() + XlsxSheetTail();
    Progress(70);
    Progress(85);
    WriteXlsxPackage(fileName, XlsxSheetName(fileName), sheet);
    Progress(95);
    Progress(100);
}

// ---------------------------------------------------------------- data set writers

void TVolgaDataset::ExportToTxt(const QString& fileName, QChar delimiter)
{
    CheckOpen();
    // A pending edit is posted before the scope is created, so the posted values are exported and
    // the remembered RecNo is the one valid after posting.
    CheckBrowseMode();
    TExportScope scope(*this);
    const bool tab = delimiter == QLatin1Char('\t');
    // With TAB the values stay unquoted; a TAB or line break inside one becomes a blank so the lines keep their shape.
    auto put = [&](QString v) {
        // Any other delimiter needs quoting, so delimiters, quotes and line breaks inside a value
        // survive a later import.
        if (!tab)
            return QuoteDelimited(v);
        for (QChar& c : v)
            if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                c = QLatin1Char(' ');
        return v;
    };
    const auto fields = PlainFields(*this);
    QStringList line;
    for (const TZrField* f : fields)
        line << put(f->DisplayLabel);
    QString text = line.join(delimiter) + Crlf;
    const int count = RecordCount();
    int index = 0;
    for (First(); !Eof(); Next()) {
        line.clear();
        for (const TZrField* f : fields)
            line << put(ExportText(*f));
        text += line.join(delimiter) + Crlf;
        ++index;
        // Calls the handler directly for each record, without the check for a repeated percentage
        // that the converters have.
        if (OnCallback && count > 0)
            OnCallback(*this, int(std::lround(index * 100.0 / count)));
    }
    WriteWhole(fileName, StringToAnsi(text));
}

void TVolgaDataset::ExportToXML(const QString& fileName, const QString& encoding)
{
    CheckOpen();
    CheckBrowseMode();
    TExportScope scope(*this);
    TVolgaXMLConverter c;
    c.SetDataset(this);
    // Names the base table in the schema; "Table" stands in when the data set has no origin.
    c.Origin = Origin.isEmpty() ? QStringLiteral("Table") : Origin;
    c.Encoding = encoding;
    c.OnCallback = scope.Callback();
    c.XMLToFile(fileName);
}

void TVolgaDataset::ExportToDBF(const QString& fileName, bool toOEM)
{
    CheckOpen();
    CheckBrowseMode();
    TExportScope scope(*this);
    TVolgaDBFConverter c;
    c.SetDataset(this);
    c.ToOEM = toOEM;
    c.OnCallback = scope.Callback();
    // The extension rule of DBFToFile applies here too, so a name without ".dbf" writes nothing.
    c.DBFToFile(fileName);
}

void TVolgaDataset::ExportToExcel(const QString& fileName)
{
    CheckOpen();
    CheckBrowseMode();
    TExportScope scope(*this);
    TVolgaXLSConverter c;
    c.SetDataset(this);
    c.OnCallback = scope.Callback();
    c.XLSToFile(fileName);
}

// ---------------------------------------------------------------- import

void TVolgaTable::ImportFromTxt(const QString& fileName, QChar delimiter)
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Error opening file %1").arg(fileName));
    const QString text = AnsiToString(file.readAll());
    file.close();
    const bool tab = delimiter == QLatin1Char('\t');
    // Mirrors ExportToTxt: with TAB the values were written unquoted, so quotes and apostrophes
    // are plain characters; with any other delimiter both kinds of quoting are resolved.
    const std::vector<QStringList> records = ReadDelimitedRecords(text, delimiter, !tab, !tab);
    // Only an empty file gives no records; it returns before the table is checked or a pending
    // edit posted.
    if (records.empty())
        return;
    CheckOpen();
    CheckBrowseMode();
    const QStringList& header = records.front();

    // For each unique field the index of its column in the header, or -1 when the header lacks it.
    // Names are compared trimmed and without regard to case, and the first match counts.
    std::vector<int> uniqueColumns;
    QStringList uniqueNames;
    for (const QString& n : UniqueFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            uniqueNames << n.trimmed();
    for (const QString& u : uniqueNames) {
        int column = -1;
        for (int i = 0; i < header.size(); ++i)
            if (header[i].trimmed().compare(u, Qt::CaseInsensitive) == 0) {
                column = i;
                break;
            }
        uniqueColumns.push_back(column);
    }
    // Updates only when the last unique field has a column.
    const bool update = !uniqueColumns.empty() && uniqueColumns.back() >= 0;
    // Runs parallel to the header columns; null marks a column with no field of that name, whose
    // values are then skipped.
    std::vector<TZrField*> columnFields;
    for (const QString& h : header)
        columnFields.push_back(FindField(h.trimmed()));

    DisableControls();
    // Turns the controls on again in its destructor, so an exception in the loop does not leave
    // the bound views frozen.
    struct TEnable {
        TVolgaDataset* ds;
        ~TEnable() { ds->EnableControls(); }
    } enable{this};
    for (size_t r = 1; r < records.size(); ++r) {
        const QStringList& values = records[r];
        bool found = false;
        if (update) {
            QString key;
            // Builds the text FindTab expects, each value followed by a TAB: A7 and 3 give "A7",
            // TAB, "3", TAB. A missing column or a line that is too short adds an empty value,
            // which keeps the others in their places.
            for (int column : uniqueColumns)
                key += (column >= 0 ? values.value(column) : QString()) + QLatin1Char('\t');
            // Searches from the first record, because the position was moved by the previous line.
            // A hit makes the record current, which the Edit below relies on; rows added earlier
            // in this import can be found as well.
            found = FindTab(UniqueFieldNames, key, true);
        }
        found ? Edit() : Append();
        // Lines may be shorter or longer than the header: fields without a value are not touched,
        // and surplus values are ignored.
        for (size_t c = 0; c < columnFields.size() && int(c) < values.size(); ++c) {
            if (!columnFields[c])
                continue;
            try {
                // A value the field rejects with an EVolgaError does not stop the import; the line
                // goes on with its next column.
                columnFields[c]->SetAsString(values[int(c)]);
            } catch (const EVolgaError&) {
            }
        }
        // Each line is posted on its own. An exception from here ends the import, with the earlier
        // lines already posted.
        Post();
    }
}

}  // namespace Volga
