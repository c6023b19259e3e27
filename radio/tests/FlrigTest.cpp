#include "RadioTestSupport.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/Flrig.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>

namespace {

TEST(FlrigCallsQueue, CapCoalescingAndPTT)
{
    TFlrigCalls calls;
    // Add returns the name of the call it had to drop, or an empty one when there was room.
    EXPECT_TRUE(calls.Add("rig.set_ptt", "1").isEmpty());
    EXPECT_TRUE(calls.Add("rig.set_vfoA", "a1").isEmpty());
    EXPECT_TRUE(calls.Add("rig.set_vfoA", "a2").isEmpty());  // replaces the queued one in its place
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(calls.Add("m" + QByteArray::number(i), "").isEmpty());
    EXPECT_EQ(calls.Count(), 10);
    // Full: the oldest call that is not the transmit call goes.
    EXPECT_EQ(calls.Add("m9", ""), "rig.set_vfoA");
    // The queue now holds the transmit call and m2 to m10, ten in all: the first overflow took the
    // frequency call, this one m1. The transmit call is the oldest throughout and is passed over
    // both times.
    EXPECT_EQ(calls.Add("m10", ""), "m1");
    EXPECT_EQ(calls.Count(), 10);
    QByteArray method, params;
    ASSERT_TRUE(calls.Take(method, params));
    EXPECT_EQ(method, "rig.set_ptt");
    EXPECT_EQ(params, "1");
    ASSERT_TRUE(calls.Take(method, params));
    EXPECT_EQ(method, "m2");
    while (calls.Take(method, params)) {
    }
    // A Take on an empty queue leaves the arguments alone, so the last method taken is still here.
    EXPECT_EQ(method, "m10");
    EXPECT_FALSE(calls.Take(method, params));
}

TEST(FlrigCallsQueue, ModeNames)
{
    // The suffix does not mean the same for every name: FSK-R is the lower data mode but RTTY-R
    // the upper, and CW-R is the lower CW. W-FM counts as FM, yet C4FM must not, so looking for
    // "FM" anywhere in the name would be too loose.
    struct {
        const char* Name;
        uint32_t Bit;
    } const cases[] = {{"USB-D2", pmDIG_U}, {"FSK-R", pmDIG_L}, {"PKT(L)", pmDIG_L}, {"RTTY-R", pmDIG_U},
                       {"W-FM", pmFM},      {"CW-R", pmCW_L},   {"CWU", pmCW_U},     {"AM-D", pmAM},
                       {"USB", pmSSB_U},    {"LSB", pmSSB_L},   {"C4FM", pmNone},    {"", pmNone}};
    for (const auto& c : cases)
        EXPECT_EQ(TFlrig::ModeToInt(c.Name), c.Bit) << c.Name;
}

// A frequency answer that no radio is on leaves the radio's frequency as
// it was: 0, below 0, 1 THz and beyond, not finite.
TEST(FlrigCallsQueue, FrequencyAnswers)
{
    // Plain numbers, typed values and surrounding blanks are all taken, and 7074000.4 comes out as
    // whole hertz.
    const std::pair<const char*, uint64_t> taken[] = {{"14070000", 14070000},
                                                      {"<double>7074000.4</double>", 7074000},
                                                      {"<i4>3573000</i4>", 3573000},
                                                      {" 144300000 ", 144300000}};
    for (const auto& [value, hz] : taken) {
        uint64_t got = 0;
        EXPECT_TRUE(ReadFlrigFrequency(value, got)) << value;
        EXPECT_EQ(got, hz) << value;
    }
    for (const char* value : {"0", "<i4>0</i4>", "-14070000", "<double>1e300</double>", "1e12", "inf", "nan", "USB", ""}) {
        // Starts at a value that no answer contains, so any write to it by a refused answer would
        // show.
        uint64_t got = 7;
        EXPECT_FALSE(ReadFlrigFrequency(value, got)) << value;
        EXPECT_EQ(got, 7u) << value;
    }
}

// Radio 1 on flrig, the mode by hand, PTT through CAT.
void OpenFlrigRadio(TTrxData& trx)
{
    // A failed ASSERT here leaves only this function, not the calling test. The settings file must
    // already be written, with PTT through CAT, or the last check fails.
    trx.OpenRadio(catFlrig);
    ASSERT_EQ(trx.CATType, catFlrig);
    trx.SetModeFrom(TModeFrom::mfManual);
    trx.OpenCwPtt();
    ASSERT_TRUE(trx.PTTviaCAT());
}

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    // The server may not have written its log yet; an empty list lets the waiting loops simply ask
    // again.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

struct FlrigFake : ::testing::Test {
    TRadioTestEnv Env;
    // Chosen once per test, so a restarted server comes back at the address the radio already
    // knows.
    uint16_t Port = FreeLocalPort();
    QString Log = Env.Dir.path() + "/calls.log";
    // Declared last and so destroyed first, before Env and the directory that holds the log.
    TTestProcess Server;
    void StartServer()
    {
        Server.reset(new QProcess);
        Server->start(QStandardPaths::findExecutable("python3"),
                      {QString(KAVRO_TEST_DATA) + "/fake_flrig.py", QString::number(Port), Log});
        ASSERT_TRUE(Server->waitForStarted(5000));
        // A started process does not listen yet; without this wait the radio could meet a closed
        // port first.
        ASSERT_TRUE(WaitForCondition(10000, [this] { return LocalPortAnswers(Port); }));
    }
};

TEST_F(FlrigFake, PollSetAndCoalesce)
{
    StartServer();
    Env.WriteCATFile("Flrig", "[]\r\nRunFlrig=0\r\nPort=" + QByteArray::number(Port) +
                                  "\r\n[CWPTTSetup]\r\nPortType=PTT via CAT\r\n");
    QStringList shown;
    RadioHooks().ShowInMessagesWindow = [&shown](const QString& text) { shown << text; };
    TTrxData trx(1);
    OpenFlrigRadio(trx);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14070000; }, 10000)) << trx.TrxFreqRx();
    trx.SetTrxFreqRx(7030000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 7030000; }, 10000));
    trx.SetTrxMode(pmSSB_L);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxMode() == pmSSB_L; }, 10000)) << trx.TrxMode();
    trx.SetTxOn(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TxOn(); }, 10000));
    // The exact comparison also shows that the log holds only these calls, although the radio
    // polls all the while.
    EXPECT_EQ(ReadLines(Log), QStringList({"rig.set_vfoA 7030000.0", "rig.set_mode LSB", "rig.set_ptt 1"}));

    // While the server holds one call, more calls queue than the cap.
    TFlrig& flrig = *trx.Flrig();
    // The next comparison is of the whole log, so the lines so far have to go.
    QFile::remove(Log);
    // This call occupies the server. Once it is in the log it has left the queue, and what follows
    // piles up behind it: one transmit call, one merged frequency and nine test calls make eleven,
    // one more than the queue holds.
    flrig.SetFrequency(pmFreqA, 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !ReadLines(Log).isEmpty(); }, 10000));
    flrig.SetTx(false);
    for (int i = 1; i <= 5; ++i)
        flrig.SetFrequency(pmFreqA, 7000000 + i);
    for (int i = 1; i <= 9; ++i)
        flrig.AddCommandToFlrig("test.m" + QByteArray::number(i), "");
    // The five frequencies are one call; the ninth test call drops the oldest
    // call other than the transmit one: that frequency.
    QStringList expected{"rig.set_vfoA 1.0", "rig.set_ptt 0"};
    for (int i = 1; i <= 9; ++i)
        expected << QString("test.m%1 ").arg(i);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ReadLines(Log).size() >= expected.size(); }, 15000));
    EXPECT_EQ(ReadLines(Log), expected);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("rig.set_vfoA")) << shown[0].toStdString();
    EXPECT_TRUE(ProcessEventsUntil([&] { return !trx.TxOn(); }, 10000));
    // Neither the held 1 Hz nor the dropped 7000005 may become the radio's frequency.
    EXPECT_EQ(trx.TrxFreqRx(), 7030000u);
    // One report of a drop.
    flrig.AddCommandToFlrig("test.more", "");
    EXPECT_EQ(shown.size(), 1);

    // The server goes and comes back: the radio follows again.
    Server.reset();
    StartServer();
    EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14070000; }, 10000)) << trx.TrxFreqRx();
    // The hook refers to the local list `shown`, so it must not stay in place after the test.
    RadioHooks().ShowInMessagesWindow = nullptr;
}

TEST_F(FlrigFake, StartsItsFlrigAndClosesOnlyThat)
{
    // A start script in place of flrig: the fake server on this test's port.
    const QString script = Env.Dir.path() + "/flrig-start";
    // With `exec` the shell turns into the Python server and keeps its process ID. The ID that the
    // driver remembers is then the server's own, and ending it closes the port.
    ASSERT_TRUE(WriteTestFile(script, "#!/bin/sh\nexec python3 '" + QByteArray(KAVRO_TEST_DATA) +
                                          "/fake_flrig.py' " + QByteArray::number(Port) + " '" + Log.toUtf8() +
                                          "'\n"));
    // The script is started as a program, which the system refuses without the execute permission.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Env.WriteCATFile("Flrig", "[]\r\nRunFlrig=1\r\nCloseFlrig=1\r\nPath=" + script.toUtf8() +
                                  "\r\nPort=" + QByteArray::number(Port) + "\r\n");
    TTrxData trx(1);
    trx.OpenRadio(catFlrig);
    ASSERT_EQ(trx.CATType, catFlrig);
    const int64_t pid = trx.Flrig()->StartedProcessId();
    // An ID of 0 would mean that the driver started nothing.
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(LocalPortAnswers(Port));  // ready when it returned
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14070000; }, 10000));
    trx.CloseRadio();
    // Checked without waiting: CloseRadio must not return before the process has gone.
    EXPECT_FALSE(ProcessAlive(pid));
    EXPECT_FALSE(LocalPortAnswers(Port));
}

// What ends with the radio: a started flrig unless "CloseFlrig" says to keep
// it, in either form a settings file holds ("1"/"0", or "True"/"False" as
// the setup dialog writes it); with "RunFlrig" off nothing is started.
TEST_F(FlrigFake, StartedFlrigEndsWithTheRadioUnlessKept)
{
    const QString script = Env.Dir.path() + "/flrig-start";
    ASSERT_TRUE(WriteTestFile(script, "#!/bin/sh\nexec python3 '" + QByteArray(KAVRO_TEST_DATA) +
                                          "/fake_flrig.py' " + QByteArray::number(Port) + " '" + Log.toUtf8() +
                                          "'\n"));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // With no lines at all, both starting and closing are on. Where Started is false there is no
    // process, and Ends is not looked at.
    const struct {
        QByteArray Lines;
        bool Started, Ends;
    } cases[] = {
        {"", true, true},
        {"CloseFlrig=True\r\n", true, true},
        {"CloseFlrig=False\r\n", true, false},
        {"CloseFlrig=0\r\n", true, false},
        {"RunFlrig=False\r\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lines.isEmpty() ? QByteArray("(defaults)").constData() : c.Lines.constData());
        Env.WriteCATFile("Flrig", "[]\r\n" + c.Lines + "Path=" + script.toUtf8() + "\r\nPort=" +
                                      QByteArray::number(Port) + "\r\n");
        TTrxData trx(1);
        trx.OpenRadio(catFlrig);
        ASSERT_EQ(trx.CATType, catFlrig);
        const int64_t pid = trx.Flrig()->StartedProcessId();
        EXPECT_EQ(pid != 0, c.Started);
        trx.CloseRadio();
        if (pid == 0)
            continue;
        EXPECT_EQ(ProcessAlive(pid), !c.Ends);
        // A kept flrig would outlive the test and hold the port, so the test ends it itself.
        if (ProcessAlive(pid)) {
            ::kill(pid_t(pid), SIGKILL);
            ASSERT_TRUE(ProcessEventsUntil([&] { return !ProcessAlive(pid); }, 5000));
        }
        // The next case starts its server on the same port, which has to be free by then.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !LocalPortAnswers(Port); }, 5000));
    }
}

// An XML-RPC stand-in on 127.0.0.1: every request is answered with
// `Junk` (then the connection is closed), or, while that is empty, with a
// good answer as flrig's HTTP/1.0 server gives it. Every connection taken
// is timed.
struct TFlrigHostilePeer {
    TFlrigHostilePeer()
    {
        Clock.start();
        // Port 0 lets the system pick a free one; Port() tells which.
        EXPECT_TRUE(Server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                // Timed when the connection is taken, before any request is read, so attempts that
                // never get a good answer count too.
                AcceptedAt.push_back(Clock.elapsed());
                // One buffer per connection, kept alive by the handler below, because a request
                // can arrive in several pieces; it is answered only when the closing tag is there.
                auto in = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, [this, s, in] {
                    *in += s->readAll();
                    if (!in->contains("</methodCall>"))
                        return;
                    // Mode and transmit state get their own values; any other method is answered
                    // with the frequency.
                    QByteArray body = "<?xml version=\"1.0\"?><methodResponse><params><param><value>" +
                                      QByteArray(in->contains("get_mode") ? "USB" : in->contains("get_ptt") ? "<i4>0</i4>" : "14074000") +
                                      "</value></param></params></methodResponse>";
                    s->write(!Junk.isEmpty() ? Junk
                                             : "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-length: " +
                                                   QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Qt sends what is still to be written before it closes the connection, so the
                    // answer arrives whole.
                    s->disconnectFromHost();
                });
            }
        });
    }
    uint16_t Port() const { return Server.serverPort(); }
    QTcpServer Server;
    QByteArray Junk;
    QElapsedTimer Clock;
    std::vector<qint64> AcceptedAt;
};

QByteArray FlrigFixture(const char* name)
{
    QFile f(QStringLiteral(KAVRO_TEST_DATA "/flrig/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// A peer that answers junk (an HTTP answer without a method response, or a
// line of junk and NULs; fixture files) and closes is met again after
// 0.5 s, 1 s, 2 s ..., not at once. A good answer puts the wait back at its
// base.
TEST(FlrigHostilePeer, JunkAnswersBackOffUntilAGoodOne)
{
    const char* const fixtures[] = {"junk_http_answer.txt", "junk_line.bin"};
    // The radios are declared last and so destroyed first, while the settings and the peers they
    // use still exist.
    std::vector<std::unique_ptr<TFlrigHostilePeer>> peers;
    std::vector<std::unique_ptr<TZrIniFile>> inis;
    std::vector<std::unique_ptr<TFlrig>> radios;
    for (const char* name : fixtures) {
        peers.push_back(std::make_unique<TFlrigHostilePeer>());
        peers.back()->Junk = FlrigFixture(name);
        // An empty Junk would turn the peer into one that gives good answers, and the test would
        // no longer test anything.
        ASSERT_FALSE(peers.back()->Junk.isEmpty());
        inis.push_back(std::make_unique<TZrIniFile>());
        // The driver is only to connect to the peer, not to start a program of its own.
        inis.back()->WriteBool(QString(), "RunFlrig", false);
        inis.back()->WriteInteger(QString(), "Port", peers.back()->Port());
        radios.push_back(std::make_unique<TFlrig>(*inis.back(), int(radios.size()) + 1, nullptr));
        ASSERT_TRUE(radios.back()->Active());
    }
    // Connections at about 0, 0.5 and 1.5 s (the next at 3.5 s); one a poll
    // would be some sixty.
    ProcessEventsUntil([] { return false; }, 3000);
    for (size_t i = 0; i < std::size(fixtures); ++i) {
        SCOPED_TRACE(fixtures[i]);
        // At least two connections show that the driver keeps trying; four leaves one to spare
        // above the three expected.
        EXPECT_GE(peers[i]->AcceptedAt.size(), 2u);
        EXPECT_LE(peers[i]->AcceptedAt.size(), 4u);
    }

    // Good answers: the radio follows; junk again is met after the base wait.
    TFlrigHostilePeer& peer = *peers[0];
    peer.Junk.clear();
    // Besides waiting for the value, this makes sure that a good answer was processed, which is
    // what resets the wait.
    ASSERT_TRUE(ProcessEventsUntil([&] { return radios[0]->Snapshot().FreqA == 14074000u; }, 10000));
    const size_t before = peer.AcceptedAt.size();
    peer.Junk = FlrigFixture(fixtures[0]);
    ASSERT_TRUE(ProcessEventsUntil([&] { return peer.AcceptedAt.size() >= before + 2; }, 5000));
    // The time between the first two connections after the count was taken. A wait carried on from
    // the earlier failures would be 2 s or longer; the base of 0.5 s falls between the two limits.
    const qint64 gap = peer.AcceptedAt[before + 1] - peer.AcceptedAt[before];
    EXPECT_LT(gap, 1500);
    EXPECT_GE(gap, 400);
}

// The real flrig in its test mode, on its fixed port 12345.
QList<int64_t> ChildProcesses(int64_t pid)
{
    QList<int64_t> children;
    // Linux lists children under the thread that started them, so all threads of the process are
    // gone through. If the process has ended there are no entries and the list is empty.
    for (const QString& task : QDir(QString("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QString("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& id : f.readAll().split(' '))
                if (!id.trimmed().isEmpty())
                    children << id.trimmed().toLongLong();
    }
    return children;
}

struct FlrigProgram : ::testing::Test {
    TRadioTestEnv Env;
    // This is the xvfb-run wrapper; flrig runs beneath it under another process ID, kept in
    // FlrigPid.
    TTestProcess Xvfb;
    int64_t FlrigPid = 0;
    void StartFlrig()
    {
        Xvfb.reset(new QProcess);
        // "-a" picks a free display number, and the separate configuration directory keeps the
        // user's own flrig settings out of the test.
        Xvfb->start("xvfb-run", {"-a", "flrig", "--test", "--config-dir", Env.Dir.path() + "/flrig"});
        ASSERT_TRUE(Xvfb->waitForStarted(5000));
        ASSERT_TRUE(WaitForCondition(20000, [] { return LocalPortAnswers(12345); })) << "flrig did not answer";
        for (int64_t child : ChildProcesses(Xvfb->processId())) {
            // The name in `comm` ends with a line break, hence the trimming. The wrapper also
            // starts the X server, so the children have to be told apart by name.
            QFile comm(QString("/proc/%1/comm").arg(child));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "flrig")
                FlrigPid = child;
        }
        ASSERT_NE(FlrigPid, 0);
    }
    void EndFlrig(int signal)
    {
        // The check matters: kill with process ID 0 would signal the test's own process group. The
        // ID is cleared afterwards, so a second call, as from TearDown, signals nothing. With
        // flrig gone, the wrapper ends by itself and is waited for.
        if (FlrigPid)
            ::kill(pid_t(FlrigPid), signal);
        FlrigPid = 0;
        if (Xvfb)
            Xvfb->waitForFinished(10000);
        Xvfb.reset();
    }
    // Also runs after a failed ASSERT, so a flrig that was found does not stay behind on the fixed
    // port.
    void TearDown() override { EndFlrig(SIGTERM); }
};

TEST_F(FlrigProgram, PollSetAndFollowAfterRestart)
{
    // Never drive a flrig that was running before (it may be a station's).
    ASSERT_FALSE(LocalPortAnswers(12345)) << "127.0.0.1:12345 already answers before the test started flrig";
    StartFlrig();
    // No port is given, so the driver's default has to be the one the real program listens on.
    Env.WriteCATFile("Flrig", "[]\r\nRunFlrig=0\r\n[CWPTTSetup]\r\nPortType=PTT via CAT\r\n");
    TTrxData trx(1);
    OpenFlrigRadio(trx);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14070000; }, 10000)) << trx.TrxFreqRx();
    EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TrxMode() == pmSSB_U; }, 10000));
    trx.SetTrxFreqRx(7030000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 7030000; }, 10000)) << trx.TrxFreqRx();
    trx.Flrig()->SetFrequency(pmFreqB, 7035000);
    // TrxFreqRx showed the other VFO's frequency above, so VFO B is read from the driver's
    // snapshot.
    EXPECT_TRUE(ProcessEventsUntil([&] { return trx.Driver()->Snapshot().FreqB == 7035000; }, 10000));
    trx.SetTrxMode(pmSSB_L);
    EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TrxMode() == pmSSB_L; }, 10000)) << trx.TrxMode();
    trx.SetTxOn(true);
    EXPECT_TRUE(ProcessEventsUntil([&] { return trx.Driver()->Snapshot().TxOn != pmNone; }, 10000));
    trx.SetTxOn(false);

    // Ended without a chance to say goodbye. The check that follows makes sure that StartFlrig
    // cannot take the old program's port for the new one's.
    EndFlrig(SIGKILL);
    ASSERT_FALSE(LocalPortAnswers(12345));
    StartFlrig();
    // A frequency not used before in this test, so an old value cannot pass for the new one.
    trx.SetTrxFreqRx(7040000);
    EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 7040000; }, 15000)) << trx.TrxFreqRx();
}

}  // namespace
