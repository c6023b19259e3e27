// The WSJT-X family link on loopback: datagrams written as WSJT-X writes
// them reach the radio, the QSO entry window and a real SQLite log; and the
// same bytes checked against WSJT-X's own udp_daemon.
#include "LinkTestStation.h"
#include "Utils/station/ProgramServices.h"
#include "WSJTTestSupport.h"
#include "digital/links/JTActiveCalls.h"
#include "digital/links/WSJTExtProg.h"
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/EntryFieldRules.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/tests/CountryLogFixture.h"
#include "log/tests/SqliteWorkScaling.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/ShowMessagesForm.h"
#include <QTemporaryDir>
#include <QDataStream>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QUdpSocket>
#include <limits>

namespace {
uint16_t wsjtFreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

struct WsjtLinkFixture : TCountryLogFixture, TLinkTestStation {
    TWSJT_ExtProg* Link = nullptr;
    QUdpSocket Peer;
    QStringList Errors;
    bool SpotsShown = true;

    void SetUp() override
    {
        TCountryLogFixture::SetUp();
        if (IsSkipped())
            return;
        LoadShippedBandModeTables();
        CreateStatistics(nullptr);
        OpenSettings(QDir(Log.Dir.path()));
        Main->WriteInteger("WSJT", "Port", 0);  // any free port
        Main->WriteBool("WSJT", "UseFreq", true);
        OpenStation();
        SetLogModule(Log.Module.get());
        ProgramServices().SetShowSpotOnWindows = [this](bool on) { SpotsShown = on; };
        auto link = std::make_unique<TWSJT_ExtProg>(epWSJT);
        Link = link.get();
        Link->OnHandlingError = [this](const QString& text) { Errors << text; };
        SetActiveExtProg(std::move(link));
        Link->BeforeRunExtProg();
        ASSERT_TRUE(Link->RunExtProg());  // no ExePath: the link waits for datagrams
        Link->Start();
        ASSERT_TRUE(ProcessEventsUntil([this] { return Link->BoundPort() != 0; }));
        ASSERT_TRUE(Peer.bind(QHostAddress::LocalHost, 0));
    }
    void TearDown() override
    {
        CloseStation();
        ExtProgHooks() = TExtProgHooks();
        ProgramServices() = TProgramServices();
        SetLogModule(nullptr);
    }
    void Send(const QByteArray& datagram, QUdpSocket* from = nullptr)
    {
        (from ? from : &Peer)->writeDatagram(datagram, QHostAddress::LocalHost, Link->BoundPort());
    }
    QByteArray Receive(QUdpSocket& s)
    {
        if (!ProcessEventsUntil([&s] { return s.hasPendingDatagrams(); }))
            return {};
        return s.receiveDatagram().data();
    }
    // A heartbeat answer may still be on its way: the first datagram of the
    // peer that is not one.
    QByteArray ReceiveNotHeartbeat()
    {
        QByteArray datagram;
        for (int i = 0; i < 10; ++i) {
            datagram = Receive(Peer);
            if (datagram.isEmpty() || WSJTMessageType(datagram) != 0)
                break;
        }
        return datagram;
    }
    qint64 Rows(const QString& call) { return Log.C().ExecuteScalar("SELECT count(*) FROM Main WHERE Call = :c", {{"c", call}}).toLongLong(); }
};
}  // namespace

TEST_F(WsjtLinkFixture, StatusTunesTheRadioAndFillsQSOEntry)
{
    TWsjtSideStatus s;
    s.Report = "-7";
    Send(WsjtSideStatus(s));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Link->Freq() == 14074000u; }));
    EXPECT_EQ(Pair->TrxData(1).TrxFreqRx(), 14074000u);  // UseFreq, no carrier yet
    EXPECT_EQ(Form->CallEdit->Text(), QStringLiteral("K1ABC"));
    EXPECT_EQ(Form->GetTextFromEditForLogField(lfRSTS), QStringLiteral("-07"));
    EXPECT_EQ(Form->GetTextFromEditForLogField(lfWWLoc), QStringLiteral("FN42"));
    EXPECT_EQ(Link->Mode(), QStringLiteral("FT8"));
    // The same call again is not handed over after the operator's own edit.
    Form->SetQSOEntryCall(QStringLiteral("W1AW"));
    Send(WsjtSideStatus(s));
    Send(WsjtSideHeartbeat("WSJT-X"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Link->Activated(); }));
    EXPECT_EQ(Form->CallEdit->Text(), QStringLiteral("W1AW"));
}

TEST_F(WsjtLinkFixture, QSOLoggedAndLoggedADIFStoreOneQSO)
{
    TWsjtSideStatus s;
    Send(WsjtSideStatus(s));
    TWsjtSideLogged q;
    Send(WsjtSideLogged(q));
    Send(WsjtSideLoggedADIF("WSJT-X", "<call:5>K1ABC <gridsquare:4>FN42 <mode:3>FT8 <eor>"));
    Send(WsjtSideHeartbeat("WSJT-X"));  // handled after both
    ASSERT_TRUE(ProcessEventsUntil([this] { return Link->Activated(); }));
    EXPECT_EQ(Rows("K1ABC"), 1);
    const double freq = Log.C().ExecuteScalar("SELECT Freq FROM Main WHERE Call = 'K1ABC'").toDouble();
    EXPECT_DOUBLE_EQ(freq, 14.0755);  // the message's Tx frequency
    EXPECT_EQ(Log.C().ExecuteScalar("SELECT WWLoc FROM Main WHERE Call = 'K1ABC'").toString(), QStringLiteral("FN42"));
    EXPECT_EQ(Log.C().ExecuteScalar("SELECT MyPower FROM Main WHERE Call = 'K1ABC'").toString(), QStringLiteral("50"));
    EXPECT_EQ(Log.C().ExecuteScalar("SELECT BandADIF FROM Main WHERE Call = 'K1ABC'").toString(), QStringLiteral("20M"));
    EXPECT_TRUE(Errors.isEmpty());
    EXPECT_TRUE(SpotsShown);
}

// WSJT-X-side datagrams (fixture files) over loopback into the running
// link: a Status whose dial no radio has (0x7FFFFFFFFFFFFFFF, Tx DF 1)
// changes nothing, so the QSO Logged after it, without a frequency of its
// own, takes the last good Status's; a QSO Logged whose own frequency no
// radio has is not stored, and the link says why.
TEST_F(WsjtLinkFixture, FrequenciesNoRadioHasAreRefused)
{
    auto fixture = [](const char* name) {
        QFile f(QStringLiteral(KAVRO_TEST_DATA "/wsjt/") + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    Send(WsjtSideStatus(TWsjtSideStatus{}));  // 14 074 000 Hz, Tx DF 1500
    ASSERT_TRUE(ProcessEventsUntil([this] { return Link->Freq() == 14074000u; }));
    Send(fixture("status_dial_max_tx_df_1.bin"));
    Send(fixture("qso_logged_without_frequency.bin"));  // K1ABC
    Send(fixture("qso_logged_frequency_max.bin"));      // K2ABC
    Send(WsjtSideHeartbeat("WSJT-X"));                  // handled after them
    ASSERT_TRUE(ProcessEventsUntil([this] { return Link->Activated(); }));
    EXPECT_EQ(Link->Freq(), 14074000u);
    EXPECT_EQ(Pair->TrxData(1).TrxFreqRx(), 14074000u);
    ASSERT_EQ(Rows("K1ABC"), 1);
    EXPECT_DOUBLE_EQ(Log.C().ExecuteScalar("SELECT Freq FROM Main WHERE Call = 'K1ABC'").toDouble(), 14.0755);
    EXPECT_EQ(Log.C().ExecuteScalar("SELECT BandADIF FROM Main WHERE Call = 'K1ABC'").toString(), QStringLiteral("20M"));
    EXPECT_EQ(Rows("K2ABC"), 0);
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains("no radio's")) << Errors[0].toStdString();
}

// The logged QSO is the message's: its own Tx frequency and mode win over
// the last Status (of another band, or none since a restart), a submode is
// stored under its mode, and Name and My grid are kept.
TEST_F(WsjtLinkFixture, QSOLoggedKeepsItsOwnFrequencyModeNameAndMyGrid)
{
    // The mode tables a fresh data folder gets from the shipped files.
    QTemporaryDir data;
    TDataBaseModule reference(data.path(), QStringLiteral(KAVRO_SOURCE_DIR "/data"));
    ASSERT_EQ(reference.Tag, 0);
    LoadBandModeTables(Log.C(), &reference.UserDataBaseConnection, nullptr);
    struct {
        const char* what;
        std::vector<uint64_t> statusDials;  // Status messages before it (Tx DF 1500, Rx DF 1200)
        QByteArray call, mode;
        uint64_t loggedHz;
        double freq, freqRx;
        const char *band, *logMode, *subMode;
    } cases[] = {
        {"no Status since the start", {}, "K1AAA", "FT4", 14081500, 14.0815, 14.0815, "20M", "MFSK", "FT4"},
        {"Status of 40 m after 20 m", {14074000, 7074000}, "K1BBB", "FT8", 14075500, 14.0755, 14.0755, "20M", "FT8", ""},
        {"Status of the QSO's dial", {14074000}, "K1CCC", "FT8", 14075500, 14.0755, 14.0752, "20M", "FT8", ""},
        {"a message without frequency", {7074000}, "K1DDD", "JT65A", 0, 7.0755, 7.0752, "40M", "JT65", "JT65A"},
    };
    for (const auto& c : cases) {
        for (uint64_t dial : c.statusDials) {
            TWsjtSideStatus s;
            s.Dial = dial;
            Send(WsjtSideStatus(s));
        }
        TWsjtSideLogged q;
        q.Call = c.call;
        q.Mode = c.mode;
        q.Dial = c.loggedHz;
        q.Name = "J\xc3\xbcrgen";
        q.MyGrid = "JO62QM";
        Send(WsjtSideLogged(q));
        Send(WsjtSideHeartbeat("WSJT-X"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return Rows(QString::fromLatin1(c.call)) == 1; })) << c.what;
        QVariantList row;
        for (const char* column : {"Freq", "Freq_Rx", "BandADIF", "Mode", "SubMode", "Name", "MyLocator"})
            row << Log.C().ExecuteScalar(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM Main WHERE Call = :c"),
                                         {{"c", QString::fromLatin1(c.call)}});
        EXPECT_NEAR(row[0].toDouble(), c.freq, 1e-9) << c.what;
        EXPECT_NEAR(row[1].toDouble(), c.freqRx, 1e-9) << c.what;
        EXPECT_EQ(row[2].toString(), QString::fromLatin1(c.band)) << c.what;
        EXPECT_EQ(row[3].toString(), QString::fromLatin1(c.logMode)) << c.what;
        EXPECT_EQ(row[4].toString(), QString::fromLatin1(c.subMode)) << c.what;
        EXPECT_EQ(row[5].toString(), QStringLiteral("J\u00fcrgen")) << c.what;
        EXPECT_EQ(row[6].toString(), QStringLiteral("JO62QM")) << c.what;
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u' ').toStdString();
    // A submode the map does not list still goes under its mode.
    QString mode, subMode;
    reference.UserDataBaseConnection.Execute("DELETE FROM ExtProgModesToLogModes WHERE ExtProgMode = 'Q65'");
    LoadBandModeTables(Log.C(), &reference.UserDataBaseConnection, nullptr);
    EXPECT_FALSE(ExtProgModeToLogMode("Q65", mode, subMode));
    ASSERT_TRUE(ProgramModeToLogMode("q65", mode, subMode));
    EXPECT_EQ(mode, QStringLiteral("MFSK"));
    EXPECT_EQ(subMode, QStringLiteral("Q65"));
    // The tables of the other tests: no mode maps.
    QTemporaryDir none;
    TDataBaseModule empty(none.path(), none.path());
    LoadBandModeTables(Log.C(), &empty.UserDataBaseConnection, nullptr);
}

// A QSO Logged message ends in the log's one call: the spots paused around
// one new row and one post, the entry's lines and the message's values in
// it, the band from the message's frequency, the entry's call cleared.
TEST_F(WsjtLinkFixture, ALoggedQSOEndsInTheLogsOneCall)
{
    QStringList events;
    ProgramServices().SetShowSpotOnWindows = [&](bool on) {
        events << QStringLiteral("spots %1").arg(on);
        if (on)
            events << QStringLiteral("entry call ") + Form->CallEdit->Text();
    };
    Log.Module->DataSetHandlers.LogDataSetNewRecord = [&](TZrDataSet&) { events << "new record"; };
    Log.Module->DataSetHandlers.LogDataSetAfterPost = [&](TZrDataSet&) { events << "post"; };
    TWsjtSideStatus s;
    Send(WsjtSideStatus(s));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Form->CallEdit->Text() == QStringLiteral("K1ABC"); }));
    Form->SetTextForEditForLogField(lfName, QStringLiteral("Typed"), false, false);
    TWsjtSideLogged q;
    q.Name.clear();  // the message gives no name: the entry's stays
    Send(WsjtSideLogged(q));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Rows("K1ABC") == 1; }));
    EXPECT_EQ(events, QStringList({"spots 0", "new record", "post", "spots 1", "entry call "}));
    auto stored = [this](const char* column) {
        return Log.C().ExecuteScalar(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM Main WHERE Call = 'K1ABC'"));
    };
    EXPECT_EQ(stored("Name").toString(), QStringLiteral("Typed"));
    EXPECT_EQ(stored("BandADIF").toString(), QStringLiteral("20M"));
    EXPECT_DOUBLE_EQ(stored("BandType").toDouble(), GetBandFromFreq(14.0755));
    EXPECT_EQ(stored("BandADIF_Rx").toString(), QStringLiteral("20M"));
    EXPECT_EQ(stored("RSTS").toString(), QStringLiteral("-07"));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u' ').toStdString();
}

TEST_F(WsjtLinkFixture, AFailedPostCancelsAndReports)
{
    Log.Module->LogDataSet->Close();
    Send(WsjtSideLogged(TWsjtSideLogged()));
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Errors.isEmpty(); }));
    EXPECT_TRUE(SpotsShown);
    // A text of Latin-1 bytes that is no UTF-8 still reads; UTF-8 reads as UTF-8.
    EXPECT_EQ(WSJTText(QByteArray("M\xc3\xbcller")), QStringLiteral("M\u00fcller"));
}

TEST_F(WsjtLinkFixture, RepliesGoToThePeerOfTheCurrentId)
{
    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress::LocalHost, 0));
    Send(WsjtSideStatus(TWsjtSideStatus()));
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Link->Id.isEmpty(); }));
    Send(WsjtSideHeartbeat("OTHER"), &other);  // another sender's heartbeat
    const QByteArray answer = Receive(Peer);
    ASSERT_FALSE(answer.isEmpty());
    EXPECT_EQ(WSJTMessageType(answer), 0);
    EXPECT_EQ(WSJTMessageId(answer), "WSJT-X");
    EXPECT_FALSE(other.hasPendingDatagrams());
    Link->HaltTx();
    const QByteArray halt = Receive(Peer);
    EXPECT_EQ(WSJTMessageType(halt), 8);
}

TEST_F(WsjtLinkFixture, DecodesAddRowsAndDoubleClickReplies)
{
    TJTActiveCallsForm* form = CreateJTActiveCallsForm();
    TWsjtSideStatus s;
    s.Decoding = true;
    Send(WsjtSideStatus(s));
    Send(WsjtSideDecode("CQ K1ABC FN42"));
    Send(WsjtSideDecode("CQ K1ABC FN42", -3, 800, false));  // not new: nothing
    Send(WsjtSideDecode("DL1XYZ <...> -10"));             // unknown country: not listed
    Send(WsjtSideHeartbeat("WSJT-X"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Link->Activated(); }));
    ASSERT_EQ(form->Model->rowCount(), 1);
    EXPECT_EQ(form->Model->Rows()[0].Call, QStringLiteral("K1ABC"));
    EXPECT_EQ(form->Model->Rows()[0].Grid, QStringLiteral("FN42"));
    while (Peer.hasPendingDatagrams())
        Peer.receiveDatagram();
    form->PrepareReply(0, true);
    const QByteArray reply = ReceiveNotHeartbeat();
    QDataStream in(reply);
    quint32 magic, schema, type, time, df;
    qint32 snr;
    double dt;
    QByteArray id, mode, message;
    bool low;
    in >> magic >> schema >> type >> id >> time >> snr >> dt >> df >> mode >> message >> low;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(message, "CQ K1ABC FN42");
    EXPECT_EQ(df, 1234u);
    delete form;
}

// A decode whose SNR is the lowest 32-bit number (a peer's choice) shows
// it as it came in the decodes window's dB column.
TEST_F(WsjtLinkFixture, ADecodeOfTheLowestSNRShowsItsReport)
{
    TJTActiveCallsForm* form = CreateJTActiveCallsForm();
    TWsjtSideStatus s;
    s.Decoding = true;
    Send(WsjtSideStatus(s));
    QFile f(QStringLiteral(KAVRO_TEST_DATA "/wsjt/decode_snr_min.bin"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    Send(f.readAll());
    Send(WsjtSideHeartbeat("WSJT-X"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Link->Activated(); }));
    ASSERT_EQ(form->Model->rowCount(), 1);
    EXPECT_EQ(form->Model->Rows()[0].DB, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(form->Model->data(form->Model->index(0, jtcDB), Qt::DisplayRole).toString(), QStringLiteral("-2147483648"));
    delete form;
}

// WSJT-X-side datagrams (fixture files) with hostile values: a logged QSO
// whose call holds a blank or a control character is not stored and the
// link says why; the texts of one stored lose their control characters; a
// Status DX call holding a blank reaches the QSO entry as no call, told
// once in the messages window however often it comes.
TEST_F(WsjtLinkFixture, ReceivedValuesPassTheReceivedValueRules)
{
    auto fixture = [](const char* name) {
        QFile f(QStringLiteral(KAVRO_TEST_DATA "/wsjt/") + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    Send(WsjtSideStatus(TWsjtSideStatus{}));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Form->CallEdit->Text() == QLatin1String("K1ABC"); }));
    MessagesQueue().GetTextAndDelete();
    Send(fixture("status_dx_call_holding_a_blank.bin"));
    Send(fixture("status_dx_call_holding_a_blank.bin"));
    Send(WsjtSideHeartbeat("WSJT-X"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Link->Activated(); }));
    EXPECT_EQ(Form->CallEdit->Text(), QString());
    const QString told = MessagesQueue().GetTextAndDelete();
    EXPECT_EQ(told.count("The call from WSJT is not taken: the call holds a blank"), 1) << told.toStdString();

    Send(fixture("qso_logged_call_holding_a_blank.bin"));
    Send(fixture("qso_logged_call_holding_a_control_character.bin"));
    Send(fixture("qso_logged_texts_holding_control_characters.bin"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Rows("K1ABD") == 1; }));
    EXPECT_EQ(Log.C().ExecuteScalar("SELECT count(*) FROM Main").toInt(), 1);
    ASSERT_EQ(Errors.size(), 2);
    EXPECT_EQ(Errors[0], QStringLiteral("Received QSO not stored: the call holds a blank"));
    EXPECT_EQ(Errors[1], QStringLiteral("Received QSO not stored: the call holds a control character"));
    const auto text = [this](const char* field) {
        return Log.C().ExecuteScalar(QStringLiteral("SELECT %1 FROM Main WHERE Call = 'K1ABD'").arg(QLatin1String(field))).toString();
    };
    EXPECT_EQ(text("RSTR"), QStringLiteral("1 QSO: x"));
    EXPECT_EQ(text("Info"), QStringLiteral("tnx QSO: 14075 DG"));
    EXPECT_EQ(text("Name"), QStringLiteral("Bo b"));
    EXPECT_EQ(text("ContestNrReceive"), QStringLiteral("001 599 W9XX"));
    EXPECT_TRUE(SpotsShown);
}

// WSJT-X's own message server as the judge of the bytes.
namespace {
struct WsjtLinkScaling : WsjtLinkFixture {};
}  // namespace

// One QSO logged by WSJT-X (its datagram read, the row appended with the
// data set's follow-up) runs the same SQLite work on a log of 2,000 and of
// 50,000 QSOs.
TEST_F(WsjtLinkScaling, SQLiteWorkOfALoggedQSODoesNotGrowWithTheLog)
{
    Send(WsjtSideStatus(TWsjtSideStatus()));
    TSqliteWorkCount::TWork work[2];
    int n = 0;
    for (const int size : {SmallScalingLog, LargeScalingLog}) {
        GrowScalingLog(Log.C(), QStringLiteral("Main"), size);
        Log.Module->LogDataSetOpenAndSort(false);
        TZrDataSet& ds = *Log.Module->LogDataSet;
        ASSERT_TRUE(ProcessEventsUntil([&] { return ds.IndexReady(); }, 30000));
        work[n] = ScalingWorkOf(Log.C().Handle(), 5, [&] {
            for (int i = 0; i < 5; ++i) {
                TWsjtSideLogged q;
                q.Call = "W" + QByteArray::number(n * 10 + i) + "XYZ";
                Send(WsjtSideLogged(q));
                ASSERT_TRUE(ProcessEventsUntil([&] { return Rows(QString::fromLatin1(q.Call)) == 1; }));
            }
        });
        EXPECT_EQ(ds.RecordCount(), size + 5);
        Log.C().Execute(QStringLiteral("DELETE FROM Main WHERE Call LIKE 'W%XYZ'"));
        ++n;
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'\n').toStdString();
    ExpectScalingWorkKept("a QSO logged by WSJT-X", work[0], work[1]);
}

TEST(WsjtUdpDaemon, AcceptsTheDatagramsAndKavrosHeartbeat)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("udp_daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "udp_daemon (wsjtx) is not installed";
    const uint16_t port = wsjtFreeUdpPort();
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(daemon, {QStringLiteral("-p"), QString::number(port)});
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    auto seen = [&](const char* text) {
        return ProcessEventsUntil([&] {
            out += p.readAll();
            return out.contains(text);
        }, 10000);
    };
    QUdpSocket wsjtx;
    ASSERT_TRUE(wsjtx.bind(QHostAddress::LocalHost, 0));
    // The daemon may not listen yet: repeat the heartbeat until it answers.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        wsjtx.writeDatagram(WsjtSideHeartbeat("WSJT-X"), QHostAddress::LocalHost, port);
        return wsjtx.waitForReadyRead(200);
    }, 10000));
    EXPECT_TRUE(seen("Discovered WSJT-X instance: WSJT-X"));
    wsjtx.writeDatagram(WsjtSideStatus(TWsjtSideStatus()), QHostAddress::LocalHost, port);
    wsjtx.writeDatagram(WsjtSideLogged(TWsjtSideLogged()), QHostAddress::LocalHost, port);
    EXPECT_TRUE(seen("Logged K1ABC"));
    // WSJT-X's own reading of the fields the link stores: the Tx frequency,
    // the name and My grid.
    EXPECT_TRUE(seen("freq: 14075500")) << out.constData();
    EXPECT_TRUE(out.contains("name: \"Bob\"")) << out.constData();
    EXPECT_TRUE(out.contains("my_grid: JO62")) << out.constData();
    // The daemon answers with a schema 3 heartbeat and a Replay.
    bool heartbeat = false, replay = false;
    ProcessEventsUntil([&] {
        while (wsjtx.hasPendingDatagrams()) {
            const QByteArray d = wsjtx.receiveDatagram().data();
            heartbeat = heartbeat || WSJTMessageType(d) == 0;
            replay = replay || WSJTMessageType(d) == 7;
        }
        wsjtx.waitForReadyRead(50);
        return heartbeat && replay;
    }, 5000);
    EXPECT_TRUE(heartbeat);
    EXPECT_TRUE(replay);
    // Kavro's heartbeat answer, forwarded as if it came from a program.
    QUdpSocket kavro;
    ASSERT_TRUE(kavro.bind(QHostAddress::LocalHost, 0));
    kavro.writeDatagram(BuildWSJTHeartbeat("KAVRO"), QHostAddress::LocalHost, port);
    EXPECT_TRUE(seen("Discovered WSJT-X instance: KAVRO"));
    EXPECT_FALSE(out.contains("invalid UDP message received")) << out.constData();
    p.kill();
    p.waitForFinished(3000);
}

TEST_F(WsjtLinkFixture, AutoCallGivesUpWithHaltTx)
{
    View->WriteBool("AutoCallSetup", "TryCall", true);
    View->WriteInteger("AutoCallSetup", "TryCallCount", 1);
    TJTActiveCallsForm* form = CreateJTActiveCallsForm();
    Send(WsjtSideStatus(TWsjtSideStatus()));
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Link->Id.isEmpty(); }));
    EXPECT_EQ(form->AutoCallTryCount, 1);
    form->MenuItem("UseAutoCallMenu")->setChecked(true);
    form->SetDoAutoCall("W9ZZZ");
    while (Peer.hasPendingDatagrams())
        Peer.receiveDatagram();
    form->EndDecode();  // not heard after the one try: give up
    EXPECT_TRUE(form->DoAutoCall().isEmpty());
    const QByteArray halt = ReceiveNotHeartbeat();
    QDataStream in(halt);
    quint32 magic, schema, type;
    QByteArray id;
    bool autoOnly;
    in >> magic >> schema >> type >> id >> autoOnly;
    EXPECT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(type, 8u);
    EXPECT_EQ(id, "WSJT-X");
    delete form;
}

TEST_F(WsjtLinkFixture, DecodesWindowFiltersAndKeepsItsViewSettings)
{
    View->WriteString("AutoCallSetup", "HideCalls", "K1*;W1??");
    TJTActiveCallsForm* form = CreateJTActiveCallsForm();
    form->MenuItem("ShowOnlyCQMenu")->setChecked(true);
    TWsjtSideStatus s;
    s.Decoding = true;
    Send(WsjtSideStatus(s));
    Send(WsjtSideDecode("CQ K1ABC FN42"));    // hidden by the list
    Send(WsjtSideDecode("CQ W1AW FN31"));     // W1?? matches
    Send(WsjtSideDecode("W1AW DL2ABC JO62"));  // not CQ
    Send(WsjtSideDecode("CQ DL2ABC JO62"));
    Send(WsjtSideHeartbeat("WSJT-X"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Link->Activated(); }));
    ASSERT_EQ(form->Model->rowCount(), 1);
    const TJTCallRow& r = form->Model->Rows()[0];
    EXPECT_EQ(r.Call, QStringLiteral("DL2ABC"));
    EXPECT_EQ(r.Country, QStringLiteral("DL"));
    EXPECT_GT(r.Distance, 0);
    form->TitleClick(jtcDB);
    form->MenuItem("EuHideCallsMenu")->setChecked(true);
    delete form;
    form = CreateJTActiveCallsForm();
    EXPECT_TRUE(form->Checked("ShowOnlyCQMenu"));
    EXPECT_TRUE(form->Checked("EuHideCallsMenu"));
    EXPECT_FALSE(form->Checked("ShowOnlyAlarmedCallsMenu"));
    EXPECT_EQ(form->Model->SortOrder().Field, QStringLiteral("DB"));
    delete form;
}
