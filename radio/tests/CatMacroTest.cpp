// Macro words: the leading command on a recording radio, the field values
// and their expansion, with the windows above radio/ as hook fakes.
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/RadioDriver.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "radio/macros/CatMacro.h"
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Writes each command down as a short tagged string instead of driving a port, so a test can
// compare a whole sequence of calls, order included, with one list comparison. SetFrequency(…,
// 7025000) becomes "F=7025000" and a custom command keeps its text after "C:".
class TMacroRecordingDriver : public TRadioDriver {
public:
    explicit TMacroRecordingDriver(QObject* target) : TRadioDriver(target, WM_CATZR_DATA, 1) {}
    bool Active() const override { return true; }
    void SetFrequency(uint32_t, uint64_t hz) override { Sent << QString("F=%1").arg(hz); }
    void SetMode(uint32_t modeBit) override { Sent << QString("M%1").arg(modeBit); }
    void SetTx(bool on) override { Sent << QString("T%1").arg(on); }
    void SetVfo(uint32_t vfo) override { Sent << QString("V%1").arg(vfo); }
    // Reports success, so the macro code goes on to switch the VFO; the SETSPLIT row below expects
    // "S1500" and then the A/B command.
    bool SetSplitFreq(int64_t hz) override
    {
        Sent << QString("S%1").arg(hz);
        return true;
    }
    void SendCustomCommand(const QByteArray& command) override { Sent << "C:" + QString::fromLatin1(command); }
    QStringList Sent;
};

struct CatMacro : ::testing::Test {
    TRadioTestEnv Env;
    TTrx Pair;
    // Borrowed: the radio owns the driver, so this pointer is good only as long as the radio keeps
    // that driver.
    TMacroRecordingDriver* Driver = nullptr;
    TZrIniFile CWMacros{Env.Dir.path() + "/INI/CWMachine.ini"};
    QString EntryCall = "DL1ABC", EntryName;
    QStringList Actions;
    bool ContestOpen = false;

    void SetUp() override
    {
        // Must be in place before OpenRadio below, which is what asks for a driver.
        RadioHooks().CreateDriver = [this](int, TTrxData& trx, TZrIniFile&) {
            auto d = std::make_unique<TMacroRecordingDriver>(trx.Handle());
            // Taken before the move, since ownership leaves this function with the return value.
            Driver = d.get();
            return std::unique_ptr<TRadioDriver>(std::move(d));
        };
        SetTrx(&Pair);
        Pair.Active().OpenRadio(catCatZr);
        ASSERT_NE(Driver, nullptr);
        Pair.Active().SetModeFrom(TModeFrom::mfManual);
        Pair.Active().SetModeName("CW", 7010000);
        // Opening the radio and setting its mode may already have sent commands; the tests count
        // from an empty list.
        Driver->Sent.clear();
        MyData().SetCallsign("R1ABC");
        MyData().SetName("Alex");

        TCatMacroHooks& h = CatMacroHooks();
        h.QSOEntryExists = [] { return true; };
        h.QSOEntryCall = [this] { return EntryCall; };
        h.QSOEntryNextCall = [] { return QStringLiteral("OK2XY"); };
        // Any field but NAME is refused with `text` untouched. An empty EntryName is still an
        // answered field, which is how the "OM" row of the expansion table comes about.
        h.QSOEntryFieldText = [this](const QString& name, QString& text) {
            if (name != "NAME")
                return false;
            text = EntryName;
            return true;
        };
        h.QSOEntrySave = [this] { Actions << "entry save"; };
        h.QSOEntryWipe = [this] { Actions << "wipe"; };
        h.ContestWindowOpen = [this] { return ContestOpen; };
        h.ContestRunning = [] { return true; };
        h.ContestSave = [this] { Actions << "contest save"; };
        // The two lists are parallel: "NRSEND" is at index 2 and so gives "005". A new field needs
        // an entry at the same place in both, and an unlisted one returns false.
        h.ContestField = [](const QString& field, QString& value) {
            static const QStringList names = {"MYCALL", "CALL", "NRSEND", "NUMBERQSO"};
            static const QStringList values = {"UA1XYZ", "DL1ABC", "005", "100"};
            const qsizetype i = names.indexOf(field);
            if (i < 0)
                return false;
            value = values[i];
            return true;
        };
        // The contest's cut numbers: every 0 by T.
        h.SetNumberFormat = [](const QString& text) { return QString(text).replace('0', 'T'); };
        h.CWMacrosFile = [this] { return &CWMacros; };
        h.ModifierKeys = [] { return uint16_t(0); };
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // The hooks capture this fixture, which is destroyed after the test, so the whole table
        // goes back to its defaults here.
        CatMacroHooks() = TCatMacroHooks();
        RadioHooks().CreateDriver = nullptr;
        // Pair is a member of the fixture, so the global pointer to it has to be dropped before it
        // goes.
        SetTrx(nullptr);
    }
    void StoreCWMacro(const QString& key, const QString& text)
    {
        QStringList lines{text};
        WriteMacroText(CWMacros, "CWMacros", key, lines, 0);
    }
};

TEST_F(CatMacro, LeadingCommandTable)
{
    // Pos is where the text after the command starts: "[SETFREQ:7025]" is 14 characters long, so
    // 14. The frequency argument is in kHz, the driver's in Hz, hence 7025 and "F=7025000". An
    // unknown or lower-case word returns false but still yields its name and length, while a text
    // without a complete leading command leaves the position at 0.
    struct {
        const char* Text;
        bool Result;
        int Pos;
        const char* Name;
        const char* Args;
        QStringList Sent;
        int Messages;
    } const cases[] = {
        {"[SETFREQ:7025] CQ", true, 14, "SETFREQ", "7025", {"F=7025000"}, 0},
        {"[CATCMD:[MYCALL]] TEST", true, 17, "CATCMD", "R1ABC", {"C:R1ABC"}, 0},
        {"[CATCMD:FA;|MD;]", true, 16, "CATCMD", "FA;|MD;", {"C:FA;", "C:MD;"}, 0},
        {"[setfreq:7025] CQ", false, 14, "setfreq", "7025", {}, 0},
        {"[TX] CQ", true, 4, "TX", "", {}, 0},
        {"[VFOSWAP]", true, 9, "VFOSWAP", "", {QString("V%1").arg(pmVfoSwap)}, 0},
        {"[SPLITOFF]", true, 10, "SPLITOFF", "", {QString("V%1").arg(pmVfoAA)}, 0},
        {"[SETSPLIT:1500]", true, 15, "SETSPLIT", "1500", {"S1500", QString("V%1").arg(pmVfoAB)}, 0},
        // No integer: reported, the radio left alone, the command still cut off.
        {"[SETFREQ:70x5] CQ", true, 14, "SETFREQ", "70x5", {}, 1},
        {"[SETFREQ:0]", true, 11, "SETFREQ", "0", {}, 1},
        {"[SETSPLIT:up]", true, 13, "SETSPLIT", "up", {}, 1},
        {"CQ [SETFREQ:7025]", false, 0, "", "", {}, 0},
        {"[SETFREQ:7025 CQ", false, 0, "", "", {}, 0},
        {"[NOSUCH:1] CQ", false, 10, "NOSUCH", "1", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        Driver->Sent.clear();
        ClearRecordedMessages();
        int pos = 0;
        QString name, args;
        EXPECT_EQ(ExecuteCatMacroCommand(c.Text, pos, name, args), c.Result);
        EXPECT_EQ(pos, c.Pos);
        EXPECT_EQ(name, c.Name);
        // The argument is compared only for commands that were recognised; in the other rows the
        // Args column is there for the reader.
        if (c.Result) {
            EXPECT_EQ(args, c.Args);
        }
        EXPECT_EQ(Driver->Sent, c.Sent);
        EXPECT_EQ(int(RecordedMessages().size()), c.Messages);
    }
    // The lookup is case-sensitive: "Tx" is not found although "TX" is, which agrees with the
    // "[setfreq:7025]" row above.
    EXPECT_EQ(CatMacroCommandIndex("TX"), 1);
    EXPECT_EQ(CatMacroCommandIndex("CLEARCALL"), 27);
    EXPECT_EQ(CatMacroCommandIndex("Tx"), -1);
}

TEST_F(CatMacro, SaveGoesToTheContestWhileOneRuns)
{
    int pos;
    QString name, args;
    ExecuteCatMacroCommand("[SAVE]", pos, name, args);
    // ContestRunning is true from the start, so it is the open window alone that moves the second
    // save to the contest. The wipe still goes to the QSO entry.
    ContestOpen = true;
    ExecuteCatMacroCommand("[SAVE]", pos, name, args);
    ExecuteCatMacroCommand("[WIPE]", pos, name, args);
    EXPECT_EQ(Actions, QStringList({"entry save", "contest save", "wipe"}));
}

TEST_F(CatMacro, FieldExpansionTable)
{
    // F2 refers to F3, which holds a field of its own: "[F2]" becomes "[F3] [NAME]", then "CQ
    // [MYCALL] OM" and at last "CQ R1ABC OM". F5 is left unstored on purpose and expands to
    // nothing.
    StoreCWMacro("F2", "[F3] [NAME]");
    StoreCWMacro("F3", "CQ [MYCALL]");
    StoreCWMacro("F4", "K");
    // An unknown field is removed but the blanks around it stay, so "A [NOSUCH] B" keeps two. TX
    // and RX are commands, not fields, and pass through with their brackets.
    struct {
        const char* Text;
        const char* Expanded;
        const char* Name;  // the QSO entry window's name field
    } const cases[] = {
        {"TU [CALL] 5NN", "TU DL1ABC 5NN", ""},
        {"[TX]CQ [MYCALL] [MYNAME][RX]", "[TX]CQ R1ABC Alex[RX]", ""},
        {"A [NOSUCH] B", "A  B", ""},
        {"GM [NAME]", "GM OM", ""},
        {"GM [NAME]", "GM Ivan", "Ivan"},
        {"NEXT [NEXTCALL]", "NEXT OK2XY", ""},
        {"[F2]", "CQ R1ABC OM", ""},  // nested fields are expanded in their turn
        {"[F4][F5]", "K", ""},
        {"half [CALL", "half [CALL", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EntryName = c.Name;
        QString text = c.Text;
        ExpandMacroFields(text);
        EXPECT_EQ(text, c.Expanded);
    }
}

TEST_F(CatMacro, FKeyFieldsFollowTheModeAndEnd)
{
    // A key holding its own word ends after the bounded depth.
    StoreCWMacro("F1", "CQ [F1]");
    // Each level turns "[F1]" into "CQ [F1]" and so adds one "CQ "; the field left over at the
    // last level gives nothing, which leaves exactly MaxMacroFieldDepth repeats and a trailing
    // blank.
    QString text = "[F1]";
    ExpandMacroFields(text);
    EXPECT_EQ(text, QString("CQ ").repeated(MaxMacroFieldDepth));
    // Outside CW the stored CW word is not used: the field gives just the key's name.
    Pair.Active().SetModeName("USB", 14200000);
    text = "[F1]";
    ExpandMacroFields(text);
    EXPECT_EQ(text, "F1");
}

TEST_F(CatMacro, ContestFieldsInTheCWNumberFormat)
{
    // With the contest window open the values come from ContestField, here UA1XYZ in place of
    // R1ABC. "005" and "100" pass through the cut numbers as "TT5" and "1TT". The contest does not
    // know NAME and MYNAME, so both end up empty and only their two blanks remain.
    ContestOpen = true;
    QString text = "[MYCALL] [CALL] [NRSEND] [NUMBERQSO] [NAME] [MYNAME]";
    ExpandMacroFields(text);
    EXPECT_EQ(text, "UA1XYZ DL1ABC TT5 1TT  ");
}

}  // namespace
