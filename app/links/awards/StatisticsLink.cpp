/*
 * Joins the statistic windows with the rest of the program by filling shared hook tables, so
 * nearly all the work happens later, when a hook is called. A log switch, a settings step, a radio
 * band or mode change and a new call come in through lambdas that look the worked/confirmed window
 * up at that moment and skip the work when there is none. In the other direction the windows ask
 * for colours, the QSO list, the grid search and the lock state through StatisticHooks. The main
 * form is held by address and must outlive the hooks.
 */
#include "StatisticsLink.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "app/window/ViewProperties.h"
#include "awards/statistic/BandModeStatisticForm.h"
#include "awards/statistic/DXCCHintForm.h"
#include "awards/statistic/StateCountyStatisticForm.h"
#include "awards/statistic/StatisticHooks.h"
#include "awards/statistic/WkdCfmFrame.h"
#include "awards/statistic/UniqueCallsForm.h"
#include "awards/statistic/WkdCallsForm.h"
#include "awards/statistic/WorkedConfirmedForm.h"
#include "controls/WaitForm.h"
#include "controls/ZagrForm.h"
#include "digital/ExtProgData.h"
#include "log/LogListener.h"
#include "log/StatisticRebuild.h"
#include "qso/call/ActiveCall.h"
#include "qso/grid/GridForm.h"
#include "qso/prevqso/PrevQSOForm.h"
#include "spots/window/ClusterHooks.h"
#include "spots/store/SpotSettings.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QAction>
#include <QCoreApplication>
#include <QDateTime>

namespace {
// The hint form is requested before it is looked up, so the first hint needs no set-up elsewhere;
// the null test covers a form that could not be had.
void showHint(QWidget* owner, const QRect& cell, const QString& call)
{
    CreateDXCCHintForm();
    if (TDXCCHintForm* hint = DXCCHintForm())
        hint->ShowDXCCHint(owner, cell, call, false);
}

void closeHint()
{
    if (TDXCCHintForm* hint = DXCCHintForm())
        hint->CloseDXCCHint();
}

void recalcStateCounty()
{
    if (TStateCountyStatisticForm* w = StateCountyStatisticForm())
        w->RecalcStatistic();
}

// T needs a constructor taking the owner and a SaveState method, and must be a QObject class with
// its own meta-object, because the save finds its window by qobject_cast. A widget of another
// class is passed over.
template <class T>
void registerStatisticWindow(const char* className)
{
    RegisterFormClass(QString::fromLatin1(className), [](QWidget* owner) -> QWidget* { return new T(owner); });
    RegisterFormViewSave(QString::fromLatin1(className), [](QWidget* form) {
        if (auto* w = qobject_cast<T*>(form))
            w->SaveState();
    });
}

void rebuildWorkedConfirmed()
{
    // The test comes before the loading text, so a closed window leaves no line in the start-up
    // list.
    if (TWorkedConfirmedForm* w = WorkedConfirmedForm()) {
        AddLoadingInfo(QStringLiteral("Create awards statistic..."));
        w->CreateStatistic();
    }
}
}  // namespace

void InstallStatisticsLink(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    registerStatisticWindow<TWorkedConfirmedForm>("TWorkedConfirmedForm");
    registerStatisticWindow<TStateCountyStatisticForm>("TStateCountyStatisticForm");
    registerStatisticWindow<TUniqueCallsForm>("TUniqueCallsForm");
    registerStatisticWindow<TWkdCallsForm>("TWkdCallsForm");
    registerStatisticWindow<TBandModeStatisticForm>("TBandModeStatisticForm");
    RegisterMainMenuCommand(QStringLiteral("AreasMenu"), [main](QAction*) {
        TAreasForm areas(main);
        areas.exec();
    });
    StatisticRebuildHooks().RecalculateStateCountyStatistic = recalcStateCounty;
    // A rebuild counts its rows in the wait window; Break ends that log's rows.
    StatisticRebuildHooks().Progress = [](const QString& text, int64_t row, int64_t rows) {
        // The answer is turned round: true from ShowWaitProgress becomes false for the rebuild,
        // which reads it as the end of the rows.
        return !ShowWaitProgress(text, true, QStringLiteral("records"), rows, row);
    };
    StatisticRebuildHooks().CloseProgress = [] { CloseWaitForm(); };
    MainCommandHooks().StateCountyRecalculate = recalcStateCounty;

    TActiveCallHooks& call = ActiveCallHooks();
    call.StartStatistic = [](const QString& field) {
        if (TWorkedConfirmedForm* w = WorkedConfirmedForm())
            w->StartStatistic(field);
    };
    call.StopStatistics = [] {
        if (TWorkedConfirmedForm* w = WorkedConfirmedForm())
            w->StopStatistic(QString());
    };
    RadioWindowSlots().WorkedConfirmedBandMode = [] {
        if (TWorkedConfirmedForm* w = WorkedConfirmedForm())
            w->BandModeChangeProc();
    };
    // A log switch, unless the view was applied anew: the worked/confirmed
    // window rebuilds its statistic.
    static int listener = 0;
    // The static variable outlives this call, so a repeated install would hand Put the same
    // variable again.
    TLogListener l;
    l.LogSelected = [](bool running, bool viewReloaded) {
        // For example, running true with viewReloaded true does nothing here, and running true
        // with viewReloaded false rebuilds.
        if (running && !viewReloaded)
            rebuildWorkedConfirmed();
    };
    LogListeners().Put(listener, std::move(l));
    // The capture copies the old hook before the assignment replaces it, so steps of links
    // installed earlier still run, and run first.
    MainCommandHooks().SetupStep = [previous = MainCommandHooks().SetupStep](const QString& step) {
        if (previous)
            previous(step);
        if (step == QLatin1String("WorkedConfirmedRebuild"))
            rebuildWorkedConfirmed();
    };
    // Each frame's logs are read from its own section, where its "Select
    // logs" writes them.
    LogsForSearchHooks().ReadStatisticLogs = [] {
        // The frame's object name doubles as the section name, so renaming a frame would cut it
        // off from its saved logs.
        if (TWorkedConfirmedForm* w = WorkedConfirmedForm())
            for (TWkdCfmFrame* f : w->StatisticFrame)
                ReadSelectedLogsList(f->objectName(), f->SelectedLogs);
    };

    TClusterHooks& cluster = ClusterHooks();
    // The two hook tables pass call and cell in opposite order; these lambdas bring both to the
    // order showHint takes.
    cluster.ShowWkdCfmHint = [](QWidget* owner, const QString& call, const QRect& cell) { showHint(owner, cell, call); };
    cluster.CloseWkdCfmHint = closeHint;
    TExtProgHooks& ext = ExtProgHooks();
    ext.ShowWkdCfmHint = [](QWidget* owner, const QRect& cell, const QString& call) { showHint(owner, cell, call); };
    ext.CloseWkdCfmHint = closeHint;
    // The hint is freed while the application object still exists, not during static destruction.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { FreeDXCCHintForm(); });

    TStatisticHooks& stat = StatisticHooks();
    stat.SetColorForStatistic = [](int tag) {
        if (TMainMenu* menu = MainMenu()) {
            // The menu method takes its colour tag from an action, so a temporary one carries it.
            // It dies at the end of this block, and its address must not be kept.
            QAction item;
            item.setData(tag);
            menu->SetColorForStatictic(&item);
        }
    };
    stat.ShowQSOList = [main](const QStringList& logs, const QString& sql, const QVariantMap& params, const TDatePeriod& period) {
        TMainMenu* menu = MainMenu();
        if (!menu)
            return;
        QPointer<QWidget>& ref = menu->FormReference(QStringLiteral("QSOForBandMode"));
        main->CreateAndShowForm(ref, QStringLiteral("QSOForBandMode"), fcpTranslate | fcpCaptionPanel | fcpOnlyCreate, caFree);
        // The list is filled after the window has been created; if creation left the slot empty,
        // the cast gives null and the query is dropped.
        if (auto* list = qobject_cast<TPrevQSOForm*>(ref.data()))
            list->CreateQSOForBandModeFrames(logs, sql, period, params);
    };
    stat.CloseQSOList = [] {
        if (TPrevQSOForm* list = QSOForBandModeForm())
            list->close();
    };
    stat.SearchInGrid = [](const QString& call, const QDateTime& from, const QDateTime& to) {
        // The command runs before the grid is looked up, so a grid window made by the command
        // would be found as well.
        if (TMainCommands* commands = MainCommands())
            commands->MainHotKey(nullptr, 12);
        if (TGridForm* grid = GridForm())
            grid->SearchFor(call, from, to);
    };
    stat.LockWindows = [] {
        TMainMenu* menu = MainMenu();
        // A missing menu or a missing item counts as unlocked.
        QAction* lock = menu ? menu->Item(QStringLiteral("LockWindowsMenu")) : nullptr;
        return lock && lock->isChecked();
    };
}
