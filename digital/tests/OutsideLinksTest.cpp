// The DM780, DXSoft-exchange and MixW links against a real SQLite log and
// the real QSO entry window: DM780's ADIF datagrams over loopback UDP, the
// DXSoft exchange files as those programs write them, and MixW through a
// stand-in DDE conversation.
#include "digital/links/DM780ExtProg.h"
#include "digital/links/DXSoftExtProg.h"
#include "digital/links/DdeConversation.h"
#include "digital/links/MixWExtProg.h"
#include "LinkTestStation.h"
#include "Utils/db/LogFieldIds.h"
#include "qso/call/ActiveCall.h"
#include "qso/entry/LineEditFrame.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/tests/CountryLogFixture.h"
#include "radio/drivers/RigParam.h"
#include "radio/TrxData.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/station/MyData.h"
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QUdpSocket>

namespace {
// Base of the three link fixtures. It opens a log, the station and the QSO entry window, and lets
// a test put one link at a time into the place of the active link. Data enters through that link's
// own channel (datagram, file or DDE item) and is checked in the Main table or in the edits of
// Form.
struct OutsideLinkFixture : TCountryLogFixture, TLinkTestStation {
    int Saves = 0;

    void SetUp() override
    {
        TCountryLogFixture::SetUp();
        // A skip raised in the base SetUp returns from that function only, so each level tests for
        // it again before it touches the log or the station.
        if (IsSkipped())
            return;
        LoadShippedBandModeTables();
        CreateStatistics(nullptr);
        OpenSettings(QDir(Log.Dir.path()));
        OpenStation();
        SetLogModule(Log.Module.get());
        InstallExtProgRadioAndEntryHooks();
        // A save is counted and not carried out. The hook returns the new count, so the first save
        // gives 1.
        QSOEntryHooks().SaveQSO = [this] { return ++Saves; };
    }
    void TearDown() override
    {
        // TearDown runs after a skipped SetUp as well. The station is closed while the hooks are
        // still in place, and after that the hooks are emptied.
        CloseStation();
        ExtProgHooks() = TExtProgHooks();
        // The lambda holds a pointer to this fixture while the hook is global. Left in place, it
        // would point to a destroyed object in the next test.
        QSOEntryHooks().SaveQSO = nullptr;
        QSOEntryHooks().SetExtProgQSOField = nullptr;
        ActiveCallHooks().SetExtProgQSOField = nullptr;
        SetLogModule(nullptr);
    }
    // Hands the link over to the active slot and returns a plain pointer for the test. The test
    // does not own it: after FreeActiveExtProg, or once another link is set, the pointer must not
    // be used.
    template <class T>
    T* Link(std::unique_ptr<T> link)
    {
        T* raw = link.get();
        SetActiveExtProg(std::move(link));
        return raw;
    }
    QString Field(int logField) const { return Form->GetTextFromEditForLogField(logField); }
    // Counts the rows holding exactly this call, 0 if there is none. The tests poll it to learn
    // that a datagram has been stored.
    qint64 Rows(const QString& call)
    {
        return Log.C().ExecuteScalar("SELECT count(*) FROM Main WHERE Call = :c", {{"c", call}}).toLongLong();
    }
};

// --- DM780 ------------------------------------------------------------------

QByteArray dm780Record(const char* call, const char* time)
{
    // ADIF reads as many characters as the tag announces. The length of the call is computed, so
    // "K1ABC" gives <call:5>K1ABC, but the other lengths are fixed: time must have six characters,
    // as "120100" has.
    return QByteArray("<call:") + QByteArray::number(qstrlen(call)) + '>' + call +
           " <qso_date:8>20240305 <time_on:6>" + time + " <band:3>20m <mode:5>PSK31 <freq:9>14.070150 "
           "<rst_sent:3>599 <rst_rcvd:3>579 <eor>\r\n";
}

// Plays DM780 with a plain UDP socket that sends to whatever port the link has bound. Refreshes
// counts the log network messages of type 2, the sign that the log was told of new rows.
struct DM780Fixture : OutsideLinkFixture {
    TDM780_ExtProg* DM780 = nullptr;
    QUdpSocket Peer;
    int Refreshes = 0;

    void SetUp() override
    {
        OutsideLinkFixture::SetUp();
        if (IsSkipped())
            return;
        // Port 0 leaves the choice to the system, so tests do not collide with a running program.
        // It has to be in the settings before the link is started.
        Main->WriteInteger("DM780", "Port", 0);  // any free port
        LogHooks().SendLogNetworkMessage = [this](int type, const QString&) { Refreshes += type == 2; };
        DM780 = Link(std::make_unique<TDM780_ExtProg>());
        ASSERT_TRUE(DM780->RunExtProg());  // no ExePath: DM780 runs elsewhere, the link listens
        DM780->Start();
        // BoundPort stays 0 until the link listens, and Send takes its target from it, so no test
        // may send earlier.
        ASSERT_TRUE(ProcessEventsUntil([this] { return DM780->BoundPort() != 0; }));
    }
    void Send(const QByteArray& datagram)
    {
        Peer.writeDatagram(datagram, QHostAddress::LocalHost, DM780->BoundPort());
    }
};
}  // namespace

TEST_F(DM780Fixture, RecordsOfADatagramAreStoredOnceWithOneRefresh)
{
    EXPECT_FALSE(NoteDM780EntryPaneOnce());  // the start gave the note already
    // A header closed by <eoh> and two records go out in a single datagram, so one refresh has to
    // cover both.
    const QByteArray two = "DM780 log <programid:5>DM780 <eoh>\r\n" + dm780Record("K1ABC", "120100") +
                           dm780Record("DL1XYZ", "120500");
    Send(two);
    // Waits for the second record of the datagram. Once it is in the log the first one must be
    // there too, which the next check relies on.
    ASSERT_TRUE(ProcessEventsUntil([this] { return Rows("DL1XYZ") == 1; }));
    EXPECT_EQ(Rows("K1ABC"), 1);
    EXPECT_EQ(Refreshes, 1);
    EXPECT_EQ(Log.C().ExecuteScalar("SELECT RSTR FROM Main WHERE Call = 'K1ABC'").toString(), QStringLiteral("579"));

    // The same again, then junk: nothing stored, no refresh. A later record
    // shows that both were handled (datagrams are handled in order).
    Send(two);
    // The date has the announced eight characters but is no date, so the length alone does not let
    // the record through.
    Send("<call:4>W1AW <qso_date:8>2024xx05 <eor>");
    Send("no adif at all");
    Send(dm780Record("W1AW", "130000"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return Rows("W1AW") == 1; }));
    EXPECT_EQ(Rows("K1ABC"), 1);
    EXPECT_EQ(Rows("DL1XYZ"), 1);
    // Three rows from four records sent in full twice or once: K1ABC and DL1XYZ from the first
    // datagram, W1AW from the last.
    EXPECT_EQ(Log.C().ExecuteScalar("SELECT count(*) FROM Main").toLongLong(), 3);
    // One refresh for the first datagram and one for the last. The repeated and the unreadable
    // ones add none.
    EXPECT_EQ(Refreshes, 2);
}

TEST_F(DM780Fixture, ListensOnLoopbackByDefaultAndReportsABusyPort)
{
    QUdpSocket any;
    // Bound to 127.0.0.1 only: the same port on another address is still free.
    EXPECT_TRUE(any.bind(QHostAddress(QStringLiteral("127.0.0.2")), DM780->BoundPort()));
    FreeActiveExtProg();
    QUdpSocket taken;
    // This socket takes a free port and holds it to the end of the test, so the link started below
    // finds its port busy.
    ASSERT_TRUE(taken.bind(QHostAddress::LocalHost, 0));
    Main->WriteInteger("DM780", "Port", taken.localPort());
    // Emptied so that entry 0 below is the message of the second link.
    ClearRecordedMessages();
    auto* second = Link(std::make_unique<TDM780_ExtProg>());
    second->Start();
    ASSERT_TRUE(ProcessEventsUntil([] { return !RecordedMessages().empty(); }));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("UDP Error!"));
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("UDP Error connect to DM780 (")));
    EXPECT_EQ(ActiveExtProg(), second);  // the link goes on without its receiver
}

// --- DXSoft exchange files ----------------------------------------------------

namespace {
// Plays the DXSoft programs through files in ExchangeFolder: loginput.ini is what they hand to the
// log, aalog.ini what the link writes for them. GetDataFromDXSoft takes a bit mask that selects
// the values to read.
struct DXSoftFixture : OutsideLinkFixture {
    TExchangeDXSoftData* DXSoft = nullptr;
    void Open(uint8_t kind)
    {
        // The kind chooses the program the link works for. The tests show that it matters:
        // epCWType writes aalog.ini, epCWGet does not.
        DXSoft = Link(std::make_unique<TExchangeDXSoftData>(kind));
        DXSoft->Start(true, QStringLiteral("Not change"), QString(), QString(), QString(), QString());
    }
    void WriteLogInput(const QByteArray& lines)
    {
        // The section line is added here, so callers pass bare key lines, each ended by CR LF.
        ASSERT_TRUE(WriteTestFile(DXSoft->ExchangeFolder + "loginput.ini", "[QSO]\r\n" + lines));
    }
};
}  // namespace

TEST_F(DXSoftFixture, LogInputIsReadByMaskWithoutQuotes)
{
    Open(epTrueTTY);
    EXPECT_EQ(DXSoft->ExchangeFolder, Log.Dir.path() + "/DXSoft/");
    // One value in double quotes, one in single quotes, the others bare, and the call in lower
    // case. All must arrive without quotes and the call in capitals.
    WriteLogInput("Call=dl1abc\r\nName=\"Hans\"\r\nQTH='Berlin'\r\nRprtSent=579\r\nGrid=JO62\r\nNote=x\r\nMode=RTTY\r\n");
    // 0x84 is 0x04 for the call plus 0x80 for the name. QTH, grid and mode stand in the file too
    // but must stay empty, as their bits are not set.
    DXSoft->GetDataFromDXSoft(0x000084);  // call and name only
    EXPECT_EQ(Form->CallEdit->Text(), QStringLiteral("DL1ABC"));
    EXPECT_EQ(Field(lfName), QStringLiteral("Hans"));
    EXPECT_EQ(Field(lfQTH), QString());
    EXPECT_EQ(Field(lfWWLoc), QString());
    EXPECT_EQ(DXSoft->Mode(), QString());

    struct Case {
        int logField;
        const char* expected;
    } cases[] = {{lfQTH, "Berlin"}, {lfRSTS, "579"}, {lfRSTR, "599"} /* missing: the default */, {lfWWLoc, "JO62"}};
    // 0xFFC sets bits 2 to 11, which takes in the fields left out before.
    DXSoft->GetDataFromDXSoft(0x000FFC);
    for (const Case& c : cases)
        EXPECT_EQ(Field(c.logField), QString::fromLatin1(c.expected)) << c.logField;
    EXPECT_EQ(DXSoft->Mode(), QStringLiteral("RTTY"));

    // No Call: "???".
    WriteLogInput("Name=Otto\r\n");
    DXSoft->GetDataFromDXSoft(0x000004);
    EXPECT_EQ(Form->CallEdit->Text(), QStringLiteral("???"));
}

TEST_F(DXSoftFixture, ContestNumbersOnlyWhileQSOEntryIsOpen)
{
    Open(epCWGet);
    // The two extra edits of the last line frame are given the contest numbers as their fields.
    // Without an edit of that field the link has nowhere to write and Field nothing to read.
    Form->LineEditFrames().back()->Dop1Edit->Tag = lfContestNrReceive;
    Form->LineEditFrames().back()->Dop2Edit->Tag = lfContestNrSend;
    // One number is quoted and one is not. Both are kept as text, so 015 and 007 do not lose their
    // leading zeros.
    WriteLogInput("NumberRcvd='015'\r\nNumberSent=007\r\nName=Ann\r\n");
    // 0x180080 is bits 19 and 20 for the two contest numbers plus 0x80 for the name.
    DXSoft->GetDataFromDXSoft(0x180080);
    EXPECT_EQ(Field(lfContestNrReceive), QStringLiteral("015"));
    EXPECT_EQ(Field(lfContestNrSend), QStringLiteral("007"));
    Form.reset();
    DXSoft->GetDataFromDXSoft(0x180084);  // nothing to write into, nothing breaks
    // The link keeps the values itself as well, so Name still answers once the window is gone.
    EXPECT_EQ(DXSoft->Name(), QStringLiteral("Ann"));
}

// loginput.ini files (fixtures) with hostile values: a call holding a
// blank reaches the QSO entry as no call, told once in the messages
// window; the texts, the contest numbers among them, lose their control
// characters.
TEST_F(DXSoftFixture, HandedValuesPassTheReceivedValueRules)
{
    Open(epCWGet);
    Form->LineEditFrames().back()->Dop1Edit->Tag = lfContestNrReceive;
    // The lambda returns a value, so ASSERT_TRUE cannot be used in it. A file that does not open
    // is reported by EXPECT_TRUE and read as empty.
    auto fixture = [](const char* name) {
        QFile f(QStringLiteral(KAVRO_TEST_DATA "/dxsoft/") + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    };
    // The entry starts with a good call, so the empty edit checked below shows that the refused
    // call replaced it and was not just ignored.
    Form->SetQSOEntryCall(QStringLiteral("DL1ABC"));
    // Reading the queue empties it. Messages from before this point would otherwise be counted
    // below.
    MessagesQueue().GetTextAndDelete();
    ASSERT_TRUE(WriteTestFile(DXSoft->ExchangeFolder + "loginput.ini", fixture("loginput-call-holding-a-blank.ini")));
    // 0x1FFFFC sets bits 2 to 20, so the call, the texts and both contest numbers are read at
    // once.
    DXSoft->GetDataFromDXSoft(0x1FFFFC);
    EXPECT_EQ(Form->CallEdit->Text(), QString());
    EXPECT_EQ(Field(lfName), QStringLiteral("Hans"));
    DXSoft->GetDataFromDXSoft(0x000004);  // the same call again: told once
    const QString told = MessagesQueue().GetTextAndDelete();
    EXPECT_EQ(told.count("The call from CWGet is not taken: the call holds a blank"), 1) << told.toStdString();

    ASSERT_TRUE(WriteTestFile(DXSoft->ExchangeFolder + "loginput.ini", fixture("loginput-texts-holding-control-characters.ini")));
    DXSoft->GetDataFromDXSoft(0x1FFFFC);
    EXPECT_EQ(Form->CallEdit->Text(), QStringLiteral("K1ABD"));
    EXPECT_EQ(Field(lfName), QStringLiteral("Ha Ns"));  // the entry capitalizes its words
    EXPECT_EQ(Field(lfQTH), QStringLiteral("Ber Lin"));
    EXPECT_EQ(Field(lfRSTR), QStringLiteral("57 9"));
    EXPECT_EQ(Field(lfContestNrReceive), QStringLiteral("1 QSO: x"));
}

TEST_F(DXSoftFixture, QSOEntryEditsRewriteAALogUnderUpperCasedNames)
{
    MyData().SetCallsign(QStringLiteral("R1ABC"));
    const QString file = Log.Dir.path() + "/DXSoft/aalog.ini";
    Open(epCWType);
    // Written after the link has started, so it is the edits below that must clear the old
    // section.
    ASSERT_TRUE(WriteTestFile(file, "[Old]\r\nStale=1\r\n"));
    Form->SetQSOEntryCall(QStringLiteral("K1ABC"));
    // Each change in the entry window reaches the link through the SetExtProgQSOField hooks, and
    // the link writes the file again. No explicit save is needed.
    Form->SetTextForEditForLogField(lfName, QStringLiteral("Bob"), false, false);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting at CR LF lets the checks compare whole lines, and makes them fail if the file used
    // another line end.
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    // RSTS and WWLOC were not touched by this test. They must be written as well, an empty field
    // with nothing after the equals sign.
    for (const char* line : {"[QSO]", "Call=K1ABC", "MYCALL=R1ABC", "NAME=Bob", "RSTS=599", "WWLOC="})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line << " in " << lines.join('|').toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("Stale=1")));  // emptied first
    // The filter minds the case, so NAME=Bob does not match and a line under the mixed-case name
    // would.
    EXPECT_TRUE(lines.filter(QStringLiteral("Name=")).isEmpty());

    // CwGet reads nothing back: its link leaves the file alone.
    QFile::remove(file);
    FreeActiveExtProg();
    Open(epCWGet);
    Form->SetTextForEditForLogField(lfName, QStringLiteral("Tom"), false, false);
    EXPECT_FALSE(QFile::exists(file));
    // The save request goes to the hook of the fixture, which raises Saves from 0 to 1.
    DXSoft->SaveQSOFromDXSoft();
    EXPECT_EQ(Saves, 1);
}

// --- MixW -----------------------------------------------------------------------

namespace {
// MixW's side of the conversation: it answers with the values in Items and notes what the link
// asks of it. It belongs to the fixture and not to a conversation, so its notes can still be
// checked after the link is freed.
struct FakeMixWServer {
    bool Answers = true;
    int Made = 0;
    QString Service, Topic;
    QMap<QString, QString> Items;
    QStringList Advised, Unadvised;
    // Points to the callback inside the live conversation, null while there is none.
    std::function<void(const QString&, const QString&)>* Notify = nullptr;
    // Stores the value first and then notifies, so a Request made from within the callback sees
    // the new text. Before a conversation exists the value is just stored.
    void Change(const QString& item, const QString& text)
    {
        Items[item] = text;
        // Two cases are told apart: no conversation at all, and a conversation whose callback
        // nobody has set.
        if (Notify && *Notify)
            (*Notify)(item, text);
    }
};

class TFakeMixWConversation : public TDdeConversation {
public:
    // The address of the callback is kept, not a copy, so the link may set it after the
    // conversation was made. The server knows one conversation at a time, the one made last.
    explicit TFakeMixWConversation(FakeMixWServer& server) : FServer(server) { FServer.Notify = &OnItemChange; }
    // Without this, a later Change would call into a destroyed object.
    ~TFakeMixWConversation() override { FServer.Notify = nullptr; }
    bool Open(const QString& service, const QString& topic) override
    {
        FServer.Service = service;
        FServer.Topic = topic;
        return FServer.Answers;
    }
    // An item that was never set reads as an empty string.
    QString Request(const QString& item) override { return FServer.Items.value(item); }
    bool Advise(const QString& item) override
    {
        FServer.Advised << item;
        return true;
    }
    void Unadvise(const QString& item) override { FServer.Unadvised << item; }

private:
    FakeMixWServer& FServer;
};

struct MixWFixture : OutsideLinkFixture {
    FakeMixWServer Server;
    TMixW_ExtProg* MixW = nullptr;
    void SetUp() override
    {
        OutsideLinkFixture::SetUp();
        if (IsSkipped())
            return;
        // The link gets its conversation from this maker, so it must be replaced before a link
        // runs. Made counts the conversations asked for.
        DdeConversationMaker() = [this] {
            ++Server.Made;
            return std::make_unique<TFakeMixWConversation>(Server);
        };
        // The last call outlives the link on purpose, and so would pass from one test to the next.
        MixWLastCall().clear();
    }
    void TearDown() override
    {
        OutsideLinkFixture::TearDown();
        DdeConversationMaker() = nullptr;
    }
    // Stores the setting before the link is made, then takes it through its start and one timer
    // step, after which the conversation has been tried. A failed ASSERT here leaves this function
    // only; the calling test goes on.
    void Open(bool useFreq)
    {
        Main->WriteBool("MixW", "UseFreq", useFreq);
        MixW = Link(std::make_unique<TMixW_ExtProg>());
        ASSERT_TRUE(MixW->RunExtProg());
        MixW->Start();
        ASSERT_TRUE(MixW->TimerProc());
    }
};
}  // namespace

TEST_F(MixWFixture, OpensOnceAndHandsTheItemsToQSOEntry)
{
    MixWLastCall() = QStringLiteral("K1ABC");  // the call of an earlier link
    Form->SetQSOEntryCall(QStringLiteral("K1ABC"));
    Server.Items["Call"] = "k1abc\r\n";
    Open(false);
    EXPECT_EQ(Server.Service, QStringLiteral("MixW"));
    EXPECT_EQ(Server.Topic, QStringLiteral("QSO"));
    EXPECT_EQ(Server.Advised, TMixW_ExtProg::ItemNames());
    EXPECT_EQ(MixW->Call(), QStringLiteral("K1ABC"));  // handed over although QSO entry held it
    // A further timer step must keep the open conversation and not make a second one.
    ASSERT_TRUE(MixW->TimerProc());
    EXPECT_EQ(Server.Made, 1);

    // Item names are MixW's own: Domain fills the state and Loc the locator, which is also put in
    // capitals. Blanks, line ends and control characters at the ends are dropped.
    Server.Change("Domain", " NY\r\n");
    Server.Change("Name", "\x02Joe\x03");
    Server.Change("Loc", "FN31pr");
    Server.Change("Mode", "PSK31");
    Server.Change("Changed", "1");
    EXPECT_EQ(Field(lfState), QStringLiteral("NY"));
    EXPECT_EQ(Field(lfName), QStringLiteral("Joe"));
    EXPECT_EQ(Field(lfWWLoc), QStringLiteral("FN31PR"));
    EXPECT_EQ(MixW->Mode(), QStringLiteral("PSK31"));

    // The operator types another call; MixW repeating its call leaves it.
    Server.Change("Call", "DL1XYZ");
    EXPECT_EQ(Form->CallEdit->Text(), QStringLiteral("DL1XYZ"));
    Form->SetQSOEntryCall(QStringLiteral("W1AW"));
    // The call is compared with the last one from MixW, not with the entry. DL1XYZ equals the last
    // one, so W1AW stays; OK1AB below differs and replaces it.
    Server.Change("Call", "DL1XYZ");
    EXPECT_EQ(Form->CallEdit->Text(), QStringLiteral("W1AW"));
    Server.Change("Call", "OK1AB");
    EXPECT_EQ(Form->CallEdit->Text(), QStringLiteral("OK1AB"));

    FreeActiveExtProg();
    EXPECT_EQ(Server.Unadvised, TMixW_ExtProg::ItemNames());
    EXPECT_EQ(MixWLastCall(), QStringLiteral("OK1AB"));  // kept for the next link
}

// MixW's items holding hostile values (it trims only their ends): a call
// holding a blank reaches the QSO entry as no call, told in the messages
// window; a text loses its control characters.
TEST_F(MixWFixture, HandedValuesPassTheReceivedValueRules)
{
    Server.Items["Call"] = "DL1ABC";
    Open(false);
    ASSERT_EQ(Form->CallEdit->Text(), QStringLiteral("DL1ABC"));
    MessagesQueue().GetTextAndDelete();
    // The ends are trimmed, but blanks remain between the words, so the whole text is refused and
    // not cut down to K1ABC.
    Server.Change("Call", " K1ABC 599 001 W1AW\r\n");
    EXPECT_EQ(Form->CallEdit->Text(), QString());
    const QString told = MessagesQueue().GetTextAndDelete();
    EXPECT_EQ(told.count("The call from MixW is not taken: the call holds a blank"), 1) << told.toStdString();
    // A refused call does not block the next good one.
    Server.Change("Call", "K1ABD");
    // The hex escape ends at L, which is no hex digit; a letter from A to F there would be read as
    // part of it. The control character between the letters becomes a blank.
    Server.Change("Qth", "Ber\x0bLin");
    EXPECT_EQ(Form->CallEdit->Text(), QStringLiteral("K1ABD"));
    EXPECT_EQ(Field(lfQTH), QStringLiteral("Ber Lin"));
}

// The cases build on each other. 14000000 is the frequency before any was set, a refused value
// leaves the last good one, and " 7074\r\n" gives 7074 * 1000 = 7074000. The message counts are
// running totals for one link.
TEST_F(MixWFixture, KhzSetsTheRadioOnlyWithUseFreqAndWholeNumbers)
{
    struct Case {
        bool useFreq;
        const char* khz;
        uint64_t expected;
        size_t messages;
    } cases[] = {
        {false, "14074", 14000000, 0}, {true, "14074", 14074000, 0}, {true, "14075.5", 14074000, 1},
        {true, "abc", 14074000, 1} /* told once */, {true, " 7074\r\n", 7074000, 1},
    };
    bool open = false, openUseFreq = false;
    for (const Case& c : cases) {
        // A new link is opened just when UseFreq changes. Opening one for each case would hide
        // that the second bad value, "abc", adds no message.
        if (!open || openUseFreq != c.useFreq) {
            FreeActiveExtProg();
            ClearRecordedMessages();
            Open(c.useFreq);
            open = true;
            openUseFreq = c.useFreq;
        }
        Server.Change("Khz", QString::fromLatin1(c.khz));
        EXPECT_EQ(Pair->TrxData(1).TrxFreqRx(), c.expected) << c.khz;
        EXPECT_EQ(RecordedMessages().size(), c.messages) << c.khz;
    }
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("MixW error!"));
    EXPECT_TRUE(RecordedMessages()[0].Text.contains(QStringLiteral("\"14075.5\"")));
}

TEST_F(MixWFixture, SaveCommandSavesOnce)
{
    Open(false);
    Server.Change("Command", "Save");
    EXPECT_EQ(Saves, 1);
    Server.Change("Command", "Clear");
    // The text Save counts in the Command item alone; in another item it does nothing.
    Server.Change("Changed", "Save");
    EXPECT_EQ(Saves, 1);
    Form.reset();  // no QSO entry window: nothing to save into
    Server.Change("Command", "Save");
    EXPECT_EQ(Saves, 1);
}

TEST_F(MixWFixture, AServerThatDoesNotAnswerIsNotAskedAgain)
{
    Server.Answers = false;
    Open(false);
    EXPECT_FALSE(MixW->ConversationOpen());
    ASSERT_TRUE(MixW->TimerProc());
    // Still the one conversation from Open, although the timer ran again.
    EXPECT_EQ(Server.Made, 1);
    EXPECT_TRUE(Server.Advised.isEmpty());
    EXPECT_TRUE(RecordedMessages().empty());
}
