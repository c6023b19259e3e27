// The previous-QSO window's "Select logs" in the running program.
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "awards/SelectLogsForm.h"
#include "log/LogDataModule.h"
#include "qso/prevqso/PrevQSOForm.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {
class PrevQSOLinkFixture : public TRunningMainFormFixture {};

TEST_F(PrevQSOLinkFixture, SelectLogsStoresTheTickedLogs)
{
    // A second log makes "all ticked" differ from the default selection, which is MyLog alone.
    Form->LogDataModule->CreateTable(QStringLiteral("Second"));
    EXPECT_EQ(TPrevQSOForm::LogsForSearch(), QStringList{QStringLiteral("MyLog")});  // read with the view
    MainMenu()->RunWindowCommand(QStringLiteral("PrevQSOMenu"), true);
    ASSERT_NE(PrevQSOForm(), nullptr);
    // The frames may appear only after events have run, and Frames()[0] below needs at least one.
    ASSERT_TRUE(ProcessEventsUntil([] { return !PrevQSOForm()->Frames().empty(); }, 5000));
    QAction* item = PrevQSOForm()->Frames()[0]->Action(QStringLiteral("SelectLogsMenu"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    // Must be set up before the trigger: the dialog is modal, so the code after trigger runs only
    // once it has been closed.
    WhenModalDialog<TSelectLogsForm>([](TSelectLogsForm& d) {
        for (int i = 0; i < d.CheckListBox->count(); ++i)
            d.CheckListBox->item(i)->setCheckState(Qt::Checked);
        d.OKButtonClick();
    });
    item->trigger();
    QStringList logs;
    ReadSelectedLogsList(QStringLiteral("PrevQSOLogs"), logs);
    // Sorted so that the comparison does not depend on the order in which the names were stored.
    logs.sort();
    EXPECT_EQ(logs, (QStringList{QStringLiteral("MyLog"), QStringLiteral("Second")}));
}
}  // namespace
