/*
 * Runs TComPort against real pseudo-terminal pairs, so that bytes written at one end have to come
 * out at the other. Bytes cross with a delay, so a test first waits on CanRead or WaitingData and
 * only then reads or compares. Upper and lower limits on elapsed time tell a call that returned at
 * once from one that waited out its time. Two pieces of global state are involved: the recorded
 * messages, cleared before they are counted, and the program state, put back after use.
 */
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/ComPort.h"
#include "radio/drivers/ZrByteArray.h"
#include "radio/RadioFailure.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Both ends of a socat pair, open.
struct TOpenPtyPair {
    // Ok is true only when the pair exists and both ends opened. The chain stops at the first
    // failure, so B stays closed if A could not open.
    explicit TOpenPtyPair(bool asynchrMode = true) : A(nullptr, asynchrMode), B(nullptr, asynchrMode)
    {
        A.SetPortName(Pair.PathA);
        B.SetPortName(Pair.PathB);
        Ok = Pair.Ok() && A.Connect(false) && B.Connect(false);
    }
    // Declared before the ports, so it is built first, when the constructor needs its paths, and
    // destroyed after them.
    TPtyPair Pair;
    TComPort A, B;
    bool Ok = false;
};

TEST(ComPortPty, BytesCrossAndReadsAreBounded)
{
    for (bool asynchrMode : {true, false}) {
        TOpenPtyPair p(asynchrMode);
        ASSERT_TRUE(p.Ok) << p.A.LastError().toStdString() << p.B.LastError().toStdString();
        p.A.SetReadWriteTimeouts(300, 500);
        p.B.SetReadWriteTimeouts(300, 500);

        EXPECT_EQ(p.A.WriteBytes(QByteArray("FA;")), 3);
        ASSERT_TRUE(p.B.CanRead(5000));
        // CanRead promises no more than some data; the three bytes may arrive in pieces, so the
        // count is awaited before reading.
        ASSERT_TRUE(WaitForCondition(5000, [&] { return p.B.WaitingData() == 3; }));
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(p.B.CanRead(500));  // bytes waiting: at once
        // Below the 500 ms the call was allowed to wait, so a CanRead that slept through its time
        // would fail here.
        EXPECT_LT(clock.elapsed(), 400);

        TZrByteArray got;
        clock.restart();
        // Asking for more than is there: asynchronous returns what waits,
        // blocking waits up to the read time-out for the rest.
        EXPECT_EQ(p.B.ReadBytes(got, 10), 3);
        EXPECT_EQ(got, TZrByteArray(QByteArray("FA;")));
        if (!asynchrMode) {
            // Three of ten bytes are there, so the blocking port waits out its 300 ms read
            // time-out; 250 leaves room for timer tolerance.
            EXPECT_GE(clock.elapsed(), 250);
        }

        clock.restart();
        EXPECT_FALSE(p.B.CanRead(300));  // nothing arrives: false after the wait
        EXPECT_GE(clock.elapsed(), 250);
        uint8_t b = 0;
        EXPECT_FALSE(p.B.ReadByte(b));

        // A byte with the top bit set, which a line set to seven bits or to text processing would
        // alter.
        EXPECT_TRUE(p.B.WriteByte(0xFE));
        ASSERT_TRUE(p.A.CanRead(5000));
        EXPECT_TRUE(p.A.ReadByte(b));
        EXPECT_EQ(b, 0xFE);
    }
}

TEST(ComPortPty, ClosedPortIsHarmlessAndSecondConnectIsRefused)
{
    TComPort closed;
    TZrByteArray got;
    uint8_t b = 0;
    EXPECT_EQ(closed.WriteBytes(QByteArray("x")), 0);
    EXPECT_FALSE(closed.WriteByte(1));
    EXPECT_EQ(closed.ReadBytes(got, 1), 0);
    EXPECT_FALSE(closed.ReadByte(b));
    // A closed port gives -1, which keeps it apart from an open port with nothing waiting, which
    // gives 0.
    EXPECT_EQ(closed.WaitingData(), -1);
    EXPECT_FALSE(closed.CanRead(0));
    EXPECT_EQ(closed.Handle(), -1);
    // Nothing to compare here: these calls only have to return on a port that was never opened.
    closed.ClearRXBuffer();
    closed.ClearTXBuffer();
    closed.Close();

    TComPort missing;
    missing.SetPortName("/nonexistent/ttyKavro");
    EXPECT_FALSE(missing.Connect(false));
    EXPECT_FALSE(missing.LastError().isEmpty());
    TComPort unnamed;
    EXPECT_FALSE(unnamed.Connect(false));

    TOpenPtyPair p;
    ASSERT_TRUE(p.Ok);
    // The count of one message below must cover the refused second connect alone.
    ClearRecordedMessages();
    // The port's failure is its owner's: as a GPS receiver's port shows it.
    std::vector<TBackEndFailure> failures;
    p.A.OnFailure = [&failures](const TBackEndFailure& f) {
        failures.push_back(f);
        ShowBackEndFailure(TBackEndSource::GPS, f);
    };
    EXPECT_FALSE(p.A.Connect(false));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].Kind, TFailureKind::AlreadyOpen);
    EXPECT_EQ(failures[0].Text, "Port allready connected!");
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Port allready connected!"));
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error");
    // The refusal leaves the existing connection open with its handle.
    EXPECT_TRUE(p.A.Connected());
    EXPECT_GE(p.A.Handle(), 0);
}

TEST(ComPortPty, BufferSizesAreClampedAndFixedWhileOpen)
{
    TComPort port;
    // Sizes are held to 2..8192: 0 and 1 rise to 2, 10000 falls to 8192, and both limits
    // themselves pass unchanged.
    const struct {
        uint32_t Set, Got;
    } cases[] = {{1, 2}, {0, 2}, {2, 2}, {4096, 4096}, {8192, 8192}, {10000, 8192}};
    for (const auto& c : cases) {
        port.SetInBufSize(c.Set);
        port.SetOutBufSize(c.Set);
        EXPECT_EQ(port.InBufSize(), c.Got) << c.Set;
        EXPECT_EQ(port.OutBufSize(), c.Got) << c.Set;
    }
    TOpenPtyPair p;
    ASSERT_TRUE(p.Ok);
    // 100 is within the permitted range, so what rejects it is the open port; the default of 1024
    // stays.
    p.A.SetInBufSize(100);
    p.A.SetOutBufSize(100);
    EXPECT_EQ(p.A.InBufSize(), 1024u);
    EXPECT_EQ(p.A.OutBufSize(), 1024u);
}

TEST(ComPortPty, ReconfiguringAnOpenPortEmptiesItsQueues)
{
    TOpenPtyPair p;
    ASSERT_TRUE(p.Ok);
    // Seven bytes are left unread on purpose: the change of speed has to throw them away, while
    // the port stays open.
    p.A.WriteBytes(QByteArray("waiting"));
    ASSERT_TRUE(WaitForCondition(5000, [&] { return p.B.WaitingData() == 7; }));
    EXPECT_TRUE(p.B.SetBaudRate(br115200));
    EXPECT_EQ(p.B.BaudRate(), br115200);
    EXPECT_EQ(p.B.WaitingData(), 0);
    EXPECT_TRUE(p.B.Connected());
    // An unchanged value applies nothing.
    p.A.WriteBytes(QByteArray("kept"));
    ASSERT_TRUE(WaitForCondition(5000, [&] { return p.B.WaitingData() == 4; }));
    EXPECT_TRUE(p.B.SetBaudRate(br115200));
    EXPECT_EQ(p.B.WaitingData(), 4);
    // Settings of a closed port take effect at the next open.
    TComPort closed;
    EXPECT_TRUE(closed.SetByteSize(bs7));
    EXPECT_TRUE(closed.SetParity(ptEVEN));
    EXPECT_EQ(closed.ByteSize(), bs7);
}

TEST(ComPortPty, RenamingAnOpenPortOpensTheNewName)
{
    TOpenPtyPair p;
    TPtyPair other;
    ASSERT_TRUE(p.Ok && other.Ok());
    TComPort far;
    far.SetPortName(other.PathB);
    ASSERT_TRUE(far.Connect(false));
    // Closes the old name and opens the new one in one step. The bytes must then reach `far`, and
    // B on the old pair must see nothing.
    p.A.SetPortName(other.PathA);
    EXPECT_TRUE(p.A.Connected());
    EXPECT_EQ(p.A.PortName(), other.PathA);
    p.A.WriteBytes(QByteArray("new"));
    ASSERT_TRUE(far.CanRead(5000));
    EXPECT_EQ(far.ReadAll(), "new");
    EXPECT_FALSE(p.B.CanRead(200));

    p.A.SetConnected(false);
    EXPECT_FALSE(p.A.Connected());
    p.A.SetPortName(p.Pair.PathA);  // renaming a closed port does not open it
    EXPECT_FALSE(p.A.Connected());
    p.A.SetConnected(true);
    EXPECT_TRUE(p.A.Connected());
}

TEST(ComPortPty, ReadByteEventOnTheMainThreadInProgramState2)
{
    TPtyPair pair;
    ASSERT_TRUE(pair.Ok());
    TComPort writer, reader;
    writer.SetPortName(pair.PathA);
    reader.SetPortName(pair.PathB);
    ASSERT_TRUE(writer.Connect(false));
    ASSERT_TRUE(reader.Connect(true));
    QByteArray received;
    // Joined with "and" at each event, so a single call on another thread leaves it false for
    // good.
    bool onMain = true;
    reader.OnReadByte = [&](uint32_t count) {
        onMain = onMain && IsMainThread();
        TZrByteArray got;
        reader.ReadBytes(got, int(count));
        received += got.Bytes();
    };
    // The program state is global; it is put back at the end so that later tests do not run as if
    // the program were closing.
    const TProgramState before = ProgramState();
    SetProgramState(psWorking);
    writer.WriteBytes(QByteArray("ID;"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return received == "ID;"; }));
    EXPECT_TRUE(onMain);

    // Outside state 2 the event is not raised; the bytes stay waiting.
    SetProgramState(psClosing);
    writer.WriteBytes(QByteArray("PS;"));
    // Waiting for the three bytes first proves that they arrived, so the unchanged `received`
    // means the event was held back and not merely late.
    EXPECT_TRUE(ProcessEventsUntil([&] { return reader.WaitingData() == 3; }));
    EXPECT_EQ(received, "ID;");
    SetProgramState(before);
}

TEST(ComPortPty, PseudoTerminalsHaveNoModemLines)
{
    TOpenPtyPair p;
    ASSERT_TRUE(p.Ok);
    // Setting a line fails and reading gives off; the port keeps working.
    EXPECT_FALSE(p.A.SetRTS(true));
    EXPECT_FALSE(p.A.SetDTR(true));
    EXPECT_FALSE(p.B.CTS());
    EXPECT_FALSE(p.B.DSR());
    // Both full writes and reads must still work after the failed line settings.
    EXPECT_EQ(p.A.WriteBytes(QByteArray("ok")), 2);
    ASSERT_TRUE(p.B.CanRead(5000));
    EXPECT_EQ(p.B.ReadAll(), "ok");
}

}  // namespace
