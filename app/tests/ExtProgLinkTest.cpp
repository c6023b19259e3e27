// Kavro3's outside-program choice on the real main window, offscreen: the
// menus kept in the view file, Shift opening the setup dialog, the mode
// the radio layer asks for.
#include "MainFormTestStart.h"
#include "app/links/digital/ExtProgLink.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMessages.h"
#include "digital/ExtProgData.h"
#include "digital/links/DM780ExtProg.h"
#include "log/LogDataModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QUdpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

namespace {
class ExtProgLinkFixture : public TMainFormFixture {
protected:
    void AfterStart() override { ClearRecordedMessages(); }
    void BeforeStop() override { ExtProgSetupDialogHook() = nullptr; }
};
}  // namespace

TEST_F(ExtProgLinkFixture, MenusRoundTripThroughTheViewFile)
{
    ExtProgSetButtonAndMenu(QStringLiteral("MSHV"));
    // The main menu's own item is the one chosen (view load and AutoStart read it).
    ASSERT_NE(Form->Action(QStringLiteral("UseMSHVMenu")), nullptr);
    EXPECT_TRUE(Form->Action(QStringLiteral("UseMSHVMenu"))->isChecked());
    EXPECT_FALSE(Form->Action(QStringLiteral("UseWSJTMenu"))->isChecked());
    TZrIniFile view(FDir.filePath("view.ini"));
    SaveExtPogMenu(view);
    EXPECT_TRUE(view.ReadBool("UseExtProg", "UseMSHVMenu_Checked", false));
    EXPECT_FALSE(view.ReadBool("UseExtProg", "UseWSJTMenu_Checked", true));
    EXPECT_FALSE(view.ReadBool("UseExtProg", "NotUseExtProgMenu_Checked", true));
    EXPECT_FALSE(view.ReadBool("UseExtProg", "StartStopUseExtProgMenu_Checked", true));
    EXPECT_EQ(view.ReadString("UseExtProg", "UseExtProgsButton_Hint", ""), QStringLiteral("Use MSHV"));

    ExtProgSetButtonAndMenu(QStringLiteral("UseExtProg"));
    EXPECT_FALSE(Form->Action(QStringLiteral("UseMSHVMenu"))->isChecked());
    RestoreExtPogMenu(view);
    EXPECT_TRUE(Form->Action(QStringLiteral("UseMSHVMenu"))->isChecked());
    EXPECT_EQ(ExtProgSetupPage(), QStringLiteral("MSHV"));

    // An empty view: nothing chosen.
    TZrIniFile empty(FDir.filePath("empty.ini"));
    RestoreExtPogMenu(empty);
    EXPECT_EQ(ExtProgSetupPage(), QString());
    EXPECT_EQ(GetExtProgMode(), QString());
}

TEST_F(ExtProgLinkFixture, ShiftOpensTheSetupDialogAndStartsNothing)
{
    QStringList pages;
    ExtProgSetupDialogHook() = [&pages](const QString& page) { pages << page; };
    ExtProgSetButtonAndMenu(QStringLiteral("WSJT"));
    StartStopUseExtProgClick(Qt::ShiftModifier);
    EXPECT_EQ(pages, QStringList{QStringLiteral("WSJT-X")});
    EXPECT_FALSE(Form->Action(QStringLiteral("StartStopUseExtProgMenu"))->isChecked());
    EXPECT_TRUE(RecordedMessages().empty());
    ExtProgSetButtonAndMenu(QStringLiteral("UseExtProg"));
    StartStopUseExtProgClick(Qt::ShiftModifier);
    EXPECT_EQ(pages.last(), QString());  // no page change when none is chosen
}

// TrueTTY, CwType, CwGet and MixW cannot be linked here: choosing one says
// so, starts nothing and changes none of its settings, nor the choice the
// view keeps. DM780 without a program file only listens. In the running
// main window, its items reached through the menu.
using RunningExtProgFixture = TRunningMainFormFixture;
TEST_F(RunningExtProgFixture, WindowsOnlyProgramsSayTheyCannotBeLinkedAndKeepTheirSettings)
{
    struct Case {
        const char* section;
        const char* text;
    } cases[] = {
        {"TrueTTY", "TrueTTY is a Windows program and cannot be linked on this system."},
        {"CWType", "CWType is a Windows program and cannot be linked on this system."},
        {"CWGet", "CWGet is a Windows program and cannot be linked on this system."},
        {"MixW", "MixW needs DDE, which this system does not have: MixW cannot be linked here."},
    };
    QAction* startStop = Form->Action(QStringLiteral("StartStopUseExtProgMenu"));
    ASSERT_NE(startStop, nullptr);
    for (const Case& c : cases) {
        const QString section = QString::fromLatin1(c.section);
        Form->MainIni->WriteString(section, "ViewName", "Contest");
        Form->MainIni->WriteString(section, "ExePath", "/opt/" + section + "/" + section + ".exe");
        Form->MainIni->WriteBool(section, "UseMode", false);
        const QString before = Form->MainIni->ToText();
        QAction* item = Form->Action("Use" + section + "Menu");
        ASSERT_NE(item, nullptr) << c.section;
        ClearRecordedMessages();
        item->trigger();  // the choice alone starts nothing
        EXPECT_TRUE(RecordedMessages().empty());
        QAction* popupItem = Form->findChild<QAction*>("Use" + section + "2Menu");
        ASSERT_NE(popupItem, nullptr) << c.section;
        // "Use External program", and the tool button's menu item.
        for (QAction* how : {startStop, popupItem}) {
            ClearRecordedMessages();
            how->trigger();
            ASSERT_EQ(RecordedMessages().size(), 1u) << c.section;
            EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QString::fromLatin1(c.text))) << RecordedMessages()[0].Text.toStdString();
            EXPECT_EQ(ActiveExtProg(), nullptr);
            EXPECT_TRUE(item->isChecked()) << c.section;
            EXPECT_FALSE(startStop->isChecked()) << c.section;
        }
        EXPECT_EQ(Form->MainIni->ToText(), before) << c.section;
        TZrIniFile view(FDir.filePath("view.ini"));
        SaveExtPogMenu(view);
        EXPECT_TRUE(view.ReadBool("UseExtProg", "Use" + section + "Menu_Checked", false)) << c.section;
    }
    ASSERT_TRUE(MainMessageHooks().DXSoftLinkExists);
    EXPECT_FALSE(MainMessageHooks().DXSoftLinkExists());

    Form->MainIni->WriteInteger("DM780", "Port", 0);
    ClearRecordedMessages();
    Form->Action(QStringLiteral("UseDM780Menu"))->trigger();
    startStop->trigger();
    ASSERT_NE(ActiveExtProg(), nullptr);
    EXPECT_EQ(ActiveExtProg()->ExtProgram(), epDM780);
    EXPECT_TRUE(startStop->isChecked());
    EXPECT_TRUE(RecordedMessages().empty());
    // A QSO DM780 logs reaches the open log.
    auto* dm780 = dynamic_cast<TDM780_ExtProg*>(ActiveExtProg());
    ASSERT_NE(dm780, nullptr);
    ASSERT_TRUE(ProcessEventsUntil([dm780] { return dm780->BoundPort() != 0; }));
    QUdpSocket peer;
    peer.writeDatagram("<call:5>K1ABC <qso_date:8>20240305 <time_on:4>1201 <band:3>20m <mode:4>RTTY <eor>",
                       QHostAddress::LocalHost, dm780->BoundPort());
    const QString count = "SELECT count(*) FROM [" + Form->LogDataModule->LogName() + "] WHERE Call = 'K1ABC'";
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->LogDataModule->LogConnection().ExecuteScalar(count).toInt() == 1; }));
    startStop->trigger();  // and stops again
    EXPECT_EQ(ActiveExtProg(), nullptr);
    EXPECT_FALSE(startStop->isChecked());
    // The tool button does the same.
    auto* button = Form->findChild<QToolButton*>(QStringLiteral("UseExtProgsButton"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_NE(ActiveExtProg(), nullptr);
    EXPECT_TRUE(button->isChecked());
    button->click();
    EXPECT_EQ(ActiveExtProg(), nullptr);
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(startStop->isChecked());
}
