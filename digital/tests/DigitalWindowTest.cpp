// The digital-mode window over a fake engine: engine switch and failed
// start, the mode handed to both radios, dispatch, the transmit stream and
// its after-receive bits, the receive window.
#include "DigitalWindowSupport.h"
#include "digital/window/DigitalStatusBar.h"
#include "digital/macros/DigitalText.h"
#include "controls/EditZr.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/macros/CatMacro.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_String.h"
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace {
using DigitalWindow = TDigitalWindowFixture;

// The fixture's fake engine answers here: the log's defaults supply the carrier 1500 and the modes
// PSK and PSK31, so the values expected in the radios and in panel 5 come from TFakeEngineLog and
// must change with it.
TEST_F(DigitalWindow, ShowingStartsTheEngineAndHandsItsModeToBothRadios)
{
    TDigitalForm& w = Open();
    EXPECT_TRUE(w.isWindow());
    EXPECT_GE(w.width(), 600);
    EXPECT_GE(w.height(), 400);
    ASSERT_TRUE(w.ActiveDigital());
    EXPECT_EQ(w.EngineType, etFldigi);
    EXPECT_EQ(Engine.Calls, QStringList({"Start"}));
    EXPECT_TRUE(w.RXTimer->isActive());
    EXPECT_TRUE(w.ClockTimer->isActive());
    EXPECT_EQ(Radio().CarrierFreq(), 1500u);
    EXPECT_EQ(w.StatusBar->PanelText(5), QStringLiteral("1500Hz"));
    // Both radios of the pair are checked, because the mode has to reach the second one as well as
    // the one returned by the default Radio().
    for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(Radio(r).ModeNameDigitalWindow, QStringLiteral("PSK"));
        EXPECT_EQ(Radio(r).SubModeNameDigitalWindow, QStringLiteral("PSK31"));
        EXPECT_EQ(Radio(r).ModeTrxDigitalWindow, pmSSB_U);
    }
    EXPECT_TRUE(Radio().IsDigWinActive());
    // The displayed receive frequency stays where it was; the caption follows it.
    EXPECT_EQ(Radio().TrxFreqRx(), 14070150u);
    // The caption is refreshed by a direct call. 14070150 Hz is 14070.15 kHz, which the title
    // shows with one decimal as 14070.2.
    w.RxFreqChangeProc();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("DigitalZr / Rx freq: 14070.2 kHz"));
    EXPECT_EQ(w.StatusBar->PanelText(10), QStringLiteral("Active"));
    EXPECT_EQ(w.ActiveButton->text(), QStringLiteral("Active"));

    // Off: engine stopped, carrier 0, the radios' digital mode cleared.
    w.SetActiveDigital(false);
    // The log has not been cleared since Open, so it still begins with the first Start. An
    // additional restart in between would show up here.
    EXPECT_EQ(Engine.Calls, QStringList({"Start", "Stop"}));
    EXPECT_EQ(w.Engine(), nullptr);
    EXPECT_EQ(w.EngineType, etNill);
    EXPECT_FALSE(w.RXTimer->isActive());
    EXPECT_EQ(Radio().CarrierFreq(), 0u);
    for (int r = 1; r <= 2; ++r) {
        EXPECT_TRUE(Radio(r).ModeNameDigitalWindow.isEmpty());
        EXPECT_EQ(Radio(r).ModeTrxDigitalWindow, pmNone);
    }
    EXPECT_EQ(w.StatusBar->PanelText(10), QStringLiteral("not Active"));
    EXPECT_EQ(Radio().TrxFreqRx(), 14070150u);
}

// Each row fails at a different place: the factory returns no engine, the engine's Start returns
// false with its own reason, or the number is unknown. All of them must end in the same inactive
// state and differ only in the notice.
TEST_F(DigitalWindow, AFailedStartLeavesNoEngineNoModeAndTheReasonInTheStatusBar)
{
    struct TCase {
        bool Built, Fails;
        int EngineNumber;
        const char* Why;
    };
    // In the third row the fake factory would build a working engine for any type, so the refusal
    // of 7 has to come from the window itself.
    const TCase cases[] = {
        {false, false, etMMVari, "The MMVARI engine is not available in this version!"},
        {true, true, etFldigi, "modem not found"},
        {true, false, 7, "Digital engine 7 is unknown!"},
    };
    for (const TCase& c : cases) {
        EngineBuilt = c.Built;
        Engine.StartFails = c.Fails;
        Engine.Calls.clear();
        View->WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalEngine"), c.EngineNumber);
        // A stale non-zero carrier is planted first. Without it the later check for 0 would also
        // pass if a failed start never reset the carrier.
        Radio().SetCarrierFreq(700);
        TDigitalForm& w = Open();
        EXPECT_FALSE(w.ActiveDigital()) << c.Why;
        EXPECT_EQ(w.Engine(), nullptr);
        EXPECT_EQ(w.EngineType, etNill);
        EXPECT_FALSE(w.RXTimer->isActive());
        EXPECT_EQ(Radio().CarrierFreq(), 0u);
        EXPECT_FALSE(Radio().IsDigWinActive());
        EXPECT_EQ(Radio(2).ModeTrxDigitalWindow, pmNone);
        EXPECT_EQ(w.StatusBar->Notice(), QString::fromLatin1(c.Why));
        EXPECT_EQ(w.StatusBar->PanelText(10), QStringLiteral("not Active"));
        // Stop must not be called on an engine whose Start returned false. In the second row the
        // log holds Start alone; in the other two no fake engine gets as far as logging anything.
        EXPECT_EQ(Engine.Calls.contains(QStringLiteral("Stop")), false);
        // The dispatch does nothing without an engine.
        w.TX();
        w.RX_Now();
        EXPECT_FALSE(Radio().TxOn());
        // Open overwrites the Window pointer, and TearDown deletes just the window it points to at
        // the end, so each pass has to delete its own window.
        delete Window.data();
    }
    // Switching on again once the engine starts clears the notice.
    EngineBuilt = true;
    Engine.StartFails = false;
    View->WriteInteger(QStringLiteral("DigitalSetup"), QStringLiteral("DigitalEngine"), etSDC);
    TDigitalForm& w = Open();
    EXPECT_TRUE(w.ActiveDigital());
    EXPECT_TRUE(w.StatusBar->Notice().isEmpty());
    // isVisibleTo asks whether the bar would show if its window did, so the result depends on the
    // bar's own hidden state and not on the window being on the screen. The fake's UsesMixers
    // returns false for etSDC alone.
    EXPECT_FALSE(w.RXLevelTrackBar->isVisibleTo(&w));  // SDC has no mixers
    EXPECT_FALSE(w.TXLevelTrackBar->isVisibleTo(&w));
}

TEST_F(DigitalWindow, DispatchReachesTheEngine)
{
    TDigitalForm& w = Open();
    // The TxOn checks below depend on the fixture's "PTT via CAT" setup having taken effect, so
    // the test stops here if it has not.
    ASSERT_TRUE(Radio().PTTviaCAT());
    Engine.Calls.clear();
    w.TX();
    EXPECT_TRUE(Radio().TxOn());
    EXPECT_EQ(w.StatusBar->PanelText(6), QStringLiteral("TX"));
    w.StatusBarClick(6, Qt::LeftButton);  // transmitting: back to receive
    w.StatusBarClick(6, Qt::RightButton);  // receiving: the tuning carrier
    w.StatusBarClick(6, Qt::LeftButton);
    w.StatusBarClick(6, Qt::RightButton);  // transmitting: stop at once
    w.ModeChangeProc();
    // The panel 6 clicks depend on the transmit state. TX sets it, the left click calls RX and the
    // fake clears it at once, the right click sends a 200 ms tone that the fake merely logs, so
    // the state stays receive. The next left click therefore gives TX and the next right click
    // RX_Now. The final "USB" is SidebandChanged(false), caused by ModeChangeProc.
    EXPECT_EQ(Engine.Calls, QStringList({"TX", "RX", "TX_Tone 200", "TX", "RX_Now", "USB"}));
    EXPECT_FALSE(Radio().TxOn());
    // Esc: after-receive bits dropped, TX window emptied, stop at once.
    w.AddTextToTxWindow(QStringLiteral("CQ CQ"), false);
    // The value 3 sets bit 1 and bit 2 together, so the check for 0 shows that Esc drops both and
    // nothing is left for a later receive report.
    w.MacrosAfterRX = 3;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key synchronously and straight to the TX window, so the test needs
    // neither keyboard focus nor an event loop before it checks the result.
    QApplication::sendEvent(w.TxWindow, &esc);
    EXPECT_EQ(w.MacrosAfterRX, 0);
    EXPECT_TRUE(w.TxText().isEmpty());
    EXPECT_EQ(Engine.Calls.last(), QStringLiteral("RX_Now"));
    // On again while running: the engine is stopped before the new one starts.
    Engine.Calls.clear();
    w.SetActiveDigital(true);
    EXPECT_EQ(Engine.Calls, QStringList({"Stop", "Start"}));
    // Panel 10 switches the engine off and on.
    w.StatusBarClick(10, Qt::LeftButton);
    EXPECT_FALSE(w.ActiveDigital());
    w.StatusBarClick(10, Qt::LeftButton);
    EXPECT_TRUE(w.ActiveDigital());
}

TEST_F(DigitalWindow, TransmitStreamRunsItsWordsAndTheAfterReceiveBits)
{
    TDigitalForm& w = Open();
    Engine.Calls.clear();
    // Old text is put in first so that the check for an empty receive window proves that something
    // was removed.
    w.RXWindowMain->AddString(QStringLiteral("old text"));
    // A leading [TXCLEAR] empties the receive window and transmits the rest.
    w.AddTextToTxWindow(QStringLiteral("[TXCLEAR]CQ TEST[RX:CS]"), false);
    EXPECT_TRUE(w.RXWindowMain->Text().isEmpty());
    // [TXCLEAR] is consumed on insertion because it leads the text, while [RX:CS] stays in the
    // window as a command until the stream reaches it.
    EXPECT_EQ(w.TxText(), QStringLiteral("CQ TEST[RX:CS]"));
    EXPECT_EQ(Engine.Calls, QStringList({"TX"}));
    // SendAll alternates text runs and commands: "CQ TEST" comes out as text, then [RX:CS] calls
    // the engine's RX. The fake reports receive inside that call, so the after-receive work is
    // done before SendAll returns.
    EXPECT_EQ(Fake().SendAll(), QStringLiteral("CQ TEST"));
    // Receive reported: TX window emptied (bit 1), QSO button (bit 2), bits reset.
    EXPECT_EQ(Engine.Calls, QStringList({"TX", "RX"}));
    EXPECT_TRUE(w.TxText().isEmpty());
    EXPECT_EQ(w.MacrosAfterRX, 0);
    EXPECT_FALSE(Radio().TxOn());
}

TEST_F(DigitalWindow, AppendingKeepsTheSentPartReadOnly)
{
    TDigitalForm& w = Open();
    // With this flag false the fake's RX is logged without calling DoAfterRX, so no after-receive
    // step can empty the window while positions are being checked.
    Engine.ReportRxAtOnce = false;
    w.AddTextToTxWindow(QStringLiteral("ABCDEF"), false);
    EXPECT_EQ(w.GetNextTxChar(), QChar(u'A'));
    EXPECT_EQ(w.GetNextTxChar(), QChar(u'B'));
    // Each GetNextTxChar moves the position on by one. After A and B it is 2, the index of the
    // first unsent character, C.
    EXPECT_EQ(w.TxPosition(), 2);
    w.AddTextToTxWindow(QStringLiteral("GH"), false);
    EXPECT_EQ(w.TxText(), QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(w.TxPosition(), 2);
    // The read-only part covers the indexes below the transmit position: 1 (B) is already sent and
    // locked, 2 (C) can still be edited.
    EXPECT_TRUE(w.TxWindow->IsPosReadOnly(1));
    EXPECT_FALSE(w.TxWindow->IsPosReadOnly(2));
    // The run form takes everything left in one call, including the appended GH, and moves the
    // position to the end. The character form then returns the null character, which means that
    // nothing is left to send.
    EXPECT_EQ(w.GetNextTxText(), QStringLiteral("CDEFGH"));
    EXPECT_EQ(w.GetNextTxChar(), QChar(0));
    w.AddTextToTxWindow(QStringLiteral("NEW"), true);  // Clear: the window starts afresh
    EXPECT_EQ(w.TxText(), QStringLiteral("NEW"));
    EXPECT_EQ(w.TxPosition(), 0);
}

TEST_F(DigitalWindow, StrayBracketsAndPastedCommandsGoAsText)
{
    TDigitalForm& w = Open();
    Engine.Calls.clear();
    // Counts the saves that [SAVE] triggers through the hook, so a command that should have stayed
    // plain text is noticed.
    int catCommands = 0;
    CatMacroHooks().QSOEntryExists = [] { return true; };
    // The lambda holds a reference to the local counter, and the hooks outlive this test body.
    // They must be reset before it returns.
    CatMacroHooks().QSOEntrySave = [&] { ++catCommands; };
    // A typed "[" that opens no word does not stall a run engine.
    // (typed: a macro text would have lost the unknown word "[X]").
    w.TxWindow->InsertStringPos(QStringLiteral("UR [ 599 [X] [RX"), 0, 0, false, true);
    EXPECT_EQ(Fake().SendAll(), QStringLiteral("UR [ 599 [X] [RX"));
    // The position has to reach the end of the text. If it stopped at a bracket, a run engine
    // would ask again and again and get no text.
    EXPECT_EQ(w.TxPosition(), w.TxText().size());
    w.ClearTxWindow();
    w.AddTextToTxWindow(QStringLiteral("UR [ 599 [X] [RX"), false);
    // Compared with the typed text, the macro road removes the unknown word [X] and leaves the
    // spaces on both sides of it, hence the two spaces after 599. The unclosed "[RX" is no word
    // and is sent as it stands.
    EXPECT_EQ(Fake().SendAll(), QStringLiteral("UR [ 599  [RX"));
    // Pasted text (a received line with commands) keeps its brackets inert.
    w.ClearTxWindow();
    QApplication::clipboard()->setText(QStringLiteral("DE DL1ABC [SAVE][RX] K"));
    w.TxWindow->PasteFromClipboard();
    EXPECT_EQ(Fake().SendAll(), QStringLiteral("DE DL1ABC [SAVE][RX] K"));
    EXPECT_EQ(catCommands, 0);
    // Neither pasted command may act: [SAVE] would raise the counter and [RX] would add an engine
    // call.
    EXPECT_FALSE(Engine.Calls.contains(QStringLiteral("RX")));
    // The character engines' road skips the marks too.
    w.ClearTxWindow();
    w.PasteToTxWindow(QStringLiteral("[RX]"));
    QString chars;
    // GetNextTxChar returns a null QChar when the text is used up, and that ends the loop.
    for (QChar c = w.GetNextTxChar(); !c.isNull(); c = w.GetNextTxChar())
        chars += c;
    EXPECT_EQ(chars, QStringLiteral("[RX]"));
    // Typed "[SAVE]" stores once: the QSO button is not pressed again.
    w.ClearTxWindow();
    w.AddTextToTxWindow(QStringLiteral("TU[SAVE] 73"), false);
    // The command word is taken out of the sent text but the space after it stays, so "TU[SAVE]
    // 73" goes out as "TU 73".
    EXPECT_EQ(Fake().SendAll(), QStringLiteral("TU 73"));
    EXPECT_EQ(catCommands, 1);
    // Puts back empty hooks, since the ones set above refer to a local variable of this test.
    CatMacroHooks() = TCatMacroHooks();
}

TEST_F(DigitalWindow, DateWordIsReplacedWhenReached)
{
    TDigitalForm& w = Open();
    // Typed by the operator, so no leading-word step: it waits in the stream.
    w.TxWindow->InsertStringPos(QStringLiteral("QSL [DATE:DD.MM.YYYY(3)] [TIME:hh]"), 0, 0, false, true);
    // The clock is read before and after sending because the words are replaced during SendAll, at
    // a moment that the test cannot know exactly.
    const double before = NowUTCDateTime();
    const QString sent = Fake().SendAll();
    const double after = NowUTCDateTime();
    // The (3) in the word adds three hours, which is 3/24 in a time counted in days. At 22:30 UTC
    // the expected date is therefore already the next day's.
    const QString date = DateToStrByMask(QStringLiteral("DD.MM.YYYY"), before + 3 / 24.0);
    const QString dateAfter = DateToStrByMask(QStringLiteral("DD.MM.YYYY"), after + 3 / 24.0);
    const QString hour = TimeToStrByMask(QStringLiteral("hh"), before);
    // The first form is the normal one. The second accepts the date computed after sending, for a
    // run in which the date or hour changes between the two clock readings, and so leaves the hour
    // unchecked.
    EXPECT_TRUE(sent == QStringLiteral("QSL ") + date + u' ' + hour ||
                sent.startsWith(QStringLiteral("QSL ") + dateAfter))
        << qPrintable(sent);
}

TEST_F(DigitalWindow, ReceivedTextFollowsAndTrimsToAHundredLines)
{
    TDigitalForm& w = Open();
    for (int i = 0; i < 150; ++i)
        w.ReceivedStr().Add(QStringLiteral("line %1\n").arg(i));
    // The timer's handler is called directly, so the text moves from the receive buffer to the
    // window without waiting for the timer.
    w.RXTimerTimer();
    EXPECT_EQ(w.ReceivedStr().LengthStr(), 0);
    EXPECT_LE(w.RXWindowMain->LineCount(), 100);
    EXPECT_TRUE(w.RXWindowMain->Text().contains(QLatin1String("line 149")));
    EXPECT_FALSE(w.RXWindowMain->Text().contains(QLatin1String("line 10\r\n")));
    // A selection stops the trimming until it is cleared.
    w.RXWindowMain->SelectAll();
    for (int i = 0; i < 50; ++i)
        w.ReceivedStr().Add(QStringLiteral("more %1\n").arg(i));
    w.RXTimerTimer();
    EXPECT_GT(w.RXWindowMain->LineCount(), 100);
    // ContinueScroll has to clear the selection and catch up on the trimming itself, as no timer
    // call follows before the next check.
    w.ContinueScroll();
    EXPECT_LE(w.RXWindowMain->LineCount(), 100);
    EXPECT_FALSE(w.ScrollTelnetButton->isVisible());
    // Channel 0 is this window's buffer.
    w.AddCharToRXWindow(u'K', 0);
    // The character is still in the buffer because RXTimerTimer has not run since it was added.
    EXPECT_EQ(w.ReceivedStr().GetStr(), QStringLiteral("K"));
}

TEST_F(DigitalWindow, HotKey200TakesTheLastDecodedCall)
{
    TDigitalForm& w = Open();
    w.LastDecodeCall.clear();
    // The key counts as handled even when there is no call to take; the call box then stays empty.
    // 201 returns false, as it is not handled here.
    EXPECT_TRUE(w.HotKeys(200));
    EXPECT_TRUE(w.CallBox->text().isEmpty());
    w.LastDecodeCall = QStringLiteral("DL1ABC");
    EXPECT_TRUE(w.HotKeys(200));
    EXPECT_EQ(w.CallBox->text(), QStringLiteral("DL1ABC"));
    EXPECT_FALSE(w.HotKeys(201));
}
}  // namespace

#include "contest/ContestMainForm.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"

namespace {
// The characters of a line of the receive window with their colour and style.
struct TPainted {
    TColor Color;
    TFontStyles Style;
};
// Reads the attributes of one character by zero-based line and column. The indexes are not
// checked, so the caller must be sure that the text is there.
TPainted paintedAt(TEditZr& w, int line, int column)
{
    const TCharAttr& a = w.Strings().FArray[size_t(line)].FItems[size_t(column)];
    return {a.FontColor, a.FontStyles};
}

TEST_F(DigitalWindow, CallsOfTheReceivedTextAreColouredOnTheRealCountryFile)
{
    ASSERT_TRUE(LoadSystemCountryFile());
    LoadShippedBandModeTables();
    CreateStatistics(nullptr);
    // The own call is shared program data, so it is kept here and put back at the end; otherwise
    // later tests would run as UA3AAA.
    const QString ownCall = MyData().GetCallsign();
    MyData().SetCallsign(QStringLiteral("UA3AAA"));
    TDigitalForm& w = Open();
    // The tick is set before the text arrives, so that the calls are underlined as the timer
    // handler adds the lines.
    w.UnderlineSelectForCallMenu->setChecked(true);
    w.ReceivedStr().Add(QStringLiteral("CQ CQ DE DL1ABC DL1ABC K\nUA3AAA DE K1AR 599\n"));
    w.RXTimerTimer();
    TEditZr& rx = *w.RXWindowMain;
    // The column numbers below hold for exactly this line: the two DL1ABC take columns 9 to 14 and
    // 16 to 21, and K stands at 23. A different text would make the indexes wrong or out of range.
    ASSERT_EQ(rx.GetStrings(0), QStringLiteral("CQ CQ DE DL1ABC DL1ABC K"));
    const TPainted plain = paintedAt(rx, 0, 0);
    for (int column : {0, 3, 6, 23})  // CQ, CQ, DE, K
        EXPECT_FALSE(paintedAt(rx, 0, column).Style & TFontStyle::fsUnderline) << column;
    EXPECT_EQ(paintedAt(rx, 0, 6).Color, plain.Color);
    for (int column : {9, 14, 16, 21})  // both DL1ABC
        EXPECT_TRUE(paintedAt(rx, 0, column).Style & TFontStyle::fsUnderline) << column;
    // The own call: bold, underlined, red; "599" is no call.
    const TPainted own = paintedAt(rx, 1, 0);
    // TColor keeps red in its lowest byte, so 0x0000FF is red and not blue.
    EXPECT_EQ(own.Color, TColor(0x0000FF));
    EXPECT_TRUE(own.Style & TFontStyle::fsBold);
    EXPECT_TRUE(paintedAt(rx, 1, 10).Style & TFontStyle::fsUnderline);  // K1AR
    EXPECT_FALSE(paintedAt(rx, 1, 15).Style & TFontStyle::fsUnderline);  // 599
    // The last call found wins: K1AR in the second line replaces DL1ABC from the first.
    EXPECT_EQ(w.LastDecodeCall, QStringLiteral("K1AR"));
    MyData().SetCallsign(ownCall);
    FreeStatistics();
}

TEST_F(DigitalWindow, DoubleClickWithAndWithoutTheContestWindow)
{
    ASSERT_TRUE(LoadSystemCountryFile());
    TDigitalForm& w = Open();
    struct TCase {
        const char* Selection;
        bool Ctrl, Alt, Contest;
        const char* Call;   // the call box afterwards
        const char* QTH;    // the QTH box afterwards
        const char* Number; // the contest window's first received number
        const char* ContestCall;
    };
    // Without the contest window a call goes to the call box, Ctrl sends the selection to the QTH
    // box and Alt forces it into the call box, even if it is no call. With the contest window
    // numbers go to the received-number box; "UR 5NN14" yields 5NN14.
    const TCase cases[] = {
        {" DL1ABC ", false, false, false, "DL1ABC", "", "", ""},
        {"BERLIN", true, false, false, "", "BERLIN", "", ""},
        {"MUNICH", false, true, false, "MUNICH", "", "", ""},
        {"599", false, false, true, "", "", "599", ""},
        {"UR 5NN14", false, false, true, "", "", "5NN14", ""},
        {"K1AR", false, false, true, "K1AR", "", "", ""},
        {"W1AW", true, false, true, "W1AW", "", "", ""},      // a call wins over Ctrl
        {"BERLIN", true, false, true, "", "", "14", "BERLIN"},  // the numbers stay
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Selection);
        // Declared inside the loop, so the contest window is destroyed after each pass and a row
        // without one really runs without one.
        std::unique_ptr<TContestMainForm> contest;
        if (c.Contest) {
            contest = std::make_unique<TContestMainForm>();
            // The 14 is filled in beforehand just for the row that expects a contest call, to show
            // that taking BERLIN as the call leaves the received number alone.
            contest->RcvN1ContestEdit->setText(c.ContestCall[0] ? QStringLiteral("14") : QString());
        }
        // All rows share one digital window, so the boxes filled by the previous row are emptied
        // first.
        w.ClearButtonClick();
        w.RxDoubleClick(QString::fromLatin1(c.Selection), c.Ctrl, c.Alt);
        EXPECT_EQ(w.CallBox->text(), QString::fromLatin1(c.Call));
        EXPECT_EQ(w.QTHBox->text(), QString::fromLatin1(c.QTH));
        if (contest) {
            EXPECT_EQ(contest->RcvN1ContestEdit->text(), QString::fromLatin1(c.Number));
            EXPECT_EQ(contest->CallContestEdit->text(), QString::fromLatin1(c.ContestCall));
        }
        EXPECT_TRUE(w.FWasDblClick);
    }
}

TEST_F(DigitalWindow, LastQSOWordReadsTheOpenLog)
{
    TWorkedLog log;
    log.Open();
    // The apostrophe in the call checks that the lookup in the log copes with a quote character
    // inside the value.
    log.Insert({{"Call", "O'BRIEN"}, {"DateQSO", EncodeDate(2022, 9, 3)}, {"TimeQSO", 0.5}, {"BandADIF", "20M"}, {"Mode", "PSK"}});
    SetLogModule(log.Module.get());
    TDigitalForm& w = Open();
    Engine.ReportRxAtOnce = false;
    w.CallBox->setText(QStringLiteral("O'BRIEN"));
    w.AddTextToTxWindow(QStringLiteral("[CALL] [LASTQSO]"), false);
    // Both words are replaced as soon as the text is added, before anything is sent, unlike a
    // typed date word that waits in the stream.
    EXPECT_EQ(w.TxText(), QStringLiteral("O'BRIEN Last QSO 03 Sep 2022 20M PSK"));
    w.CallBox->setText(QStringLiteral("K1AR"));
    w.AddTextToTxWindow(QStringLiteral("[LASTQSO]|"), true);
    // The log has no QSO with K1AR, so the word is replaced by nothing. The bar after it shows
    // that the rest of the text was still inserted.
    EXPECT_EQ(w.TxText(), QStringLiteral("|"));
    // The log is a local object, while the window lives until TearDown, so the module is detached
    // before the log is destroyed.
    SetLogModule(nullptr);
}
}  // namespace

#include <QTest>

namespace {
TEST_F(DigitalWindow, DoubleClickOnACallInTheReceiveWindowFillsTheCallBox)
{
    ASSERT_TRUE(LoadSystemCountryFile());
    TDigitalForm& w = Open();
    w.resize(900, 600);
    w.ReceivedStr().Add(QStringLiteral("CQ DE DL1ABC PSE K\n"));
    w.RXTimerTimer();
    // Lets the pending resize and layout events run first, since the click position is computed
    // from the window's current geometry.
    QCoreApplication::processEvents();
    const QPoint at = w.RXWindowMain->CursorToMouse(8, 0) + QPoint(2, 4);
    // The click goes to the viewport because that is the widget of a Qt scroll area that receives
    // the mouse events.
    QTest::mouseDClick(w.RXWindowMain->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(ProcessEventsUntil([&] { return w.CallBox->text() == QLatin1String("DL1ABC"); }, 2000))
        << w.CallBox->text().toStdString();
    EXPECT_FALSE(w.RXWindowMain->HasSelection());  // "Clear word selection after DblClick"
    EXPECT_FALSE(w.KeyMouseDown);
}
}  // namespace

#include <QScrollBar>

namespace {
TEST_F(DigitalWindow, ViewKeepsTheMenuTicksAndTheScrollBarStopsFollowing)
{
    {
        TDigitalForm& w = Open();
        w.UnderlineSelectForCallMenu->setChecked(true);
        w.SelectOwnCallMenu->setChecked(false);
        QFont big = w.RXWindowMain->Font();
        big.setPointSize(15);
        w.RXWindowMain->SetFont(big);
        w.TxWindow->SetColor(QColor(0xFF, 0xFF, 0xE0));
        w.SaveToView();
        // Over the scroll bar the window does not follow (nor trim).
        QEvent enter(QEvent::Enter);
        // The enter and leave events are sent straight to the scroll bar, so the test does not
        // depend on where the real mouse pointer is.
        QCoreApplication::sendEvent(w.RXWindowMain->verticalScrollBar(), &enter);
        EXPECT_TRUE(w.KeyMouseDown);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(w.RXWindowMain->verticalScrollBar(), &leave);
        EXPECT_FALSE(w.KeyMouseDown);
        // The first window is gone before the second is made, so the settings checked below can
        // reach the new window just through the view file.
        delete Window.data();
    }
    // The window is not shown, so the constructor alone has to restore the ticks, font and colour,
    // and no engine is started.
    TDigitalForm& again = Open(false);
    EXPECT_TRUE(again.UnderlineSelectForCallMenu->isChecked());
    EXPECT_FALSE(again.SelectOwnCallMenu->isChecked());
    EXPECT_TRUE(again.ColorSelectForCallMenu->isChecked());
    EXPECT_EQ(again.RXWindowMain->Font().pointSize(), 15);
    EXPECT_EQ(again.TxWindow->Color(), QColor(0xFF, 0xFF, 0xE0));
}
}  // namespace
