/*
 * Puts contacts through a real log data set and checks what the installed handlers make of each
 * insert, edit, delete and field change. The fixture builds a fresh log, installs the statistic
 * hooks and the handlers, and hands tests the data set; results are read back by SQL, from the
 * data set's current row, from the statistic stores or from a list of recorded events. Much of the
 * state is global (station data, broadcast setup, hooks, listeners, clock), so a test that changes
 * something TearDown does not reset has to put it back itself. Questions asked during a delete
 * need their answer queued beforehand.
 */
#include "log/CallStatus.h"
#include "log/LogDataSetEvents.h"
#include "log/LogFields.h"
#include "log/LogHost.h"
#include "log/LogListener.h"
#include "log/QSORecordOps.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "WorkedTestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/BroadcastDataServer.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDate>

namespace {

// A receiver's targets that store each contact in a log data module of
// their own (no follow-up handlers there).
class EvStoringTargets : public TBroadcastDataTargets {
public:
    explicit EvStoringTargets(TLogDataModule& module) : FModule(module) {}
    int64_t ActiveTrxTxFreq() override { return 0; }
    void SetActiveTrxTxFreq(int64_t) override {}
    void SetActiveTrxMode(const QString&, int64_t) override {}
    bool QSOEntryExists() override { return true; }
    void SetQSOEntryCall(const QString&) override {}
    void AppendQSO(const TQSOValues& values) override
    {
        FModule.AppendQSO(values);
        // Counted after the row is appended, so a test waiting for Stored == 1 finds the contact
        // already in the log.
        ++Stored;
    }
    void InsertToSpot(const QString&, const QString&, uint64_t, const QString&, const QString&, uint8_t) override {}
    int ImportADIFBuffer(const QByteArray&) override { return 0; }
    void RefreshGridForm() override {}
    int Stored = 0;

private:
    // Held by reference: the log that owns the module has to outlive these targets and the server
    // that uses them.
    TLogDataModule& FModule;
};

// The program's answers for the follow-up: a stored QSO's ADIF record, and
// optionally the radio side and solar indices of a new row.
struct EvHost : TLogHost {
    bool Radio = false, Solar = false;
    TNewQSORadioData RadioData;
    int A = 0, K = 0, SFI = 0;
    bool NewQSORadioData(TNewQSORadioData& data) override
    {
        // RadioData is copied out even when Radio is false; the return value alone tells the
        // caller whether a radio answered.
        data = RadioData;
        return Radio;
    }
    bool SolarIndices(int& a, int& k, int& sfi) override
    {
        // Without solar data the three outputs stay as the caller passed them.
        if (!Solar)
            return false;
        a = A;
        k = K;
        sfi = SFI;
        return true;
    }
    // The call in the record is fixed and just the key varies, which is enough because the tests
    // check that an upload happens and not its content.
    QString GetQSOAsADIF(int64_t key) override { return QStringLiteral("<CALL:6>DL1ABC <KEY:%1> <EOR>").arg(key); }
};

struct LogEventsFixture : ::testing::Test {
    EvHost Host;
    // Both stay 0 in tests that do not call Record(), and TearDown passes them to Remove() all the
    // same.
    int EditorListener = 0, GridListener = 0;
    std::unique_ptr<TWorkedLog> Log;
    std::vector<QString> Events;  // what the recording hooks saw, in order
    std::unique_ptr<TZrIniFile> ServiceIni;
    QTemporaryDir IniDir;

    void SetUp() override
    {
        // A skip leaves SetUp at once but googletest still runs TearDown, so Log can be null
        // there.
        if (!LoadSystemCountryFile())
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        LoadShippedBandModeTables();
        ResetWorkedStores();
        BroadcastDataSetup() = TBroadcastDataSetup();
        ClearRecordedMessages();
        Log = std::make_unique<TWorkedLog>();
        // The statistic hooks are given a pointer to this log's module, which is why TearDown
        // replaces it with nullptr before the log is destroyed.
        InstallWorkedStatisticHooks(Log->Module.get());
        Log->Open();
        InstallLogDataSetEvents(*Log->Module);
        // Starting point of the distances: the expected value for JN18 further down is calculated
        // from the same 52.5, 13.4.
        MyData().HomeCoordinate = {52.5, 13.4};
    }
    void TearDown() override
    {
        // The listeners capture the fixture, so they have to be gone before it is destroyed.
        LogListeners().Remove(EditorListener);
        LogListeners().Remove(GridListener);
        SetLogHost(nullptr);
        // Log is null when SetUp skipped. Otherwise the handlers and the statistic hooks are
        // detached while the module still exists, and the log goes last.
        if (Log)
            UninstallLogDataSetEvents(*Log->Module);
        InstallWorkedStatisticHooks(nullptr);
        Log.reset();
        BroadcastDataSetup() = TBroadcastDataSetup();
        StationHooks().QSLServiceIni = nullptr;
        // A test's clock may capture a local variable of its finished body; the empty function
        // stops later code from calling it.
        SetLocalNowSource({});
    }
    TZrDataSet& DS() { return *Log->Module->LogDataSet; }

    // Makes each hook and listener append a short text to Events, so that a test can compare the
    // whole sequence of one operation. The hooks capture the fixture and replace entries in the
    // global LogHooks(), so the calling test resets those at its end.
    void Record()
    {
        TLogHooks& h = LogHooks();
        h.RecalcColorForSpots = [this](const QString& c) { Events.push_back("recolour " + c); };
        h.SendLogNetworkMessage = [this](int type, const QString& text) {
            // Records the message type and whether it carried text, not the text itself: an insert
            // gives "network 3 text", an edit "network 2 empty".
            Events.push_back(QStringLiteral("network %1 ").arg(type) + (text.isEmpty() ? "empty" : "text"));
        };
        SetLogHost(&Host);
        h.SendQSOToService = [this](const QString& service, int64_t) { Events.push_back("upload " + service); };
        h.NotifyPluginEvent = [this](int e) { Events.push_back(QStringLiteral("plugin %1").arg(e)); };
        h.LastActivity = [this] { Events.push_back("activity"); };
        // Two windows that follow the log, in their registration order: the
        // manual editor, then the grid.
        TLogListener editor;
        editor.Scrolled = [this](const TLogScrolled&) { Events.push_back("editor follow"); };
        EditorListener = LogListeners().Add(editor);
        TLogListener grid;
        // The editor notes each scroll but the grid just those from an active data set. A scroll
        // thus shows as "editor follow" with or without "grid totals" behind it, and the delete
        // sequence contains both forms.
        grid.Scrolled = [this](const TLogScrolled& s) {
            if (s.FromDataSet && s.Active)
                Events.push_back("grid totals");
        };
        // The same text as for a scroll, so the position in the list is what tells a post from a
        // cursor move.
        grid.Posted = [this](const TLogPosted&) { Events.push_back("grid totals"); };
        grid.Deleted = [this] { Events.push_back("grid selected"); };
        GridListener = LogListeners().Add(grid);
        ServiceIni = std::make_unique<TZrIniFile>(IniDir.filePath("qsl.ini"));
        // Both services are switched on, which is what makes the two "upload" events appear after
        // an insert.
        ServiceIni->WriteBool("eQSL", "AutoSend", true);
        ServiceIni->WriteBool("QRZCOM", "AutoSend", true);
        // Hands out a raw pointer to the fixture's ini object, so TearDown clears this hook before
        // the fixture goes away.
        StationHooks().QSLServiceIni = [this] { return ServiceIni.get(); };
    }

    // Stores one contact through the data set, so the installed handlers run as for a real entry.
    // TimeQSO is not set here. Afterwards the cursor stands on the new row, and several tests call
    // Edit() straight away because of that.
    void PostNew(const QString& call, const QString& band, double freq, const QString& mode = QStringLiteral("CW"),
                 double date = WorkedDay(2024, 3, 5))
    {
        DS().Insert();
        DS().SetValue("DateQSO", date);
        DS().SetValue("Call", call);
        DS().SetValue("BandADIF", band);
        DS().SetValue("Freq", freq);
        DS().SetValue("Mode", mode);
        DS().Post();
    }
    QVariant Stored(const QString& field, const QString& call)
    {
        // Reads the table and not the data set's buffer, so it shows what was really saved. A
        // column name cannot be a bound parameter and goes into the text; the call is bound. One
        // value comes back, so a call should occur once per test.
        return Log->C().ExecuteScalar("SELECT " + field + " FROM Main WHERE Call = :c", {{"c", call}});
    }
};

}  // namespace

TEST_F(LogEventsFixture, NewRowDefaultsComeFromTheRadioHookAndTheStationData)
{
    Host.Radio = true;
    // The host has to be filled before Insert(), since the defaults are fetched while the new row
    // is created. 14025000 Hz becomes Freq 14.025, which gives band 20M and band type 14; 14027000
    // Hz gives the receive band.
    Host.RadioData.TxHz = 14025000;
    Host.RadioData.RxHz = 14027000;
    Host.RadioData.Mode = "CW";
    Host.Solar = true;
    Host.A = 7;
    Host.K = 2;
    Host.SFI = 151;
    SetLogHost(&Host);
    MyData().FCallsign = "DL9XX";
    MyData().FOperator = "DL9XX";
    DS().Insert();
    EXPECT_DOUBLE_EQ(DS().Value("Freq").toDouble(), 14.025);
    EXPECT_EQ(DS().Value("BandADIF").toString(), "20M");
    EXPECT_DOUBLE_EQ(DS().Value("BandType").toDouble(), 14.0);
    EXPECT_EQ(DS().Value("BandADIF_Rx").toString(), "20M");
    EXPECT_EQ(DS().Value("RSTR").toString(), GetDefaultReport("CW"));
    EXPECT_EQ(DS().Value("StationCallsign").toString(), "DL9XX");
    EXPECT_EQ(DS().Value("Operator").toString(), "DL9XX");
    EXPECT_EQ(DS().Value("SFIindex").toInt(), 151);
    EXPECT_DOUBLE_EQ(DS().Value("Distance").toDouble(), -1.0);
    EXPECT_EQ(DS().Value("FlagNumer").toInt(), 1);
    EXPECT_EQ(DS().Value("Color").toInt(), 16777215);
    EXPECT_EQ(DS().Value("Name").toString(), QString(""));
    // A null value also converts to an empty string, so the comparison above would pass for NULL.
    // Text fields start empty but not null, while WAZ and the QSL date start as NULL.
    EXPECT_FALSE(DS().Value("Name").isNull());
    EXPECT_EQ(DS().Value("QSLR").toBool(), false);
    EXPECT_TRUE(DS().Value("WAZ").isNull());
    EXPECT_TRUE(DS().Value("QSLR_Date").isNull());
    // Dates are day numbers with the time as the fraction; floor() leaves the whole UTC day.
    EXPECT_DOUBLE_EQ(DS().Value("DateQSO").toDouble(), std::floor(UTCNow()));
    // The row is dropped without being stored, so this test covers the defaults on their own.
    DS().Cancel();
    SetLogHost(nullptr);
    // The station data is global and TearDown does not clear the callsign, so it is emptied here
    // for the tests that follow.
    MyData().FCallsign.clear();
    MyData().FOperator.clear();
}

TEST_F(LogEventsFixture, BeforePostCompletesANewRow)
{
    // Input values first, then what the table should hold after Post(), whether a warning is
    // shown, and the country. StoredCall also serves to find the row, so it differs in each case.
    struct Case {
        const char* Call;
        const char* Band;
        double Freq;
        double Time;
        const char* Mode;
        const char* Locator;
        const char* StoredCall;
        const char* StoredBand;
        double StoredFreq;
        double StoredTime;
        const char* StoredMode;
        bool Warned;
        const char* Country;
    };
    // In order: an empty call and mode become question marks; a band without a frequency gives 14
    // for 20M; 7.05 with 20M keeps both values but warns; 14.025 without a band gives 20M, and
    // time 1.25 loses its whole day and becomes 0.25; 10:00:59.9 is cut to 10:00, not rounded up
    // to 10:01.
    const Case cases[] = {
        {"", "", 0, 0.5, "", "", "?????", "", 0, 0.5, "???", false, ""},
        {"DL1ABC", "20M", 0, 0.5, "CW", "", "DL1ABC", "20M", 14, 0.5, "CW", false, "DL"},
        {"DL1ABD", "20M", 7.05, 0.5, "CW", "", "DL1ABD", "20M", 7.05, 0.5, "CW", true, "DL"},
        {"F5XYZ", "", 14.025, 1.25, "SSB", "JN18", "F5XYZ", "20M", 14.025, 0.25, "SSB", false, "F"},
        {"G4AAA", "", 7.01, 10 * 60 / 1440.0 + 59.9 / 86400.0, "CW", "", "G4AAA", "40M", 7.01, 10 * 60 / 1440.0, "CW", false, "G"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.StoredCall);
        // Messages are counted per case, so those of the case before have to go first.
        ClearRecordedMessages();
        DS().Insert();
        DS().SetValue("DateQSO", WorkedDay(2024, 3, 5));
        DS().SetValue("TimeQSO", c.Time);
        DS().SetValue("Call", QString::fromLatin1(c.Call));
        DS().SetValue("BandADIF", QString::fromLatin1(c.Band));
        DS().SetValue("Freq", c.Freq);
        DS().SetValue("Mode", QString::fromLatin1(c.Mode));
        DS().SetValue("WWLoc", QString::fromLatin1(c.Locator));
        // Blanks, tab and line end around the value should be trimmed before it is stored.
        DS().SetValue("Via", QStringLiteral(" \tDL1XYZ\r\n"));
        DS().Post();
        const QString call = QString::fromLatin1(c.StoredCall);
        EXPECT_EQ(Stored("BandADIF", call).toString(), QString::fromLatin1(c.StoredBand));
        EXPECT_NEAR(Stored("Freq", call).toDouble(), c.StoredFreq, 1e-9);
        EXPECT_NEAR(Stored("TimeQSO", call).toDouble(), c.StoredTime, 1e-9);
        EXPECT_EQ(Stored("Mode", call).toString(), QString::fromLatin1(c.StoredMode));
        EXPECT_EQ(Stored("Via", call).toString(), "DL1XYZ");
        EXPECT_EQ(Stored("Country", call).toString(), QString::fromLatin1(c.Country));
        const auto messages = RecordedMessages();
        EXPECT_EQ(messages.size(), c.Warned ? 1u : 0u);
        // EXPECT_EQ does not stop the test, so the emptiness check keeps messages[0] from being
        // read when the warning is missing.
        if (c.Warned && !messages.empty()) {
            EXPECT_TRUE(messages[0].Text.endsWith("Freq not equal BandADIF!")) << messages[0].Text.toStdString();
            EXPECT_EQ(messages[0].Caption, "Warning!");
        }
    }
    EXPECT_EQ(Stored("Continent", "DL1ABC").toString(), "EU");
    EXPECT_EQ(Stored("WAZ", "DL1ABC").toInt(), 14);
    EXPECT_EQ(Stored("Prefix", "DL1ABC").toString(), "DL1");
    // Distance: the locator's square; the country's position without one;
    // unknown when the call has no country either.
    double lat = 0, lon = 0;
    // The expected distance is calculated here from the locator and the fixture's home position,
    // so no fixed number of kilometres has to be kept up to date.
    LocatorToCoordinates("JN18", lat, lon, true);
    EXPECT_NEAR(Stored("Distance", "F5XYZ").toDouble(), GetDistanceKm(52.5, 13.4, lat, lon), 0.01);
    // No locator was given here, so the country's position counts; a loose lower bound keeps the
    // test independent of the exact coordinates in the country file.
    EXPECT_GT(Stored("Distance", "G4AAA").toDouble(), 500);
    EXPECT_DOUBLE_EQ(Stored("Distance", "?????").toDouble(), -1);
}

// Settings without a home position (a first start) give no own locator and
// no distance: never JJ00AA and a distance from 0°N 0°E.
TEST_F(LogEventsFixture, WithoutAHomePositionAQSOHasNoOwnLocatorNorDistance)
{
    MyData().SetLocator(QString());  // no main settings: no coordinates
    EXPECT_FALSE(MyData().HasHomePosition());
    DS().Insert();
    DS().SetValue("DateQSO", WorkedDay(2024, 3, 5));
    DS().SetValue("Call", QStringLiteral("F5XYZ"));
    DS().SetValue("Freq", 14.025);
    DS().SetValue("Mode", QStringLiteral("CW"));
    DS().SetValue("WWLoc", QStringLiteral("JN18"));
    DS().Post();
    // This passes for an empty text as well as for NULL, since both convert to an empty string.
    EXPECT_EQ(Stored("MyLocator", "F5XYZ").toString(), QString());
    EXPECT_DOUBLE_EQ(Stored("Distance", "F5XYZ").toDouble(), -1);
    // With one, both follow from it.
    MyData().SetLocator(QStringLiteral("JO62QM"));
    // The contact has no locator of its own, so its distance comes from the country's position and
    // the home position that was just set.
    PostNew(QStringLiteral("G4AAA"), QStringLiteral("40M"), 7.01);
    EXPECT_EQ(Stored("MyLocator", "G4AAA").toString(), QStringLiteral("JO62QM"));
    EXPECT_GT(Stored("Distance", "G4AAA").toDouble(), 500);
    // Resets the whole global station record, then restores the position that SetUp gave, since
    // the locator set above would otherwise stay for other tests.
    MyData() = TMyData();
    MyData().HomeCoordinate = {52.5, 13.4};
}

TEST_F(LogEventsFixture, CallChangeFillsTheCountryDataAndSpecKeepsTheChosenCountry)
{
    DS().Insert();
    DS().SetValue("DateQSO", WorkedDay(2024, 3, 5));
    // Setting the call is enough to look up the country; no Post() is needed, and the row is
    // cancelled at the end.
    DS().SetValue("Call", "F5XYZ");
    EXPECT_EQ(DS().Value("Country").toString(), "F");
    EXPECT_EQ(DS().Value("Continent").toString(), "EU");
    // With Spec set, a later call change leaves the country alone. F6ABC would otherwise bring
    // back "F", so "DL" can only survive if the flag is respected.
    DS().SetValue("Spec", true);
    DS().SetValue("Country", "DL");
    DS().SetValue("Call", "F6ABC");
    EXPECT_EQ(DS().Value("Country").toString(), "DL");  // chosen by hand
    DS().Cancel();
}

TEST_F(LogEventsFixture, AfterPostRunsInItsOrderForInsertEditAndDelete)
{
    // Has to come before the first post, or the insert's events would be missed.
    Record();
    PostNew("F5XYZ", "20M", 14.02);
    // Insert moves the cursor to the new row first.
    EXPECT_EQ(Events, (std::vector<QString>{"editor follow", "grid totals", "plugin 3", "plugin 5", "recolour F", "network 3 text", "upload eQSL", "upload QRZCOM", "grid totals",
                                            "plugin 4", "activity"}));
    EXPECT_EQ(CountryStatistic()->AreaStatistic("F"), TAreaStatistic::asWkd);
    EXPECT_EQ(DupeQSOStatistic()->AreaStatistic("F5XYZ"), TAreaStatistic::asWkd);

    // Emptied before each operation so that each list holds the events of one step.
    Events.clear();
    DS().Edit();
    DS().SetValue("Name", "Jean");
    DS().Post();
    // An edit only asks the other stations to refresh.
    EXPECT_EQ(Events, (std::vector<QString>{"plugin 5", "recolour F", "network 2 empty", "grid totals", "plugin 4", "activity"}));

    Events.clear();
    // Delete() asks a question while it runs, so the answer has to be waiting. After No, the
    // contact is taken out of the statistics without a full recalculation.
    QueueMsgAnswer(IDNO);
    DS().Delete();
    // Starts with a scroll that the grid ignores, then the deletion itself. The last three events
    // are the ones an insert begins with: a cursor move from the active data set, then plugin 3.
    EXPECT_EQ(Events, (std::vector<QString>{"editor follow", "plugin 3", "grid selected", "recolour F",
                                            "network 2 empty", "grid totals", "plugin 4", "activity", "editor follow", "grid totals",
                                            "plugin 3"}));
    // The recording functions capture this fixture; left in place they would be called by later
    // tests after it is destroyed.
    LogHooks() = TLogHooks();
}

TEST_F(LogEventsFixture, ContactInfoLayoutByteForByte)
{
    // Stands in for a log row: the getter below looks fields up by name, and a name missing here
    // yields an invalid QVariant. The time is 13:07:09 as a fraction of a day, and the texts
    // contain characters that need escaping in XML or take two bytes in UTF-8.
    const QVariantMap row = {{"ContestName", ""},      {"ContestNrSend", "001"},   {"DateQSO", WorkedDay(2024, 3, 5)},
                             {"TimeQSO", (13 * 3600 + 7 * 60 + 9) / 86400.0},        {"BandType", 14.0},
                             {"Freq_Rx", 14.025},      {"Freq", 14.025},           {"Operator", "DL9XX"},
                             {"Mode", "CW"},           {"Call", "DL1ABC"},         {"Country", "DL"},
                             {"Prefix", "DL1"},        {"Continent", "EU"},        {"RSTS", "599"},
                             {"RSTR", "579"},          {"ContestNrReceive", ""},   {"WWLoc", "JO62"},
                             {"Info", "a & b"},        {"QTH", QString::fromUtf8("Köln")}, {"Name", "Tom <&>"},
                             {"PWR", "100"},           {"WAZ", 14},                {"ContestPoints", QVariant()}};
    TContactInfoStation station;
    station.MyCall = "DL9XX";
    station.RadioNr = 2;
    station.StationName = "shack";
    station.ID = "0123456789abcdef0123456789abcdef";
    // The comparison covers each blank and line end, including the missing line break after
    // IsRunQSO. Frequencies are in units of 10 Hz, so 14.025 MHz becomes 1402500. ContestNrSend
    // fills both contestnr and sntnr, and a NULL ContestPoints gives an empty element.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<contactinfo>\r\n"
        "<contestname></contestname>\r\n<contestnr>001</contestnr>\r\n"
        "     <timestamp>2024-03-05 13:07:09</timestamp>\r\n     <mycall>DL9XX</mycall>\r\n     <band>14</band>\r\n"
        "     <rxfreq>1402500</rxfreq>\r\n     <txfreq>1402500</txfreq>\r\n     <operator>DL9XX</operator>\r\n"
        "     <mode>CW</mode>\r\n     <call>DL1ABC</call>\r\n     <countryprefix>DL</countryprefix>\r\n"
        "     <wpxprefix>DL1</wpxprefix>\r\n     <stationprefix>DL9XX</stationprefix>\r\n     <continent>EU</continent>\r\n"
        "     <snt>599</snt>\r\n     <sntnr>001</sntnr>\r\n     <rcv>579</rcv>\r\n     <rcvnr></rcvnr>\r\n"
        "     <gridsquare>JO62</gridsquare>\r\n     <comment>a &amp; b</comment>\r\n     <qth>K\xC3\xB6ln</qth>\r\n"
        "     <name>Tom &lt;&amp;&gt;</name>\r\n     <power>100</power>\r\n     <zone>14</zone>\r\n     <points></points>\r\n"
        "     <radionr>2</radionr>\r\n     <NetBiosName></NetBiosName>\r\n     <IsRunQSO>0</IsRunQSO>"
        "     <StationName>shack</StationName>\r\n     <ID>0123456789abcdef0123456789abcdef</ID>\r\n"
        "     <IsClaimedQso>0</IsClaimedQso>\r\n</contactinfo>";
    EXPECT_EQ(GetContactInfoXml([&](const QString& f) { return row.value(f); }, station), expected);
}

TEST_F(LogEventsFixture, ContactInfoIsStoredByTheBroadcastReceiver)
{
    // A second log plays the other station. Peer, targets and server are declared in this order so
    // that they are destroyed in reverse, the server first, while what it writes to still exists.
    auto peer = std::make_unique<TWorkedLog>();
    TLogDataModule& other = *peer->Module;
    other.SetLogName("Main");
    EvStoringTargets targets(other);
    // Port 0 lets the system choose a free port. The real number is known once the socket is
    // bound, so the test waits for that before it fills in the sender's setup.
    TBroadcastDataServer server(bstContact_N1MM, 0, liLocalhost, &targets);
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.BoundPort() != 0; }));
    TBroadcastDataSetup& b = BroadcastDataSetup();
    b.Contact_Send_N1MM = true;
    b.ContactAddress_Send_N1MM = "127.0.0.1";
    b.ContactPort_Send_N1MM = server.BoundPort();
    DS().Insert();
    DS().SetValue("DateQSO", WorkedDay(2024, 3, 5));
    DS().SetValue("Call", "DL1ABC");
    DS().SetValue("Freq", 14.025);
    DS().SetValue("Freq_Rx", 14.027);
    DS().SetValue("Mode", "CW");
    DS().SetValue("RSTS", "599");
    DS().SetValue("RSTR", "579");
    // Umlauts, quotes and markup characters have to survive the trip out as XML and back in again
    // unchanged.
    DS().SetValue("Name", QString::fromUtf8("Jürgen <&> \"Jü\""));
    DS().SetValue("WWLoc", "JO62QM");
    DS().SetValue("Info", "a & b");
    DS().Post();
    // The contact arrives through the event loop, so events are processed until it is stored.
    // ASSERT stops here if it does not come, because the checks below need a row.
    ASSERT_TRUE(ProcessEventsUntil([&] { return targets.Stored == 1; }));
    TZrDataSet& got = *other.LogDataSet;
    EXPECT_EQ(got.Value("Call").toString(), "DL1ABC");
    EXPECT_DOUBLE_EQ(got.Value("Freq").toDouble(), 14.025);
    EXPECT_DOUBLE_EQ(got.Value("Freq_Rx").toDouble(), 14.027);
    // The test sets no band, so this value was derived from the frequency 14.025.
    EXPECT_EQ(got.Value("BandADIF").toString(), "20M");
    EXPECT_EQ(got.Value("Mode").toString(), "CW");
    EXPECT_EQ(got.Value("RSTS").toString(), "599");
    EXPECT_EQ(got.Value("RSTR").toString(), "579");
    EXPECT_EQ(got.Value("Name").toString(), QString::fromUtf8("Jürgen <&> \"Jü\""));
    EXPECT_EQ(got.Value("WWLoc").toString(), "JO62QM");
    EXPECT_EQ(got.Value("Info").toString(), "a & b");
    // b refers to the global setup, so this assignment switches the sending off again.
    b = TBroadcastDataSetup();
}

TEST_F(LogEventsFixture, ACorrectedCallIsNoLongerWorked)
{
    PostNew("DL1ABC", "20M", 14.02);
    PostNew("DL2XYZ", "40M", 7.02);
    EXPECT_EQ(DupeQSOStatistic()->AreaStatistic("DL1ABC"), TAreaStatistic::asWkd);
    // The cursor is on the second contact after the two inserts, so the first is looked up by its
    // key before it is edited.
    ASSERT_TRUE(DS().Locate(Log->C().ExecuteScalar("SELECT KeyField FROM Main WHERE Call = 'DL1ABC'")));
    DS().Edit();
    DS().SetValue("Call", "DL1ABD");
    DS().Post();
    // The old call had this one contact, so after the correction it has to count as new again, and
    // the corrected call as worked.
    EXPECT_EQ(DupeQSOStatistic()->AreaStatistic("DL1ABC"), TAreaStatistic::asNew);
    EXPECT_EQ(DupeQSOStatistic()->AreaStatistic("DL1ABD"), TAreaStatistic::asWkd);
    // A band corrected: the country no longer counts the old band.
    DS().Edit();
    DS().SetValue("BandADIF", "15M");
    DS().Post();
    QStringList entries = CountryStatistic()->Entries("DL");
    // Sorted so that the test does not depend on the order in which the store returns its entries.
    entries.sort();
    // What remains is the edited contact on 15M and the other one on 40M, both CW. An entry for
    // 20M would mean that the old values were not removed.
    EXPECT_EQ(entries, QStringList({"15M#CW=0", "15M=0", "40M#CW=0", "40M=0", "ALL=0", "CW=0"}));
    // A counted QSL flag set by an edit confirms the country.
    DS().Edit();
    DS().SetValue("QSLR", true);
    DS().Post();
    EXPECT_EQ(CountryStatistic()->AreaStatistic("DL"), TAreaStatistic::asCfm);
    DS().Edit();
    // Taking the flag back has to undo the confirmation too, so the country returns to worked and
    // does not stay confirmed.
    DS().SetValue("QSLR", false);
    DS().Post();
    EXPECT_EQ(CountryStatistic()->AreaStatistic("DL"), TAreaStatistic::asWkd);
}

TEST_F(LogEventsFixture, ADeletedQSOAnsweredNoNoLongerCounts)
{
    PostNew("DL1ABC", "20M", 14.02);
    PostNew("F5XYZ", "20M", 14.02);
    ASSERT_EQ(DupeQSOStatistic()->AreaStatistic("F5XYZ"), TAreaStatistic::asWkd);
    // Delete() works on the current row, so the cursor is placed explicitly.
    ASSERT_TRUE(DS().Locate(Log->C().ExecuteScalar("SELECT KeyField FROM Main WHERE Call = 'F5XYZ'")));
    ClearRecordedMessages();
    QueueMsgAnswer(IDNO);
    DS().Delete();
    const auto messages = RecordedMessages();
    ASSERT_EQ(messages.size(), 1u);
    // Just the end of the message is compared; what stands before it is left open.
    EXPECT_TRUE(messages[0].Text.endsWith("Recalculate all statistics?")) << messages[0].Text.toStdString();
    EXPECT_EQ(messages[0].Caption, "DXCC Statistic");
    EXPECT_EQ(DupeQSOStatistic()->AreaStatistic("F5XYZ"), TAreaStatistic::asNew);
    // This was the one contact with that country, so the country becomes new again, while the
    // other contact has to keep its status.
    EXPECT_EQ(CountryStatistic()->AreaStatistic("F"), TAreaStatistic::asNew);
    EXPECT_EQ(DupeQSOStatistic()->AreaStatistic("DL1ABC"), TAreaStatistic::asWkd);
    // Yes rebuilds both stores.
    ASSERT_TRUE(DS().Locate(Log->C().ExecuteScalar("SELECT KeyField FROM Main WHERE Call = 'DL1ABC'")));
    QueueMsgAnswer(IDYES);
    DS().Delete();
    EXPECT_EQ(DupeQSOStatistic()->AreaStatistic("DL1ABC"), TAreaStatistic::asNew);
    // The last contact is gone, so after the rebuild no entry at all may be left, which is
    // stricter than asking for one country.
    EXPECT_TRUE(CountryStatistic()->IsEmpty());
}

TEST_F(LogEventsFixture, QSLFlagDatesKeepTheFirstAndClearingRemovesDateAndLegend)
{
    PostNew("DL1ABC", "20M", 14.02);
    double day = WorkedDay(2024, 3, 5) + 0.5;
    // The clock reads day by reference, so adding to the variable later moves the time on without
    // installing a new source.
    SetLocalNowSource([&day] { return day; });
    DS().Edit();
    DS().SetValue("QSLR", true);
    const double first = DS().Value("QSLR_Date").toDouble();
    EXPECT_NEAR(first, std::floor(UTCNow()), 0.0);
    DS().SetValue("QSLR_Legend", "D");
    DS().Post();
    day += 3;
    DS().Edit();
    // The flag is already set and the clock is three days further on. A date stamped anew would
    // differ from the first, which shows that the old one was kept.
    DS().SetValue("QSLR", true);
    EXPECT_DOUBLE_EQ(DS().Value("QSLR_Date").toDouble(), first);
    DS().SetValue("QSLR", false);
    EXPECT_TRUE(DS().Value("QSLR_Date").isNull());
    EXPECT_EQ(DS().Value("QSLR_Legend").toString(), QString(""));
    // A flag set for the first time after the clock moved takes the new day.
    DS().SetValue("QSLS", true);
    EXPECT_DOUBLE_EQ(DS().Value("QSLS_Date").toDouble(), std::floor(UTCNow()));
    DS().Post();
    EXPECT_TRUE(Stored("QSLR_Date", "DL1ABC").isNull());
}

TEST(LogEventsLegend, LettersOfTheCalculatedQSLColumns)
{
    struct Case {
        bool Paper;
        const char* Legend;
        bool LoTW, EQSL, Clublog, Hamlog;
        const char* Letters;
    };
    // The legend counts just with the paper flag: "direct" gives D, "buro" B, "Global" G, an empty
    // one P and the unknown "X" nothing. Without the flag "D" is ignored. The electronic letters
    // follow in the fixed order L, E, C, H, so a paper "B" with LoTW gives "BL".
    const Case cases[] = {
        {true, "direct", false, false, false, false, "D"}, {true, "X", false, false, false, false, ""},
        {true, "", false, false, false, false, "P"},       {true, "buro", false, false, false, false, "B"},
        {true, "B", true, false, false, false, "BL"},      {true, "Global", false, false, false, false, "G"},
        {false, "D", true, true, true, true, "LECH"},      {false, "", false, true, false, true, "EH"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QSLLegendLetters(c.Paper, c.Legend, c.LoTW, c.EQSL, c.Clublog, c.Hamlog), QString::fromLatin1(c.Letters))
            << c.Legend;
}

TEST_F(LogEventsFixture, CalculatedColumnsOfTheStoredRow)
{
    PostNew("DL1ABC", "20M", 14.02);
    DS().Edit();
    DS().SetValue("QSLR", true);
    DS().SetValue("QSLR_Legend", "buro");
    // One received and one sent flag are mixed in, so the check shows that each column takes its
    // own side: "BL" for received, "E" for sent.
    DS().SetValue("LoTWR", true);
    DS().SetValue("eQSLS", true);
    DS().Post();
    EXPECT_EQ(DS().Value("QSL_R").toString(), "BL");
    EXPECT_EQ(DS().Value("QSL_S").toString(), "E");
    EXPECT_EQ(DS().Value("MemberOf").toString(), QString());  // the column is not shown
}
