// The follow-up of a saved and of a deleted QSO in the running main window,
// step by step as it runs: each registered step is wrapped so that what it
// did is seen the moment it returns (the worked/confirmed statistics, the
// spots' recolouring, the log network's and the contest loggers' datagrams
// on loopback sockets, the real-time uploads to a loopback HTTP server,
// the grid's totals, a real plug-in's events, the last activity).
#include "MainFormTestStart.h"
#include "app/commands/LogNetwork.h"
#include "app/links/log/LogEventsLink.h"
#include "app/links/spots/SpotsLink.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "contest/ContestMainForm.h"
#include "contest/ContestPluginHost.h"
#include "controls/ShowMessagesForm.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/qsl/QSLSenders.h"
#include "exchange/qsl/QSLServices.h"
#include "log/CallStatus.h"
#include "log/LogDataSetEvents.h"
#include "log/LogListener.h"
#include "exchange/network/LogNetReceiver.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "log/tests/WorkedTestSupport.h"
#include "qso/grid/GridForm.h"
#include "spots/norwick/NorwickForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/QSOValues.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/BroadcastDataServer.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestHTTPServer.h"
#include <QAction>
#include <QHostAddress>
#include <QLabel>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <dlfcn.h>
#include <memory>

namespace {

const QString kHostFolder = QStringLiteral(KAVRO_HOST_TEST_FOLDER);

// The host test plug-in's own counters, read through a second handle.
struct TPluginProbe {
    void* Handle = dlopen((kHostFolder + QStringLiteral("/Contests/HostTestModule.so")).toLocal8Bit().constData(), RTLD_NOW);
    ~TPluginProbe()
    {
        if (Handle)
            dlclose(Handle);
    }
    int Call(const char* name) const
    {
        auto fn = Handle ? reinterpret_cast<int32_t (*)()>(dlsym(Handle, name)) : nullptr;
        return fn ? fn() : -1;
    }
};

// A loopback socket whose datagrams are taken as they come.
struct TReceiver {
    QUdpSocket Socket;
    QList<QByteArray> Got;
    TReceiver() { EXPECT_TRUE(Socket.bind(QHostAddress::LocalHost, 0)); }
    uint16_t Port() const { return Socket.localPort(); }
    int Take()
    {
        while (Socket.hasPendingDatagrams())
            Got << Socket.receiveDatagram().data();
        return int(Got.size());
    }
};

// What the follow-up has done so far, as far as it can be seen.
struct TSeen {
    QString Worked, Recolour, Totals;
    int Network = 0, ContactInfo = 0, ADIF = 0, PluginCount = 0, PluginCode = 0;
    QStringList Uploads;
    int64_t Activity = 0;
    bool ActivityTimer = false;
    int RecalculationAsked = 0;
};

class LogFollowUpFixture : public TRunningMainFormFixture {
protected:
    void AfterStart() override
    {
        TRunningMainFormFixture::AfterStart();
        if (HasFatalFailure())
            return;
        ASSERT_NE(NorwickForm(), nullptr);
        // The log network: one station, this computer, on a loopback socket.
        ASSERT_TRUE(WriteTestFile(NetClientsFileName(Form->DataFolder()), "127.0.0.1;" + QByteArray::number(Network.Port()) + ";True\r\n"));
        LogNetwork().LoadLogNetwork(*Form->MainIni, Form->DataFolder(), Form->LogDataModule.get());
        ASSERT_EQ(LogNetwork().Clients().size(), 1u);
        // The contest loggers' and the ADIF datagrams.
        TBroadcastDataSetup& b = BroadcastDataSetup();
        b.Contact_Send_N1MM = b.Contact_Send_ADIF = true;
        b.ContactAddress_Send_N1MM = b.ContactAddress_Send_ADIF = QStringLiteral("127.0.0.1");
        b.ContactPort_Send_N1MM = ContactInfo.Port();
        b.ContactPort_Send_ADIF = ADIF.Port();
        // Real-time uploads to eQSL and the QRZ logbook (AutoSend), HRDlog
        // and Club Log not asked for.
        ASSERT_TRUE(Server.Listen());
        Server.Fallback = [](const TTestHTTPServer::TRequest&) { return TTestHTTPServer::TAnswer(); };
        TZrIniFile& main = *Form->MainIni;
        main.WriteString(QStringLiteral("QSLService"), QStringLiteral("eQSLURL"), Server.Url());
        main.WriteString(QStringLiteral("QSLService"), QStringLiteral("QRZCOMURL"), Server.Url());
        TZrIniFile* qsl = QSLServiceIni();
        ASSERT_NE(qsl, nullptr);
        qsl->WriteString(QStringLiteral("eQSL"), QStringLiteral("Login"), QStringLiteral("R1AB"));
        WriteProtectedIniString(*qsl, QStringLiteral("eQSL"), QStringLiteral("Password"), QStringLiteral("pw"));
        WriteProtectedIniString(*qsl, QStringLiteral("QRZCOM"), QStringLiteral("KEY"), QStringLiteral("QRZKEY"));
        for (const char* service : {"eQSL", "QRZCOM"})
            qsl->WriteBool(QLatin1String(service), QStringLiteral("AutoSend"), true);
        QSLServiceHooks().HasNetworkAddress = [] { return true; };
        // The grid and the activity clock.
        MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();
        ASSERT_TRUE(ProcessEventsUntil([] { return GridForm() && GridForm()->isVisible(); }));
        Form->Timers->SetClock([this] { return ++Clock; });
        Form->Timers->LastActivityTimer.stop();
        // Every step wrapped: what it did is seen as it returns.
        InstallLogFollowUp(Form->Timers.get(), [this](const char* name, TLogListener step) { return Watched(name, std::move(step)); });
    }
    void BeforeStop() override
    {
        InstallLogFollowUp(Form->Timers.get());
        WaitForSendThreads();
        LogNetwork().FreeLogNetwork();
        QSLServiceHooks().HasNetworkAddress = nullptr;
        BroadcastDataSetup() = TBroadcastDataSetup();
        ContestPlugin().Unload();
    }

    void LoadProbePlugin()
    {
        ASSERT_TRUE(ContestPlugin().Load(kHostFolder, QStringLiteral("HostTestModule")));
        ASSERT_NE(Probe.Handle, nullptr);
    }

    TSeen Look()
    {
        TSeen s;
        TStatistic* calls = DupeQSOStatistic();
        s.Worked = calls && calls->AreaStatistic(Call) != TAreaStatistic::asNew ? QStringLiteral("worked") : QStringLiteral("new");
        s.Recolour = NorwickForm()->RecalcColorForCountries.GetText().trimmed();
        s.Totals = GridForm()->StatusText(0);
        s.Network = Network.Take();
        s.ContactInfo = ContactInfo.Take();
        s.ADIF = ADIF.Take();
        for (int i = 0, n = MessagesQueue().Count(); i < n; ++i)
            if (const QString line = MessagesQueue().GetString(i); line.contains(QStringLiteral(" QSO: \r\n")))
                s.Uploads << line.section(u' ', 0, 0);
        s.PluginCount = Probe.Call("HostTestNotifyCount");
        s.PluginCode = Probe.Call("HostTestLastCode");
        s.Activity = Form->Timers->LastActivity();
        s.ActivityTimer = Form->Timers->LastActivityTimer.isActive();
        for (const TRecordedMsg& m : RecordedMessages())
            s.RecalculationAsked += m.Text.endsWith(QStringLiteral("Recalculate results?"));
        return s;
    }
    static QStringList Changes(const TSeen& a, const TSeen& b)
    {
        QStringList out;
        if (a.Worked != b.Worked)
            out << QStringLiteral("statistics: ") + b.Worked;
        if (a.Recolour != b.Recolour)
            out << QStringLiteral("recolour ") + b.Recolour;
        if (a.Network != b.Network)
            out << QStringLiteral("log network datagram");
        for (qsizetype i = a.Uploads.size(); i < b.Uploads.size(); ++i)
            out << QStringLiteral("upload ") + b.Uploads[i];
        if (a.ContactInfo != b.ContactInfo)
            out << QStringLiteral("contactinfo datagram");
        if (a.ADIF != b.ADIF)
            out << QStringLiteral("ADIF datagram");
        if (a.Totals != b.Totals)
            out << QStringLiteral("totals ") + b.Totals;
        if (a.PluginCount != b.PluginCount)
            out << QStringLiteral("plug-in event %1").arg(b.PluginCode);
        if (a.Activity != b.Activity && b.ActivityTimer)
            out << QStringLiteral("last activity");
        if (a.RecalculationAsked != b.RecalculationAsked)
            out << QStringLiteral("contest recalculated");
        return out;
    }
    // What happened since the last look, under `what`.
    void Note(const QString& what)
    {
        LogNetwork().WaitForSenders(5000);  // its datagram goes from a thread of its own
        const TSeen now = Look();
        Steps << what + QStringLiteral(": ") + Changes(Last, now).join(QStringLiteral(", "));
        Last = now;
    }
    TLogListener Watched(const QString& name, TLogListener step)
    {
        TLogListener w = step;
        if (step.Posted)
            w.Posted = [this, name, run = step.Posted](const TLogPosted& p) {
                Note(QStringLiteral("before ") + name);
                // The grid follows its model too: the totals are blanked, so
                // that the step is seen writing them.
                if (name == QLatin1String("grid totals"))
                    if (auto* panel = GridForm()->findChild<QLabel*>(QStringLiteral("StatusPanel0"))) {
                        panel->clear();
                        Last.Totals.clear();
                    }
                run(p);
                Note(name);
            };
        if (step.Posting)
            w.Posting = [this, name, run = step.Posting] {
                Note(QStringLiteral("before ") + name + QStringLiteral(" (posting)"));
                run();
                Note(name + QStringLiteral(" (posting)"));
            };
        if (step.Scrolled)
            w.Scrolled = [this, name, run = step.Scrolled](const TLogScrolled& s) {
                Note(QStringLiteral("before ") + name + QStringLiteral(" (scrolled)"));
                run(s);
                Note(name + QStringLiteral(" (scrolled)"));
            };
        return w;
    }
    // The lines of `Steps` that say something, without "before" lines that
    // saw nothing.
    QStringList Said() const
    {
        QStringList out;
        for (const QString& s : Steps)
            if (!s.startsWith(QStringLiteral("before ")) || !s.endsWith(QStringLiteral(": ")))
                out << s;
        return out;
    }
    // A QSO as typed, through the one door for a new QSO.
    int64_t Append(const QString& call, double freq)
    {
        TQSOValues v;
        v.Set(lfCall, call);
        v.Set(lfFreq, freq);
        v.Set(lfMode, QStringLiteral("CW"));
        v.Set(lfRSTS, QStringLiteral("599"));
        v.Set(lfRSTR, QStringLiteral("579"));
        return Form->LogDataModule->AppendQSO(v);
    }
    void Begin(const QString& call)
    {
        Call = call;
        NorwickForm()->RecalcColorForCountries.Clear();
        Steps.clear();
        Last = Look();
    }

    TReceiver Network, ContactInfo, ADIF;
    TTestHTTPServer Server;
    TPluginProbe Probe;
    int64_t Clock = 1000;
    QString Call;
    QStringList Steps;
    TSeen Last;
};

QString totals(int64_t recNo, int64_t count) { return QStringLiteral("totals QSO № %1 / Total QSO: %2").arg(recNo).arg(count); }

}  // namespace

// A QSO typed and saved goes through the one door; after the statistics
// took it, the steps run in their order, each doing its part.
TEST_F(LogFollowUpFixture, ASavedQSOsFollowUpRunsStepByStepInItsOrder)
{
    ASSERT_NO_FATAL_FAILURE(LoadProbePlugin());
    TLogDataModule& m = *Form->LogDataModule;
    const int64_t before = m.LogDataSet->RecordCount();
    Begin(QStringLiteral("F5XYZ"));
    const int64_t key = Append(QStringLiteral("F5XYZ"), 14.025);
    EXPECT_EQ(Said(), (QStringList{
                          "plug-in events (scrolled): plug-in event 3",
                          "plug-in events (posting): plug-in event 5",
                          // the post: the statistics; the grid follows its model
                          "before spot recolouring: statistics: worked, " + totals(before + 1, before + 1),
                          "spot recolouring: recolour F",
                          "log network: log network datagram",
                          "real-time uploads: upload eQSL, upload QRZCOM",
                          "contest-logger datagram: contactinfo datagram",
                          "ADIF datagram: ADIF datagram",
                          "grid totals: " + totals(before + 1, before + 1),
                          "plug-in events: plug-in event 4",
                          "last activity: last activity",
                          "contest recalculation: ",
                      }));
    // What went out: the new QSO's record to the log network, the contest
    // loggers and the ADIF listener; its upload to both services.
    ASSERT_EQ(Network.Got.size(), 1);
    const TLogNetMessage net = ReadLogNetMessage(Network.Got[0]);
    EXPECT_EQ(net.MessageType, 3);
    EXPECT_TRUE(net.Record.contains("<CALL:5>F5XYZ")) << net.Record.toStdString();
    ASSERT_EQ(ContactInfo.Got.size(), 1);
    EXPECT_TRUE(ContactInfo.Got[0].startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<contactinfo>\r\n"));
    EXPECT_TRUE(ContactInfo.Got[0].contains("<call>F5XYZ</call>"));
    ASSERT_EQ(ADIF.Got.size(), 1);
    EXPECT_EQ(ADIF.Got[0], net.Record);
    EXPECT_EQ(PendingSends(ADIFDesteQSL) + PendingSends(ADIFDestQRZCOM) + PendingSends(ADIFDestHRDlog) + PendingSends(ADIFDestClublog),
              2);
    EXPECT_EQ(m.LogDataSet->Value("KeyField").toLongLong(), key);
}

// An edit and a delete: the other stations refresh, nothing is uploaded
// nor sent to the contest loggers; a deleted QSO's country is recoloured.
TEST_F(LogFollowUpFixture, AnEditAndADeleteRefreshTheOtherStationsOnly)
{
    ASSERT_NO_FATAL_FAILURE(LoadProbePlugin());
    TLogDataModule& m = *Form->LogDataModule;
    Append(QStringLiteral("DL1ABC"), 7.01);
    const int64_t count = m.LogDataSet->RecordCount();
    const int64_t recNo = m.LogDataSet->RecNo();
    ASSERT_EQ(count, 1);  // a fresh log: the delete leaves it empty
    WaitForSendThreads();
    for (TReceiver* r : {&Network, &ContactInfo, &ADIF}) {
        r->Take();
        r->Got.clear();
    }

    Begin(QStringLiteral("DL1ABC"));
    m.LogDataSet->Edit();
    m.LogDataSet->SetValue(QStringLiteral("Name"), QStringLiteral("Hans"));
    m.LogDataSet->Post();
    EXPECT_EQ(Said(), (QStringList{"plug-in events (posting): plug-in event 5", "spot recolouring: recolour DL",
                                   "log network: log network datagram", "real-time uploads: ", "contest-logger datagram: ",
                                   "ADIF datagram: ", "grid totals: " + totals(recNo, count), "plug-in events: plug-in event 4",
                                   "last activity: last activity", "contest recalculation: "}));

    Begin(QStringLiteral("DL1ABC"));
    QueueMsgAnswer(IDNO);  // no rebuild of the statistics
    m.LogDataSet->Delete();
    // The row goes: the scroll step for it, the question, the statistics
    // without it; then the steps, and the cursor on the row left.
    EXPECT_EQ(Said(), (QStringList{"plug-in events (scrolled): plug-in event 3", "before spot recolouring: statistics: new, " + totals(0, 0),
                                   "spot recolouring: recolour DL", "log network: log network datagram", "real-time uploads: ",
                                   "contest-logger datagram: ", "ADIF datagram: ", "grid totals: " + totals(0, 0),
                                   "plug-in events: plug-in event 4", "last activity: last activity", "contest recalculation: ",
                                   "before plug-in events (scrolled): plug-in event 1",  // the grid's current call
                                   "plug-in events (scrolled): plug-in event 3"}));
    ASSERT_EQ(Network.Got.size(), 2);
    for (const QByteArray& d : Network.Got)
        EXPECT_EQ(ReadLogNetMessage(d).MessageType, 2);
    EXPECT_TRUE(ContactInfo.Got.isEmpty());
    EXPECT_TRUE(ADIF.Got.isEmpty());
}

// With the contest window open a delete recolours every spot and,
// last, has the contest recalculated (which asks first).
TEST_F(LogFollowUpFixture, ADeleteDuringAContestRecalculatesItLast)
{
    TLogDataModule& m = *Form->LogDataModule;
    Append(QStringLiteral("DL1ABC"), 7.01);
    const TContestWindowHooks kept = ContestWindowHooks();
    ContestWindowHooks().ProgramFolder = [] { return QStringLiteral(KAVRO_PROGRAM_DIR); };
    ContestWindowHooks().SpotServerCommand = [](const QString&) {};
    ClearRecordedMessages();
    MainMenu()->Item(QStringLiteral("ContestMainMenu"))->trigger();  // the last contest (Greyvane)
    TContestMainForm* window = TContestMainForm::Instance();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsContestOpen()) << (RecordedMessages().empty() ? std::string() : RecordedMessages()[0].Text.toStdString());
    ASSERT_TRUE(m.LogDataSet->Locate(m.LogConnection().ExecuteScalar("SELECT KeyField FROM MyLog WHERE Call = 'DL1ABC'")));

    Begin(QStringLiteral("DL1ABC"));
    QueueMsgAnswer(IDNO);      // no rebuild of the statistics
    QueueMsgAnswer(IDCANCEL);  // nor of the contest's results
    m.LogDataSet->Delete();
    const QStringList said = Said();
    const qsizetype recolour = said.indexOf(QStringLiteral("spot recolouring: recolour *"));
    ASSERT_GE(recolour, 0) << said.join(u'\n').toStdString();
    EXPECT_EQ(said.mid(recolour + 5, 4), (QStringList{"grid totals: " + totals(0, 0), "plug-in events: ", "last activity: last activity",
                                                      "contest recalculation: contest recalculated"}))
        << said.join(u'\n').toStdString();
    window->CloseContest();
    delete window;
    ContestWindowHooks() = kept;
}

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
        ++Stored;
    }
    void InsertToSpot(const QString&, const QString&, uint64_t, const QString&, const QString&, uint8_t) override {}
    int ImportADIFBuffer(const QByteArray&) override { return 0; }
    void RefreshGridForm() override {}
    int Stored = 0;

private:
    TLogDataModule& FModule;
};

// A contact stored through a log data set with the program's follow-up
// reaches the log of another program through the "contactinfo" datagram
// and the broadcast receiver, every value as it was typed.
TEST(LogFollowUpDatagrams, ContactInfoIsStoredByTheBroadcastReceiver)
{
    ASSERT_TRUE(LoadSystemCountryFile()) << "no /usr/share/hamradio-files/cty.dat";
    LoadShippedBandModeTables();
    ResetWorkedStores();
    ClearRecordedMessages();
    auto own = std::make_unique<TWorkedLog>();
    InstallWorkedStatisticHooks(own->Module.get());
    own->Open();
    InstallLogDataSetEvents(*own->Module);
    InstallLogFollowUp(nullptr);
    const TCoordinate home = MyData().HomeCoordinate;
    MyData().HomeCoordinate = {52.5, 13.4};
    auto peer = std::make_unique<TWorkedLog>();
    TLogDataModule& other = *peer->Module;
    other.SetLogName("Main");
    EvStoringTargets targets(other);
    TBroadcastDataServer server(bstContact_N1MM, 0, liLocalhost, &targets);
    ASSERT_TRUE(ProcessEventsUntil([&] { return server.BoundPort() != 0; }));
    TBroadcastDataSetup& b = BroadcastDataSetup();
    b = TBroadcastDataSetup();
    b.Contact_Send_N1MM = true;
    b.ContactAddress_Send_N1MM = "127.0.0.1";
    b.ContactPort_Send_N1MM = server.BoundPort();
    TZrDataSet& ds = *own->Module->LogDataSet;
    ds.Insert();
    ds.SetValue("DateQSO", WorkedDay(2024, 3, 5));
    ds.SetValue("Call", "DL1ABC");
    ds.SetValue("Freq", 14.025);
    ds.SetValue("Freq_Rx", 14.027);
    ds.SetValue("Mode", "CW");
    ds.SetValue("RSTS", "599");
    ds.SetValue("RSTR", "579");
    ds.SetValue("Name", QString::fromUtf8("Jürgen <&> \"Jü\""));
    ds.SetValue("WWLoc", "JO62QM");
    ds.SetValue("Info", "a & b");
    ds.Post();
    ASSERT_TRUE(ProcessEventsUntil([&] { return targets.Stored == 1; }));
    TZrDataSet& got = *other.LogDataSet;
    EXPECT_EQ(got.Value("Call").toString(), "DL1ABC");
    EXPECT_DOUBLE_EQ(got.Value("Freq").toDouble(), 14.025);
    EXPECT_DOUBLE_EQ(got.Value("Freq_Rx").toDouble(), 14.027);
    EXPECT_EQ(got.Value("BandADIF").toString(), "20M");
    EXPECT_EQ(got.Value("Mode").toString(), "CW");
    EXPECT_EQ(got.Value("RSTS").toString(), "599");
    EXPECT_EQ(got.Value("RSTR").toString(), "579");
    EXPECT_EQ(got.Value("Name").toString(), QString::fromUtf8("Jürgen <&> \"Jü\""));
    EXPECT_EQ(got.Value("WWLoc").toString(), "JO62QM");
    EXPECT_EQ(got.Value("Info").toString(), "a & b");
    b = TBroadcastDataSetup();
    UninstallLogFollowUp();
    UninstallLogDataSetEvents(*own->Module);
    InstallWorkedStatisticHooks(nullptr);
    peer.reset();
    own.reset();
    MyData().HomeCoordinate = home;
}
