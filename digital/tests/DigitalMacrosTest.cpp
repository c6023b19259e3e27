// The digital-mode window's macro buttons and automatic CQ against the
// stand-in window: keys and names of the layouts, captions that follow
// Ctrl, the text sent for the modifier held, hints, the editor, another
// macro file; the automatic-CQ countdown driven tick by tick, the call
// heard in the pause, the own call, the hot keys and the dialogs.
#include "DigitalMacrosTestHost.h"
#include "controls/ColorButtonZr.h"
#include "digital/macros/DigitalAutoCQ.h"
#include "digital/macros/DigitalMacroButtons.h"
#include "digital/macros/DigitalText.h"
#include "qso/dialogs/ValueInput.h"
#include "radio/cw/MacrosSetupForm.h"
#include "Utils/core/Utils_String.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/FloatSpinEditZr.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct DigitalHelpers : ::testing::Test {
    QTemporaryDir Dir;
    std::unique_ptr<TZrIniFile> File;
    TDigitalMacrosTestHost Host;
    QWidget* Panel = nullptr;
    std::unique_ptr<TDigitalAutoCQ> AutoCQ;
    TDigitalMacroButtons* Buttons = nullptr;
    uint16_t Held = 0;

    void SetUp() override
    {
        // The INI folder must exist before a macro file can be saved in it.
        QDir().mkpath(Dir.path() + "/INI");
        File = std::make_unique<TZrIniFile>(Dir.path() + "/INI/DigitalMacros.ini");
        Panel = new QWidget(Host.Window());
        Panel->setObjectName("MacrosPanel");
        Host.Window()->resize(980, 200);
        Panel->setGeometry(0, 0, 980, 100);
        AutoCQ = std::make_unique<TDigitalAutoCQ>(Host);
        // The callback looks File up at each call instead of keeping a copy of the pointer.
        AutoCQ->MacrosFile = [this] { return File.get(); };
        Buttons = new TDigitalMacroButtons(Host, Panel, *AutoCQ);
        Buttons->MacrosFile = [this] { return File.get(); };
        Buttons->ModifierKeys = [this] { return Held; };
        // Comes last, once the buttons have their macro file and modifier source.
        Buttons->MacrosButton_Create();
    }
    void TearDown() override
    {
        // The callsign and the station hooks outlive a test. One test's hooks capture a local ini
        // file by reference, which would dangle if they stayed set.
        MyData().SetCallsign(QString());
        StationHooks() = TStationHooks();
    }
    TColorButtonZr* Button(const QString& name) const { return Buttons->MacrosButtons()->ButtonByName(name); }
    // Ticks of the countdown until the CQ goes out again; the captions seen.
    QStringList TickUntilCQ(int maxTicks)
    {
        // Calls the timer's handler directly, so no real seconds pass. A growing AddedTx marks the
        // CQ, and maxTicks ends the loop if none comes. The last caption is the one left by the
        // sending tick.
        QStringList captions;
        const qsizetype sent = Host.AddedTx.size();
        for (int i = 0; i < maxTicks && Host.AddedTx.size() == sent; ++i) {
            AutoCQ->AutoCQTimerTimer();
            captions << Host.Window()->windowTitle();
        }
        return captions;
    }
};

TEST_F(DigitalHelpers, KeysAndNamesRowByRow)
{
    // The first row has plain keys, later ones row and column: index 23 = 1 * 12 + 11 is the
    // second row's twelfth button, F2_12, and 119 = 9 * 12 + 11 is F10_12.
    const struct {
        int Index;
        const char* Key;
        const char* Name;
    } cases[] = {{0, "F1", "MacrosButton_1"},     {11, "F12", "MacrosButton_12"},  {12, "F2_1", "MacrosButton_2_1"},
                 {23, "F2_12", "MacrosButton_2_12"}, {35, "F3_12", "MacrosButton_3_12"}, {119, "F10_12", "MacrosButton_10_12"}};
    for (const auto& c : cases) {
        EXPECT_EQ(DigitalMacroKey(c.Index), c.Key) << c.Index;
        EXPECT_EQ(DigitalMacroButtonName(c.Index), c.Name) << c.Index;
    }
}

TEST_F(DigitalHelpers, LayoutsBuildTheirMatrix)
{
    // The 12-button layout is the one checked at the start, so it stands last, where triggering it
    // is a real change. A scroll box is expected just where a layout has more rows than it shows.
    const struct {
        QAction* Item;
        int Rows, Visible;
        bool Scrolls;
    } cases[] = {{Buttons->Buttons36_Menu, 3, 3, false},   {Buttons->Buttons120_3_Menu, 10, 3, true},
                 {Buttons->Buttons120_4_Menu, 10, 4, true}, {Buttons->Buttons120_5_Menu, 10, 5, true},
                 {Buttons->Buttons12_Menu, 1, 1, false}};
    EXPECT_TRUE(Buttons->Buttons12_Menu->isChecked());
    EXPECT_EQ(Buttons->MacrosButtons()->Rows(), 1);
    for (const auto& c : cases) {
        c.Item->trigger();
        EXPECT_TRUE(c.Item->isChecked());
        EXPECT_EQ(Buttons->MacrosButtons()->Columns(), 12);
        EXPECT_EQ(Buttons->MacrosButtons()->Rows(), c.Rows);
        EXPECT_EQ(Buttons->MacrosButtons()->VisibleRows(), c.Visible);
        EXPECT_EQ(Buttons->MacrosButtons()->ScrollBox() != nullptr, c.Scrolls);
        // The index of the last button, 35 for three rows, shows that the matrix was filled to its
        // end.
        TColorButtonZr* last = Buttons->MacrosButtons()->GetButton(c.Rows * 12 - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(last->property("Tag").toInt(), 555);
    }
}

TEST_F(DigitalHelpers, SecondRowOf36ButtonsHasItsKeyAndNoDefaultCaption)
{
    // Written before the layout is triggered, so the new buttons find their text and caption.
    File->WriteString("DigitalMacros", "F2_2", "RYRYRY");
    File->WriteString("DigitalMacros", "F2_2Caption", "RY");
    Buttons->Buttons36_Menu->trigger();
    TColorButtonZr* b21 = Button("MacrosButton_2_1");
    ASSERT_NE(b21, nullptr);
    // GetButton takes the column first, then the row.
    EXPECT_EQ(b21, Buttons->MacrosButtons()->GetButton(0, 1));
    // A first-row button without a caption shows its key, one in the second row stays blank.
    EXPECT_EQ(b21->text(), "");
    EXPECT_EQ(Button("MacrosButton_1")->text(), "F1");
    EXPECT_EQ(Button("MacrosButton_2_2")->text(), "RY");
    // An empty key sends an empty text; F2_2 sends its own.
    b21->click();
    Button("MacrosButton_2_2")->click();
    EXPECT_EQ(Host.AddedTx, (QStringList{"", "RYRYRY"}));
    EXPECT_EQ(Host.AddedClear, (QList<bool>{false, false}));
}

TEST_F(DigitalHelpers, CtrlCaptionsColoursAndTextWhileHeld)
{
    // The Ctrl variant has its own entries: CTRL follows the key for the text and the word Caption
    // for the caption.
    File->WriteString("DigitalMacros", "F1", "plain text");
    File->WriteString("DigitalMacros", "F1CTRL", "ctrl text");
    File->WriteString("DigitalMacros", "F1CaptionCTRL", "CQ ctrl");
    WriteMacroColor(*File, "DigitalMacros", "F1", QColor(255, 0, 0), mkCtrl);
    Host.Window()->show();
    // SetUp made the button before these entries were written, so its caption has to be read
    // again.
    Buttons->SetButtonCaption(0);
    TColorButtonZr* f1 = Button("MacrosButton_1");
    const QColor face = f1->Color();
    EXPECT_EQ(f1->text(), "F1");

    // Two separate inputs are at work: the key event sent to the window changes caption and
    // colour, while Held decides which text a click, function key or hint uses. The test has to
    // set both.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(Host.Window(), &down);
    EXPECT_EQ(f1->text(), "CQ ctrl");
    EXPECT_EQ(f1->Color(), QColor(255, 0, 0));
    EXPECT_EQ(f1->OnMouseColor(), QColor(255, 0, 0));
    Held = mkCtrl;
    f1->click();
    // The function key takes the same path as the click, which accounts for the second "ctrl text"
    // below.
    EXPECT_TRUE(Buttons->FunctionKey(1));
    QString hint;
    EXPECT_TRUE(Buttons->DoShowHint(hint, f1));
    EXPECT_EQ(hint, "ctrl text");

    // The release still carries ControlModifier, so the captions must go back by the key released
    // and not by the modifier flags.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(Host.Window(), &up);
    Held = 0;
    EXPECT_EQ(f1->text(), "F1");
    EXPECT_EQ(f1->Color(), face);
    EXPECT_TRUE(Buttons->FunctionKey(1));
    EXPECT_EQ(Host.AddedTx, (QStringList{"ctrl text", "ctrl text", "plain text"}));
    // Only 1 to 12 name a function key; the numbers just outside are refused and left to the
    // caller.
    EXPECT_FALSE(Buttons->FunctionKey(13));
    EXPECT_FALSE(Buttons->FunctionKey(0));
}

TEST_F(DigitalHelpers, HintsNilAndOnlyWhileChecked)
{
    File->WriteString("DigitalMacros", "F3", "TU 73");
    QString hint;
    // A button whose key has no text still has a hint, the word "nil".
    EXPECT_TRUE(Buttons->DoShowHint(hint, Button("MacrosButton_2")));
    EXPECT_EQ(hint, "nil");
    EXPECT_TRUE(Buttons->DoShowHint(hint, Button("MacrosButton_3")));
    EXPECT_EQ(hint, "TU 73");
    EXPECT_TRUE(Buttons->IsMacrosButton(Button("MacrosButton_3")));
    EXPECT_FALSE(Buttons->IsMacrosButton(Panel));
    EXPECT_FALSE(Buttons->DoShowHint(hint, Panel));
    // The menu item starts checked, so one trigger turns the hints off.
    Buttons->ShowButtonHintMenu->trigger();
    EXPECT_FALSE(Buttons->DoShowHint(hint, Button("MacrosButton_3")));
}

TEST_F(DigitalHelpers, AButtonStopsTheAutomaticCQ)
{
    AutoCQ->SetAutoCQ(true);
    ASSERT_TRUE(AutoCQ->AutoCQ());
    // The key has no text in the file; the press alone is enough to end the automatic CQ.
    Button("MacrosButton_4")->click();
    EXPECT_FALSE(AutoCQ->AutoCQ());
    EXPECT_FALSE(AutoCQ->AutoCQTimer->isActive());
}

TEST_F(DigitalHelpers, RightPressEditsTheKeyAndSavesTheFile)
{
    QString ident;
    // Takes the place of running the dialog: it edits the fields, applies them and reports
    // acceptance, so the test does not block on a modal window.
    Buttons->ExecEditor = [&](QDialog& d) {
        auto& form = static_cast<TMacrosSetupForm&>(d);
        ident = form.CaptionEdit->text();
        form.CaptionEdit->setText("Name?");
        form.MacroMemo->setPlainText("[TX]PSE NAME?[RX]");
        form.Apply();
        return true;
    };
    TColorButtonZr* f5 = Button("MacrosButton_5");
    // The event is sent straight to the button, with the right button as both its cause and its
    // state.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), f5->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(f5, &press);
    EXPECT_EQ(ident, "F5");
    EXPECT_EQ(f5->text(), "Name?");
    // A second object reads the file afresh, which proves the edit reached the disk and not just
    // the memory of File.
    TZrIniFile onDisk(File->FileName());
    EXPECT_EQ(onDisk.ReadString("DigitalMacros", "F5", ""), "[TX]PSE NAME?[RX]");
    EXPECT_TRUE(Host.AddedTx.isEmpty());  // a right press sends nothing
}

TEST_F(DigitalHelpers, AnotherMacroFileIsStoredLoadedAndLabelled)
{
    TZrIniFile mainIni(Dir.path() + "/INI/kavro.ini");
    // The chosen file's name is kept in the main ini, and DataFolder gives the base that decides
    // how it is stored.
    StationHooks().MainIni = [&] { return &mainIni; };
    StationHooks().DataFolder = [&] { return Dir.path() + "/"; };
    // A file in the INI folder is stored by its bare name, one elsewhere by its full path.
    const struct {
        QString File;
        QString Stored;
    } cases[] = {{Dir.path() + "/INI/Contest.ini", "Contest.ini"},
                 {Dir.path() + "/Other/Elsewhere.ini", Dir.path() + "/Other/Elsewhere.ini"}};
    QDir().mkpath(Dir.path() + "/Other");
    for (const auto& c : cases) {
        {
            TZrIniFile other(c.File);
            other.WriteString("DigitalMacros", "F1Caption", QFileInfo(c.File).baseName());
            // Saved and closed in its own scope, so the file is complete on disk before the
            // buttons load it.
            other.SaveAnyWay();
        }
        ASSERT_TRUE(Buttons->SetMacrosFile(c.File));
        EXPECT_EQ(mainIni.ReadString("MacrosFiles", "DigitalMacros", ""), c.Stored);
        // The same File object now stands for the other file, so pointers to it held elsewhere
        // remain valid.
        EXPECT_EQ(File->FileName(), c.File);
        EXPECT_EQ(Button("MacrosButton_1")->text(), QFileInfo(c.File).baseName());
    }
}

TEST_F(DigitalHelpers, CountdownNineToOneThenTheCQAgain)
{
    File->WriteInteger("DigitalMacros", "AutoCQInt", 10);
    File->WriteString("DigitalMacros", "AutoCQ", "[TX]CQ TEST[RX]");
    AutoCQ->AutoCQMenuClick(0);  // "Start Auto CQ": the CQ at once, then on
    EXPECT_EQ(Host.AddedTx, QStringList{"[TX]CQ TEST[RX]"});
    EXPECT_EQ(Host.AddedClear, QList<bool>{true});
    EXPECT_TRUE(AutoCQ->AutoCQ());
    // The decimal separator comes from the program's setting, so the expected title is put
    // together with it.
    EXPECT_EQ(Host.Window()->windowTitle(), "DigitalZr / Rx freq: 14070" + QString(ProgramDecimalSeparator()) +
                                               "2 kHz (AutoCQ)");
    // The window transmits (the timer stays off), then returns to receive.
    AutoCQ->TxStarted();
    EXPECT_FALSE(AutoCQ->AutoCQTimer->isActive());
    // The pause is counted from the return to receive, not from the moment the CQ was queued.
    AutoCQ->AfterRX();
    EXPECT_TRUE(AutoCQ->AutoCQTimer->isActive());
    EXPECT_EQ(AutoCQ->AutoCQTimer->interval(), 1000);

    // With an interval of 10, ticks one to nine show 9 down to 1, and the tenth reaches 0 and
    // sends, which makes ten captions. The limit of 20 leaves room to notice a late CQ.
    const QStringList captions = TickUntilCQ(20);
    ASSERT_EQ(captions.size(), 10);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(captions[i].endsWith(QStringLiteral(" kHz (AutoCQ %1)").arg(9 - i))) << captions[i].toStdString();
    EXPECT_TRUE(captions[9].endsWith(" kHz (AutoCQ)"));
    EXPECT_EQ(Host.AddedTx.size(), 2);
    EXPECT_EQ(Host.AddedClear.last(), true);
    EXPECT_FALSE(AutoCQ->AutoCQTimer->isActive());  // until the next return to receive
    EXPECT_EQ(AutoCQ->Countdown(), 10);

    AutoCQ->AutoCQMenuClick(1);  // "Stop Auto CQ"
    EXPECT_FALSE(AutoCQ->AutoCQ());
    EXPECT_TRUE(Host.Window()->windowTitle().endsWith(" kHz"));
    // With the automatic CQ off, a return to receive must not start the timer again.
    AutoCQ->AfterRX();
    EXPECT_FALSE(AutoCQ->AutoCQTimer->isActive());
}

TEST_F(DigitalHelpers, ACallHeardWhileSendingIsIgnoredInThePauseTaken)
{
    File->WriteInteger("DigitalMacros", "AutoCQInt", 3);
    AutoCQ->StartFromMenu();
    // The file has no AutoCQ entry, so the default text goes out.
    EXPECT_EQ(Host.AddedTx, QStringList{DefaultDigitalAutoCQText()});
    Host.Transmits = true;
    // A call decoded during transmission is not noted; the same call counts once the host is
    // receiving.
    AutoCQ->CallDecoded("DL1ABC");
    EXPECT_EQ(AutoCQ->AfterAutoCQCall(), "");
    Host.Transmits = false;
    AutoCQ->AfterRX();
    AutoCQ->CallDecoded("DL1ABC");
    EXPECT_EQ(AutoCQ->AfterAutoCQCall(), "DL1ABC");
    // Two of the three steps pass without touching the call box; the call is handed over when the
    // countdown ends, in place of the next CQ.
    AutoCQ->AutoCQTimerTimer();
    AutoCQ->AutoCQTimerTimer();
    EXPECT_EQ(Host.CallBoxSets, 0);
    AutoCQ->AutoCQTimerTimer();  // reaches 0
    EXPECT_EQ(Host.CallBox, "DL1ABC");
    EXPECT_FALSE(AutoCQ->AutoCQ());
    EXPECT_FALSE(AutoCQ->AutoCQTimer->isActive());
    EXPECT_EQ(AutoCQ->AfterAutoCQCall(), "");
    EXPECT_EQ(Host.AddedTx.size(), 1);  // no CQ after the call
    // Off, a decoded call is not noted.
    AutoCQ->CallDecoded("OK1XYZ");
    EXPECT_EQ(AutoCQ->AfterAutoCQCall(), "");
}

TEST_F(DigitalHelpers, TheOwnCallEndsTheCycleAndLeavesTheCallBox)
{
    MyData().SetCallsign("UA3ABC");
    // With an interval of 1 a single tick ends the countdown.
    File->WriteInteger("DigitalMacros", "AutoCQInt", 1);
    AutoCQ->SetAutoCQ(true);
    AutoCQ->CallDecoded("UA3ABC");
    AutoCQ->AutoCQTimerTimer();
    // The station's own call ends the cycle like another station's, but is not put in the call
    // box, and no CQ follows.
    EXPECT_EQ(Host.CallBoxSets, 0);
    EXPECT_FALSE(AutoCQ->AutoCQ());
    EXPECT_TRUE(Host.AddedTx.isEmpty());
}

TEST_F(DigitalHelpers, HotKeyStartCountsOneStepAndIntervalOneSendsAtOnce)
{
    // An id that does not belong to the automatic CQ is reported as unhandled.
    EXPECT_FALSE(AutoCQ->HotKeys(200));
    EXPECT_TRUE(AutoCQ->HotKeys(1001));  // default interval 10
    EXPECT_TRUE(AutoCQ->AutoCQ());
    // Starting by hot key takes one step of the countdown at once, 10 to 9, and sends nothing yet.
    // The menu's start sends immediately instead.
    EXPECT_EQ(AutoCQ->Countdown(), 9);
    EXPECT_TRUE(Host.Window()->windowTitle().endsWith(" kHz (AutoCQ 9)"));
    EXPECT_TRUE(Host.AddedTx.isEmpty());
    EXPECT_FALSE(AutoCQ->AutoCQTimer->isActive());

    // From 1 the same first step reaches 0, so the CQ goes out with the key press. Switching off
    // in between makes the second press a fresh start.
    File->WriteInteger("DigitalMacros", "AutoCQInt", 1);
    AutoCQ->SetAutoCQ(false);
    EXPECT_TRUE(AutoCQ->HotKeys(1001));
    EXPECT_EQ(Host.AddedTx, QStringList{DefaultDigitalAutoCQText()});
    EXPECT_TRUE(AutoCQ->AutoCQ());
}

TEST_F(DigitalHelpers, IntervalDialogStoresWholeSeconds)
{
    QString caption;
    // HotKeys(1000) does not return until the dialog closes. The zero timer fires inside the
    // dialog's own event loop, so it has to be set up beforehand.
    QTimer::singleShot(0, [&] {
        TValueInputForm* form = ValueInputForm();
        // A failed ASSERT here leaves only the lambda, not the test.
        ASSERT_NE(form, nullptr);
        caption = form->windowTitle();
        EXPECT_EQ(form->ValueEdit->Value(), 10);
        EXPECT_EQ(form->ValueEdit->MinValue(), 1);
        form->ValueEdit->SetValue(25);
        form->OKButton->click();
    });
    EXPECT_TRUE(AutoCQ->HotKeys(1000));
    EXPECT_EQ(caption, "AutoCQ delay");
    EXPECT_EQ(File->ReadInteger("DigitalMacros", "AutoCQInt", 0), 25);
    EXPECT_EQ(AutoCQ->AutoCQInt(), 25);
}

TEST_F(DigitalHelpers, TextEditorShowsTheDefaultCQWithCaptionKeyAndFontOff)
{
    // Shows that the lambda ran to its end; an early exit from it would otherwise skip the checks
    // after it.
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* form = dynamic_cast<TMacrosSetupForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        // The editor shows line breaks where the stored text has [LF], so they are turned back
        // before comparing.
        EXPECT_EQ(form->MacroMemo->toPlainText().replace(u'\n', "[LF]"), DefaultDigitalAutoCQText());
        EXPECT_FALSE(form->CaptionEdit->isEnabled());
        EXPECT_FALSE(form->CaptionLabel->isEnabled());
        EXPECT_FALSE(form->ModifierPanel->isEnabled());
        EXPECT_FALSE(form->FontButton->isEnabled());
        form->MacroMemo->setPlainText("[TX]CQ DE [MYCALL][RX]");
        checked = true;
        form->OKButton->click();
    });
    AutoCQ->AutoCQMenuClick(2);
    EXPECT_TRUE(checked);
    EXPECT_EQ(AutoCQ->AutoCQText(), "[TX]CQ DE [MYCALL][RX]");
}

TEST_F(DigitalHelpers, MenusCarryTheirTagsAndOneInstanceAnswers)
{
    QMenu menu;
    QMenu* sub = AutoCQ->AddAutoCQMenu(&menu, "Spectrum");
    EXPECT_EQ(sub->title(), "Auto CQ");
    const char* names[] = {"SpectrumStartAutoCQMenu", "SpectrumStopAutoCQMenu", "SpectrumTextAutoCQMenu",
                           "SpectrumDelayAutoCQMenu"};
    // The tags are the numbers AutoCQMenuClick takes: 0 starts, 1 stops and 2 edits the text. The
    // given prefix keeps the item names of several menus apart.
    for (int tag = 0; tag < 4; ++tag) {
        auto* a = sub->findChild<QAction*>(names[tag]);
        ASSERT_NE(a, nullptr) << names[tag];
        EXPECT_EQ(a->property("Tag").toInt(), tag);
    }
    EXPECT_EQ(TDigitalAutoCQ::Instance(), AutoCQ.get());
    // Destroying the object must also clear the shared pointer, or later callers of Instance would
    // reach a dead object.
    AutoCQ.reset();
    EXPECT_EQ(TDigitalAutoCQ::Instance(), nullptr);
}

}  // namespace
