/*
 * Tests the ADIF export at four levels: the header, single fields and records, whole files written
 * from a log, and the export loop's order of steps. The lower tests feed TADIFWriter from an
 * in-memory row and stubbed country lookups; the upper ones fill a TFullLogFile, export it through
 * a cursor, a data set or a query, and compare the bytes on disk or parse them back. The ANSI code
 * page, the built-in field table, the station hooks, the recorded messages and the message queue
 * are shared between tests, so a test sets or clears what it relies on before it acts.
 */
#include "ExchangeTestSupport.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/ExportLoop.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/tests/support/TestSupport.h"
#include <QFile>
#include <array>
#include <gtest/gtest.h>

namespace {

// A row by field name.
TADIFValueOf RowOf(const QVariantMap& row)
{
    // The row is captured by copy because callers pass temporaries, and the writer calls the
    // function after RowOf has returned. A field the map lacks gives an invalid QVariant, so a
    // test row needs only the columns it is about.
    return [row](int index) { return row.value(LogFieldTable()[index].FieldName); };
}

// Options with stubbed country lookups, so that no country files are needed. Only "K" has an area
// separator and only "DL" has a DXCC number; -1 means an unknown prefix, for which no DXCC field
// is written.
TADIFWriterOptions PlainOptions(uint64_t destination = ADIFDestFile)
{
    TADIFWriterOptions o;
    o.Destination = destination;
    o.StationCallsign = QStringLiteral("K1XYZ");
    o.AreaSeparator = [](const QString& e) { return e == QLatin1String("K") ? QStringLiteral(",") : QString(); };
    o.ADIFCodeOfMainPrefix = [](const QString& p) { return p == QLatin1String("DL") ? 230 : -1; };
    return o;
}

// The built-in table with Color exported too.
const TFieldTag* TableWithColor()
{
    // Static, because the caller keeps the returned pointer after this function ends. It is filled
    // again on each call, and being a copy it leaves the shared built-in table as other tests
    // expect it.
    static std::array<TFieldTag, LogFieldCountConst> t;
    InitBuiltInLogFields();
    for (int i = 0; i < LogFieldCountConst; ++i)
        t[size_t(i)] = LogFieldTable()[i];
    t[size_t(IndexOfLogField(QStringLiteral("Color")))].ExportToADIFFile = true;
    return t.data();
}

// A file that cannot be opened gives "<missing>", so a test can tell an absent file from an empty
// one.
QByteArray ReadWriterFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(ADIFWriter, HeaderGoldenBytes)
{
    SetAnsiCodePage("windows-1251");
    // The number in a tag is the length of its value: "3.0 build 7 (01-Jan-2025)" has 25 bytes.
    // The header ends with a single line break after <EOH>.
    EXPECT_EQ(GetADIFHeader("15.03.2024 12:00", "3.0 build 7 (01-Jan-2025)", {}),
              QByteArray("ADIF Export from Kavro\r\n"
                         "Logs generated on 15.03.2024 12:00\r\n"
                         "\r\n"
                         "<PROGRAMID:5>KAVRO\r\n"
                         "<PROGRAMVERSION:25>3.0 build 7 (01-Jan-2025)\r\n"
                         "<ADIF_VER:5>3.0.4\r\n"
                         "<EOH>\r\n"));
    // USERDEF numbers follow the position in the list, not the digits in the name: USER11 stands
    // third and becomes USERDEF3. The type letter comes after the length.
    EXPECT_EQ(GetADIFHeader("x", "1", {{"USER1", 'S'}, {"ADDR_NOTE", 'M'}, {"USER11", 'B'}}),
              QByteArray("ADIF Export from Kavro\r\nLogs generated on x\r\n\r\n<PROGRAMID:5>KAVRO\r\n"
                         "<PROGRAMVERSION:1>1\r\n<ADIF_VER:5>3.0.4\r\n"
                         "<USERDEF1:5:S>USER1\r\n<USERDEF2:9:M>ADDR_NOTE\r\n<USERDEF3:6:B>USER11\r\n<EOH>\r\n"));
}

TEST(ADIFWriter, UserDefinedFieldsOfTheDefaultTable)
{
    InitBuiltInLogFields();
    const TADIFWriter writer(LogFieldTable(), LogFieldCountConst, PlainOptions());
    QStringList names;
    QString types;
    for (const TADIFUserDef& u : writer.UserDefs()) {
        names << QString::fromLatin1(u.Name);
        types += QLatin1Char(u.Type);
    }
    // The order matters because it sets the USERDEF numbers in the header. MY_WFF and WFF stand
    // between USER10 and USER11, so USER11 is number 13.
    EXPECT_EQ(names.join(u' '), "USER1 USER2 USER3 USER4 USER5 USER6 USER7 USER8 USER9 USER10 MY_WFF WFF "
                                "USER11 USER12 USER13 USER14 USER15 USER16 USER17 USER18 USER19 USER20");
    // One letter for each name above, in the same order: twelve text fields, then ten Boolean ones
    // from USER11 to USER20.
    EXPECT_EQ(types, "SSSSSSSSSSSSBBBBBBBBBB");
    EXPECT_TRUE(IsADIFFieldName("MY_CNTY"));
    // The lookup ignores case. Program-specific and user-defined names are not part of the
    // standard set, as the next two checks show.
    EXPECT_TRUE(IsADIFFieldName("call"));
    EXPECT_FALSE(IsADIFFieldName("APP_KAVRO_COLOR"));
    EXPECT_FALSE(IsADIFFieldName("USER1"));
}

TEST(ADIFWriter, OneFullRecord)
{
    InitBuiltInLogFields();
    const TADIFWriter writer(LogFieldTable(), LogFieldCountConst, PlainOptions());
    // The map sorts its keys, so the order of the expected record comes from the field table. The
    // row also holds values that must leave no trace: QSLS is false, State is empty, County has no
    // State to go with it, and Color is not exported by the built-in table.
    const QVariantMap row = {
        {"Call", "DL1ABC"}, {"DateQSO", EncodeDate(2024, 3, 15)}, {"TimeQSO", EncodeTime(12, 34, 56, 0)},
        {"Freq", 14.0255}, {"BandADIF", "20M"}, {"Mode", "CW"}, {"RSTR", "599"}, {"RSTS", "579"}, {"Name", "Hans"},
        {"QSLR", false}, {"QSLS", false}, {"QSLRequest", true}, {"Distance", 1234.5}, {"Country", "DL"},
        {"State", ""}, {"County", "Bonn"}, {"StationCallsign", ""}, {"Color", 255}, {"WAZ", 14},
    };
    // QSL_RCVD is R because QSLR is false while QSLRequest is true. Distance 1234.5 is a tie and
    // goes to the even 1234, and the empty StationCallsign is replaced by the one from the
    // options. The record ends at <EOR> without a line break.
    EXPECT_EQ(writer.GetADIFRecord(RowOf(row)),
              QByteArray("<CALL:6>DL1ABC <QSO_DATE:8>20240315 <TIME_ON:6>123456 <FREQ:7>14.0255 <BAND:3>20M "
                         "<MODE:2>CW <RST_RCVD:3>599 <RST_SENT:3>579 <NAME:4>Hans <QSL_RCVD:1>R <DISTANCE:4>1234 "
                         "<DXCC:3>230 <CQZ:2>14 <STATION_CALLSIGN:5>K1XYZ <EOR>"));
}

TEST(ADIFWriter, FieldRules)
{
    const TFieldTag* table = TableWithColor();
    // One field, the row it is read from and the exact bytes expected. The last two members stay
    // null except in the MyCounty cases, which depend on the station's own country and separator.
    struct TCase {
        const char* What;
        const char* Field;
        QVariantMap Row;
        QByteArray Expected;
        QString MyCountry = QString();
        QString MySeparator = QString();
    };
    // A written field ends with one space; a field that does not apply gives no bytes at all, not
    // a tag of length 0. Examples: 7.0001234 MHz is 7000123.4 Hz and is cut to 7.000123; 2.5 and
    // 3.5 are ties and go to the even 2 and 4; 16777215 is 0xFFFFFF, white, and counts as no
    // color; a date of 0.0 and a distance of -1 count as empty.
    const std::vector<TCase> cases = {
        {"QSLR set", "QSLR", {{"QSLR", true}, {"QSLRequest", true}}, "<QSL_RCVD:1>Y "},
        {"QSLR clear, request set", "QSLR", {{"QSLR", false}, {"QSLRequest", true}}, "<QSL_RCVD:1>R "},
        {"QSLR and request clear", "QSLR", {{"QSLR", false}, {"QSLRequest", false}}, ""},
        {"other Boolean set", "LoTWS", {{"LoTWS", true}}, "<LOTW_QSL_SENT:1>Y "},
        {"other Boolean clear", "LoTWS", {{"LoTWS", false}}, ""},
        {"buro in lower case", "QSLR_Legend", {{"QSLR_Legend", "buro"}}, "<QSL_RCVD_VIA:1>B "},
        {"Direct", "QSLS_Legend", {{"QSLS_Legend", "Direct"}}, "<QSL_SENT_VIA:1>D "},
        {"GLOBAL", "QSLS_Legend", {{"QSLS_Legend", "GLOBAL"}}, "<QSL_SENT_VIA:1>G "},
        {"E as stored", "QSLS_Legend", {{"QSLS_Legend", "E"}}, "<QSL_SENT_VIA:1>E "},
        {"County without State", "County", {{"County", "Spokane"}, {"State", ""}, {"Country", "K"}}, ""},
        {"County with State and separator", "County", {{"County", "Spokane"}, {"State", "WA"}, {"Country", "K"}},
         "<CNTY:10>WA,Spokane "},
        {"County of an entity without separator", "County", {{"County", "Spokane"}, {"State", "WA"}, {"Country", "DL"}},
         "<CNTY:9>WASpokane "},
        {"MyCounty without own country", "MyCounty", {{"MyCounty", "Spokane"}, {"MyState", "WA"}}, ""},
        {"MyCounty, comma by default", "MyCounty", {{"MyCounty", "Spokane"}, {"MyState", "WA"}}, "<MY_CNTY:10>WA,Spokane ",
         "K"},
        {"MyCounty, own separator", "MyCounty", {{"MyCounty", "Spokane"}, {"MyState", "WA"}}, "<MY_CNTY:10>WA/Spokane ",
         "K", "/"},
        {"Color white is skipped", "Color", {{"Color", 16777215}}, ""},
        {"Color", "Color", {{"Color", 255}}, "<APP_KAVRO_COLOR:3>255 "},
        {"Freq rounded to the hertz", "Freq", {{"Freq", 7.0001234}}, "<FREQ:8>7.000123 "},
        {"Freq of 7 049 750 Hz", "Freq", {{"Freq", 7.04975}}, "<FREQ:7>7.04975 "},
        {"Freq general format", "Freq", {{"Freq", 144.3}}, "<FREQ:5>144.3 "},
        {"Freq_Rx", "Freq_Rx", {{"Freq_Rx", 3.5}}, "<FREQ_RX:3>3.5 "},
        {"Distance half to even, down", "Distance", {{"Distance", 2.5}}, "<DISTANCE:1>2 "},
        {"Distance half to even, up", "Distance", {{"Distance", 3.5}}, "<DISTANCE:1>4 "},
        {"Distance unknown", "Distance", {{"Distance", -1.0}}, ""},
        {"empty date", "DateQSO", {{"DateQSO", 0.0}}, ""},
        {"date", "QSLR_Date", {{"QSLR_Date", EncodeDate(2001, 2, 3)}}, "<QSLRDATE:8>20010203 "},
        {"time keeps seconds", "TimeQSO_Off", {{"TimeQSO_Off", EncodeTime(0, 0, 9, 0)}}, "<TIME_OFF:6>000009 "},
        {"DXCC of an unknown prefix", "Country", {{"Country", "ZZZ"}}, ""},
        {"null column", "Name", {{"Name", QVariant()}}, ""},
        {"StationCallsign of the row", "StationCallsign", {{"StationCallsign", "K1ABC/P"}}, "<STATION_CALLSIGN:7>K1ABC/P "},
        {"StationCallsign of the station", "StationCallsign", {}, "<STATION_CALLSIGN:5>K1XYZ "},
    };
    for (const TCase& c : cases) {
        // The writer takes its options when it is constructed, so each case builds its own. EXPECT
        // with the case name lets the remaining cases run after a failure and tells which one
        // failed.
        TADIFWriterOptions o = PlainOptions();
        o.MyCountry = c.MyCountry;
        o.MyCountySeparator = c.MySeparator;
        const TADIFWriter writer(table, LogFieldCountConst, o);
        EXPECT_EQ(writer.GetADIFField(IndexOfLogField(QLatin1String(c.Field)), RowOf(c.Row)), c.Expected) << c.What;
    }
}

TEST(ADIFWriter, ModeAndDXCCFromTheProgramTables)
{
    QTemporaryDir dir;
    // This test uses the real country tables instead of the stubs, and they are installed from the
    // system's folder. Without cty.dat there it is skipped rather than failed.
    if (!QFile::exists(SystemCountryFilesFolder() + "/cty.dat"))
        GTEST_SKIP() << "no system cty.dat";
    ASSERT_TRUE(InstallDefaultCountryFiles(dir.path()));
    ASSERT_TRUE(LoadCountryFiles(dir.path()));
    InitBuiltInLogFields();
    // The tables must be loaded before the lookups below, since the default options take the DXCC
    // number from the program's tables. DL must give 230 here, the same number the stub returns.
    const TADIFWriter writer(LogFieldTable(), LogFieldCountConst, DefaultADIFWriterOptions(ADIFDestFile, false));
    const int country = IndexOfLogField("Country");
    EXPECT_EQ(writer.GetADIFField(country, RowOf({{"Country", "DL"}})), QByteArray("<DXCC:3>230 "));
    EXPECT_EQ(writer.GetADIFField(country, RowOf({{"Country", "K"}})), QByteArray("<DXCC:3>291 "));
    EXPECT_EQ(writer.GetADIFField(country, RowOf({{"Country", "NOSUCH"}})), QByteArray());
    // The loaded tables outlive this test, so they are emptied for the tests that follow.
    ClearCountryTables();
}

TEST(ADIFWriter, LengthsCountBytes)
{
    SetAnsiCodePage("windows-1251");
    InitBuiltInLogFields();
    // The four Cyrillic letters of the name take 8 bytes in UTF-8 and 4 in windows-1251, which
    // makes a length counted in characters show up as an error in the UTF-8 case.
    const QVariantMap row = {{"Call", "UA3ABC"}, {"Name", QString::fromUtf8("Иван")}, {"BandADIF", "20M"}, {"Mode", "SSB"}};
    TADIFWriterOptions utf8 = PlainOptions(ADIFDesteQSL);
    utf8.ConvertToUTF8 = true;
    utf8.QSLMsgTemplate = QStringLiteral("Hi [OP] on [BAND] [MODE]");
    const QByteArray u = TADIFWriter(LogFieldTable(), LogFieldCountConst, utf8).GetADIFRecord(RowOf(row));
    EXPECT_TRUE(u.contains("<NAME:8>\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD ")) << u.constData();
    // The template is filled in first and measured afterwards: "Hi " is 3 bytes, the name 8 and "
    // on 20M SSB" 11, together 22. In the code page the name takes 4, which gives the 18 expected
    // below.
    EXPECT_TRUE(u.endsWith("<QSLMSG:22>Hi \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD on 20M SSB <EOR>")) << u.constData();

    TADIFWriterOptions ansi = utf8;
    ansi.ConvertToUTF8 = false;
    const QByteArray a = TADIFWriter(LogFieldTable(), LogFieldCountConst, ansi).GetADIFRecord(RowOf(row));
    EXPECT_TRUE(a.contains("<NAME:4>\xC8\xE2\xE0\xED ")) << a.constData();
    EXPECT_TRUE(a.endsWith("<QSLMSG:18>Hi \xC8\xE2\xE0\xED on 20M SSB <EOR>"));

    // Without a template the eQSL record still carries QSLMSG, with length 0, unlike ordinary
    // fields, which are left out when empty.
    TADIFWriterOptions empty = PlainOptions(ADIFDesteQSL);
    const QByteArray e = TADIFWriter(LogFieldTable(), LogFieldCountConst, empty).GetADIFRecord(RowOf({{"Call", "K1A"}}));
    EXPECT_TRUE(e.endsWith("<QSLMSG:0> <EOR>")) << e.constData();
    // With no Name in the row [OP] becomes "OM", while a missing band and mode become empty text.
    // "Hi OM on" is 8 bytes and the two spaces around the empty values make 10; the third space is
    // the one that ends the field.
    const QByteArray om = TADIFWriter(LogFieldTable(), LogFieldCountConst, utf8).GetADIFRecord(RowOf({{"Call", "K1A"}}));
    EXPECT_TRUE(om.endsWith("<QSLMSG:10>Hi OM on   <EOR>")) << om.constData();

    // The account line is in UTF-8 even though the code page is windows-1251: two letters count as
    // 4 bytes. Angle brackets in a value are written as they are, because a reader goes by the
    // length.
    EXPECT_EQ(EQSLAccountLine(QString::fromUtf8("Ёж"), "p<w>"), QByteArray("<EQSL_USER:4>\xD0\x81\xD0\xB6 <EQSL_PSWD:4>p<w>"));
}

TEST(ADIFWriter, ServiceNamesAndSentFields)
{
    EXPECT_EQ(GetServiceName(ADIFDestLoTW), "LoTW");
    EXPECT_EQ(GetServiceName(ADIFDestHRDlog), "HRDlognet");
    EXPECT_EQ(GetServiceName(ADIFDestQRZCOM), "QRZCOM");
    EXPECT_EQ(GetServiceName(ADIFDestFile), "");
    // Destinations are added together like flags. With ADIFDestMultiple in the sum, the common
    // name is returned instead of that of either service.
    EXPECT_EQ(GetServiceName(ADIFDestMultiple + ADIFDestLoTW + ADIFDesteQSL), "MultipleServices");
    EXPECT_EQ(GetServiceSentFieldName(ADIFDestClublog), "ClublogS");
    // A service can have a name and still no field that records the sending, so an empty result
    // here does not mean an unknown destination.
    EXPECT_EQ(GetServiceSentFieldName(ADIFDestQRZCOM), "");
}

TEST(ADIFWriter, ServicesGetOnlyTheFieldsSentToServers)
{
    static std::array<TFieldTag, LogFieldCountConst> t;
    InitBuiltInLogFields();
    for (int i = 0; i < LogFieldCountConst; ++i)
        t[size_t(i)] = LogFieldTable()[i];
    // Changed in this test's own copy of the table; a change to the shared table would reach other
    // tests.
    t[size_t(IndexOfLogField("Name"))].SendToServers = false;
    const QVariantMap row = {{"Call", "K1A"}, {"Name", "Al"}};
    // The same table and row give two results: a plain file ignores SendToServers, while a service
    // export leaves the field out.
    EXPECT_TRUE(TADIFWriter(t.data(), LogFieldCountConst, PlainOptions(ADIFDestFile)).GetADIFRecord(RowOf(row)).contains("<NAME:2>Al"));
    EXPECT_FALSE(TADIFWriter(t.data(), LogFieldCountConst, PlainOptions(ADIFDestLoTW)).GetADIFRecord(RowOf(row)).contains("NAME"));
}

TEST(ADIFWriter, EQSLFileHoldsNoCredentials)
{
    TFullLogFile log;
    log.AddRow({{"Call", "DL1ABC"}, {"DateQSO", EncodeDate(2024, 3, 15)}, {"TimeQSO", EncodeTime(10, 0, 0, 0)}});
    TZrIniFile ini(log.Dir.filePath("kavro.ini"));
    ini.SaveWhenExit = false;
    // The hook holds a reference to the local ini object, so it has to be reset before that object
    // is destroyed; the last line of this test does so.
    StationHooks().QSLServiceIni = [&ini] { return &ini; };
    const QString file = log.Dir.filePath("eqsl.adi");

    ClearRecordedMessages();
    {
        // The inner scope ends the cursor before the next step, and each export starts with a new
        // one on its first row.
        TQueryExportCursor rows(*log.Connection, "SELECT * FROM Log", {});
        EXPECT_FALSE(ExportLogToADIF(file, rows, true, ADIFDesteQSL));
    }
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("eQSLLogin is empty!"));
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error eQSLUpload!");
    // Empty and not "<missing>": the refused export has left a file at the path, but with no
    // header and no record in it.
    EXPECT_EQ(ReadWriterFile(file), QByteArray());

    // With a login stored, the check gets as far as the password. Clearing the messages keeps the
    // count of one valid for this step alone.
    ini.WriteString("eQSL", "Login", "K1XYZ");
    ClearRecordedMessages();
    {
        TQueryExportCursor rows(*log.Connection, "SELECT * FROM Log", {});
        EXPECT_FALSE(ExportLogToADIF(file, rows, true, ADIFDesteQSL));
    }
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("eQSLPassword is empty!"));

    ini.WriteString("eQSL", "Password", "Secret77");
    ClearRecordedMessages();
    {
        TQueryExportCursor rows(*log.Connection, "SELECT * FROM Log", {});
        // The report is switched off here, so the empty message list checked at the end shows that
        // the export raised no complaint either.
        EXPECT_TRUE(ExportLogToADIF(file, rows, false, ADIFDesteQSL));
    }
    const QByteArray bytes = ReadWriterFile(file);
    EXPECT_TRUE(bytes.startsWith("ADIF Export from Kavro\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("<CALL:6>DL1ABC "));
    // The login and password must be present for the export to start, yet neither they nor their
    // tags may reach the file.
    EXPECT_FALSE(bytes.contains("EQSL_USER"));
    EXPECT_FALSE(bytes.contains("EQSL_PSWD"));
    EXPECT_FALSE(bytes.contains("Secret77"));
    EXPECT_TRUE(RecordedMessages().empty());
    StationHooks().QSLServiceIni = nullptr;
}

TEST(ADIFWriter, FileThatCannotBeCreated)
{
    TFullLogFile log;
    ClearRecordedMessages();
    TQueryExportCursor rows(*log.Connection, "SELECT * FROM Log", {});
    // The export does not create missing folders. The error box is shown even though the third
    // argument turns the final report off.
    EXPECT_FALSE(ExportLogToADIF(log.Dir.filePath("no/such/folder/x.adi"), rows, false, ADIFDestFile));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error create file!");
}

TEST(ADIFWriter, GetQSOAsADIFByBoundKey)
{
    TFullLogFile log;
    log.AddRow({{"Call", "K1A"}});
    const qlonglong key = log.AddRow({{"Call", "DL1ABC"}, {"Name", "Jo"}});
    // 23 characters cover "<CALL:6>DL1ABC " with 15 and "<NAME:2>" with 8. The second row is asked
    // for, so a read that ignored the key would return K1A.
    EXPECT_EQ(GetQSOAsADIF(*log.Connection, "Log", key, ADIFDestInternal).left(23), "<CALL:6>DL1ABC <NAME:2>");
    // A key without a row gives an empty text, not an exception.
    EXPECT_EQ(GetQSOAsADIF(*log.Connection, "Log", 999, ADIFDestInternal), "");
}

// As after every save: the same read again and again on one connection,
// through a change of the table, leaving no read open behind it.
TEST(ADIFWriter, GetQSOAsADIFReadAgainAndAgain)
{
    TFullLogFile log;
    const qlonglong a = log.AddRow({{"Call", "K1A"}, {"Name", "Al"}, {"QTH", "Boston"}});
    const qlonglong b = log.AddRow({{"Call", "DL1ABC"}, {"Name", "Jo"}, {"QTH", "Bonn"}});
    // Every read goes through the same connection and the same SQL table name, so anything kept
    // from an earlier read would be used again.
    const auto adif = [&](qlonglong key) { return GetQSOAsADIF(*log.Connection, "Log", key, ADIFDestInternal); };
    EXPECT_TRUE(adif(a).startsWith("<CALL:3>K1A <NAME:2>Al "));
    EXPECT_TRUE(adif(b).startsWith("<CALL:6>DL1ABC <NAME:2>Jo "));
    EXPECT_EQ(adif(999), "");
    log.Connection->Execute("UPDATE Log SET Name = 'Ann' WHERE KeyField = :k", {{"k", a}});
    // The new name is one letter longer, so both the length and the value show whether the row was
    // really read again.
    EXPECT_TRUE(adif(a).startsWith("<CALL:3>K1A <NAME:3>Ann "));
    // A column gone: the others keep their own values.
    log.Connection->Execute("ALTER TABLE Log DROP COLUMN Name");
    // Dropping Name shifts the columns that stood after it. Column positions remembered from the
    // earlier reads would now pair a field with its neighbour's value; QTH must still give Bonn.
    const QString withoutName = adif(b);
    EXPECT_TRUE(withoutName.startsWith("<CALL:6>DL1ABC ")) << withoutName.toStdString();
    EXPECT_FALSE(withoutName.contains("<NAME:"));
    EXPECT_TRUE(withoutName.contains("<QTH:4>Bonn ")) << withoutName.toStdString();
    // No statement still reads the table: it can go at once.
    EXPECT_NO_THROW(log.Connection->Execute("DROP TABLE Log"));
    // A missing table is an error and throws, unlike a missing key, which gives an empty text.
    EXPECT_THROW(adif(a), EZrException);
    // The connection closes and opens again with its statements kept.
    log.Connection->Close();
    log.Connection->Open(log.File);
    // The table was dropped for good, so after reopening the read has to fail in the same way.
    EXPECT_THROW(adif(a), EZrException);
}

TEST(ADIFWriter, RoundTripThroughAFile)
{
    SetAnsiCodePage("windows-1251");
    TFullLogFile log;
    // Values chosen to upset a reader: Cyrillic text, angle brackets, a line break, and <EOR> and
    // <eoh> inside Info. They survive only if the reader goes by the lengths and does not search
    // for the end markers. Address is given as UTF-8 bytes, not as a string.
    const QVariantMap a = {{"Call", "UA3ABC"},          {"DateQSO", EncodeDate(2023, 12, 31)},
                           {"TimeQSO", EncodeTime(23, 59, 58, 0)}, {"Freq", 7.0125},
                           {"BandADIF", "40M"},         {"Mode", "CW"},
                           {"Name", QString::fromUtf8("Сергей")},  {"QTH", QString::fromUtf8("Москва <центр>")},
                           {"Info", "a<EOR>b > c <eoh>"}, {"QSLS", true},
                           {"QSLR", false},             {"User11", true},
                           {"QSLS_Date", EncodeDate(2024, 1, 2)}, {"RSTS", "599"},
                           {"Address", QString::fromUtf8("ул. Ленина, 1\r\nМосква").toUtf8()}};
    // The second row holds a leap day, a time one second after midnight and characters that are
    // special in SQL and markup.
    const QVariantMap b = {{"Call", "K1ABC"}, {"DateQSO", EncodeDate(2024, 2, 29)}, {"TimeQSO", EncodeTime(0, 0, 1, 0)},
                           {"Name", "O'Neil & <Sons>"}, {"WWLoc", "FN42AB"}, {"eQSLR", true}};
    log.AddRow(a);
    log.AddRow(b);
    const QString file = log.Dir.filePath("round.adi");
    // Both passes write to the same path, so the second must replace the first file completely;
    // leftovers would change the record count. All texts used here can be held by windows-1251, so
    // they must come back the same in either encoding.
    for (const bool utf8 : {true, false}) {
        {
            TQueryExportCursor rows(*log.Connection, "SELECT * FROM Log ORDER BY KeyField", {});
            ASSERT_TRUE(ExportLogToADIF(file, rows, false, ADIFDestFile, utf8));
        }
        std::vector<TReadRecord> got;
        ASSERT_TRUE(ParseADIFFile(file, TADIFFieldMap::FromLogFieldTable(LogFieldTable(), LogFieldCountConst),
                                  [&](TADIFRecord& r) {
                                      got.push_back(ToReadRecord(r));
                                      return true;
                                  }));
        ASSERT_EQ(got.size(), 2u);
        const TReadRecord& ra = got[0];
        EXPECT_EQ(ra.Values.value("Call"), "UA3ABC");
        // The parser hands over the ADIF text, "20231231" for this date, so dates and times are
        // converted back before they are compared.
        EXPECT_EQ(ADIFToDate(ra.Values.value("DateQSO").toLatin1()), EncodeDate(2023, 12, 31));
        EXPECT_EQ(ADIFToTime(ra.Values.value("TimeQSO").toLatin1()), EncodeTime(23, 59, 58, 0));
        EXPECT_EQ(ra.Values.value("Freq"), "7.0125");
        EXPECT_EQ(ra.Values.value("Name"), QString::fromUtf8("Сергей"));
        EXPECT_EQ(ra.Values.value("QTH"), QString::fromUtf8("Москва <центр>"));
        EXPECT_EQ(ra.Values.value("Info"), "a<EOR>b > c <eoh>");
        EXPECT_EQ(ra.Values.value("Address"), QString::fromUtf8("ул. Ленина, 1\r\nМосква"));
        EXPECT_EQ(ra.Values.value("QSLS"), "Y");
        // A false Boolean is not written as N but left out, so the record read back has no such
        // key at all.
        EXPECT_FALSE(ra.Values.contains("QSLR"));
        EXPECT_EQ(ra.Values.value("User11"), "Y");
        EXPECT_EQ(ra.Values.value("QSLS_Date"), "20240102");
        const TReadRecord& rb = got[1];
        EXPECT_EQ(rb.Values.value("Name"), "O'Neil & <Sons>");
        EXPECT_EQ(rb.Values.value("WWLoc"), "FN42AB");
        EXPECT_EQ(rb.Values.value("eQSLR"), "Y");
        EXPECT_EQ(ADIFToDate(rb.Values.value("DateQSO").toLatin1()), EncodeDate(2024, 2, 29));
    }
}

TEST(ADIFWriter, ExportsFromTheLogDataSetAndAQuery)
{
    // The later date is added first: K1A can only come out first if the export follows the
    // requested order and not the order of insertion.
    TFullLogFile log;
    log.AddRow({{"Call", "K1B"}, {"DateQSO", EncodeDate(2024, 1, 2)}, {"QSLS", true}});
    log.AddRow({{"Call", "K1A"}, {"DateQSO", EncodeDate(2024, 1, 1)}, {"Address", QByteArray("Main St. 1")}});
    TZrDataSet dataSet(*log.Connection);
    TZrDataSetParts parts;
    parts.SelectText = LogSelectText();
    // The select text carries a placeholder for the table name, which has to be replaced before
    // the data set is opened.
    parts.SelectText.replace(QLatin1String("%LOGNAME%"), QLatin1String("Log"));
    parts.OrderKeys = {{QStringLiteral("DateQSO"), true}, {QStringLiteral("TimeQSO"), true}};
    parts.BlobFields = {QStringLiteral("Address"), QStringLiteral("Photo")};
    dataSet.Open(parts);
    const QString a = log.Dir.filePath("a.adi"), b = log.Dir.filePath("b.adi");
    ASSERT_TRUE(ExportLogToADIF(a, dataSet, false, ADIFDestFile));
    dataSet.Close();
    // The same rows by the second route: the condition and the order are passed as separate pieces
    // of SQL. Both files must then pass the same checks.
    ASSERT_TRUE(ExportQueryToADIF(b, *log.Connection, "SELECT * FROM Log", "WHERE Call <> ''",
                                  " ORDER BY DateQSO, TimeQSO, KeyField", false, ADIFDestFile));
    for (const QString& file : {a, b}) {
        const QByteArray bytes = ReadWriterFile(file);
        // The file has an empty line between the header and the first record. The text searched
        // for is 9 bytes long, 5 for <EOH> and 4 for the two line breaks, hence the 9 skipped
        // below.
        const qsizetype header = bytes.indexOf("<EOH>\r\n\r\n");
        ASSERT_GT(header, 0) << file.toStdString();
        // Records end with CR LF, so splitting at LF leaves a CR at the end of each line; the
        // first expected line includes it.
        const QList<QByteArray> lines = bytes.mid(header + 9).split('\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], "<CALL:3>K1A <QSO_DATE:8>20240101 <ADDRESS:10>Main St. 1 <EOR>\r")
            << file.toStdString();
        EXPECT_TRUE(lines[1].startsWith("<CALL:3>K1B <QSO_DATE:8>20240102 <QSL_SENT:1>Y ")) << lines[1].constData();
    }
}

// A text the ANSI code page cannot hold never becomes "?": the file is then
// written in UTF-8 from its first record, and one line says so. A file the
// code page holds stays in it.
TEST(ADIFWriter, TextsOutsideTheCodePageTurnTheFileToUtf8)
{
    SetAnsiCodePage("windows-1251");
    TFullLogFile log;
    log.AddRow({{"Call", "UA3ABC"}, {"DateQSO", EncodeDate(2024, 1, 1)}, {"Name", QString::fromUtf8("Иван")}});
    log.AddRow({{"Call", "DL1ABC"}, {"DateQSO", EncodeDate(2024, 1, 2)}, {"Name", QString::fromUtf8("Jürgen Müller")},
                {"QTH", QString::fromUtf8("東京 🙂")}});
    const QString ansi = log.Dir.filePath("ansi.adi"), utf8 = log.Dir.filePath("utf8.adi");
    // Empties the shared queue, so that texts left by earlier code are not taken for messages of
    // this export.
    MessagesQueue().GetTextAndDelete();
    ASSERT_TRUE(ExportQueryToADIF(ansi, *log.Connection, "SELECT * FROM Log", "WHERE Call = 'UA3ABC'", "", false,
                                  ADIFDestFile));
    EXPECT_TRUE(ReadWriterFile(ansi).contains("<NAME:4>\xC8\xE2\xE0\xED <EOR>"));
    EXPECT_TRUE(MessagesQueue().GetTextAndDelete().isEmpty());

    ASSERT_TRUE(ExportQueryToADIF(utf8, *log.Connection, "SELECT * FROM Log", "", " ORDER BY KeyField", false, ADIFDestFile));
    const QByteArray bytes = ReadWriterFile(utf8);
    // Two records and one header in all: had the switch to UTF-8 continued after what was already
    // written, there would be duplicates here.
    EXPECT_EQ(bytes.count("<EOR>"), 2) << bytes.constData();
    EXPECT_EQ(bytes.count("<EOH>"), 1);
    EXPECT_FALSE(bytes.contains('?')) << bytes.constData();
    // The first row would fit the code page on its own and takes 4 bytes there; its 8 bytes show
    // that the whole file changed its encoding, not just the record that needed it.
    EXPECT_TRUE(bytes.contains("<NAME:8>\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD ")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("<NAME:15>J\xC3\xBCrgen M\xC3\xBCller ")) << bytes.constData();
    // Two characters of 3 bytes, a space and an emoji of 4 bytes make 11. The emoji lies outside
    // the 16-bit range and takes two units in a QString, so it also tests surrogate pairs.
    EXPECT_TRUE(bytes.contains("<QTH:11>\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x99\x82 ")) << bytes.constData();
    const QString said = MessagesQueue().GetTextAndDelete();
    EXPECT_EQ(said.count(QStringLiteral("UTF-8")), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(utf8));
}

// A text whose ANSI bytes are valid UTF-8 ("MГјller" in windows-1251 is
// the UTF-8 of "Müller") would be read back as another text: the file goes
// in UTF-8 (fuzz/corpus/ReceivedQSOWriters/ansi-text-read-back-as-utf8.adi).
TEST(ADIFWriter, AnsiBytesThatReadAsUtf8TurnTheFileToUtf8)
{
    SetAnsiCodePage("windows-1251");
    TFullLogFile log;
    // In windows-1251 the second and third letters are the bytes C3 BC, which is "ü" in UTF-8, and
    // the first two characters of the second word are CE A9, the Greek capital omega. The text
    // fits the code page completely, so the check for characters it cannot hold would not catch
    // it.
    const QString name = QString::fromUtf8("MГјller О©mega");
    log.AddRow({{"Call", "OH1X"}, {"DateQSO", EncodeDate(2024, 3, 5)}, {"Name", name}});
    const QString file = log.Dir.filePath("name.adi");
    MessagesQueue().GetTextAndDelete();
    ASSERT_TRUE(ExportQueryToADIF(file, *log.Connection, "SELECT * FROM Log", "", "", false, ADIFDestFile));
    const TReadResult read = ReadADIF(ReadWriterFile(file));
    ASSERT_EQ(read.Records.size(), 1u);
    // The reader works out the encoding from the bytes, so getting the same name back shows that
    // the writer's choice and the reader's agree.
    EXPECT_EQ(read.Records[0].Values.value("Name"), name);
    EXPECT_EQ(MessagesQueue().GetTextAndDelete().count(QStringLiteral("UTF-8")), 1);
}

// The count box comes only once the file on disk holds every record: the
// observer reads the file at the moment the box appears.
TEST(ADIFWriter, ReportComesAfterTheWholeFileIsInPlace)
{
    TFullLogFile log;
    for (int i = 0; i < 3; ++i)
        log.AddRow({{"Call", QStringLiteral("K%1ABC").arg(i)}});
    const QString file = log.Dir.filePath("whole.adi");
    QString reportText;
    // -1 stays if the box never appears, and 0 means the file could not be opened at that moment,
    // so the two failures can be told apart.
    int recordsAtReport = -1;
    SetMsgObserver([&](const TRecordedMsg& m) {
        if (!m.Caption.startsWith("Export to file: "))
            return;
        reportText = m.Text;
        QFile f(file);
        recordsAtReport = f.open(QIODevice::ReadOnly) ? int(f.readAll().count("<EOR>")) : 0;
    });
    ClearRecordedMessages();
    TQueryExportCursor rows(*log.Connection, "SELECT * FROM Log ORDER BY KeyField", {});
    const bool done = ExportLogToADIF(file, rows, true, ADIFDestFile);
    // The observer refers to local variables and must be removed before they go out of scope. The
    // result is kept in a variable so that the checks run only after the removal.
    SetMsgObserver({});
    EXPECT_TRUE(done);
    EXPECT_TRUE(reportText.endsWith("Total records: 3\r\nExport records: 3")) << reportText.toStdString();
    EXPECT_EQ(recordsAtReport, 3);
}

// The export loop runs the caller's finish step before its report, and a
// finish that fails shows no count.
TEST(ADIFWriter, ExportLoopFinishesBeforeItsReport)
{
    TFullLogFile log;
    log.AddRow({{"Call", "K1A"}});
    log.AddRow({{"Call", "K2B"}});
    for (const bool finishOk : {true, false}) {
        // Rows, the finish step and message captions are all added to one list, so their relative
        // order can be compared directly.
        std::vector<QString> order;
        SetMsgObserver([&](const TRecordedMsg& m) { order.push_back(m.Caption); });
        TQueryExportCursor rows(*log.Connection, "SELECT * FROM Log ORDER BY KeyField", {});
        const bool done = ExportDataSetRecords(
            "f.txt", rows, [&](TExportCursor&) { order.push_back("row"); }, true, {},
            [&](bool complete) {
                // The flag tells the finish step whether the loop got through its rows. Both
                // passes read both rows, so "finish" is expected even when the step itself then
                // fails.
                order.push_back(complete ? "finish" : "broken");
                return finishOk;
            });
        SetMsgObserver({});
        // The result of the finish step becomes the result of the loop. When it is false, the list
        // must end at "finish", with no report caption after it.
        EXPECT_EQ(done, finishOk);
        if (finishOk)
            EXPECT_EQ(order, (std::vector<QString>{"row", "row", "finish", "Export to file: f.txt"}));
        else
            EXPECT_EQ(order, (std::vector<QString>{"row", "row", "finish"}));
    }
}
