#include "RadioTestSupport.h"
#include "RigctldKnob.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/SocketTestSupport.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/Hamlib.h"
#include "radio/RadioFailure.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <signal.h>

namespace {

TEST(HamlibReplies, LinesPerPoll)
{
    struct {
        const char* Name;
        THamlibPoll Poll;
        QStringList Lines;
        bool Changed;
        uint64_t Freq;
        const char* Mode;
        uint32_t Tx;
    } const cases[] = {
        {"frequency", hpFreq, {"14074000"}, true, 14074000, "", pmNone},
        {"100000 Hz or less is ignored", hpFreq, {"100000"}, false, 14000000, "", pmNone},
        {"unreadable frequency", hpFreq, {"abc"}, false, 14000000, "", pmNone},
        {"1 THz and beyond is no radio's", hpFreq, {"1450000000000"}, false, 14000000, "", pmNone},
        {"the largest number is no radio's", hpFreq, {"18446744073709551615"}, false, 14000000, "", pmNone},
        {"just below 1 THz", hpFreq, {"999999999999"}, true, 999999999999, "", pmNone},
        {"RPRT instead of a value", hpFreq, {"RPRT -11"}, false, 14000000, "", pmNone},
        {"mode and passband", hpMode, {"USB", "2400"}, true, 14000000, "USB", pmNone},
        {"a passband is never a frequency", hpMode, {"PKTUSB", "3000000"}, true, 14000000, "PKTUSB", pmNone},
        {"unknown mode", hpMode, {"XYZ", "0"}, false, 14000000, "", pmNone},
        {"PTT off", hpPTT, {"0"}, true, 14000000, "", pmRx},
        {"PTT on (mic)", hpPTT, {"2"}, true, 14000000, "", pmTx},
        {"PTT not available", hpPTT, {"RPRT -11"}, false, 14000000, "", pmNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        THamlibData data;
        EXPECT_EQ(ApplyHamlibReply(c.Poll, c.Lines, data), c.Changed);
        EXPECT_EQ(data.Freq, c.Freq);
        EXPECT_EQ(data.Mode, c.Mode);
        EXPECT_EQ(data.Tx, c.Tx);
    }
    EXPECT_EQ(HamlibReplyLines("f"), 1);
    EXPECT_EQ(HamlibReplyLines("m"), 2);
    EXPECT_EQ(HamlibReplyLines("t"), 1);
    EXPECT_EQ(HamlibReplyLines("F 14074000"), 1);
    EXPECT_EQ(HamlibReplyLines("b CQ TEST"), 1);
    EXPECT_EQ(HamlibReplyLines("l RFPOWER"), 0);
}

TEST(HamlibReplies, ModeNames)
{
    struct {
        const char* Name;
        uint32_t Bit;
    } const cases[] = {{"USB", pmSSB_U},    {"LSB", pmSSB_L},    {"CW", pmCW_U},  {"CWR", pmCW_L},
                       {"RTTYR", pmDIG_U},  {"RTTY", pmDIG_L},   {"PKTUSB", pmDIG_U}, {"PKTLSB", pmDIG_L},
                       {"PKTFM", pmFM},     {"FM", pmFM},        {"AM", pmAM},    {"WFM", pmNone},
                       {"", pmNone}};
    for (const auto& c : cases)
        EXPECT_EQ(THamlib::ModeToInt(c.Name), c.Bit) << c.Name;
    // Digital modes are the radio's data modes (an FT8 station on USB stays
    // there, never goes to RTTY), reverse CW is CWR; each name is one
    // rigctld takes and reads back as the same bit.
    const struct {
        uint32_t Bit;
        const char* Name;
    } sent[] = {{pmCW_U, "CW"},      {pmCW_L, "CWR"},     {pmSSB_U, "USB"}, {pmSSB_L, "LSB"},
                {pmDIG_U, "PKTUSB"}, {pmDIG_L, "PKTLSB"}, {pmAM, "AM"},     {pmFM, "FM"}};
    for (const auto& c : sent) {
        EXPECT_EQ(THamlib::IntToMode(c.Bit), c.Name);
        EXPECT_EQ(THamlib::ModeToInt(c.Name), c.Bit) << c.Name;
    }
    EXPECT_EQ(THamlib::IntToMode(pmVfoA), "???");
}

// Each reply is matched to its command by its shape, so that a line meant
// for another command is seen as out of step, never taken as this answer.
TEST(HamlibReplies, ShapeOfEachReply)
{
    struct {
        const char* Command;
        QStringList Lines;
        THamlibReplyFit Fit;
    } const cases[] = {
        {"f", {"14074000"}, hrComplete},
        {"f", {"RPRT -11"}, hrComplete},
        {"f", {"USB"}, hrOutOfStep},
        {"f", {"RPRT 0x"}, hrOutOfStep},
        {"m", {"PKTUSB"}, hrMore},
        {"m", {"PKTUSB", "3000"}, hrComplete},
        {"m", {"RPRT -1"}, hrComplete},
        {"m", {"14074000"}, hrOutOfStep},
        {"m", {"USB", "USB"}, hrOutOfStep},
        {"m", {"USB", "RPRT 0"}, hrOutOfStep},
        {"t", {"0"}, hrComplete},
        {"t", {"14074000"}, hrOutOfStep},
        {"F 14074000", {"RPRT 0"}, hrComplete},
        {"M PKTUSB 0", {"RPRT -1"}, hrComplete},
        {"T 1", {"0"}, hrOutOfStep},
        {"b CQ", {"14074000"}, hrOutOfStep},
        {"l RFPOWER", {"0.5"}, hrMore},
        {"l RFPOWER", {"0.5", "RPRT 0"}, hrComplete},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HamlibReplyFit(c.Command, c.Lines), c.Fit) << c.Command << " " << c.Lines.join('|').toStdString();
}

TEST(HamlibArguments, SerialKeysOnlyWithAPort)
{
    TZrIniFile ini;
    ini.WriteString("RIGSetup", "Radio", "1");
    EXPECT_EQ(HamlibLocalArguments(ini, 4533),
              QStringList({"-m", "1", "-T", "127.0.0.1", "-t", "4533", "-P", "RIG"}));
    ini.WriteString("RIGSetup", "COMPort", "/dev/ttyUSB0");
    ini.WriteInteger("RIGSetup", "BaudRate", 12);
    ini.WriteInteger("RIGSetup", "Parity", 2);
    ini.WriteInteger("RIGSetup", "StopBits", 2);
    ini.WriteString("RIGSetup", "RTSControl", "Handshake");
    ini.WriteString("RIGSetup", "DTRControl", "Enable");
    EXPECT_EQ(HamlibLocalArguments(ini, 4532),
              QStringList({"-m", "1", "-r", "/dev/ttyUSB0", "-s", "115200", "-C",
                           "data_bits=8,serial_parity=Even,stop_bits=2,rts_state=OFF,dtr_state=ON,"
                           "serial_handshake=Hardware",
                           "-T", "127.0.0.1", "-t", "4532", "-P", "RIG"}));
    ini.WriteString("RIGSetup", "COMPort", "/dev/pts/7");
    const QStringList pty = HamlibLocalArguments(ini, 4532);
    ASSERT_EQ(pty.indexOf("-C") + 1, 7);
    EXPECT_EQ(pty[7], "data_bits=8,serial_parity=Even,stop_bits=2,serial_handshake=Hardware");
}

// Its poll thread keeps connecting (to a port nobody listens on), which takes
// ephemeral ports: under the lock, away from the suites that pick free ports.
TEST(HamlibQueue, CWMacrosAndCommands)
{
    TZrIniFile ini;
    ini.WriteInteger("RIGSetup", "NetworkRadio", 1);
    ini.WriteInteger("RIGSetup", "NetPort", FreeLocalPort());  // nobody answers: nothing is sent
    THamlib hamlib(ini, 1, nullptr, 0);
    ASSERT_TRUE(hamlib.Active());
    hamlib.CWMacros("CQ TEST [RX]");
    hamlib.CWMacros("TU");
    hamlib.SetFrequency(pmFreq, 10368100000ull);
    hamlib.SetMode(pmSSB_U);
    hamlib.SetTx(true);
    EXPECT_EQ(hamlib.PendingCommands(),
              QList<QByteArray>({"b CQ TEST ", "T 0", "b TU", "F 10368100000", "M USB 0", "T 1"}));
}

// Radio 1 over a real rigctld dummy.
struct HamlibRigctld : ::testing::Test {
    TRadioTestEnv Env;
    void WriteNetworkRadio(uint16_t port, const char* extra = "")
    {
        Env.WriteCATFile("Hamlib", QByteArray("[RIGSetup]\r\nNetworkRadio=1\r\nNetAddress=127.0.0.1\r\nNetPort=") +
                                       QByteArray::number(port) +
                                       "\r\nStatusCommandPollInterval=100\r\nSetCommandPollInterval=0\r\n" + extra +
                                       "[CWPTTSetup]\r\nPortType=PTT via CAT\r\n");
    }
};

TEST_F(HamlibRigctld, NetworkRadioFollowsAndIsDriven)
{
    const uint16_t port = FreeLocalPort();
    TTestProcess rigctld = StartDummyRigctld(port);
    WriteNetworkRadio(port);
    QStringList shown;
    RadioHooks().ShowInMessagesWindow = [&shown](const QString& text) { shown << text; };
    TTrxData trx(1);
    trx.OpenRadio(catHamlib);
    ASSERT_EQ(trx.CATType, catHamlib);
    ASSERT_NE(trx.Hamlib(), nullptr);
    trx.OpenCwPtt();
    ASSERT_TRUE(trx.PTTviaCAT());
    TNoticeLog log(trx);
    // The dummy starts on 2 m.
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 145000000; }, 10000)) << trx.TrxFreqRx();
    log.Clear();
    trx.SetTrxFreqRx(14074000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14074000; }, 10000)) << trx.TrxFreqRx();
    ASSERT_FALSE(log.Notices.empty());
    EXPECT_EQ(log.Notices.back().Mask & 0xC03u, 0xC03u);
    EXPECT_EQ(trx.TrxBandRx(), "20M");

    log.Clear();
    trx.SetTxOn(true);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TxOn(); }, 10000));
    EXPECT_TRUE(log.AllBits() & cdTx);
    trx.SetTxOn(false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !trx.TxOn(); }, 10000));

    log.Clear();
    trx.SendCustomCommand("M PKTUSB 0", "");
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxMode() == pmDIG_U; }, 10000)) << trx.TrxMode();
    // Polls go on meanwhile; none of them is a transmit change.
    ProcessEventsUntil([] { return false; }, 700);
    EXPECT_FALSE(log.AllBits() & cdTx);

    // rigctld ends and comes back on the same port: the radio follows again.
    rigctld->kill();
    ASSERT_TRUE(rigctld->waitForFinished(5000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !shown.isEmpty(); }, 10000));
    rigctld = StartDummyRigctld(port);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 145000000; }, 10000)) << trx.TrxFreqRx();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("rigctld")) << shown[0].toStdString();
    trx.CloseRadio();
    RadioHooks().ShowInMessagesWindow = nullptr;
    EXPECT_EQ(rigctld->state(), QProcess::Running);  // a rigctld not started by the radio is left alone
}

// A rigctld that is going away may still have connections completed by the
// kernel, then closed unanswered: they belong to the same outage, one message.
TEST_F(HamlibRigctld, ConnectionsClosedUnansweredAreOneOutage)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    bool answering = true;
    QByteArray freq = "14074000";
    int refused = 0;
    QPointer<QTcpSocket> live;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            if (!answering) {
                ++refused;
                s->abort();
                continue;
            }
            live = s;
            QObject::connect(s, &QTcpSocket::readyRead, [s, &freq] {
                while (s->canReadLine()) {
                    const QByteArray command = s->readLine().trimmed();
                    s->write(command == "f" ? freq + "\n" : command == "m" ? QByteArray("USB\n2400\n")
                                                     : command == "t" ? QByteArray("0\n")
                                                                      : QByteArray("RPRT 0\n"));
                }
            });
        }
    });
    WriteNetworkRadio(server.serverPort());
    QStringList shown;
    RadioHooks().ShowInMessagesWindow = [&shown](const QString& text) { shown << text; };
    TTrxData trx(1);
    trx.OpenRadio(catHamlib);
    ASSERT_EQ(trx.CATType, catHamlib);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14074000; }, 10000)) << trx.TrxFreqRx();

    answering = false;
    ASSERT_TRUE(live);
    live->abort();
    // Each one waits longer than the last (the back-off): two show it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return refused >= 2; }, 10000)) << refused;
    answering = true;
    freq = "7074000";
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 7074000; }, 10000)) << trx.TrxFreqRx();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.size(), 1);

    // Once answered again, the next outage is a new one.
    ASSERT_TRUE(live);
    live->abort();
    EXPECT_TRUE(ProcessEventsUntil([&] { return shown.size() == 2; }, 10000)) << shown.size();
    trx.CloseRadio();
    RadioHooks().ShowInMessagesWindow = nullptr;
}

// A rigctld stand-in on 127.0.0.1 for faults the real one does not make:
// it answers "f", "m", "t" and set commands line by line from its state,
// and `Shape` may change the bytes of each answer. Every connection it
// took is counted; the last is `Live`.
struct TFakeRigctld {
    TFakeRigctld()
    {
        EXPECT_TRUE(Server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                ++Connections;
                Live = s;
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    while (s->canReadLine()) {
                        const QByteArray command = s->readLine().trimmed();
                        const QByteArray answer = command == "f"   ? Freq + "\n"
                                                  : command == "m" ? Mode + "\n2400\n"
                                                  : command == "t" ? QByteArray("0\n")
                                                                   : QByteArray("RPRT 0\n");
                        s->write(Shape ? Shape(command, answer) : answer);
                    }
                });
            }
        });
    }
    uint16_t Port() const { return Server.serverPort(); }
    QTcpServer Server;
    QByteArray Freq = "14074000", Mode = "USB";
    std::function<QByteArray(const QByteArray& command, const QByteArray& answer)> Shape;
    int Connections = 0;
    QPointer<QTcpSocket> Live;
};

// Seven lines nobody asked for, before or after an answer: the lines
// already waiting are dropped before the next command, one arriving in
// place of an answer does not fit its command and the connection is made
// anew. Every later answer then belongs to its command: the radio follows
// the frequency and mode, and no stray digit is read as a transmit state.
TEST_F(HamlibRigctld, UnsolicitedLinesNeverShiftTheAnswers)
{
    const QByteArray seven = QByteArray("14074000\n").repeated(7);
    const struct {
        const char* Name;
        bool Before;
    } cases[] = {{"after an answer", false}, {"before an answer", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeRigctld rig;
        WriteNetworkRadio(rig.Port());
        QStringList shown;
        RadioHooks().ShowInMessagesWindow = [&shown](const QString& text) { shown << text; };
        TTrxData trx(1);
        trx.SetModeFrom(TModeFrom::mfRadio);  // the mode is what the radio reports
        trx.OpenRadio(catHamlib);
        ASSERT_EQ(trx.CATType, catHamlib);
        ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14074000 && trx.TrxMode() == pmSSB_U; }, 10000));
        TNoticeLog log(trx);
        bool sent = false;
        rig.Shape = [&](const QByteArray& command, const QByteArray& answer) {
            if (sent || command != (c.Before ? "m" : "f"))
                return answer;
            sent = true;
            return c.Before ? seven + answer : answer + seven;
        };
        ASSERT_TRUE(ProcessEventsUntil([&] { return sent; }, 10000));
        rig.Freq = "7074000";
        rig.Mode = "LSB";
        EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 7074000 && trx.TrxMode() == pmSSB_L; }, 5000))
            << trx.TrxFreqRx() << " " << trx.TrxMode();
        rig.Freq = "3574000";
        EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 3574000; }, 5000)) << trx.TrxFreqRx();
        EXPECT_FALSE(log.AllBits() & cdTx);
        EXPECT_FALSE(trx.TxOn());
        if (c.Before) {
            EXPECT_GE(rig.Connections, 2);
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_TRUE(shown[0].contains("out of step")) << shown[0].toStdString();
        }
        trx.CloseRadio();
        RadioHooks().ShowInMessagesWindow = nullptr;
    }
}

// A reply line without a line feed is cut at its cap: the connection is
// dropped and made anew at once, the memory stays small, and the next
// answer is taken within a second.
TEST_F(HamlibRigctld, EndlessReplyLineIsCutAndTheRadioReconnects)
{
    TFakeRigctld rig;
    WriteNetworkRadio(rig.Port());
    TTrxData trx(1);
    trx.OpenRadio(catHamlib);
    ASSERT_EQ(trx.CATType, catHamlib);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14074000; }, 10000));
    QPointer<QTcpSocket> flooded;
    bool once = false;
    rig.Shape = [&](const QByteArray& command, const QByteArray& answer) {
        if (once || command != "f")
            return answer;
        once = true;
        flooded = rig.Live;
        return QByteArray("1");
    };
    const QByteArray digits(64 * 1024, '4');
    const qint64 before = ResidentBytes();
    qint64 peak = before, flood = 0;
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            if (flooded)
                flood += Flood(flooded, digits);
            peak = std::max(peak, ResidentBytes());
            return rig.Connections >= 2 || peak - before > (64 << 20);
        },
        20000));
    QElapsedTimer sinceDrop;
    sinceDrop.start();
    EXPECT_GE(rig.Connections, 2);
    EXPECT_LT(peak - before, 4 << 20) << flood << " bytes sent";
    rig.Freq = "7074000";
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 7074000; }, 5000)) << trx.TrxFreqRx();
    EXPECT_LT(sinceDrop.elapsed(), 1000);
    trx.CloseRadio();
}

// rigctld stopped past the reply time-out (kill -STOP), then going on
// (-CONT): the late answer must not put the conversation one line out of
// step for good. The connection is dropped at the time-out and made anew;
// the radio then follows the dummy rig again and is driven as before.
TEST_F(HamlibRigctld, StallPastTheTimeOutIsFollowedByAFreshConversation)
{
    const uint16_t port = FreeLocalPort();
    TTestProcess rigctld = StartDummyRigctld(port);
    WriteNetworkRadio(port, "Timeout=700\r\n");
    QStringList shown;
    RadioHooks().ShowInMessagesWindow = [&shown](const QString& text) { shown << text; };
    TTrxData trx(1);
    trx.SetModeFrom(TModeFrom::mfRadio);  // the mode is what the radio reports
    trx.OpenRadio(catHamlib);
    ASSERT_EQ(trx.CATType, catHamlib);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 145000000; }, 10000)) << trx.TrxFreqRx();

    ASSERT_EQ(::kill(pid_t(rigctld->processId()), SIGSTOP), 0);
    const bool timedOut = ProcessEventsUntil([&] { return !shown.isEmpty(); }, 10000);
    ASSERT_EQ(::kill(pid_t(rigctld->processId()), SIGCONT), 0);
    ASSERT_TRUE(timedOut);
    EXPECT_TRUE(shown[0].contains("did not answer")) << shown[0].toStdString();

    // Another client moves the dummy rig: the radio follows.
    TRigctldKnob knob(port);
    ASSERT_TRUE(knob.Connected());
    EXPECT_EQ(knob.Ask("F 7074000"), "RPRT 0");
    EXPECT_EQ(knob.Ask("M LSB 0"), "RPRT 0");
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 7074000 && trx.TrxMode() == pmSSB_L; }, 10000))
        << trx.TrxFreqRx() << " " << trx.TrxMode();
    // And the radio is driven again, each answer on its own command.
    trx.SetTrxFreqRx(14074000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14074000; }, 10000)) << trx.TrxFreqRx();
    EXPECT_EQ(trx.TrxMode(), pmSSB_L);
    EXPECT_FALSE(trx.TxOn());
    trx.CloseRadio();
    RadioHooks().ShowInMessagesWindow = nullptr;
}

// An FT8 radio on 14.074 USB, opened with the mode taken from the band
// plan: it goes to its data mode on USB (never to RTTY). Reverse CW goes
// as CWR, digital lower as PKTLSB. The dummy rig is asked by another client.
TEST_F(HamlibRigctld, DigitalAndReverseCWReachTheRigAsItsModes)
{
    const uint16_t port = FreeLocalPort();
    TTestProcess rigctld = StartDummyRigctld(port);
    TRigctldKnob rig(port);
    ASSERT_TRUE(rig.Connected());
    ASSERT_EQ(rig.Ask("F 14074000"), "RPRT 0");
    ASSERT_EQ(rig.Ask("M USB 0"), "RPRT 0");
    WriteNetworkRadio(port);
    TTrxData trx(1);
    trx.SetModeFrom(TModeFrom::mfBandMap);
    trx.OpenRadio(catHamlib);
    ASSERT_EQ(trx.CATType, catHamlib);
    EXPECT_TRUE(ProcessEventsUntil([&] { return rig.Ask("m", 2) == "PKTUSB"; }, 10000)) << rig.Ask("m", 2).toStdString();
    EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TrxMode() == pmDIG_U; }, 10000)) << trx.TrxMode();

    trx.SetModeFrom(TModeFrom::mfRadio);
    const struct {
        uint32_t Bit;
        const char* RigMode;
    } cases[] = {{pmCW_L, "CWR"}, {pmDIG_L, "PKTLSB"}, {pmDIG_U, "PKTUSB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.RigMode);
        trx.SetTrxMode(c.Bit);
        EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TrxMode() == c.Bit; }, 10000)) << trx.TrxMode();
        EXPECT_EQ(rig.Ask("m", 2), c.RigMode);
    }
    trx.CloseRadio();
}

// Kavro3's own rigctld is seen ready by its listening socket: the only
// connection it ever gets is the radio's (a probe that connects and closes
// makes rigctld 4.5 drop the next client). A wrapper first on PATH runs the
// real rigctld with its connection log.
TEST_F(HamlibRigctld, LocalStartNeverProbesTheNewRigctld)
{
    const QString real = QStandardPaths::findExecutable("rigctld");
    ASSERT_FALSE(real.isEmpty());
    QTemporaryDir bin;
    const QString log = bin.path() + "/rigctld.log";
    ASSERT_TRUE(WriteTestFile(bin.path() + "/rigctld",
                              ("#!/bin/sh\nexec '" + real + "' -vvvv \"$@\" 2>>'" + log + "'\n").toUtf8()));
    ASSERT_TRUE(QFile::setPermissions(bin.path() + "/rigctld", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct TPathFirst {
        explicit TPathFirst(const QString& folder) : Old(qgetenv("PATH")) { qputenv("PATH", folder.toUtf8() + ":" + Old); }
        ~TPathFirst() { qputenv("PATH", Old); }
        QByteArray Old;
    };
    Env.WriteCATFile("Hamlib", "[RIGSetup]\r\nRadio=1\r\nStatusCommandPollInterval=100\r\n");
    TTrxData trx(1);
    trx.HamlibLocalPort = FreeLocalPort();
    {
        TPathFirst wrapper(bin.path());
        trx.OpenRadio(catHamlib);
    }
    ASSERT_EQ(trx.CATType, catHamlib);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 145000000; }, 10000)) << trx.TrxFreqRx();
    trx.SetTrxFreqRx(14074000);
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14074000; }, 10000)) << trx.TrxFreqRx();
    trx.CloseRadio();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("Connection opened"), 1);
}

TEST_F(HamlibRigctld, LocalStartEndsOnlyItsOwnRigctld)
{
    const uint16_t otherPort = FreeLocalPort();
    TTestProcess other = StartDummyRigctld(otherPort);
    Env.WriteCATFile("Hamlib", "[RIGSetup]\r\nRadio=1\r\nStatusCommandPollInterval=100\r\n");
    TTrxData trx(1);
    trx.HamlibLocalPort = FreeLocalPort();
    trx.OpenRadio(catHamlib);
    ASSERT_EQ(trx.CATType, catHamlib);
    EXPECT_TRUE(RecordedMessages().empty());
    const int64_t pid = trx.Hamlib()->LocalProcessId();
    ASSERT_NE(pid, 0);
    EXPECT_NE(pid, other->processId());
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 145000000; }, 10000)) << trx.TrxFreqRx();
    trx.CloseRadio();
    EXPECT_FALSE(ProcessAlive(pid));
    EXPECT_FALSE(LocalPortAnswers(trx.HamlibLocalPort));
    EXPECT_EQ(other->state(), QProcess::Running);
    EXPECT_TRUE(LocalPortAnswers(otherPort));
}

// No rig model chosen: the box says so (no rigctld command-line hint) and
// the radio setup of that radio opens once the opening has ended.
TEST_F(HamlibRigctld, NoRigModelChosenSaysSoAndOpensTheRadioSetup)
{
    for (const char* file : {"[RIGSetup]\r\nCOMPort=/dev/ttyS0\r\n", "[RIGSetup]\r\nRadio=None\r\n"}) {
        ClearRecordedMessages();
        Env.WriteCATFile("Hamlib", file, 2);
        QList<int> setups;
        RadioHooks().OpenRadioSetup = [&](int radio) { setups << radio; };
        TTrxData trx(2);
        trx.HamlibLocalPort = FreeLocalPort();
        trx.OpenRadio(catHamlib);
        EXPECT_EQ(trx.CATType, catNoRadio);
        const auto boxes = RecordedMessages();
        ASSERT_GE(boxes.size(), 1u) << file;
        EXPECT_TRUE(boxes[0].Text.contains("Radio2: no Hamlib rig model is chosen!")) << boxes[0].Text.toStdString();
        EXPECT_FALSE(boxes[0].Text.contains("rigctld")) << boxes[0].Text.toStdString();
        EXPECT_EQ(trx.Hamlib(), nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(setups, QList<int>{2}) << file;
        RadioHooks().OpenRadioSetup = nullptr;
    }
}

TEST_F(HamlibRigctld, LocalRigctldThatEndsAtOnceIsReported)
{
    Env.WriteCATFile("Hamlib", "[RIGSetup]\r\nRadio=999999\r\n");
    TTrxData trx(1);
    trx.HamlibLocalPort = FreeLocalPort();
    trx.OpenRadio(catHamlib);
    EXPECT_EQ(trx.CATType, catNoRadio);
    const auto boxes = RecordedMessages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Caption, "Error!");
    EXPECT_TRUE(boxes[0].Text.contains("Unable to run rigctld: ")) << boxes[0].Text.toStdString();
    EXPECT_FALSE(boxes[0].Text.contains("no answer")) << boxes[0].Text.toStdString();
    EXPECT_TRUE(boxes[1].Text.contains("Radio1: Can not open Hamlib!"));
}

QByteArray HamlibFixture(const char* name)
{
    QFile f(QStringLiteral(KAVRO_TEST_DATA "/hamlib/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// rigctld stand-ins that answer every command with the same faulty reply
// (a fixture file each): a line of junk, a frequency holding NULs, a mode
// reply to "f", a line past the cap. Each faulty connection is dropped; the
// next one waits 0.5 s, then 1 s, 2 s, ... and each radio's fault is one
// messages-window line, not one per connection.
TEST(HamlibHostilePeer, FaultyRepliesBackOffAndAreOneLineEach)
{
    const struct {
        const char* Fixture;
        const char* Said;
    } cases[] = {{"junk_reply.txt", "out of step"},
                 {"nul_reply.bin", "out of step"},
                 {"mode_for_every_command.txt", "out of step"},
                 {"long_line.bin", "longer than 4096 bytes"}};
    QStringList shown;
    RadioHooks().ShowInMessagesWindow = [&shown](const QString& text) { shown << text; };
    std::vector<std::unique_ptr<TFakeRigctld>> peers;
    std::vector<std::unique_ptr<TZrIniFile>> inis;
    std::vector<std::unique_ptr<THamlib>> radios;
    for (const auto& c : cases) {
        const QByteArray reply = HamlibFixture(c.Fixture);
        ASSERT_FALSE(reply.isEmpty());
        peers.push_back(std::make_unique<TFakeRigctld>());
        peers.back()->Shape = [reply](const QByteArray&, const QByteArray&) { return reply; };
        inis.push_back(std::make_unique<TZrIniFile>());
        TZrIniFile& ini = *inis.back();
        ini.WriteInteger("RIGSetup", "NetworkRadio", 1);
        ini.WriteString("RIGSetup", "NetAddress", "127.0.0.1");
        ini.WriteInteger("RIGSetup", "NetPort", peers.back()->Port());
        ini.WriteInteger("RIGSetup", "StatusCommandPollInterval", 100);
        ini.WriteInteger("RIGSetup", "SetCommandPollInterval", 0);
        const int radio = int(radios.size()) + 1;
        radios.push_back(std::make_unique<THamlib>(ini, radio, nullptr, 0, ShowingRadioFailures(catHamlib, radio)));
        ASSERT_TRUE(radios.back()->Active());
    }
    // Connections at about 0, 0.5 and 1.5 s; the fourth would come at 3.5 s.
    ProcessEventsUntil([] { return false; }, 3000);
    radios.clear();
    QCoreApplication::processEvents();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Fixture);
        EXPECT_GE(peers[i]->Connections, 2);
        EXPECT_LE(peers[i]->Connections, 4);
        const QStringList lines = shown.filter(QStringLiteral("Radio%1: ").arg(i + 1));
        ASSERT_EQ(lines.size(), 1) << shown.size() << " lines in all";
        EXPECT_TRUE(lines[0].contains(cases[i].Said)) << lines[0].toStdString();
    }
    RadioHooks().ShowInMessagesWindow = nullptr;
}

// A good reply ends the outage: the radio follows, the wait goes back to
// its base, and the next fault is a new outage with a line of its own.
TEST_F(HamlibRigctld, AGoodReplyEndsTheOutageAndItsBackOff)
{
    TFakeRigctld rig;
    const QByteArray junk = HamlibFixture("junk_reply.txt");
    bool hostile = true;
    rig.Shape = [&](const QByteArray&, const QByteArray& answer) { return hostile ? junk : answer; };
    WriteNetworkRadio(rig.Port());
    QStringList shown;
    RadioHooks().ShowInMessagesWindow = [&shown](const QString& text) { shown << text; };
    TTrxData trx(1);
    trx.OpenRadio(catHamlib);
    ASSERT_EQ(trx.CATType, catHamlib);
    ASSERT_TRUE(ProcessEventsUntil([&] { return rig.Connections >= 2; }, 5000));
    hostile = false;
    ASSERT_TRUE(ProcessEventsUntil([&] { return trx.TrxFreqRx() == 14074000; }, 10000)) << trx.TrxFreqRx();
    EXPECT_EQ(shown.size(), 1) << shown.join('|').toStdString();

    const int before = rig.Connections;
    QElapsedTimer sinceFault;
    sinceFault.start();
    hostile = true;
    ASSERT_TRUE(ProcessEventsUntil([&] { return rig.Connections > before; }, 5000));
    EXPECT_LT(sinceFault.elapsed(), 1500);  // one poll, then the base wait of 0.5 s
    ASSERT_TRUE(ProcessEventsUntil([&] { return shown.size() >= 2; }, 2000));
    EXPECT_EQ(shown.size(), 2) << shown.join('|').toStdString();
    trx.CloseRadio();
    RadioHooks().ShowInMessagesWindow = nullptr;
}

TEST_F(HamlibRigctld, NoStatusCommandsPollsNothing)
{
    const uint16_t port = FreeLocalPort();
    TTestProcess rigctld = StartDummyRigctld(port);
    WriteNetworkRadio(port, "NoStatusCommands=1\r\n");
    TTrxData trx(1);
    trx.OpenRadio(catHamlib);
    ASSERT_EQ(trx.CATType, catHamlib);
    TNoticeLog log(trx);
    ProcessEventsUntil([] { return false; }, 800);
    EXPECT_TRUE(log.Notices.empty());
    EXPECT_EQ(trx.TrxFreqRx(), 14000000u);
}

}  // namespace
