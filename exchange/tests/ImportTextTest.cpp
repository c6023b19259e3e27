/*
 * Checks the two line-based imports, Cabrillo and text laid out by a template, at two levels. The
 * format tests pass single lines to ReadCabrilloQSO or ReadTextQSO and compare the filled
 * TADIFRecord by way of ImportTextValues, without a log. The run tests import whole files into a
 * real log and look at the outcome, the counters and the rows. A Cabrillo line that cannot be read
 * is passed over, while an unreadable date in a text line, or a refused insert in a Cabrillo run,
 * rolls the whole import back.
 */
#include "exchange/adif/ADIFReader.h"
#include "exchange/imports/ImportRecord.h"
#include "exchange/imports/ImportText.h"
#include "ImportTestSupport.h"
#include <gtest/gtest.h>
#include <map>

namespace {

// The record's ADIF-form values by ADIF name, only those set.
std::map<QString, QString> ImportTextValues(const TADIFRecord& record)
{
    // Fields outside this list, BAND among them, are not seen by the tests that compare whole
    // maps.
    static const char* const names[] = {"FREQ",     "MODE",     "QSO_DATE", "TIME_ON", "OPERATOR", "RST_SENT",
                                        "STX_STRING", "CALL",   "RST_RCVD", "SRX_STRING", "NAME",  "QTH",
                                        "QSL_VIA",  "STATE",    "CNTY",     "NOTES",   "QSL_RCVD", "QSL_SENT"};
    const TADIFFieldMap map = TADIFFieldMap::Default();
    std::map<QString, QString> out;
    for (const char* n : names) {
        const TADIFFieldMap::TEntry* e = map.Find(n, int(qstrlen(n)));
        // A name the map does not know is left out just as an unset field is, so a misspelled name
        // above would look like an empty field.
        if (e && !record.IsEmpty(e->Index))
            out[QString::fromLatin1(n)] = record.Text(e->Index);
    }
    return out;
}

// The ADIF names need the log field table.
struct ImportTextFormats : ::testing::Test {
    static void SetUpTestSuite() { InitBuiltInLogFields(); }
};

}  // namespace

TEST_F(ImportTextFormats, CabrilloLines)
{
    const TADIFFieldMap map = TADIFFieldMap::Default();
    // One record takes all the lines in turn, so the whole-map comparisons also show that nothing
    // stays from the line before: JO31 and FN42 come with no report although the line ahead of
    // them had two.
    TADIFRecord r;
    for (const char* skipped : {"START-OF-LOG: 3.0", "CALLSIGN: DL1ABC", "END-OF-LOG:", "qso: 14025 CW 2024-03-05 1200 a b c d e f",
                                "QSO: 14.025 CW 2024-03-05 1200 DL1ABC 599 001 K1ABC 599 002", "QSO:"})
        EXPECT_FALSE(ReadCabrilloQSO(skipped, map, r)) << skipped;

    // kHz become MHz, 14025 to 14.025, and the date loses its dashes. The 0 at the end, behind the
    // sixth word after the time, is not part of the received exchange.
    ASSERT_TRUE(ReadCabrilloQSO("QSO: 14025 CW 2024-03-05 1203 DL1ABC        599 001    K1ABC         599 002  0", map, r));
    EXPECT_EQ(ImportTextValues(r), (std::map<QString, QString>{{"FREQ", "14.025"},   {"MODE", "CW"},
                                                                {"QSO_DATE", "20240305"}, {"TIME_ON", "1203"},
                                                                {"OPERATOR", "DL1ABC"}, {"RST_SENT", "599"},
                                                                {"STX_STRING", "001"},  {"CALL", "K1ABC"},
                                                                {"RST_RCVD", "599"},    {"SRX_STRING", "002"}}));
    // PH is stored as SSB, and the seconds are cut off: 120359 gives 1203.
    ASSERT_TRUE(ReadCabrilloQSO("QSO:  3795 PH 2024-03-05 120359 DL1ABC 59 DL K1ABC 59 MA", map, r));
    EXPECT_EQ(ImportTextValues(r)["MODE"], "SSB");
    EXPECT_EQ(ImportTextValues(r)["FREQ"], "3.795");
    EXPECT_EQ(ImportTextValues(r)["TIME_ON"], "1203");
    EXPECT_EQ(ImportTextValues(r)["SRX_STRING"], "MA");

    // Exchanges of other lengths: the received half starts with the call.
    struct Case {
        const char* line;
        std::map<QString, QString> values;
    };
    // What follows the time is split at the second call. The word after a call is its report if it
    // reads as one: 599, 5NN and 123 do, while 1234 and JO31 do not and stay in the exchange text.
    // The last 1 of "599 05 1" is dropped, but MA in "5NN 05 MA" is kept.
    const Case cases[] = {
        {"QSO: 7040 RY 2024-03-05 1200 DL1ABC 599 K1ABC 579",
         {{"OPERATOR", "DL1ABC"}, {"RST_SENT", "599"}, {"CALL", "K1ABC"}, {"RST_RCVD", "579"}}},
        {"QSO: 21000 PH 2024-11-02 2100 K1ABC 123 A 72 CT W1XYZ 456 B 70 MA",
         // a serial number that reads as a report is taken as one
         {{"OPERATOR", "K1ABC"}, {"RST_SENT", "123"}, {"STX_STRING", "A 72 CT"}, {"CALL", "W1XYZ"},
          {"RST_RCVD", "456"}, {"SRX_STRING", "B 70 MA"}}},
        {"QSO: 21000 PH 2024-11-02 2100 K1ABC 1234 A 72 CT W1XYZ 0456 B 70 MA",
         {{"OPERATOR", "K1ABC"}, {"STX_STRING", "1234 A 72 CT"}, {"CALL", "W1XYZ"}, {"SRX_STRING", "0456 B 70 MA"}}},
        {"QSO: 14025 CW 2024-03-05 1200 DL1ABC 599 14 K1ABC 599 05 1",
         {{"OPERATOR", "DL1ABC"}, {"RST_SENT", "599"}, {"STX_STRING", "14"}, {"CALL", "K1ABC"}, {"RST_RCVD", "599"},
          {"SRX_STRING", "05"}}},
        {"QSO: 14025 CW 2024-03-05 1200 DL1ABC 5NN 14 DOK K1ABC 5NN 05 MA",
         {{"OPERATOR", "DL1ABC"}, {"RST_SENT", "5NN"}, {"STX_STRING", "14 DOK"}, {"CALL", "K1ABC"}, {"RST_RCVD", "5NN"},
          {"SRX_STRING", "05 MA"}}},
        {"QSO: 14025 CW 2024-03-05 1200 DL1ABC 001 14 K1ABC 002 05", // six tokens: by position
         {{"OPERATOR", "DL1ABC"}, {"RST_SENT", "001"}, {"STX_STRING", "14"}, {"CALL", "K1ABC"}, {"RST_RCVD", "002"},
          {"SRX_STRING", "05"}}},
        {"QSO: 50100 CW 2024-03-05 1200 DL1ABC JO31 K1ABC FN42",
         {{"OPERATOR", "DL1ABC"}, {"STX_STRING", "JO31"}, {"CALL", "K1ABC"}, {"SRX_STRING", "FN42"}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ReadCabrilloQSO(c.line, map, r)) << c.line;
        auto values = ImportTextValues(r);
        // These four come from the head of the line and are checked above, so the table lists the
        // exchange alone.
        for (const char* fixed : {"FREQ", "MODE", "QSO_DATE", "TIME_ON"})
            values.erase(fixed);
        EXPECT_EQ(values, c.values) << c.line;
    }
}

TEST_F(ImportTextFormats, TextTemplateLines)
{
    const TADIFFieldMap map = TADIFFieldMap::Default();
    // A letter marks its columns, counted from 1 with First and Last included; a letter the
    // template lacks has First 0. Small f stands for kHz, hence the divisor 1000.
    const TTextTemplate layout = ReadTextTemplate("DD.MM.YY hh:mm ffffff OOOO CCCCCCCC SSS RRR NNNNNN +-");
    EXPECT_EQ(layout.Of('D').First, 1);
    EXPECT_EQ(layout.Of('D').Last, 2);
    EXPECT_EQ(layout.Of('C').First, 28);
    EXPECT_EQ(layout.Of('Q').First, 0);
    EXPECT_EQ(layout.FreqDivisor, 1000);

    struct Case {
        const char* line;
        std::map<QString, QString> values;
    };
    // Two-digit years turn at 80: 79 becomes 2079 and 80 becomes 1980. A month that is neither a
    // number nor a known name falls back to 01, as in 31.Xy.80, and an empty line gives 19800101.
    // The comma in 3795,5 is read as a decimal point before the division, giving 3.7955.
    const Case cases[] = {
        {"05.03.07 12:03 14025  cw   DL1ABC   599 579 Hans   YN",
         {{"QSO_DATE", "20070305"}, {"TIME_ON", "1203"}, {"FREQ", "14.025"}, {"MODE", "cw"}, {"CALL", "DL1ABC"},
          {"RST_SENT", "599"}, {"RST_RCVD", "579"}, {"NAME", "Hans"}, {"QSL_RCVD", "Y"}, {"QSL_SENT", "N"}}},
        {"05.03.95 00:00 3795,5 PH   K1ABC",
         {{"QSO_DATE", "19950305"}, {"TIME_ON", "0000"}, {"FREQ", "3.7955"}, {"MODE", "SSB"}, {"CALL", "K1ABC"}}},
        {"31.03.79 12", {{"QSO_DATE", "20790331"}, {"TIME_ON", "12"}}},
        {"31.Xy.80", {{"QSO_DATE", "19800131"}}},
        {"", {{"QSO_DATE", "19800101"}}},
    };
    TADIFRecord r;
    QString error;
    for (const Case& c : cases) {
        ASSERT_TRUE(ReadTextQSO(c.line, layout, map, r, error)) << c.line << " " << error.toStdString();
        EXPECT_EQ(ImportTextValues(r), c.values) << c.line;
    }

    // Month names without case; the whole word "March" matches no name.
    const TTextTemplate wide = ReadTextTemplate("DD MMMMM YYYY FFFFFF OOOOO");
    // Capital F columns hold MHz already, so nothing is divided here: 14.025 below stays 14.025.
    ASSERT_TRUE(ReadTextQSO("05 mar   2024 14,0.2 PHONE", wide, map, r, error));
    EXPECT_EQ(ImportTextValues(r)["QSO_DATE"], "20240305");
    EXPECT_EQ(ImportTextValues(r)["FREQ"], "14.02");  // the first separator counts, later ones drop
    EXPECT_EQ(ImportTextValues(r)["MODE"], "SSB");
    ASSERT_TRUE(ReadTextQSO("05 March 2024 14.025 usb", wide, map, r, error));
    EXPECT_EQ(ImportTextValues(r)["QSO_DATE"], "20240105");
    EXPECT_EQ(ImportTextValues(r)["FREQ"], "14.025");
    EXPECT_EQ(ImportTextValues(r)["MODE"], "SSB");

    // Day, year and hour have no such fallback: a letter among their digits is an error. So is a
    // blank day with more text behind it, although an entirely empty line is accepted above.
    for (const char* bad : {"x5.03.07", "05.03.7y", "05.03.07 1x:00", "  .03.07"}) {
        EXPECT_FALSE(ReadTextQSO(bad, layout, map, r, error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

namespace {

struct ImportTextRun : TImportTestLog {
    TImportWindowState State;
};

}  // namespace

TEST_F(ImportTextRun, CabrilloFileStoresItsQSOLinesOnly)
{
    // The line with 14x25 is passed over like the header lines: it is neither stored nor counted,
    // so the total is 2 and not 3.
    const QString file = WriteImportFile(
        "log.cbr", "START-OF-LOG: 3.0\r\nCALLSIGN: DL1ABC\r\nCONTEST: CQ-WW-CW\r\n"
                   "QSO: 14025 CW 2024-03-05 1200 DL1ABC 599 14 K1ABC 599 05\r\n"
                   "QSO: 14x25 CW 2024-03-05 1201 DL1ABC 599 14 K1ABD 599 05\r\n"
                   "QSO:  7040 PH 2024-03-05 1202 DL1ABC 59 14 JA1ABC 59 25\r\nEND-OF-LOG:\r\n");
    const TImportOutcome o = ImportFromCabrillo(*Log->Module, file, State);
    EXPECT_TRUE(o.FileRead);
    EXPECT_FALSE(o.RolledBack) << o.Reason.toStdString();
    EXPECT_EQ(State.TotalRecords, 2);
    EXPECT_EQ(State.AddRecords, 2);
    // The line names no band; 20M is derived from the frequency. Freq is a floating-point value,
    // so it is compared within a small margin and not for equality.
    EXPECT_EQ(Log->Rows("Call='K1ABC' AND BandADIF='20M' AND Mode='CW' AND ContestNrReceive='05' AND "
                        "ContestNrSend='14' AND Operator='DL1ABC' AND abs(Freq-14.025)<1e-9"),
              1);
    EXPECT_EQ(Log->Rows("Call='JA1ABC' AND Mode='SSB' AND BandADIF='40M'"), 1);
    EXPECT_EQ(Log->Rows("Call='K1ABD'"), 0);

    // Dupes are checked as for ADIF.
    State.CheckDupes = true;
    ImportFromCabrillo(*Log->Module, file, State);
    EXPECT_EQ(State.DupeRecords, 2);
    EXPECT_EQ(Log->Rows("1=1"), 2);
}

TEST_F(ImportTextRun, TextFileByItsTemplate)
{
    const TImportOutcome none =
        ImportFromText(*Log->Module, WriteImportFile("empty.txt", "DD.MM.YY hh:mm CCCCCC\r\n"), State);
    EXPECT_TRUE(none.FileRead);
    EXPECT_EQ(ImportReportText(State), "Total records : 0\r\nImport records: 0\r\nDupe records  : 0\r\nBad records   : 0\r\n"
                                       "Add records   : 0");

    // The values have to start under their template letters, which is why the shorter ones are
    // padded. The mode has two columns here, and SB is stored as SSB.
    const QString file = WriteImportFile("log.txt", "DD.MM.YY hh:mm CCCCCC FFFFFF OO\r\n"
                                                    "05.03.07 12:03 DL1AA  14.025 CW\r\n"
                                                    "06.03.95 13:00 DL1AB  7.01   SB\r\n");
    const TImportOutcome o = ImportFromText(*Log->Module, file, State);
    EXPECT_FALSE(o.RolledBack) << o.Reason.toStdString();
    EXPECT_EQ(State.AddRecords, 2);
    EXPECT_EQ(Log->Rows("Call='DL1AB' AND Mode='SSB' AND BandADIF='40M'"), 1);
    EXPECT_EQ(Log->Rows("Call='DL1AA' AND BandADIF='20M'"), 1);
}

TEST_F(ImportTextRun, UnreadableDateEndsTheImportAndStoresNothing)
{
    const QString file = WriteImportFile("bad.txt", "DD.MM.YY hh:mm CCCCCC\r\n"
                                                    "05.03.07 12:03 DL1AA\r\n"
                                                    "xx.03.07 12:04 DL1AB\r\n"
                                                    "07.03.07 12:05 DL1AC\r\n");
    const TImportOutcome o = ImportFromText(*Log->Module, file, State);
    EXPECT_TRUE(o.RolledBack);
    EXPECT_TRUE(o.Reason.contains("Line 3")) << o.Reason.toStdString();
    EXPECT_EQ(Log->Rows("1=1"), 0);

    const TImportOutcome missing = ImportFromCabrillo(*Log->Module, Log->Dir.filePath("none.cbr"), State);
    EXPECT_FALSE(missing.FileRead);
    EXPECT_FALSE(missing.RolledBack);
}

TEST_F(ImportTextRun, FailingCabrilloInsertLeavesTheLogAsItWas)
{
    Log->Qso("W1AW", "K", "20M", "CW", 45000);
    // ABORT undoes just the refused INSERT, so the loss of K1AA and K1AB comes from the import's
    // own rollback: a Cabrillo run is all or nothing here, and W1AW, stored before it, is the one
    // row left.
    Log->C().Execute("CREATE TRIGGER refuse BEFORE INSERT ON Main WHEN NEW.Call='K1AC' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const QString file = WriteImportFile("fail.cbr", "QSO: 14025 CW 2024-03-05 1200 DL1ABC 599 14 K1AA 599 05\r\n"
                                                     "QSO: 14025 CW 2024-03-05 1201 DL1ABC 599 14 K1AB 599 05\r\n"
                                                     "QSO: 14025 CW 2024-03-05 1202 DL1ABC 599 14 K1AC 599 05\r\n"
                                                     "QSO: 14025 CW 2024-03-05 1203 DL1ABC 599 14 K1AD 599 05\r\n");
    const TImportOutcome o = ImportFromCabrillo(*Log->Module, file, State);
    EXPECT_TRUE(o.RolledBack);
    EXPECT_TRUE(o.Reason.contains("refused")) << o.Reason.toStdString();
    EXPECT_EQ(State.AddRecords, 0);
    EXPECT_EQ(Log->Rows("1=1"), 1);
}
