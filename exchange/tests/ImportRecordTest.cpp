/*
 * Tests the path by which one ADIF record becomes a row of the log: bytes go through the ADIF
 * reader to ImportRecordToLog, and the tests then read back the Main table, the counters, the
 * bad-record text, the messages and the worked statistics. Records enter through the import
 * window's state, through ImportADIFBufferToLog without a window, or as received data by
 * StoreReceivedADIF and the log network receiver. The statistics and the message queue are shared
 * by the whole process, so the fixture empties them before a test uses them. The later tests also
 * export the stored rows to Cabrillo and EDI to check that odd received values keep the field
 * layout.
 */
#include "exchange/imports/ImportRecord.h"
#include "ImportTestSupport.h"
#include <QHostAddress>  // complete for LogNetReceiver.h (its allow list)
#include "log/CallStatus.h"
#include "log/dataset/ZrDataSet.h"  // CutToFieldSize
#include "exchange/network/LogNetReceiver.h"
#include "log/Statistic.h"
#include "log/tests/WorkedTestSupport.h"
#include "controls/ShowMessagesForm.h"
#include "exchange/exports/ContestLogWriters.h"
#include "exchange/ExportLoop.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/net/Utils_QtDataStream.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <cmath>

namespace {

// A new fixture object is made for each test, so Window starts with zero counters and BadBytes
// starts empty. Within one test both keep growing over several Import calls, unless the test
// assigns a new Window.
struct ImportRecord : ::testing::Test {
    // Runs once for the suite. The result of loading the country file is only remembered here;
    // SetUp turns a missing file into a skip, because the country expectations cannot hold without
    // it.
    static void SetUpTestSuite()
    {
        InitBuiltInLogFields();
        LoadShippedBandModeTables();
        CountryLoaded = LoadCountryFileWithCodes();
        CreateStatistics(nullptr);
    }
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs. Log is then a
        // null pointer, for which reset() does nothing.
        if (!CountryLoaded)
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        Log = std::make_unique<TWorkedLog>();
        Log->Open();
        SetStatisticStatusFlags(false, false);
        // The statistics outlive a single test. Calls and countries left by an earlier one would
        // count as already worked here, and the asNew, asWkd and dupe expectations would depend on
        // the test order.
        CountryStatistic()->Clear();
        DupeQSOStatistic()->Clear();
        MessagesQueue().Clear();
        // setBuffer must come before open, since QBuffer does not accept another array while it is
        // open. What the import writes to Bad can then be read straight from BadBytes.
        Bad.setBuffer(&BadBytes);
        Bad.open(QIODevice::WriteOnly);
        Window.BadRecordFile = &Bad;
    }
    void TearDown() override { Log.reset(); }

    // Reads the bytes through the reader into the log; with or without the window.
    TADIFIssue Import(const QByteArray& bytes, bool withWindow = true)
    {
        // Holds the last issue the reader reported, or a default one when there was none. Earlier
        // issues of the same buffer are overwritten, so a test that looks at the result should
        // cause just one.
        TADIFIssue last;
        // The inserter is new for each call while Window stays. Dupes found by a second Import
        // therefore come from the log and not from something the first inserter remembered.
        TImportRecordInserter inserter(*Log->Module);
        if (withWindow)
            inserter.Window = &Window;
        // The reader calls the first lambda for a record and the second for an issue. The lambdas
        // refer to locals of this function, which works because parsing has ended when the call
        // returns.
        ParseADIFBuffer(
            bytes.constData(), bytes.size(), TADIFFieldMap::Default(),
            [&](TADIFRecord& r) { return inserter.ImportRecordToLog(r); }, [&](const TADIFIssue& i) { last = i; });
        return last;
    }
    // Gives the first matching row, lowest KeyField first, as column name to value. No match gives
    // an empty map, so tests use isEmpty() to ask whether a record was stored. The condition is
    // pasted into the SQL as it is, so a text value must bring its own quotes.
    QVariantMap Row(const QString& where = QStringLiteral("1=1"))
    {
        TZrQuery q(Log->C());
        q.SetSQL(QStringLiteral("SELECT * FROM Main WHERE ") + where + QStringLiteral(" ORDER BY KeyField"));
        q.Exec();
        QVariantMap out;
        if (q.Next())
            for (int i = 0; i < q.FieldCount(); ++i)
                out[q.FieldName(i)] = q.Value(i);
        return out;
    }
    int Rows() { return Log->C().ExecuteScalar(QStringLiteral("SELECT count(*) FROM Main")).toInt(); }

    static inline bool CountryLoaded = false;
    std::unique_ptr<TWorkedLog> Log;
    TImportWindowState Window;
    QByteArray BadBytes;
    // Reads and writes through a pointer to BadBytes, so it is declared after it and destroyed
    // before it. Window holds a plain pointer to this buffer and does not own it.
    QBuffer Bad;
};

// Turns a time stored as a fraction of a day into whole minutes: 12:34 is 754 / 1440 = 0.52361...,
// and times 1440 gives 754 again. Rounding takes away the floating-point remainder, so the result
// can be compared with EXPECT_EQ.
double Minutes(const QVariant& time) { return std::round(time.toDouble() * 1440.0); }

}  // namespace

// Checks which field supplies the date and time when the first choice is unusable, and that a
// record left without either is counted as bad and not stored.
TEST_F(ImportRecord, DateAndTimeFallbacks)
{
    // Day and Minute are compared only when Stored is true; the refused cases fill them with 0.
    struct TCase {
        const char* Label;
        QByteArray Record;
        bool Stored;
        double Day;
        double Minute;  // of the day
    };
    const double day = WorkedDay(2024, 3, 5);
    // "2024135" has seven digits and is no date, so QSO_DATE_OFF is used. A TIME_ON of "12" is too
    // short, so TIME_OFF "0102" gives 1 * 60 + 2 = 62 minutes; without TIME_OFF the same "12"
    // makes the record bad. Seconds are dropped: "123459" is still minute 754.
    const std::vector<TCase> cases = {
        {"QSO_DATE_OFF stands in", Rec({{"CALL", "DL1AA"}, {"QSO_DATE", "2024135"}, {"QSO_DATE_OFF", "20240305"}, {"TIME_ON", "1234"}, {"BAND", "20M"}, {"MODE", "CW"}}), true, day, 12 * 60 + 34},
        {"four digits", Rec({{"CALL", "DL1AB"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1234"}, {"BAND", "20M"}, {"MODE", "CW"}}), true, day, 12 * 60 + 34},
        {"six digits, same minute", Rec({{"CALL", "DL1AC"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "123459"}, {"BAND", "20M"}, {"MODE", "CW"}}), true, day, 12 * 60 + 34},
        {"two digits, TIME_OFF stands in", Rec({{"CALL", "DL1AD"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "12"}, {"TIME_OFF", "0102"}, {"BAND", "20M"}, {"MODE", "CW"}}), true, day, 62},
        {"two digits alone", Rec({{"CALL", "DL1AE"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "12"}, {"BAND", "20M"}, {"MODE", "CW"}}), false, 0, 0},
        {"hour 25", Rec({{"CALL", "DL1AF"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "2510"}, {"BAND", "20M"}, {"MODE", "CW"}}), false, 0, 0},
        {"no date", Rec({{"CALL", "DL1AG"}, {"QSO_DATE", "x"}, {"TIME_ON", "1234"}, {"BAND", "20M"}, {"MODE", "CW"}}), false, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Window is shared by all cases, so the bad records are compared with the count before
        // this case and not with zero.
        const int before = Window.BadRecords;
        Import(c.Record);
        // Takes the five characters after the first '>', as in "<CALL:5>DL1AA". This needs CALL to
        // be the first field of every case and every call to be five characters long.
        const QString call = QString::fromLatin1(c.Record.mid(c.Record.indexOf('>') + 1, 5));
        const QVariantMap row = Row(QStringLiteral("Call='") + call + QStringLiteral("'"));
        EXPECT_EQ(!row.isEmpty(), c.Stored);
        if (c.Stored) {
            EXPECT_EQ(row["DateQSO"].toDouble(), c.Day);
            // None of the stored cases gives a separate valid end date that differs, so the end
            // date equals the start date.
            EXPECT_EQ(row["DateQSO_Off"].toDouble(), c.Day);
            EXPECT_EQ(Minutes(row["TimeQSO"]), c.Minute);
            EXPECT_EQ(Window.BadRecords, before);
        } else {
            EXPECT_EQ(Window.BadRecords, before + 1);
        }
    }
    // Refused records count in the total too: seven records read, four of them stored and three
    // bad.
    EXPECT_EQ(Window.TotalRecords, int(cases.size()));
    EXPECT_EQ(Window.AddRecords, 4);
    EXPECT_EQ(Window.ImportRecords, 4);
    // The bad-record text gives the reason, then the raw record beginning with its first tag, so a
    // user can find and repair it.
    EXPECT_TRUE(BadBytes.contains("DateQSO Error:\r\n \r\n<CALL:5>DL1AG"));
    EXPECT_TRUE(BadBytes.contains("TimeQSO Error (except):\r\n \r\n<CALL:5>DL1AE"));
}

// Checks how band and frequency complete each other, and how the receive side follows the transmit
// side unless the record names its own.
TEST_F(ImportRecord, BandFrequencyAndReceiveSide)
{
    struct TCase {
        QByteArray Call, Band, Freq, BandRx, FreqRx;
        QString WantBand;
        double WantFreq, WantBandType;
        QString WantBandRx;
        double WantFreqRx;
    };
    // A band alone gives its whole-megahertz frequency (20M gives 14), and a frequency alone gives
    // the band (14.025 gives 20M). A decimal comma reads like a point. FREQ_RX 21.200 gives 15M on
    // the receive side, and BAND_RX 40M gives 7. With no band or frequency at all the row is still
    // stored, with an empty band and 0.
    const std::vector<TCase> cases = {
        {"DL2AA", "20M", "", "", "", "20M", 14, 14, "20M", 14},
        {"DL2AB", "", "14.025", "", "", "20M", 14.025, 14, "20M", 14.025},
        {"DL2AC", "", "14,025", "", "", "20M", 14.025, 14, "20M", 14.025},
        {"DL2AD", "", "", "", "", "", 0, 0, "", 0},
        {"DL2AE", "20m", "7.010", "", "", "20M", 7.010, 7, "20M", 7.010},
        {"DL2AF", "", "14.025", "", "21.200", "20M", 14.025, 14, "15M", 21.2},
        {"DL2AG", "", "14.025", "40M", "", "20M", 14.025, 14, "40M", 7},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Call.toStdString());
        QByteArray rec = Tag("CALL", c.Call) + Tag("QSO_DATE", "20240305") + Tag("TIME_ON", "1200") + Tag("MODE", "SSB");
        // An empty column of the table means the tag is absent from the record, not present with
        // length zero.
        if (!c.Band.isEmpty())
            rec += Tag("BAND", c.Band);
        if (!c.Freq.isEmpty())
            rec += Tag("FREQ", c.Freq);
        if (!c.BandRx.isEmpty())
            rec += Tag("BAND_RX", c.BandRx);
        if (!c.FreqRx.isEmpty())
            rec += Tag("FREQ_RX", c.FreqRx);
        Import(rec + "<EOR>");
        const QVariantMap row = Row(QStringLiteral("Call='") + QString::fromLatin1(c.Call) + QStringLiteral("'"));
        // Stops the test here when nothing was stored; otherwise the missing columns would read as
        // empty and 0, which is just what the DL2AD case expects.
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row["BandADIF"].toString(), c.WantBand);
        EXPECT_DOUBLE_EQ(row["Freq"].toDouble(), c.WantFreq);
        EXPECT_DOUBLE_EQ(row["BandType"].toDouble(), c.WantBandType);
        EXPECT_EQ(row["BandADIF_Rx"].toString(), c.WantBandRx);
        EXPECT_DOUBLE_EQ(row["Freq_Rx"].toDouble(), c.WantFreqRx);
    }
}

// Checks who decides the country when the DXCC number and the call disagree, which fields of the
// record override the country data, and when a distance is stored.
TEST_F(ImportRecord, CountryFromDxccOrCallAndSpec)
{
    const QByteArray base = Tag("QSO_DATE", "20240305") + Tag("TIME_ON", "1200") + Tag("BAND", "20M") + Tag("MODE", "CW");
    // No window: the DXCC number wins (291 is the United States, main prefix K).
    Import(Tag("CALL", "DL3AA") + Tag("DXCC", "291") + base + "<EOR>", false);
    QVariantMap row = Row("Call='DL3AA'");
    EXPECT_EQ(row["Country"].toString(), "K");
    EXPECT_EQ(row["Spec"].toInt(), 0);
    EXPECT_EQ(row["Continent"].toString(), "NA");

    // The window with "Ignore DXCC ADIF index" clear: the call's country, Spec set.
    Window.IgnoreDXCC = false;
    // Both calls are German. 291 contradicts the call, so DL3AB is marked in Spec; 230 agrees with
    // it, so DL3AC is not.
    Import(Tag("CALL", "DL3AB") + Tag("DXCC", "291") + base + "<EOR>" + Tag("CALL", "DL3AC") + Tag("DXCC", "230") + base + "<EOR>");
    row = Row("Call='DL3AB'");
    EXPECT_EQ(row["Country"].toString(), "DL");
    EXPECT_NE(row["Spec"].toInt(), 0);
    row = Row("Call='DL3AC'");
    EXPECT_EQ(row["Country"].toString(), "DL");
    EXPECT_EQ(row["Spec"].toInt(), 0);

    // CONT, CQZ and PFX of the record win over the country data; without DXCC the call decides.
    Import(Tag("CALL", "DL3AD") + Tag("CONT", "AS") + Tag("CQZ", "40") + Tag("PFX", "XX9") + base + "<EOR>");
    row = Row("Call='DL3AD'");
    EXPECT_EQ(row["Country"].toString(), "DL");
    EXPECT_EQ(row["Continent"].toString(), "AS");
    EXPECT_EQ(row["WAZ"].toInt(), 40);
    EXPECT_EQ(row["Prefix"].toString(), "XX9");
    // The record has no ITU zone, so this one still comes from the country data although CONT, CQZ
    // and PFX were overridden.
    EXPECT_EQ(row["ITU"].toInt(), 28);
    EXPECT_EQ(row["Color"].toInt(), 16777215);

    // The distance from home to the locator; one that cannot be read, or no
    // home position, leaves it null.
    const TCoordinate home = MyData().HomeCoordinate;
    // MyData() is shared state. The old position is kept in `home` and put back after the three
    // imports, so that later tests do not compute distances from this one.
    MyData().HomeCoordinate = {55.75, 37.62};
    Import(Tag("CALL", "DL3AE") + Tag("GRIDSQUARE", "jo62qm") + base + "<EOR>" + Tag("CALL", "DL3AF") +
           Tag("GRIDSQUARE", "ZZ99") + base + "<EOR>");
    MyData().HomeCoordinate = {0, 0};
    // The locator is as readable as that of DL3AE; only the home position of {0, 0} makes the
    // distance null.
    Import(Tag("CALL", "DL3AG") + Tag("GRIDSQUARE", "JO62QM") + base + "<EOR>");
    MyData().HomeCoordinate = home;
    EXPECT_GT(Row("Call='DL3AE'")["Distance"].toDouble(), 1000.0);
    // The locator came in as "jo62qm" and is stored in upper case.
    EXPECT_EQ(Row("Call='DL3AE'")["WWLoc"].toString(), "JO62QM");
    EXPECT_TRUE(Row("Call='DL3AF'")["Distance"].isNull());
    EXPECT_TRUE(Row("Call='DL3AG'")["Distance"].isNull());
}

// Checks the window's period and the values it forces on every record it stores.
TEST_F(ImportRecord, PeriodOverridesAndProfile)
{
    // Both ends belong to the period, so equal dates select one whole day. The record of 5 March
    // is stored, and that of 6 March counts as bad.
    Window.SetDateFrom = WorkedDay(2024, 3, 5);
    Window.SetDateTo = WorkedDay(2024, 3, 5);
    Window.SetStationCallsign = "UA3XYZ";
    Window.SetContestName = "MYTEST";
    const QByteArray tail = Tag("TIME_ON", "1200") + Tag("BAND", "20M") + Tag("MODE", "CW") + Tag("OPERATOR", "R1AA") +
                            Tag("STATION_CALLSIGN", "R1AA") + Tag("CONTEST_ID", "CQ-WW") + Tag("QSL_RCVD", "R") + "<EOR>";
    Import(Tag("CALL", "DL4AA") + Tag("QSO_DATE", "20240305") + tail + Tag("CALL", "DL4AB") + Tag("QSO_DATE", "20240306") + tail);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Window.BadRecords, 1);
    const QVariantMap row = Row("Call='DL4AA'");
    EXPECT_EQ(row["StationCallsign"].toString(), "UA3XYZ");
    EXPECT_EQ(row["ContestName"].toString(), "MYTEST");
    // Only the station callsign and the contest name were set in the window, so the operator keeps
    // the record's own value.
    EXPECT_EQ(row["Operator"].toString(), "R1AA");
    // QSL_RCVD "R" means requested: it sets the request flag and leaves the card as not received.
    EXPECT_EQ(row["QSLR"].toInt(), 0);
    EXPECT_NE(row["QSLRequest"].toInt(), 0);
}

// Column sizes count UTF-16 units of the decoded text, not bytes of the record. Cutting the bytes
// first would leave 7 Cyrillic letters of two bytes each and half of an eighth, instead of 15.
TEST_F(ImportRecord, TextsCutToSizeAfterDecodingNeverMidCharacter)
{
    // RST_RCVD holds 15 characters: 20 Cyrillic letters are 40 bytes of UTF-8.
    const QString cyrillic = QString::fromUtf8("АБВГДЕЖЗИЙКЛМНОПРСТУ");
    // 14 letters and a character outside the BMP (two UTF-16 units) at 15-16.
    const QString emoji = QStringLiteral("ABCDEFGHIJKLMN") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("Z");
    Import(Rec({{"CALL", "DL5AA"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}, {"BAND", "20M"}, {"MODE", "CW"},
                {"RST_RCVD", cyrillic.toUtf8()}, {"RST_SENT", emoji.toUtf8()}, {"NAME", QString::fromUtf8("Сергей").toUtf8()}}));
    const QVariantMap row = Row("Call='DL5AA'");
    EXPECT_EQ(row["RSTR"].toString(), cyrillic.left(15));
    // A cut at 15 units would keep the first half of the surrogate pair at 15-16, so the whole
    // character goes and 14 letters remain.
    EXPECT_EQ(row["RSTS"].toString(), emoji.left(14));
    EXPECT_EQ(row["Name"].toString(), QString::fromUtf8("Сергей"));
    // With room for 16 units the pair fits whole (14 + 2) and only the "Z" is lost. A size of 0
    // means no limit.
    EXPECT_EQ(CutToFieldSize(emoji, 16), emoji.left(16));
    EXPECT_EQ(CutToFieldSize(emoji, 0), emoji);
}

// A value that cannot be read costs only its own column. The record is then counted both as
// imported and as bad, once, although two of its values were dropped.
TEST_F(ImportRecord, BadValueIsDroppedAndTheQSOStillStored)
{
    Import(Rec({{"CALL", "DL6AA"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}, {"BAND", "20M"}, {"MODE", "CW"},
                {"K_INDEX", "abc"}, {"QSLRDATE", "2024"}}));
    const QVariantMap row = Row("Call='DL6AA'");
    ASSERT_FALSE(row.isEmpty());
    EXPECT_TRUE(row["Kindex"].isNull());
    EXPECT_TRUE(row["QSLR_Date"].isNull());
    EXPECT_EQ(Window.ImportRecords, 1);
    EXPECT_EQ(Window.BadRecords, 1);
    EXPECT_TRUE(BadBytes.contains(": <K_INDEX:3> abc"));
    EXPECT_TRUE(BadBytes.contains(": <QSLRDATE:4> 2024"));
}

// Checks the dupe rule of call, band, mode and minute over repeated imports, and what a dupe may
// add to the row already stored.
TEST_F(ImportRecord, SameFileTwiceWithCheckDupesAndAddInfo)
{
    const QByteArray file = Rec({{"CALL", "DL7AA"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}, {"BAND", "20M"}, {"MODE", "CW"}}) +
                            Rec({{"CALL", "DL7AB"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1201"}, {"BAND", "20M"}, {"MODE", "CW"}});
    Window.CheckDupes = true;
    Import(file);
    EXPECT_EQ(Rows(), 2);
    // A new state sets the counters back to zero, but also loses the pointer to Bad and the
    // options, so CheckDupes has to be set again.
    Window = TImportWindowState();
    Window.CheckDupes = true;
    Import(file);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Window.DupeRecords, 2);
    EXPECT_EQ(Window.AddRecords, 0);

    // Add info: an empty Name is filled, a set QTH kept, a Boolean set by "Y"; seconds do not matter.
    Log->C().Execute("UPDATE Main SET QTH='Berlin' WHERE Call='DL7AA'");
    Window = TImportWindowState();
    Window.CheckDupes = true;
    Window.AddInfoForDupeQSO = true;
    Import(Rec({{"CALL", "DL7AA"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "120059"}, {"BAND", "20M"}, {"MODE", "CW"},
                {"NAME", "Hans"}, {"QTH", "Munich"}, {"LOTW_QSL_RCVD", "Y"}, {"FREQ", "14.070"}}));
    EXPECT_EQ(Rows(), 2);
    const QVariantMap row = Row("Call='DL7AA'");
    EXPECT_EQ(row["Name"].toString(), "Hans");
    EXPECT_EQ(row["QTH"].toString(), "Berlin");
    EXPECT_NE(row["LoTWR"].toInt(), 0);
    // The first import had already set 14 from the band. Adding info fills only empty columns, so
    // the more exact 14.070 does not replace it.
    EXPECT_DOUBLE_EQ(row["Freq"].toDouble(), 14);
    EXPECT_EQ(Window.DupeRecords, 1);

    // Another minute or band is no dupe.
    Import(Rec({{"CALL", "DL7AA"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1201"}, {"BAND", "20M"}, {"MODE", "CW"}}) +
           Rec({{"CALL", "DL7AA"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}, {"BAND", "40M"}, {"MODE", "CW"}}));
    // Two rows were there before; one record differs in the minute and the other in the band, so
    // both are added.
    EXPECT_EQ(Rows(), 4);
}

// A band text longer than its column is stored cut: the dupe check looks for
// it as it is stored, so the same record read again is a dupe.
TEST_F(ImportRecord, BandLongerThanItsColumnIsStillADupe)
{
    // leftJustified pads "2M" with X to 40 characters, a text that is no known band and does not
    // fit its column.
    const QByteArray record = Rec({{"CALL", "DL7AC"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"},
                                   {"BAND", QByteArray("2M").leftJustified(40, 'X')}, {"MODE", "CW"}});
    Window.CheckDupes = true;
    Import(record);
    ASSERT_EQ(Rows(), 1);
    // Guards the premise of the test: if the column ever held all 40 characters, nothing would be
    // cut and the checks below would prove nothing.
    ASSERT_LT(Row()["BandADIF"].toString().size(), 40);
    EXPECT_TRUE(IsADIFRecordLogged(*Log->Module, record));
    Window = TImportWindowState();
    Window.CheckDupes = true;
    Import(record);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Window.DupeRecords, 1);
}

// This path has no CheckDupes option to set: a record already in the log is refused, counted in
// Dupes and named in the messages window.
TEST_F(ImportRecord, WithoutTheWindowARecordIsNeverStoredTwice)
{
    const QByteArray record = Rec({{"CALL", "DL8AA"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}, {"BAND", "20M"},
                                   {"MODE", "SSB"}, {"NAME", QString::fromUtf8("Пётр").toUtf8()}});
    EXPECT_FALSE(IsADIFRecordLogged(*Log->Module, record));
    TImportBufferResult r = ImportADIFBufferToLog(*Log->Module, record);
    EXPECT_EQ(r.Stored, 1);
    EXPECT_TRUE(r.Errors.isEmpty());
    EXPECT_TRUE(IsADIFRecordLogged(*Log->Module, record));
    r = ImportADIFBufferToLog(*Log->Module, record);
    EXPECT_EQ(r.Stored, 0);
    EXPECT_EQ(r.Dupes, 1);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Row()["Name"].toString(), QString::fromUtf8("Пётр"));
    EXPECT_TRUE(MessagesQueue().GetText().contains("not stored again: DL8AA"));
}

// Checks that storing a record updates the statistics at once: a plain QSO makes the country
// worked, and QSL_RCVD "Y" makes it confirmed.
TEST_F(ImportRecord, StatisticAddAndConfirmation)
{
    Import(Rec({{"CALL", "DL9AA"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}, {"BAND", "20M"}, {"MODE", "CW"}}) +
           Rec({{"CALL", "F5AAA"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}, {"BAND", "20M"}, {"MODE", "CW"},
                {"QSL_RCVD", "Y"}}));
    EXPECT_EQ(CountryStatistic()->AreaStatistic("DL"), TAreaStatistic::asWkd);
    EXPECT_EQ(CountryStatistic()->AreaStatistic("F"), TAreaStatistic::asCfm);
    EXPECT_EQ(CountryStatistic()->AreaStatistic("G"), TAreaStatistic::asNew);
    // Both worked stores, with the import window and without it (the log
    // network's and the UDP receiver's records): the calls are dupes.
    ImportADIFBufferToLog(*Log->Module, Rec({{"CALL", "ON4NET"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1300"},
                                             {"FREQ", "7.020"}, {"MODE", "CW"}}));
    // The status can carry several bits, so the dupe bit is masked out before it is compared.
    for (const char* call : {"DL9AA", "F5AAA"})
        EXPECT_EQ(CallBitsFromDupeStatus(DupeQSOStatistic()->GetStatus(call, "20M", "CW")) & sbDupeQSO, sbDupeQSO) << call;
    EXPECT_EQ(CallBitsFromDupeStatus(DupeQSOStatistic()->GetStatus("ON4NET", "40M", "CW")) & sbDupeQSO, sbDupeQSO);
    EXPECT_EQ(CountryStatistic()->AreaStatistic("ON"), TAreaStatistic::asWkd);
    // The QSO was on 7.020, stored as 40M, so the same call on 20M must not have the dupe bit.
    EXPECT_EQ(CallBitsFromDupeStatus(DupeQSOStatistic()->GetStatus("ON4NET", "20M", "CW")) & sbDupeQSO, 0u);
}

TEST_F(ImportRecord, FailingInsertIsBadAndTheReadingGoesOn)
{
    // Makes the database itself refuse one call, which stands for any failure of the insert after
    // the record has passed its own checks.
    Log->C().Execute("CREATE TRIGGER refuse BEFORE INSERT ON Main WHEN NEW.Call='FAIL' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const TADIFIssue issue =
        Import(Rec({{"CALL", "FAIL"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}, {"BAND", "20M"}, {"MODE", "CW"}}) +
               Rec({{"CALL", "DL0AA"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}, {"BAND", "20M"}, {"MODE", "CW"}}));
    // The failure inside the callback reaches the reader, which reports it as an issue and goes on
    // to the next record. DL0AA after it is therefore stored.
    EXPECT_EQ(issue.Kind, TADIFIssueKind::CallbackFailed);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Window.BadRecords, 1);
    EXPECT_EQ(Window.AddRecords, 1);
    EXPECT_TRUE(BadBytes.contains("refused"));
    EXPECT_EQ(CountryStatistic()->AreaStatistic("DL"), TAreaStatistic::asWkd);
}

// Checks that Abort leaves the records already stored in place and does not count the one it stops
// at.
TEST_F(ImportRecord, AbortStopsBeforeTheNextRecord)
{
    int calls = 0;
    // The question comes once before each record: calls 1 and 2 answer false, call 3 answers true,
    // so two of the four records are stored.
    Window.AbortPressed = [&] { return ++calls > 2; };
    QByteArray file;
    for (const char* call : {"DL1XA", "DL1XB", "DL1XC", "DL1XD"})
        file += Rec({{"CALL", call}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}, {"BAND", "20M"}, {"MODE", "CW"}});
    Import(file);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Window.TotalRecords, 2);
    EXPECT_EQ(Window.ImportRecords, 2);
}

namespace {

// A log network datagram of type 3: "Kavro", the common-base flag 0, the
// type and the record, in Qt data-stream fields.
QByteArray NetNewQSODatagram(const QByteArray& record)
{
    // The receiver reads the fields in this same order, so the four writes must not be rearranged.
    QByteArray d;
    WriteQtByteArray(d, "Kavro");
    WriteQtInt32(d, 0);
    WriteQtInt32(d, lnmNewQSO);
    WriteQtByteArray(d, record);
    return d;
}

}  // namespace

TEST_F(ImportRecord, LogNetworkRecordInTheAnsiCodePageStoredOnceWithItsName)
{
    // The datagrams are handed directly to ProcessLogNetworkMessages, so the test does not depend
    // on sending anything. InstallLogNetImport connects the receiver to the log, and has to run
    // before the first datagram.
    TLogNetReceiver receiver(0, liLocalhost, {});
    receiver.SetRepeatWindowMs(0);  // the dupe rule alone keeps the second copy out
    InstallLogNetImport(receiver, *Log->Module);
    const QByteArray name = StringToAnsi(QString::fromUtf8("Сергей"));  // windows-1251: 6 bytes
    const QByteArray record = Rec({{"CALL", "UA3ABC"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}, {"BAND", "20M"},
                                   {"MODE", "CW"}, {"NAME", name}});
    receiver.ProcessLogNetworkMessages(NetNewQSODatagram(record));
    receiver.ProcessLogNetworkMessages(NetNewQSODatagram(record));
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Row()["Name"].toString(), QString::fromUtf8("Сергей"));
    EXPECT_EQ(Row()["Country"].toString(), "UA");
}

// Received records have no import window to show their errors, so a failed store has to appear in
// the messages window instead.
TEST_F(ImportRecord, ReceivedRecordErrorsGoToTheMessagesWindow)
{
    // A bad K_INDEX, with BAND and MODE missing as well, does not keep a received QSO out of the
    // log.
    StoreReceivedADIF(*Log->Module, "<CALL:4>DL1A<QSO_DATE:8>20240305<TIME_ON:4>1200<K_INDEX:1>x<EOR>");
    EXPECT_EQ(Rows(), 1);
    Log->C().Execute("CREATE TRIGGER refuse BEFORE INSERT ON Main BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    StoreReceivedADIF(*Log->Module, "<CALL:4>DL1B<QSO_DATE:8>20240305<TIME_ON:4>1200<EOR>");
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(MessagesQueue().GetText().contains("Received QSO not stored:"));
    EXPECT_TRUE(MessagesQueue().GetText().contains("disk full"));

    // A module in which no database was opened: the record cannot be stored, and the user is told
    // why.
    TLogDataModule noLog;
    MessagesQueue().Clear();
    StoreReceivedADIF(noLog, "<CALL:4>DL1C<QSO_DATE:8>20240305<TIME_ON:4>1200<EOR>");
    EXPECT_TRUE(MessagesQueue().GetText().contains("No log is open"));
}

// A received call with a control character is no call: refused as a
// malformed record, said in the messages window; the good one beside it is
// stored.
TEST_F(ImportRecord, ReceivedCallWithAControlCharacterIsRefused)
{
    // The length 25 covers the line break and the text after it ("K1ABC" 5, the line end 2, the
    // rest 18), so all of it is the call. Stored as it is, it could start a false QSO line in an
    // exported text file.
    const QByteArray forged = "<CALL:25>K1ABC\r\nQSO: 14000 CW 2024<QSO_DATE:8>20240305<TIME_ON:4>1200<BAND:3>20M<MODE:2>CW<EOR>";
    // A tab, the DEL character, and U+2028 in UTF-8, a line separator that a test for bytes below
    // 0x20 would miss.
    for (const QByteArray& call : {QByteArray("K1ABC\tX"), QByteArray("K1ABC\x7F"), QByteArray("K1ABC\xE2\x80\xA8")}) {
        MessagesQueue().Clear();
        StoreReceivedADIF(*Log->Module, Rec({{"CALL", call}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}}));
        EXPECT_EQ(Rows(), 0) << call.toStdString();
        EXPECT_TRUE(MessagesQueue().GetText().contains("the call holds a control character")) << call.toStdString();
    }
    MessagesQueue().Clear();
    // The return value is the number of records stored: the forged one is refused and DL1D after
    // it is kept.
    EXPECT_EQ(StoreReceivedADIF(*Log->Module, forged + Rec({{"CALL", "DL1D"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}})), 1);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Row()["Call"].toString(), "DL1D");
    ASSERT_EQ(MessagesQueue().Count(), 1);
    EXPECT_EQ(MessagesQueue().GetString(0),
              "Received QSO not stored: ADIF offset 0, line 1: record not stored: the call holds a control character");
}

// A datagram of thousands of malformed tags (a flood of junk) is one line
// of the messages window, with the first fault and how many more there were.
// Received QSOs (fixture files, one hostile record each) through the door,
// then the log exported: a call with a blank or a control character is
// refused and said, the other texts lose their control characters (the
// address keeps its line ends), and every Cabrillo QSO line has its
// template's fields ("QSO:" and 11), a blank inside a value written as "_"
// and each place named; every EDI record keeps its 15 fields, blanks and all.
TEST_F(ImportRecord, ReceivedHostileValuesKeepTheContestFilesFields)
{
    // A case has either Refused, with the other three null, or the call, column and text expected
    // in the stored row.
    const struct {
        const char* File;
        const char* Refused;  // the reason said, or null: stored
        const char* Call;
        const char* Field;
        const char* Stored;
    } cases[] = {
        {"call_with_blanks.adi", "the call holds a blank", nullptr, nullptr, nullptr},
        {"call_with_nul.adi", "the call holds a control character", nullptr, nullptr, nullptr},
        {"call_with_line_break.adi", "the call holds a control character", nullptr, nullptr, nullptr},
        {"call_with_tab.adi", "the call holds a control character", nullptr, nullptr, nullptr},
        {"srx_string_with_blanks.adi", nullptr, "W1AA", "ContestNrReceive", "001 599 W9XX"},
        {"srx_string_vt_ff.adi", nullptr, "W1AB", "ContestNrReceive", "1 QSO: x"},
        {"srx_string_nul.adi", nullptr, "W1AC", "ContestNrReceive", "12 34"},
        {"rst_and_name_hostile.adi", nullptr, "W1AD", "Name", "Bob Smith"},
        {"address_with_nul.adi", nullptr, "W1AE", "Address", "1 Main St\r\nBoston MA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        QFile file(QStringLiteral(KAVRO_TEST_DATA "/received/") + QLatin1String(c.File));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        MessagesQueue().Clear();
        // The log is not emptied between cases, since the export below needs all the stored rows
        // together; so the count is compared with the one before.
        const int before = Rows();
        StoreReceivedADIF(*Log->Module, file.readAll());
        if (c.Refused) {
            EXPECT_EQ(Rows(), before);
            EXPECT_TRUE(MessagesQueue().GetText().contains(QLatin1String(c.Refused))) << MessagesQueue().GetText().toStdString();
        } else {
            EXPECT_EQ(Rows(), before + 1);
            EXPECT_EQ(Row(QStringLiteral("Call = '%1'").arg(c.Call))[c.Field].toString(), QString::fromLatin1(c.Stored));
            // Taking control characters out of a text is not reported; only a refused record makes
            // a message.
            EXPECT_EQ(MessagesQueue().Count(), 0) << MessagesQueue().GetText().toStdString();
        }
    }
    // No stored text holds a control character but the address's line end.
    TZrQuery q(Log->C());
    // Looks through every column of every row, so a control character left in a column that the
    // table above does not name is found too.
    q.SetSQL(QStringLiteral("SELECT * FROM Main"));
    q.Exec();
    while (q.Next())
        for (int i = 0; i < q.FieldCount(); ++i) {
            QString text = q.Value(i).toString();
            if (q.FieldName(i) == QLatin1String("Address"))
                text.remove(QLatin1String("\r\n"));
            EXPECT_FALSE(HasLineBreakingChar(text)) << q.FieldName(i).toStdString() << ": " << text.toStdString();
        }

    // Opens a new cursor for each writer, because a pass uses the cursor up. The order by date and
    // time is what lets the checks below address the rows by index, W1AA first.
    auto eachRow = [&](auto proc) {
        TQueryExportCursor cursor(Log->C(), "SELECT * FROM Main ORDER BY DateQSO, TimeQSO", {});
        for (bool on = cursor.First(); on; on = cursor.Next())
            proc(cursor);
    };
    QBuffer cabrillo;
    cabrillo.open(QIODevice::WriteOnly);
    TCabrilloWriter cw(cabrillo, "R3A");
    TCabrilloHeader h;
    h.Callsign = "R3A";
    cw.WriteHeader(h);
    eachRow([&](TExportCursor& rows) { cw.WriteQSO(rows); });
    cw.WriteEnd();
    const QStringList qsos = QString::fromLatin1(cabrillo.data()).split("\r\n").filter(QRegularExpression("^QSO:"));
    ASSERT_EQ(qsos.size(), 5) << cabrillo.data().toStdString();
    for (const QString& line : qsos)
        EXPECT_EQ(line.split(u' ', Qt::SkipEmptyParts).size(), 12) << line.toStdString();
    EXPECT_TRUE(qsos[0].contains(" W1AA          599 001_599_W9XX 0")) << qsos[0].toStdString();
    EXPECT_TRUE(qsos[1].contains(" 599 1_QSO:_x 0")) << qsos[1].toStdString();
    EXPECT_TRUE(qsos[2].contains(" 599 12_34  0")) << qsos[2].toStdString();
    EXPECT_TRUE(qsos[3].contains(" W1AD          5_9 7      0")) << qsos[3].toStdString();
    // The message names each changed QSO by date, time, call and column. For W1AD that column is
    // RSTR, whose "5 9" was written as 5_9.
    EXPECT_EQ(cw.JoinedBlanksMessage("x.cbr"),
              "The Cabrillo file x.cbr: blanks divide the fields of a QSO line, \"_\" stands for a blank inside a value in: "
              "QSO 2024-03-05 1210 W1AA (ContestNrReceive), QSO 2024-03-05 1211 W1AB (ContestNrReceive), "
              "QSO 2024-03-05 1212 W1AC (ContestNrReceive), QSO 2024-03-05 1213 W1AD (RSTR)");

    QBuffer edi;
    edi.open(QIODevice::WriteOnly);
    TEDIWriter ew(edi, "JO62QM");
    ew.WriteHead({"PCall"}, {"R3A"}, {});
    // The number of records is written before the records themselves, so it has to be known
    // beforehand: five of the nine fixture files are stored.
    ew.WriteCount(5);
    eachRow([&](TExportCursor& rows) { ew.WriteQSO(rows); });
    for (const char ch : edi.data())
        EXPECT_FALSE((uchar(ch) < 0x20 && ch != '\r' && ch != '\n') || ch == 0x7F);
    const QStringList records = QString::fromLatin1(edi.data()).split("\r\n").filter(QRegularExpression("^240305;"));
    ASSERT_EQ(records.size(), 5) << edi.data().toStdString();
    // Fifteen fields have 14 semicolons between them. The semicolon is the divider here, so blanks
    // inside a value need no "_".
    for (const QString& r : records)
        EXPECT_EQ(r.count(u';'), 14) << r.toStdString();
    // section() counts from zero: 7 is the eighth field, the received exchange, and 6 is the
    // seventh, the received report.
    EXPECT_EQ(records[0].section(u';', 7, 7), "001 599 W9XX");
    EXPECT_EQ(records[1].section(u';', 7, 7), "1 QSO: x");
    EXPECT_EQ(records[3].section(u';', 6, 6), "5 9");
}

// Checks that a flood of faults gives one message line, while the result still counts every fault.
TEST_F(ImportRecord, AReceivedBufferIsOneMessageLineHoweverManyFaults)
{
    QByteArray junk;
    for (int i = 0; i < 13000; ++i)
        junk += "<A:x>";
    StoreReceivedADIF(*Log->Module, junk + Rec({{"CALL", "DL1D"}, {"QSO_DATE", "20240305"}, {"TIME_ON", "1200"}}));
    EXPECT_EQ(Rows(), 1);  // the good record after the junk is stored
    ASSERT_EQ(MessagesQueue().Count(), 1);
    const QString line = MessagesQueue().GetString(0);
    EXPECT_TRUE(line.startsWith("Received QSO not stored: ADIF offset 0, line 1: length is not a number")) << line.toStdString();
    // The line itself tells the first of the 13000 faults, so 12999 are left to count.
    EXPECT_TRUE(line.endsWith("(and 12999 more in the same datagram)")) << line.toStdString();
    const TImportBufferResult r = ImportADIFBufferToLog(*Log->Module, junk);
    // ErrorCount goes on past the limit, but only the first MaxErrorTexts texts are kept, so a
    // large junk buffer does not fill memory with messages.
    EXPECT_GE(r.ErrorCount, 13000);
    EXPECT_EQ(r.Errors.size(), TImportBufferResult::MaxErrorTexts);
}
