/*
 * Exports small in-memory tables to DBF, delimited text, XML, CSV and XLSX, then checks the
 * written bytes or reads the file back. DBF, XML and workbook output is compared with fixed
 * expected content, while text and CSV also go through their importers and must give the same rows
 * again. Those round trips share one record layout and one list of difficult strings, filled by
 * the helpers at the top. Each test writes into its own temporary directory, which goes away when
 * the test ends.
 */
#include "TablesTestSupport.h"
#include "Utils/core/Utils_Ansi.h"
#include "tables/VolgaCsv.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaExport.h"
#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zip.h>

using namespace Volga;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Awkward texts for the delimited formats.
const QStringList Awkward = {"plain", "a;b,c", "say \"hi\"", "line1\r\nline2", "  blanks  ", "'apostrophes'", "\"", "tab\there", ""};

// Run before Open at each use. The filled table and the tables that read its export back share
// this layout, so that Rows can compare them column by column.
void DeclareLog(TVolgaTable& t)
{
    t.FieldDefs = {{"Call", TFieldType::ftString, 40},  {"Nr", TFieldType::ftInteger, 0},
                   {"Freq", TFieldType::ftFloat, 0},    {"Use", TFieldType::ftBoolean, 0},
                   {"Day", TFieldType::ftDate, 0},      {"Tm", TFieldType::ftTime, 0},
                   {"Stamp", TFieldType::ftDateTime, 0}};
}

// An invalid day leaves both Day and Stamp unset, which gives a record with empty dates. The
// fields have to be set between Append, which starts the record, and Post, which stores it.
void AddLog(TVolgaTable& t, const QString& call, int nr, double freq, bool use, const QDate& day)
{
    t.Append();
    t.FieldByName("Call")->SetAsString(call);
    t.FieldByName("Nr")->SetAsInteger(nr);
    t.FieldByName("Freq")->SetAsFloat(freq);
    t.FieldByName("Use")->SetAsBoolean(use);
    if (day.isValid()) {
        t.FieldByName("Day")->SetValue(day);
        t.FieldByName("Stamp")->SetValue(QDateTime(day, QTime(13, 45, 10), Qt::UTC));
    }
    t.FieldByName("Tm")->SetValue(QTime(7, 8, 9));
    t.Post();
}

// Nr runs from -3 to 5 and so tells which text a record holds: the two-line text at index 3 has Nr
// 0. Index 2 gets no date, and index 0 falls on 2024-01-15. The nine decimals in Freq show up
// rounding on the way through a file.
void FillAwkward(TVolgaTable& t)
{
    DeclareLog(t);
    t.Open();
    for (int i = 0; i < Awkward.size(); ++i)
        AddLog(t, Awkward[i], i - 3, 14025.123456789 + i, i % 2 == 0, i == 2 ? QDate() : QDate(2024, 1, 15).addDays(i));
}

// Gives one string per record, in the table's current order, with the values joined by '|'. The
// walk leaves the cursor at the end.
QStringList Rows(TVolgaDataset& t)
{
    QStringList out;
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList row;
        for (int i = 0; i < t.FieldCount(); ++i)
            row << t.Fields(i)->Value().toString();
        out << row.join('|');
    }
    return out;
}

}  // namespace

TEST(TableExport, DbfHeaderDescriptorsAndRecords)
{
    QTemporaryDir dir;
    TVolgaTable t;
    t.FieldDefs = {{"Callsign_Long", TFieldType::ftString, 6},
                   {"Nr", TFieldType::ftInteger, 0},
                   {"Freq", TFieldType::ftFloat, 0},
                   {"Use", TFieldType::ftBoolean, 0},
                   {"Day", TFieldType::ftDate, 0},
                   {"Tm", TFieldType::ftTime, 0},
                   {"Stamp", TFieldType::ftDateTime, 0},
                   {"Notes", TFieldType::ftMemo, 0},
                   {"Band", TFieldType::ftSmallint, 0}};
    t.Open();
    t.Append();
    t.FieldByName("Callsign_Long")->SetAsString(QString::fromUtf8("ЖУК123456"));  // cut to 6
    t.FieldByName("Nr")->SetAsInteger(-42);
    t.FieldByName("Freq")->SetAsFloat(14025.5);
    t.FieldByName("Use")->SetAsBoolean(true);
    t.FieldByName("Day")->SetValue(QDate(2024, 3, 9));
    t.FieldByName("Tm")->SetValue(QTime(23, 5, 1));
    t.FieldByName("Stamp")->SetValue(QDateTime(QDate(2024, 3, 9), QTime(1, 2, 3), Qt::UTC));
    t.FieldByName("Notes")->SetAsString("memo text");
    t.FieldByName("Band")->SetAsInteger(20);
    t.Post();
    t.Append();  // empty values
    t.Post();
    const QString path = dir.filePath("log.DBF");
    t.ExportToDBF(dir.filePath("log.txt"));
    EXPECT_FALSE(QFile::exists(dir.filePath("log.txt")));
    t.ExportToDBF(path);
    const QByteArray b = ReadAll(path);

    // One deletion-flag byte plus the nine column widths makes 84. The header is 32 bytes, nine
    // descriptors of 32 and the 0x0D mark, together 321. Two records and the closing 0x1A bring
    // the file to 321 + 168 + 1 = 490 bytes.
    const int fields = 9, recordLength = 1 + 6 + 10 + 16 + 1 + 8 + 8 + 19 + 10 + 5, headerLength = 32 + 32 * fields + 1;
    ASSERT_EQ(b.size(), headerLength + 2 * recordLength + 1);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(b[0], 3);
    // The year is one byte counted from 1900, so 2024 is 124. From 2028 on the value passes 127,
    // and without the cast a signed char would read as negative.
    EXPECT_EQ(uint8_t(b[1]), today.year() - 1900);
    EXPECT_EQ(b[2], today.month());
    EXPECT_EQ(b[3], today.day());
    EXPECT_EQ(qFromLittleEndian<uint32_t>(b.constData() + 4), 2u);
    EXPECT_EQ(qFromLittleEndian<uint16_t>(b.constData() + 8), headerLength);
    EXPECT_EQ(qFromLittleEndian<uint16_t>(b.constData() + 10), recordLength);
    EXPECT_EQ(b.mid(12, 17), QByteArray(17, '\0'));
    EXPECT_EQ(uint8_t(b[29]), 38);  // OEM 866, the partner of windows-1251
    EXPECT_EQ(b.mid(30, 2), QByteArray(2, '\0'));
    // Offsets start at 1 because byte 0 of a record is the deletion flag, and each is the previous
    // offset plus the previous length: Freq at 17 with 16 bytes puts Use at 33. A name holds ten
    // characters and a closing zero, so Callsign_Long is cut to Callsign_L.
    struct Desc {
        const char* name;
        char type;
        int offset, length, decimals, flag;
    } descs[] = {{"Callsign_L", 'C', 1, 6, 0, 0},  {"Nr", 'N', 7, 10, 0, 0},     {"Freq", 'N', 17, 16, 4, 0},
                 {"Use", 'L', 33, 1, 0, 0},         {"Day", 'D', 34, 8, 0, 0},    {"Tm", 'C', 42, 8, 0, 0},
                 {"Stamp", 'C', 50, 19, 0, 0},      {"Notes", 'M', 69, 10, 0, 4}, {"Band", 'N', 79, 5, 0, 0}};
    for (int i = 0; i < fields; ++i) {
        const char* d = b.constData() + 32 + 32 * i;
        QByteArray name(11, '\0');
        name.replace(0, int(qstrlen(descs[i].name)), descs[i].name);
        EXPECT_EQ(QByteArray(d, 11), name) << i;
        EXPECT_EQ(d[11], descs[i].type) << i;
        EXPECT_EQ(qFromLittleEndian<uint32_t>(d + 12), uint32_t(descs[i].offset)) << i;
        EXPECT_EQ(d[16], descs[i].length) << i;
        EXPECT_EQ(d[17], descs[i].decimals) << i;
        EXPECT_EQ(d[18], descs[i].flag) << i;
        EXPECT_EQ(QByteArray(d + 19, 13), QByteArray(13, '\0')) << i;
    }
    EXPECT_EQ(b[headerLength - 1], 0x0D);
    const QByteArray first = b.mid(headerLength, recordLength);
    // The leading blank marks a record that is not deleted. The literal is split after 8A because
    // the hex escape would otherwise take in the digits 123. Numbers are right-aligned: -42 needs
    // seven blanks to fill 10 bytes, 14025.5000 needs six to fill 16. The memo column is expected
    // as ten blanks.
    const QByteArray expected = QByteArray(" ") + QByteArray("\x86\x93\x8A" "123", 6) + "       -42" + "      14025.5000" + "T" + "20240309"
                                + "23:05:01" + "09.03.2024 01:02:03" + QByteArray(10, ' ') + "   20";
    EXPECT_EQ(first, expected);
    const QByteArray second = b.mid(headerLength + recordLength, recordLength);
    EXPECT_EQ(second.mid(34, 8), "18991230");  // an empty date: the day 0
    // An unset boolean comes out as F and an unset number as 0, so a reader of the file cannot
    // tell them from real values.
    EXPECT_EQ(second.mid(33, 1), "F");
    EXPECT_EQ(second.mid(7, 10), "         0");
    EXPECT_EQ(second.mid(1, 6), QByteArray(6, ' '));
    EXPECT_EQ(b.back(), 0x1A);

    // Without OEM conversion: the ANSI bytes and the ANSI language driver.
    t.ExportToDBF(path, false);
    const QByteArray ansi = ReadAll(path);
    EXPECT_EQ(uint8_t(ansi[29]), 126);
    // Skips the deletion flag. The same three letters are now in their windows-1251 codes, where
    // the OEM export had 86 93 8A.
    EXPECT_EQ(ansi.mid(headerLength + 1, 3), QByteArray("\xC6\xD3\xCA"));
    // An empty data set: zero records and no end mark.
    t.EmptyTable();
    t.ExportToDBF(path);
    const QByteArray empty = ReadAll(path);
    EXPECT_EQ(empty.size(), headerLength);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(empty.constData() + 4), 0u);
    // The first argument selects the OEM or the ANSI code pages. A page without an entry gives 0,
    // not an error.
    EXPECT_EQ(DbfLanguageDriver(true, 850), 25);
    EXPECT_EQ(DbfLanguageDriver(false, 1252), 87);
    EXPECT_EQ(DbfLanguageDriver(false, 9999), 0);
}

TEST(TableExport, TextQuotingAndXml)
{
    QTemporaryDir dir;
    TVolgaTable t;
    t.FieldDefs = {
        {"Call", TFieldType::ftString, 30}, {"Nr", TFieldType::ftInteger, 0}, {"Pic", TFieldType::ftBlob, 0}};
    t.Origin = "Spots";
    t.Open();
    t.Append();
    t.FieldByName("Call")->SetAsString("A;B \"Q\" & <x>");
    t.FieldByName("Nr")->SetAsInteger(7);
    t.Post();
    t.Append();
    t.FieldByName("Call")->SetAsString("tab\tin");
    t.Post();
    // Puts the cursor on record 2, so that the RecNo check below can tell whether an export
    // restores the position.
    t.SetRecNo(2);
    // With a tab as delimiter nothing is quoted, so a tab inside a value must become a blank or it
    // would split the column. The unset Nr is written as 0, and the blob column is left out.
    t.ExportToTxt(dir.filePath("t.txt"), '\t');
    EXPECT_EQ(ReadAll(dir.filePath("t.txt")), "Call\tNr\r\nA;B \"Q\" & <x>\t7\r\ntab in\t0\r\n");
    // With ';' each value is quoted, headers and numbers too, and inner quotes are doubled. The
    // tab can then stay.
    t.ExportToTxt(dir.filePath("s.txt"), ';');
    EXPECT_EQ(ReadAll(dir.filePath("s.txt")), "\"Call\";\"Nr\"\r\n\"A;B \"\"Q\"\" & <x>\";\"7\"\r\n\"tab\tin\";\"0\"\r\n");
    EXPECT_EQ(t.RecNo(), 2);  // the position comes back

    std::vector<int> progress;
    t.OnCallback = [&](TVolgaDataset&, int p) { progress.push_back(p); };
    t.ExportToXML(dir.filePath("t.xml"), "windows-1252");
    EXPECT_EQ(progress, std::vector<int>({50, 100}));
    const QList<QByteArray> lines = ReadAll(dir.filePath("t.xml")).split('\n');
    ASSERT_GT(lines.size(), 20);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r");
    EXPECT_EQ(lines[1], "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\"\r");
    EXPECT_EQ(lines[4], "\txmlns:z=\"#RowsetSchema\">\r");
    EXPECT_EQ(lines[7], "<s:AttributeType name=\"Call\" rs:number=\"0\"\r");
    EXPECT_EQ(lines[8], "\trs:basetable=\"Spots\" rs:basecolumn=\"Call\" rs:maybenull=\"true\">\r");
    EXPECT_EQ(lines[9], "<s:datatype dt:type=\"string\" dt:maxLength=\"30\"/>\r");
    EXPECT_EQ(lines[13], "<s:datatype dt:type=\"int\" dt:maxLength=\"4\" rs:precision=\"10\" rs:fixedlength=\"true\"/>\r");
    EXPECT_EQ(lines[17], "</s:AttributeType>\r");  // a blob gets no data-type line
    EXPECT_EQ(lines[21], "<z:row Call=\"A;B &quot;Q&quot; &amp; &lt;x&gt;\" Nr=\"7\"/>\r");
    // An XML reader turns a literal tab in an attribute into a blank, so the tab has to be written
    // as a character reference.
    EXPECT_EQ(lines[22], "<z:row Call=\"tab&#9;in\" Nr=\"0\"/>\r");
    EXPECT_EQ(lines[24], "</xml>\r");

    // The declaration names the encoding of the bytes.
    t.Edit();
    t.FieldByName("Call")->SetAsString(QString::fromUtf8("Жук"));
    t.Post();
    t.ExportToXML(dir.filePath("u.xml"), "UTF-8");
    const QByteArray utf8 = ReadAll(dir.filePath("u.xml"));
    EXPECT_TRUE(utf8.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(utf8.contains("Call=\"\xD0\x96\xD1\x83\xD0\xBA\""));
    // An unknown encoding name does not fail the export: the declaration and the bytes both fall
    // back to the ANSI code page, here with windows-1251 codes.
    t.ExportToXML(dir.filePath("n.xml"), "no-such-code-page");
    const QByteArray fallback = ReadAll(dir.filePath("n.xml"));
    EXPECT_TRUE(fallback.startsWith("<?xml version=\"1.0\" encoding=\"" + AnsiCodePage() + "\"?>"));
    EXPECT_TRUE(fallback.contains("Call=\"\xC6\xF3\xEA\""));
}

TEST(TableExport, TextRoundTripAndUpdateByUniqueFields)
{
    QTemporaryDir dir;
    TVolgaTable source;
    FillAwkward(source);
    const QString path = dir.filePath("log.txt");
    source.ExportToTxt(path, ';');
    TVolgaTable back;
    DeclareLog(back);
    back.Open();
    back.ImportFromTxt(path, ';');
    // The importer has to read the quoted text with a line break as one value over two lines, and
    // keep the empty dates empty.
    EXPECT_EQ(Rows(back), Rows(source));

    // Update by the unique field: the matching record changes, a new one is appended.
    QFile f(dir.filePath("update.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The table has no field called Unknown, and the import must go on without it. The second row
    // uses apostrophes as quotes and stops after two of three columns.
    f.write("\"Call\";\"Nr\";\"Unknown\"\r\n\"plain\";\"100\";\"x\"\r\n'NEW1';\"5\"\r\n");
    f.close();
    back.UniqueFieldNames = "Call";
    back.ImportFromTxt(dir.filePath("update.txt"), ';');
    EXPECT_EQ(back.RecordCount(), Awkward.size() + 1);
    ASSERT_TRUE(back.Locate("Call", "plain"));
    EXPECT_EQ(back.FieldByName("Nr")->AsInteger(), 100);
    EXPECT_TRUE(back.Locate("Call", "NEW1"));
    EXPECT_EQ(ErrorOf([&] { back.ImportFromTxt(dir.filePath("missing.txt"), ';'); }), "Error opening file " + dir.filePath("missing.txt"));

    // TAB keeps every value on its line.
    source.ExportToTxt(path, '\t');
    TVolgaTable tabbed;
    DeclareLog(tabbed);
    tabbed.Open();
    tabbed.ImportFromTxt(path, '\t');
    ASSERT_EQ(tabbed.RecordCount(), source.RecordCount());
    // Looks for the number because the text has changed: Nr 0 is the two-line text. Its CR and LF
    // each became a blank, hence two blanks.
    ASSERT_TRUE(tabbed.Locate("Nr", 0));
    EXPECT_EQ(tabbed.FieldByName("Call")->AsString(), "line1  line2");
}

TEST(TableExport, CsvRoundTripWithAwkwardValues)
{
    QTemporaryDir dir;
    TVolgaTable source;
    FillAwkward(source);
    // The '.' case is the hardest, since the decimal point and both formats contain the delimiter.
    // With empty formats a date is written as a day number. Import gets the same formats as
    // export, or the texts could not be read back.
    struct Case {
        QChar delimiter;
        const char *dateFormat, *timeFormat;
    } cases[] = {{',', "YYYY-MM-DD", "hh:mm:ss"}, {';', "", ""}, {'.', "DD.MM.YYYY", "hh.mm.ss"}, {'\t', "", ""}};
    for (const Case& k : cases) {
        const QString path = dir.filePath("log.csv");
        ExportTableToCsv(source, path, k.delimiter, k.dateFormat, k.timeFormat, true);
        TVolgaTable back;
        DeclareLog(back);
        back.Open();
        ImportTableFromCsv(back, path, k.delimiter, k.dateFormat, k.timeFormat, true);
        EXPECT_EQ(Rows(back), Rows(source)) << QString(k.delimiter).toStdString();
    }
    // Numbers never collide with the delimiter; quoting only where needed.
    const QString path = dir.filePath("dot.csv");
    // The last argument controls the header line, so with false the file begins with the first
    // record. Freq is quoted because it contains the delimiter, and true is written as -1.
    ExportTableToCsv(source, path, '.', "", "", false);
    const QList<QByteArray> lines = ReadAll(path).split('\n');
    EXPECT_TRUE(lines[0].startsWith("plain.-3.\"14025.123456789\".-1.")) << lines[0].toStdString();
    ExportTableToCsv(source, path, ',', "", "", true);
    EXPECT_TRUE(ReadAll(path).startsWith("Call,Nr,Freq,Use,Day,Tm,Stamp\r\nplain,-3,14025.123456789,-1,45306,"));

    TVolgaTable other;
    other.FieldDefs = {{"Call", TFieldType::ftString, 10}};
    other.Open();
    // Call exists here but Nr does not, so the import fails on the second header column, before a
    // record has been stored.
    EXPECT_EQ(ErrorOf([&] { ImportTableFromCsv(other, path, ',', "", "", true); }), "Field 'Nr' not found");
    EXPECT_EQ(other.RecordCount(), 0);
}

TEST(TableExport, WorkbookIsAnOfficeOpenXmlZip)
{
    QTemporaryDir dir;
    TVolgaTable t;
    t.FieldDefs = {{"Call", TFieldType::ftString, 12},
                   {"Nr", TFieldType::ftInteger, 0},
                   {"Day", TFieldType::ftDate, 0},
                   {"Use", TFieldType::ftBoolean, 0},
                   {"Pic", TFieldType::ftBlob, 0}};
    t.Open();
    t.Append();
    t.FieldByName("Call")->SetAsString("R&D <1>");
    t.FieldByName("Nr")->SetAsInteger(12);
    t.FieldByName("Day")->SetValue(QDate(2024, 1, 1));
    t.FieldByName("Use")->SetAsBoolean(true);
    t.Post();
    const QString path = dir.filePath("log.xlsx");
    std::vector<int> progress;
    t.OnCallback = [&](TVolgaDataset&, int p) { progress.push_back(p); };
    t.ExportToExcel(path);
    EXPECT_EQ(progress, std::vector<int>({10, 55, 70, 85, 95, 100}));

    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    // Gives the unpacked content of one entry, or an empty array if the archive has no such entry,
    // which then fails the check on its text. It reads from the open archive, so the calls must
    // come before zip_close.
    auto part = [&](const char* name) {
        zip_stat_t st;
        if (zip_stat(zip, name, 0, &st) != 0)
            return QByteArray();
        QByteArray data(int(st.size), '\0');
        zip_file_t* f = zip_fopen(zip, name, 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        return data;
    };
    EXPECT_EQ(zip_get_num_entries(zip, 0), 6);
    const QByteArray types = part("[Content_Types].xml");
    EXPECT_TRUE(types.contains("PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\""));
    EXPECT_TRUE(part("_rels/.rels").contains("Target=\"xl/workbook.xml\""));
    EXPECT_TRUE(part("xl/_rels/workbook.xml.rels").contains("Target=\"worksheets/sheet1.xml\""));
    EXPECT_TRUE(part("xl/workbook.xml").contains("<sheet name=\"log\" sheetId=\"1\" r:id=\"rId1\"/>"));
    EXPECT_TRUE(part("xl/styles.xml").contains("<font><b/>"));
    const QByteArray sheet = part("xl/worksheets/sheet1.xml");
    zip_close(zip);
    // Texts sit inline in their cells, which is why the six entries include no shared-strings
    // part.
    EXPECT_TRUE(sheet.contains("<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Call</t></is></c>"));
    EXPECT_TRUE(sheet.contains("<c r=\"D1\" s=\"1\" t=\"inlineStr\">"));
    EXPECT_FALSE(sheet.contains("E1"));  // no blob column
    EXPECT_TRUE(sheet.contains("<c r=\"A2\" s=\"0\" t=\"inlineStr\"><is><t xml:space=\"preserve\">R&amp;D &lt;1&gt;</t></is></c>"));
    EXPECT_TRUE(sheet.contains("<c r=\"B2\" s=\"0\"><v>12</v></c>"));
    // A date is stored as a number: 2024-01-01 is day 45292 counted from 1899-12-30.
    EXPECT_TRUE(sheet.contains("<c r=\"C2\" s=\"2\"><v>45292</v></c>"));
    EXPECT_TRUE(sheet.contains("<c r=\"D2\" t=\"b\"><v>1</v></c>"));
}
