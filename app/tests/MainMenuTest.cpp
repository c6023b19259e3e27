// The menu tree, the window commands, the formats, the log/radio/setup
// commands and the key hub on the real main window, offscreen.
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "qso/entrytools/ViewListForm.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "app/commands/CountryFileUpdate.h"
#include "app/window/MainMessages.h"
#include "app/links/digital/MMTTYLink.h"
#include "digital/engines/MMTTYEngine.h"
#include "digital/tests/DigitalTestHost.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/QSORecordOps.h"
#include "log/Statistic.h"
#include "controls/SaveRestoreFormUnit.h"
#include "qso/entry/QSOEntryForm.h"
#include "radio/RadioStartup.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <iostream>
#include <memory>

namespace {
// Fixture for the tests that need a real main window. The trace hook is installed before the
// window is built, so Steps also holds the steps of the start. Messages, command hooks, message
// hooks and the restart flag live outside the window, so they are reset around each test to keep
// one test's state from reaching the next.
class MainMenuFixture : public TMainFormFixture {
protected:
    void BeforeStart() override
    {
        // Has to come after PrepareStart, which empties these hooks. The lambda holds this; the
        // base TearDown replaces the hooks once the window is gone, so steps of the shut-down are
        // still recorded and nothing keeps pointing at the fixture afterwards.
        MainFormHooks().Trace = [this](const QString& step) { Steps << step; };
        // Emptied before the window is built and not after, so that whatever the start puts into
        // these hooks stays in place for the test.
        MainCommandHooks() = TMainCommandHooks();
    }
    void AfterStart() override
    {
        // Messages of the start are dropped here, so a test that counts messages or looks at the
        // last one sees its own.
        ClearRecordedMessages();
        ASSERT_NE(MainMenu(), nullptr);
        SetRestartRequested(false);
    }
    // Runs when the window is already destroyed. The tests put lambdas with references to their
    // own locals into these global hooks, so they must not stay for the next test.
    void AfterStop() override
    {
        MainCommandHooks() = TMainCommandHooks();
        MainMessageHooks() = TMainMessageHooks();
        SetRestartRequested(false);
    }
    // Reads the file on disk, not the settings in memory, so a caller saves MainIni first. It is
    // opened without text mode and read as Latin-1, one character per byte, so line ends and a NUL
    // character show up just as they were written. A file that can't be opened gives an empty
    // string.
    QString IniText() const
    {
        QFile f(Data + QStringLiteral("INI/kavro.ini"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    // Names of the traced steps in the order they came. A test clears it before the action it
    // looks at, because the steps of the start are in it too.
    QStringList Steps;
};

// A window class registered for a test: counts the windows alive.
int gMenuProbeAlive = 0;
// The counter goes up in the constructor and down in the destructor, which lets a test tell a
// hidden window from a freed one. The object name is the registered class name without its leading
// T: class TGridForm, object GridForm, looked up as Grid.
class TMenuProbeForm : public QWidget {
public:
    explicit TMenuProbeForm(const QString& name) { setObjectName(name); ++gMenuProbeAlive; }
    ~TMenuProbeForm() override { --gMenuProbeAlive; }
};

// A settings dialog that answers at once from values given to it, so SetupMenuClick runs without
// waiting for an operator. Exec and ChangeFlags are independent of each other, which makes it
// possible to play a Cancel that still reports changes.
class TMenuFakeSetup : public TSetupDialog {
public:
    TMenuFakeSetup(bool ok, unsigned flags, TStartPage* page) : FOk(ok), FFlags(flags), FPage(page) {}
    // The page goes to a variable of the test, because the code that opened the dialog owns it and
    // the test has no dialog left to ask. That variable has to outlive the dialog.
    void SetStartPage(TStartPage page) override { *FPage = page; }
    void MoveToScreenTopLeft() override {}
    bool Exec() override { return FOk; }
    unsigned ChangeFlags() const override { return FFlags; }

private:
    bool FOk;
    unsigned FFlags;
    TStartPage* FPage;
};
}  // namespace

// Checks the table in three ways: its size, chosen rows in full, and each row against the real
// menu. A command added or removed on purpose needs the 63 changed here as well.
TEST_F(MainMenuFixture, WindowCommandTableIsTheGoldenTable)
{
    const QList<TWindowCommand>& table = WindowCommandTable();
    ASSERT_EQ(table.size(), 63);
    struct TRow {
        const char *Item, *Caption, *Name;
        unsigned Flags;
        int Close;
    };
    // The rows cover the three close actions, caFree, caHide and caNone, and different mixes of
    // flags. Flags is compared as a whole, so one bit too many fails just as a missing one does.
    const TRow golden[] = {
        {"GridMenu", "Log window", "Grid", fcpTranslate | fcpCaptionPanel, caFree},
        {"QSOEntryMenu", "QSO Entry", "QSOEntry", fcpCaptionPanel, caFree},
        {"ClockMenu", "Clock", "Clock", 0, caFree},
        {"TelnetMenu", "Telnet window", "Telnet", fcpTranslate, caFree},
        {"CWMenu", "CW paddle", "CW", fcpTranslate | fcpCaptionPanel, caHide},
        {"LoTWUsersMenu", "LoTW/eQSL/Hamlog Users", "DownloadServiceUsers", fcpTranslate | fcpCaptionPanel, caFree},
        {"NonStandardCallMenu", "Non standard callsign", "NonStandardCall", fcpModal | fcpTranslate | fcpCaptionPanel, caFree},
        {"HotKeysHelpMenu", "Hot key's", "HotKeysSetup", fcpTranslate | fcpCaptionPanel, caNone},
        {"SynhMenu", "Synchronize", "Synh", fcpModal | fcpTranslate, caNone},
        {"ChangeCountryCurrentQSOMenu", "For current station", "ChangeDataForCall", fcpModal | fcpTranslate | fcpCaptionPanel, caNone},
        {"SetfilterMenu", "Set filter", "Find", fcpTranslate | fcpCaptionPanel, caHide},
    };
    for (const TRow& r : golden) {
        const TWindowCommand* c = FindWindowCommand(QString::fromLatin1(r.Item));
        // Stops the test on an unknown item, since the next lines read through the pointer.
        ASSERT_NE(c, nullptr) << r.Item;
        EXPECT_EQ(c->Caption, QString::fromUtf8(r.Caption)) << r.Item;
        EXPECT_EQ(c->Name, QString::fromLatin1(r.Name)) << r.Item;
        EXPECT_EQ(c->Flags, r.Flags) << r.Item;
        EXPECT_EQ(c->CloseAction, r.Close) << r.Item;
    }
    EXPECT_EQ(FindWindowCommand("QSOManuallyEntryMenu")->Special, unsigned(wcsAppendRecord));
    for (const char* item : {"ContestMasterDatMenu", "ContestScoreMenu", "ContestMultMenu"})
        EXPECT_EQ(FindWindowCommand(item)->Special, unsigned(wcsContestSub));
    for (const char* item : {"QRZCOMMenu", "QRZRUMenu", "HamQTHMenu"})
        EXPECT_EQ(FindWindowCommand(item)->Special, unsigned(wcsLookUp));
    // Every row is an item of the real menu, captioned as the table says,
    // and shared with the view's action of the same name.
    for (const TWindowCommand& c : table) {
        QAction* a = MainMenu()->Item(c.Item);
        ASSERT_NE(a, nullptr) << c.Item.toStdString();
        EXPECT_EQ(a->objectName(), c.Item);
        // The same QAction object is asked for, not an equal one: tick, caption and enabled state
        // then can't differ between the menu and the view.
        EXPECT_EQ(a, Form->Action(c.Item)) << c.Item.toStdString();
        if (c.Item != QLatin1String("ChangeCountryCurrentQSOMenu")) {
            EXPECT_EQ(a->text(), c.Caption);
        }
    }
    QStringList tops;
    for (QAction* a : Form->menuBar()->actions())
        tops << a->text();
    // The order and the place of each & count here, since the whole list is compared.
    EXPECT_EQ(tops, QStringList({"&File", "&Setup", "Select view", "Radio1", "Radio2", "Fil&ter", "&Utilities", "W&indows",
                                 "&Programs", "&Help"}));
}

// The two close actions side by side: a second run of a caFree command destroys its window, a
// second run of a caHide command keeps the object and shows it again on the third.
TEST_F(MainMenuFixture, LogWindowTwiceClosesAndFreesAndTheCWWindowIsOnlyHidden)
{
    // The probe takes the place of the real class under the same name, so the menu command builds
    // a window whose lifetime can be counted.
    RegisterFormClass(QStringLiteral("TGridForm"), [](QWidget*) { return new TMenuProbeForm(QStringLiteral("GridForm")); });
    RegisterFormClass(QStringLiteral("TCWForm"), [](QWidget*) { return new TMenuProbeForm(QStringLiteral("CWForm")); });
    const int before = gMenuProbeAlive;
    // Brings the enabled state of the items in line with the classes just registered, before an
    // item is triggered.
    MainMenu()->RefreshItemStates();
    MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();
    // QPointer turns null when its widget is destroyed, so the later check proves that the window
    // was freed and not just hidden. The test runs no event loop of its own in between, so the
    // window must be gone when the second trigger returns.
    QPointer<QWidget> grid = MainMenu()->FormReference(QStringLiteral("Grid"));
    ASSERT_TRUE(grid);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("GridMenu"))->isChecked());
    MainMenu()->Item(QStringLiteral("GridMenu"))->trigger();
    EXPECT_FALSE(grid);  // freed
    EXPECT_FALSE(MainMenu()->FormReference(QStringLiteral("Grid")));
    EXPECT_FALSE(MainMenu()->Item(QStringLiteral("GridMenu"))->isChecked());

    // The same call three times: the first creates the window, the second hides it, the third
    // shows the same object again.
    MainMenu()->RunWindowCommand(QStringLiteral("CWMenu"), true);
    QPointer<QWidget> cw = MainMenu()->FormReference(QStringLiteral("CW"));
    ASSERT_TRUE(cw);
    MainMenu()->RunWindowCommand(QStringLiteral("CWMenu"), true);
    ASSERT_TRUE(cw);  // hidden, never freed
    EXPECT_FALSE(cw->isVisible());
    MainMenu()->RunWindowCommand(QStringLiteral("CWMenu"), true);
    EXPECT_TRUE(cw->isVisible());
    // The log window's probe was counted and went away again, the CW probe is still there: one
    // more than before. A second CW probe made by the third call would give two.
    EXPECT_EQ(gMenuProbeAlive, before + 1);
}

// Window items depend on a registered window class, other items on a registered command handler.
// Both ways are taken through disabled and enabled.
TEST_F(MainMenuFixture, UnregisteredWindowClassLeavesItsItemDisabled)
{
    // Every window of the menu is built: the beacon window's class is taken away.
    RegisterFormClass(QStringLiteral("TBeaconsForm"), nullptr);
    // With the class set to null, the refresh has to turn the item off.
    MainMenu()->RefreshItemStates();
    QAction* beacons = MainMenu()->Item(QStringLiteral("BeaconsMenu"));
    EXPECT_FALSE(beacons->isEnabled());
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("QSOEntryMenu"))->isEnabled());  // registered by the entry link
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("DigitalMenu"))->isEnabled());   // registered by the digital link
    // Opening its menu checks again.
    RegisterFormClass(QStringLiteral("TBeaconsForm"), [](QWidget*) { return new TMenuProbeForm(QStringLiteral("BeaconsForm")); });
    // Sending the signal by hand does what opening the menu would do, without a popup on the
    // screen.
    emit MainMenu()->Menu(QStringLiteral("WindowsMenu"))->aboutToShow();
    EXPECT_TRUE(beacons->isEnabled());
    // A command of another owner: disabled until registered (its link's
    // handler taken away first).
    RegisterMainMenuCommand(QStringLiteral("SynchUserDatabaseMenu"), nullptr);
    QAction* synchUser = MainMenu()->Item(QStringLiteral("SynchUserDatabaseMenu"));
    EXPECT_FALSE(synchUser->isEnabled());
    int runs = 0;
    // No refresh follows: registering a handler, or taking it away, must change the item's state
    // at once.
    RegisterMainMenuCommand(QStringLiteral("SynchUserDatabaseMenu"), [&](QAction*) { ++runs; });
    EXPECT_TRUE(synchUser->isEnabled());
    synchUser->trigger();
    EXPECT_EQ(runs, 1);
    // The handler refers to the local runs, so it is taken out before the test ends.
    RegisterMainMenuCommand(QStringLiteral("SynchUserDatabaseMenu"), nullptr);
    // The settings dialog comes later: "General setup" is disabled.
    EXPECT_FALSE(MainMenu()->Item(QStringLiteral("SetupMenu"))->isEnabled());
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("TestCATMenu"))->isEnabled());
}

// Right after the start, before any menu opened, each window item is
// enabled exactly when its window's class is registered: the hot-key setup
// window's class registers late in the start.
TEST_F(MainMenuFixture, WindowItemsAreEnabledRightAfterTheStart)
{
    QAction* hotKeys = MainMenu()->Item(QStringLiteral("HotKeysHelpMenu"));
    ASSERT_NE(hotKeys, nullptr);
    EXPECT_EQ(hotKeys->text(), QStringLiteral("Hot key's"));
    EXPECT_TRUE(hotKeys->isEnabled());
    // The class name is put together from the row, so Name HotKeysSetup asks for
    // THotKeysSetupForm. RefreshItemStates is deliberately not called first, as it would hide an
    // item that the start left in the wrong state.
    for (const TWindowCommand& c : WindowCommandTable())
        if (QAction* a = MainMenu()->Item(c.Item))
            EXPECT_EQ(a->isEnabled(), IsFormClassRegistered(u'T' + c.Name + QStringLiteral("Form"))) << c.Item.toStdString();
}

// Help > About shows the main window's handle; a click on it copies the
// number, and a message another program posts to that handle reaches the
// program's message handling (a CwType code that only tells this
// program's windows, as AAL_CW).
TEST_F(MainMenuFixture, AboutShowsTheMainWindowHandleThatOtherProgramsPostTo)
{
    QString shown, copied;
    // Set up before the item is triggered, because the box is modal and trigger() comes back only
    // when it closes. The handler therefore has to end with accept(), or the test would hang.
    WhenModalDialog<TAboutForm>([&](TAboutForm& about) {
        shown = about.HandleLabel->text();
        QTest::mouseClick(about.HandleLabel, Qt::LeftButton);
        copied = QApplication::clipboard()->text();
        about.accept();
    });
    MainMenu()->Item(QStringLiteral("AboutMenu"))->trigger();
    const QString prefix = QStringLiteral("Main window handle : ");
    ASSERT_TRUE(shown.startsWith(prefix)) << shown.toStdString();
    bool number = false;
    // toUInt sets number to false when the rest of the label is not a plain number, so a bad text
    // is told apart from a handle of 0.
    const HWNDZr handle = shown.mid(prefix.size()).toUInt(&number);
    ASSERT_TRUE(number) << shown.toStdString();
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(copied, QString::number(handle));
    EXPECT_TRUE(IsWindowZr(handle));
    // The handle has to belong to this very process, not merely to some existing window.
    EXPECT_EQ(WindowHandleProcessId(handle), uint32_t(QCoreApplication::applicationPid()));

    // Installed on the application object, this filter sees the events of the objects in the main
    // thread, whichever window the message was sent to. It returns false so that each event still
    // reaches its target.
    struct TTold : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The type is checked before the cast, because the filter gets events of other classes
            // too and reading Msg from those would be invalid.
            if (e->type() == TZrMessageEvent::EventType() && static_cast<TZrMessageEvent*>(e)->Msg == AALCWMessage())
                ++Count;
            return false;
        }
    } told;
    qApp->installEventFilter(&told);
    EXPECT_TRUE(PostMessageToHandle(handle, CwTypeMessage(), 0x84, 0));
    // A posted message is handled only when the event loop runs, so the test processes events
    // until the AAL_CW message has been seen or five seconds have passed.
    EXPECT_TRUE(ProcessEventsUntil([&] { return told.Count > 0; }, 5000));
    qApp->removeEventFilter(&told);
    // The box again: the same handle.
    WhenModalDialog<TAboutForm>([&](TAboutForm& about) {
        shown = about.HandleLabel->text();
        about.accept();
    });
    MainMenu()->Item(QStringLiteral("AboutMenu"))->trigger();
    // The number stays the same from one opening to the next, so another program may keep using it
    // while this window lives.
    EXPECT_EQ(shown, prefix + QString::number(handle));
}

// The three contest sub-windows alike: without the contest window each item
// says so, opens nothing and is left unticked.
TEST_F(MainMenuFixture, ContestSubWindowsNeedTheContestWindow)
{
    // The classes are registered first, so that the refusal comes from the contest window not
    // being open and not from a missing class. The name is captured by value because the
    // registered lambda outlives this loop.
    for (const char* name : {"ContestMasterDat", "ContestScore", "ContestMult"}) {
        const QString form = QLatin1String(name) + QStringLiteral("Form");
        RegisterFormClass(u'T' + form, [form](QWidget*) { return new TMenuProbeForm(form); });
    }
    MainMenu()->RefreshItemStates();
    for (const char* name : {"ContestMasterDat", "ContestScore", "ContestMult"}) {
        SCOPED_TRACE(name);
        // Emptied for each item, so the last message below is the one this item caused.
        ClearRecordedMessages();
        QAction* a = MainMenu()->Item(QLatin1String(name) + QStringLiteral("Menu"));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isEnabled());
        a->trigger();
        EXPECT_FALSE(MainMenu()->FormReference(QLatin1String(name)));
        // The tick stands for an open window, so a refused command has to leave it off.
        EXPECT_FALSE(a->isChecked());
        ASSERT_FALSE(RecordedMessages().empty());
        // Only the end of the text is compared; what comes before the blank line is left open.
        EXPECT_TRUE(RecordedMessages().back().Text.endsWith(QStringLiteral("\r\n\r\nMain Contest window not open!")));
        EXPECT_EQ(RecordedMessages().back().Caption, QStringLiteral("Error!"));
    }
}

// Setup > "Stay on top" switches the main window on top and back, click by
// click; its tick and the window agree, also after a restart.
TEST_F(MainMenuFixture, StayOnTopTogglesAndItsTickFollowsTheWindowOverARestart)
{
    Form->show();
    // Reads Form at each call, so it keeps working after the window has been replaced by a new
    // one.
    auto onTop = [this] { return Form->windowFlags().testFlag(Qt::WindowStaysOnTopHint); };
    // The action is fetched anew each time, because the restart below destroys the window, and a
    // kept pointer could outlive its menu.
    auto item = [] { return MainMenu()->Item(QStringLiteral("StayOnTopMenu")); };
    ASSERT_NE(item(), nullptr);
    ASSERT_FALSE(onTop());
    for (const bool expected : {true, false, true}) {
        item()->trigger();
        EXPECT_EQ(onTop(), expected);
        EXPECT_EQ(item()->isChecked(), expected);
        // Qt hides a widget when its window flags change, so the switch has to show the window
        // again.
        EXPECT_TRUE(Form->isVisible());
    }
    // The program ends on top: the next start is on top, and says so.
    for (const bool expected : {true, false}) {
        // The old window goes first, so that what it saves at its end is there when the next one
        // reads the same folder. The first round starts on top and its click switches that off;
        // the second round therefore starts not on top and its click switches it on.
        Form.reset();
        Form = std::make_unique<TMainForm>(MainFormTestOptions(FDir.path()));
        ASSERT_FALSE(Form->Terminated());
        EXPECT_EQ(onTop(), expected) << "after a restart";
        EXPECT_EQ(item()->isChecked(), expected) << "after a restart";
        item()->trigger();
        EXPECT_EQ(onTop(), !expected);
        EXPECT_EQ(item()->isChecked(), !expected);
    }
}

TEST_F(MainMenuFixture, SelectViewWithCtrlSavesTheView)
{
    // The start may have traced steps of its own; only those of the call below matter.
    Steps.clear();
    MainMenu()->SelectViewClick(true);
    EXPECT_TRUE(Steps.contains(QStringLiteral("SaveCurrentView")));
}

// An empty separator is a valid value and has to survive the way to the file and back. The default
// applies when the key is missing, not when it is present with nothing after the equals sign.
TEST_F(MainMenuFixture, TimeTagZeroWritesAnEmptySeparatorThatReadsBackEmpty)
{
    MainMenu()->SetTimeFormat(0);
    EXPECT_EQ(Form->LogDataModule->LogTimeFormat, QStringLiteral("HHmm"));
    EXPECT_EQ(Form->LogDataModule->LogTimeSeparator, QString());
    // Written out now, because IniText reads the file and not the values in memory.
    ASSERT_TRUE(Form->MainIni->SaveAnyWay());
    const QString text = IniText();
    // The line end is part of the search, so any character after the equals sign, even an
    // invisible one, makes this fail.
    EXPECT_TRUE(text.contains(QStringLiteral("TimeSeparator=\r\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0)));
    EXPECT_TRUE(text.contains(QStringLiteral("TimeMenuName=Format1230Menu")));
    Form->ReadNumberAndDateFormats();
    EXPECT_EQ(Form->LogDataModule->LogTimeSeparator, QString());  // not the default ":"
    // An older file's NUL character is no separator either; a missing key the default.
    Form->MainIni->WriteString("DateTimeFormat", "TimeSeparator", QString(QChar(0)));
    // A stored NUL character is read as no separator, while the missing key on the next line gives
    // the ":" passed as default.
    EXPECT_EQ(ReadFormatSeparator(*Form->MainIni, "TimeSeparator", ":"), QString());
    EXPECT_EQ(ReadFormatSeparator(*Form->MainIni, "NoSuchKey", ":"), QStringLiteral(":"));
    struct TCase {
        int Tag;
        const char *Format, *Separator;
    };
    // Tag 3 has no separator either, so the empty one is not special to tag 0. Qt compares a null
    // string and an empty one as equal, which is why "" serves here.
    for (const TCase& c : {TCase{1, "HH mm", " "}, TCase{2, "HH:mm", ":"}, TCase{3, "HHmmss", ""}, TCase{5, "HH:mm:ss", ":"}}) {
        EXPECT_EQ(TimeFormatOfTag(c.Tag).Format, QString::fromLatin1(c.Format));
        EXPECT_EQ(TimeFormatOfTag(c.Tag).Separator, QString::fromLatin1(c.Separator));
    }
}

// One call has to update several places together: the format and the menu item's name in the ini
// file, and the format and separator that the log uses. The separator is the character between the
// fields, so tag 20, with a month name, has a blank.
TEST_F(MainMenuFixture, DateViewTagsWriteFormatAndSeparator)
{
    struct TCase {
        int Tag;
        const char *Format, *Separator;
    };
    for (const TCase& c : {TCase{4, "yyyy.MM.dd", "."}, TCase{21, "dd.MM.yyyy", "."}, TCase{0, "dd MM yy", " "},
                           TCase{7, "dd-MM-yyyy", "-"}, TCase{12, "MM/dd/yyyy", "/"}, TCase{20, "MMMM dd yyyy", " "}}) {
        MainMenu()->SetDateViewFormat(c.Tag);
        EXPECT_EQ(Form->MainIni->ReadString("DateTimeFormat", "DateFormat", ""), QString::fromLatin1(c.Format)) << c.Tag;
        EXPECT_EQ(Form->LogDataModule->LogDateFormat, QString::fromLatin1(c.Format)) << c.Tag;
        EXPECT_EQ(Form->LogDataModule->LogDateSeparator, QString::fromLatin1(c.Separator)) << c.Tag;
        EXPECT_EQ(Form->MainIni->ReadString("DateTimeFormat", "DateMenuName", ""), DateViewItemName(c.Tag));
    }
    // Tag 21 above is a valid format, 22 is not: an unknown tag is answered with an empty format.
    EXPECT_TRUE(DateViewFormatOfTag(22).Format.isEmpty());
    // The edit format is the item's caption.
    MainMenu()->SetDateEditFormat(QStringLiteral("SetTimeEditFormatMenu5"));
    EXPECT_EQ(Form->LogDataModule->LogEditDateFormat, QStringLiteral("yyyy-MM-dd"));
    // The & of the menu caption is dropped, and day and year become small letters while the month
    // stays MM, since Qt reads small mm as minutes. A caption that is not one of the edit formats
    // gives an empty string, as the next line shows.
    EXPECT_EQ(DateEditFormatOfCaption(QStringLiteral("&DD-MM-YY")), QStringLiteral("dd-MM-yy"));
    EXPECT_TRUE(DateEditFormatOfCaption(QStringLiteral("dd.MM.yyyy")).isEmpty());
}

// With each kind off no QSL would count at all, so that choice is read as all kinds on. As soon as
// one kind is on, just the chosen ones count.
TEST_F(MainMenuFixture, AllQSLKindsOffCountAsAllOn)
{
    // The braces matter: with round brackets after QString, C++ would take this line as the
    // declaration of a function.
    TZrIniFile ini(QString{});
    for (const char* key : {"PaperQSLS", "PaperQSLR"})
        ini.WriteBool("QSLStatus", key, false);
    ReadQSLStatusSettings(ini);
    EXPECT_EQ(CountedSentQSLFields().size(), 6);
    EXPECT_EQ(CountedReceivedQSLFields().size(), 16);
    ini.WriteBool("QSLStatus", "LoTWQSLS", true);
    ReadQSLStatusSettings(ini);
    // One kind switched on brings the list of sent fields from six down to that one.
    EXPECT_EQ(CountedSentQSLFields().size(), 1);
    // The choice is kept outside the ini object, so the window's own settings are read back to
    // undo what this test set.
    ReadQSLStatusSettings(*Form->MainIni);
}

TEST_F(MainMenuFixture, CombinedCaptionsFollowTheChecks)
{
    // The arguments stand for LoTW, eQSL and Clublog in that order. The result starts with a
    // blank, so "Upload QSO to" followed by " Clublog" makes the caption checked at the end; with
    // nothing chosen it is empty.
    EXPECT_EQ(CombinedServicesText(true, true, true), QStringLiteral(" LoTW, eQSL, Clublog"));
    EXPECT_EQ(CombinedServicesText(false, true, false), QStringLiteral(" eQSL"));
    EXPECT_EQ(CombinedServicesText(false, true, true), QStringLiteral(" eQSL, Clublog"));
    EXPECT_EQ(CombinedServicesText(false, false, false), QString());
    QAction* upload = MainMenu()->Item(QStringLiteral("CombinedUploadMenu"));
    EXPECT_EQ(upload->text(), QStringLiteral("Upload QSO to LoTW, eQSL, Clublog"));
    for (const char* item : {"CombinedUploadLoTWMenu", "CombinedUploadeQSLMenu", "CombinedUploadClublogMenu"})
        MainMenu()->Item(QString::fromLatin1(item))->trigger();  // unticks, rebuilds
    // With no service left there is nothing to name in the caption, so the item disappears. The
    // download item has its own ticks and stays.
    EXPECT_FALSE(upload->isVisible());
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("CombinedDownloadMenu"))->isVisible());
    // Ticking one service again has to bring the item back and rebuild its caption from that
    // service alone.
    MainMenu()->Item(QStringLiteral("CombinedUploadClublogMenu"))->trigger();
    EXPECT_TRUE(upload->isVisible());
    EXPECT_EQ(upload->text(), QStringLiteral("Upload QSO to Clublog"));
}

TEST_F(MainMenuFixture, ButtonPanelFollowsItsItemAndFixesTheHeight)
{
    QAction* show = MainMenu()->Item(QStringLiteral("ShowButtonPanelMemu"));
    EXPECT_TRUE(show->isChecked());  // checked by default
    MainMenu()->ShowButtonPanel();
    EXPECT_TRUE(Form->MainToolBar->isVisible());
    const int withBar = Form->maximumHeight();
    // Equal minimum and maximum fix the height, so the operator can't drag the window taller or
    // lower.
    EXPECT_EQ(Form->minimumHeight(), withBar);
    show->trigger();
    EXPECT_FALSE(Form->MainToolBar->isVisible());
    EXPECT_LT(Form->maximumHeight(), withBar);
    // The menu (the caption panel's menu row, else the menu bar) keeps its
    // room in both: the bar never shrinks to the caption alone.
    const auto* menuRow = Form->findChild<QToolBar*>(QStringLiteral("CaptionPanelMenuToolBar"));
    // QRect::bottom() is the last row inside the rectangle, so one is added: a row of 24 pixels
    // starting at 0 has its bottom at 23 and needs a height of 24.
    const int menuBottom = menuRow ? menuRow->geometry().bottom() + 1 : Form->menuBar()->sizeHint().height();
    EXPECT_GT(menuBottom, 0);
    EXPECT_GE(Form->maximumHeight(), menuBottom);
    EXPECT_GE(withBar, menuBottom + Form->MainToolBar->sizeHint().height());
    show->trigger();
    // Exactly the first height again: hiding and showing the panel must not let the window grow or
    // shrink step by step.
    EXPECT_EQ(Form->maximumHeight(), withBar);
    // The tool buttons share the menu's actions.
    EXPECT_NE(Form->MainToolBar->findChild<QWidget*>(QStringLiteral("GridButton")), nullptr);
}

TEST_F(MainMenuFixture, LogPopupListsOnlyTheLogTables)
{
    // Band and mode tables and a statistics table lie in the same database as the logs. They are
    // created here so that the list really has something to leave out.
    TZrConnection& c = Form->LogDataModule->LogConnection();
    for (const char* sql : {"CREATE TABLE IF NOT EXISTS Bands (a INTEGER)", "CREATE TABLE IF NOT EXISTS Modes (a INTEGER)",
                            "CREATE TABLE MyLog_DXCCStat (a INTEGER)"})
        c.Execute(QString::fromLatin1(sql));
    EXPECT_EQ(MainCommands()->LogsPopupNames(), QStringList({"MyLog"}));
    QMenu popup;
    MainMenu()->FillLogsMenu(&popup);
    ASSERT_EQ(popup.actions().size(), 1);
    EXPECT_EQ(popup.actions().at(0)->text(), QStringLiteral("MyLog"));
    // The log in use is marked with a tick.
    EXPECT_TRUE(popup.actions().at(0)->isChecked());
}

// Two questions stand before the deletion, and both need a Yes. The first round answers Yes and No
// and has to change nothing; the second answers Yes twice.
TEST_F(MainMenuFixture, ClearLogWithTwoYesEmptiesTableAndStatistics)
{
    TZrConnection& c = Form->LogDataModule->LogConnection();
    c.Execute(QStringLiteral("INSERT INTO MyLog (Call) VALUES ('DL1ABC')"));
    ASSERT_EQ(c.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM MyLog WHERE Call = 'DL1ABC'")).toInt(), 1);
    // Without an entry the statistics would be empty from the beginning, and the check after the
    // clearing would prove nothing.
    CountryStatistic()->Add(QStringLiteral("DL"), QStringLiteral("20M"), QStringLiteral("CW"), false, 45000);
    int recoloured = 0;
    MainCommandHooks().RecolourAllSpots = [&] { ++recoloured; };
    // One No keeps everything.
    QueueMsgAnswer(IDYES);
    // Queued answers are used in the order they were added, so this No meets the second question.
    QueueMsgAnswer(IDNO);
    MainCommands()->ClearLogMenuClick();
    EXPECT_EQ(c.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM MyLog WHERE Call = 'DL1ABC'")).toInt(), 1);
    EXPECT_FALSE(CountryStatistic()->IsEmpty());
    QueueMsgAnswer(IDYES);
    QueueMsgAnswer(IDYES);
    MainCommands()->ClearLogMenuClick();
    EXPECT_EQ(c.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM MyLog WHERE Call = 'DL1ABC'")).toInt(), 0);
    EXPECT_TRUE(CountryStatistic()->IsEmpty());
    EXPECT_TRUE(DupeQSOStatistic()->IsEmpty());
    // The count covers both rounds: the declined one must not recolour the spots, the completed
    // one does it once.
    EXPECT_EQ(recoloured, 1);
    const auto messages = RecordedMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_TRUE(messages.back().Text.endsWith(QStringLiteral("All record will be delete!\r\nAre you sure?")));
}

// Typing a callsign works from a window that has no use for letters: FormKeyDown passes the letter
// on to the QSO entry window. It must not take letters away from an edit that has the focus, nor
// type a Ctrl combination.
TEST_F(MainMenuFixture, TypedLetterInAWindowWithoutEditLandsInTheEntryCallEdit)
{
    MainMenu()->RunWindowCommand(QStringLiteral("QSOEntryMenu"), true);
    ASSERT_NE(QSOEntryForm(), nullptr);
    ASSERT_NE(QSOEntryForm()->CallEdit, nullptr);
    QWidget tool;
    tool.setObjectName(QStringLiteral("ClockForm"));
    auto* button = new QPushButton(QStringLiteral("x"), &tool);
    tool.show();
    button->setFocus();
    // Passed by reference: FormKeyDown sets it to 0 when it has used the key, and leaves it alone
    // otherwise.
    uint16_t key = 'K';
    EXPECT_TRUE(MainCommands()->FormKeyDown(&tool, key, {}));
    EXPECT_EQ(key, 0);
    // Compared in capitals, so the test doesn't depend on the case in which the edit keeps the
    // letter.
    EXPECT_EQ(QSOEntryForm()->CallEdit->Text().toUpper(), QStringLiteral("K"));
    // A window whose focus is an edit keeps its typing.
    auto* edit = new QLineEdit(&tool);
    edit->show();
    edit->setFocus();
    tool.activateWindow();
    key = 'L';
    EXPECT_FALSE(MainCommands()->FormKeyDown(&tool, key, {}));
    EXPECT_EQ(key, 'L');
    // Ctrl with a letter is a command even without a table entry: it never types.
    button->setFocus();
    edit->hide();
    key = 'J';
    MainCommands()->FormKeyDown(&tool, key, TShiftStateItem::ssCtrl);
    // Still the one K from before; a typed J would make the text longer.
    EXPECT_EQ(QSOEntryForm()->CallEdit->Text().toUpper(), QStringLiteral("K"));
}

TEST_F(MainMenuFixture, CtrlLetterReachesMainHotKeyAndOpenersRunWithoutAppending)
{
    QList<int> ids;
    // The return value says that the hook took the command, result what MainHotKey shall answer.
    // The ids are collected to show which commands got this far.
    MainCommandHooks().MainHotKeyCommand = [&](QObject*, int id, bool& result) {
        ids << id;
        result = true;
        return true;
    };
    // Ctrl+J has no table entry: MainHotKey gets -1 and answers false, so
    // nothing is consumed; a table id goes to the command hook.
    uint16_t key = 'J';
    EXPECT_FALSE(MainCommands()->FormKeyDown(Form.get(), key, TShiftStateItem::ssCtrl));
    EXPECT_TRUE(MainCommands()->MainHotKey(nullptr, 17));
    // Just the 17 arrived: the -1 of Ctrl+J was turned down before the hook was asked.
    EXPECT_EQ(ids, QList<int>({17}));
    MainCommandHooks().MainHotKeyCommand = nullptr;
    EXPECT_FALSE(MainCommands()->MainHotKey(nullptr, 110));  // no grid to serve it
    // With the hook gone, 17 is still served by MainHotKey itself, while 110 above needs a grid
    // and is refused.
    EXPECT_TRUE(MainCommands()->MainHotKey(nullptr, 17));
    EXPECT_FALSE(MainCommands()->MainHotKey(nullptr, -1));
    // Opener 1 opens the QSO entry window.
    EXPECT_TRUE(MainCommands()->MainHotKey(nullptr, 1));
    EXPECT_NE(QSOEntryForm(), nullptr);
    int radio = 0, code = 0;
    struct TCase {
        int Id, Radio, Code;
    };
    // The tens above 500 give the command code and an additional 5 means the second radio: 535 is
    // 35 above, so code 3 on radio 2. The ids 499 and 556, just outside the range, are refused.
    for (const TCase& c : {TCase{500, 1, 0}, TCase{505, 2, 0}, TCase{510, 1, 1}, TCase{535, 2, 3}, TCase{555, 2, 5}}) {
        ASSERT_TRUE(CATCommandOfHotKey(c.Id, radio, code));
        EXPECT_EQ(radio, c.Radio);
        EXPECT_EQ(code, c.Code);
    }
    EXPECT_FALSE(CATCommandOfHotKey(556, radio, code));
    EXPECT_FALSE(CATCommandOfHotKey(499, radio, code));
}

// Shows how a key's text is split: [RX] is carried out, a CAT macro goes to the radio without its
// outer brackets, and what is left is sent as CW.
TEST_F(MainMenuFixture, RxTxMacroTextInCWSwitchesToReceiveAndSendsTheRest)
{
    // The band and mode tables of the shipped plan, so that CW is a mode class.
    ASSERT_NO_FATAL_FAILURE(LoadShippedBandsAndModes(*Form));
    CreateRadioPair(TOnTrxDataChange());
    ASSERT_NE(Trx(), nullptr);
    TTrxData& active = Trx()->Active();
    active.OpenRadio(0);
    // Fed in as if the radio had reported it: 14025000 Hz, CW, transmitting. The mode class is
    // then looked up in the tables loaded above, hence the check before going on.
    active.LogDataChange(14025000, 14025000, 14025000, pmCW_U, pmTx, pmRitOff, pmXitOff, pmSplitOff, pmVfoA, 0, 0, true);
    ASSERT_EQ(active.TrxDXCCMode(), QStringLiteral("CW"));
    QStringList sent, macros;
    MainCommandHooks().SendCWText = [&](const QString& t) { sent << t; };
    MainCommandHooks().RunCATMacro = [&](const QString& m) { macros << m; };
    MainCommands()->DoKeyCommand(QStringLiteral("[RX][TX] CQ"));
    // [RX] is taken out of the text; [TX] is not, and goes along with the text to be sent.
    EXPECT_EQ(sent, QStringList({"[TX] CQ"}));
    MainCommands()->DoKeyCommand(QStringLiteral("[FREQ=14025][RX]"));
    EXPECT_EQ(macros, QStringList({"FREQ=14025"}));
    EXPECT_EQ(sent.size(), 1);  // nothing left to send
    // A field inside a macro's arguments stays with it.
    MainCommands()->DoKeyCommand(QStringLiteral("[CATCMD:[MYCALL]] CQ"));
    // The macro ends at the bracket that matches its first one. Stopping at the first closing
    // bracket would give "CATCMD:[MYCALL" and leave a stray bracket in the CW text.
    EXPECT_EQ(macros.value(1), QStringLiteral("CATCMD:[MYCALL]"));
    EXPECT_EQ(sent.value(1), QStringLiteral(" CQ"));
    // The radio menu follows the back end.
    MainCommands()->SetRadioMenu();
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("NoneRadio1Menu"))->isChecked());
    EXPECT_FALSE(MainMenu()->Item(QStringLiteral("CatZrRadio1Menu"))->isChecked());
    EXPECT_EQ(MainMenu()->Item(QStringLiteral("CatZrRadio2Menu"))->text(), QStringLiteral("CatZr2"));
    // The radio pair is shared by the whole program, so it is freed here and not left to the next
    // test.
    FreeRadioPair();
}

// After the first start's setup QSO Entry and the Log window are open;
// a later setup opens nothing.
TEST_F(MainMenuFixture, FirstStartSetupOpensQSOEntryAndTheLogWindow)
{
    // Holds because the folder is new for each test; the rest of the test makes no sense
    // otherwise.
    ASSERT_TRUE(Form->FirstRun());
    TSetupDialog::TStartPage page = TSetupDialog::spLastUsed;
    // This dialog answers Cancel and reports no changes. The first view has to open all the same,
    // as the operator would otherwise face an empty program.
    MainCommandHooks().CreateSetupDialog = [&] { return std::make_unique<TMenuFakeSetup>(false, 0u, &page); };
    Form->show();
    MainCommands()->SetupMenuClick(nullptr);
    // The variable began as spLastUsed, so the station page was really asked for.
    EXPECT_EQ(page, TSetupDialog::spStation);
    EXPECT_GE(Steps.indexOf(QStringLiteral("FirstView")), 0);
    QWidget* entry = MainMenu()->FormReference(QStringLiteral("QSOEntry"));
    QWidget* log = MainMenu()->FormReference(QStringLiteral("Grid"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(entry->isVisible());
    EXPECT_TRUE(log->isVisible());
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("QSOEntryMenu"))->isChecked());
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("GridMenu"))->isChecked());

    MainMenu()->RunWindowCommand(QStringLiteral("GridMenu"), true);  // the operator closes it
    // The real log window may need the event loop to be freed, so the test waits for it instead of
    // checking at once.
    ASSERT_TRUE(ProcessEventsUntil([] { return !MainMenu()->FormReference(QStringLiteral("Grid")); }, 5000));
    Steps.clear();
    MainCommands()->SetupMenuClick(nullptr);
    // indexOf gives -1 for a step that did not happen: the second setup no longer counts as the
    // first.
    EXPECT_EQ(Steps.indexOf(QStringLiteral("FirstView")), -1);
    EXPECT_FALSE(MainMenu()->FormReference(QStringLiteral("Grid")));
}

TEST_F(MainMenuFixture, EachSetupRequestBitDoesItsPart)
{
    TSetupDialog::TStartPage page = TSetupDialog::spLastUsed;
    unsigned flags = 0;
    bool ok = true;
    // ok, flags and page are captured by reference, so changing them below changes what the next
    // dialog answers.
    MainCommandHooks().CreateSetupDialog = [&] { return std::make_unique<TMenuFakeSetup>(ok, flags, &page); };
    // Not to be confused with Steps of the fixture: steps gets what the setup command reports
    // through its own hook, Steps what the main window traces.
    QStringList steps;
    MainCommandHooks().SetupStep = [&](const QString& s) { steps << s; };
    // The settings item was off for want of a dialog to open; now that the hook is set, the
    // refresh has to enable it.
    MainMenu()->RefreshItemStates();
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("SetupMenu"))->isEnabled());

    // OK without bits: the after-OK sequence, nothing after it.
    MainCommands()->SetupMenuClick(nullptr);
    EXPECT_TRUE(steps.contains(QStringLiteral("ReloadBandModeTables")));
    EXPECT_TRUE(steps.contains(QStringLiteral("DigitalEngineRestart")));
    // Statistics are recalculated only on request, and no request bit is set here.
    EXPECT_FALSE(steps.contains(QStringLiteral("RecalcStatistics")));

    // The rotor item opens the rotor page.
    MainCommands()->SetupMenuClick(MainMenu()->Item(QStringLiteral("RotorSetupMenu")));
    // The page follows from the item passed as sender.
    EXPECT_EQ(page, TSetupDialog::spRotor);

    ClearRecordedMessages();
    flags = scExecutionLevel | scReloadProgram;
    MainCommands()->SetupMenuClick(nullptr);
    // Both bits together lead to one message that asks for a reload by hand. The restart bit alone
    // would ask a question, but here no restart is requested.
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages().at(0).Text.contains(QStringLiteral("For changes to take effect need MANUALLY reload log!")));
    EXPECT_FALSE(RestartRequested());

    Steps.clear();
    flags = scReloadView;
    steps.clear();
    MainCommands()->SetupMenuClick(nullptr);
    // Without bits the engine restart was among the steps; with the view reload it has to be left
    // out.
    EXPECT_FALSE(steps.contains(QStringLiteral("DigitalEngineRestart")));
    EXPECT_TRUE(Steps.contains(QStringLiteral("ChangeView")));

    // Cancel with the reload bit: asked, No keeps the program running.
    ok = false;
    // The dialog is now cancelled, yet the reload bit still counts, since the flags are looked at
    // after a Cancel too.
    flags = scReloadProgram;
    QueueMsgAnswer(IDNO);
    MainCommands()->SetupMenuClick(nullptr);
    EXPECT_FALSE(RestartRequested());
    QueueMsgAnswer(IDYES);
    MainCommands()->SetupMenuClick(nullptr);
    EXPECT_TRUE(RestartRequested());  // main() starts the program again after the shut-down
    // Yes also closes the window; the flag alone would leave the program running.
    EXPECT_FALSE(Form->isVisible());
}

// A plain number gives a key only for some codes, others become a named command. The prefixes cVK_
// and aVK_ add Ctrl or Alt to a function key: aVK_F12 gives code 123, which is 111 plus 12. Ids
// outside the table, F13 among them, give no key, code 0 and an empty name.
TEST(MainMessages, GlobalHotKeyTable)
{
    struct TCase {
        const char* Id;
        bool Key;
        uint16_t Code;
        TShiftState Shift;
        const char* Command;
    };
    const TCase cases[] = {
        {"27", true, 27, {}, ""},        {"112", true, 112, {}, ""},     {"123", true, 123, {}, ""},
        {"cVK_F1", true, 112, TShiftStateItem::ssCtrl, ""}, {"aVK_F12", true, 123, TShiftStateItem::ssAlt, ""},
        {"19", false, 0, {}, "PAUSE"},   {"44", false, 0, {}, "SNAPSHOT"}, {"106", false, 0, {}, "MULTIPLY"},
        {"107", false, 0, {}, "ADD"},    {"109", false, 0, {}, "SUBTRACT"}, {"145", false, 0, {}, "SCROLL"},
        {"999", false, 0, {}, ""},       {"cVK_F13", false, 0, {}, ""},
    };
    for (const TCase& c : cases) {
        const TGlobalHotKeyAction a = GlobalHotKeyAction(QString::fromLatin1(c.Id));
        EXPECT_EQ(a.Kind == TGlobalHotKeyAction::akKey, c.Key) << c.Id;
        EXPECT_EQ(a.Key, c.Code) << c.Id;
        EXPECT_EQ(a.Shift, c.Shift) << c.Id;
        EXPECT_EQ(a.CommandKey, QString::fromLatin1(c.Command)) << c.Id;
    }
}

// The same message can come in by two ways, the application-wide hook and the window procedure,
// and a code may do different things in each. Code 0x81, for example, only saves in the hook, but
// reads and then saves in the window procedure.
TEST(MainMessages, CwTypeCodesInHookAndWindowProcedure)
{
    QStringList calls;
    MainMessageHooks().DXSoftLinkExists = [] { return true; };
    MainMessageHooks().GetDataFromDXSoft = [&](intptr_t l) { calls << QStringLiteral("read %1").arg(l); };
    MainMessageHooks().SaveQSOFromDXSoft = [&] { calls << QStringLiteral("save"); };
    struct TCase {
        int Code;
        const char* Hook;
        const char* Window;
    };
    const TCase cases[] = {{0x80, "save", "save"},
                           {0x81, "save", "read 7,save"},
                           {0x82, "", "read 7,save"},
                           {0x83, "read 7", "read 7"},
                           {0x84, "", "read 7"},
                           {0x7F, "", ""}};
    for (const TCase& c : cases) {
        calls.clear();
        // The extra 0x100 shows that the hook looks at the low byte only: 0x181 has to act like
        // 0x81. The 7 is the value that must arrive at the read.
        TZrMessageEvent posted(CwTypeMessage(), 0x100 | c.Code, 7);
        // True for each of the codes, even for 0x7F, which neither reads nor saves.
        EXPECT_TRUE(MainAppMessage(nullptr, posted)) << c.Code;
        EXPECT_EQ(calls.join(u','), QString::fromLatin1(c.Hook)) << std::hex << c.Code;
        calls.clear();
        TZrMessageEvent sent(CwTypeMessage(), c.Code, 7);
        MainWndProc(sent);
        EXPECT_EQ(calls.join(u','), QString::fromLatin1(c.Window)) << std::hex << c.Code;
        // The follow-up message belongs to codes from 0x80 up, so 0x7F just below gets none.
        EXPECT_EQ(CwTypeWindowAction(c.Code).PostAALCW, c.Code >= 0x80);
    }
    // Without a link nothing is read or saved, AAL_CW still goes out.
    MainMessageHooks().DXSoftLinkExists = [] { return false; };
    calls.clear();
    TZrMessageEvent posted(CwTypeMessage(), 0x80, 0);
    EXPECT_TRUE(MainAppMessage(nullptr, posted));
    EXPECT_TRUE(calls.isEmpty());
    // MMTTY without the digital window is not handled.
    TZrMessageEvent mmtty(MMTTYMessage(), 0, 0);
    EXPECT_FALSE(MainAppMessage(nullptr, mmtty));
    // There is no fixture here to clean up, and the hooks refer to the local list calls.
    MainMessageHooks() = TMainMessageHooks();
}

TEST(MainMessages, MMTTYMessageReachesTheRunningMMTTYEngine)
{
    InstallMMTTYLink();
    TDigitalTestHost host;
    TZrMessageWindow mmtty;  // MMTTY's window
    QList<QPair<intptr_t, intptr_t>> answers;
    // Notes only messages with MMTTY's own number, as the window may receive others too.
    mmtty.OnMessage = [&](uint32_t msg, intptr_t w, intptr_t l) -> intptr_t {
        if (msg == MMTTYMessage())
            answers << qMakePair(w, l);
        return 0;
    };
    // Carries the handle of the window above as its last argument; that is where the engine learns
    // whom to answer.
    TZrMessageEvent announce(MMTTYMessage(), 0x8000, static_cast<intptr_t>(mmtty.Handle()));
    {
        // The engine lives in a block of its own, so that it is gone for the check after it.
        TMMTTYEngine engine(host);
        QString why;
        engine.Start(why);
        // The hook takes it; the message still goes on to its target.
        EXPECT_FALSE(MainAppMessage(nullptr, announce));
        EXPECT_EQ(engine.MMTTYHandle(), mmtty.Handle());
        // The answer comes as a message to the other window, so events have to be processed before
        // it can be seen.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !answers.isEmpty(); }));
        EXPECT_EQ(answers.first(), qMakePair(intptr_t(0), static_cast<intptr_t>(engine.ApplicationHandle())));
    }
    // No engine: the hook has nobody to hand it to.
    EXPECT_FALSE(MainMessageHooks().MessageFromMMTTY(announce));
    MainMessageHooks() = TMainMessageHooks();
    ClearRecordedMessages();
}

TEST(MainMessages, CtrlDragMovesTheOpenWindowsByTheDelta)
{
    QWidget main, tool, hidden;
    tool.setObjectName(QStringLiteral("MsgDragToolForm"));
    hidden.setObjectName(QStringLiteral("MsgDragHiddenForm"));
    TZrIniFile view(QString{});
    // Both windows are entered the same way, so visibility is all that separates them when the
    // main window moves.
    SaveRestoreForm(&tool, &view, srfCreate);
    SaveRestoreForm(&hidden, &view, srfCreate);
    tool.move(100, 100);
    tool.show();
    hidden.move(50, 50);
    // Read back after show(), because the window system may place a window elsewhere than asked.
    const QPoint toolAt = tool.pos();
    // The arguments are old position and size, then new position and size, then Ctrl. From (10,
    // 10) to (30, 5) is a step of (20, -5), and the result is the number of windows moved: one, as
    // the hidden one stays.
    EXPECT_EQ(MoveOpenFormsWithMainWindow(&main, {10, 10}, {300, 40}, {30, 5}, {300, 40}, true), 1);
    EXPECT_EQ(tool.pos(), toolAt + QPoint(20, -5));
    EXPECT_EQ(hidden.pos(), QPoint(50, 50));
    // A resize, or no Ctrl, moves nothing.
    EXPECT_EQ(MoveOpenFormsWithMainWindow(&main, {30, 5}, {300, 40}, {40, 5}, {310, 40}, true), 0);
    // The position changes here as well; the missing Ctrl alone keeps the tool window in place.
    EXPECT_EQ(MoveOpenFormsWithMainWindow(&main, {30, 5}, {300, 40}, {40, 5}, {300, 40}, false), 0);
    EXPECT_EQ(tool.pos(), toolAt + QPoint(20, -5));
    // Undoes srfCreate while the windows and the ini object still exist; all of them are locals of
    // this test.
    SaveRestoreForm(&tool, &view, srfDestroy);
    SaveRestoreForm(&hidden, &view, srfDestroy);
}

TEST_F(MainMenuFixture, CountryFileUpdateEnablesItsItem)
{
    InstallCountryFileUpdate();
    // The item depends on the hook that the installation fills, so its state is worked out again
    // afterwards. The base TearDown empties that hook.
    MainMenu()->RefreshItemStates();
    EXPECT_TRUE(MainMenu()->Item(QStringLiteral("CTYUpdateMenu"))->isEnabled());
    EXPECT_TRUE(bool(MainFormHooks().UpdateCountryFile));
}
