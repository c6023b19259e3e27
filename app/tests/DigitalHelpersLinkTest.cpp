// The digital-mode window's helpers in the running main window: opened from
// its menu item, the macro buttons read the program's digital macro file
// and F1 sends, hot key 1001 starts the automatic CQ, and the current
// call's stop switches it off.
#include "MainFormTestStart.h"
#include "app/window/HotKeyCommands.h"
#include "controls/ColorButtonZr.h"
#include "digital/macros/DigitalAutoCQ.h"
#include "digital/macros/DigitalMacroButtons.h"
#include "digital/window/DigitalForm.h"
#include "qso/call/ActiveCall.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAction>
#include <gtest/gtest.h>

namespace {
using DigitalHelpersLink = TRunningMainFormFixture;

TEST_F(DigitalHelpersLink, MacrosAndAutomaticCQInTheOpenedWindow)
{
    Form->DigitalMacrosIni->WriteString("DigitalMacros", "F1", "RYRYRY");
    Form->DigitalMacrosIni->WriteString("DigitalMacros", "F1Caption", "RY");
    MainMenu()->RunWindowCommand(QStringLiteral("DigitalMenu"), true);
    TDigitalForm* w = DigitalForm();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow());
    EXPECT_GE(w->width(), 600);
    EXPECT_GE(w->height(), 400);
    TColorButtonZr* f1 = w->MacroButtons->MacrosButtons()->ButtonByName("MacrosButton_1");
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->text(), "RY");
    EXPECT_GT(f1->width(), 20);
    EXPECT_TRUE(w->PreviewKey(Qt::Key_F1, Qt::NoModifier));
    EXPECT_TRUE(w->TxText().startsWith("RYRYRY"));

    ASSERT_TRUE(HotKeyWindows().Digital.HotKeys);
    EXPECT_TRUE(HotKeyWindows().Digital.HotKeys(1001));
    EXPECT_TRUE(w->AutoCQ());
    ASSERT_TRUE(ActiveCallHooks().AutoCQRunning);
    EXPECT_TRUE(ActiveCallHooks().AutoCQRunning(TAutoCQWindow::Digital));
    ActiveCallHooks().SwitchAutoCQOff(TAutoCQWindow::Digital);
    EXPECT_FALSE(w->AutoCQ());
    MainMenu()->RunWindowCommand(QStringLiteral("DigitalMenu"), true);
    QCoreApplication::processEvents();
}
}  // namespace
