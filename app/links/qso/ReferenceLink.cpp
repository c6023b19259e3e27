#include "ReferenceLink.h"
#include "CallbooksLink.h"
#include "app/commands/LogMaintenance.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "app/window/TimersKavro.h"
#include "callbooks/ServiceUsers.h"
#include "log/LogListener.h"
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

int gManagerListener = 0;  // the QSL-manager window's log listener

// The log commands' look-up: one prepared query for every call of a run
// (and the runs after it) on the user database it was made on.
struct TManagerLookup {
    TZrConnection* Connection = nullptr;
    std::unique_ptr<TQSLManagersQuery> Query;
    bool InPass = false;
    bool RunTransaction = false;  // the user database held over the pass
    // During a pass: each call's rows, read once (a log meets a call many times).
    std::unique_ptr<TQSLManagerPassCache> Run;
};
TManagerLookup& managerLookup()
{
    static TManagerLookup lookup;
    return lookup;
}

QString FindManagerForLog(const QString& call, int32_t day)
{
    if (!DataBaseModule || !DataBaseModule->UserDataBaseConnection.Connected())
        return {};
    TManagerLookup& l = managerLookup();
    if (!l.Query || l.Connection != &DataBaseModule->UserDataBaseConnection) {
        l.Run.reset();
        l.Query = CreateQSLManagersQuery(DataBaseModule->UserDataBaseConnection);
        l.Connection = &DataBaseModule->UserDataBaseConnection;
    }
    if (l.InPass && !l.Run)
        l.Run = std::make_unique<TQSLManagerPassCache>(*l.Query);
    if (l.Run)
        return l.Run->Find(call, day);
    QString manager;
    FindQSLManager(*l.Query, call, manager, day);
    return manager;
}

// A pass holds the user database in one transaction: a look-up then costs
// no lock and no re-check of the file per QSO.
void ManagerRun(bool started)
{
    TManagerLookup& l = managerLookup();
    l.Run.reset();
    l.InPass = started;
    if (!DataBaseModule || !DataBaseModule->UserDataBaseConnection.Connected())
        return;
    TZrConnection& db = DataBaseModule->UserDataBaseConnection;
    try {
        if (started && !db.InTransaction()) {
            db.BeginTrans();
            l.RunTransaction = true;
        } else if (!started && l.RunTransaction) {
            l.RunTransaction = false;
            db.CommitTrans();
        }
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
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
    RegisterMainMenuCommand(QStringLiteral("SynchUserDatabaseMenu"), [&mainForm](QAction*) {
        TSynchUserDatabaseForm form(&mainForm);
        form.exec();
    });
    ClubsMemberHooks().ClearLogFilter = [] {
        if (TMainMenu* menu = MainMenu())
            menu->ClearFilterClick();
    };
    LogMaintenanceHooks().FindQSLManager = FindManagerForLog;
    LogMaintenanceHooks().ManagerRun = ManagerRun;
    ActiveCallHooks().SetQSLManagerCall = ShowCallInManagerWindow;
    // The open QSL-manager window shows the call of the log's current row.
    TLogListener l;
    l.Scrolled = [](const TLogScrolled& s) {
        if (s.FromDataSet && s.Active)
            ShowCallInManagerWindow(s.Call);
    };
    LogListeners().Put(gManagerListener, std::move(l));
}

void InstallLocalLookupTimer(TMainForm& mainForm)
{
    if (!mainForm.Timers)
        return;
    // 100 ms after the current call changed: the open club window's clubs of
    // the call and the open user-list window's look-up.
    mainForm.Timers->OnLocalSearch = [] {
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
    managerLookup() = TManagerLookup();
    LogMaintenanceHooks().FindQSLManager = nullptr;
    LogMaintenanceHooks().ManagerRun = nullptr;
    ActiveCallHooks().SetQSLManagerCall = nullptr;
    LogListeners().Remove(gManagerListener);
    gManagerListener = 0;
}
