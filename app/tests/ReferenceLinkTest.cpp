// The reference-data windows and commands in the running main window: the
// menu items open them as top-level windows, "Find manager" runs over the
// user database's table, the current call reaches the manager window and
// the local look-up timer reaches the club window.
#include "MainFormTestStart.h"
#include "app/commands/LogMaintenance.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "log/LogDataModule.h"
#include "log/dataset/ZrDataSet.h"
#include "qso/call/ActiveCall.h"
#include "qso/reference/ClubsMemberForm.h"
#include "qso/reference/LocatorsBase.h"
#include "qso/reference/ManagerForm.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ReferenceLinkFixture : public TRunningMainFormFixture {};

TEST_F(ReferenceLinkFixture, MenuItemsOpenTopLevelWindowsOfUsableSize)
{
    // Each getter is called after its menu item has been triggered, so it returns the window
    // pointer as it stands then, not as it was when the table was built.
    struct Item {
        const char* Menu;
        std::function<QWidget*()> Window;
    } items[] = {{"ManagerMenu", [] { return static_cast<QWidget*>(ManagerForm()); }},
                 {"ClubsMemberMenu", [] { return static_cast<QWidget*>(ClubsMemberForm()); }},
                 {"LocatorsBaseMenu", [] { return static_cast<QWidget*>(LocatorsBaseForm()); }}};
    for (const Item& i : items) {
        SCOPED_TRACE(i.Menu);
        QAction* a = MainMenu()->Item(QString::fromLatin1(i.Menu));
        // Item states are brought up to date first, because trigger() does nothing on a disabled
        // action.
        MainMenu()->RefreshItemStates();
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        QCoreApplication::processEvents();
        QWidget* w = i.Window();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isWindow());
        EXPECT_TRUE(w->isVisible());
        EXPECT_GE(w->width(), w->minimumSizeHint().width());
        // Eight text lines is the least height taken as usable, measured in the window's own font.
        EXPECT_GE(w->height(), 8 * w->fontMetrics().height());
    }
    // The synchronisation dialog is modal: seen while its loop runs.
    bool seen = false;
    // The trigger below does not return while the modal dialog runs, so this check has to be
    // queued before it. The zero timer fires inside the dialog's own loop, and reject() ends that
    // loop. With no modal dialog up, seen stays false and the test fails.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            seen = d->windowTitle() == "Synchronize User and Log DataBases";
            d->reject();
        }
    });
    MainMenu()->RefreshItemStates();
    ASSERT_TRUE(MainMenu()->Item("SynchUserDatabaseMenu")->isEnabled());
    MainMenu()->Item("SynchUserDatabaseMenu")->trigger();
    EXPECT_TRUE(seen);
}

TEST_F(ReferenceLinkFixture, FindManagerForAllStationsUsesTheUserDatabase)
{
    ASSERT_NE(DataBaseModule, nullptr);
    ASSERT_TRUE(Form->LogDataModule && Form->LogDataModule->LogDataSet);
    // Two managers of one call with adjoining periods: A from 2001 through 2003, B from 2004
    // through 2009.
    DataBaseModule->UserDataBaseConnection.Execute(
        "INSERT INTO QSLManagers (DXCall, Manager, FromDate, ToDate) VALUES ('VP8A', 'A', :a, :b), ('VP8A', 'B', :c, :d)",
        {{"a", EncodeDate(2001, 1, 1)}, {"b", EncodeDate(2003, 12, 31)}, {"c", EncodeDate(2004, 1, 1)}, {"d", EncodeDate(2009, 12, 31)}});
    TLogDataModule& log = *Form->LogDataModule;
    const QString table = log.LogName();
    ASSERT_FALSE(table.isEmpty());
    // The contacts fall on 1 June of each year: 2002 inside A's period, 2005 inside B's, 2012
    // after both.
    for (int y : {2002, 2005, 2012})
        log.LogConnection().Execute("INSERT INTO " + table + " (Call, DateQSO, TimeQSO) VALUES ('VP8A', :d, 0.5)",
                                    {{"d", EncodeDate(y, 6, 1)}});
    ForAllManager(log, false);
    // The three contacts have different dates, so the date alone picks the row.
    auto via = [&](int y) {
        return log.LogConnection()
            .ExecuteScalar("SELECT Via FROM " + table + " WHERE DateQSO = :d", {{"d", EncodeDate(y, 6, 1)}})
            .toString();
    };
    EXPECT_EQ(via(2002), "A");
    EXPECT_EQ(via(2005), "B");
    // No period covers 2012, yet B is expected: the manager whose period ended last.
    EXPECT_EQ(via(2012), "B");
}

TEST_F(ReferenceLinkFixture, CurrentCallReachesTheManagerAndClubWindows)
{
    MainMenu()->Item("ManagerMenu")->trigger();
    MainMenu()->Item("ClubsMemberMenu")->trigger();
    ASSERT_NE(ManagerForm(), nullptr);
    ASSERT_NE(ClubsMemberForm(), nullptr);
    ASSERT_TRUE(ActiveCallHooks().SetQSLManagerCall);
    ActiveCallHooks().SetQSLManagerCall("VP8A");
    EXPECT_EQ(ManagerForm()->DXCallEdit->text(), "VP8A");
    ASSERT_TRUE(Form->Timers && Form->Timers->OnLocalSearch);
    // A text unlike the active call goes in first, so the equality below shows that the timer
    // handler replaced it, even where the active call is empty.
    ClubsMemberForm()->CallEdit->setText("SOMETHING");
    Form->Timers->OnLocalSearch();
    EXPECT_EQ(ClubsMemberForm()->CallEdit->text(), ActiveCall()->Call());
}

}  // namespace
