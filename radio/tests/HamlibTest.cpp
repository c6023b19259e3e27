#include "RadioTestSupport.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/Hamlib.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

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
    EXPECT_EQ(THamlib::IntToMode(pmDIG_U), "RTTYR");
    EXPECT_EQ(THamlib::IntToMode(pmSSB_L), "LSB");
    EXPECT_EQ(THamlib::IntToMode(pmVfoA), "???");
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
    ASSERT_TRUE(ProcessEventsUntil([&] { return refused >= 3; }, 10000)) << refused;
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
