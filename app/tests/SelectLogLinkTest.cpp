// The log chooser in the running program: from its menu item, and at a
// start whose log is not in the database.
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "log/LogDataModule.h"
#include "qso/SelectLogForm.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {
class SelectLogLinkFixture : public TRunningMainFormFixture {};

TEST_F(SelectLogLinkFixture, MenuItemCreatesAndOpensALog)
{
    QAction* item = MainMenu()->Item(QStringLiteral("NewLogMenu"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    // Starts false, so the check after the trigger also fails if the answer below never ran.
    bool cancelShown = false;
    // The answer is set up before the trigger, which does not return until the dialog has closed.
    WhenModalDialog<TSelectLogForm>([&](TSelectLogForm& d) {
        cancelShown = d.CancelButton->isVisibleTo(&d);
        d.NewLogNameEdit->setText(QStringLiteral("Second"));
        d.OpenButton->click();
    });
    item->trigger();
    EXPECT_TRUE(cancelShown);
    EXPECT_EQ(Form->LogDataModule->LogName(), QStringLiteral("Second"));
    EXPECT_TRUE(Form->LogDataModule->GetLogTableNames().contains(QStringLiteral("Second")));

    // Cancel keeps the active log.
    WhenModalDialog<TSelectLogForm>([](TSelectLogForm& d) { d.CancelButton->click(); });
    item->trigger();
    EXPECT_EQ(Form->LogDataModule->LogName(), QStringLiteral("Second"));
}

TEST_F(SelectLogLinkFixture, StartWithAMissingLogMustChooseOne)
{
    TStartOptions o = MainFormTestOptions(FDir.path());
    // The first window is gone before the second is built on the same folder.
    Form.reset();
    o.Table = QStringLiteral("Missing");
    // Starts true, the reverse of the menu test: it turns false when the answer runs and finds no
    // Cancel button, as there is no active log to fall back on.
    bool cancelShown = true;
    WhenModalDialog<TSelectLogForm>([&](TSelectLogForm& d) {
        cancelShown = d.CancelButton->isVisibleTo(&d);
        d.NewLogNameEdit->setText(QStringLiteral("MyLog"));
        d.OpenButton->click();
    });
    // The chooser comes up inside this constructor, so its answer must already be waiting.
    Form = std::make_unique<TMainForm>(o);
    ASSERT_FALSE(Form->Terminated());
    EXPECT_FALSE(cancelShown);
    EXPECT_EQ(Form->LogDataModule->LogName(), QStringLiteral("MyLog"));
    // The missing log must not have been created along the way.
    EXPECT_FALSE(Form->LogDataModule->GetLogTableNames().contains(QStringLiteral("Missing")));
}
}  // namespace
