// The real Brantor, started through the CW server link: its CW port the
// end of a socat pseudo-terminal pair handed over to it, a transmission
// through the sender, the refusals it tells, and its end with its owner.
#include "FakeCWWindow.h"
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/net/ExternalProgramChannel.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/RadioHooks.h"
#include "radio/RadioFailure.h"
#include "radio/cwserver/CWServerLink.h"
#include "cwkey/CWServerCommands.h"
#include "radio/keying/GetCharThread.h"
#include "cwkey/SerialDescriptor.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>
#include <signal.h>
#include <unistd.h>

namespace {

// QFile::copy refuses to overwrite an existing file, so the target is removed first. The copy gets
// its own path in the given folder, which the tests later use to find the process, and the owner
// execute bit it needs to be started. The result is false if either the copy or the permission
// change fails.
bool installBrantor(const QString& folder)
{
    const QString target = folder + "/Brantor";
    QFile::remove(target);
    return QFile::copy(KAVRO_BRANTOR, target) &&
           QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Brantor's own end, every map write kept.
class TRecordingServerEnd : public TCWServerEnd {
public:
    // The command is noted before it is passed on, and the lock is released by then, so a slow
    // server end does not hold the mutex.
    void SendCommand(const QString& command) override
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            Commands << command;
        }
        BrantorServerEnd().SendCommand(command);
    }
    // A write counts only once the real end has accepted it, so Writes holds what truly reached
    // the map, in order. The real write runs outside the lock.
    bool WriteMap(const QString& text) override
    {
        const bool ok = BrantorServerEnd().WriteMap(text);
        std::lock_guard<std::mutex> lock(FLock);
        if (ok)
            Writes << text;
        return ok;
    }
    bool ReadMap(QString& text) override { return BrantorServerEnd().ReadMap(text); }
    // The two methods above append to these under FLock. The test reads them without the lock,
    // which is possible because it waits for the sender's end first.
    QStringList Commands, Writes;

private:
    std::mutex FLock;
};

struct BrantorProgram : ::testing::Test {
    QTemporaryDir Dir;
    QStringList Replies;
    void SetUp() override
    {
        SetCWServerWaits(2000, 5000);
        ASSERT_TRUE(installBrantor(Dir.path()));
        // What Brantor tells reaches the messages window through the link's own read event.
        RadioHooks().ShowInMessagesWindow = [this](const QString& s) { Replies << s; };
        ASSERT_EQ(LoadCWServer(Dir.path(), ShowingFailuresOf(TBackEndSource::CWServer)), QString());
        // The link's handle is filled in while events run. The tests send commands and hand over a
        // descriptor, so they must not begin while it is still 0.
        ASSERT_TRUE(ProcessEventsUntil([] { return CWServerChannel()->RemoteHandle() != 0; }, 10000));
    }
    void TearDown() override
    {
        // The pid has to be looked up while the link is still up, because the check further down
        // needs a number to watch after the process has gone.
        const int64_t pid = GetProcessIdByExeName(CWServerProgramPath(), true);
        DeinitCwServer();
        RadioHooks().ShowInMessagesWindow = nullptr;
        // The close request ends it.
        EXPECT_TRUE(ProcessEventsUntil([pid] { return !ProcessAlive(pid); }, 10000));
        SetCWServerWaits(10000, 10000);
    }
    // Gives a count rather than a yes or no, so that a test can also prove that a message came
    // exactly once.
    int RepliesStartingWith(const QString& prefix) const
    {
        int n = 0;
        for (const QString& r : Replies)
            n += r.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

TEST_F(BrantorProgram, TransmissionOnAPtyLine)
{
    TPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    QString error;
    const int fd = OpenSerialDescriptor(pty.PathA, 9600, error);
    ASSERT_GE(fd, 0) << error.toStdString();
    // A descriptor number means something only inside its own process, so the setup command must
    // carry the number returned here and not fd.
    const int remote = CWServer_DuplicateHandle(fd, true);
    ASSERT_GE(remote, 0);
    SendCommandToCWServer(CWServerSetupComPortCommand(1, remote, 0));
    // A number it never received is refused.
    SendCommandToCWServer(CWServerSetupComPortCommand(2, 999, 0));
    ASSERT_TRUE(ProcessEventsUntil([this] { return RepliesStartingWith("CW server: Radio 2:") == 1; }, 10000));
    EXPECT_TRUE(Replies.contains("CW server: Radio 2: CW port refused: descriptor 999 was not handed over"));

    TFakeCWWindow window;
    window.Text = "EE";
    window.Auto = true;
    window.SpeedBox = 600;
    TRecordingServerEnd server;
    bool ended = false;
    auto sender = std::make_shared<TGetCharThread>(window, 1, server, nullptr, 0);
    sender->OnEnded = [&] { ended = true; };
    sender->start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ended; }, 15000));
    // A character per map write, the end alone, "(R" seen, STOPCW, the map emptied.
    EXPECT_EQ(server.Writes, QStringList({"E", "E", QString(QChar(cwEndOfText)), ""}));
    // The digits split into 0600 for SpeedBox, then 0300, 0100 and 0325 for the timings 3.00, 1.00
    // and 3.25, and a last 0, the priority given as the sender's final argument. The 1 after
    // STARTCW is the radio number.
    EXPECT_EQ(server.Commands, QStringList({"STARTCW1#06000300010003250", "STOPCW1"}));
    QString map;
    ASSERT_TRUE(CWServerReadFromMapFile(map));
    EXPECT_EQ(map, "");
    // A pseudo-terminal has no RTS: told once for the whole transmission.
    ASSERT_TRUE(ProcessEventsUntil([this] { return RepliesStartingWith("CW server: CW line:") >= 1; }, 5000));
    // The predicate is never true, so this just runs the event loop for 200 ms and gives a second,
    // unwanted message time to arrive before the count.
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(RepliesStartingWith("CW server: CW line:"), 1) << Replies.join("|").toStdString();
    EXPECT_TRUE(Replies.filter("CW server: CW line:").value(0).contains("RTS of descriptor"));
}

// SIGKILL cannot be caught, so in the first round the owner has no chance to tell Brantor to close
// and Brantor must notice the loss itself. In the second round the owner stays alive and the
// signal goes straight to Brantor.
TEST(BrantorProgramOwner, EndsWhenItsOwnerIsKilledAndOnSigterm)
{
    QTemporaryDir dir;
    ASSERT_TRUE(installBrantor(dir.path()));
    const QString program = DrivenProgramPath(dir.path(), "Brantor");
    for (bool killOwner : {true, false}) {
        SCOPED_TRACE(killOwner ? "owner killed" : "SIGTERM");
        TTestProcess owner(new QProcess);
        owner->start(KAVRO_CWSERVER_OWNER, {dir.path()});
        ASSERT_TRUE(owner->waitForStarted(5000));
        ASSERT_TRUE(ProcessEventsUntil([&] { return owner->readAllStandardOutput().contains("started"); }, 10000));
        int64_t pid = 0;
        // The assignment inside the predicate keeps the pid of the successful poll for the kill
        // and for the final check.
        ASSERT_TRUE(ProcessEventsUntil([&] { return (pid = GetProcessIdByExeName(program, true)) > 0; }, 10000));
        if (killOwner)
            ::kill(pid_t(owner->processId()), SIGKILL);
        else
            ::kill(pid_t(pid), SIGTERM);
        EXPECT_TRUE(ProcessEventsUntil([pid] { return !ProcessAlive(pid); }, 10000));
    }
}

}  // namespace
