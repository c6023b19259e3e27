// The profile chooser, the operator dialog and their menu commands, on a
// temporary data folder (profile.ini with sections, kavro.ini).
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/commands/LoadProgramForm.h"
#include "app/window/MainMenu.h"
#include "app/commands/ProfileDialogs.h"
#include "log/LogDataModule.h"
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "qso/entry/QSOEntryForm.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace {
const char* const kPdProfiles = "[Contest]\r\nCallsign=R1C\r\nOperator=OPC\r\n[Home]\r\nCallsign=R1H\r\nOperator=OPH\r\nQTH=Home town\r\n";

// currentItem is null when no row is current; the empty text then fails the comparison instead of
// crashing the test.
QString pdSelected(const TSelectProfileForm& form)
{
    return form.ProfilesList->currentItem() ? form.ProfilesList->currentItem()->text() : QString();
}

// Tests the dialogs and the station data without a main window. Two ini objects on a temporary
// folder are handed to the station code through StationHooks, and MyData starts each test from its
// default state.
class ProfileDialogsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path() + u'/';
        QDir().mkpath(Data + "INI");
        // Written before the TZrIniFile on it is created below, so that the sections are there to
        // read.
        ASSERT_TRUE(WriteTestFile(Data + "INI/profile.ini", kPdProfiles));
        Main = std::make_unique<TZrIniFile>(Data + "INI/kavro.ini");
        // Set on the ini object without a save; the operator test relies on this when it expects
        // no kavro.ini on disk.
        Main->WriteString("MainSetup", "Call", "R1MAIN");
        Main->WriteString("MainSetup", "QTH", "Main town");
        Profiles = std::make_unique<TZrIniFile>(Data + "INI/profile.ini");
        // The hooks capture the fixture and hand out plain pointers to objects it owns, so they
        // must not outlive it.
        StationHooks().MainIni = [this] { return Main.get(); };
        StationHooks().ProfileIni = [this] { return Profiles.get(); };
        StationHooks().DataFolder = [this] { return Data; };
        MyData() = TMyData();
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // Drops the lambdas that hold this fixture, including one a test may have added, before
        // its members are destroyed.
        StationHooks() = TStationHooks();
        MyData() = TMyData();
    }
    QTemporaryDir Dir;
    QString Data;
    std::unique_ptr<TZrIniFile> Main, Profiles;
};
}  // namespace

TEST_F(ProfileDialogsFixture, ChooserListsSectionsAndNoneAndPresetsTheActiveProfile)
{
    struct Case {
        const char* Active;
        const char* Caption;
        const char* Selected;
    };
    for (const Case& c : {Case{"", "Select active profile", "<none>"}, Case{"Home", "Active Profile Home", "Home"},
                          Case{"Gone", "Active Profile Gone", "<none>"}}) {
        TSelectProfileForm form(*Profiles, QString::fromLatin1(c.Active));
        ASSERT_EQ(form.ProfilesList->count(), 3);
        EXPECT_EQ(form.ProfilesList->item(0)->text(), QString("Contest"));
        EXPECT_EQ(form.ProfilesList->item(1)->text(), QString("Home"));
        EXPECT_EQ(form.ProfilesList->item(2)->text(), QString("<none>"));
        EXPECT_EQ(form.windowTitle(), QString::fromLatin1(c.Caption)) << c.Active;
        EXPECT_EQ(pdSelected(form), QString::fromLatin1(c.Selected)) << c.Active;
    }
}

TEST_F(ProfileDialogsFixture, ChooserResultsOfOkDoubleClickAndCancel)
{
    {
        TSelectProfileForm form(*Profiles, "Home");
        // Moves away from the preselected Home, so that "Contest" in the result can come only from
        // the list and not from the constructor argument.
        form.ProfilesList->setCurrentRow(0);
        form.OKButton->click();
        EXPECT_EQ(form.result(), int(QDialog::Accepted));
        EXPECT_TRUE(form.UseProfile);
        EXPECT_EQ(form.ProfileName, QString("Contest"));
    }
    {
        TSelectProfileForm form(*Profiles, "Home");
        form.ProfilesList->setCurrentRow(2);  // "<none>"
        emit form.ProfilesList->itemDoubleClicked(form.ProfilesList->item(2));
        EXPECT_EQ(form.result(), int(QDialog::Accepted));
        EXPECT_FALSE(form.UseProfile);
        EXPECT_TRUE(form.ProfileName.isEmpty());
    }
    {
        TSelectProfileForm form(*Profiles, "Home");
        form.CancelButton->click();
        EXPECT_EQ(form.result(), int(QDialog::Rejected));
        // Home was preselected, yet after Cancel it must not count as a choice.
        EXPECT_FALSE(form.UseProfile);
    }
}

TEST_F(ProfileDialogsFixture, AppliedProfileIsStoredUnderTheLogKeyAndFillsTheStationData)
{
    EXPECT_EQ(ProfileForLogKey("Main", "MyLog"), QString("Main_MyLog"));
    // Without a log name there is no key; ApplySelectedProfile takes such an empty key as "no log
    // open".
    EXPECT_TRUE(ProfileForLogKey("Main", "").isEmpty());

    // Two effects are checked: the profile name stored under ProfileForLog, and MyData filled from
    // that profile's section.
    ApplySelectedProfile(*Main, "Main_MyLog", true, "Home");
    EXPECT_EQ(Main->ReadString("ProfileForLog", "Main_MyLog", "?"), QString("Home"));
    EXPECT_EQ(MyData().FProfile, QString("Home"));
    EXPECT_EQ(MyData().GetCallsign(), QString("R1H"));
    EXPECT_EQ(MyData().GetOperator(), QString("OPH"));
    EXPECT_EQ(MyData().GetQTH(), QString("Home town"));

    // The same profile again still rewrites the key and re-reads the data.
    Main->WriteString("ProfileForLog", "Main_MyLog", "stale");
    // Together with the stale key above, this typed operator would survive if choosing the active
    // profile again were skipped as no change.
    MyData().SetOperator("TYPED");
    ApplySelectedProfile(*Main, "Main_MyLog", true, "Home");
    EXPECT_EQ(Main->ReadString("ProfileForLog", "Main_MyLog", "?"), QString("Home"));
    EXPECT_EQ(MyData().GetOperator(), QString("OPH"));

    // "<none>": the key goes, the main settings come back.
    Main->WriteString("ProfileForLog", "Other_Log", "Contest");
    ApplySelectedProfile(*Main, "Main_MyLog", false, QString());
    // The default "?" comes back only if the key is really gone; a key with an empty value would
    // not give it.
    EXPECT_EQ(Main->ReadString("ProfileForLog", "Main_MyLog", "?"), QString("?"));
    // Only the key of this log may go, not the whole section.
    EXPECT_EQ(Main->ReadString("ProfileForLog", "Other_Log", "?"), QString("Contest"));
    EXPECT_TRUE(MyData().FProfile.isEmpty());
    EXPECT_EQ(MyData().GetCallsign(), QString("R1MAIN"));
    EXPECT_EQ(MyData().GetQTH(), QString("Main town"));

    // No log open: nothing written, the station data still follow.
    const int entries = Main->Count();
    ApplySelectedProfile(*Main, QString(), true, "Contest");
    EXPECT_EQ(Main->Count(), entries);
    EXPECT_EQ(MyData().GetCallsign(), QString("R1C"));
}

TEST_F(ProfileDialogsFixture, OperatorDialogShowsTheCurrentOperatorAndOnlyOkStoresTheTypedOne)
{
    // Makes Home current directly, without storing a profile for a log.
    MyData().ReadFromProfile("Home");
    {
        TChangeOperatorForm form;
        EXPECT_EQ(form.windowTitle(), QString("Change operator"));
        EXPECT_EQ(form.OperatorComboBox->currentText(), QString("OPH"));
        // The current operator is also an entry of the drop-down list, at index 0, not just text
        // in the edit line.
        EXPECT_EQ(form.OperatorComboBox->findText("OPH"), 0);
        form.OperatorComboBox->setEditText("R1NEW");
        form.CancelButton->click();
        EXPECT_EQ(form.result(), int(QDialog::Rejected));
    }
    EXPECT_EQ(MyData().GetOperator(), QString("OPH"));
    {
        TChangeOperatorForm form;
        form.OperatorComboBox->setEditText("R1NEW");
        form.OKButton->click();
        EXPECT_EQ(form.result(), int(QDialog::Accepted));
    }
    EXPECT_EQ(MyData().GetOperator(), QString("R1NEW"));
    // The profile stays Home although the operator no longer matches its section.
    EXPECT_EQ(MyData().FProfile, QString("Home"));
    // Only the station data change: no settings file is written.
    EXPECT_EQ(Profiles->ReadString("Home", "Operator", ""), QString("OPH"));
    EXPECT_FALSE(QFile::exists(Data + "INI/kavro.ini"));
}

TEST_F(ProfileDialogsFixture, WithABandProfileInForceItsOperatorIsShownAndStillWinsAfterOk)
{
    QDir().mkpath(Data + "Log");
    QDir().mkpath(Data + "DATA");
    // Two ranges of 20M that meet at 14100 kHz: CW below, SSB above. The frequency set further
    // down decides which row applies.
    ASSERT_TRUE(WriteTestFile(Data + "DATA/BandPlan.txt", "14;20M;14000;14100;CW;CW\r\n14;20M;14100;14350;SSB;USB\r\n"));
    ASSERT_TRUE(WriteTestFile(Data + "DATA/Modes.txt", "CW;CW;599\r\nSSB;PHONE;59\r\n"));
    QString error;
    CreateAccessDatabase(Data + "Log/log.kvr2", error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    TZrConnection log;
    ASSERT_TRUE(OpenADOConnection(log, Data + "Log/log.kvr2"));
    ASSERT_TRUE(RebuildBandsTableFromBandPlan(Dir.path(), log));
    ASSERT_TRUE(RebuildModesTableFromFile(Dir.path(), log));
    // Only the SSB row gets a band profile, so the override depends on the transmit frequency.
    log.Execute("UPDATE Bands SET Profile = 'Contest' WHERE Mode = 'SSB'");
    LoadBandModeTables(log, nullptr, Profiles.get());
    // 14.2 MHz is 14200 kHz, inside 14100 to 14350, so the SSB row with its profile Contest is in
    // force.
    StationHooks().ActiveTxFreqMHz = [] { return 14.2; };
    MyData().ReadFromProfile("Home");
    // Guards the rest of the test: index 0 means a band profile is in force, while -1, set near
    // the end, means none.
    ASSERT_EQ(MyData().BandProfileIndex, 0);
    {
        TChangeOperatorForm form;
        // The dialog shows the operator in effect, OPC of the band profile, not OPH of the chosen
        // profile Home.
        EXPECT_EQ(form.OperatorComboBox->currentText(), QString("OPC"));
        form.OperatorComboBox->setEditText("R1NEW");
        form.OKButton->click();
    }
    // FOperator holds the stored operator, and GetOperator puts the band profile's over it. OK
    // therefore changes the first while the second still gives OPC.
    EXPECT_EQ(MyData().FOperator, QString("R1NEW"));
    EXPECT_EQ(MyData().GetOperator(), QString("OPC"));
    MyData().BandProfileIndex = -1;  // out of the band profile: the stored one
    EXPECT_EQ(MyData().GetOperator(), QString("R1NEW"));
    // Loads the tables again without a profile ini, before the local connection and the fixture's
    // Profiles go away.
    LoadBandModeTables(log, nullptr, nullptr);
}

// --- Through the main window's menu ------------------------------------------

namespace {
// Starts the whole main window on a temporary data folder, so that the dialogs are reached through
// real menu items and the results can be read from its MainIni and from MyData.
class ProfileMenuFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        MainFormHooks() = TMainFormHooks();
        const TStartOptions o = MainFormTestOptions(Dir.path());
        Data = o.DataFolder;
        QDir().mkpath(Data + "INI");
        // Must be on disk before the main window is built on this folder.
        ASSERT_TRUE(WriteTestFile(Data + "INI/profile.ini", kPdProfiles));
        ClearRecordedMessages();
        Form = std::make_unique<TMainForm>(o);
        ASSERT_FALSE(Form->Terminated());
        ASSERT_NE(MainMenu(), nullptr);
    }
    void TearDown() override
    {
        Form.reset();
        MainFormHooks() = TMainFormHooks();
        // This hook is not part of MainFormHooks, so it needs a reset of its own once the main
        // window is gone.
        QSOEntryHooks().MainMenuCommand = nullptr;
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
    // The key is fixed to base "Main" and table "MyLog"; "?" stands for a missing key, as distinct
    // from an empty value.
    QString storedProfile() const { return Form->MainIni->ReadString("ProfileForLog", "Main_MyLog", "?"); }
    // Sets up the dialog's answer first and then triggers the menu item; act runs while the modal
    // dialog is open. A failed ASSERT in here leaves only this helper, and the calling test goes
    // on.
    void selectViaMenu(std::function<void(TSelectProfileForm&)> act)
    {
        WhenModalDialog<TSelectProfileForm>(std::move(act));
        QAction* item = MainMenu()->Item("SelectActiveProfileMenu");
        ASSERT_NE(item, nullptr);
        // Brings the enabled state up to date before it is checked; trigger does nothing on a
        // disabled action.
        MainMenu()->RefreshItemStates();
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    }
    QTemporaryDir Dir;
    QString Data;
    std::unique_ptr<TMainForm> Form;
};
}  // namespace

TEST_F(ProfileMenuFixture, SelectActiveProfileStoresUnderBaseAndTableAndCancelStoresNothing)
{
    // storedProfile reads a fixed key, which is right only while this log is open.
    ASSERT_EQ(Form->LogDataModule->LogName(), QString("MyLog"));
    QString caption;
    selectViaMenu([&](TSelectProfileForm& d) {
        // Copied out here, because the dialog must not be used after it has closed.
        caption = d.windowTitle();
        d.ProfilesList->setCurrentRow(1);  // Home
        d.OKButton->click();
    });
    EXPECT_EQ(caption, QString("Select active profile"));
    EXPECT_EQ(storedProfile(), QString("Home"));
    EXPECT_EQ(MyData().FProfile, QString("Home"));
    EXPECT_EQ(MyData().GetCallsign(), QString("R1H"));

    // Cancel: the chooser showed the active profile, nothing changes.
    selectViaMenu([&](TSelectProfileForm& d) {
        caption = d.windowTitle();
        // Picks another row before Cancel, so that a wrongly stored choice would show up as
        // Contest instead of Home.
        d.ProfilesList->setCurrentRow(0);
        d.CancelButton->click();
    });
    EXPECT_EQ(caption, QString("Active Profile Home"));
    EXPECT_EQ(storedProfile(), QString("Home"));
    EXPECT_EQ(MyData().FProfile, QString("Home"));

    // "<none>" removes the key and leaves no profile.
    selectViaMenu([&](TSelectProfileForm& d) {
        d.ProfilesList->setCurrentRow(d.ProfilesList->count() - 1);
        d.OKButton->click();
    });
    EXPECT_EQ(storedProfile(), QString("?"));
    EXPECT_TRUE(MyData().FProfile.isEmpty());
}

TEST_F(ProfileMenuFixture, ChangeOperatorFromTheMenuAndFromTheEntryWindowReachesTheStationData)
{
    QString shown;
    // The operator at start comes from the test station's settings, so it is read here rather than
    // written into the test.
    const QString before = MyData().GetOperator();
    WhenModalDialog<TChangeOperatorForm>([&](TChangeOperatorForm& d) {
        shown = d.OperatorComboBox->currentText();
        d.OperatorComboBox->setEditText("R1OP");
        d.OKButton->click();
    });
    MainMenu()->RefreshItemStates();
    ASSERT_TRUE(MainMenu()->Item("ChangeOperatorMenu")->isEnabled());
    MainMenu()->Item("ChangeOperatorMenu")->trigger();
    EXPECT_EQ(shown, before);
    EXPECT_EQ(MyData().GetOperator(), QString("R1OP"));

    // The QSO entry window's pop-up item runs the same command.
    TQSOEntryForm entry;
    QAction* item = entry.findChild<QAction*>("ChangeOperatorMenu");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QString("Change operator"));
    WhenModalDialog<TChangeOperatorForm>([&](TChangeOperatorForm& d) {
        shown = d.OperatorComboBox->currentText();
        // A different text from the first round, so the final check cannot pass on the value left
        // by the main menu's command.
        d.OperatorComboBox->setEditText("R1OP2");
        d.OKButton->click();
    });
    item->trigger();
    EXPECT_EQ(shown, QString("R1OP"));
    EXPECT_EQ(MyData().GetOperator(), QString("R1OP2"));
    ASSERT_NE(entry.findChild<QAction*>("CreateEditProfileMenu"), nullptr);
}

TEST_F(ProfileMenuFixture, ProfileEditorAndProgramListOpenFromTheMenu)
{
    QString caption;
    // Asks for a plain QDialog, so the type says nothing about which dialog came up; the caption
    // compared below does.
    WhenModalDialog<QDialog>([&](QDialog& d) {
        caption = d.windowTitle();
        d.reject();
    });
    MainMenu()->RefreshItemStates();
    ASSERT_TRUE(MainMenu()->Item("CreateEditProfileMenu")->isEnabled());
    MainMenu()->Item("CreateEditProfileMenu")->trigger();
    EXPECT_EQ(caption, QString("Profile"));

    bool shown = false;
    WhenModalDialog<TLoadProgramForm>([&](TLoadProgramForm& d) {
        shown = true;
        d.CloseProgramsCheckBox->setChecked(true);
        d.CloseButton->click();
    });
    ASSERT_TRUE(MainMenu()->Item("LoadProgramOnStartMenu")->isEnabled());
    MainMenu()->Item("LoadProgramOnStartMenu")->trigger();
    EXPECT_TRUE(shown);
    // The default is false, so true shows that the ticked box was stored when the dialog closed.
    EXPECT_TRUE(Form->MainIni->ReadBool("ExternalProgs", "CloseOnExit", false));
    // The list file must exist even though the test added no program to it.
    EXPECT_TRUE(QFile::exists(Data + "INI/Programs.lst"));
}
