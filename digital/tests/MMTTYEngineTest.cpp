// The MMTTY engine against a second process that plays MMTTY over the
// message layer (kavro_mmtty_peer), with the application's message hook
// played by an event filter, as Kavro3 routes the "MMTTY" message.
#include "digital/engines/MMTTYEngine.h"
#include "DigitalTestHost.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/tests/support/TestSupport.h"
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
struct TMMTTYTestHost : TDigitalTestHost {
    int PortsClosed = 0, PortsOpened = 0;
    void CloseCwPtt() override { ++PortsClosed; }
    void OpenCwPtt() override { ++PortsOpened; }
};

// Every "MMTTY" message of the process goes to the engine's handler first,
// as Kavro3's application hook hands it on.
struct TMMTTYHookFilter : QObject {
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == TZrMessageEvent::EventType()) {
            ++Seen;
            MessageFromMMTTY(static_cast<TZrMessageEvent&>(*e));
        }
        return QObject::eventFilter(watched, e);
    }
    int Seen = 0;
};

// One MMTTY stand-in process: its handle and the messages it received.
class TMMTTYPeer {
public:
    explicit TMMTTYPeer(uint32_t target)
    {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(KAVRO_MMTTY_PEER), {QString::number(target)});
    }
    ~TMMTTYPeer() { End(); }
    // MMTTY ends (its stdin closes).
    void End()
    {
        if (FProcess.state() == QProcess::NotRunning)
            return;
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    bool Started()
    {
        return ProcessEventsUntil([this] {
            Read();
            return Handle != 0;
        });
    }
    void Command(const QString& line) { FProcess.write((line + QLatin1Char('\n')).toLatin1()); }
    void Post(intptr_t w, intptr_t l) { Command(QStringLiteral("POST %1 %2").arg(qint64(w)).arg(qint64(l))); }
    // Waits until `count` messages have come.
    bool WaitFor(int count)
    {
        return ProcessEventsUntil([this, count] {
            Read();
            return Messages.size() >= count;
        });
    }
    uint32_t Handle = 0;
    QList<QPair<qint64, qint64>> Messages;

private:
    void Read()
    {
        while (FProcess.canReadLine()) {
            const QList<QByteArray> w = FProcess.readLine().trimmed().split(' ');
            if (w.value(0) == "HANDLE")
                Handle = w.value(1).toUInt();
            else if (w.value(0) == "MSG" && w.size() == 3)
                Messages << qMakePair(w[1].toLongLong(), w[2].toLongLong());
        }
    }
    QProcess FProcess;
};

QPair<qint64, qint64> msg(qint64 w, qint64 l) { return qMakePair(w, l); }

class MMTTYEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        qApp->installEventFilter(&Filter);
        ClearRecordedMessages();
    }
    void TearDown() override { qApp->removeEventFilter(&Filter); }
    // Starts the engine and lets `peer` announce itself.
    void StartAndAnnounce(TMMTTYPeer& peer)
    {
        QString why;
        Engine.Start(why);
        ASSERT_TRUE(peer.Started());
        peer.Command(QStringLiteral("ANNOUNCE"));
        ASSERT_TRUE(peer.WaitFor(1));
        ASSERT_EQ(peer.Messages.first(), msg(0, Engine.ApplicationHandle()));
    }
    TMMTTYHookFilter Filter;
    TMMTTYTestHost Host;
    TMMTTYEngine Engine{Host};
};
}  // namespace

TEST_F(MMTTYEngine, StartSaysItCannotRunAndNothingIsPostedOrKeyedBeforeTheAnnouncement)
{
    QString why;
    EXPECT_FALSE(Engine.Start(why));
    EXPECT_FALSE(why.isEmpty());
    const auto boxes = RecordedMessages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, ComposeMsgText("MMTTY is a Windows program and cannot run on this system. Use fldigi for RTTY."));
    EXPECT_EQ(Host.Status.value(1), "RTTY");
    EXPECT_EQ(Engine.MMTTYHandle(), MMTTYHandleUnknown);

    // No MMTTY: no PTT over silence, and the broadcast handle is never a target.
    Engine.TX();
    Engine.RX();
    Engine.RX_Now();
    EXPECT_TRUE(Host.TxOnLog.isEmpty());
    EXPECT_EQ(Host.TxDelayWaits, 0);
    EXPECT_EQ(Engine.MMTTYHandle(), MMTTYHandleUnknown);

    // Messages of an MMTTY that never announced itself are not taken.
    TZrMessageEvent ch(RegisterWindowMessageZr(QStringLiteral("MMTTY")), 0x8003, 'X');
    EXPECT_TRUE(MessageFromMMTTY(ch));
    TZrMessageEvent tx(RegisterWindowMessageZr(QStringLiteral("MMTTY")), 0x8004, 1);
    MessageFromMMTTY(tx);
    EXPECT_TRUE(Host.ReceivedStr().IsEmpty());
    EXPECT_FALSE(Engine.SendThreadRuns());

    // The ports stay with the radio: nothing was released, nothing comes back.
    Engine.Stop();
    EXPECT_EQ(Host.PortsClosed, 0);
    EXPECT_EQ(Host.PortsOpened, 0);
    TZrMessageEvent other(RegisterWindowMessageZr(QStringLiteral("NotMMTTY")), 0x8003, 'X');
    EXPECT_FALSE(MessageFromMMTTY(other));
}

TEST_F(MMTTYEngine, AnnouncementCountsOnlyWhileAStartWaits)
{
    TMMTTYPeer early(Engine.ApplicationHandle());
    ASSERT_TRUE(early.Started());
    early.Command(QStringLiteral("ANNOUNCE"));  // before any start: not taken
    ASSERT_TRUE(ProcessEventsUntil([&] { return Filter.Seen == 1; }));

    TMMTTYPeer peer(Engine.ApplicationHandle());
    StartAndAnnounce(peer);
    EXPECT_EQ(Engine.MMTTYHandle(), peer.Handle);
    EXPECT_EQ(Host.PortsClosed, 1);  // MMTTY keys the radio now

    // A second announcement finds no start waiting: unanswered, handle kept.
    early.Command(QStringLiteral("ANNOUNCE"));
    early.Post(0x8003, 'Z');
    ASSERT_TRUE(ProcessEventsUntil([&] { return Host.ReceivedStr().GetStr() == "Z"; }));
    EXPECT_EQ(Engine.MMTTYHandle(), peer.Handle);
    // This process's posts to one window arrive in order: the marker first
    // means no answer was ever posted to the early one.
    PostMessageToHandle(early.Handle, RegisterWindowMessageZr(QStringLiteral("MMTTY")), 0x7777, 0);
    ASSERT_TRUE(early.WaitFor(1));
    EXPECT_EQ(early.Messages.first(), msg(0x7777, 0));

    // $8001 asks again: the same answer.
    peer.Post(0x8001, 0);
    ASSERT_TRUE(peer.WaitFor(2));
    EXPECT_EQ(peer.Messages[1], msg(0, Engine.ApplicationHandle()));

    // Stop closes MMTTY and gives the ports back.
    Engine.Stop();
    ASSERT_TRUE(peer.WaitFor(3));
    EXPECT_EQ(peer.Messages[2], msg(2, 0));
    EXPECT_EQ(Host.PortsOpened, 1);
    Engine.Stop();
    EXPECT_EQ(Host.PortsOpened, 1);
}

TEST_F(MMTTYEngine, TransmitStateDrivesPttSendingAndTheAfterReceiveActions)
{
    TMMTTYPeer peer(Engine.ApplicationHandle());
    StartAndAnnounce(peer);
    Host.TxText = QStringLiteral("AB") + QChar(0x141) + QStringLiteral("[RX]C");
    Host.OnRX = [this] { Engine.RX(); };

    Engine.TX();
    EXPECT_EQ(Host.TxOnLog, QStringList{"on"});
    EXPECT_EQ(Host.TxDelayWaits, 1);
    ASSERT_TRUE(peer.WaitFor(2));
    EXPECT_EQ(peer.Messages[1], msg(3, 2));

    // MMTTY transmits: the send thread hands over the text up to "[RX]",
    // a character above 255 as its low 8 bits, then the command word asks
    // for receive when sent.
    peer.Post(0x8004, 1);
    ASSERT_TRUE(peer.WaitFor(6));
    EXPECT_EQ(Host.Status.value(6), "TX");
    EXPECT_TRUE(Engine.SendThreadRuns());
    EXPECT_EQ(peer.Messages.mid(2, 4), (QList<QPair<qint64, qint64>>{msg(4, 'A'), msg(4, 'B'), msg(4, 0x41), msg(3, 1)}));

    // MMTTY is back in receive: PTT off, the after-receive actions, no thread.
    peer.Post(0x8004, 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Host.AfterRXCount == 1; }));
    EXPECT_EQ(Host.Status.value(6), "RX");
    EXPECT_EQ(Host.TxOnLog, (QStringList{"on", "off"}));
    EXPECT_FALSE(Engine.SendThreadRuns());

    // Receive state reported again while the radio is not keyed: no second round.
    peer.Post(0x8004, 0);
    peer.Post(0x8003, 'q');
    ASSERT_TRUE(ProcessEventsUntil([&] { return Host.ReceivedStr().GetStr() == "q"; }));
    EXPECT_EQ(Host.AfterRXCount, 1);
    EXPECT_EQ(Host.TxOnLog.size(), 2);
}

TEST_F(MMTTYEngine, StateMessagesFillTheStatusPanels)
{
    TMMTTYPeer peer(Engine.ApplicationHandle());
    StartAndAnnounce(peer);
    struct Case {
        qint64 w, l;
        int panel;
        const char* text;
    } cases[] = {{0x8006, 4545, 2, "45.45"}, {0x8006, 5000, 2, "50.00"}, {0x8007, 2125, 5, "2125"},
                 {0x8008, 17, 3, "17"},      {0x8009, 4 | 16, 7, "*AFC"},  {0x8009, 4 | 16, 8, "NET"},
                 {0x8009, 4 | 16, 9, "*ATC"}, {0x8009, 8, 7, "AFC"},      {0x8009, 8, 8, "*NET"}};
    for (const Case& c : cases) {
        Host.Status.remove(c.panel);
        peer.Post(c.w, c.l);
        EXPECT_TRUE(ProcessEventsUntil([&] { return Host.Status.contains(c.panel); })) << c.w << " " << c.l;
        EXPECT_EQ(Host.Status.value(c.panel), QString::fromLatin1(c.text)) << c.w << " " << c.l;
    }
    // A received character is the low 16 bits of lParam.
    peer.Post(0x8003, 0x10000 + 0x416);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Host.ReceivedStr().IsEmpty(); }));
    EXPECT_EQ(Host.ReceivedStr().GetStr(), QString(QChar(0x416)));

    // A stop while MMTTY transmits ends the send thread and closes MMTTY.
    Host.Transmits = true;
    peer.Post(0x8004, 1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Engine.SendThreadRuns(); }));
    const int before = peer.Messages.size();
    Engine.Stop();
    EXPECT_FALSE(Engine.SendThreadRuns());
    ASSERT_TRUE(peer.WaitFor(before + 1));
    EXPECT_EQ(peer.Messages.last(), msg(2, 0));
}

TEST_F(MMTTYEngine, AnMMTTYThatHasGoneLeavesTheRadioUnkeyed)
{
    TMMTTYPeer peer(Engine.ApplicationHandle());
    StartAndAnnounce(peer);
    peer.End();
    Engine.TX();
    EXPECT_EQ(Host.TxOnLog, (QStringList{"on", "off"}));
    Host.Transmits = true;  // keyed by other means
    Engine.RX_Now();
    EXPECT_EQ(Host.TxOnLog.last(), "off");
    EXPECT_FALSE(Host.Transmits);
}
