/*
 * Checks how a command text for the spot server turns into actions and an error text.
 * TSpotServerCommands gets the command and calls back into a recording target; the recorded texts
 * and the returned error are then compared with the expected ones. No connection is involved, as
 * the target just notes the calls. The helpers that split a command and read a boolean are tested
 * directly as well.
 */
#include "spotserver/SpotServerCommands.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>

namespace {

// Writes every action as one text, so a case is its command, the actions
// and the error.
class TRecordingTarget : public TSpotServerCommandTarget, public TWebClusterControl {
public:
    // Compared as a whole list, so the order of the actions and any extra one count too. Booleans
    // are written as 1 or 0.
    QStringList Calls;
    bool HasClient = true;
    void SetINIPath(const QString& p) override { Calls << "INIPath " + p; }
    void SetTelnetAutoLogin(int n, bool v) override { Calls << QString("AutoLogin %1 %2").arg(n).arg(v); }
    void SetTelnetLoginSuffix(int n, const QString& v) override { Calls << QString("Suffix %1 %2").arg(n).arg(v); }
    void SetTelnetSkimmer(int n, bool v) override { Calls << QString("Skimmer %1 %2").arg(n).arg(v); }
    void ConnectTelnet(int n, const QString& call) override { Calls << QString("Connect %1 %2").arg(n).arg(call); }
    void DisconnectTelnet(int n) override { Calls << QString("Disconnect %1").arg(n); }
    bool TelnetCmd(int n, const QString& line) override
    {
        Calls << QString("Cmd %1 %2").arg(n).arg(line);
        return HasClient;
    }
    // The target is its own web cluster, so both kinds of action land in one list; the WWW prefix
    // tells Connect from ConnectTelnet.
    TWebClusterControl& WebCluster() override { return *this; }
    void SetUse(bool v) override { Calls << QString("WWWUse %1").arg(v); }
    void SetLoadOnce(bool v) override { Calls << QString("WWWLoadOnce %1").arg(v); }
    void SetTimeInterval(int m) override { Calls << QString("WWWInterval %1").arg(m); }
    void Connect() override { Calls << "WWWConnect"; }
    void Disconnect() override { Calls << "WWWDisconnect"; }
    void ShowSetup() override { Calls << "Setup"; }
    void ReloadGeneralSetupFile() override { Calls << "Reload"; }
    void SetTimeZoneInfo() override { Calls << "TimeZone"; }
    void ContestOn() override { Calls << "ContestOn"; }
    void SetContestModes(const QStringList& m) override { Calls << "Modes " + m.join(','); }
    void ContestOff() override { Calls << "ContestOff"; }
    void SetMyCall(const QString& c) override { Calls << "MyCall " + c; }
};

}  // namespace

TEST(SpotServerCommands, Table)
{
    const struct {
        // Values stand one per line, broken by \r\n or \n. An empty line is an empty value, but a
        // final break adds none: SETUP_TELNET with 1, True, an empty line and False has four
        // values and an empty suffix.
        QString Command;
        // Actions done before an error stay done. With "maybe" as the last value of SETUP_TELNET,
        // the auto login and suffix are already set when the skimmer value fails, while "yes" in
        // second place stops the command before its first action.
        QStringList Calls;
        // Empty when the command was accepted or is unknown: INITSCRIPT and the lower-case mycall
        // yield neither action nor error. MYCALL and INIPATH with two values are no error either,
        // but pass on an empty text.
        QString Error;
    } cases[] = {
        {"INIPATH=", {"INIPath "}, ""},
        {"INIPATH=View1", {"INIPath View1"}, ""},
        {"INIPATH=View1\r\nView2", {"INIPath "}, ""},
        {"SETUP_TELNET=2\r\n-1\r\n3\r\n0", {"AutoLogin 2 1", "Suffix 2 3", "Skimmer 2 0"}, ""},
        {"SETUP_TELNET=1\r\nTrue\r\n\r\nFalse\r\n", {"AutoLogin 1 1", "Suffix 1 ", "Skimmer 1 0"}, ""},
        {"SETUP_TELNET=3\nfalse\n\n7", {"AutoLogin 3 0", "Suffix 3 ", "Skimmer 3 1"}, ""},
        {"SETUP_TELNET=4\r\n-1\r\n3\r\n0", {}, "Wrong SETUP_TELNET! (Values[0])"},
        {"SETUP_TELNET=x\r\n-1\r\n3\r\n0", {}, "Wrong SETUP_TELNET! (Values[0])"},
        {"SETUP_TELNET=1\r\nyes\r\n3\r\n0", {}, "Wrong SETUP_TELNET! (Values[0])"},
        {"SETUP_TELNET=1\r\n-1\r\nS\r\nmaybe", {"AutoLogin 1 1", "Suffix 1 S"}, "Wrong SETUP_TELNET! (Values[0])"},
        {"SETUP_TELNET=1\r\n-1\r\n3", {}, "Wrong SETUP_TELNET!"},
        {"SETUP_WWWCLUSTER=-1\r\n0\r\n5", {"WWWUse 1", "WWWLoadOnce 0", "WWWInterval 5"}, ""},
        {"SETUP_WWWCLUSTER=-1\r\n0\r\nfive", {"WWWUse 1", "WWWLoadOnce 0"}, "Wrong SETUP_WWWCLUSTER (Values)!"},
        {"SETUP_WWWCLUSTER=-1\r\n0", {}, "Wrong SETUP_WWWCLUSTER!"},
        {"CONNECT_TELNET=1\r\nW1AW", {"Connect 1 W1AW"}, ""},
        {"CONNECT_TELNET=0\r\nW1AW", {}, "Wrong CONNECT_TELNET! (Values[0])"},
        {"CONNECT_TELNET=1", {}, "Wrong CONNECT_TELNET!"},
        {"DISCONNECT_TELNET=3", {"Disconnect 3"}, ""},
        {"DISCONNECT_TELNET=4", {}, "Wrong DISCONNECT_TELNET! (Values[0])"},
        {"DISCONNECT_TELNET=", {}, "Wrong DISCONNECT_TELNET!"},
        {"TELNETCMD=2\r\nsh/dx 10", {"Cmd 2 sh/dx 10"}, ""},
        {"TELNETCMD=1\r\nsh/dx\r\nbye", {}, "Wrong TELNETCMD (Count <> 2)!"},
        {"TELNETCMD=4\r\nsh/dx", {}, "Wrong TELNETCMD (Values[0])!"},
        {"CONNECT_WWW", {"WWWConnect"}, ""},
        {"DISCONNECT_WWW", {"WWWDisconnect"}, ""},
        {"SETUP", {"Setup"}, ""},
        {"RELOAD_GENERAL_SETUP_FILE", {"Reload"}, ""},
        {"SET_TIMEZONEINFO", {"TimeZone"}, ""},
        {"CONTEST_ON", {"ContestOn"}, ""},
        {"CONTEST_MODES=CW\r\nSSB\r\n", {"Modes CW,SSB"}, ""},
        {"CONTEST_OFF", {"ContestOff"}, ""},
        {"MYCALL=DL1ABC", {"MyCall DL1ABC"}, ""},
        {"MYCALL=", {"MyCall "}, ""},
        {"MYCALL=A\r\nB", {"MyCall "}, ""},
        {"INITSCRIPT=1", {}, ""},
        {"", {}, ""},
        {"mycall=DL1ABC", {}, ""},
    };
    for (const auto& c : cases) {
        TRecordingTarget target;
        TSpotServerCommands commands(target);
        EXPECT_EQ(commands.Handle(c.Command), c.Error) << c.Command.toStdString();
        EXPECT_EQ(target.Calls, c.Calls) << c.Command.toStdString();
    }
}

// A valid source number whose TelnetCmd returns false gives the same error as the bad number 4 in
// the table.
TEST(SpotServerCommands, TelnetCmdWithoutClient)
{
    TRecordingTarget target;
    target.HasClient = false;
    TSpotServerCommands commands(target);
    EXPECT_EQ(commands.Handle("TELNETCMD=1\r\nsh/dx"), "Wrong TELNETCMD (Values[0])!");
}

TEST(SpotServerCommands, SplitAndBooleans)
{
    // Only the first "=" separates name and value.
    EXPECT_EQ(SplitSpotServerCommand("A=1=2").Values, QStringList{"1=2"});
    EXPECT_EQ(SplitSpotServerCommand("A=x\r\n\r\ny").Values, (QStringList{"x", "", "y"}));
    // A lone \r ends a line as well: "x" ends at the first \r, the empty second line at the \r\n.
    EXPECT_EQ(SplitSpotServerCommand("A=x\r\r\n").Values, (QStringList{"x", ""}));
    EXPECT_EQ(SplitSpotServerCommand("NOEQ").Name, "NOEQ");
    // Starts as true, so the first false text has to write it; the second loop begins with the
    // false left by the first.
    bool b = true;
    for (const char* t : {"0", "False", "-0"}) {
        ASSERT_TRUE(ParseCommandBoolean(t, b)) << t;
        EXPECT_FALSE(b) << t;
    }
    for (const char* t : {"-1", "1", "42", "True"}) {
        ASSERT_TRUE(ParseCommandBoolean(t, b)) << t;
        EXPECT_TRUE(b) << t;
    }
    for (const char* t : {"", "yes", "1.5"})
        EXPECT_FALSE(ParseCommandBoolean(t, b)) << t;
}
