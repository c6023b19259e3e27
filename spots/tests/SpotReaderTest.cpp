// The spot reader: the datagram and beacon rules, the store decisions, and
// the reader's passes over real spot files under a real spot-file mutex.
#include "spots/norwick/NorwickForm.h"
#include "spots/norwick/ReadSpotThread.h"
#include "spots/norwick/SpotDatagram.h"
#include "spots/store/SpotSettings.h"
#include "spots/store/SpotStatus.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_String.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Spot.h"
#include "Utils/tests/support/TestSupport.h"
#include "SpotsTestSupport.h"
#include <QDateTime>
#include <QDir>
#include <QMutex>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUdpSocket>
#include <QUuid>
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Band, mode and spotter are fixed, so callers pass frequencies inside the 20 metre band to keep a
// spot consistent. Both times are the current UTC time.
TSpot ReaderSpot(const QString& call, uint64_t hz, const QString& info = QStringLiteral("CQ"), uint8_t source = 1)
{
    TSpot s;
    s.ClearData();
    s.SetDXCall(call);
    s.SetSpotterCall(QStringLiteral("W3LPL"));
    s.SetInfo(info);
    s.SetMode(QStringLiteral("CW"));
    s.SetBandADIF(QStringLiteral("20M"));
    s.BandName = 14;
    s.Freq = hz;
    s.SpotSource = source;
    s.DateTimeSpot = NowUTCDateTime();
    s.DateTimeOfGet = s.DateTimeSpot;
    return s;
}

// A contest window that rates every call from a table; "BAD" throws.
struct TReaderContest {
    std::map<QString, uint32_t> Words;  // set before the reader starts
    // The hook runs on the reader's thread while the test polls and changes these two members,
    // hence the atomics. Words has no lock, which is why it must be filled before the reader
    // starts.
    std::atomic<int> Asked{0};
    std::atomic<bool> FailBad{true};
    TReaderContest()
    {
        TSpotContestHooks& h = SpotContestHooks();
        h.IsContestOpen = [] { return true; };
        h.ContestWindowExists = [] { return true; };
        h.GetCountryStatusContest = [this](const QString& call, const QString&, const QString&) -> uint32_t {
            // Counted before the throw, so a call that fails is counted as well; the exception
            // test relies on this to see that a new pass has reached BAD.
            ++Asked;
            if (FailBad && call == QLatin1String("BAD"))
                throw EZrException(QStringLiteral("no status for BAD"));
            const auto it = Words.find(call);
            // A call that is not in the table gets 0x4, which the tests use for an ordinary spot:
            // neither alarmed nor a dupe.
            return it == Words.end() ? 0x4u : it->second;
        };
    }
    // The hooks capture this object and must not outlive it. TearDown has ended the reader before
    // the fixture's members are destroyed, so no call can still be under way.
    ~TReaderContest() { SpotContestHooks() = TSpotContestHooks(); }
};

// A control object on a temporary data folder with its own spot mutex;
// the commands it sends are recorded.
struct SpotReaderFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Folder;
    std::unique_ptr<TZrNamedMutex> Mutex;
    std::unique_ptr<TNorwickForm> Form;
    QStringList Commands;
    TReaderContest Contest;
    // Filled on the reader's thread: outlives the reader (TearDown ends it).
    TThreadTexts Sent;

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.path() + "/";
        QDir().mkpath(Folder + "Temp");
        QDir().mkpath(Folder + "DATA");
        Mutex = std::make_unique<TZrNamedMutex>("reader-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
        TNorwickOptions o;
        o.DataFolder = Folder;
        o.SpotMutex = Mutex.get();
        o.SendCommand = [this](const QString& c) { Commands << c; };
        Form = std::make_unique<TNorwickForm>(o);
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // The reader works on the form's stores, so it is ended before the form is destroyed.
        Form->CloseConnect();
        Form.reset();
        // The reader's queued hand-offs (TCI sends, skimmer replies) run now,
        // under this test's hooks, not in the next test's.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Reset last, because the queued hand-offs run just above still call these hooks.
        NorwickHooks() = TNorwickHooks();
    }
    QString SpotFile() const { return Folder + "Temp/SpotsDataList.zr"; }
    // Adds whole records to the spot file, then the raw bytes of tail, all under the mutex the
    // reader uses, so a pass sees either none or all of one call's data. Appending lets several
    // calls build up one file.
    void WriteSpots(const std::vector<TSpot>& spots, const QByteArray& tail = {})
    {
        QByteArray bytes;
        for (const TSpot& s : spots)
            AppendSpotRecord(bytes, s);
        ASSERT_TRUE(Mutex->Acquire(1000));
        QFile f(SpotFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        f.write(bytes + tail);
        // Closed before the mutex is released, so that no bytes are still in the file object's
        // buffer when the reader gets its turn.
        f.close();
        Mutex->Release();
    }
    // Starts the reader as the connect timer does.
    void StartReader()
    {
        Form->RequestToConnect();
        Form->ConnectTimerTimer();
        ASSERT_NE(Form->Reader(), nullptr);
    }
    // The reader removes the file at the end of a successful pass, and a failed pass leaves it, so
    // a missing file means its spots have been handled. Call it only after WriteSpots: with no
    // file at all it returns true at once.
    bool Drained() { return ProcessEventsUntil([this] { return !QFile::exists(SpotFile()); }, 5000); }
    // Lists the calls in the store's own order, which in these tests follows the frequency and not
    // the order of arrival.
    QStringList Calls(TSpotsCall& store)
    {
        QStringList calls;
        for (const TSpot& s : store.AllSpots())
            calls << s.GetDXCall();
        return calls;
    }
};

}  // namespace

TEST(SpotDatagramText, EqualsTheFixtureByteForByte)
{
    TSpot s;
    s.ClearData();
    // The texts hold characters that XML reserves, and the comment ends in the control character
    // 0x01. The reserved ones must come out as entities, and the control character must vanish.
    s.SetDXCall(QStringLiteral("K1ABC&"));
    s.SetSpotterCall(QStringLiteral("W3<LPL>"));
    s.SetMode(QStringLiteral("CW"));
    s.SetInfo(QStringLiteral("up <&\"> 5\x01"));
    s.Freq = 14025300;
    s.DateTimeSpot = QDateTimeToDateTime(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 8), Qt::UTC));
    const QChar saved = ProgramDecimalSeparator();
    SetProgramDecimalSeparator(u',');  // the format's receivers read "." whatever the program uses
    // The status lines are ready-made XML and go in unchanged between mode and comment, so whoever
    // builds them has to escape their contents.
    const QByteArray datagram = SpotDatagram(s, QStringLiteral("shack\"1"),
                                             QStringLiteral("     <status>dupe</status>\r\n"
                                                            "     <statuslist>dupe</statuslist>\r\n"));
    // Put back before the comparison, so that a failing check cannot leave the comma set for later
    // tests.
    SetProgramDecimalSeparator(saved);
    // The frequency is in kHz with two decimals, 14025300 Hz giving 14025.30. Lines end in CRLF,
    // except that nothing follows the closing tag.
    const QByteArray fixture =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<spot>\r\n"
        "     <app>Kavro</app>\r\n"
        "     <StationName>shack&quot;1</StationName>\r\n"
        "     <dxcall>K1ABC&amp;</dxcall>\r\n"
        "     <frequency>14025.30</frequency>\r\n"
        "     <spottercall>W3&lt;LPL&gt;</spottercall>\r\n"
        "     <timestamp>2026-03-07 09:05:08</timestamp>\r\n"
        "     <action>add</action>\r\n"
        "     <mode>CW</mode>\r\n"
        "     <status>dupe</status>\r\n"
        "     <statuslist>dupe</statuslist>\r\n"
        "     <comment>up &lt;&amp;&quot;&gt; 5</comment>\r\n"
        "</spot>";
    EXPECT_EQ(datagram, fixture);
}

TEST(SpotDatagramText, UTF8AndFrequencyRounding)
{
    TSpot s;
    s.ClearData();
    s.SetDXCall(QStringLiteral("R1ABC"));
    s.Freq = 7000005;  // 7000.005 kHz: half up
    const QByteArray d = SpotDatagram(s, QString::fromUtf8("станция"), {});
    // The station name goes out as UTF-8, two bytes for each of these Cyrillic letters, and not as
    // numeric entities.
    EXPECT_TRUE(d.contains("<StationName>\xd1\x81\xd1\x82\xd0\xb0\xd0\xbd\xd1\x86\xd0\xb8\xd1\x8f</StationName>"));
    EXPECT_TRUE(d.contains("<frequency>7000.01</frequency>"));
    // Without a spot date the date part is empty, but the blank and a zero time remain.
    EXPECT_TRUE(d.contains("<timestamp> 00:00:00</timestamp>"));  // no spot date
    EXPECT_FALSE(d.contains("<status>"));
}

TEST(SpotDatagramText, BeaconTable)
{
    EXPECT_EQ(BeaconTable().size(), 18);
    struct TCase {
        const char* Call;
        uint64_t Hz;
        bool Beacon;
    };
    // There are two ways to be a beacon: a call ending in a capital "/B", on whatever frequency,
    // or a call from the table within 1 kHz of a beacon frequency, limits included. So 4U1UN
    // counts from 14099000 to 14101000 and not 1 Hz beyond. The match is exact: lower case or an
    // added "/P" fails.
    const TCase cases[] = {
        {"DL0ABC/B", 7001000, true},  {"DL0ABC/b", 7001000, false}, {"4U1UN", 14100000, true},
        {"4U1UN", 14050000, false},   {"4U1UN", 14099000, true},    {"4U1UN", 14101000, true},
        {"4U1UN", 14098999, false},   {"4U1UN", 14101001, false},   {"YV5B", 28200000, true},
        {"OH2B", 18110000, true},     {"CS3B", 21150000, true},     {"ZS6DN", 24930000, true},
        {"4u1un", 14100000, false},   {"K1ABC", 14100000, false},   {"4U1UN/P", 14100000, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsBeaconSpot(QString::fromLatin1(c.Call), c.Hz), c.Beacon) << c.Call << " " << c.Hz;
}

TEST(SpotReaderDecisions, StoresByRatingSourceAndSettings)
{
    struct TCase {
        bool Alarmed, Colored, Dupe;
        uint8_t Source;
        TGetSpotType Type;
        bool HideAlarm, HideGeneral;
        TSpotStoreDecision Expect;
    };
    const auto t = TGetSpotType(7);  // a stored value outside the list
    // The alarm store takes an alarmed spot unless it is a dupe and HideAlarm is set. The general
    // store always takes source 5; for the others a dupe with HideGeneral is out, and then the
    // type decides. In the last row type 7 matches none of the known types, so the spot goes to
    // the alarm store alone.
    const TCase cases[] = {
        {false, false, false, 1, gstAll, false, false, {false, true}},
        {false, false, false, 1, gstAlarmed, false, false, {false, false}},
        {true, false, false, 1, gstAlarmed, false, false, {true, true}},
        {false, true, false, 2, gstAlarmedColored, false, false, {false, true}},
        {false, false, false, 2, gstAlarmedColored, false, false, {false, false}},
        {false, false, true, 1, gstAll, false, true, {false, false}},    // hidden dupe
        {false, false, true, 5, gstAll, false, true, {false, true}},     // a local spot always
        {false, false, false, 5, gstAlarmed, false, false, {false, true}},
        {true, false, true, 3, gstAll, true, false, {false, true}},      // dupe kept out of the alarm store
        {true, false, true, 3, gstAll, false, false, {true, true}},
        {true, false, true, 3, gstAll, true, true, {false, false}},
        {true, true, false, 4, t, false, false, {true, false}},
    };
    // Counts from 0 in step with the table, so that a failure message names the row.
    int row = 0;
    for (const TCase& c : cases) {
        const TSpotStoreDecision d =
            DecideSpotStores(c.Alarmed, c.Colored, c.Dupe, c.Source, c.Type, c.HideAlarm, c.HideGeneral);
        EXPECT_EQ(d.Alarm, c.Expect.Alarm) << "row " << row;
        EXPECT_EQ(d.General, c.Expect.General) << "row " << row;
        ++row;
    }
}

// A file of 300 bytes holds one whole record; the rest goes with the file.
TEST_F(SpotReaderFixture, ThreeHundredBytesGiveOneRecord)
{
    WriteSpots({ReaderSpot("K1ABC", 14025300)}, QByteArray(23, 'x'));
    // One record takes 277 bytes, and the 23 extra make 300. A second record would need 554, so
    // the rest must be ignored and must not keep the file from being removed.
    ASSERT_EQ(QFileInfo(SpotFile()).size(), 300);
    StartReader();
    ASSERT_TRUE(Drained());
    EXPECT_EQ(Calls(Form->SpotsData), QStringList{"K1ABC"});
}

// Paused, the file grows; resumed, one pass drains it all.
TEST_F(SpotReaderFixture, PauseThenOneDrainingPass)
{
    StartReader();
    Form->SetShowSpotOnWindows(false);
    ASSERT_TRUE(Form->Reader()->IsPaused());
    WriteSpots({ReaderSpot("K1ABC", 14025300)});
    WriteSpots({ReaderSpot("K2ABC", 14026300), ReaderSpot("K3ABC", 14027300)});
    EXPECT_TRUE(QFile::exists(SpotFile()));
    // Read while the reader is paused, so the number cannot move between here and the resume.
    const int passes = Form->Reader()->PassCount();
    Form->SetShowSpotOnWindows(true);
    ASSERT_TRUE(Drained());
    // The file can be gone a moment before the pass is counted, so the counter is waited for
    // separately. Exactly one more pass then shows that both writes, three spots in all, were read
    // together.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->Reader()->PassCount() > passes; }, 3000));
    EXPECT_EQ(Form->Reader()->PassCount(), passes + 1);
    EXPECT_EQ(Calls(Form->SpotsData), (QStringList{"K1ABC", "K2ABC", "K3ABC"}));
}

// A failure mid-pass is shown without waiting, the mutex is free again and
// the file stays; the next pass reads it again and the spots already
// stored merge with their copies.
TEST_F(SpotReaderFixture, ExceptionMidPassFreesTheMutexAndTheReReadAddsNoDuplicates)
{
    // BAD stands third on purpose: the two spots before it are stored when the exception comes,
    // and K3ABC behind it is not reached.
    WriteSpots({ReaderSpot("K1ABC", 14025300), ReaderSpot("K2ABC", 14026300), ReaderSpot("BAD", 14027300),
                ReaderSpot("K3ABC", 14028300)});
    StartReader();
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }, 5000));
    const TRecordedMsg box = RecordedMessages().front();
    EXPECT_EQ(box.Caption, "Error in TReadSpotThread!");
    EXPECT_TRUE(box.Text.contains("ClassName = EZrException\r\nno status for BAD")) << box.Text.toStdString();
    // The mutex was let go: the test takes it at once.
    ASSERT_TRUE(Mutex->Acquire(0));
    Mutex->Release();
    EXPECT_TRUE(QFile::exists(SpotFile()));
    EXPECT_EQ(Calls(Form->SpotsData), (QStringList{"K1ABC", "K2ABC"}));
    // Next pass: the same failure, no second copy of the first two.
    const int asked = Contest.Asked;
    ASSERT_TRUE(ProcessEventsUntil([&] { return Contest.Asked >= asked + 3; }, 5000));
    EXPECT_EQ(Calls(Form->SpotsData), (QStringList{"K1ABC", "K2ABC"}));
    // With the call no longer failing, the file drains once.
    Form->SpotsData.ClearData();
    Contest.FailBad = false;
    ASSERT_TRUE(Drained());
    EXPECT_EQ(Calls(Form->SpotsData), (QStringList{"K1ABC", "K2ABC", "BAD", "K3ABC"}));
}

// A failed recolour is reported and the reader goes on reading.
TEST_F(SpotReaderFixture, RecolourFailureIsReportedAndTheLoopGoesOn)
{
    // Put straight into the store before the reader starts, so it is the recolouring that meets
    // the failing call and not the reading of a file.
    Form->SpotsData.Append(ReaderSpot("BAD", 14020000), false);
    StartReader();
    // An empty country asks for a recolour of all spots.
    Form->RecalcColorForSpots(QString());
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }, 5000));
    EXPECT_EQ(RecordedMessages().front().Caption, "Error in TReadSpotThread!");
    // The request is taken off the list although it failed, so the reader does not repeat the same
    // failure on each turn.
    EXPECT_EQ(Form->RecalcColorForCountries.Count(), 0);
    WriteSpots({ReaderSpot("K1ABC", 14025300)});
    ASSERT_TRUE(Drained());
    EXPECT_FALSE(Form->Reader()->isFinished());
    EXPECT_EQ(Calls(Form->SpotsData), (QStringList{"BAD", "K1ABC"}));
}

// Out by UDP and TCI only when new; the skimmer answered on its own
// connection; dupes and beacons stored while not hidden.
TEST_F(SpotReaderFixture, NewSpotsGoOutOnceAndTheSkimmerIsAnswered)
{
    TThreadTexts& sent = Sent;
    // The hook is asked per radio and fills in the colours; only radio 2 says yes, so each line
    // sent begins with 2. The colour 0x112233 appears in the text as the decimal 1122867.
    NorwickHooks().TciShowsSpots = [](int radio, TTciSpotColours& colours) {
        colours.NotNeed = 0x112233;
        return radio == 2;
    };
    NorwickHooks().TciSendSpot = [&](int radio, const QString& a) { sent.Add(QString::number(radio) + " " + a); };
    QUdpSocket receiver;
    // Port 0 lets the system pick a free port, which is then read back for the settings below.
    ASSERT_TRUE(receiver.bind(QHostAddress::LocalHost, 0));
    const TBroadcastDataSetup saved = BroadcastDataSetup();
    BroadcastDataSetup().Spot_Send_N1MM = true;
    BroadcastDataSetup().SpotAddress_Send_N1MM = "127.0.0.1";
    BroadcastDataSetup().SpotPort_Send_N1MM = receiver.localPort();
    // In this table 0x4000 marks a dupe, and 0x10 a spot that is alarmed and answered to the
    // skimmer as NEWCTY.
    Contest.Words["K9DUP"] = 0x4000;
    Contest.Words["K1NEW"] = 0x10;
    // The comment holds ";", ":" and ",", which separate the parts of a TCI command. They must be
    // taken out, so "x;trx:0,true" is sent as "xtrx0true". Source 3 makes the skimmer's answer go
    // to telnet connection 3.
    TSpot skimmer = ReaderSpot("K1NEW", 14025300, "x;trx:0,true", 3);
    skimmer.Skimmer = true;
    // The second K1NEW has the same call and frequency as the first, so it merges with it and is
    // not sent again: four records give three sends and three datagrams.
    WriteSpots({skimmer, ReaderSpot("K1NEW", 14025300, "again", 3), ReaderSpot("4U1UN", 14100000),
                ReaderSpot("K9DUP", 14030000)});
    StartReader();
    ASSERT_TRUE(Drained());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Commands.isEmpty(); }, 5000));
    EXPECT_EQ(Commands, QStringList{"TELNETCMD=3\nSKIMMER/STATUS K1NEW 14025.3 NEWCTY"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return sent.Get().size() >= 3; }, 5000));
    EXPECT_EQ(sent.Get(), (QStringList{"2 K1NEW,CW,14025300,1122867,xtrx0true", "2 4U1UN,CW,14100000,1122867,CQ",
                                 "2 K9DUP,CW,14030000,12632256,CQ"}));  // silver for the dupe
    QStringList datagramCalls;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            while (receiver.hasPendingDatagrams()) {
                QByteArray d(int(receiver.pendingDatagramSize()), 0);
                receiver.readDatagram(d.data(), d.size());
                // The tag "<dxcall>" is 8 characters long, and the calls here all have 5, so a
                // fixed cut is enough to get the call.
                datagramCalls << QString::fromUtf8(d.mid(d.indexOf("<dxcall>") + 8, 5));
            }
            return datagramCalls.size() >= 3;
        },
        5000));
    BroadcastDataSetup() = saved;
    EXPECT_EQ(datagramCalls, (QStringList{"K1NEW", "4U1UN", "K9DUP"}));
    // The sends follow the order of the file, while the store lists by frequency: K9DUP on
    // 14030000 comes before 4U1UN on 14100000.
    EXPECT_EQ(Calls(Form->SpotsData), (QStringList{"K1NEW", "K9DUP", "4U1UN"}));
    EXPECT_EQ(Calls(Form->AlarmSpotsData), QStringList{"K1NEW"});
}

// Hidden beacons and dupes; a local spot stored even as a hidden dupe;
// with only alarmed spots out, a new spot that is not alarmed stays in.
TEST_F(SpotReaderFixture, HiddenBeaconsAndDupesOnlyAlarmedOut)
{
    TZrIniFile ini;
    ini.WriteBool("SpotData", "HideBeaconSpots", true);
    ini.WriteBool("ColorOfCountryStatus", "HideDupeGeneralSpots", true);
    ini.WriteBool("ExtProgSpotsSetup", "ShowOnlyAlarmedSpots", true);
    const auto savedIni = StationHooks().MainIni;
    // The settings are complete and the hook points to them before the global variable is created
    // and the reader starts, so both work with the values above.
    StationHooks().MainIni = [&ini] { return &ini; };
    CreateGlobalThreadSaveVariable();
    TThreadTexts& sent = Sent;
    NorwickHooks().TciShowsSpots = [](int, TTciSpotColours&) { return true; };
    NorwickHooks().TciSendSpot = [&](int radio, const QString& a) { sent.Add(QString::number(radio) + " " + a.left(5)); };
    Contest.Words["K9DUP"] = 0x4000;
    Contest.Words["K1NEW"] = 0x20;
    // The first 4U1UN and DL0AB/B are beacons and stay hidden; 4U1UN on 14050000 is off the beacon
    // frequency and is stored. K9DUP from source 1 is a hidden dupe, but its copy from source 5 is
    // kept. K2OLD is stored and not sent, as it is not alarmed. K1NEW is both stored and sent.
    WriteSpots({ReaderSpot("4U1UN", 14100000), ReaderSpot("4U1UN", 14050000), ReaderSpot("DL0AB/B", 14060000),
                ReaderSpot("K9DUP", 14030000), ReaderSpot("K9DUP", 14031000, "local", 5), ReaderSpot("K2OLD", 14040000),
                ReaderSpot("K1NEW", 14070000)});
    StartReader();
    ASSERT_TRUE(Drained());
    // Ends the reader before the settings it works with are freed and the hook is put back.
    Form->CloseConnect();
    // The sends are handed to the main thread and need the event loop to arrive. The result is not
    // checked here, so that the clean-up below runs even after a timeout; the comparison of the
    // sent texts then reports it.
    ProcessEventsUntil([&] { return sent.Get().size() >= 2; }, 5000);
    FreeGlobalThreadSaveVariable();
    StationHooks().MainIni = savedIni;
    EXPECT_EQ(Calls(Form->SpotsData), (QStringList{"K9DUP", "K2OLD", "4U1UN", "K1NEW"}));
    EXPECT_EQ(Form->SpotsData.AllSpots()[0].SpotSource, 5);
    // Both radios accept spots in this test, so the one alarmed spot goes out twice, once per
    // radio.
    EXPECT_EQ(sent.Get(), (QStringList{"1 K1NEW", "2 K1NEW"}));
}

// Service-user marks come from the reference database module's lists; a
// call that looks like SQL is only a call that is on no list.
TEST_F(SpotReaderFixture, UserMarksFromTheDataBaseModule)
{
    auto writeList = [this](const char* name, const QByteArray& text) {
        QFile f(Folder + "DATA/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // The lists differ in their line ends, CRLF here and a bare LF in the eQSL list, and calls
    // must be found in either kind.
    writeList("LoTWUsers.txt", "K1ABC\r\nW1AW\r\n");
    writeList("eQSLUsers.txt", "K1ABC\nDL1XX\n");
    writeList("HamlogUsers.txt", "K1ABC\r\n");
    // Made after the lists are written, and in the test's own folder, so that the marks depend on
    // these three files alone.
    TDataBaseModule module(Dir.path());
    TDataBaseModule* const saved = DataBaseModule;
    DataBaseModule = &module;
    WriteSpots({ReaderSpot("K1ABC", 14025300), ReaderSpot("DL1XX", 14026300), ReaderSpot("N0NE", 14027300),
                ReaderSpot("' OR 1=1 --", 14028300)});
    StartReader();
    // The result is kept and asserted only after the reader has ended and the global pointer is
    // back. Asserting at once would leave the test early, with DataBaseModule pointing at a local
    // object that is gone.
    const bool drained = Drained();
    Form->CloseConnect();
    DataBaseModule = saved;
    ASSERT_TRUE(drained);
    std::map<QString, QString> marks;
    // Each mark is three digits for LoTW, eQSL and Hamlog, in that order. DL1XX is on the eQSL
    // list alone and gives "010"; K1ABC is on all three and gives "111".
    for (const TSpot& spot : Form->SpotsData.AllSpots())
        marks[spot.GetDXCall()] = QString("%1%2%3").arg(int(spot.LoTWUser)).arg(int(spot.eQSLUser)).arg(int(spot.HamlogUser));
    EXPECT_EQ(marks, (std::map<QString, QString>{{"K1ABC", "111"}, {"DL1XX", "010"}, {"N0NE", "000"}, {"' OR 1=1 --", "000"}}));
}
