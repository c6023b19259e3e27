// The status colour and alarm page and the program pages added to the
// settings dialog (time life spots, labels, hot keys, maps, e-mail,
// libraries), on the real dialog over a fixture data folder.
#include "app/settings/SetupForm.h"
#include "app/settings/SetupPage.h"
#include "app/settings/SetupStatusFrame.h"
#include "app/settings/SetupStatusPage.h"
#include "log/CallStatus.h"
#include "qso/dialogs/ValueInput.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/settings/SecretStore.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {

// Drives the real settings dialog over INI files in a temporary folder and checks which edits act
// at once, which wait for OK and which outlive Cancel. SetUp writes the files, opens them as Main
// and View and points Params at them; a test then builds a TSetupForm from Params, finds controls
// by object name through pagesWidget and mostly reads the result back from Main. Hooks that a test
// needs are set before its form is built. The page hooks, the selected calls store and the
// statistic flags are global, so TearDown resets them for the next test.
class SetupPagesFixture : public ::testing::Test {
protected:
    // The order matters: the files have to exist before Main and View open them, and the alarm
    // settings are read from Main. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path() + "/";
        ASSERT_TRUE(QDir().mkpath(Data + "INI"));
        // The tests count on these values: three Priority entries, fewer than the five the list
        // shows, and two selected calls, "R1*" in row 0 and "UA1AA" in row 1.
        ASSERT_TRUE(WriteTestFile(Data + "INI/kavro.ini",
                                  "[ColorOfCountryStatus]\r\nPriority=Dupes#New call#Selected call\r\n"
                                  "SelectedCallsList=R1*;UA1AA\r\n[Other]\r\nKeep=1\r\n"));
        ASSERT_TRUE(WriteTestFile(Data + "INI/kavro_view.ini", "[Grid]\r\nWidth=100\r\n"));
        Main = std::make_unique<TZrIniFile>(Data + "INI/kavro.ini");
        View = std::make_unique<TZrIniFile>(Data + "INI/kavro_view.ini");
        // The lambdas capture the fixture and look up Main and View on each call, so the store
        // must not outlive the fixture; TearDown replaces it with an empty one.
        SetSelectedCallsStore(SelectedCallsSettingsStore([this] { return Main.get(); }, [this] { return View.get(); }));
        ReadAlarmStatusSettings(*Main);
        SetStatisticStatusFlags(false, false);
        RegisterProgramSetupPages();
        Params.MainIni = Main.get();
        Params.ViewIni = View.get();
        Params.DataFolder = Data;
        Params.ProgramFolder = Data;
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // Hooks set by the tests capture locals by reference. Those locals are gone once the test
        // body returns, so the hooks are dropped before another form can call them.
        SetupPagesHooks() = {};
        SetSelectedCallsStore({});
        SetStatisticStatusFlags(false, false);
    }
    // Searches the children at any depth by type and object name. A miss is reported with the name
    // and returns null; EXPECT is used because gtest's ASSERT macros need a function returning
    // void.
    template <typename W>
    W* pagesWidget(QWidget& parent, const char* name)
    {
        W* w = parent.findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Answers the next value prompt with `answer`.
    static void answerPromptWith(const QString& answer)
    {
        // Has to be queued before the menu action is triggered. The timer fires when the event
        // loop next runs, which must be inside the prompt, as the tests check the result right
        // after trigger() returns. With no prompt open it does nothing.
        QTimer::singleShot(0, [answer] {
            if (TValueInputForm* prompt = ValueInputForm()) {
                prompt->StringEdit->setEditText(answer);
                prompt->OKButton->click();
            }
        });
    }

    // Members are destroyed in reverse order, so the INI objects go before the folder is removed.
    // Params holds only raw pointers to them.
    QTemporaryDir Dir;
    QString Data;
    std::unique_ptr<TZrIniFile> Main, View;
    TSetupFormParams Params;
};

// Changes one status frame, looks at the shared status table while the dialog is still open, then
// cancels and expects the same values in Main.
TEST_F(SetupPagesFixture, StatusFramesWriteAtOnceAndKeepAfterCancel)
{
    TSetupForm form(Params);
    form.show();
    QWidget* sheet = form.PageControl()->widget(SetupPageIndex("ColorSetupTabSheet"));
    ASSERT_EQ(sheet->findChildren<TSetupForCountryStatusFrame*>().size(), AlarmStatusCount);
    // Statuses 0 to 5 have no alarm controls and are shorter.
    auto* dupe = pagesWidget<TSetupForCountryStatusFrame>(*sheet, "DupeQSOFrame");
    auto* newCall = pagesWidget<TSetupForCountryStatusFrame>(*sheet, "NewCallFrame");
    EXPECT_FALSE(dupe->HasAlarmControls());
    EXPECT_TRUE(newCall->HasAlarmControls());
    // isVisibleTo asks whether the control would show if its frame did, so the result does not
    // depend on which page of the dialog is in front.
    EXPECT_FALSE(dupe->AlarmedSpotCheckBox->isVisibleTo(dupe));
    EXPECT_TRUE(newCall->AlarmedTestSoundButton->isVisibleTo(newCall));
    EXPECT_LT(dupe->sizeHint().height(), newCall->sizeHint().height());

    auto* country = pagesWidget<TSetupForCountryStatusFrame>(*sheet, "NewCountryFrame");
    country->SetStatusColor(QColor(10, 20, 30));
    // click() toggles, so a single click ends ticked only because the box starts clear; the
    // fixture's INI has no keys for this status.
    country->UseHighlightCheckBox->click();
    country->AlarmedSpotCheckBox->click();
    country->AlarmSpotCheckBox->click();
    country->AlarmActiveCallsCheckBox->click();
    country->AlarmSoundFilenameEdit->setText("/tmp/new.wav");
    // A reference into the live table, read before the dialog closes: the edits must have arrived
    // without OK.
    const TAlarmStatus& record = AlarmStatusTables()->Statuses[cfsiNewCountry];
    EXPECT_TRUE(record.UseHighlight);
    EXPECT_TRUE(record.AlarmedSpot);
    EXPECT_EQ(record.SoundFile, QString("/tmp/new.wav"));
    EXPECT_EQ(country->NamePanel->palette().color(QPalette::Window), QColor(10, 20, 30));
    // Unticking paints the name in the button face and keeps the colour.
    country->UseHighlightCheckBox->click();
    EXPECT_EQ(country->NamePanel->palette().color(QPalette::Window),
              country->NamePanel->palette().color(QPalette::Button));
    // Ticked again so that the flag expected in the INI after Cancel is true, which the default of
    // false cannot imitate.
    country->UseHighlightCheckBox->click();
    form.CancelButtonClick();

    // One frame's keys are spread over three sections. AlarmNewCountry occurs in both Norwick and
    // ActiveCallsWindow, for two different check boxes, so the section is what tells them apart.
    EXPECT_TRUE(Main->ReadBool("ColorOfCountryStatus", "UseHighlightNewCountryStatus", false));
    EXPECT_EQ(Main->ReadColor("ColorOfCountryStatus", "NewCountryStatusColor", Qt::black), QColor(10, 20, 30));
    EXPECT_TRUE(Main->ReadBool("Norwick", "AlarmedSpotNewCountryStatus", false));
    EXPECT_TRUE(Main->ReadBool("Norwick", "AlarmNewCountry", false));
    EXPECT_TRUE(Main->ReadBool("ActiveCallsWindow", "AlarmNewCountry", false));
    EXPECT_EQ(Main->ReadString("Norwick", "AlarmSoundNewCountry", ""), QString("/tmp/new.wav"));
    // The OK-pass keys of the page were not written by Cancel.
    EXPECT_EQ(Main->ReadString("Norwick", "DeviceID", "none"), QString("none"));
    EXPECT_EQ(Main->ReadString("ColorOfCountryStatus", "SaveSelectedCallsInView", "none"), QString("none"));
}

// A drop moves the current row to the target row, stores the new order joined with '#' and
// rebuilds the highlight order in the status table, all before OK.
TEST_F(SetupPagesFixture, PriorityShownAsDefaultAndReorderedByDrop)
{
    TSetupForm form(Params);
    form.show();
    auto* list = pagesWidget<TPriorityListWidget>(form, "PriorityCountryStatusListBox");
    // Three stored entries: the five default groups.
    const QStringList defaults = DefaultStatusPriority.split('#');
    ASSERT_EQ(list->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list->item(i)->text(), defaults[i]);
    // Without a current row there is nothing to move, so DropAt must refuse.
    list->setCurrentRow(-1);
    EXPECT_FALSE(list->DropAt(0));
    list->setCurrentRow(2);
    // Row 2 goes to row 0: entries 0,1,2,3,4 become 2,0,1,3,4, and the current row follows the
    // moved entry to 0.
    ASSERT_TRUE(list->DropAt(0));
    EXPECT_EQ(list->currentRow(), 0);
    const QStringList expected = {defaults[2], defaults[0], defaults[1], defaults[3], defaults[4]};
    EXPECT_EQ(Main->ReadString("ColorOfCountryStatus", "Priority", ""), expected.join('#'));
    EXPECT_EQ(AlarmStatusTables()->HighlightOrder, HighlightOrderFromPriority(expected.join('#')));

    // The target is the index in the finished list: "a" taken from 0 and put at 2 gives b, c, a. A
    // target past the end, 9 of 3 entries, leaves the list as it was.
    EXPECT_EQ(MovePriorityEntry({"a", "b", "c"}, 0, 2), QStringList({"b", "c", "a"}));
    EXPECT_EQ(MovePriorityEntry({"a", "b", "c"}, 2, 9), QStringList({"a", "b", "c"}));
    // Five stored entries are shown as they stand, whatever their text; the fixture's three were
    // replaced by the defaults.
    EXPECT_EQ(StatusPriorityShown("1#2#3#4#5"), QStringList({"1", "2", "3", "4", "5"}));
}

// Runs the add, delete and clear menu actions and reads the joined list from Main after each, with
// no OK in between.
TEST_F(SetupPagesFixture, SelectedCallsAreSavedOnEveryChange)
{
    TSetupForm form(Params);
    form.show();
    auto* calls = pagesWidget<QListWidget>(form, "SelectedCallsListBox");
    ASSERT_EQ(calls->count(), 2);
    EXPECT_EQ(calls->item(0)->text(), QString("R1*"));
    // Row 1 is the insert position, so the new call lands between R1* and UA1AA.
    calls->setCurrentRow(1);
    answerPromptWith("ua3zz");
    pagesWidget<QAction>(form, "AddCallMenu")->trigger();
    // Inserted before the selected second entry, in upper case.
    EXPECT_EQ(Main->ReadString("ColorOfCountryStatus", "SelectedCallsList", ""), QString("R1*;UA3ZZ;UA1AA"));
    // The lookup used outside the dialog already knows the new call, so the store was updated
    // along with the INI.
    EXPECT_TRUE(IsSelectedCall("UA3ZZ"));
    calls->setCurrentRow(0);
    answerPromptWith("");
    pagesWidget<QAction>(form, "AddCallMenu")->trigger();
    EXPECT_EQ(calls->count(), 3);  // an empty answer adds nothing
    // Row 0 is still current after the refused empty answer, so this removes R1* and leaves the
    // other two.
    pagesWidget<QAction>(form, "DeleteCallMenu")->trigger();
    EXPECT_EQ(Main->ReadString("ColorOfCountryStatus", "SelectedCallsList", ""), QString("UA3ZZ;UA1AA"));
    pagesWidget<QAction>(form, "ClearCallsMenu")->trigger();
    // Clearing stores an empty value and keeps the key; a missing key would return "x".
    EXPECT_EQ(Main->ReadString("ColorOfCountryStatus", "SelectedCallsList", "x"), QString());
    // With no row selected (-1) a call goes in at 0, otherwise at the selected row itself.
    EXPECT_EQ(SelectedCallInsertRow(-1), 0);
    EXPECT_EQ(SelectedCallInsertRow(0), 0);
    EXPECT_EQ(SelectedCallInsertRow(3), 3);
}

// The hooks append to one list, so the test checks the order as well as the calls: both statistics
// are recalculated first, then the spots are recoloured, then the windows reopened.
TEST_F(SetupPagesFixture, DXCCModeActsAtOnceThroughTheHooks)
{
    QStringList calls;
    SetupPagesHooks().RecalcStatistic = [&](const QString& s) { calls << "recalc " + s; };
    SetupPagesHooks().RecolourAllSpots = [&] { calls << "recolour"; };
    SetupPagesHooks().ReopenSpotWindows = [&] { calls << "reopen"; };
    TSetupForm form(Params);
    form.show();
    pagesWidget<QCheckBox>(form, "DXCCModeForColorCheckBox")->click();
    EXPECT_TRUE(Main->ReadBool("ColorOfCountryStatus", "DXCCMode", false));
    EXPECT_TRUE(StatisticDXCCMode());
    EXPECT_EQ(calls, QStringList({"recalc CountryStatistic", "recalc DupeQSO", "recolour", "reopen"}));
    // Unlike the DXCC box, this one belongs to the OK pass, so its key is read only after OK.
    pagesWidget<QCheckBox>(form, "SaveSelectedCallsInViewCheckBox")->setChecked(true);
    form.OKButtonClick();
    EXPECT_TRUE(Main->ReadBool("ColorOfCountryStatus", "SaveSelectedCallsInView", false));
    const int cards = pagesWidget<QComboBox>(form, "SoundCardComboBox")->count();
    // Depends on the machine: with at least one sound card the first is stored as "0", with none
    // the key stays missing.
    EXPECT_EQ(Main->ReadString("Norwick", "DeviceID", "none"), cards ? QString("0") : QString("none"));
}

// Changes some controls on several pages, leaves others alone and checks after OK that both the
// edits and the untouched defaults are in the INI.
TEST_F(SetupPagesFixture, ProgramPagesStoreTheirKeysOnOK)
{
    int division = 0;
    SetupPagesHooks().PositionLineDivisionChanged = [&](int d) { division = d; };
    TSetupForm form(Params);
    form.show();
    // Defaults shown for missing keys.
    EXPECT_EQ(pagesWidget<QSpinBox>(form, "PositionLineDivisionSpinEdit")->value(), 60);
    EXPECT_EQ(pagesWidget<QSpinBox>(form, "PortSpinEdit")->value(), 465);
    EXPECT_EQ(pagesWidget<QLineEdit>(form, "LogFormEdit")->text(), Data + "Labels/Log_form.lxq");
    EXPECT_TRUE(pagesWidget<QCheckBox>(form, "TildaClearQSOEntryCheckBox")->isChecked());
    EXPECT_TRUE(pagesWidget<QCheckBox>(form, "MMVariRegCheckBox")->isChecked());

    pagesWidget<QSpinBox>(form, "PositionLineDivisionSpinEdit")->setValue(75);
    // The hook runs inside setValue(), so the new value is here before OK is pressed.
    EXPECT_EQ(division, 75);
    EXPECT_EQ(Main->ReadInteger("BandMapSetup", "PositionLineDivision", 0), 75);  // at once
    pagesWidget<QSpinBox>(form, "ClusterTimeLifeSpotsSpinEdit")->setValue(45);
    pagesWidget<QComboBox>(form, "SortSpotComboBox")->setCurrentIndex(2);
    pagesWidget<QCheckBox>(form, "ShowOnlyAlarmedSpotsCheckBox")->setChecked(true);
    pagesWidget<QSpinBox>(form, "QSOOnQSLSpinEdit")->setValue(3);
    pagesWidget<QLineEdit>(form, "ADDEdit")->setText("F1");
    pagesWidget<QCheckBox>(form, "UseHotKeysCheckBox")->setChecked(true);
    pagesWidget<QLineEdit>(form, "HostEdit")->setText("mail.example.org");
    pagesWidget<QLineEdit>(form, "PasswordEdit")->setText("s3cret");
    pagesWidget<QCheckBox>(form, "TextAsHTMLCheckBox")->setChecked(true);
    pagesWidget<QCheckBox>(form, "MMVariRegCheckBox")->setChecked(false);
    pagesWidget<QPushButton>(form, "MMVariRegButton")->click();
    // Messages are recorded in the tests. This is an ASSERT because front() below needs an entry.
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages().front().Text.contains("MMVARI"));
    form.OKButtonClick();

    EXPECT_EQ(Main->ReadInteger("ClusterSetup", "ClusterTimeLifeSpots", 0), 45);
    EXPECT_EQ(Main->ReadInteger("ClusterSetup", "SortSpot", 0), 2);
    // No control was touched for this key: OK also writes the defaults it shows, here 30, as with
    // TolvanePath and Port below.
    EXPECT_EQ(Main->ReadInteger("BandMapSetup", "TimeLifeSpots", 0), 30);
    EXPECT_TRUE(Main->ReadBool("ExtProgSpotsSetup", "ShowOnlyAlarmedSpots", false));
    EXPECT_EQ(Main->ReadInteger("LabelSetup", "QSOOnQSL", 0), 3);
    EXPECT_EQ(Main->ReadString("LabelSetup", "TolvanePath", ""), Data + "Tolvane.exe");
    EXPECT_EQ(Main->ReadString("HotKeys", "ADD", ""), QString("F1"));
    EXPECT_TRUE(Main->ReadBool("HotKeys", "UseHotKeys", false));
    EXPECT_EQ(Main->ReadString("EmailSetup", "Host", ""), QString("mail.example.org"));
    EXPECT_EQ(Main->ReadInteger("EmailSetup", "Port", 0), 465);
    EXPECT_TRUE(Main->ReadBool("EmailSetup", "TextAsHTML", false));
    EXPECT_TRUE(Main->ReadBool("EmailSetup", "AutoSSL_TLS", false));
    // Read through the protected-value function and not with plain ReadString, as the stored form
    // need not be the typed text.
    EXPECT_EQ(ReadProtectedIniString(*Main, "EmailSetup", "Password"), QString("s3cret"));
    // The default is true, so only a stored false can pass.
    EXPECT_FALSE(Main->ReadBool("RegLibraries", "MMVari", true));
    // The map colours were not edited; OK stores the ones in use. Black as the default would
    // expose a missing key.
    EXPECT_EQ(Main->ReadColor("MapColor", "Water", Qt::black), ColorToQColor(MapColors().Water));
}

// Reset replaces the map colours except OutmapColor, writes them at once and redraws the maps;
// Cancel does not bring the old ones back.
TEST_F(SetupPagesFixture, MapResetKeepsOutMapAndAppliesAtOnce)
{
    int redraws = 0;
    SetupPagesHooks().MapsRedraw = [&] { ++redraws; };
    // Both colours differ from the reset values, so the outcome is clear: Water must turn from
    // 4,5,6 to 0,255,255, while OutmapColor must stay 1,2,3.
    Main->WriteColor("MapColor", "OutmapColor", QColor(1, 2, 3));
    Main->WriteColor("MapColor", "Water", QColor(4, 5, 6));
    TSetupForm form(Params);
    form.show();
    pagesWidget<QPushButton>(form, "ResetMapColorsButton")->click();
    // One redraw for the whole reset, not one per colour.
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(Main->ReadColor("MapColor", "Water", Qt::black), QColor(0, 255, 255));
    EXPECT_EQ(Main->ReadColor("MapColor", "SelfSpotColor", Qt::black), QColor(128, 0, 128));
    EXPECT_EQ(Main->ReadColor("MapColor", "OutmapColor", Qt::black), QColor(1, 2, 3));
    EXPECT_EQ(MapColors().OutmapColor, QColorToColor(QColor(1, 2, 3)));
    form.CancelButtonClick();
    EXPECT_EQ(Main->ReadColor("MapColor", "Water", Qt::black), QColor(0, 255, 255));
}

// Follows a typed password through OK: the INI gets only a reference, the fallback file gets the
// value, and reading through the coders joins the two again.
TEST_F(SetupPagesFixture, EMailPasswordIsKeptOutOfTheSettingsFile)
{
    // No keyring: the store keeps the values in Private/secrets.
    SecretStore().Open(Data, nullptr);
    // Installed before the form is built, so the password that OK writes passes through the store.
    InstallSecretStoreCoders();
    {
        TSetupForm form(Params);
        form.show();
        auto* notice = pagesWidget<QLabel>(form, "NoKeyringLabel");
        EXPECT_FALSE(notice->isHidden());
        EXPECT_EQ(notice->text(), NoKeyringNotice());
        pagesWidget<QLineEdit>(form, "PasswordEdit")->setText("mail-pass-123");
        form.OKButtonClick();
    }
    // The next checks read the file itself, so changes held in Main must be on disk first.
    Main->SaveIfChanged();
    const QString stored = Main->ReadString("EmailSetup", "Password", "");
    // The prefix is "keyring:" even though the value sits in the fallback file here.
    EXPECT_TRUE(stored.startsWith("keyring:")) << stored.toStdString();
    QFile ini(Data + "INI/kavro.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("mail-pass-123"));
    // The end of OK flushed the value to the fallback file.
    QFile secrets(Data + "Private/secrets");
    ASSERT_TRUE(secrets.open(QIODevice::ReadOnly));
    EXPECT_TRUE(secrets.readAll().contains("mail-pass-123"));
    // Has to run while the store is open and the coders are installed, since the INI alone holds
    // just the reference.
    EXPECT_EQ(ReadProtectedIniString(*Main, "EmailSetup", "Password"), QString("mail-pass-123"));
    // Store and coders are global and TearDown does not touch them, so the test undoes them
    // itself.
    SecretStore().Close();
    UninstallSecretStoreCoders();
}

// Counts the reloads through one sequence: adding makes 1, deleting 2, the link box 3, all without
// OK.
TEST_F(SetupPagesFixture, RotorsListDeleteRenumbersAndLinkWritesAtOnce)
{
    ASSERT_TRUE(WriteTestFile(Data + "INI/Rotors.ini",
                              "[Rotor1]\r\nType=A\r\n[Rotor2]\r\nType=B\r\n[Rotor3]\r\nType=C\r\n"));
    int reloads = 0;
    QStringList edited;
    // Reads Rotors.ini afresh on each call, so the grid can show a deletion as soon as it is in
    // the file.
    SetupPagesHooks().RotorsList = [this] {
        std::vector<TSetupRotorRow> rows;
        TZrIniFile ini(Data + "INI/Rotors.ini");
        // Stops at the first missing number, so the sections must run from Rotor1 without a gap.
        // If deleting Rotor2 left Rotor3 in place, it would vanish from the list.
        for (int n = 1; ini.SectionExists(QString("Rotor%1").arg(n)); ++n)
            rows.push_back({QString("Rotor%1").arg(n), ini.ReadString(QString("Rotor%1").arg(n), "Type", ""),
                            {"20m", "40m"}, n == 1 ? 0 : 2, n == 2});
        return rows;
    };
    SetupPagesHooks().LoadRotors = [&] { ++reloads; };
    // Returning true stands for an accepted edit and leads to a reload. Nothing is written, so the
    // grid still has its three rows for the delete below.
    SetupPagesHooks().EditRotor = [&](const QString& section) {
        edited << section;
        return true;
    };
    TSetupForm form(Params);
    form.show();
    auto* grid = pagesWidget<QTableWidget>(form, "RotorsGrid");
    ASSERT_EQ(grid->rowCount(), 3);
    // Bands are joined with a comma; the row value 0 is shown as "Both", any 2 as "2".
    EXPECT_EQ(grid->item(0, 1)->text(), QString("20m,40m"));
    EXPECT_EQ(grid->item(0, 3)->text(), QString("Both"));
    EXPECT_EQ(grid->item(1, 3)->text(), QString("2"));
    EXPECT_EQ(grid->item(1, 4)->checkState(), Qt::Checked);
    pagesWidget<QPushButton>(form, "AddRotorButton")->click();
    // Three rotors exist, so the new section is number 4.
    EXPECT_EQ(edited, QStringList({"Rotor4"}));
    EXPECT_EQ(reloads, 1);
    // Grid rows count from 0, so row 1 is Rotor2.
    grid->setCurrentCell(1, 0);
    pagesWidget<QPushButton>(form, "DeleteRotorButton")->click();
    // Written at once: the second is gone, the third became the second.
    TZrIniFile rotors(Data + "INI/Rotors.ini");
    // Read through a new TZrIniFile, so the value comes from the disk. Type=C was in Rotor3
    // before.
    EXPECT_EQ(rotors.ReadString("Rotor2", "Type", ""), QString("C"));
    EXPECT_FALSE(rotors.SectionExists("Rotor3"));
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(reloads, 2);
    pagesWidget<QCheckBox>(form, "RotorLinkToViewsCheckBox")->click();
    EXPECT_TRUE(Main->ReadBool("Rotors", "LinkToViews", false));
    EXPECT_EQ(reloads, 3);
    form.CancelButtonClick();
}

// "Create icon in START menu" / "Create icon on desktop": a desktop entry of
// this program in the applications menu folder and in the XDG desktop folder.
TEST_F(SetupPagesFixture, CreateIconButtonsWriteDesktopEntries)
{
    QTemporaryDir xdg;
    ASSERT_TRUE(xdg.isValid());
    // The environment belongs to the whole process, so the old values are kept for the tests that
    // follow.
    const QByteArray savedData = qgetenv("XDG_DATA_HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", (xdg.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (xdg.path() + "/config").toUtf8());
    // Names a desktop folder apart from the data folder, so the two buttons must write to two
    // different places.
    ASSERT_TRUE(WriteTestFile(xdg.path() + "/config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + xdg.path().toUtf8() + "/Desk\"\n"));
    {
        TSetupForm form(Params);
        form.show();
        pagesWidget<QPushButton>(form, "CreateIconStartButton")->click();
        pagesWidget<QPushButton>(form, "CreateIconDescktopButton")->click();
        form.CancelButtonClick();
    }
    // qgetenv gives an empty array for an unset variable too, so an empty value is restored by
    // unsetting it.
    const auto restore = [](const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    // Restored ahead of the file checks, whose ASSERT could leave the test early.
    restore("XDG_DATA_HOME", savedData);
    restore("XDG_CONFIG_HOME", savedConfig);
    // The entry is named after the running program, which here is the test binary; only the last
    // suffix is cut off.
    const QString name = QFileInfo(ProgramFilePath()).completeBaseName() + ".desktop";
    for (const QString& file : {xdg.path() + "/data/applications/" + name, xdg.path() + "/Desk/" + name}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nExec=" + ProgramFilePath() + "\n")) << text.toStdString();
    }
    // Success is silent: a message here would mean that a button reported a failure.
    EXPECT_TRUE(RecordedMessages().empty());
}

// Registers the file type twice, first into a writable data folder and then where no folder can be
// made.
TEST_F(SetupPagesFixture, RegisterFileTypeButtonWritesTheDesktopFiles)
{
    QTemporaryDir xdg;
    ASSERT_TRUE(xdg.isValid());
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", xdg.path().toUtf8());
    {
        TSetupForm form(Params);
        form.show();
        pagesWidget<QPushButton>(form, "RegFileTypeButton")->click();
        form.CancelButtonClick();
    }
    EXPECT_TRUE(QFile::exists(xdg.path() + "/mime/packages/kavro-kvr2.xml"));
    EXPECT_TRUE(QFile::exists(xdg.path() + "/applications/kavro-kvr2.desktop"));
    // Must be empty at this point, so that the single message counted at the end belongs to the
    // second attempt.
    EXPECT_TRUE(RecordedMessages().empty());
    // A folder that cannot be written: the message.
    ASSERT_TRUE(WriteTestFile(xdg.path() + "/blocked", "x"));
    // The data folder is now a regular file, so nothing can be created below it, even by a user
    // whom permissions would not stop.
    qputenv("XDG_DATA_HOME", (xdg.path() + "/blocked").toUtf8());
    {
        TSetupForm form(Params);
        form.show();
        pagesWidget<QPushButton>(form, "RegFileTypeButton")->click();
        form.CancelButtonClick();
    }
    if (saved.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages().front().Text.endsWith("Can not register file type!"));
}

}  // namespace
