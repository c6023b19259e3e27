/*
 * Connects the settings dialog to the rest of the program by filling hook tables with lambdas, so
 * the settings pages and the menu commands need no direct knowledge of the main window.
 * InstallSetupDialog registers the pages and sets the hooks; until it has run, the hooks it fills
 * do nothing for their callers. The lambdas that need the main window, the log or the databases
 * look them up at each call, so installation may come before these exist, and a log opened later
 * is picked up. When a dialog is requested, the current settings files, folders and callbacks are
 * packed into parameters for a form, which an adapter presents through the TSetupDialog interface.
 */
#include "SetupLink.h"
#include "SetupGrids.h"
#include "Utils/db/DataBaseModule.h"

#include "SetupForm.h"
#include "SetupRules.h"

#include "app/window/KeepAwake.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "log/LogDataModule.h"
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "awards/SelectLogsForm.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/station/Utils_TimeZone.h"
#include "SetupStatusPage.h"
#include "Utils/settings/ZrIniFile.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <sys/resource.h>

namespace {

// Searches the top-level widgets at each call instead of keeping a pointer, so the result is null
// while no main window exists; callers must test it.
TMainForm* runningMainForm()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TMainForm*>(w))
            return form;
    return nullptr;
}

// The index of "Log priority" for the running process (its nice value).
int currentPriorityIndex()
{
    // Lower nice values mean higher priority, so the tests run from the most favoured range
    // downwards. For example, nice -10 gives 1, -5 gives 2, 0 gives 3, 10 gives 4 and 19 gives 5.
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (nice <= -10)
        return 1;
    if (nice < 0)
        return 2;
    if (nice == 0)
        return 3;
    if (nice < 19)
        return 4;
    return 5;
}

// Our own hold for a "Disable computer sleep mode" ticked in the dialog.
std::unique_ptr<TKeepAwake>& dialogKeepAwake()
{
    // The static outlives each dialog, so the hold stays in force after the dialog closes, until
    // the option is cleared or the program ends.
    static std::unique_ptr<TKeepAwake> hold;
    return hold;
}

// Holds the form by value, so the form lives exactly as long as the adapter. The adapter must be
// released before the parent window, which would otherwise delete a member as its child.
class TSetupDialogAdapter : public TSetupDialog {
public:
    explicit TSetupDialogAdapter(const TSetupFormParams& params, QWidget* parent) : FForm(params, parent) {}
    void SetStartPage(TStartPage page) override
    {
        switch (page) {
        case spStation: FForm.SetActivePage(QStringLiteral("GeneralTabSheet")); break;
        case spRotor: FForm.SetActivePage(QStringLiteral("RotorsTabSheet")); break;
        case spCluster: FForm.SetActivePage(QStringLiteral("ColorSetupTabSheet")); break;
        // No page is set here, so the form keeps the one it chose itself.
        case spLastUsed: break;
        }
    }
    void MoveToScreenTopLeft() override
    {
        // The available area leaves out panels and docks, so its corner need not be (0, 0).
        // Without a screen the form stays where it is.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            FForm.move(screen->availableGeometry().topLeft());
    }
    bool Exec() override { return FForm.exec() == QDialog::Accepted; }
    unsigned ChangeFlags() const override { return FForm.SetupChangeFlags(); }

private:
    TSetupForm FForm;
};

}  // namespace

void InstallSetupDialog()
{
    RegisterProgramSetupPages();
    // The country-status page's follow-ups whose owners exist; the cluster
    // window, band maps, rotors and maps are not built here, so those stay
    // empty (the key only).
    SetupPagesHooks().RecalcStatistic = [](const QString& statistic) {
        OnRecalculateStatistic(StatisticByName(statistic));  // null: nothing
    };
    // The statistic's log list (view file, "<id>Logs") and its date period
    // (main file, "<id>DatePeriod"); the page recomputes after OK.
    SetupPagesHooks().SelectStatisticLogs = [](const QString& statistic) {
        TMainForm* main = runningMainForm();
        // Without an open log there is nothing to choose from; false tells the page that no
        // selection was made.
        if (!main || !main->LogDataModule || !main->LogDataModule->LogBase.FActive)
            return false;
        const QString section = statistic + QStringLiteral("Logs");
        QStringList logs;
        ReadSelectedLogsList(section, logs);
        return SelectLogsForSection(main->LogDataModule->LogConnection(), section, logs, main);
    };
    SetupPagesHooks().SelectStatisticDatePeriod = [](const QString& statistic) {
        TMainForm* main = runningMainForm();
        TStatistic* s = StatisticByName(statistic);
        // The tests run left to right, so the period box opens only when the window, its settings
        // file and the statistic all exist.
        return main && main->MainIni && s && s->DatePeriod.SelectDatePeriod(*main->MainIni, statistic + QStringLiteral("DatePeriod"));
    };
    SetupPagesHooks().RecolourAllSpots = [] {
        // Fetched when it runs, so a handler set after installation is still used, and an empty
        // one is skipped.
        if (const auto& recolour = StatisticRebuildHooks().RecalcColorForSpots)
            recolour();
    };
    SetupGridsHooks().LogConnection = []() -> TZrConnection* {
        TMainForm* main = runningMainForm();
        // The pointer refers to a member of the log module, and is given out only while the log is
        // active; otherwise the grids receive null and show no rows.
        return main && main->LogDataModule && main->LogDataModule->LogBase.FActive ? &main->LogDataModule->LogConnection()
                                                                                   : nullptr;
    };
    SetupGridsHooks().UserDataBase = []() -> TZrConnection* {
        return DataBaseModule ? &DataBaseModule->UserDataBaseConnection : nullptr;
    };
    SetupGridsHooks().DataBase = []() -> TZrConnection* {
        return DataBaseModule ? &DataBaseModule->DataBaseConnection : nullptr;
    };
    MainCommandHooks().CreateSetupDialog = []() -> std::unique_ptr<TSetupDialog> {
        TMainForm* main = runningMainForm();
        // Both settings files are required, as the form gets bare pointers to them; the caller
        // must handle a null dialog.
        if (!main || !main->MainIni || !main->ViewIni)
            return nullptr;
        TSetupFormParams params;
        params.MainIni = main->MainIni.get();
        params.ViewIni = main->ViewIni.get();
        params.DataFolder = main->DataFolder();
        params.ProgramFolder = main->ProgramFolder();
        // With no log open the path keeps its default value.
        if (main->LogDataModule && main->LogDataModule->LogBase.FActive)
            params.DatabasePath = main->LogDataModule->LogBase.FileName();
        params.ApplyPriorityClass = [](int priorityClass) { return SetProcessPriorityClass(priorityClass); };
        params.CurrentPriorityClass = currentPriorityIndex;
        params.ApplySleepMode = [](bool keepAwake) {
            if (!keepAwake) {
                // Dropping the object ends our hold. Ticking the option again while one exists
                // changes nothing, so holds never pile up.
                dialogKeepAwake().reset();
            } else if (!dialogKeepAwake()) {
                dialogKeepAwake() = std::make_unique<TKeepAwake>();
                dialogKeepAwake()->Start(QStringLiteral("Kavro3"));
            }
        };
        params.RunningSkinMode = static_cast<int>(ReadSkinMode(*main->MainIni));
        params.CreateBackup = [main] { return main->CreateBackup(); };
        return std::make_unique<TSetupDialogAdapter>(params, main);
    };
    // The very first start: the general setup opens once the main window
    // runs (a signal meanwhile finds a window to close).
    MainFormHooks().SetupMenuClick = [] {
        // A zero delay queues the call for the event loop, so it runs after the current code
        // returns. The program state is tested at that moment, and a shutdown begun in between
        // suppresses the dialog.
        QTimer::singleShot(0, qApp, [] {
            if (ProgramState() == psWorking && MainCommands())
                MainCommands()->SetupMenuClick(nullptr);
        });
    };
}
