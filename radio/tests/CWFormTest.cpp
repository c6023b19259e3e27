// The CW window: a macro text's preparation and the Enter/Space steps as
// tables, then the window offscreen on the no-radio radio with the real
// keying ports and CW sender keying into a fake Brantor: a radio command
// before "[TX]", ESC while tuning, the sent part's colour and lock, the
// auto-CQ countdown and F-keys handed to an open contest window.
#include "FakeBrantor.h"
#include "Utils/station/ProgramServices.h"
#include "RadioTestSupport.h"
#include "Utils/settings/CWModeTemplates.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "radio/cw/CWForm.h"
#include "radio/cw/CWMacroText.h"
#include "radio/keying/CWPTTPorts.h"
#include "radio/macros/CatMacro.h"
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// One row is one call of PrepareCWMacroText. The port kind decides how much is resolved
// beforehand: the LPT row comes back untouched, while the TCI and Hamlib rows get the callsign
// filled in and the text cut at the first RX word.
TEST(CWMacroPrepare, ByPortKind)
{
    MyData().SetCallsign("N0CALL");
    struct TCase {
        const char* Name;
        const char* Text;
        bool AutoSend;
        TCWPTTPortType Kind;
        int Style;
        const char* Expected;
        int Flags;
    };
    // In the long TCI row "<<" and ">>" trade places, "[MYCALL]" becomes N0CALL, and style 1 turns
    // the leading zero of 001 into T while 599 stays. " tail" is lost because it follows "[RX]".
    // In the Hamlib rows "[RXSAVE]" and "[RX:CF]" both come out as a plain "[RX]", and what they
    // asked for survives only in the flags.
    const TCase cases[] = {
        {"auto send drops TX and RX", "[TX]CQ TEST[rx]", true, cwpttCOMPort, 0, "CQ TEST", 0},
        {"an empty switch goes, any case", "AB[rx][TX]CD[Tx][Rx]", false, cwpttCOMPort, 0, "ABCD", 0},
        {"Brantor kinds keep the words for the sender", "[TX][MYCALL] {001}[RX]", false, cwpttLPTPort, 1,
         "[TX][MYCALL] {001}[RX]", 0},
        {"TCI swaps, expands, cuts and drops TX", "[TX]<<TEST>> [MYCALL] {599 001}[RX] tail", false, cwpttTCI, 1,
         ">>TEST<< N0CALL 599 T01", 0},
        {"Hamlib keeps up to the first RX", "[TX]CQ [MYCALL][RXSAVE] after[RX]", false, cwpttHamlib, 0,
         "[TX]CQ N0CALL[RX]", cwAfterRXSave},
        {"RX flags with a colon", "[TX]TU[RX:CF]", false, cwpttHamlib, 0, "[TX]TU[RX]",
         cwAfterRXClear | cwAfterRXFocus},
        {"RXANDCLEAR sets clear", "QRZ[RXANDCLEAR]", false, cwpttTCI, 0, "QRZ", cwAfterRXClear},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Reset for each row, so that flags left by one text cannot make the next row pass or
        // fail.
        int flags = 0;
        EXPECT_EQ(PrepareCWMacroText(QString::fromLatin1(c.Text), c.AutoSend, c.Kind, c.Style, flags),
                  QString::fromLatin1(c.Expected));
        EXPECT_EQ(flags, c.Flags);
    }
}

// CWSendModeStep decides from its input alone, without a window: it names the template to send,
// the actions to take and the state to go to. That lets the whole key logic be checked as a table.
TEST(CWSendMode, EnterSpaceTable)
{
    struct TCase {
        const char* Name;
        int Mode;
        TCWSendModeKey Key;
        bool Ctrl, Alt, Shift, HasCall;
        // In the CQ rows 0 is the start of a contact, 1 means the CQ has been called, and 2 means
        // the exchange has been sent and the other station's number is awaited.
        int State;
        bool Number;
        const char* Key2;  // template key, "" none
        unsigned Actions;
        int NewState;
        const char* SaveKey;
        // Set in the DXpedition TU row, where Actions is 0: the contact is not stored at the key
        // press but left until after the RX.
        bool SaveAfter;
    };
    // A CQ contact runs through the rows like this: Enter in state 0 without a call sends MYCALL
    // and gives 1, Enter with a call sends NR and gives 2, and Enter with a received number sends
    // TU, stores and returns to 0. Without a number it sends AGN and stays at 2. Shift in state 2
    // also asks again, even though a number is there.
    const TCase cases[] = {
        {"CQ: first call of a run", cwmContestCQ, cwkEnter, false, false, false, false, 0, false, "MYCALL", 0, 1, "", false},
        {"CQ: call again", cwmContestCQ, cwkEnter, false, false, false, false, 1, false, "CQ_AND_MYCALL", 0, 1, "", false},
        {"CQ: Ctrl stores", cwmContestCQ, cwkEnter, true, false, false, true, 2, true, "", cwaStoreContest, 0, "", false},
        {"CQ: number sent", cwmContestCQ, cwkEnter, false, false, false, true, 1, false, "NR", cwaFocusNumber, 2, "", false},
        {"CQ: received, stored, TU", cwmContestCQ, cwkEnter, false, false, false, true, 2, true, "TU", cwaStoreContest, 0, "",
         false},
        {"CQ: nothing received, AGN", cwmContestCQ, cwkEnter, false, false, false, true, 2, false, "AGN", 0, 2, "", false},
        {"CQ: Shift alone asks again", cwmContestCQ, cwkEnter, false, false, true, true, 2, true, "AGN", 0, 2, "", false},
        {"CQ: Space with a call", cwmContestCQ, cwkSpace, false, false, false, true, 0, false, "CALL", cwaFocusCallAfter, 2, "",
         false},
        {"CQ: Space without", cwmContestCQ, cwkSpace, false, false, false, false, 1, false, "CQ_AND_MYCALL", cwaFocusCallAfter,
         1, "", false},
        {"DXpedition: TU stores after RX", cwmDXpedition, cwkEnter, false, false, false, true, 2, false, "TU", 0, 0, "", true},
        {"DXpedition: report", cwmDXpedition, cwkEnter, false, false, false, true, 0, false, "RSTS", 0, 2, "", false},
        {"DXpedition: Ctrl saves", cwmDXpedition, cwkEnter, true, false, false, true, 2, false, "", cwaStoreQSOEntry, 0, "",
         false},
        {"DXpedition: Space, no call", cwmDXpedition, cwkSpace, false, false, false, false, 0, false, "CQ_AND_MYCALL",
         cwaFocusCallAfter, 1, "", false},
        {"S&P: Enter", cwmContestSP, cwkEnter, false, false, false, true, 0, false, "QSL", cwaFocusCallAfter, 0,
         "SAVEAFTERENTER", false},
        {"S&P: Alt+Enter", cwmContestSP, cwkEnter, false, true, false, true, 0, false, "QSL_ALT", cwaFocusCallAfter, 0,
         "SAVEAFTERENTER_ALT", false},
        {"S&P: Ctrl+Space", cwmContestSP, cwkSpace, true, false, false, true, 0, false, "MYCALL_2", cwaFocusNumberOrCall, 0,
         "", false},
        {"hunter: Ctrl+Enter saves", cwmDXHunter, cwkEnter, true, false, false, true, 0, false, "", cwaStoreQSOEntry | cwaFocusCallAfter,
         0, "", false},
        {"hunter: Ctrl+Space", cwmDXHunter, cwkSpace, true, false, false, false, 0, false, "DE_MYCALL", cwaFocusEntryCall, 0, "",
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCWSendModeInput in;
        in.Mode = c.Mode;
        in.Key = c.Key;
        in.Ctrl = c.Ctrl;
        in.Alt = c.Alt;
        in.Shift = c.Shift;
        in.HasCall = c.HasCall;
        in.State = c.State;
        in.ReceivedNumber = c.Number;
        // The rows all run with the contest window visible, so they say nothing about the hidden
        // case.
        in.ContestVisible = true;
        const TCWSendModeStep s = CWSendModeStep(in);
        EXPECT_TRUE(s.Acted);
        EXPECT_EQ(s.Key, QString::fromLatin1(c.Key2));
        EXPECT_EQ(s.Actions, c.Actions);
        EXPECT_EQ(s.NewState, c.NewState);
        EXPECT_EQ(s.SaveKey, QString::fromLatin1(c.SaveKey));
        EXPECT_EQ(s.SaveAfterRX, c.SaveAfter);
        // A template key must also exist in the section the step names, with a default text. A
        // misspelt key would otherwise pass the comparison above and leave nothing to send. Rows
        // that just store have no key and are skipped.
        if (!s.Key.isEmpty()) {
            EXPECT_FALSE(CWModeTemplateDefault(s.Section, s.Key).isEmpty()) << s.Section.toStdString();
        }
    }
    // Input left at its defaults must not be acted on.
    TCWSendModeInput none;
    EXPECT_FALSE(CWSendModeStep(none).Acted);
    // The one table's CQ-mode Space sends the exchange.
    EXPECT_EQ(CWModeTemplateDefault("ContestCQMode", "CALL"), "[TX][CALL] {<<<[RSTS]>>> [NRSEND]}[RX]");
}

// Puts a real form, radio pair and sender on top of a fake Brantor. Much of the wiring is
// process-wide hooks that capture this fixture or point into it, so whatever SetUp installs has to
// be taken back in TearDown.
struct CWWindow : ::testing::Test {
    TRadioTestEnv Env;
    std::unique_ptr<TZrIniFile> Macros;
    TFakeBrantor Brantor;
    TTrx Pair;
    std::unique_ptr<TCWForm> Form;
    uint64_t FreqAtKeying = 0;
    int Starts = 0;

    void SetUp() override
    {
        MyData().SetCallsign("N0CALL");
        Macros = std::make_unique<TZrIniFile>(Env.IniFolder() + "CWMachine.ini");
        Macros->WriteInteger("CWForm", "TXDelay_Value", 0);
        CatMacroHooks().CWMacrosFile = [this] { return Macros.get(); };
        InstallKeyingPorts(&Brantor);
        // The present hook is copied before it is replaced. Calling RadioHooks().StartTXThread
        // inside the wrapper would call the wrapper itself without end. Installing the ports after
        // this point could replace the wrapper, and Starts would then stay 0.
        auto start = RadioHooks().StartTXThread;
        RadioHooks().StartTXThread = [this, start](TTrxData& trx) {
            // Read before the real start runs, so it is the frequency at the moment transmission
            // is requested and not one set later.
            FreqAtKeying = trx.TrxFreqTx();
            ++Starts;
            start(trx);
        };
        SetTrx(&Pair);
        Pair.Active().OpenRadio(catNoRadio);
        TRadioSnapshot s;
        s.Freq = s.FreqA = s.FreqB = 14010000;
        s.ModeTrx = pmCW_U;
        // There is no rig to report its state, so the snapshot is fed in by hand. The 14010000 Hz
        // is the starting point that the retune test moves away from.
        Pair.Active().LogDataChange(s, false);
        Form = std::make_unique<TCWForm>(nullptr, Env.ViewIni.get());
        Form->show();
    }
    void TearDown() override
    {
        // The order matters: sending is stopped while the form still exists, the form goes before
        // the radio it uses, and the hooks are cleared last.
        Form->EscClick(false);
        Form.reset();
        Pair.Active().CloseRadio();
        SetTrx(nullptr);
        RadioHooks() = TRadioHooks();
        CatMacroHooks() = TCatMacroHooks();
        CWFormHooks() = TCWFormHooks();
        ProgramServices() = TProgramServices();
    }
    // Keying happens on the sender's side while events run here, so the text is polled. The result
    // is false if it does not turn up before the wait ends.
    bool KeyedContains(const QString& text)
    {
        return ProcessEventsUntil([&] { return Brantor.KeyedNow().contains(text); });
    }
    // sendEvent delivers the key synchronously, so its effect can be checked right after the call.
    // A text edit inserts the event's text and not its key code, which is why a typed letter needs
    // the last argument.
    void Key(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(to, &press);
    }
};

TEST_F(CWWindow, RadioCommandBeforeTxRetunesFirstThenKeys)
{
    Form->SendText("[SETFREQ:14025][TX]CQ TEST[RX]");
    ASSERT_TRUE(KeyedContains("CQ TEST"));
    EXPECT_EQ(Starts, 1);
    // 14025 in the command is kHz and the radio counts in Hz. Had keying started before the
    // retune, the value caught in the wrapper would still be 14010000.
    EXPECT_EQ(FreqAtKeying, 14025000u);
    // The "[RX]" ends it: the sender stops and the window is back to receive.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !CWSenderThread(1) && !Form->GetTxOn(); }));
    EXPECT_EQ(Form->TXButton->text(), "TX");
}

TEST_F(CWWindow, AutoSendTypesTheTextAndStopsWhenUsedUp)
{
    Form->AutoSendMenu->setChecked(true);
    Form->SendText("[TX]TEST[RX]");
    // With auto send on, the control words are taken out before the text reaches the window. No
    // "[RX]" is left to end the transmission, so the sender has to stop when the text is used up.
    EXPECT_EQ(Form->TxText(), "TEST");
    ASSERT_TRUE(KeyedContains("TEST"));
    EXPECT_TRUE(ProcessEventsUntil([&] { return !CWSenderThread(1) && !Form->GetTxOn(); }));
    EXPECT_FALSE(Brantor.KeyedNow().contains("[RX]"));
}

TEST_F(CWWindow, EscWhileTuningOnlyEndsTheTune)
{
    Form->SetTxWindowText("QRL?", 2);
    Form->StartAutoCQ();
    // Tuning starts with text in the window and auto CQ running, so the first ESC has several
    // things it could end and must pick the tune alone.
    Pair.Active().SetTune(true);
    ASSERT_TRUE(Pair.Active().Tune());
    const QString before = Form->TxText();
    Form->EscClick(true);
    EXPECT_FALSE(Pair.Active().Tune());
    EXPECT_EQ(Form->TxText(), before);
    EXPECT_TRUE(Form->AutoCQ());
    // The next ESC clears, stops auto CQ and transmits nothing more.
    Form->EscClick(true);
    EXPECT_TRUE(Form->TxText().isEmpty());
    EXPECT_FALSE(Form->AutoCQ());
    EXPECT_EQ(Form->windowTitle(), "CW");
    EXPECT_FALSE(Form->GetTxOn());
}

TEST_F(CWWindow, SentPartIsSilverAndReadOnly)
{
    // The large window and font keep the line visible, since grab() sees just what the viewport
    // shows, and give enough pixels for the comparison.
    Form->resize(520, 260);
    QFont big = Form->TxWindow->font();
    big.setPointSize(20);
    Form->TxWindow->setFont(big);
    Form->SetTxWindowText("MMMMMMMM WWWWWWWW", 2);
    QApplication::processEvents();
    // Dark pixels of the text: the silver part has none.
    auto darkPixels = [&] {
        // Black text falls below the limit of 100, while silver, at 192, stays above it, so the
        // count covers the unsent letters.
        const QImage image = Form->TxWindow->viewport()->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qGray(image.pixel(x, y)) < 100;
        return n;
    };
    const int allDark = darkPixels();
    ASSERT_GT(allDark, 0);
    // Marks the eight M as sent and leaves the eight W dark. About half of the dark pixels should
    // remain; the limit of three quarters allows for the different shapes of the letters.
    Form->SetTxPosition(8);
    QApplication::processEvents();
    const int halfDark = darkPixels();
    EXPECT_GT(halfDark, 0);
    EXPECT_LT(halfDark, allDark * 3 / 4);
    QTextCursor c(Form->TxWindow->document());
    // charFormat() describes the character before the cursor, so position 3 looks at the third M,
    // and position 12 further down at index 11, one of the W.
    c.setPosition(3);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(192, 192, 192));
    c.setPosition(12);
    EXPECT_NE(c.charFormat().foreground().color(), QColor(192, 192, 192));

    // Deleting or typing inside the sent part changes nothing of it.
    QTextCursor caret = Form->TxWindow->textCursor();
    // From position 4 Backspace would remove index 3 and Delete index 4, both inside the sent
    // eight.
    caret.setPosition(4);
    Form->TxWindow->setTextCursor(caret);
    Key(Form->TxWindow, Qt::Key_Backspace);
    Key(Form->TxWindow, Qt::Key_Delete);
    EXPECT_EQ(Form->TxText(), "MMMMMMMM WWWWWWWW");
    Key(Form->TxWindow, Qt::Key_X, Qt::NoModifier, "X");
    EXPECT_TRUE(Form->TxText().startsWith("MMMMMMMM"));
    // The 17 characters plus the X. The letter is accepted, but together with the check above it
    // this shows that it did not land among the sent ones.
    EXPECT_EQ(Form->TxText().size(), 18);
    EXPECT_TRUE(Form->TxText().contains('X'));
    // Moving back gives the normal colour again; 0 clears.
    Form->SetTxPosition(2);
    // This looks at index 4, which was sent while the position was 8 and is unsent again at 2.
    c.setPosition(5);
    EXPECT_NE(c.charFormat().foreground().color(), QColor(192, 192, 192));
    Form->SetTxPosition(0);
    EXPECT_TRUE(Form->TxText().isEmpty());
    EXPECT_TRUE(Form->TxWindow->toPlainText().isEmpty());
}

TEST_F(CWWindow, AutoCQCountsDownFromTheEndOfEachCall)
{
    // An interval of 3 takes three ticks: the first shows 2, the second shows 1, and the third
    // sends the call again and removes the number from the title.
    Macros->WriteInteger("CWMacros", "AutoCQInt", 3);
    Macros->WriteString("CWMacros", "AutoCQ", "[TX]CQ DE [MYCALL][RXANDCLEAR]");
    Form->StartAutoCQ();
    EXPECT_EQ(Form->windowTitle(), "CW (AutoCQ)");
    ASSERT_TRUE(KeyedContains("CQ DE N0CALL"));
    // After the call the pause starts: the timer runs again.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->AutoCQTimer->isActive(); }));
    EXPECT_TRUE(Form->TxText().isEmpty());  // RXANDCLEAR cleared it
    Form->AutoCQTimer->stop();              // the test drives the ticks
    Form->AutoCQTimerTick();
    EXPECT_EQ(Form->windowTitle(), "CW (AutoCQ 2)");
    Form->AutoCQTimerTick();
    EXPECT_EQ(Form->windowTitle(), "CW (AutoCQ 1)");
    // Two ticks have passed and the pause is not over, so the first call is still the only one.
    EXPECT_EQ(Brantor.KeyedNow().count("CQ DE N0CALL"), 1);
    Form->AutoCQTimerTick();
    EXPECT_EQ(Form->windowTitle(), "CW (AutoCQ)");
    EXPECT_TRUE(ProcessEventsUntil([&] { return Brantor.KeyedNow().count("CQ DE N0CALL") == 2; }));
    // A macro button stops it.
    Form->FButtonClick(1, 0);
    EXPECT_FALSE(Form->AutoCQ());
    EXPECT_EQ(Form->windowTitle(), "CW");
}

TEST_F(CWWindow, FKeysGoToAnOpenContestWindow)
{
    Macros->WriteString("CWMacros", "F3", "[TX]5NN[RX]");
    std::vector<uint16_t> contestKeys;
    CWFormHooks().ContestWindowExists = [] { return true; };
    ProgramServices().ContestKeyDown = [&](uint16_t& key, TShiftState) { contestKeys.push_back(key); };
    Key(Form.get(), Qt::Key_F3);
    ASSERT_EQ(contestKeys.size(), 1u);
    // 0x72 is the Windows virtual-key code of F3. The contest window is handed this translated
    // code and not Qt::Key_F3.
    EXPECT_EQ(contestKeys[0], 0x72);
    EXPECT_EQ(Starts, 0);
    // Without a contest window the window sends its own F3.
    CWFormHooks().ContestWindowExists = {};
    Key(Form->TxWindow, Qt::Key_F3);
    EXPECT_TRUE(KeyedContains("5NN"));
}

// Goes through the real window with the steps the table above lists: the exchange, then AGN while
// no number has been received, then the store.
TEST_F(CWWindow, ContestCQEnterAfterTheExchangeAsksAgain)
{
    QString number;
    int numberFocus = 0, stores = 0;
    TCWFormHooks& h = CWFormHooks();
    // One answer for three questions: a contest window is open, it uses Enter and Space, and it is
    // running CQ. Together they select the contest CQ mode.
    h.ContestWindowExists = h.ContestUseEnterSpace = h.ContestRunsCQ = [] { return true; };
    h.ContestCall = [] { return QStringLiteral("DL1ABC"); };
    // Captures number by reference, so filling the variable in later acts like the operator
    // entering the received number.
    h.ContestReceivedNumber = [&] { return number; };
    h.FocusContestNumber = [&](bool) { ++numberFocus; };
    CatMacroHooks().ContestSave = [&] { ++stores; };
    Macros->WriteString("ContestCQMode", "NR", "[TX]5NN 001[RX]");
    uint16_t key = 0;
    // The state is static and outlives the form, so one left behind by an earlier test must be
    // cleared before the first Enter.
    Form->SendCWMode(key, {});  // starts over
    key = 0x0D;
    Form->SendCWMode(key, {});
    // SendCWMode sets the key to 0 to mark it as used, so 0x0D has to be put back before each
    // further call.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(TCWForm::CWModeState(), 2);
    EXPECT_EQ(numberFocus, 1);
    ASSERT_TRUE(KeyedContains("5NN 001"));
    // The next Enter waits until the sender has gone, so that AGN goes out as a transmission of
    // its own.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !CWSenderThread(1); }));
    key = 0x0D;
    Form->SendCWMode(key, {});
    EXPECT_EQ(TCWForm::CWModeState(), 2);
    EXPECT_TRUE(KeyedContains("AGN"));
    EXPECT_EQ(stores, 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !CWSenderThread(1); }));
    number = "123";
    key = 0x0D;
    Form->SendCWMode(key, {});
    // The store comes with the Enter that finds a number, and the state returns to 0 for the next
    // contact.
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(TCWForm::CWModeState(), 0);
}

}  // namespace
