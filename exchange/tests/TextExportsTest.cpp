// The QSL request list, the column text file and the Excel workbook from a
// real log table: golden text, field lists with errors, and the workbook
// read back by openpyxl (Debian's python3-openpyxl) and by TXlsxReader.
#include "ExchangeTestSupport.h"
#include "exchange/ExportLoop.h"
#include "exchange/exports/TextExports.h"
#include "exchange/imports/XlsxReader.h"
#include "Utils/core/Utils_Ansi.h"
#include "log/tests/WorkedTestSupport.h"
#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// Two QSOs on one day, chosen for their edges: a name with an umlaut and an ampersand against an
// empty one, a 10-character call, and both values of the boolean QSLR.
struct TextExportFixture : ::testing::Test {
    TWorkedLog Log;
    void SetUp() override
    {
        InitBuiltInLogFields();
        const double day = WorkedDay(2024, 3, 5);
        // Times are fractions of a day: 07:09:30 is 25770 / 86400, about 0.298. The odd 30 seconds
        // show which outputs cut to minutes and which keep the seconds.
        Log.C().Execute("INSERT INTO Main (Call, DateQSO, TimeQSO, BandADIF, Mode, RSTS, Freq, Name, QSLR) "
                        "VALUES ('DL1ABC', :d, :t1, '20M', 'CW', '599', 14.025, 'Jörg & Co', True), "
                        "('VK2ABCDEFG', :d, :t2, '40M', 'SSB', '59', 7.1, '', False)",
                        {{"d", day}, {"t1", (7 * 3600 + 9 * 60 + 30) / 86400.0}, {"t2", (23 * 3600 + 59 * 60) / 86400.0}});
    }
    template <class Proc>
    void EachRow(Proc proc)
    {
        // The order is fixed by date and time, because the expected texts rely on DL1ABC coming
        // first.
        TQueryExportCursor rows(Log.C(), "SELECT * FROM Main ORDER BY DateQSO, TimeQSO", {});
        for (bool on = rows.First(); on; on = rows.Next())
            proc(rows);
    }
};

}  // namespace

TEST_F(TextExportFixture, RequestListMatchesTheGoldenText)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TQSLRequestWriter w(out);
    w.WriteHead("R3A");
    EachRow([&](TExportCursor& rows) { w.WriteQSO(rows); });
    // A 10-character call runs straight into the date.
    EXPECT_EQ(out.data().toStdString(), "Please CFM my QSOs:\r\n"
                                        "-------------------\r\n"
                                        "My call: R3A\r\n"
                                        "-------------------\r\n"
                                        "DL1ABC    05-Mar-2024 07:09 20M   CW    599\r\n"
                                        "VK2ABCDEFG05-Mar-2024 23:59 40M   SSB   59\r\n");
}

TEST_F(TextExportFixture, TextFileLinesGrowToEveryValue)
{
    // The last line has a smaller column than an earlier one.
    TExportFields fields;
    QString bad;
    // The first line is taken as a heading and the blank line is skipped, so four fields remain.
    // Positions are columns counted from 1 and need not ascend: Name at 30 stands before Time at
    // 11.
    ASSERT_TRUE(ReadExportFields("FieldName;Header;FieldPosition\r\nDateQSO;Date;1\r\n\r\nName;Name;30\r\nTimeQSO;Time;11\r\nCall;Call sign;17\r\n",
                                 fields, bad));
    ASSERT_EQ(fields.size(), 4u);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The callback gives the field sizes: 20 for Call, 0 for the rest. Call starts at column 17,
    // so a record line is at least 16 + 20 = 36 characters. The 9-character name from column 30
    // stretches the first line to 38, while the second, without a name, stays at 36 with trailing
    // blanks.
    TTextExportWriter w(out, fields, "dd-MMM-yy", [](const QString& name) { return name == "Call" ? 20 : 0; });
    w.WriteTitles();
    EachRow([&](TExportCursor& rows) { w.WriteQSO(rows); });
    // Titles as wide as the farthest title's end; records as the last
    // field's column plus its size (36), the name beyond that lengthens its line.
    const QString expected = QString::fromUtf8("Date      Time  Call sign    Name\r\n"
                                               "---------------------------------\r\n"
                                               "05-Mar-24 07:09 DL1ABC       Jörg & Co\r\n"
                                               "05-Mar-24 23:59 VK2ABCDEFG          \r\n");
    // The file is written in the ANSI encoding, so the expected text is converted before the bytes
    // are compared.
    EXPECT_EQ(out.data().toStdString(), StringToAnsi(expected).toStdString());
}

TEST(ExportFieldList, BadLinesStopWithTheLine)
{
    // In turn: too few parts, too many parts, a position that is no number, and an empty field
    // name. In the last case a good line comes first, and the list must still end up empty.
    const std::pair<const char*, const char*> cases[] = {
        {"head\r\nCall;Call\r\n", "Call;Call"},
        {"head\r\nCall;Call;1;2\r\n", "Call;Call;1;2"},
        {"head\r\nCall;Call;x\r\n", "Call;Call;x"},
        {"head\r\nCall;Call sign;1\r\n;Title;2\r\n", ";Title;2"},
    };
    for (const auto& [text, line] : cases) {
        TExportFields fields;
        QString bad;
        EXPECT_FALSE(ReadExportFields(text, fields, bad)) << text;
        EXPECT_EQ(bad, QString(line));
        EXPECT_TRUE(fields.empty());
    }
    // Titles with blanks stay whole (the list is split at ";" only).
    TExportFields fields;
    QString bad;
    // Bare LF line ends and position 0 are accepted too.
    ASSERT_TRUE(ReadExportFields("FieldName;Header;FieldPosition\nCall;Call sign of \"DX\";0\n", fields, bad));
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].HeaderName, QString("Call sign of \"DX\""));
}

TEST_F(TextExportFixture, WorkbookReadsBackInOpenpyxlAndOurReader)
{
    // Every position is 0, so the columns follow the order of this list: Call in A, Date in B, up
    // to Country in G.
    const TExportFields fields = {{"Call", "Call sign", 0}, {"DateQSO", "Date", 0}, {"TimeQSO", "Time", 0},
                                  {"Freq", "Freq", 0},      {"Name", "Name", 0},    {"QSLR", "QSL", 0},
                                  {"Country", "Country", 0}};
    // Fields not named here fall through to Text.
    const auto kind = [](const QString& f) {
        return f == "DateQSO" ? TExcelCellKind::Date : f == "TimeQSO" ? TExcelCellKind::Time : f == "Freq" ? TExcelCellKind::Number
               : f == "QSLR" ? TExcelCellKind::Boolean : TExcelCellKind::Text;
    };
    Log.C().Execute("UPDATE Main SET Country = 'DL'");
    // The last callback turns a country code into its name, so DL appears as Germany in the sheet.
    // It returns an empty string for other codes.
    TExcelExportWriter w(fields, kind, [](const QString& c) { return c == "DL" ? QString("Germany") : QString(); });
    w.WriteTitles();
    EachRow([&](TExportCursor& rows) { w.WriteQSO(rows); });
    QTemporaryDir dir;
    const QString book = dir.filePath("log.xlsx");
    w.Finish(book);

    QProcess python;
    // The script prints one line for the title cell, one for each record and one for the style of
    // A2, four in all. With -c, Python puts the workbook path into sys.argv[1].
    python.start(QStringLiteral(KAVRO_DEBIAN_PYTHON),
                 {"-c",
                  "import openpyxl, sys\n"
                  "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                  "t = ws['A1']\n"
                  "print(t.value, t.font.b, t.alignment.horizontal)\n"
                  "for r in ws.iter_rows(min_row=2, values_only=False):\n"
                  "    print('|'.join(type(c.value).__name__ + ':' + str(c.value) for c in r))\n"
                  "print(ws['A2'].font.b, ws['A2'].alignment.horizontal)\n",
                  book});
    // Also false when the interpreter could not be started, not just after 30 seconds.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The output ends with a newline; skipping empty parts keeps that from counting as a fifth
    // line.
    const QStringList out = QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 4) << out.join('\n').toStdString();
    EXPECT_EQ(out[0], "Call sign True center");
    // Date and time arrive as separate typed cells, the date at midnight and the time with its
    // seconds. The boolean is written as the text True, hence str and not bool.
    EXPECT_EQ(out[1], QString::fromUtf8("str:DL1ABC|datetime:2024-03-05 00:00:00|time:07:09:30|float:14.025|str:Jörg & Co|str:True|str:Germany"));
    // The empty name must come back as an empty string; a cell without a value would print
    // NoneType:None.
    EXPECT_EQ(out[2], "str:VK2ABCDEFG|datetime:2024-03-05 00:00:00|time:23:59:00|float:7.1|str:|str:False|str:Germany");
    EXPECT_EQ(out[3], "False left");

    TXlsxReader reader;
    QString error;
    ASSERT_TRUE(reader.Open(book, error)) << error.toStdString();
    auto rows = ReadAllRows(reader);
    // Row 1 holds the titles, so the records are rows 2 and 3. Cells are counted from 1 as well.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(TXlsxReader::CellText(rows[1].Cell(1)), "Call sign");
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(1)), "DL1ABC");
    double serial = 0;
    // serial is filled by this call, so it must succeed before the conversion below means
    // anything.
    ASSERT_TRUE(reader.CellDateTime(rows[2].Cell(2), serial));
    EXPECT_EQ(reader.SerialToDate(serial), "20240305");
    ASSERT_TRUE(reader.CellDateTime(rows[3].Cell(3), serial));
    // The reader's time has hours and minutes only: 23:59:00 gives "2359".
    EXPECT_EQ(TXlsxReader::SerialToTime(serial), "2359");
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(5)), QString::fromUtf8("Jörg & Co"));
}
