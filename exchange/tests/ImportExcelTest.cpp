#include "exchange/imports/ImportExcel.h"
#include "exchange/imports/ImportRecord.h"
#include "exchange/imports/XlsxReader.h"
#include "ImportTestSupport.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/StringGridZr.h"
#include <QComboBox>
#include <QSpinBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include <map>
#include <zip.h>

namespace {

// A workbook as a spreadsheet program writes it: the first sheet reached
// through the workbook's relationships (here not sheet1.xml), shared strings
// with a rich-text run, inline strings, a cached formula text, a row without
// cell references.
void WriteExcelFixture(const QString& fileName, const QByteArray& rows, bool date1904 = false)
{
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
        QByteArray(date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>") +
        "<sheets><sheet name=\"QSOs\" sheetId=\"1\" r:id=\"rId3\"/><sheet name=\"Other\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
        "</Relationships>";
    const QByteArray shared =
        "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\">"
        "<si><t>Date</t></si><si><r><t>DL1</t></r><r><rPr><b/></rPr><t>ABC</t></r><rPh><t>x</t></rPh></si>"
        "<si><t xml:space=\"preserve\">M&amp;üller </t></si></sst>";
    const QByteArray other = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                             "<row r=\"9\"><c r=\"A9\"><v>1</v></c></row></sheetData></worksheet>";
    const QByteArray sheet = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<dimension ref=\"A1:G4\"/><sheetData>" + rows + "</sheetData></worksheet>";
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    const std::pair<const char*, const QByteArray*> parts[] = {{"xl/workbook.xml", &workbook},
                                                               {"xl/_rels/workbook.xml.rels", &rels},
                                                               {"xl/sharedStrings.xml", &shared},
                                                               {"xl/worksheets/sheet1.xml", &other},
                                                               {"xl/worksheets/sheet2.xml", &sheet}};
    for (const auto& [name, bytes] : parts)
        zip_file_add(zip, name, zip_source_buffer(zip, bytes->constData(), zip_uint64_t(bytes->size()), 0), ZIP_FL_OVERWRITE);
    ASSERT_EQ(zip_close(zip), 0);
}

const QByteArray ExcelTitleRow = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>Time</t></is></c></row>";

// 2024-03-05 12:03 DL1ABC 14.025 CW, then a row without references, then a
// text date.
const QByteArray ExcelQSORows =
    "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45356</v></c><c r=\"B2\" s=\"2\"><v>0.50208333333333333</v></c>"
    "<c r=\"C2\" t=\"s\"><v>1</v></c><c r=\"D2\"><v>14.025</v></c><c r=\"E2\" t=\"inlineStr\"><is><t>CW</t></is></c>"
    "<c r=\"F2\" t=\"s\"><v>2</v></c><c r=\"G2\" t=\"str\"><f>UPPER(\"hans\")</f><v>HANS</v></c></row>"
    "<row><c><v>45357.75</v></c><c><v>45357.75</v></c><c t=\"inlineStr\"><is><t>K1ABC</t></is></c><c><v>7.01</v></c>"
    "<c t=\"inlineStr\"><is><t>SSB</t></is></c></row>"
    "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>2024-03-07</t></is></c><c r=\"B4\"><v>0.99999999</v></c>"
    "<c r=\"C4\" t=\"inlineStr\"><is><t>JA1ABC</t></is></c><c r=\"D4\"><v>21.0</v></c><c r=\"E4\" t=\"b\"><v>1</v></c></row>";

}  // namespace

namespace {

// Every row with a value, by row number.
}  // namespace

TEST(XlsxReader, FirstSheetCellsAndSerialNumbers)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("log.xlsx");
    WriteExcelFixture(file, ExcelTitleRow + ExcelQSORows);
    TXlsxReader reader;
    QString error;
    ASSERT_TRUE(reader.Open(file, error)) << error.toStdString();
    auto rows = ReadAllRows(reader);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.rbegin()->first, 4);
    EXPECT_EQ(rows[2].LastColumn(), 7);
    EXPECT_EQ(TXlsxReader::CellText(rows[1].Cell(1)), "Date");
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(3)), "DL1ABC");
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(4)), "14.025");
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(6)), QString::fromUtf8("M&üller "));
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(7)), "HANS");
    EXPECT_EQ(TXlsxReader::CellText(rows[3].Cell(3)), "K1ABC");
    EXPECT_EQ(TXlsxReader::CellText(rows[4].Cell(4)), "21");
    EXPECT_EQ(TXlsxReader::CellText(rows[4].Cell(5)), "TRUE");
    EXPECT_EQ(rows[4].Cell(99).Kind, TXlsxCell::kEmpty);
    EXPECT_EQ(rows.count(9), 0u);  // the other sheet is not read

    struct Case { double serial; const char* date; const char* time; };
    const Case cases[] = {{1, "19000101", "0000"},        {59, "19000228", "0000"},
                          {61, "19000301", "0000"},       {45356.50208333333, "20240305", "1203"},
                          {45356.541666666664, "20240305", "1300"},  // 13:00 stored a hair below
                          {45356.999999999, "20240305", "2359"}, {45357.75, "20240306", "1800"}};
    for (const Case& c : cases) {
        EXPECT_EQ(reader.SerialToDate(c.serial), c.date) << c.serial;
        EXPECT_EQ(TXlsxReader::SerialToTime(c.serial), c.time) << c.serial;
    }
    WriteExcelFixture(file, ExcelTitleRow, true);
    ASSERT_TRUE(reader.Open(file, error));
    EXPECT_TRUE(reader.Date1904());
    EXPECT_EQ(reader.SerialToDate(43894), "20240305");

    QFile junk(dir.filePath("junk.xlsx"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip");
    junk.close();
    EXPECT_FALSE(reader.Open(junk.fileName(), error));
    EXPECT_FALSE(error.isEmpty());

    // An old binary workbook, whatever its name says.
    QFile xls(dir.filePath("old.xlsx"));
    ASSERT_TRUE(xls.open(QIODevice::WriteOnly));
    xls.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    xls.close();
    EXPECT_FALSE(reader.Open(xls.fileName(), error));
    EXPECT_TRUE(error.contains("save it as .xlsx")) << error.toStdString();
}

TEST(XlsxReader, WorkbookOfASpreadsheetLibrary)
{
    QTemporaryDir dir;
    // openpyxl writes shared strings, real date and time cells in their own
    // number formats, and its own relationship ids.
    const QString book = dir.filePath("openpyxl.xlsx");
    const QString script =
        "import datetime, openpyxl, sys\n"
        "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Log'\n"
        "ws.append(['Date', 'Time', 'Call', 'Freq', 'Name'])\n"
        "ws.append([datetime.date(2024, 3, 5), datetime.time(13, 0), 'DL1ABC', 14.025, 'J\\u00f6rg'])\n"
        "ws['A2'].number_format = 'DD.MM.YYYY'; ws['B2'].number_format = 'h:mm AM/PM'\n"
        "ws.append([datetime.datetime(2024, 3, 6, 23, 59), datetime.datetime(2024, 3, 6, 23, 59), 'K1ABC', 7, None])\n"
        "wb.create_sheet('Second')['A1'] = 'not read'\n"
        "wb.save(sys.argv[1])\n";
    QProcess python;
    python.start(QStringLiteral(KAVRO_DEBIAN_PYTHON), {"-c", script, book});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    TXlsxReader reader;
    QString error;
    ASSERT_TRUE(reader.Open(book, error)) << error.toStdString();
    auto rows = ReadAllRows(reader);
    ASSERT_EQ(rows.size(), 3u);
    double serial = 0;
    ASSERT_TRUE(reader.CellDateTime(rows[2].Cell(1), serial));
    EXPECT_EQ(reader.SerialToDate(serial), "20240305");
    ASSERT_TRUE(reader.CellDateTime(rows[2].Cell(2), serial));
    EXPECT_EQ(TXlsxReader::SerialToTime(serial), "1300");
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(3)), "DL1ABC");
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(5)), QString::fromUtf8("Jörg"));
    ASSERT_TRUE(reader.CellDateTime(rows[3].Cell(2), serial));
    EXPECT_EQ(reader.SerialToDate(serial), "20240306");
    EXPECT_EQ(TXlsxReader::SerialToTime(serial), "2359");

    // A sheet far larger than one read of the zip entry streams to its end.
    const QString big = dir.filePath("big.xlsx");
    QProcess bigPython;
    bigPython.start(QStringLiteral(KAVRO_DEBIAN_PYTHON),
                    {"-c",
                     "import openpyxl, sys\n"
                     "wb = openpyxl.Workbook(); ws = wb.active\n"
                     "ws.append(['Call', 'Name'])\n"
                     "for i in range(20000): ws.append(['K%d' % i, 'Name of station %d' % i])\n"
                     "wb.save(sys.argv[1])\n",
                     big});
    ASSERT_TRUE(bigPython.waitForFinished(60000));
    ASSERT_EQ(bigPython.exitCode(), 0) << bigPython.readAllStandardError().toStdString();
    ASSERT_TRUE(reader.Open(big, error)) << error.toStdString();
    int count = 0, lastRow = 0;
    QString lastCall;
    ASSERT_TRUE(reader.ReadRows([&](int row, const TXlsxRow& cells, int) {
        ++count;
        lastRow = row;
        lastCall = TXlsxReader::CellText(cells.Cell(1));
        return true;
    }, error)) << error.toStdString();
    EXPECT_EQ(count, 20001);
    EXPECT_EQ(lastRow, 20001);
    EXPECT_EQ(lastCall, "K19999");
    ASSERT_TRUE(reader.Open(book, error));
    rows = ReadAllRows(reader);
    ASSERT_TRUE(reader.CellDateTime(rows[3].Cell(2), serial));
    EXPECT_EQ(reader.SerialToDate(serial), "20240306");
    EXPECT_EQ(TXlsxReader::SerialToTime(serial), "2359");
    EXPECT_EQ(TXlsxReader::CellText(rows[3].Cell(4)), "7");
}

// A row holds the cells the file gives, wherever they stand: one in the
// last column, cells out of column order, a column given twice (the last
// value wins), cells without references after one with.
TEST(XlsxReader, CellsInAnyColumnAndOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("columns.xlsx");
    WriteExcelFixture(file, "<row r=\"1\"><c r=\"XFD1\"><v>16384</v></c></row>"
                            "<row r=\"2\"><c r=\"XFD2\"><v>1</v></c><c r=\"A2\"><v>2</v></c><c r=\"C2\"><v>3</v></c>"
                            "<c r=\"A2\"><v>4</v></c><c><v>5</v></c><c r=\"XFE2\"><v>6</v></c></row>"
                            "<row r=\"3\"><c r=\"B3\"><v>7</v></c><c><v>8</v></c><c><v>9</v></c></row>");
    TXlsxReader reader;
    QString error;
    ASSERT_TRUE(reader.Open(file, error)) << error.toStdString();
    auto rows = ReadAllRows(reader);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].LastColumn(), 16384);
    EXPECT_EQ(TXlsxReader::CellText(rows[1].Cell(16384)), "16384");
    EXPECT_EQ(rows[1].Cell(1).Kind, TXlsxCell::kEmpty);
    EXPECT_EQ(rows[2].LastColumn(), 16384);  // XFE is no column of a sheet
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(16384)), "1");
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(1)), "4");
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(2)), "5");  // the one after A
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(3)), "3");
    EXPECT_EQ(rows[2].Cell(4).Kind, TXlsxCell::kEmpty);
    EXPECT_EQ(TXlsxReader::CellText(rows[3].Cell(2)), "7");
    EXPECT_EQ(TXlsxReader::CellText(rows[3].Cell(4)), "9");
    EXPECT_EQ(rows[3].LastColumn(), 4);
    // A row holds the cells the file gives, not every column up to its last.
    EXPECT_EQ(rows[1].CellsHeld(), 1);
    EXPECT_EQ(rows[2].CellsHeld(), 4);  // XFD, A (set twice), B, C
    EXPECT_EQ(rows[3].CellsHeld(), 3);

    TXlsxRow set;  // the same rules for a row filled by hand
    set.Set(5, {TXlsxCell::kNumber, 1, {}});
    set.Set(2, {TXlsxCell::kNumber, 2, {}});
    set.Set(5, {TXlsxCell::kNumber, 3, {}});
    EXPECT_EQ(set.Cell(5).Number, 3);
    set.Order();
    EXPECT_EQ(set.Cell(5).Number, 3);
    EXPECT_EQ(set.Cell(2).Number, 2);
    EXPECT_EQ(set.LastColumn(), 5);
}

// The cells of the sheet are bounded: one past the bound and the workbook
// is refused as too large, whatever rows or columns hold them.
TEST(XlsxReader, CellsBeyondTheBoundAreRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("cells.xlsx");
    QByteArray rows;
    for (int r = 1; r <= 5; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>1</v></c><c r=\"XFD" +
                QByteArray::number(r) + "\"/></row>";  // the empty cell counts too
    WriteExcelFixture(file, rows);
    for (const auto& [limit, readable] : {std::pair{qint64(10), true}, std::pair{qint64(9), false}}) {
        TXlsxReader reader;
        reader.SetCellLimit(limit);
        QString error;
        ASSERT_TRUE(reader.Open(file, error)) << error.toStdString();
        EXPECT_EQ(reader.ReadRows([](int, const TXlsxRow&, int) { return true; }, error), readable) << limit;
        if (!readable) {
            EXPECT_EQ(error, file + QStringLiteral(": xl/worksheets/sheet2.xml: the workbook is too large: its first "
                                                   "worksheet holds more cells than the import reads (at most 9)"));
        }
    }
    EXPECT_EQ(TXlsxReader::MaxSheetCells, 16777216);
}

// Row numbers belong to 1..1048576, the format's last row: a sheet that
// names or implies one beyond is refused, never wrapped.
TEST(XlsxReader, RowNumbersOutsideTheSheetAreRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("rows.xlsx");
    struct Case {
        const char* rows;
        bool readable;
    };
    const Case cases[] = {
        {"<row r=\"1048576\"><c><v>1</v></c></row>", true},
        {"<row r=\"1048575\"><c><v>1</v></c></row><row><c><v>2</v></c></row>", true},
        {"<row r=\"1048577\"><c><v>1</v></c></row>", false},
        {"<row r=\"0\"><c><v>1</v></c></row>", false},
        {"<row r=\"99999999999999999999\"><c><v>1</v></c></row>", false},
        {"<row r=\"1048576\"><c><v>1</v></c></row><row><c><v>2</v></c></row>", false},
        {"<row r=\"2147483647\"><c><v>1</v></c></row><row><c><v>2</v></c></row>", false},
    };
    for (const Case& c : cases) {
        WriteExcelFixture(file, c.rows);
        TXlsxReader reader;
        QString error;
        ASSERT_TRUE(reader.Open(file, error)) << error.toStdString();
        std::vector<int> seen;
        const bool read = reader.ReadRows([&](int row, const TXlsxRow&, int) {
            seen.push_back(row);
            return true;
        }, error);
        EXPECT_EQ(read, c.readable) << c.rows;
        for (int row : seen)
            EXPECT_TRUE(row >= 1 && row <= TXlsxReader::MaxRows) << c.rows << ": row " << row;
        if (!c.readable) {
            EXPECT_TRUE(error.contains("1048576")) << error.toStdString();
        }
    }
}

// A date or time cell holding a number that is no date gives no text.
TEST(XlsxReader, SerialNumbersThatAreNoDates)
{
    const TXlsxReader reader;
    const double inf = std::numeric_limits<double>::infinity();
    for (double serial : {1e308, -1e308, 1e15, -1e15, 2958466.0, -693595.0, inf, -inf, std::nan("")}) {
        EXPECT_EQ(reader.SerialToDate(serial), QString()) << serial;
        if (!std::isfinite(serial)) {
            EXPECT_EQ(TXlsxReader::SerialToTime(serial), QString()) << serial;
        }
    }
    EXPECT_EQ(reader.SerialToDate(2958465.5), "99991231");
    EXPECT_EQ(reader.SerialToDate(-693594), "00010101");  // before serial 61 counted from 1899-12-31
}

namespace {

// A workbook whose shared-string part is `head`, `unit` `count` times and
// `tail`, streamed into the zip by Python, so that a part of some hundred
// megabytes costs the test no memory.
void WriteSharedStringsWorkbook(const QString& fileName, const QByteArray& head, const QByteArray& unit, qint64 count,
                                const QByteArray& tail)
{
    const char* script =
        "import sys, zipfile\n"
        "path, head, unit, count, tail = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode(), int(sys.argv[4]), sys.argv[5].encode()\n"
        "ns = b'xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"'\n"
        "with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('xl/workbook.xml', b'<workbook ' + ns + b'><sheets><sheet name=\"S\" sheetId=\"1\"/></sheets></workbook>')\n"
        "    z.writestr('xl/worksheets/sheet1.xml', b'<worksheet ' + ns + b'><sheetData><row r=\"1\"><c t=\"s\"><v>0</v></c></row></sheetData></worksheet>')\n"
        "    with z.open('xl/sharedStrings.xml', 'w') as f:\n"
        "        f.write(head)\n"
        "        block = unit * 65536\n"
        "        for i in range(count // 65536): f.write(block)\n"
        "        f.write(unit * (count % 65536))\n"
        "        f.write(tail)\n";
    QProcess python;
    python.start(QStringLiteral(KAVRO_DEBIAN_PYTHON), {"-c", script, fileName, QString::fromLatin1(head),
                                                      QString::fromLatin1(unit), QString::number(count), QString::fromLatin1(tail)});
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
}

const QByteArray kSstHead = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";

}  // namespace

// The shared strings are capped by their number and their text, not only
// by the part's size: past either cap the workbook is refused by name.
TEST(XlsxReader, SharedStringsBeyondTheCapsAreRefused)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("shared.xlsx");
    TXlsxReader reader;
    QString error;
    bool opened = true;
    const auto refused = [&](const char* what) {
        EXPECT_FALSE(opened) << what;
        EXPECT_TRUE(error.contains("xl/sharedStrings.xml") && error.contains("more shared strings")) << error.toStdString();
    };

    // 50 million empty strings in a 355 kB file: refused at the cap, with the
    // memory of the cap and no more.
    WriteSharedStringsWorkbook(file, kSstHead, "<si/>", 50000000, "</sst>");
    EXPECT_LT(QFileInfo(file).size(), 1 << 20);
    const int64_t growth = PeakResidentGrowthKiB([&] { opened = reader.Open(file, error); });
    refused("50 million");
    if (ResidentMemoryMeasurable) {
        EXPECT_LT(growth, int64_t(TXlsxReader::MaxSharedStrings) * int64_t(sizeof(QString)) * 2 / 1024 + 8 * 1024)
            << "peak grew by " << growth << " KiB";
    }

    // Much text, in many strings or in one: refused at the text cap; the one
    // string before the XML reader holds it whole.
    const struct {
        QByteArray head, unit, tail;
        qint64 count;
    } texts[] = {{kSstHead, "<si><t>" + QByteArray(64, 'x') + "</t></si>", "</sst>", TXlsxReader::MaxSharedText / 64 + 1},
                 {kSstHead + "<si><t>", QByteArray(16, 'x'), "</t></si></sst>", TXlsxReader::MaxSharedText / 16 + 1}};
    for (const auto& t : texts) {
        WriteSharedStringsWorkbook(file, t.head, t.unit, t.count, t.tail);
        const int64_t textGrowth = PeakResidentGrowthKiB([&] { opened = reader.Open(file, error); });
        refused(t.unit.constData());
        if (ResidentMemoryMeasurable) {
            EXPECT_LT(textGrowth, TXlsxReader::MaxSharedText * 2 * 2 / 1024 + 8 * 1024) << "peak grew by " << textGrowth << " KiB";
        }
    }

    // As many strings as the cap allows, one as long as a cell holds: read.
    const QByteArray longest(32767, 'x');
    WriteSharedStringsWorkbook(file, kSstHead + "<si><t>K1ABC</t></si><si><t>" + longest + "</t></si>", "<si/>",
                               TXlsxReader::MaxSharedStrings - 2, "</sst>");
    ASSERT_TRUE(reader.Open(file, error)) << error.toStdString();
    const auto rows = ReadAllRows(reader);
    ASSERT_EQ(rows.count(1), 1u);
    EXPECT_EQ(TXlsxReader::CellText(rows.at(1).Cell(1)), "K1ABC");

    // One string more: refused.
    WriteSharedStringsWorkbook(file, kSstHead, "<si/>", TXlsxReader::MaxSharedStrings + 1, "</sst>");
    opened = reader.Open(file, error);
    refused("one more");
}

namespace {

struct ImportExcelRun : TImportTestLog {
    QString Mapping(const QByteArray& lines) { return WriteImportFile("ConfigSaveToExcel.txt", lines); }
    std::vector<TConvertFromExcelFields> Load(const QByteArray& lines)
    {
        std::vector<TConvertFromExcelFields> mapping;
        QString error;
        EXPECT_TRUE(LoadExcelMapping(Mapping(lines), mapping, error)) << error.toStdString();
        return mapping;
    }
    TImportWindowState State;
};

}  // namespace

TEST_F(ImportExcelRun, MappedColumnsOfEveryRowAfterTheTitles)
{
    const QString book = Log->Dir.filePath("log.xlsx");
    WriteExcelFixture(book, ExcelTitleRow + ExcelQSORows);
    const auto mapping = Load("DateQSO;1\r\nTimeQSO;2\r\nCall;3\r\nFreq;4\r\nMode;5\r\nName;6\r\nName;7\r\nNoSuchField;3\r\n\r\n");
    const TImportOutcome o = ImportFromExcel(*Log->Module, book, mapping, State);
    EXPECT_FALSE(o.RolledBack) << o.Reason.toStdString();
    EXPECT_EQ(State.TotalRecords, 3);
    EXPECT_EQ(State.AddRecords, 3);
    EXPECT_EQ(Log->Rows("Call='DL1ABC' AND Mode='CW' AND BandADIF='20M' AND Name='HANS' AND "
                        "abs(TimeQSO - (12*60+3)/1440.0) < 1e-6 AND strftime('%Y%m%d', DateQSO + 2415018.5) = '20240305'"),
              1);
    EXPECT_EQ(Log->Rows("Call='K1ABC' AND Mode='SSB' AND abs(TimeQSO - 0.75) < 1e-6"), 1);
    EXPECT_EQ(Log->Rows("Call='JA1ABC' AND BandADIF='15M' AND abs(TimeQSO - (23*60+59)/1440.0) < 1e-6"), 1);
}

// The Excel import of a workbook whose rows each hold a cell in the last
// column (tests/data/last_column_workbook.py): its work follows the cells
// the file holds. Each row was widened to 16,384 cells: a minute for these
// 150,000 rows (five for a full sheet of them), against a second or two now;
// the run is aborted after 20 s.
TEST_F(ImportExcelRun, RowsWithACellInTheLastColumnCostWhatTheyHold)
{
    const QString book = Log->Dir.filePath("last_column.xlsx");
    QProcess python;
    python.start(QStringLiteral(KAVRO_DEBIAN_PYTHON),
                 {QStringLiteral(KAVRO_TEST_DATA "/last_column_workbook.py"), book, QStringLiteral("20000")});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    // Each row is held as the cells it has (CellsInAnyColumnAndOrder): the
    // import of rows reaching the last column reads them all and stores the
    // QSOs among them with the name from that column.
    const TImportOutcome o =
        ImportFromExcel(*Log->Module, book, Load("DateQSO;1\r\nTimeQSO;2\r\nCall;3\r\nName;16384\r\n"), State);
    EXPECT_FALSE(o.RolledBack) << o.Reason.toStdString();
    EXPECT_EQ(State.TotalRecords, 20000);
    EXPECT_EQ(State.AddRecords, 3);
    EXPECT_EQ(State.BadRecords, 20000 - 3);  // no date
    EXPECT_EQ(Log->Rows("Call='DL1ABC' AND Name='Hans'"), 1);
    EXPECT_EQ(Log->Rows("Call='JA1XYZ' AND Name='Taro' AND abs(TimeQSO - (12*60+5)/1440.0) < 1e-6"), 1);
}

TEST_F(ImportExcelRun, TitlesOnlyBadMappingAndBadWorkbook)
{
    const QString book = Log->Dir.filePath("titles.xlsx");
    WriteExcelFixture(book, ExcelTitleRow);
    const TImportOutcome o = ImportFromExcel(*Log->Module, book, Load("Call;1\r\n"), State);
    EXPECT_FALSE(o.RolledBack);
    EXPECT_EQ(State.TotalRecords, 0);

    std::vector<TConvertFromExcelFields> mapping;
    QString error;
    EXPECT_FALSE(LoadExcelMapping(Mapping("Call;3\r\nMode;x\r\n"), mapping, error));
    EXPECT_TRUE(error.contains("line 2")) << error.toStdString();
    EXPECT_FALSE(LoadExcelMapping(Mapping("Call\r\n"), mapping, error));
    EXPECT_FALSE(LoadExcelMapping(Log->Dir.filePath("missing.txt"), mapping, error));

    const TImportOutcome bad = ImportFromExcel(*Log->Module, WriteImportFile("bad.xlsx", "PK nonsense"), Load("Call;1\r\n"), State);
    EXPECT_TRUE(bad.RolledBack);
    EXPECT_FALSE(bad.Reason.isEmpty());
    EXPECT_EQ(Log->Rows("1=1"), 0);
}

TEST_F(ImportExcelRun, SetupWindowEditsAndStoresTheMapping)
{
    TZrIniFile ini(Log->Dir.filePath("kavro.ini"));
    TImportExcelSetupForm form(&ini);
    form.FormShow();
    EXPECT_EQ(form.FieldsGrid->Cells(0, 0), "Field name");
    ASSERT_GE(form.FieldComboBox->findText("Call"), 0);

    form.FieldComboBox->setCurrentText("Call");
    form.AddFieldButtonClick();  // fills the empty first row
    form.FieldComboBox->setCurrentText("Mode");
    form.AddFieldButtonClick();
    EXPECT_EQ(form.FieldsGrid->RowCount(), 3);
    EXPECT_EQ(form.FieldsGrid->Cells(0, 1), "Call");
    EXPECT_EQ(form.FieldsGrid->Cells(1, 2), "2");
    EXPECT_EQ(form.NrExcelColumnEdit->value(), 3);

    form.FieldsGrid->setCurrentCell(1, 0);
    form.FieldsGrid->setFocus();
    QTest::keyClick(form.FieldsGrid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(form.FieldsGrid->RowCount(), 2);
    EXPECT_EQ(form.FieldsGrid->Cells(0, 1), "Mode");
    form.FieldsGrid->setCurrentCell(1, 0);
    QTest::keyClick(form.FieldsGrid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(form.FieldsGrid->RowCount(), 2);  // the last data row stays

    const QString file = Log->Dir.filePath("map.txt");
    ini.WriteString("ConvertFromExcel", "FileName", file);
    form.OKButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "Mode;2\r\n");

    TImportExcelSetupForm again(&ini);
    again.FormShow();  // loads the remembered file
    EXPECT_EQ(again.FieldsGrid->Cells(0, 1), "Mode");
    again.FieldsGrid->setCurrentCell(1, 0);
    again.FieldsGridClick();
    EXPECT_EQ(again.FieldComboBox->currentText(), "Mode");
    EXPECT_EQ(again.NrExcelColumnEdit->value(), 2);
}
