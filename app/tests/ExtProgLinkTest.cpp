// Kavro3's outside-program choice on the real main window, offscreen: the
// menus kept in the view file, Shift opening the setup dialog, the mode
// the radio layer asks for.
#include "MainFormTestStart.h"
#include "app/links/ExtProgLink.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {
class ExtProgLinkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ClearRecordedMessages();
        MainFormHooks() = TMainFormHooks();
        Form = std::make_unique<TMainForm>(MainFormTestOptions(FDir.path()));
        ClearRecordedMessages();
        ASSERT_FALSE(Form->Terminated());
    }
    void TearDown() override
    {
        ExtProgSetupDialogHook() = nullptr;
        Form.reset();
        MainFormHooks() = TMainFormHooks();
    }
    QTemporaryDir FDir;
    std::unique_ptr<TMainForm> Form;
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
