/*
 * Feeds known QSOs from a log table through TCabrilloWriter and TEDIWriter into memory buffers and
 * compares the bytes with text spelled out here. ContestLogFixture inserts kQSOs into Main, and
 * EachRow hands the sorted cursor to WriteQSO between the calls for the file's head and, for
 * Cabrillo, its end. kCabrilloQSOLines serves two tests, as the expected output and as input for
 * the import, so a changed QSO has to be changed in the golden texts too. The column tests call
 * the conversion functions directly with edge values. The band and mode tables are shared by the
 * whole test program, which is why one test puts them back.
 */
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include <QTemporaryDir>
// The Cabrillo and EDI writers on a real log table: golden files made by
// hand from the published Cabrillo 3.0 template and the REG1TEST
// description, a column checker of QSO lines, and the Cabrillo read back
// by the Cabrillo import.
#include "ExchangeTestSupport.h"
#include "exchange/exports/ContestLogWriters.h"
#include "exchange/ExportLoop.h"
#include "exchange/imports/ImportText.h"
#include "exchange/adif/ADIFReader.h"
#include "log/tests/WorkedTestSupport.h"
#include <QBuffer>
#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// One QSO as it goes into Main. The rows of kQSOs fill it by position, so a new or moved field
// shifts their values. Freq is in MHz, NrS and NrR are the sent and received contest numbers, kept
// as text so that "001" and "8" stay different.
struct TContestQSO {
    const char *Date, *Time;
    double Freq;
    const char *Mode, *Call, *RSTS, *NrS, *RSTR, *NrR, *Locator;
};

// Each mode class, 50 and 144 MHz, a one-character report, empty numbers.
const TContestQSO kQSOs[] = {
    {"2024-03-05", "07:09", 14.0255, "CW", "DL1ABC", "599", "001", "599", "123", "JO62QM"},
    {"2024-03-05", "07:12", 3.7991, "SSB", "UA3AAA", "59", "002", "5", "", "KO85UR"},
    {"2024-03-05", "07:15", 7.150, "AM", "HB9X", "59", "003", "59", "10", "JN47"},
    {"2024-03-05", "07:20", 29.600, "FM", "ON4X", "59", "004", "59", "11", ""},
    {"2024-03-05", "07:25", 14.080, "RTTY", "OK1AA", "599", "005", "599", "12", "JO70FC"},
    {"2024-03-05", "07:30", 14.074, "FT8", "SP5X", "-10", "006", "-12", "", "KO02MF"},
    {"2024-03-05", "07:35", 14.230, "SSTV", "YL2X", "595", "007", "595", "13", "KO26BX"},
    {"2024-03-05", "07:40", 50.313, "FT8", "ES1X", "-05", "8", "-07", "14", "KO29HK"},
    {"2024-03-05", "07:45", 144.300, "SSB", "OH1X", "59", "9", "59", "15", "KP20LE"},
    {"2024-03-05", "07:50", 432.2, "CW", "LY2X", "599", "10", "599", "16", "KO24PR"},
};

// Fills Main anew for each test. The times in kQSOs rise from row to row, so a sort by date and
// time gives the table's own order, and the golden lines can be matched to it by position.
struct ContestLogFixture : ::testing::Test {
    TWorkedLog Log;
    void SetUp() override
    {
        LoadShippedBandModeTables();
        InitBuiltInLogFields();
        for (const TContestQSO& q : kQSOs) {
            const QDate d = QDate::fromString(QString::fromLatin1(q.Date), Qt::ISODate);
            const QTime t = QTime::fromString(QString::fromLatin1(q.Time), QStringLiteral("HH:mm"));
            // TimeQSO is a fraction of a day: 07:09 with the 17 seconds is 25757 / 86400, about
            // 0.2981. The writers must still give 0709, so a seconds part may neither show nor
            // round the minute up.
            Log.C().Execute("INSERT INTO Main (Call, DateQSO, TimeQSO, Freq, Mode, RSTS, ContestNrSend, RSTR, ContestNrReceive, WWLoc) "
                            "VALUES (:c, :d, :t, :f, :m, :rs, :ns, :rr, :nr, :w)",
                            {{"c", q.Call}, {"d", WorkedDay(d.year(), d.month(), d.day())},
                             // a few seconds on top: the minute is what counts
                             {"t", (t.hour() * 3600 + t.minute() * 60 + 17) / 86400.0}, {"f", q.Freq}, {"m", q.Mode},
                             {"rs", q.RSTS}, {"ns", q.NrS}, {"rr", q.RSTR}, {"nr", q.NrR}, {"w", q.Locator}});
        }
    }
    // Every QSO through the writer procedures, as the export loop calls them.
    template <class Proc>
    void EachRow(Proc proc)
    {
        // The sort is part of the expected result, since the golden files list the QSOs by time.
        // First is false on an empty table, and then proc is not called. Proc gets the one cursor
        // standing on the current row, not a copy of the row.
        TQueryExportCursor rows(Log.C(), "SELECT * FROM Main ORDER BY DateQSO, TimeQSO", {});
        for (bool on = rows.First(); on; on = rows.Next())
            proc(rows);
    }
};

// What the ten kQSOs must become. The kHz are cut, not rounded (14.0255 gives 14025, 3.7991 gives
// 3799), and from 50 MHz up the band's name stands in their place (50.313 gives 50). An empty
// received number leaves its six columns blank, so the closing 0 keeps its place.
const char* const kCabrilloQSOLines =
    "QSO: 14025 CW 2024-03-05 0709 R3A           599 001    DL1ABC        599 123    0\r\n"
    "QSO:  3799 PH 2024-03-05 0712 R3A           59  002    UA3AAA        5          0\r\n"
    "QSO:  7150 PH 2024-03-05 0715 R3A           59  003    HB9X          59  10     0\r\n"
    "QSO: 29600 FM 2024-03-05 0720 R3A           59  004    ON4X          59  11     0\r\n"
    "QSO: 14080 RY 2024-03-05 0725 R3A           599 005    OK1AA         599 12     0\r\n"
    "QSO: 14074 DG 2024-03-05 0730 R3A           -10 006    SP5X          -12        0\r\n"
    "QSO: 14230 PH 2024-03-05 0735 R3A           595 007    YL2X          595 13     0\r\n"
    "QSO:    50 DG 2024-03-05 0740 R3A           -05 8      ES1X          -07 14     0\r\n"
    "QSO:   144 PH 2024-03-05 0745 R3A           59  9      OH1X          59  15     0\r\n"
    "QSO:   432 CW 2024-03-05 0750 R3A           599 10     LY2X          599 16     0\r\n";

// The QSO-line template of Cabrillo 3.0, column by column:
// QSO: ***** ** yyyy-mm-dd nnnn ************* nnn ****** ************* nnn ****** n
void CheckCabrilloQSOLine(const QString& line)
{
    SCOPED_TRACE(line.toStdString());
    // Stops here on a wrong length, because the fixed positions below would read past a short
    // line. ASSERT leaves only this function, so the caller still checks its next line. The 81
    // characters are positions 0 to 80, without the CR LF.
    ASSERT_EQ(line.size(), 81);
    EXPECT_TRUE(line.startsWith("QSO: "));
    // The gaps between the fields. The mode takes 11 and 12, for instance, so 10 and 13 must be
    // blank; a value that outgrew its columns would land on one of these.
    for (int blank : {4, 10, 13, 24, 29, 43, 47, 54, 68, 72, 79})
        EXPECT_EQ(line[blank], u' ') << blank;
    // Blanks are allowed before the number but not after it, which makes the field right-aligned:
    // "   50" passes, "50   " does not.
    static const QRegularExpression freq(R"(^ *(\d+|50|70|144|222|432|902|\d+(\.\d)?G|LIGHT)$)");
    EXPECT_TRUE(freq.match(line.mid(5, 5)).hasMatch());
    EXPECT_TRUE(QStringList({"CW", "PH", "FM", "RY", "DG"}).contains(line.mid(11, 2)));
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d$)").match(line.mid(14, 10)).hasMatch());
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}$)").match(line.mid(25, 4)).hasMatch());
    // Both calls must be there. Reports and numbers are not tested for content, as a QSO without a
    // received number is valid and occurs in kQSOs.
    EXPECT_FALSE(line.mid(30, 13).trimmed().isEmpty());
    EXPECT_FALSE(line.mid(55, 13).trimmed().isEmpty());
    EXPECT_EQ(line[80], u'0');
}

}  // namespace

TEST_F(ContestLogFixture, CabrilloFileMatchesTheGoldenFile)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The sent call comes from this argument, the CALLSIGN line from the header. Lower case and
    // the blank at the end are given on purpose: the QSO lines must show R3A.
    TCabrilloWriter w(out, "r3a ");
    TCabrilloHeader h;
    h.Contest = "RDXC";
    // A fixed text and not CabrilloCreatedBy(), so the golden bytes do not change with the
    // program's version.
    h.CreatedBy = "Kavro 3.0.1";
    h.Callsign = "R3A";
    h.Band = "ALL";
    h.Mode = "MIXED";
    h.Operator = "SINGLE-OP";
    h.Power = "LOW";
    h.Operators = "R3A";
    h.Name = "Ivan Petrov";
    h.Address = {"ul. Lenina 1", "Moscow"};
    // The calls must come in file order: header, QSOs, end. Score and club are not set above, yet
    // their lines are expected, "CLAIMED-SCORE: 0" and "CLUB: " with its blank. Each address entry
    // gets an ADDRESS line of its own.
    w.WriteHeader(h);
    EachRow([&](TExportCursor& rows) { w.WriteQSO(rows); });
    w.WriteEnd();
    EXPECT_FALSE(w.Failed());
    EXPECT_EQ(w.JoinedBlanksMessage("x.cbr"), QString());  // a blank around the sent call is no blank inside it
    const QByteArray expected = QByteArray("START-OF-LOG: 3.0\r\n"
                                           "CONTEST: RDXC\r\n"
                                           "CREATED-BY: Kavro 3.0.1\r\n"
                                           "CALLSIGN: R3A\r\n"
                                           "CATEGORY-BAND: ALL\r\n"
                                           "CATEGORY-MODE: MIXED\r\n"
                                           "CATEGORY-OPERATOR: SINGLE-OP\r\n"
                                           "CATEGORY-POWER: LOW\r\n"
                                           "CLAIMED-SCORE: 0\r\n"
                                           "OPERATORS: R3A\r\n"
                                           "CLUB: \r\n"
                                           "NAME: Ivan Petrov\r\n"
                                           "ADDRESS: ul. Lenina 1\r\n"
                                           "ADDRESS: Moscow\r\n")
                               + kCabrilloQSOLines + "END-OF-LOG:\r\n";
    EXPECT_EQ(out.data().toStdString(), expected.toStdString());
    // Splitting at LF leaves the CR at the end of the line, and chopped(1) takes it off so that
    // the length check sees 81 characters.
    for (const QByteArray& line : out.data().split('\n'))
        if (line.startsWith("QSO:"))
            CheckCabrilloQSOLine(QString::fromLatin1(line.chopped(1)));
}

TEST_F(ContestLogFixture, CabrilloLinesReadBackAsTheQSOs)
{
    const TADIFFieldMap fields = TADIFFieldMap::Default();
    int i = 0;
    // The text ends in CR LF, so the split gives an empty last piece. It is skipped before i is
    // moved on, which keeps i in step with kQSOs.
    for (const QByteArray& line : QByteArray(kCabrilloQSOLines).split('\n')) {
        if (line.isEmpty())
            continue;
        SCOPED_TRACE(line.toStdString());
        TADIFRecord record;
        ASSERT_TRUE(ReadCabrilloQSO(line.chopped(1), fields, record));
        // ToReadRecord leaves out empty fields, so a field the import did not fill reads as an
        // empty text below and fails the comparison there.
        const TReadRecord r = ToReadRecord(record);
        const TContestQSO& q = kQSOs[i++];
        EXPECT_EQ(r.Values.value("Call"), QString(q.Call));
        // The import delivers the date as in ADIF, without dashes: 2024-03-05 is read back as
        // 20240305.
        EXPECT_EQ(r.Values.value("DateQSO"), QString(q.Date).remove('-'));
        // Below 50 MHz the kHz, above the band the designation names.
        const double freq = r.Values.value("Freq").toDouble();
        // Bands are compared because the exact frequency is lost in the file: 14.0255 went out as
        // 14025 kHz and 50.313 as just 50. Both must still fall into the band of the logged QSO.
        EXPECT_EQ(GetADIFBandFromFreq(freq), GetADIFBandFromFreq(q.Freq)) << freq;
        const QString mode = r.Values.value("Mode");
        // The two-letter codes merge modes, so some do not come back as logged: FT8 went out as DG
        // and returns as DATA, AM and SSTV went out as PH and return as SSB. CW, FM, RTTY and SSB
        // survive the round trip.
        const QString expectedMode = QString(q.Mode) == "FT8" ? "DATA" : QString(q.Mode) == "AM" || QString(q.Mode) == "SSTV" ? "SSB" : q.Mode;
        EXPECT_EQ(mode, expectedMode);
    }
    // Without the count, a loop that had read fewer lines would pass unnoticed.
    EXPECT_EQ(i, 10);
}

TEST(CabrilloColumns, FrequencyAndModeTables)
{
    LoadShippedBandModeTables();
    // Covers the three ranges: kHz below 50 MHz, cut and not rounded (28.4999 gives 28499), band
    // names in MHz, and names in GHz such as 1.2G for 1296.2. Zero, negative, NaN and infinite
    // values must give "0"; they have to be caught before a conversion to an integer, which is
    // undefined for NaN and for values out of range.
    const std::pair<double, const char*> freqs[] = {{1.8305, "1830"}, {14.0255, "14025"}, {28.4999, "28499"}, {7.0, "7000"},
                                                    {50.0, "50"},     {70.2, "70"},       {144.3, "144"},     {222.1, "222"},
                                                    {432.2, "432"},   {1296.2, "1.2G"},   {2320.2, "2.3G"},   {10368.1, "10G"},
                                                    {24048.1, "24G"},   {0.0, "0"},         {-7.0, "0"},
                                                    {-1e300, "0"},      {std::nan(""), "0"}, {-HUGE_VAL, "0"},
                                                    {HUGE_VAL, "0"},    {474e6, "LIGHT"}};
    for (const auto& [mhz, text] : freqs)
        EXPECT_EQ(CabrilloFrequency(mhz), QString(text)) << mhz;
    // FT8 and PSK share the code DG, the voice modes and SSTV share PH, and "ssb" shows that case
    // does not matter.
    const std::pair<const char*, const char*> modes[] = {{"CW", "CW"},   {"SSB", "PH"},  {"AM", "PH"},   {"FM", "FM"},
                                                         {"RTTY", "RY"}, {"FT8", "DG"},  {"PSK", "DG"},  {"SSTV", "PH"},
                                                         {"DIGITALVOICE", "PH"}, {"ssb", "PH"}};
    for (const auto& [mode, code] : modes)
        EXPECT_EQ(CabrilloMode(mode), QString(code)) << mode;
    // Only the beginning is checked, because the rest may change from one build to the next.
    EXPECT_TRUE(CabrilloCreatedBy().startsWith("Kavro "));
}

// A mode stored as its ADIF submode (USB, ASCI, FT4 of an older import)
// goes by the mode the shipped submode table gives it; MFSK/FT4 as the
// import now stores it is digital.
TEST(CabrilloColumns, SubmodesStoredAsTheModeGoByTheirMode)
{
    // Declared first and so destroyed last, after the connection c has let go of its file in this
    // folder.
    QTemporaryDir dir;
    const QString shipped = QStringLiteral(KAVRO_SOURCE_DIR "/data");
    TDataBaseModule reference(dir.path(), shipped);
    QString error;
    CreateAccessDatabase(dir.filePath("bm.kvr2"), error);
    TZrConnection c;
    c.Open(dir.filePath("bm.kvr2"));
    // Band and mode tables go into the fresh database first, as LoadBandModeTables reads from it.
    // Both ASSERTs stand before that load, so leaving the test here cannot leave changed mode maps
    // behind for other tests.
    ASSERT_TRUE(RebuildBandsTableFromBandPlan(shipped, c));
    ASSERT_TRUE(RebuildModesTableFromFile(shipped, c));
    LoadBandModeTables(c, &reference.UserDataBaseConnection, nullptr);
    // Submodes take the code of their mode: USB and LSB go with SSB to PH, PCW to CW, ASCI with
    // RTTY to RY. "ft4" shows that the lookup ignores case, and the unknown XYZ falls back to DG.
    const std::pair<const char*, const char*> modes[] = {{"MFSK", "DG"}, {"FT4", "DG"}, {"ft4", "DG"}, {"USB", "PH"},
                                                         {"LSB", "PH"},  {"PCW", "CW"}, {"ASCI", "RY"}, {"DMR", "PH"},
                                                         {"XYZ", "DG"},  {"SSB", "PH"}, {"CW", "CW"}};
    for (const auto& [mode, code] : modes)
        EXPECT_EQ(CabrilloMode(mode), QString(code)) << mode;
    // The mode maps empty again, as the other tests have them.
    QTemporaryDir none;
    // The maps outlive this test, so they are loaded again from a module on an empty folder. The
    // checks above are EXPECTs, so a failed one does not skip this step.
    TDataBaseModule empty(none.path());
    LoadBandModeTables(c, &empty.UserDataBaseConnection, nullptr);
}

TEST(CabrilloColumns, ImportReadsBandDesignationsAndKHz)
{
    // The size of a number does not tell its unit: 144 and 432 are band names in MHz, while 136
    // and 475 are kHz and become 0.136 and 0.475. A GHz name gives the lower edge of its band,
    // 1.2G being 1240 MHz. Text that is no number and negative values give 0.
    const std::pair<const char*, double> cases[] = {{"14025", 14.025}, {"50", 50}, {"144", 144}, {"432", 432},
                                                    {"1.2G", 1240},   {"10G", 10000}, {"136", 0.136}, {"475", 0.475},
                                                    {"x", 0},        {"-5", 0}};
    for (const auto& [token, mhz] : cases)
        EXPECT_DOUBLE_EQ(CabrilloFrequencyMHz(token), mhz) << token;
}

TEST_F(ContestLogFixture, EDIFileMatchesTheGoldenFile)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TEDIWriter w(out, "ko85ur");
    // Keys and values are parallel lists, matched by index. The 80 letters of RAdr1 test the limit
    // of 75 characters a line: "RAdr1=" takes 6, so 69 letters remain and the rest is cut. The
    // remark of 80 is not cut but wrapped, into 75 and 5.
    QStringList keys = {"TName", "PCall", "PWWLo", "RAdr1"}, values = {"Test", "R3A", "KO85UR", QString(80, 'a')};
    w.WriteHead(keys, values, {"first remark", QString(80, 'r')});
    // The number of records stands ahead of the records in the file, so the caller must know it
    // before the first WriteQSO.
    w.WriteCount(10);
    EachRow([&](TExportCursor& rows) { w.WriteQSO(rows); });
    // Numbers are filled up to three digits (8 gives 008), and FT8 has no mode code, so that field
    // stays empty. The points come from the distance between the writer's locator and the QSO's:
    // UA3AAA in the same KO85UR gets 1. The four-character JN47 of HB9X is left out and scores 0,
    // like the missing locator of ON4X.
    const QByteArray expected = "[REG1TEST;1]\r\n"
                                "TName=Test\r\n"
                                "PCall=R3A\r\n"
                                "PWWLo=KO85UR\r\n"
                                "RAdr1=" + QByteArray(69, 'a') + "\r\n"
                                "[Remarks]\r\n"
                                "first remark\r\n" +
                                QByteArray(75, 'r') + "\r\n" + QByteArray(5, 'r') + "\r\n"
                                "[QSORecords;10]\r\n"
                                "240305;0709;DL1ABC;2;599;001;599;123;;JO62QM;1617;;;;\r\n"
                                "240305;0712;UA3AAA;1;59;002;5;;;KO85UR;1;;;;\r\n"
                                "240305;0715;HB9X;5;59;003;59;010;;;0;;;;\r\n"
                                "240305;0720;ON4X;6;59;004;59;011;;;0;;;;\r\n"
                                "240305;0725;OK1AA;7;599;005;599;012;;JO70FC;1670;;;;\r\n"
                                "240305;0730;SP5X;;-10;006;-12;;;KO02MF;1154;;;;\r\n"
                                "240305;0735;YL2X;8;595;007;595;013;;KO26BX;847;;;;\r\n"
                                "240305;0740;ES1X;;-05;008;-07;014;;KO29HK;881;;;;\r\n"
                                "240305;0745;OH1X;1;59;009;59;015;;KP20LE;899;;;;\r\n"
                                "240305;0750;LY2X;2;599;010;599;016;;KO24PR;795;;;;\r\n";
    EXPECT_EQ(out.data().toStdString(), expected.toStdString());
    for (const QByteArray& line : out.data().split('\n')) {
        EXPECT_LE(line.size(), 76) << line.toStdString();  // 75 and the CR
        // Picks the record lines by the year that opens their yymmdd date. Fourteen semicolons
        // make fifteen fields, and empty ones count, so a missing value may not drop its
        // separator.
        if (line.startsWith("24")) {
            EXPECT_EQ(line.count(';'), 14) << line.toStdString();
        }
    }
}

TEST(EDIColumns, PointsNumbersAndModes)
{
    // The published example: 43.17 km between the centres, so 44 points.
    EXPECT_EQ(EDIQSOPoints("JO55WW", "JO65FR"), 44);
    EXPECT_EQ(EDIQSOPoints("jo55ww", "jo65fr"), 44);
    // Distance 0 still scores 1, so the rule is whole kilometres plus one; rounding up alone would
    // give 0 here.
    EXPECT_EQ(EDIQSOPoints("JO55WW", "JO55WW"), 1);
    // A locator that is empty, has only four characters, or has letters outside the grid (its
    // first pair ends at R) scores 0 instead of a distance from a wrong place.
    EXPECT_EQ(EDIQSOPoints("", "JO65FR"), 0);
    EXPECT_EQ(EDIQSOPoints("JO55WW", "JO65"), 0);
    EXPECT_EQ(EDIQSOPoints("JO55WW", "ZZ99ZZ"), 0);
    // Filled up to three digits after trimming, never cut: " 3 " gives 003 and 1234 stays. What is
    // not a plain number, like 5A, passes unchanged, and an empty number stays empty and does not
    // turn into 000.
    const std::pair<const char*, const char*> numbers[] = {{"7", "007"}, {"12", "012"}, {"123", "123"}, {"1234", "1234"},
                                                           {"", ""},     {"5A", "5A"}, {" 3 ", "003"}};
    for (const auto& [in, out] : numbers)
        EXPECT_EQ(EDINumber(in), QString(out)) << in;
    // A mode without a code of its own gives an empty text, as FT8 does, and the record then keeps
    // an empty field.
    const std::pair<const char*, const char*> modes[] = {{"SSB", "1"}, {"CW", "2"}, {"AM", "5"}, {"FM", "6"},
                                                         {"RTTY", "7"}, {"SSTV", "8"}, {"ATV", "9"}, {"FT8", ""}};
    for (const auto& [mode, code] : modes)
        EXPECT_EQ(EDIModeCode(mode), QString(code)) << mode;
}

// QSOs received from other programs may hold anything: a CR LF in a call
// or an exchange, a ";" in an EDI field, letters the ANSI code page lacks.
// One QSO stays one line of the right shape, and the places where letters
// became "?" are named.
TEST(ContestLogHostileValues, OneQSOIsOneLineAndLostLettersAreNamed)
{
    LoadShippedBandModeTables();
    InitBuiltInLogFields();
    TWorkedLog log;
    // Written as it stands, this call would add a second QSO line and an early END-OF-LOG to the
    // file.
    const QString forged = QString::fromLatin1("K1ABC\r\nQSO: 14000 CW 2024-03-05 0710 R3A 599 1 W1XX 599 1 0\r\nEND-OF-LOG:");
    struct TRow {
        QString Call, RSTS, NrS, RSTR, NrR;
    } rows[] = {
        {forged, "599", "001", "599", "123"},
        {"DL;1AB", "5;9", "0;2", "59\n", "1\u2028QSO:"},
        {"SP5X", "599", "3", "599", QString::fromUtf8("ŁÓDŹ")},
    };
    const double day = WorkedDay(2024, 3, 5);
    for (const TRow& r : rows)
        log.C().Execute("INSERT INTO Main (Call, DateQSO, TimeQSO, Freq, Mode, RSTS, ContestNrSend, RSTR, ContestNrReceive, WWLoc) "
                        "VALUES (:c, :d, :t, 14.025, 'CW', :rs, :ns, :rr, :nr, 'JO62QM')",
                        {{"c", r.Call}, {"d", day}, {"t", 7.0 / 24}, {"rs", r.RSTS}, {"ns", r.NrS}, {"rr", r.RSTR}, {"nr", r.NrR}});
    // The three QSOs share one date and time, so only KeyField gives them a fixed order, that of
    // insertion. The checks on qsos[0] and records[1] depend on it.
    auto eachRow = [&](auto proc) {
        TQueryExportCursor cursor(log.C(), "SELECT * FROM Main ORDER BY KeyField", {});
        for (bool on = cursor.First(); on; on = cursor.Next())
            proc(cursor);
    };
    // Looks at the raw bytes before splitting, since a split at CR LF would hide a lone CR or LF
    // inside a line. fromLatin1 turns each byte into one character, so the counts made on the text
    // hold for the file.
    auto lines = [](const QByteArray& data) {
        EXPECT_TRUE(data.endsWith("\r\n"));
        for (qsizetype i = 0; i < data.size(); ++i) {
            const uchar ch = uchar(data[i]);
            if (ch == '\n') {
                EXPECT_EQ(data[i - 1], '\r') << i;
            } else if (ch == '\r') {
                EXPECT_TRUE(i + 1 < data.size() && data[i + 1] == '\n') << i;
            } else {
                EXPECT_FALSE(ch < 0x20 || ch == 0x7F) << "control character at " << i;
            }
        }
        return QString::fromLatin1(data).split("\r\n", Qt::SkipEmptyParts);
    };

    QBuffer cabrillo;
    cabrillo.open(QIODevice::WriteOnly);
    // The sent call gets a line break as well, because it is repeated in each QSO line.
    TCabrilloWriter cw(cabrillo, "r3a\r\nCLAIMED-SCORE: 1");
    TCabrilloHeader h;
    h.Contest = "RDXC";
    h.Callsign = "R3A";
    h.Name = QString::fromUtf8("Hans Müller\r\nCLAIMED-SCORE: 99999999");
    h.Soapbox = {"good\r\nEND-OF-LOG:", "conditions"};
    cw.WriteHeader(h);
    eachRow([&](TExportCursor& c) { cw.WriteQSO(c); });
    cw.WriteEnd();
    const QStringList cab = lines(cabrillo.data());
    const QStringList qsos = cab.filter(QRegularExpression("^QSO:"));
    EXPECT_EQ(qsos.size(), 3) << cabrillo.data().toStdString();
    // The template's fields whatever the values hold: "QSO:" and 11.
    for (const QString& line : qsos)
        EXPECT_EQ(line.split(u' ', Qt::SkipEmptyParts).size(), 12) << line.toStdString();
    // CR LF counts as one break and becomes one "_". A value wider than its 13 columns is written
    // whole and pushes the rest to the right: the blanks between the fields matter here, not the
    // columns.
    EXPECT_TRUE(qsos[0].contains(" R3A_CLAIMED-SCORE:_1 599 001    K1ABC_QSO:_14000_CW_2024-03-05_0710_R3A_599_1_W1XX_599_1_0_END-OF-LOG: 599 123    0"))
        << qsos[0].toStdString();
    // The sent call is named once, not for each QSO. The "59" with a line feed after it is not
    // named, since a break at the end is trimmed away and leaves no "_".
    EXPECT_EQ(cw.JoinedBlanksMessage("x.cbr"),
              "The Cabrillo file x.cbr: blanks divide the fields of a QSO line, \"_\" stands for a blank inside a value in: "
              "the sent call R3A_CLAIMED-SCORE:_1, "
              "QSO 2024-03-05 0700 K1ABC_QSO:_14000_CW_2024-03-05_0710_R3A_599_1_W1XX_599_1_0_END-OF-LOG: (Call), "
              "QSO 2024-03-05 0700 DL;1AB (ContestNrReceive)");
    EXPECT_EQ(cab.filter(QRegularExpression("^END-OF-LOG:")).size(), 1);
    EXPECT_EQ(cab.filter(QRegularExpression("^CLAIMED-SCORE:")), QStringList({"CLAIMED-SCORE: 0"}));
    EXPECT_EQ(cab.last(), "END-OF-LOG:");
    // In header lines the value runs to the end of the line, so a break becomes a plain blank
    // there and needs no "_". The letter the code page lacks is written as "?".
    EXPECT_TRUE(cab.contains("NAME: Hans M?ller CLAIMED-SCORE: 99999999")) << cabrillo.data().toStdString();
    EXPECT_TRUE(cab.contains("SOAPBOX: good END-OF-LOG:"));
    // Only the name and the third QSO lost letters. The line separator in the second QSO is not
    // reported, as it was replaced like a line break and did not end as "?".
    EXPECT_EQ(cw.LostLetters().Message("Cabrillo", "x.cbr"),
              "The Cabrillo file x.cbr: the ANSI code page can not hold every letter, \"?\" stands for them in: NAME, "
              "QSO 2024-03-05 0700 SP5X");

    QBuffer edi;
    edi.open(QIODevice::WriteOnly);
    TEDIWriter ew(edi, "KO85UR");
    // Three ways for a remark to start a line with a section name: after a line break, at its own
    // beginning, and after wrapping, where 75 letters fill the first line exactly and "[" would
    // open the next.
    ew.WriteHead({"TName", "PCall"}, {"Test\r\n[QSORecords;0]", "R3A"},
                 {"first\r\n[QSORecords;0]", "[QSORecords;0]", QString(75, 'r') + "[QSORecords;0]"});
    ew.WriteCount(3);
    eachRow([&](TExportCursor& c) { ew.WriteQSO(c); });
    const QStringList e = lines(edi.data());
    // Only the writer's own three section lines may begin with "[", and the record count must be
    // the one passed to WriteCount.
    EXPECT_EQ(e.filter(QRegularExpression("^\\[")), QStringList({"[REG1TEST;1]", "[Remarks]", "[QSORecords;3]"}))
        << edi.data().toStdString();
    EXPECT_TRUE(e.contains("TName=Test [QSORecords;0]"));
    const QStringList records = e.filter(QRegularExpression("^240305;"));
    ASSERT_EQ(records.size(), 3) << edi.data().toStdString();
    for (const QString& r : records) {
        EXPECT_EQ(r.count(';'), 14) << r.toStdString();
        // Field 9, counted from 0, is the locator. A semicolon kept from a call or number would
        // move it to the right.
        EXPECT_EQ(r.section(';', 9, 9), "JO62QM") << r.toStdString();  // the locator stays in its field
    }
    // In EDI the semicolon divides fields, so it becomes a blank inside a value, while blanks are
    // harmless and line breaks turn into them too. The number "0 2" is not plain digits and is not
    // filled up.
    EXPECT_EQ(records[1], "240305;0700;DL 1AB;2;5 9;0 2;59;1 QSO:;;JO62QM;1617;;;;");
    EXPECT_TRUE(ew.LostLetters().Message("EDI", "x.edi").endsWith("in: QSO 240305;0700 SP5X"));
}
