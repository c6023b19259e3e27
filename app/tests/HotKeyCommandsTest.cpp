// The main hot-key table, MainHotKey's commands by id range, the function-key
// router and the hot-key setup window, on the real main window, offscreen.
#include "log/LogDataModule.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/HotKeysSetupForm.h"
#include "app/commands/LogMaintenanceDevices.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "log/LogDataModule.h"
#include "MainFormTestStart.h"
#include "log/LogDataModule.h"
#include "controls/HotKeys.h"
#include "digital/ExtProgData.h"
#include "qso/call/ActiveCall.h"
#include "qso/grid/GridForm.h"
#include "callbooks/QRZcom.h"
#include "Utils/station/Locator.h"
#include "Utils/station/MyData.h"
#include <cmath>
#include "radio/RadioHooks.h"
#include "radio/RadioStartup.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <memory>

namespace {
// Ctrl+Alt is a combination of its own and not a match for either key alone: 'T' finds 16 with
// Alt, 17 with Ctrl and 3001 with both.
const TShiftState hkcCtrl(TShiftStateItem::ssCtrl);
const TShiftState hkcAlt(TShiftStateItem::ssAlt);
const TShiftState hkcCtrlAlt = TShiftState(TShiftStateItem::ssCtrl) | TShiftStateItem::ssAlt;

// The hook tables, the hot-key list, the radio pair and the active call are reached through free
// functions and outlive the main window. The fixture therefore puts them into a known state around
// each start and stop, and a test may overwrite the slots it needs without undoing it.
class HotKeyCommandsFixture : public TMainFormFixture {
protected:
    // The command and window slots are emptied before the window starts. The radio hooks are
    // copied instead, because AfterStop puts back what was there and not a default-made set.
    void BeforeStart() override
    {
        MainCommandHooks() = TMainCommandHooks();
        HotKeyWindows() = THotKeyWindows();
        FRadioHooks = RadioHooks();
    }
    void AfterStart() override
    {
        // Messages recorded during start-up are dropped, so a test that counts messages sees only
        // its own.
        ClearRecordedMessages();
        ASSERT_NE(MainCommands(), nullptr);
    }
    void BeforeStop() override
    {
        // Only tests that call RadioInMode have a radio pair; for the others Trx() is null and
        // there is nothing to free.
        if (Trx())
            FreeRadioPair();
    }
    void AfterStop() override
    {
        // Tests fill the slots with lambdas that refer to their local variables. Those are gone
        // once the test body has returned, so the slots are emptied here for the next test.
        FreeActiveCall();
        MainCommandHooks() = TMainCommandHooks();
        HotKeyWindows() = THotKeyWindows();
        RadioHooks() = FRadioHooks;
        HotKeysList().Clear();
    }
    // The shipped band plan and modes, so that the radio's mode has a class.
    TTrxData& RadioInMode(uint32_t mode, uint64_t freq = 14025000)
    {
        // Bands and modes are loaded before the radio gets its state; TrxDXCCMode() needs them to
        // turn a mode such as pmCW_U into the class "CW" by which keys are routed.
        LoadShippedBandsAndModes(*Form);
        CreateRadioPair(TOnTrxDataChange());
        TTrxData& active = Trx()->Active();
        active.OpenRadio(0);
        // The radio's state is set directly, with one frequency for all three values, receiving,
        // no RIT, XIT or split, on VFO A. The default of 14025000 Hz suits CW; the phone tests
        // pass 14200000. The reference returned stays good until BeforeStop frees the pair.
        active.LogDataChange(freq, freq, freq, mode, pmRx, pmRitOff, pmXitOff, pmSplitOff, pmVfoA, 0, 0, true);
        return active;
    }
    // A PTT line of our own on the radio, so that its keying can be seen.
    void OpenOwnPTTLine(TTrxData& radio, QList<bool>& pttLine)
    {
        // Reporting the port as open lets the PTT code run without any hardware.
        RadioHooks().OpenPort = [](TTrxData&, bool, TCWPTTPortType, const TZrIniFile&, const QString&) { return true; };
        // The hook keeps a reference to the caller's list, so the list has to live as long as the
        // radio may key. CW keying comes through the same hook and is left out; only PTT changes
        // are recorded, true for on and false for off.
        RadioHooks().KeyPortLine = [&pttLine](TTrxData&, bool isPTT, bool on) {
            if (isPTT)
                pttLine << on;
        };
        RadioHooks().ClosePorts = [](TTrxData&) {};
        // The port type has to be in the radio's setup file before OpenCwPtt() is called.
        radio.CATSetupFile()->WriteString(QStringLiteral("CWPTTSetup"), QStringLiteral("PortType"), QStringLiteral("COM"));
        radio.OpenCwPtt();
        // Whatever opening the line keyed is forgotten, so the list starts empty for the test's
        // own key presses.
        pttLine.clear();
    }
    QString HotKeysFile() const { return Form->DataFolder() + QLatin1String(HotKeysFileName); }

    TRadioHooks FRadioHooks;
};

// A window slot that is open on a widget of the test and records what it gets.
struct THkcWindow {
    QWidget Widget;
    QList<int> Ids;
    QList<uint16_t> Keys;
    // The lambdas hold this object's address, so it must not be moved or destroyed while the slot
    // can still be called. Only Window, HotKeys and KeyDown are set; other members of a slot, such
    // as SetTxOn, keep what the test gave them.
    void Install(TKeyWindowSlot& slot)
    {
        slot.Window = [this] { return &Widget; };
        // Returning true reports the command as handled, which MainHotKey passes on as its own
        // result.
        slot.HotKeys = [this](int id) {
            Ids << id;
            return true;
        };
        slot.KeyDown = [this](QObject*, uint16_t& key, TShiftState) { Keys << key; };
    }
};
}  // namespace

TEST_F(HotKeyCommandsFixture, TableIsRegisteredInOrderAndTheSharedFlrigKeyFindsRadioOne)
{
    // The start-up step filled the list; without a saved file the defaults stand.
    const THotKeysList& list = HotKeysList();
    ASSERT_EQ(list.Count(), 81);
    ASSERT_EQ(int(MainHotKeyTable().size()), 81);
    QList<int> ids;
    for (int i = 0; i < list.Count(); ++i)
        ids << list.Item(i).Id;
    // The ids have gaps: 14 and 15 are not registered, so 16 stands at index 13 and 17 at index
    // 14. The setup window test relies on the same row numbers.
    EXPECT_EQ(ids.mid(0, 14), QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}));
    // Registration order is not numeric order: 100 follows 950. The order matters because a lookup
    // by key returns the first entry that matches.
    EXPECT_EQ(ids.mid(54, 6), QList<int>({550, 555, 900, 950, 100, 101}));
    EXPECT_EQ(ids.mid(75), QList<int>({1000, 1001, 1002, 1003, 3000, 3001}));
    for (int missing : {14, 15, 19, 20})
        EXPECT_FALSE(ids.contains(missing)) << missing;
    // Names are the file's keys: no two alike.
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Item(i).Info;
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 81);

    struct TCase {
        uint16_t Key;
        TShiftState Shift;
        int Id;
    };
    // Ctrl+Alt+F belongs to both 550 and 555. 550 is at index 54 and 555 at 55, so the lookup
    // gives 550. Codes such as 33 for PAGEUP are virtual-key codes, while letters and digits are
    // their character codes.
    for (const TCase& c : {TCase{'F', hkcCtrlAlt, 550}, TCase{'1', hkcCtrl, 1}, TCase{'0', hkcCtrl, 10},
                           TCase{'T', hkcAlt, 16}, TCase{'T', hkcCtrl, 17}, TCase{'T', hkcCtrlAlt, 3001},
                           TCase{33, hkcAlt, 90}, TCase{34, hkcCtrl, 1003}, TCase{32, {}, 111}, TCase{45, {}, 200},
                           TCase{'0', hkcAlt, 100}, TCase{'9', hkcAlt, 109}, TCase{'0', hkcCtrlAlt, 500}})
        EXPECT_EQ(list.GetId(c.Key, c.Shift), c.Id) << c.Key;
    // Looking up by id still finds the shared key of 555, although looking up by key stops at 550.
    // Command 27 has no default key and gives an empty string.
    EXPECT_EQ(list.GetKeysStr(555, false), QStringLiteral("CTRL+ALT+F"));
    EXPECT_EQ(list.GetKeysStr(27, false), QString());
    EXPECT_EQ(list.Item(1).Info, QStringLiteral("Active Grid window"));
}

TEST_F(HotKeyCommandsFixture, SavedKeysOverrideTheDefaultsAndABadValueKeepsTheDefault)
{
    {
        TZrIniFile ini(HotKeysFile());
        // A saved value is key code, Ctrl and Alt, with "*" for a modifier that is not used:
        // "82|C|A" is Ctrl+Alt+R, as 82 is the code of 'R'. The "x" in the next value is no
        // number, so that command keeps its default Ctrl+T.
        ini.WriteString(QStringLiteral("MainHotKeys"), QStringLiteral("Correct RDA"), QStringLiteral("82|C|A"));
        ini.WriteString(QStringLiteral("MainHotKeys"), QStringLiteral("Recalc statistic"), QStringLiteral("x|C|*"));
        ini.WriteString(QStringLiteral("MainHotKeys"), QStringLiteral("Active Radio2 (Flrig)"), QStringLiteral("71|C|A"));
        // The file has to be on disk before InitMainHotKeys reads it below, hence the explicit
        // save and the block that ends the writer's life.
        ini.SaveAnyWay();
    }
    InitMainHotKeys(HotKeysFile());
    EXPECT_EQ(HotKeysList().Count(), 81);  // registered again, not appended
    EXPECT_EQ(HotKeysList().GetId('R', hkcCtrlAlt), 27);  // 27 is registered before 900
    EXPECT_EQ(HotKeysList().GetKeysStr(27, false), QStringLiteral("CTRL+ALT+R"));
    // The unreadable value left 17 on its default key.
    EXPECT_EQ(HotKeysList().GetId('T', hkcCtrl), 17);
    // 71 is 'G'. With a key of its own, 555 can now be found by key, which the Ctrl+Alt+F it
    // shares with 550 did not allow.
    EXPECT_EQ(HotKeysList().GetId('G', hkcCtrlAlt), 555);
}

TEST_F(HotKeyCommandsFixture, ResultsByIdRange)
{
    TMainCommands& c = *MainCommands();
    // The result tells whether the key was consumed. -1 is what GetId returns for a key without a
    // command, so such a key has to come back as not consumed.
    EXPECT_FALSE(c.MainHotKey(nullptr, -1));
    // Grid and previous-QSO commands without their window, digital without it,
    // mode-window commands without a radio mode class.
    for (int id : {100, 110, 111, 118, 199, 200, 299, 1000, 1003, 1500})
        EXPECT_FALSE(c.MainHotKey(nullptr, id)) << id;
    // Ids without a command, and commands whose window is not open, are consumed.
    for (int id : {14, 15, 20, 42, 300, 999, 1501, 2999, 21, 40, 41, 90, 91, 950, 3000, 3001})
        EXPECT_TRUE(c.MainHotKey(nullptr, id)) << id;
    // None of these calls may bother the user with a message, whether or not the key was consumed.
    EXPECT_TRUE(RecordedMessages().empty());

    // The real grid serves 100..199 when the key came from it.
    ASSERT_TRUE(c.MainHotKey(nullptr, 2));
    ASSERT_NE(GridForm(), nullptr);
    // From here the sender decides. The grid window itself and a control inside it both count as
    // the grid, while the main form does not, even with the grid open.
    EXPECT_TRUE(c.MainHotKey(GridForm(), 111));
    EXPECT_TRUE(c.MainHotKey(GridForm()->GridLog(), 110 - 10));  // a control inside the grid window
    EXPECT_FALSE(c.MainHotKey(Form.get(), 111));                 // the grid open, the key elsewhere

    // The digital window serves 200..299 only as the sender.
    THkcWindow digital;
    digital.Install(HotKeyWindows().Digital);
    // The digital window is open now, but a key without a sender did not come from it and is
    // refused.
    EXPECT_FALSE(c.MainHotKey(nullptr, 200));
    EXPECT_TRUE(c.MainHotKey(&digital.Widget, 200));
    EXPECT_EQ(digital.Ids, QList<int>({200}));
}

TEST_F(HotKeyCommandsFixture, ModeWindowCommandsFollowTheActiveModeClass)
{
    TMainCommands& c = *MainCommands();
    // The upper-sideband CW mode falls into the class "CW", which selects the CW slot for ids from
    // 1000 on.
    RadioInMode(pmCW_U);
    ASSERT_EQ(Trx()->Active().TrxDXCCMode(), QStringLiteral("CW"));
    EXPECT_FALSE(c.MainHotKey(nullptr, 1002));  // CW without the CW window
    THkcWindow cw;
    cw.Install(HotKeyWindows().CW);
    EXPECT_TRUE(c.MainHotKey(nullptr, 1002));
    EXPECT_EQ(cw.Ids, QList<int>({1002}));

    // Phone: true with or without the voice window.
    Trx()->Active().LogDataChange(14200000, 14200000, 14200000, pmSSB_U, pmRx, pmRitOff, pmXitOff, pmSplitOff, pmVfoA, 0,
                                  0, true);
    // The same radio now reports a phone mode. Nothing else is switched: the class is taken from
    // the active radio at the time of the key press.
    ASSERT_EQ(Trx()->Active().TrxDXCCMode(), QStringLiteral("PHONE"));
    EXPECT_TRUE(c.MainHotKey(nullptr, 1001));
    THkcWindow voice;
    voice.Install(HotKeyWindows().Voice);
    EXPECT_TRUE(c.MainHotKey(nullptr, 1001));
    EXPECT_EQ(voice.Ids, QList<int>({1001}));
    // The CW window was still installed during the phone commands, yet it has only the one id from
    // before; the mode class and not the open windows picks the target.
    EXPECT_EQ(cw.Ids.size(), 1);
}

// F1 to F12 are codes 112 to 123, so the number is the code less 111, plus 12 with Ctrl or 24 with
// Alt: F12 with Alt is 12 + 24 = 36. With Ctrl+Alt the Ctrl row wins, so F4 is 4 + 12 = 16. Shift
// changes nothing, and any other code tested gives 0.
TEST(HotKeyCommandsPure, FunctionKeyMacroNumbers)
{
    struct TCase {
        uint16_t Key;
        TShiftState Shift;
        int Macro;
    };
    const TShiftState shift(TShiftStateItem::ssShift);
    for (const TCase& c : {TCase{112, {}, 1}, TCase{123, {}, 12}, TCase{112, hkcCtrl, 13}, TCase{123, hkcCtrl, 24},
                           TCase{112, hkcAlt, 25}, TCase{123, hkcAlt, 36}, TCase{115, hkcCtrlAlt, 16},
                           TCase{115, shift, 4}, TCase{111, {}, 0}, TCase{124, {}, 0}, TCase{27, {}, 0}})
        EXPECT_EQ(FunctionKeyMacroNumber(c.Key, c.Shift), c.Macro) << c.Key;
}

// The base address may or may not end in a slash; the result has exactly one slash there either
// way.
TEST(HotKeyCommandsPure, QRZCOMCallPageEncodesTheCall)
{
    EXPECT_EQ(QRZCOMCallPageURL(QStringLiteral("https://www.qrz.com"), QStringLiteral("UA3ABC")),
              QStringLiteral("https://www.qrz.com/db/UA3ABC"));
    // A portable call's "/" and anything reserved stay inside the path segment.
    EXPECT_EQ(QRZCOMCallPageURL(QStringLiteral("https://www.qrz.com/"), QStringLiteral("EA8/DL1ABC")),
              QStringLiteral("https://www.qrz.com/db/EA8%2FDL1ABC"));
    // Left as they are, "?" and "#" would end the path and start a query or a fragment, cutting
    // the call short.
    EXPECT_EQ(QRZCOMCallPageURL(QStringLiteral("https://www.qrz.com"), QStringLiteral("K1A?x=1#y")),
              QStringLiteral("https://www.qrz.com/db/K1A%3Fx%3D1%23y"));
}

TEST_F(HotKeyCommandsFixture, FunctionKeysGoToClusterTelnetContestOrModeWindow)
{
    RadioInMode(pmCW_U);
    THkcWindow cw, digital;
    cw.Install(HotKeyWindows().CW);
    digital.Install(HotKeyWindows().Digital);
    // CW: the key goes to the CW window's key-down.
    uint16_t key = 114;  // F3
    // The digital window is open as well, but the radio is in CW, so only the CW window gets F3.
    MainCommands()->FormKeyDown(Form.get(), key, hkcCtrl);
    EXPECT_EQ(cw.Keys, QList<uint16_t>({114}));
    EXPECT_TRUE(digital.Keys.isEmpty());

    // The cluster window active on its second telnet page takes it first.
    int page = 2;
    QStringList pressed;
    // The lambda reads the variable by reference, so changing it later in the test switches the
    // cluster's page without setting the slot again.
    HotKeyWindows().ClusterActiveTelnetPage = [&] { return page; };
    HotKeyWindows().ClusterPressTelnetMacro = [&](const QString& name) { pressed << name; };
    key = 116;  // F5
    SendFunctionalKeyToForm(nullptr, key, {});
    page = 1;
    key = 123;
    SendFunctionalKeyToForm(nullptr, key, hkcAlt);
    // The button number is the plain function key, 116 - 111 = 5, and the second page adds "_2".
    // The Alt held with F12 is ignored: the button is 12 and not macro 36.
    EXPECT_EQ(pressed, QStringList({"Button5_2", "Button12"}));

    // On a non-telnet page the contest window gets the button and the key is used up.
    page = 0;
    THkcWindow contest;
    contest.Install(HotKeyWindows().Contest);
    QList<int> buttons;
    HotKeyWindows().ContestFButtonClick = [&](int n) { buttons << n; };
    key = 113;
    SendFunctionalKeyToForm(nullptr, key, hkcCtrl);
    // The contest window also gets the bare key number: Ctrl+F2 is button 2 and not 14.
    EXPECT_EQ(buttons, QList<int>({2}));
    EXPECT_EQ(key, 0);
    // Only the first F3 reached the CW window; neither the telnet keys nor the contest key went on
    // to it.
    EXPECT_EQ(cw.Keys.size(), 1);
}

TEST_F(HotKeyCommandsFixture, FunctionKeyInTheCWWindowOutsideCWWarns)
{
    RadioInMode(pmSSB_U, 14200000);
    THkcWindow voice;
    voice.Install(HotKeyWindows().Voice);
    QWidget cwWindow;
    // A plain widget is enough as the sender, because the router knows the CW window by its object
    // name.
    cwWindow.setObjectName(QStringLiteral("CWForm"));
    uint16_t key = 112;
    SendFunctionalKeyToForm(&cwWindow, key, {});
    ASSERT_EQ(RecordedMessages().size(), 1);
    EXPECT_TRUE(RecordedMessages().front().Text.endsWith(QStringLiteral("Mode is not CW!")));
    EXPECT_EQ(RecordedMessages().front().Caption, QStringLiteral("Warning!"));
    // The warning does not swallow the key: F1 still goes on to the window of the radio's actual
    // mode, here voice.
    EXPECT_EQ(voice.Keys, QList<uint16_t>({112}));
}

TEST_F(HotKeyCommandsFixture, EscWithShiftDropsPTTWithNoModeWindowOpen)
{
    TTrxData& active = RadioInMode(pmCW_U);
    QList<bool> pttLine;
    OpenOwnPTTLine(active, pttLine);

    uint16_t key = 27;
    MainCommands()->FormKeyDown(Form.get(), key, {});
    EXPECT_TRUE(pttLine.isEmpty());  // without Shift nothing is keyed
    // The key is passed by reference and a handler may set it to 0, so it is set again before each
    // press.
    key = 27;
    MainCommands()->FormKeyDown(Form.get(), key, TShiftState(TShiftStateItem::ssShift));
    // Exactly one "off" is expected: Shift+Esc drops the line and does not toggle it.
    EXPECT_EQ(pttLine, QList<bool>({false}));

    // With the CW window open it also gets the key.
    THkcWindow cw;
    cw.Install(HotKeyWindows().CW);
    key = 27;
    MainCommands()->FormKeyDown(Form.get(), key, {});
    EXPECT_EQ(cw.Keys, QList<uint16_t>({27}));
}

TEST_F(HotKeyCommandsFixture, SendSpotCommandsSelectTheirChoiceAndCWActivationSwitchesFocus)
{
    QList<int> choices;
    HotKeyWindows().SendSpotSetSendVia = [&](int choice) { choices << choice; };
    for (int id : {80, 81, 82, 83})
        EXPECT_TRUE(MainCommands()->MainHotKey(nullptr, id));
    // The choice is the id less 80, so ids 80 to 83 give 0 to 3.
    EXPECT_EQ(choices, QList<int>({0, 1, 2, 3}));

    // 950 without the CW window does nothing; with it, the window shows and sending starts.
    bool txOn = false;
    THkcWindow cw;
    // SetTxOn is filled in while the slot has no window yet. The first 950 therefore shows that
    // the missing window alone holds the sending back.
    HotKeyWindows().CW.SetTxOn = [&](bool on) { txOn = on; };
    EXPECT_TRUE(MainCommands()->MainHotKey(nullptr, 950));
    EXPECT_FALSE(txOn);
    cw.Install(HotKeyWindows().CW);
    EXPECT_TRUE(MainCommands()->MainHotKey(nullptr, 950));
    EXPECT_TRUE(cw.Widget.isVisible());
    EXPECT_TRUE(txOn);
    // With AutoSend ticked the sending is left alone.
    txOn = false;
    HotKeyWindows().CW.AutoSend = [] { return true; };
    MainCommands()->MainHotKey(nullptr, 950);
    EXPECT_FALSE(txOn);
}

TEST_F(HotKeyCommandsFixture, MaintenanceAndSpotCommandsGoToTheirSlots)
{
    QList<int> ids;
    HotKeyWindows().LogMaintenanceCommand = [&](int id) { ids << id; };
    // One slot serves all of these commands and receives the id unchanged, so it can tell them
    // apart.
    for (int id : {11, 16, 19, 25, 26, 27})
        EXPECT_TRUE(MainCommands()->MainHotKey(nullptr, id));
    EXPECT_EQ(ids, QList<int>({11, 16, 19, 25, 26, 27}));

    // Up and down spot: only with the entry window and the spot server; the
    // spot found is inserted with a retune.
    RadioInMode(pmCW_U);
    QStringList inserted;
    bool lastUp = false;
    HotKeyWindows().SpotServerExists = [] { return true; };
    // This search stands in for the spot server. Upward it finds a spot 1000 Hz above the given
    // frequency and fills the output arguments; downward it reports none and leaves them alone.
    HotKeyWindows().NextSpot = [&](uint64_t freq, bool up, bool, QString& call, QString& comment, uint64_t& spotFreq,
                                   QString& mode) {
        lastUp = up;
        if (!up)
            return false;  // nothing below
        call = QStringLiteral("DL1ABC");
        comment = QStringLiteral("tnx");
        spotFreq = freq + 1000;
        mode = QStringLiteral("CW");
        return true;
    };
    HotKeyWindows().InsertSpot = [&](const QString& call, const QString&, uint64_t freq, const QString&, bool goToFreq) {
        inserted << call + u'@' + QString::number(freq) + (goToFreq ? QStringLiteral("+go") : QString());
    };
    MainCommands()->MainHotKey(nullptr, 90);
    EXPECT_TRUE(inserted.isEmpty());  // no QSO entry window
    // Command 1 opens the QSO entry window, which both spot commands need.
    MainCommands()->MainHotKey(nullptr, 1);
    MainCommands()->MainHotKey(nullptr, 90);
    MainCommands()->MainHotKey(nullptr, 91);
    // The last search asked downward, so command 91 did reach the slot although it inserted
    // nothing.
    EXPECT_FALSE(lastUp);
    // The search starts from the radio's 14025000 Hz, so the spot found is at 14026000. There is a
    // single entry, because the failed downward search must not insert.
    EXPECT_EQ(inserted, QStringList({"DL1ABC@14026000+go"}));
}

// A log menu command that fails shows the failure; nothing is thrown into Qt.
TEST_F(HotKeyCommandsFixture, FailingLogMenuCommandIsShownNotThrown)
{
    ASSERT_TRUE(WriteTestFile(Form->DataFolder() + "Labels/Log_form.lxq", "form"));
    // The fixture does not reset the label hooks, so a local object does it. Its destructor also
    // runs when an ASSERT leaves the test early.
    struct TLabelHooksBack {
        ~TLabelHooksBack() { LabelHooks() = TLabelHooks(); }
    } back;
    // The exception is raised inside the menu action's own work, so it has to be caught between
    // here and the trigger() call below and turned into a message.
    LabelHooks().SelectAndExport = [](const QString&) -> bool { throw EZrException(QStringLiteral("disk gone")); };
    QAction* print = MainMenu()->Item("PrintLogMenu");
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->isEnabled());
    ClearRecordedMessages();
    EXPECT_NO_THROW(print->trigger());
    const std::vector<TRecordedMsg> shown = RecordedMessages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].Text.contains("disk gone")) << shown[0].Text.toStdString();
    EXPECT_EQ(shown[0].Caption, "Error!");
}

// --- The setup window --------------------------------------------------------------

TEST(HotKeysSetupChoices, OrderPaddingAndBusyMarks)
{
    THotKeysList list;
    list.Add(1, '1', nullptr, QStringLiteral("One"), hkcCtrl);
    list.Add(2, 33, nullptr, QStringLiteral("Two"), hkcAlt);
    // Key code 0 means that the command has no key, so this entry must not mark any choice as
    // busy.
    list.Add(3, 0, nullptr, QStringLiteral("None set"));
    const QStringList choices = HotKeyChoices(list);
    // None, 30 digits, 78 letters, 11 named keys and 15 pad keys each four ways.
    ASSERT_EQ(choices.size(), 1 + 30 + 78 + 44 + 60);
    EXPECT_EQ(choices[0], QStringLiteral("None"));
    EXPECT_EQ(choices[1], QStringLiteral("CTRL+0").leftJustified(26));
    // The key text is padded to 20 characters and "(busy)" fills the rest, so marked and unmarked
    // choices are both 26 wide.
    EXPECT_EQ(choices[2], QStringLiteral("CTRL+1              (busy)"));
    EXPECT_EQ(choices[11], QStringLiteral("ALT+0").leftJustified(26));
    EXPECT_EQ(choices[21], QStringLiteral("CTRL+ALT+0").leftJustified(26));
    EXPECT_EQ(choices[31], QStringLiteral("CTRL+A").leftJustified(26));
    EXPECT_EQ(choices[57], QStringLiteral("ALT+A").leftJustified(26));
    EXPECT_EQ(choices[83], QStringLiteral("CTRL+ALT+A").leftJustified(26));
    EXPECT_EQ(choices[109], QStringLiteral("SPACE").leftJustified(26));
    EXPECT_EQ(choices[119], QStringLiteral("DELETE").leftJustified(26));
    EXPECT_EQ(choices[120], QStringLiteral("CTRL+SPACE").leftJustified(26));
    // The named keys start at 1 + 30 + 78 = 109 in groups of 11: plain from 109, Ctrl from 120,
    // Alt from 131. ALT+PAGEUP is second in its group, hence 132.
    EXPECT_EQ(choices[132], QStringLiteral("ALT+PAGEUP          (busy)"));
    EXPECT_EQ(choices[153], QStringLiteral("NUMPAD0").leftJustified(26));
    EXPECT_EQ(choices.last(), QStringLiteral("CTRL+ALT+NUMPAD/").leftJustified(26));
    // "None" is the one choice without padding, so the width check starts after it.
    for (const QString& c : choices.mid(1))
        EXPECT_EQ(c.size(), 26) << c.toStdString();
}

TEST(HotKeysSetupChoices, SelectionIsByPrefixAndBlank)
{
    THotKeysList list;
    const QStringList choices = HotKeyChoices(list);
    // "CTRL+ALT+0" comes before "CTRL+A" and begins with it: the blank tells them apart.
    EXPECT_EQ(HotKeyChoiceIndex(choices, QStringLiteral("CTRL+A")), 31);
    EXPECT_EQ(HotKeyChoiceIndex(choices, QStringLiteral("CTRL+ALT+0")), 21);
    EXPECT_EQ(HotKeyChoiceIndex(choices, QStringLiteral("ALT+PAGEUP")), 132);
    // No key, a key that is not offered and an unfinished text such as "CTRL+" all fall back to
    // index 0, "None".
    EXPECT_EQ(HotKeyChoiceIndex(choices, QString()), 0);
    EXPECT_EQ(HotKeyChoiceIndex(choices, QStringLiteral("F5")), 0);
    EXPECT_EQ(HotKeyChoiceIndex(choices, QStringLiteral("CTRL+")), 0);
    EXPECT_EQ(HotKeyChoiceKeyText(choices[2]), QStringLiteral("CTRL+1"));
    EXPECT_EQ(HotKeyChoiceKeyText(QStringLiteral("None")), QStringLiteral("None"));
}

TEST_F(HotKeyCommandsFixture, SetupWindowNoneDropsTheBusyMarkAndTheSelectionStays)
{
    ASSERT_NE(MainMenu(), nullptr);
    ASSERT_TRUE(MainMenu()->RunWindowCommand(QStringLiteral("HotKeysHelpMenu"), true));
    auto* form = Form->findChild<THotKeysSetupForm*>(QStringLiteral("HotKeysSetupForm"));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());
    // The window is to delete itself on closing; the guarded pointer turns null then and can be
    // checked without touching the freed object.
    QPointer<THotKeysSetupForm> guard(form);
    ASSERT_EQ(form->HotKeysTable->rowCount(), 81);
    // The first row is Ctrl+1, and the after-scroll shows its choice.
    EXPECT_EQ(form->CurrentRow(), 0);
    EXPECT_EQ(form->HotKeysComboBox->currentText(), QStringLiteral("CTRL+1              (busy)"));

    const int row = 14;  // "Recalc statistic", Ctrl+T
    ASSERT_EQ(form->HotKeysTable->item(row, 0)->text(), QStringLiteral("17"));
    form->SetCurrentRow(row);
    EXPECT_EQ(form->HotKeysComboBox->currentText(), QStringLiteral("CTRL+T              (busy)"));
    // The index is kept because the text of this choice changes once the key is free, while its
    // position stays the same.
    const int ctrlT = form->HotKeysComboBox->currentIndex();
    // Index 0 is "None", so applying it takes the key away from command 17.
    form->HotKeysComboBox->setCurrentIndex(0);
    form->ApplyButtonClick();
    EXPECT_EQ(form->CurrentRow(), row);
    EXPECT_EQ(form->HotKeysTable->item(row, 1)->text(), QString());
    EXPECT_EQ(form->HotKeysComboBox->currentIndex(), 0);
    EXPECT_EQ(form->HotKeysComboBox->itemText(ctrlT), QStringLiteral("CTRL+T").leftJustified(26));
    // No other command has Ctrl+T, so the lookup now finds nothing at all.
    EXPECT_EQ(HotKeysList().GetId('T', hkcCtrl), -1);
    // Saved at once.
    EXPECT_EQ(TZrIniFile(HotKeysFile()).ReadString(QStringLiteral("MainHotKeys"), QStringLiteral("Recalc statistic"), {}),
              QStringLiteral("0|*|*"));

    // Another command may take a key in use; the first registered still wins.
    const int rda = 22;  // "Correct RDA"
    ASSERT_EQ(form->HotKeysTable->item(rda, 0)->text(), QStringLiteral("27"));
    form->SetCurrentRow(rda);
    EXPECT_EQ(form->HotKeysComboBox->currentIndex(), 0);
    // CTRL+Q is busy, held by command 11. It is still found, since the search compares only the
    // key text up to the blank and not the mark.
    form->HotKeysComboBox->setCurrentIndex(HotKeyChoiceIndex(HotKeyChoices(HotKeysList()), QStringLiteral("CTRL+Q")));
    form->ApplyButtonClick();
    EXPECT_EQ(form->CurrentRow(), rda);
    EXPECT_EQ(form->HotKeysTable->item(rda, 1)->text(), QStringLiteral("CTRL+Q"));
    EXPECT_EQ(form->HotKeysComboBox->currentText(), QStringLiteral("CTRL+Q              (busy)"));
    // Both 11 and 27 now hold Ctrl+Q, and 11 was registered earlier. The setup window shows the
    // key for 27 all the same.
    EXPECT_EQ(HotKeysList().GetId('Q', hkcCtrl), 11);

    // A new start reads the saved keys.
    InitMainHotKeys(HotKeysFile());
    // A saved "0|*|*" is a valid value meaning no key, so the default Ctrl+T does not come back as
    // it does for an unreadable value.
    EXPECT_EQ(HotKeysList().GetKeysStr(17, false), QString());
    EXPECT_EQ(HotKeysList().GetKeysStr(27, false), QStringLiteral("CTRL+Q"));

    form->CloseButtonClick();
    // The deletion needs the event loop, so events are processed until the pointer is null or two
    // seconds have passed.
    ProcessEventsUntil([&] { return guard.isNull(); }, 2000);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(HotKeyCommandsFixture, OutsideProgramLinkTakesEscAndTheMacroKeys)
{
    TTrxData& active = RadioInMode(pmCW_U);
    QList<bool> pttLine;
    OpenOwnPTTLine(active, pttLine);
    THkcWindow cw;
    cw.Install(HotKeyWindows().CW);
    QList<int> macros;
    // Kind and macro number are packed into one value, so a single list checks both: Ctrl+F2 is
    // macro 2 + 12 = 14 and is recorded as kind * 100 + 14. Esc arrives as macro 0.
    HotKeyWindows().SendExtProgMacro = [&](uint8_t kind, int macro) { macros << kind * 100 + macro; };
    SetActiveExtProg(std::make_unique<TExtProgData>(epCWType));
    uint16_t key = 27;
    SendFunctionalKeyToForm(nullptr, key, TShiftState(TShiftStateItem::ssShift));
    key = 113;  // Ctrl+F2
    SendFunctionalKeyToForm(nullptr, key, hkcCtrl);
    // The link is freed here because the fixture's teardown does not do it, and while it exists it
    // takes the function keys.
    FreeActiveExtProg();
    EXPECT_EQ(macros, QList<int>({epCWType * 100 + 0, epCWType * 100 + 14}));
    EXPECT_TRUE(pttLine.isEmpty());  // the link has Esc: no PTT drop here
    // The CW window is open and fits the radio's mode, but the link comes first and the keys are
    // not sent to both.
    EXPECT_TRUE(cw.Keys.isEmpty());
}

TEST_F(HotKeyCommandsFixture, KeyboardTuningAndStatisticCommands)
{
    ASSERT_TRUE(Form->Timers);
    // The test compares with the state it finds, so it does not matter whether the timer runs
    // after start-up. Command 13 toggles it, and the second call restores it.
    const bool before = Form->Timers->TrxControlTimer.isActive();
    EXPECT_TRUE(MainCommands()->MainHotKey(nullptr, 13));
    EXPECT_NE(Form->Timers->TrxControlTimer.isActive(), before);
    MainCommands()->MainHotKey(nullptr, 13);
    EXPECT_EQ(Form->Timers->TrxControlTimer.isActive(), before);

    // The answer has to be queued before the command asks its question. "No" keeps the test to the
    // question itself, without a recalculation.
    QueueMsgAnswer(IDNO);
    EXPECT_TRUE(MainCommands()->MainHotKey(nullptr, 17));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages().front().Text.endsWith(QStringLiteral("Recalculate all statistics?")));
    EXPECT_EQ(RecordedMessages().front().Caption, QStringLiteral("Statistic"));
}

TEST_F(HotKeyCommandsFixture, QRZCOMPageOpensWithTheEncodedCallThroughTheDesktopOpener)
{
    // An opener of our own first on the path writes the address it gets.
    const QString bin = FDir.path() + QStringLiteral("/bin");
    const QString out = FDir.path() + QStringLiteral("/opened.txt");
    // The script writes to a ".part" file and then renames it, so the wait below, which only looks
    // for the final name, cannot find a half-written address. arg() fills every %1 and leaves the
    // "%s" to printf.
    ASSERT_TRUE(WriteTestFile(bin + QStringLiteral("/xdg-open"),
                              QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n").arg(out).toUtf8()));
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The test's folder goes in front of the old path, so its xdg-open is found first while the
    // shell's own tools stay reachable.
    qputenv("PATH", bin.toUtf8() + ':' + path);
    CreateActiveCall();
    ASSERT_TRUE(MainCommands()->MainHotKey(nullptr, 1));
    ActiveCall()->SetQSOEntryCall(QStringLiteral("EA8/DL1ABC"));
    ASSERT_EQ(ActiveCall()->Call(), QStringLiteral("EA8/DL1ABC"));
    EXPECT_TRUE(MainCommands()->MainHotKey(nullptr, 60));
    // The opener runs as a separate process, so the test waits for its output file for up to five
    // seconds.
    const bool opened = ProcessEventsUntil([&] { return QFile::exists(out); }, 5000);
    // The path is put back before the assertions that follow, as a failing one leaves the test at
    // once.
    qputenv("PATH", path);
    ASSERT_TRUE(opened);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QRZcomWebBase() + QStringLiteral("/db/EA8%2FDL1ABC"));
}

TEST_F(HotKeyCommandsFixture, RotorTurnsShortAndLongPathAndRXTXToggles)
{
    TTrxData& active = RadioInMode(pmCW_U);
    QList<int> bearings;
    HotKeyWindows().RotorConnected = [] { return true; };
    HotKeyWindows().RotorRotate = [&](const QString& call, int bearing) {
        // The rotor gets this fixed text and not the call typed into the entry window; only the
        // bearing depends on the call.
        EXPECT_EQ(call, QStringLiteral("XXX"));
        bearings << bearing;
    };
    CreateActiveCall();
    MainCommands()->MainHotKey(nullptr, 40);
    EXPECT_TRUE(bearings.isEmpty());  // no call in the entry window
    ASSERT_TRUE(MainCommands()->MainHotKey(nullptr, 1));
    ActiveCall()->SetQSOEntryCall(QStringLiteral("JA1ABC"));
    // The home position is set explicitly, since the azimuth is reckoned from it. It is shared
    // data and is reset after the check.
    MyData().HomeCoordinate = TCoordinate{55.75, 37.62};
    const TCountryData country = ActiveCall()->CountryData();
    // Country data still at zero would make the expected bearing meaningless.
    ASSERT_NE(country.Lat, 0.0);
    const double shortPath = GetAzimuth(55.75, 37.62, country.Lat, country.Lon);
    MainCommands()->MainHotKey(nullptr, 40);
    MainCommands()->MainHotKey(nullptr, 41);
    // The expected values come from the same locator functions, rounded to whole degrees: command
    // 40 turns the short path and command 41 the long one.
    EXPECT_EQ(bearings, QList<int>({int(std::lround(shortPath)), int(std::lround(LongPathAzimuth(shortPath)))}));
    MyData().HomeCoordinate = TCoordinate{};

    QList<bool> pttLine;
    OpenOwnPTTLine(active, pttLine);
    MainCommands()->MainHotKey(nullptr, 3001);
    // RadioInMode left the radio receiving, so the first toggle has to switch PTT on.
    EXPECT_EQ(pttLine, QList<bool>({true}));
}
