/*
 * Registers the QSL-manager, club and locator windows and routes calls to them. Log commands ask
 * FindManagerForLog, which keeps one prepared query between calls, while the current call and the
 * log put their call straight into an open manager window. InstallLocalLookupTimer serves the club
 * and user-list windows from the timer. UninstallReferenceLink clears the hooks and drops the kept
 * query.
 */
#include "ReferenceLink.h"
#include "CallbooksLink.h"
#include "app/commands/LogMaintenance.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "callbooks/ServiceUsers.h"
#include "log/LogHooks.h"
#include "qso/call/ActiveCall.h"
#include "qso/reference/ClubsMemberForm.h"
#include "qso/reference/LocatorsBase.h"
#include "qso/reference/ManagerForm.h"
#include "qso/reference/SynchUserDatabase.h"
#include "qso/reference/QSLManagers.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/DataBaseModule.h"
#include <QLineEdit>
#include <memory>

namespace {

// The log commands' look-up: one prepared query for every call of a run
// (and the runs after it) on the user database it was made on.
struct TManagerLookup {
    // Kept for comparison: it tells which connection Query was prepared on.
    TZrConnection* Connection = nullptr;
    std::unique_ptr<TQSLManagersQuery> Query;
};
TManagerLookup& managerLookup()
{
    static TManagerLookup lookup;
    return lookup;
}

QString FindManagerForLog(const QString& call, int32_t day)
{
    // Without a connected user database the answer is an empty manager, the same as for a call
    // that has none.
    if (!DataBaseModule || !DataBaseModule->UserDataBaseConnection.Connected())
        return {};
    TManagerLookup& l = managerLookup();
    // The query is prepared on first use and again when the module's connection is a different
    // object; otherwise a run over many calls reuses it.
    if (!l.Query || l.Connection != &DataBaseModule->UserDataBaseConnection) {
        l.Query = CreateQSLManagersQuery(DataBaseModule->UserDataBaseConnection);
        l.Connection = &DataBaseModule->UserDataBaseConnection;
    }
    QString manager;
    FindQSLManager(*l.Query, call, manager, day);
    return manager;
}

void ShowCallInManagerWindow(const QString& call)
{
    if (TManagerForm* f = ManagerForm())
        f->DXCallEdit->setText(call);
}

}  // namespace

void InstallReferenceLink(TMainForm& mainForm)
{
    RegisterCallbookWindow<TManagerForm>("TManagerForm", &ManagerForm);
    RegisterCallbookWindow<TClubsMemberForm>("TClubsMemberForm", &ClubsMemberForm);
    RegisterCallbookWindow<TLocatorsBaseForm>("TLocatorsBaseForm", &LocatorsBaseForm);
    // The command holds mainForm by reference, so the window must outlive it. The dialog is modal
    // and lives on the stack until it closes.
    RegisterMainMenuCommand(QStringLiteral("SynchUserDatabaseMenu"), [&mainForm](QAction*) {
        TSynchUserDatabaseForm form(&mainForm);
        form.exec();
    });
    ClubsMemberHooks().ClearLogFilter = [] {
        if (TMainMenu* menu = MainMenu())
            menu->ClearFilterClick();
    };
    LogMaintenanceHooks().FindQSLManager = FindManagerForLog;
    ActiveCallHooks().SetQSLManagerCall = ShowCallInManagerWindow;
    LogHooks().QSLManagerShowCall = ShowCallInManagerWindow;
}

void InstallLocalLookupTimer(TMainForm& mainForm)
{
    if (!mainForm.Timers)
        return;
    // 100 ms after the current call changed: the open club window's clubs of
    // the call and the open user-list window's look-up.
    mainForm.Timers->OnLocalSearch = [] {
        // Without a current call the text is empty and is still passed on, so the club window does
        // not keep showing the previous call.
        const QString call = ActiveCall() ? ActiveCall()->Call() : QString();
        if (TClubsMemberForm* clubs = ClubsMemberForm()) {
            clubs->CallEdit->setText(call);
            clubs->FindClubsButtonClick();
        }
        if (TDownloadServiceUsersForm* users = DownloadServiceUsersForm())
            users->FindUser(call);
    };
}

void UninstallReferenceLink()
{
    ClubsMemberHooks() = TClubsMemberHooks();
    // Assigning a fresh object frees the prepared query. This belongs before the user database
    // connection goes, since the query was made on it.
    managerLookup() = TManagerLookup();
    LogMaintenanceHooks().FindQSLManager = nullptr;
    ActiveCallHooks().SetQSLManagerCall = nullptr;
    LogHooks().QSLManagerShowCall = nullptr;
}
