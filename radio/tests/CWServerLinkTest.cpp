// The link to the CW keying server: a stand-in Brantor (tests/helpers/
// CWServerPeer.cpp) copied to the program folder takes the commands, the
// text map from its own process and a pty descriptor it writes through.
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/net/IPCServerZr.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/cwserver/CWServerLink.h"
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {
bool installPeer(const QString& folder)
{
    const QString target = folder + "/Brantor";
    QFile::remove(target);
    return QFile::copy(KAVRO_CWSERVER_PEER, target) &&
           QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray readFor(int fd, int size, int ms)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < size && clock.elapsed() < ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[64];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, int(n));
        }
    }
    return got;
}

class CWServerLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetCWServerWaits(300, 1500);
        ASSERT_TRUE(installPeer(Dir.path()));
        ASSERT_EQ(LoadCWServer(Dir.path()), QString());
        ASSERT_NE(CWServerChannel(), nullptr);
        CWServerChannel()->OnReadEvent = [this](TIPCCustomZr*, const QString& s) {
            if (!s.isEmpty())
                Replies << s;
        };
        ASSERT_TRUE(ProcessEventsUntil([] { return CWServerChannel()->RemoteHandle() != 0; }, 10000));
    }
    void TearDown() override
    {
        DeinitCwServer();
        SetCWServerWaits(10000, 10000);
    }
    // Sends a command and waits for the reply that starts with `prefix`.
    QString Ask(const QString& command, const QString& prefix)
    {
        Replies.clear();
        SendCommandToCWServer(command);
        QString found;
        ProcessEventsUntil([&] {
            for (const QString& r : Replies)
                if (r.startsWith(prefix))
                    found = r;
            return !found.isEmpty();
        }, 10000);
        return found;
    }
    QTemporaryDir Dir;
    QStringList Replies;
};
}  // namespace

TEST(CWServerSpeed, FourDigitFields)
{
    EXPECT_EQ(CWServerSpeedCommand(1, 120, 300, 100, 300), "SETSPEED1#0120030001000300");
    // A value past four digits is the largest, never its first four digits.
    EXPECT_EQ(CWServerSpeedCommand(2, 12345, 7, 0, 99999), "SETSPEED2#9999000700009999");
    EXPECT_EQ(CWServerSpeedCommand(1, 10000, 300, 100, 300), "SETSPEED1#9999030001000300");
    EXPECT_EQ(CWServerSpeedCommand(1, -5, 1, 1, 1), "SETSPEED1#0000000100010001");
}

// Brantor keys only what the speed codes describe: 10 to 999 characters a
// minute, a dash of at most 10 dots, gaps of at most 20; anything else is
// no command (one malformed line never keys the line for minutes).
TEST(CWServerSpeed, TimingsOutsideTheirRangesAreNoCommand)
{
    const struct {
        const char* Text;
        bool Valid;
    } cases[] = {
        {"STARTCW1#01200300010003001", true},  {"STARTCW1#00100300010003001", true},
        {"STARTCW1#09991000200020001", true},  {"STARTCW1#00019999999999991", false},
        {"STARTCW1#00090300010003001", false}, {"STARTCW1#10000300010003001", false},
        {"STARTCW1#01201001010003001", false}, {"STARTCW1#01200300200103001", false},
        {"STARTCW1#01200300010020011", false}, {"SETSPEED2#0120030001000300", true},
        {"SETSPEED2#0120999900000300", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCWServerCommand(QString::fromLatin1(c.Text)).Kind != TCWServerCommand::Invalid, c.Valid) << c.Text;
}

TEST(CWServerSpeed, NoLinkDropsAndFails)
{
    DeinitCwServer();
    SendCommandToCWServer("STOPCW1");  // nothing to send it on, nothing breaks
    QString text = "kept";
    EXPECT_FALSE(CWServerWriteToMapFile("CQ"));
    EXPECT_FALSE(CWServerReadFromMapFile(text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(CWServer_DuplicateHandle(0, false), -1);
}

TEST_F(CWServerLink, CommandsAndSpeedReachBrantor)
{
    EXPECT_EQ(Ask("STARTCW1#0120030001000300", "GOT:"), "GOT:STARTCW1#0120030001000300");
    Replies.clear();
    CWServerSetSpeed(1, 12345, 300, 100, 300);
    EXPECT_TRUE(ProcessEventsUntil([&] { return Replies.contains("GOT:SETSPEED1#9999030001000300"); }, 10000));
}

TEST_F(CWServerLink, TextMapBetweenTheProcesses)
{
    ASSERT_TRUE(CWServerWriteToMapFile("CQ TEST DE R1AB"));
    EXPECT_EQ(Ask("MAP?", "MAP"), "MAP:CQ TEST DE R1AB");
    // Letters outside ASCII travel in the ANSI code page, one byte each.
    ASSERT_TRUE(CWServerWriteToMapFile(QString::fromUtf8("ТЕСТ \x15" "025")));
    EXPECT_EQ(Ask("MAP?", "MAP"), QString::fromUtf8("MAP:ТЕСТ \x15" "025"));
    // A wait for Brantor's change ends at its write, not at the time-out,
    // and at once for a mark that no longer holds.
    const uint32_t mark = CWServerMapChangeMark();
    SendCommandToCWServer("MAPW:(R");
    QElapsedTimer waited;
    waited.start();
    CWServerWaitForMapChange(mark, 20000);
    EXPECT_LT(waited.elapsed(), 10000);
    waited.restart();
    CWServerWaitForMapChange(mark, 20000);
    EXPECT_LT(waited.elapsed(), 10000);
    QString text;
    ASSERT_TRUE(CWServerReadFromMapFile(text));
    EXPECT_EQ(text, "(R");
    // 255 characters at most; the rest is cut.
    ASSERT_TRUE(CWServerWriteToMapFile(QString(300, u'E')));
    ASSERT_TRUE(CWServerReadFromMapFile(text));
    EXPECT_EQ(text.size(), 255);
    ASSERT_TRUE(CWServerWriteToMapFile(QString()));
    ASSERT_TRUE(CWServerReadFromMapFile(text));
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(CWServerLink, BusyMutexFailsInsteadOfLosingText)
{
    ASSERT_TRUE(CWServerWriteToMapFile("FIRST"));
    ASSERT_EQ(Ask("HOLD:2000", "HELD"), "HELD");
    EXPECT_FALSE(CWServerWriteToMapFile("SECOND"));
    QString text = "unchanged";
    EXPECT_FALSE(CWServerReadFromMapFile(text));
    EXPECT_EQ(text, "unchanged");
    // Once Brantor lets go the first text is still there, and the write goes through.
    EXPECT_TRUE(ProcessEventsUntil([&] { return CWServerReadFromMapFile(text); }, 5000));
    EXPECT_EQ(text, "FIRST");
    EXPECT_TRUE(CWServerWriteToMapFile("SECOND"));
}

TEST_F(CWServerLink, DescriptorHandedOverAndTakenBack)
{
    TPtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const int local = ::open(QFile::encodeName(pty.PathA).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int other = ::open(QFile::encodeName(pty.PathB).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(local, 0);
    ASSERT_GE(other, 0);
    const int remote = CWServer_DuplicateHandle(local, true);
    ASSERT_GE(remote, 0);
    EXPECT_EQ(::fcntl(local, F_GETFD), -1);  // closed here once Brantor had it
    const QString n = QString::number(remote);
    EXPECT_EQ(Ask("WRITEFD#" + n + "#HELLO", "WR"), "WROTE#" + n);
    EXPECT_EQ(readFor(other, 5, 5000), QByteArray("HELLO"));
    // A number Brantor never received is refused.
    EXPECT_EQ(Ask("WRITEFD#" + QString::number(remote + 50) + "#X", "RE"), "REFUSED#" + QString::number(remote + 50));
    CWServer_CloseDuplicateHandle(remote);
    EXPECT_EQ(Ask("WRITEFD#" + n + "#AGAIN", "RE"), "REFUSED#" + n);
    // A kept source stays open here.
    const int again = ::open(QFile::encodeName(pty.PathA).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(again, 0);
    EXPECT_GE(CWServer_DuplicateHandle(again, false), 0);
    EXPECT_NE(::fcntl(again, F_GETFD), -1);
    ::close(again);
    ::close(other);
}

TEST(CWServerHandOff, ImpostorAndAbsentPeerGiveMinusOne)
{
    SetCWServerWaits(300, 600);
    QTemporaryDir dir, elsewhere;
    // No Brantor can start here (no program file): the channel is made anyway.
    EXPECT_TRUE(LoadCWServer(dir.path()).startsWith("Unable to run "));
    ASSERT_NE(CWServerChannel(), nullptr);
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(CWServer_DuplicateHandle(fd, true), -1);
    EXPECT_GE(clock.elapsed(), 550);
    // Another program file answering on Brantor's channel gets nothing.
    ASSERT_TRUE(installPeer(elsewhere.path()));
    QProcess impostor;
    impostor.start(elsewhere.path() + "/Brantor", {"--as", CWServerProgramPath()});
    ASSERT_TRUE(impostor.waitForStarted(5000));
    ASSERT_TRUE(ProcessEventsUntil([] { return CWServerChannel()->RemoteHandle() != 0; }, 10000));
    EXPECT_EQ(CWServer_DuplicateHandle(fd, true), -1);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);  // still ours after a failure
    ::close(fd);
    DeinitCwServer();
    EXPECT_TRUE(impostor.waitForFinished(10000));
    SetCWServerWaits(10000, 10000);
}
