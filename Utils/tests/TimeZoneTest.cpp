/*
 * Checks time conversion and greetings, status highlighting, log selection and service logins
 * against settings held in memory. The fixture replaces the local clock with a variable, and the
 * time setup counts only after ReadTimeSetup, so a test writes its settings, reads them in, sets
 * the clock and then asks for a result. Hooks, the password decoder and the time setup are global
 * state; the fixture puts them back after each test so that one cannot affect the next.
 */
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "SystemCountryFiles.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/Utils_Font.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/settings/ZrIniFile.h"
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// Builds a moment as day number plus fraction of a day: 12:00 is 43200000 / 86400000 = 0.5. The
// milliseconds are a double so that tests can go below one millisecond.
TDateTime At(int h, int m, int s, double msec)
{
    return EncodeDate(2026, 12, 15) + (h * 3600000.0 + m * 60000.0 + s * 1000.0 + msec) / 86400000.0;
}

// With the zone switched off and an offset of 0, UTC equals Local until a test changes the setup.
struct TimeFixture : ::testing::Test {
    TZrIniFile Setup;
    TDateTime Local = 0;

    static void SetUpTestSuite() { LoadSystemCountryFilesOnce(); }
    void SetUp() override
    {
        ClearRecordedMessages();
        Setup.WriteBool("TimeSetup", "UseTimeZone", false);
        Setup.WriteFloat("TimeSetup", "UTC", 0);
        ReadTimeSetup(Setup);
        // The clock reads Local at each call through this fixture, so the source must be removed
        // before the fixture is destroyed.
        SetLocalNowSource([this] { return Local; });
    }
    void TearDown() override
    {
        SetLocalNowSource(nullptr);
        ReadTimeSetup(TZrIniFile());
        // Tests let hooks refer to their own local variables, which are gone by now, so the hooks
        // are emptied here.
        StationHooks() = TStationHooks();
        SetProtectedValueDecoder(nullptr);
    }
};

// Comparing whole milliseconds avoids false differences from day fractions that a double cannot
// hold exactly.
int64_t Ms(TDateTime t) { return DateTimeToMSecs(t); }

}  // namespace

TEST_F(TimeFixture, FixedOffsetAndCutToTheMinute)
{
    // The offset is what gets added to local time to reach UTC, in hours here and in days from
    // GetUTCOffset: 10:00 with -3 gives 07:00.
    Setup.WriteFloat("TimeSetup", "UTC", -3);
    ReadTimeSetup(Setup);
    EXPECT_FALSE(UseTimeZone());
    Local = At(10, 0, 0, 0);
    EXPECT_DOUBLE_EQ(GetUTCOffset(), -3.0 / 24);
    EXPECT_EQ(Ms(UTCNow()), Ms(At(7, 0, 0, 0)));

    Setup.WriteFloat("TimeSetup", "UTC", 0);
    ReadTimeSetup(Setup);
    // The minute is cut, not rounded: 59.999 seconds still belong to 13:07.
    Local = At(13, 7, 59, 999);
    EXPECT_EQ(Ms(UTCNowToMinute()), Ms(At(13, 7, 0, 0)));
    // 59999.6 ms rounds to 60000, a full minute, so the cut finds 13:08; the 0.4 ms below rounds
    // down to nothing.
    Local = At(13, 7, 59, 999.6);  // the millisecond rounding comes first
    EXPECT_EQ(Ms(UTCNowToMinute()), Ms(At(13, 8, 0, 0)));
    Local = At(13, 7, 0, 0.4);
    EXPECT_EQ(Ms(UTCNowToMinute()), Ms(At(13, 7, 0, 0)));
}

TEST_F(TimeFixture, ZoneOffsetFollowsTheZonesOwnRules)
{
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone lordHowe("Australia/Lord_Howe");  // half an hour of daylight time
    ASSERT_TRUE(berlin.isValid() && lordHowe.isValid());
    auto at = [](const QTimeZone& z, int month) { return QDateTime(QDate(2026, month, 15), QTime(12, 0), z); };
    EXPECT_DOUBLE_EQ(UTCOffsetAt(at(berlin, 1)), -60.0 / 1440);
    EXPECT_DOUBLE_EQ(UTCOffsetAt(at(berlin, 7)), -120.0 / 1440);
    // July is winter on Lord Howe: 10:30 hours ahead of UTC gives -630 minutes, and January adds
    // the half hour.
    EXPECT_DOUBLE_EQ(UTCOffsetAt(at(lordHowe, 7)), -630.0 / 1440);
    EXPECT_DOUBLE_EQ(UTCOffsetAt(at(lordHowe, 1)), -660.0 / 1440);
    EXPECT_EQ(UTCOffsetAt(QDateTime()), 0);

    // With the system zone and the system clock, UTCNow is UTC.
    SetLocalNowSource(nullptr);
    Setup.WriteBool("TimeSetup", "UseTimeZone", true);
    ReadTimeSetup(Setup);
    // The two clocks are read one after the other, so a difference of up to two seconds is
    // allowed.
    EXPECT_NEAR(UTCNow(), NowUTCDateTime(), 2.0 / 86400);
}

TEST_F(TimeFixture, LocalTimeAndGreetingOfTheDXStation)
{
    // UTC is 03:00, which makes exactly 12:00 in Japan; noon still counts as morning, and one
    // minute later the greeting changes.
    Local = At(3, 0, 0, 0);
    EXPECT_EQ(Ms(GetLocalTimeForCall("JA1ABC")), Ms(At(12, 0, 0, 0)));  // nine hours east
    QString greeting;
    GetGreetingForCall("JA1ABC", greeting);
    EXPECT_EQ(greeting, "GM");
    Local = At(3, 1, 0, 0);
    GetGreetingForCall("JA1ABC", greeting);
    EXPECT_EQ(greeting, "GD");
    GetGreetingForCall("", greeting);  // UTC itself
    EXPECT_EQ(greeting, "GE");
    // A call that gives no country falls back to UTC.
    EXPECT_EQ(Ms(GetLocalTimeForCall("QQ0QQ")), Ms(UTCNow()));

    struct Case {
        int h, m;
        double ms;
        const char* greeting;
    };
    // Each limit is tried on both sides. Morning starts at 4:48, a fifth of a day, and includes
    // 12:00:00.000; day includes 18:00:00.000; the rest is evening, across midnight.
    const Case cases[] = {{4, 48, 0, "GM"},  {4, 47, 59999, "GE"}, {12, 0, 0, "GM"}, {12, 0, 1, "GD"},
                          {18, 0, 0, "GD"},  {18, 0, 1, "GE"},     {0, 0, 0, "GE"},  {23, 59, 59999, "GE"}};
    for (const Case& c : cases)
        EXPECT_EQ(GreetingForLocalTime(At(c.h, c.m, 0, c.ms)), c.greeting) << c.h << ":" << c.m << "+" << c.ms;
}

TEST_F(TimeFixture, StatusHighlightAndContestFonts)
{
    ReadAlarmStatusSettings(TZrIniFile());
    TFont defaultFont;
    defaultFont.SetName("DejaVu Sans");
    TFont font;
    TColor colour = clNone;
    bool transparent = false;
    const uint32_t newCountry = AlarmStatusInfo(cfsiNewCountry).Bit;
    // With no highlight switched on, the caller's default font and colour come back and the
    // background is transparent.
    GetStatusHighlight(newCountry, font, defaultFont, clWhite, colour, transparent);
    EXPECT_EQ(font.Name(), "DejaVu Sans");
    EXPECT_TRUE(transparent);
    EXPECT_EQ(colour, clWhite);

    TZrIniFile ini;
    ini.WriteBool("ColorOfCountryStatus", "UseHighlightNewCountryStatus", true);
    ini.WriteBool("ColorOfCountryStatus", "UseHighlightNotCfmStatus", true);
    ini.WriteString("ColorOfCountryStatus", "NewCountryStatusFont", "Courier,10,I,0,clRed,1");
    ReadAlarmStatusSettings(ini);
    // Both statuses are set and switched on, and the new country's font and colour win.
    GetStatusHighlight(newCountry | AlarmStatusInfo(cfsiNotCfm).Bit, font, defaultFont, clWhite, colour, transparent);
    EXPECT_EQ(font.Name(), "Courier");
    EXPECT_FALSE(transparent);
    EXPECT_EQ(colour, TColor(0xFF));  // new country's default colour

    StationHooks().ContestOpen = [] { return true; };
    // Values unlike the expected ones are put in first, so it shows which outputs the contest
    // branch writes.
    colour = clGreen;
    transparent = false;
    GetStatusHighlight(2, font, defaultFont, clWhite, colour, transparent);
    EXPECT_EQ(font.Color(), clBlue);
    EXPECT_TRUE(font.Style().testFlag(TFontStyle::fsBold));
    EXPECT_TRUE(transparent);
    EXPECT_EQ(colour, clGreen);  // left as it was
    // The 0x4000 bit overrides the status beneath it: 2 alone gave blue, with the bit it is
    // silver.
    GetContestStatusFont(0x4000 | 2, font);
    EXPECT_EQ(font.Color(), clSilver);
    GetContestStatusFont(3, font);
    EXPECT_TRUE(font.Style().testFlag(TFontStyle::fsItalic));
    // The same font object still carries the italic from status 3, so the plain style shows that
    // old styles are cleared.
    GetContestStatusFont(1, font);
    EXPECT_EQ(font.Style(), TFontStyles());
    GetContestStatusFont(32, font);
    EXPECT_EQ(font.Color(), clRed);
    // The alarm settings are global and TearDown does not reset them, so the defaults are restored
    // here.
    ReadAlarmStatusSettings(TZrIniFile());
}

TEST_F(TimeFixture, CheckedItemsAndSelectedLogs)
{
    TZrIniFile ini;
    QStringList list{"A", "B", "C"};
    ini.WriteBool("Sw", "A", false);
    ini.WriteBool("Sw", "C", false);
    KeepCheckedListItems(ini, "Sw", list);
    EXPECT_EQ(list, QStringList({"B"}));  // a missing switch counts as on
    // With all three switched off the list stays whole instead of becoming empty.
    ini.WriteBool("Sw", "B", false);
    list = QStringList{"A", "B", "C"};
    KeepCheckedListItems(ini, "Sw", list);
    EXPECT_EQ(list, QStringList({"A", "B", "C"}));

    QTemporaryDir dir;
    const QString base = dir.filePath("Main.kvr2");
    QString error;
    CreateAccessDatabase(base, error);
    ASSERT_TRUE(error.isEmpty());
    {
        TZrConnection c;
        ASSERT_TRUE(OpenADOConnection(c, base));
        c.Execute("CREATE TABLE Log2025 (Id INTEGER)");
        c.Execute("CREATE TABLE Log2026 (Id INTEGER)");
    }
    TZrIniFile view;
    // The key joins the database's base name and the current log, Main and Log2026. "Gone" has no
    // table in the database, so it drops out of the result.
    view.WriteList("AwardLogs", "Logs_Main_Log2026", {"Log2025", "Gone", "Log2026"});
    StationHooks().ViewIni = [&] { return &view; };
    StationHooks().LogDatabaseFileName = [&] { return base; };
    StationHooks().CurrentLogName = [] { return QStringLiteral("Log2026"); };
    ReadSelectedLogsList("AwardLogs", list);
    EXPECT_EQ(list, QStringList({"Log2025", "Log2026"}));
    // Nothing is stored for this section, so the current log stands in alone.
    ReadSelectedLogsList("PrevQSOLogs", list);
    EXPECT_EQ(list, QStringList({"Log2026"}));
}

TEST_F(TimeFixture, ServiceLoginAndPassword)
{
    TZrIniFile main;
    TZrIniFile view;
    StationHooks().MainIni = [&] { return &main; };
    StationHooks().QSLServiceIni = [&] { return &view; };
    view.WriteString("HamQTH", "Login", "DL1ABC");
    view.WriteString("HamQTH", "Password", "");
    // A password in the main settings does not help: the service settings are the ones that count,
    // and the call still fails.
    main.WriteString("HamQTH", "Password", "in-the-other-file");
    QString login;
    QString password;
    EXPECT_FALSE(GetServiceLoginPassword("HamQTH", login, password));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    const TRecordedMsg m = RecordedMessages()[0];
    EXPECT_EQ(m.Caption, "Error!");
    // The mask picks out the icon bits, so other message flags do not matter here.
    EXPECT_EQ(m.Flags & MB_ICONMASK, MB_ICONERROR);
    EXPECT_TRUE(m.Text.endsWith("Login or password for HamQTH is blank!\r\n"
                                "Setup->Callbooks->Insert data from HamQTH - unselect\r\nOR\r\n"
                                "Setup->LotW/eQSL/..->Set login and password for HamQTH."));

    ClearRecordedMessages();
    view.WriteString("HamQTH", "Password", "s3cr&t<x>");
    EXPECT_TRUE(GetServiceLoginPassword("HamQTH", login, password));
    EXPECT_EQ(login, "DL1ABC");
    // The password comes back with &, < and > escaped as in XML, so callers must not escape it
    // again.
    EXPECT_EQ(password, "s3cr&amp;t&lt;x&gt;");
    EXPECT_TRUE(RecordedMessages().empty());

    // Text the decoder does not know passes through unchanged; for "enc:abc" the caller receives
    // the decoded value, not the stored one.
    SetProtectedValueDecoder([](const QString& stored) { return stored == "enc:abc" ? QStringLiteral("abc") : stored; });
    view.WriteString("HamQTH", "Password", "enc:abc");
    EXPECT_TRUE(GetServiceLoginPassword("HamQTH", login, password));
    EXPECT_EQ(password, "abc");
}
