// The cluster text reader: lines and the unfinished line, the 50-line
// lists, announcements, bulletins, talk, and the connection's host.
#include "spots/norwick/ClusterText.h"
#include "spotserver/Telnet.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Copies a list into a plain one that can be compared whole. Reading does not empty the list, so a
// test may look at it again after more text.
QStringList ClusterLines(TThreadsafeStringList& list)
{
    QStringList lines;
    list.GetStrings(lines, false, 0, -1, 0);
    return lines;
}

// The reader over its own lists, recording what its hooks were handed.
struct ClusterTextFixture : ::testing::Test {
    // Hands the reader the addresses of the five lists and three hooks. Each hook adds one text to
    // Calls, so a test can compare which hooks ran, with what values and in what order.
    ClusterTextFixture()
        : Reader({{&Telnet1, &Telnet2, &Telnet3}, &Announce, &Messages},
                 {[this](int n) { Calls << QString("caption %1").arg(n); },
                  [this](int sfi, int a, double k, const QString& source) {
                      // A double is written in its shortest form here: 2.0 becomes "2" and 1.5
                      // stays "1.5", which the expected texts rely on.
                      Calls << QString("solar %1 %2 %3 [%4]").arg(sfi).arg(a).arg(k).arg(source);
                  },
                  [this](int n) { Calls << QString("read %1").arg(n); }})
    {
    }
    // Connections count from 1 to 3; another number would read outside the array.
    QStringList Lines(int n)
    {
        TThreadsafeStringList* lists[] = {&Telnet1, &Telnet2, &Telnet3};
        return ClusterLines(*lists[n - 1]);
    }
    TThreadsafeStringList Telnet1, Telnet2, Telnet3, Announce, Messages;
    QStringList Calls;
    // Declared last, so it is built after the lists and Calls it refers to and destroyed before
    // them.
    TClusterTextReader Reader;
};

}  // namespace

TEST_F(ClusterTextFixture, LinesAndTheUnfinishedLine)
{
    // Text without a line end is stored at once as a line and flagged unfinished; the next text is
    // joined to it, so "def" becomes "defgh".
    Reader.ReadTelnetBytes(1, "abc\r\ndef");
    EXPECT_EQ(Lines(1), (QStringList{"abc", "def"}));
    EXPECT_TRUE(Reader.Unfinished(1));
    Reader.ReadTelnetBytes(1, "gh\r\n");
    EXPECT_EQ(Lines(1), (QStringList{"abc", "defgh"}));
    EXPECT_FALSE(Reader.Unfinished(1));
    // The read hook runs once per text, however many lines it holds.
    EXPECT_EQ(Calls, (QStringList{"read 1", "read 1"}));

    // BEL is a terminator too; a run of terminators ends one line.
    Reader.ReadTelnetBytes(2, QByteArray("x\a\r\n\r\ny\n"));
    EXPECT_EQ(Lines(2), (QStringList{"x", "y"}));
    // Each connection has its own unfinished line.
    Reader.ReadTelnetBytes(2, "par");
    Reader.ReadTelnetBytes(3, "other");
    Reader.ReadTelnetBytes(2, "tial\n");
    EXPECT_EQ(Lines(2), (QStringList{"x", "y", "partial"}));
    EXPECT_EQ(Lines(3), QStringList{"other"});
    // Bytes are characters one to one.
    Reader.ReadTelnetBytes(3, "\n\xE9\xFF\n");
    EXPECT_EQ(Lines(3).last(), QString::fromLatin1("\xE9\xFF"));
}

TEST_F(ClusterTextFixture, TerminatorsAtTheStartOfATextEndTheUnfinishedLine)
{
    Reader.ReadTelnetBytes(1, "first");
    // The leading line ends close "first" and add no empty lines. If they were skipped, "second"
    // would be joined to it.
    Reader.ReadTelnetBytes(1, "\r\n\r\nsecond\r\n");
    EXPECT_EQ(Lines(1), (QStringList{"first", "second"}));
    // Line ends alone, with nothing unfinished, add no line.
    Reader.ReadTelnetBytes(1, "\r\n");
    EXPECT_EQ(Lines(1), (QStringList{"first", "second"}));
    EXPECT_FALSE(Reader.Unfinished(1));
    Reader.ResetUnfinished();
    Reader.ReadTelnetBytes(1, "third");
    // The stored "third" stays, but the next text starts a line of its own instead of making
    // "thirdfourth".
    Reader.ResetUnfinished();
    Reader.ReadTelnetBytes(1, "fourth");
    EXPECT_EQ(Lines(1), (QStringList{"first", "second", "third", "fourth"}));
}

TEST_F(ClusterTextFixture, ListsKeepTheirLast50Lines)
{
    QByteArray text;
    for (int i = 1; i <= 60; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    Reader.ReadTelnetBytes(1, text);
    const QStringList lines = Lines(1);
    ASSERT_EQ(lines.size(), 50);
    // 60 lines into 50 places: the oldest 10 are gone, so the list starts at 11.
    EXPECT_EQ(lines.first(), "line 11");
    EXPECT_EQ(lines.last(), "line 60");

    QByteArray announcements;
    for (int i = 1; i <= 55; ++i)
        announcements += "To ALL de K1ABC: news " + QByteArray::number(i) + "\n";
    // Announcements have a list of their own with the same limit: of 55 the first 5 go, and number
    // 6 leads.
    Reader.ReadTelnetBytes(2, announcements);
    EXPECT_EQ(ClusterLines(Announce).size(), 50);
    EXPECT_EQ(ClusterLines(Announce).first(), "To ALL de K1ABC: news 6");
}

// A line keeps its first 4,096 characters, as Norwick's own side does; the
// rest up to its line end is dropped, in one text or over many.
TEST_F(ClusterTextFixture, ALineKeepsItsHeadUpToTheCap)
{
    // Exactly at the cap, so "bbbb" in the next text is dropped whole, yet its line end still
    // closes the line and "next" is taken normally.
    const QByteArray head(TelnetMaxPartialLine, 'a');
    Reader.ReadTelnetBytes(1, head);
    Reader.ReadTelnetBytes(1, "bbbb\r\nnext\r\n");
    EXPECT_EQ(Lines(1), (QStringList{QString::fromLatin1(head), "next"}));

    Reader.ReadTelnetBytes(2, QByteArray(TelnetMaxPartialLine + 1000, 'c') + "\r\nshort\r\n");
    EXPECT_EQ(Lines(2), (QStringList{QString(TelnetMaxPartialLine, QLatin1Char('c')), "short"}));

    // Eight 16 MB texts without a line end: one line at the cap, memory for
    // that line only, and the next line is taken as ever.
    const QByteArray flood(16 << 20, 'x');
    const int64_t growth = PeakResidentGrowthKiB([&] {
        for (int i = 0; i < 8; ++i)
            Reader.ReadTelnetBytes(3, flood);
    });
    if (ResidentMemoryMeasurable) {
        // 4 MiB is a quarter of one text, so keeping even a single copy of the flood would go over
        // it.
        EXPECT_LT(growth, 4 * 1024) << "peak grew by " << growth << " KiB";
    }
    // Stops the test here on a wrong count, because first() on an empty list is not allowed.
    ASSERT_EQ(Lines(3).size(), 1);
    EXPECT_EQ(Lines(3).first().size(), TelnetMaxPartialLine);
    EXPECT_TRUE(Reader.Unfinished(3));
    // The leading line end closes the capped line and ends the dropping; the announcement then has
    // to be recognised as usual.
    Reader.ReadTelnetBytes(3, "\r\nTo ALL de K1ABC: after the flood\r\n");
    EXPECT_EQ(Lines(3).size(), 2);
    EXPECT_EQ(ClusterLines(Announce), QStringList{"To ALL de K1ABC: after the flood"});
}

TEST_F(ClusterTextFixture, AnnouncementsBulletinsAndTalk)
{
    // The host has to be known first, because the solar hook's source text names it. The calls
    // this line causes are cleared afterwards.
    Reader.ReadTelnetBytes(1, "Connected: [dx.example.net:7300]\r\n");
    EXPECT_EQ(Reader.Host(1), "dx.example.net");
    EXPECT_EQ(Reader.Port(1), 7300);
    Calls.clear();

    struct TLine { const char* Line; QStringList Announce; QStringList Messages; QStringList Calls; };
    // Values are found by name, not by place: WCY gives K=3 before A=12 and SFI=72, yet the hook
    // gets 72, 12, 3. A bulletin without values is kept with a "NOT set" line, and the solar hook
    // is not run.
    const std::vector<TLine> lines = {
        {"To ALL de K1ABC: contest this weekend", {"To ALL de K1ABC: contest this weekend"}, {}, {}},
        {"WWV de W0MU <18Z> :   SFI=71, A=8, K=2, No Storms -> No Storms",
         {"WWV de W0MU <18Z> :   SFI=71, A=8, K=2, No Storms -> No Storms", "SFI, A, K is set!"},
         {},
         {"solar 71 8 2 [Telnet: dx.example.net]"}},
        {"WWV de W0MU <18Z> : quiet", {"WWV de W0MU <18Z> : quiet", "SFI, A, K is NOT set!"}, {}, {}},
        {"WCY de DK0WCY-1 <19> : K=3 expK=3 A=12 R=26 SFI=72 SA=qui GMF=qui Au=no",
         {"WCY de DK0WCY-1 <19> : K=3 expK=3 A=12 R=26 SFI=72 SA=qui GMF=qui Au=no", "SFI, A, K is set!"},
         {},
         {"solar 72 12 3 [Telnet: dx.example.net]"}},
        {"K1ABC DE W1AW: see you on 20", {}, {"K1ABC DE W1AW: see you on 20"}, {}},
        {"K1ABC DE W1AW no colon", {}, {}, {}},
        {"DX de W1AW:     14025.0  K1ABC        cw                          1200Z", {}, {}, {}},
        {"to all de K1ABC: lower case is no announcement", {}, {}, {}},
    };
    for (const TLine& l : lines) {
        SCOPED_TRACE(l.Line);
        // Cleared for every row, so that the expected lists hold that row's results alone.
        Announce.Clear();
        Messages.Clear();
        Calls.clear();
        Reader.ReadTelnetBytes(1, QByteArray(l.Line) + "\r\n");
        EXPECT_EQ(ClusterLines(Announce), l.Announce);
        EXPECT_EQ(ClusterLines(Messages), l.Messages);
        // The read hook comes last, after a solar call if there was one.
        EXPECT_EQ(Calls, l.Calls + QStringList{"read 1"});
    }
    // The piece of this reading is classified, not the line it completes.
    Announce.Clear();
    // Neither "To A" nor "LL de K1ABC: split" is an announcement by itself, though the stored line
    // they form looks like one.
    Reader.ReadTelnetBytes(1, "To A");
    Reader.ReadTelnetBytes(1, "LL de K1ABC: split\n");
    EXPECT_TRUE(ClusterLines(Announce).isEmpty());
}

TEST_F(ClusterTextFixture, HostAndPortFollowTheConnection)
{
    Reader.ReadTelnetBytes(2, "Connected: [cluster.example.org:23]\r\nwelcome\r\n");
    EXPECT_EQ(Reader.Host(2), "cluster.example.org");
    EXPECT_EQ(Reader.Port(2), 23);
    EXPECT_EQ(Reader.Host(1), "");
    // The caption hook runs while the text is being handled, before the closing read hook, and the
    // welcome line causes no call.
    EXPECT_EQ(Calls, (QStringList{"caption 2", "read 2"}));
    Calls.clear();
    Reader.ReadTelnetBytes(2, "WWV de W0MU <18Z> :   SFI=90, A=5, K=1.5\r\n");
    EXPECT_EQ(Calls, (QStringList{"solar 90 5 1.5 [Telnet: cluster.example.org]", "read 2"}));
    Calls.clear();
    // Clears the host and sets the port to 0, and the caption hook runs again because the
    // connection's state changed.
    Reader.ReadTelnetBytes(2, "Disconnected from cluster.example.org\r\n");
    EXPECT_EQ(Reader.Host(2), "");
    EXPECT_EQ(Reader.Port(2), 0);
    EXPECT_EQ(Calls, (QStringList{"caption 2", "read 2"}));
    // Not the whole piece: no change.
    Calls.clear();
    // The first line has text after the bracket and the second is in lower case without a host.
    // The host is already empty, so the missing "caption 2" is what shows that neither was taken.
    Reader.ReadTelnetBytes(2, "Connected: [x:1] extra\r\ndisconnected\r\n");
    EXPECT_EQ(Reader.Host(2), "");
    EXPECT_EQ(Calls, QStringList{"read 2"});
}

TEST_F(ClusterTextFixture, ReadsAndDeletesTheConnectionsFile)
{
    QTemporaryDir dir;
    // The closing slash is needed because file names are appended to the folder directly.
    const QString folder = dir.path() + "/";
    QDir().mkpath(folder + "Temp");
    // The connection number is part of the file name, so 3 here must match the number given to the
    // reader.
    ASSERT_TRUE(WriteTestFile(folder + "Temp/Telnet3Str.tmp", "one\r\ntwo"));
    Reader.ReadTelnetText(3, folder);
    EXPECT_FALSE(QFile::exists(folder + "Temp/Telnet3Str.tmp"));
    EXPECT_EQ(Lines(3), (QStringList{"one", "two"}));
    // The first call deleted the file, so its text cannot be taken twice. Without a file the read
    // hook does not run either, which leaves a single entry in Calls.
    Reader.ReadTelnetText(3, folder);  // no file: nothing
    EXPECT_EQ(Calls, QStringList{"read 3"});
}
