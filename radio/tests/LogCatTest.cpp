/*
 * Checks the emulation port through which another program reads and controls the radio, and the
 * watch that keys the transmitter from a serial line. Command handling is tested in two halves:
 * LogCatAnswer turns a command and a state snapshot into a reply or a hand-off, and LogCatApply
 * carries out handed-off commands on the radio data. The fixtures then add the threads, with ports
 * that do not open and over a pseudo-terminal pair. Handed-off commands run on the main thread, so
 * tests that wait for their effect must keep the event loop turning.
 */
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/ComPort.h"
#include "radio/drivers/LogCat.h"
#include "radio/RadioFailure.h"
#include "radio/RadioHooks.h"
#include "radio/RadioLogCat.h"
#include "radio/TrxData.h"
#include <QProcess>
#include <gtest/gtest.h>

namespace {

TLogCatRadioState LogCatUsbOnVfoA()
{
    TLogCatRadioState s;
    s.FreqRx = 14074000;
    s.ModeTrx = pmSSB_U;
    s.TxOn = false;
    s.Vfo = pmVfoA;
    return s;
}

TEST(LogCatReplyTable, RepliesByteForByte)
{
    const TLogCatRadioState usb = LogCatUsbOnVfoA();
    auto with = [&usb](uint32_t vfo, bool tx, uint32_t mode = pmSSB_U) {
        TLogCatRadioState s = usb;
        s.Vfo = vfo;
        s.TxOn = tx;
        s.ModeTrx = mode;
        return s;
    };
    // In the IF reply the transmit flag and the MD mode digit come first, then three digits that
    // depend on VFO and transmit together: pmVfoA gives 101 in receive and 001 in transmit, while
    // pmVfoAB gives 001 in receive and 101 in transmit.
    const struct {
        const char* Command;
        TLogCatRadioState Radio;
        QByteArray Reply;
    } cases[] = {
        {"ID", usb, "ID015;"},
        {"FA", usb, "FA00014074000;"},
        {"FB", usb, "FB00014074000;"},  // both report the receive frequency
        {"IF", usb, "IF00014074000" "00000+200000000" "0" "2" "101" "0000;"},
        {"IF", with(pmVfoAA, false), "IF00014074000" "00000+200000000" "0" "2" "000" "0000;"},
        {"IF", with(pmVfoBB, true), "IF00014074000" "00000+200000000" "1" "2" "100" "0000;"},
        {"IF", with(pmVfoAB, true, pmCW_L), "IF00014074000" "00000+200000000" "1" "7" "101" "0000;"},
        {"IF", with(pmVfoA, true, pmDIG_U), "IF00014074000" "00000+200000000" "1" "9" "001" "0000;"},
        {"IF", with(pmVfoAB, false, pmNone), "IF00014074000" "00000+200000000" "0" "0" "001" "0000;"},
        {"MD", usb, "MD2;"},
        {"MD", with(pmVfoA, false, pmFM), "MD4;"},
        {"FW", usb, "FW0005;"},
        {"IS", usb, "IS 3000;"},
        {"PS", usb, "PS;"},
        // Only the exact commands are answered; the rest of the table's
        // names with a parameter, and anything else, get "?;".
        {"ID1", usb, "?;"},
        {"IF1", usb, "?;"},
        {"PS1", usb, "?;"},
        {"FW0005", usb, "?;"},
        {"ZZ", usb, "?;"},
        {"", usb, "?;"},
        {"F", usb, "?;"},
    };
    for (const auto& c : cases) {
        const TLogCatAnswer a = LogCatAnswer(c.Command, c.Radio);
        EXPECT_EQ(a.Action, TLogCatAnswer::laReply) << c.Command;
        EXPECT_EQ(a.Reply, c.Reply) << c.Command;
    }
    // 2 letters, 11 frequency digits, 15 fixed characters, the transmit flag, the mode digit, 3
    // VFO digits and 5 closing characters make 38, the length the pseudo-terminal tests wait for.
    EXPECT_EQ(LogCatAnswer("IF", usb).Reply.size(), 38);
    EXPECT_EQ(LogCatAnswer("AI", usb).Action, TLogCatAnswer::laClearInput);
    EXPECT_EQ(LogCatAnswer("AI2", usb).Action, TLogCatAnswer::laClearInput);
    // These are left to LogCatApply on the main thread, so the reply stays empty here, even for
    // the bare queries "FR" and "FT". "MD8" is handed off too, although no mode belongs to it.
    for (const char* set : {"FA00007074000", "FB7074000", "MD3", "MD8", "RX", "TX", "TX1", "FR", "FR1", "FT", "FT1"}) {
        const TLogCatAnswer a = LogCatAnswer(set, usb);
        EXPECT_EQ(a.Action, TLogCatAnswer::laMainThread) << set;
        EXPECT_TRUE(a.Reply.isEmpty()) << set;
    }
}

// Radio 1 of a pair with no radio, PTT through CAT, the mode by hand.
struct LogCatNoRadio : ::testing::Test {
    TRadioTestEnv Env;
    std::unique_ptr<TTrx> Pair;
    void SetUp() override
    {
        // The setup file has to exist before the radio opens its PTT, because the port type is
        // taken from it; PTTviaCAT() below confirms that it was picked up.
        Env.WriteCATFile("NoRadio", "[CWPTTSetup]\r\nPortType=PTT via CAT\r\n");
        Pair = std::make_unique<TTrx>();
        TTrxData& trx = Radio();
        trx.OpenRadio(catNoRadio);
        trx.SetModeFrom(TModeFrom::mfManual);
        trx.OpenCwPtt();
        ASSERT_TRUE(trx.PTTviaCAT());
        trx.SetTrxFreqRx(14074000);
        trx.SetTrxMode(pmSSB_U);
        trx.SetVfo(pmVfoA);
    }
    void TearDown() override
    {
        // The threads were started on this pair, so they are stopped before it is destroyed. This
        // also runs after tests that started no thread.
        StopLogCatAndPtt();
        Pair.reset();
    }
    TTrxData& Radio() { return Pair->TrxData(1); }
};

TEST_F(LogCatNoRadio, SetCommandsChangeTheRadio)
{
    TTrxData& trx = Radio();
    ASSERT_EQ(trx.TrxFreqRx(), 14074000u);
    EXPECT_EQ(LogCatApply("FA00007074000", trx), QByteArray());
    EXPECT_EQ(trx.TrxFreqTx(), 7074000u);
    LogCatApply("FB00003573000", trx);
    EXPECT_EQ(trx.TrxFreqTx(), 3573000u);
    LogCatApply("FAabc", trx);  // not a number: nothing
    LogCatApply("FA-100", trx);
    EXPECT_EQ(trx.TrxFreqTx(), 3573000u);

    LogCatApply("MD3", trx);
    EXPECT_EQ(trx.TrxMode(), pmCW_U);
    // "MD" takes a single digit that has a mode: 8 and 0 have none, the bare command has no digit
    // and "33" is too long, so pmCW_U from "MD3" stays.
    for (const char* nothing : {"MD8", "MD0", "MD", "MD33"}) {
        LogCatApply(nothing, trx);
        EXPECT_EQ(trx.TrxMode(), pmCW_U) << nothing;
    }
    LogCatApply("MD9", trx);
    EXPECT_EQ(trx.TrxMode(), pmDIG_U);

    LogCatApply("TX", trx);
    EXPECT_TRUE(trx.TxOn());
    LogCatApply("RX", trx);
    EXPECT_FALSE(trx.TxOn());

    // Without a parameter these are queries on the current VFO setting, FR for the receive side
    // and FT for the transmit side, with 0 for A and 1 for B. pmVfoAB therefore reads FR0 and FT1.
    EXPECT_EQ(LogCatApply("FR", trx), "FR0;");
    EXPECT_EQ(LogCatApply("FT", trx), "FT0;");
    EXPECT_EQ(LogCatApply("FR1", trx), QByteArray());  // a parameter: nothing
    EXPECT_EQ(trx.Vfo(), pmVfoA);
    // FT picks the transmit VFO while reception stays on A: 1 gives pmVfoAB, and 0 then gives
    // pmVfoAA, not the pmVfoA the radio began with.
    LogCatApply("FT1", trx);
    EXPECT_EQ(trx.Vfo(), pmVfoAB);
    EXPECT_EQ(LogCatApply("FT", trx), "FT1;");
    EXPECT_EQ(LogCatApply("FR", trx), "FR0;");
    LogCatApply("FT0", trx);
    EXPECT_EQ(trx.Vfo(), pmVfoAA);
    trx.SetVfo(pmVfoB);
    EXPECT_EQ(LogCatApply("FR", trx), "FR1;");
    EXPECT_EQ(LogCatApply("FT", trx), "FT1;");
}

TEST_F(LogCatNoRadio, StartAndStopWithTheViewSettings)
{
    QStringList loading;
    RadioHooks().LoadingText = [&loading](const QString& text) { loading << text; };
    StartLogCatAndPtt(*Env.ViewIni, *Pair);  // nothing asked for
    EXPECT_EQ(LogCatThread(), nullptr);
    EXPECT_EQ(LogPttThread(), nullptr);

    Env.ViewIni->WriteBool("LogCATSetup", "UseLogCAT", true);
    Env.ViewIni->WriteString("LogCATSetup", "COMPort", "/nonexistent/ttyKavroCat");
    Env.ViewIni->WriteInteger("LogCATSetup", "OperateRadio", 2);
    Env.ViewIni->WriteBool("LogPTTSetup", "UseLogPTT", true);
    Env.ViewIni->WriteString("LogPTTSetup", "COMPort", "/nonexistent/ttyKavroPtt");
    ClearRecordedMessages();
    StartLogCatAndPtt(*Env.ViewIni, *Pair);
    // The hook captures the local list by reference, so it is removed before a failing ASSERT can
    // leave the function; a later call would write to a list that is gone.
    RadioHooks().LoadingText = nullptr;
    // The ports do not open: each is reported, and the threads still exist.
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("LogCAT Error: Can not open COM port: /nonexistent/ttyKavroCat"));
    EXPECT_TRUE(RecordedMessages()[1].Text.endsWith("LogPTT Error: Can not open COM port: /nonexistent/ttyKavroPtt"));
    EXPECT_EQ(loading, QStringList({"Init Log Cat done!", "Init Log PTT done!"}));
    ASSERT_NE(LogCatThread(), nullptr);
    EXPECT_EQ(LogCatThread()->RadioNumber(), 2);
    EXPECT_FALSE(LogCatThread()->PortOpened());
    ASSERT_NE(LogPttThread(), nullptr);
    // Without a port both threads end by themselves, but their objects stay reachable until
    // StopLogCatAndPtt clears the two pointers.
    EXPECT_TRUE(ProcessEventsUntil([] { return LogCatThread()->isFinished() && LogPttThread()->isFinished(); }));
    StopLogCatAndPtt();
    EXPECT_EQ(LogCatThread(), nullptr);
    EXPECT_EQ(LogPttThread(), nullptr);
}

// The emulation port on one end of a pseudo-terminal pair, radio 1 with no radio.
struct LogCatPty : LogCatNoRadio {
    TPtyPair Ptys;
    TComPort Peer;
    void SetUp() override
    {
        LogCatNoRadio::SetUp();
        ASSERT_TRUE(Ptys.Ok());
        Env.ViewIni->WriteBool("LogCATSetup", "UseLogCAT", true);
        Env.ViewIni->WriteString("LogCATSetup", "COMPort", Ptys.PathA);
        StartLogCatAndPtt(*Env.ViewIni, *Pair);
        ASSERT_NE(LogCatThread(), nullptr);
        ASSERT_TRUE(LogCatThread()->PortOpened());
    }
    void OpenPeer()
    {
        // Opened by the tests that need it and not by SetUp, because in the Hamlib test the rigctl
        // process takes this end itself.
        Peer.SetPortName(Ptys.PathB);
        ASSERT_TRUE(Peer.Connect(false));
    }
    // What the emulation writes until `count` bytes came (the main thread
    // keeps running for the hand-offs).
    QByteArray Read(int count)
    {
        QByteArray got;
        // Events run between the short reads, so commands waiting for the main thread can proceed;
        // one long blocking read would hold them up. On timeout the bytes received so far are
        // returned, and the caller's comparison shows what is missing.
        ProcessEventsUntil(
            [&] {
                if (Peer.CanRead(5))
                    got += Peer.ReadAll();
                return got.size() >= count;
            },
            5000);
        return got;
    }
    // The length covers all expected replies with their ";", for example 6 + 4 = 10 for "ID;MD;".
    // Too small a number can leave bytes behind for the next Ask, and too large a one waits out
    // the timeout.
    QByteArray Ask(const QByteArray& bytes, int replyLength)
    {
        Peer.WriteBytes(bytes);
        return Read(replyLength);
    }
};

TEST_F(LogCatPty, AnswersOnTheWire)
{
    OpenPeer();
    EXPECT_EQ(Ask("ID;", 6), "ID015;");
    const QByteArray ifReply = Ask("IF;", 38);
    EXPECT_EQ(ifReply, "IF00014074000" "00000+200000000" "0" "2" "101" "0000;");
    EXPECT_EQ(ifReply.size(), 38);
    EXPECT_EQ(Ask("ID;MD;", 10), "ID015;MD2;");  // two commands in one read, in order
    // Input without a final ";" is kept until the rest comes.
    Peer.WriteBytes("F");
    EXPECT_FALSE(Peer.CanRead(200));
    EXPECT_EQ(Ask("A;", 14), "FA00014074000;");
    EXPECT_EQ(Ask("ZZ;", 2), "?;");

    // Sets reach the radio on the main thread; the replies follow them.
    Peer.WriteBytes("FA00007074000;");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Radio().TrxFreqRx() == 7074000; }));
    EXPECT_EQ(Ask("FA;", 14), "FA00007074000;");
    Peer.WriteBytes("MD2;");
    ASSERT_TRUE(ProcessEventsUntil([&] { return Radio().TrxMode() == pmSSB_U; }));
    Peer.WriteBytes("MD8;");
    EXPECT_EQ(Ask("MD;", 4), "MD2;");  // "MD8" changed nothing
    Peer.WriteBytes("MD1;TX;");
    // Both sets came in one write and are carried out in order, so once transmit is on, the mode
    // from "MD1" is already in place and needs no wait of its own.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Radio().TxOn(); }));
    EXPECT_EQ(Radio().TrxMode(), pmSSB_L);
    EXPECT_EQ(Ask("IF;", 38), "IF00007074000" "00000+200000000" "1" "1" "001" "0000;");
    EXPECT_EQ(Ask("FR;", 4), "FR0;");
}

TEST_F(LogCatPty, APeerThatNeverEndsACommandIsDropped)
{
    OpenPeer();
    // A full limit of bytes and four more arrive without a ";", so the pending input outgrows
    // LogCatInputLimit and is dropped once.
    const QByteArray noise(LogCatInputLimit, 'x');
    Peer.WriteBytes(noise);
    Peer.WriteBytes("yyyy");
    ASSERT_TRUE(ProcessEventsUntil([] { return LogCatThread()->DroppedInputs() == 1; }));
    // The port goes on serving once the peer speaks the protocol again.
    EXPECT_EQ(Ask("ID;", 6), "ID015;");
    EXPECT_EQ(LogCatThread()->DroppedInputs(), 1);
}

// Hamlib's TS-870S model as the client of the emulation port.
TEST_F(LogCatPty, HamlibRigctlReadsAndSetsTheRadio)
{
    // Runs one rigctl process for each command. The wait goes through ProcessEventsUntil because
    // sets are applied by this thread's event loop, which QProcess::waitForFinished would block.
    auto rigctl = [this](const QStringList& command) {
        QProcess p;
        p.start("rigctl", QStringList{"-m", "2010", "-r", Ptys.PathB} + command);
        EXPECT_TRUE(p.waitForStarted(5000));
        EXPECT_TRUE(ProcessEventsUntil([&] { return p.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(rigctl({"f"}), "14074000");
    rigctl({"F", "7074000"});
    EXPECT_EQ(Radio().TrxFreqRx(), 7074000u);
    rigctl({"M", "LSB", "0"});
    EXPECT_EQ(Radio().TrxMode(), pmSSB_L);
    rigctl({"M", "USB", "0"});
    EXPECT_EQ(Radio().TrxMode(), pmSSB_U);
    rigctl({"T", "1"});
    EXPECT_TRUE(Radio().TxOn());
    rigctl({"T", "0"});
    EXPECT_FALSE(Radio().TxOn());
    EXPECT_EQ(rigctl({"f"}), "7074000");
}

// The port-lines fake: CTS and DSR as the test sets them; reads counted.
struct TLogPttFakeLines : TComPortLines {
    // Atomic because the watch thread reads the lines while the test changes them. Reads counts
    // CTS and DSR together, which gives the test a measure of polling.
    std::atomic<bool> Cts{false}, Dsr{false};
    std::atomic<int> Reads{0};
    bool SetRTS(bool) override { return false; }
    bool SetDTR(bool) override { return false; }
    bool CTS() override { ++Reads; return Cts; }
    bool DSR() override { ++Reads; return Dsr; }
};

// Hands the thread a line set the test keeps.
struct TLogPttSharedLines : TComPortLines {
    // The thread owns this wrapper through a unique_ptr, while the shared_ptr inside lets the test
    // go on changing the same lines.
    explicit TLogPttSharedLines(std::shared_ptr<TLogPttFakeLines> lines) : L(std::move(lines)) {}
    std::shared_ptr<TLogPttFakeLines> L;
    bool SetRTS(bool on) override { return L->SetRTS(on); }
    bool SetDTR(bool on) override { return L->SetDTR(on); }
    bool CTS() override { return L->CTS(); }
    bool DSR() override { return L->DSR(); }
};

TEST_F(LogCatNoRadio, PttWatchFollowsTheLine)
{
    // Control 0 watches CTS and 1 watches DSR. The watch is destroyed at the end of each pass, so
    // the next one starts a new thread on the same radio.
    for (int control : {0, 1}) {
        SCOPED_TRACE(control);
        TTrxData& trx = Radio();
        auto lines = std::make_shared<TLogPttFakeLines>();
        TLogPttThread watch(LogCatRadioOf(trx), "fake", control, {}, [lines](QString&) -> std::unique_ptr<TComPortLines> {
            return std::make_unique<TLogPttSharedLines>(lines);
        });
        ASSERT_TRUE(watch.PortOpened());
        std::atomic<bool>& watched = control == 0 ? lines->Cts : lines->Dsr;
        std::atomic<bool>& other = control == 0 ? lines->Dsr : lines->Cts;
        watched = true;
        EXPECT_TRUE(ProcessEventsUntil([&] { return trx.TxOn(); }, 5000));
        watched = false;
        EXPECT_TRUE(ProcessEventsUntil([&] { return !trx.TxOn(); }, 5000));
        // The other line is not watched: several polls later nothing keyed.
        other = true;
        // Counted after the line was raised, so three more reads show that the thread went on
        // polling with it on.
        const int reads = lines->Reads;
        EXPECT_TRUE(ProcessEventsUntil([&] { return lines->Reads >= reads + 3; }, 5000));
        EXPECT_FALSE(trx.TxOn());
        other = false;
    }
    // A port that does not open is reported; the watch ends by itself.
    ClearRecordedMessages();
    // A null result from the open function means that the port did not open, and the failure
    // handler passed here turns that into the recorded message.
    TLogPttThread closed(LogCatRadioOf(Radio()), "ttyNone", 0, ShowingFailuresOf(TBackEndSource::PttWatch),
                         [](QString&) { return std::unique_ptr<TComPortLines>(); });
    EXPECT_FALSE(closed.PortOpened());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("LogPTT Error: Can not open COM port: ttyNone"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return closed.isFinished(); }));
}

}  // namespace
