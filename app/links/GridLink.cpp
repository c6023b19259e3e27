#include "GridLink.h"
#include "app/commands/LogMaintenanceDevices.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "app/window/MainMessages.h"
#include "RadioFanOut.h"
#include "controls/SaveRestoreFormUnit.h"
#include "log/LogDataModule.h"
#include "log/LogListener.h"
#include "qso/call/ActiveCall.h"
#include "qso/grid/FindForm.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridForm.h"
#include "qso/grid/GridSearchPanel.h"
#include "exchange/exports/ExportForm.h"
#include "qso/grid/LogGridPaint.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>

void GridToCurrentCall(int action)
{
    TActiveCallOwner* grid = ActiveCallOwner(TActiveCallOwnerKind::Grid);
    if (grid && ActiveCall()) {
        ActiveCall()->SetForm(grid);
        ActiveCall()->SetAction(int8_t(action));
    }
}

bool GridShowsCountryNames() { return GridForm() && GridForm()->ShowsCountryNames(); }

bool GridShowsColumn(const QString& dataSetName, const QString& column)
{
    TGridForm* g = GridForm();
    if (!g || dataSetName != QLatin1String("LogDataSet"))
        return false;
    const int c = ColumnOfField(*g->GridLog(), column);
    return c >= 0 && !g->GridLog()->isColumnHidden(c);
}

namespace {

int gGridListener = 0;

// The grid's part in the log's events.
TLogListener gridListener()
{
    TLogListener l;
    l.Opened = [] {
        if (TGridForm* g = GridForm())
            g->AfterLogOpen();
        // Unless the grid holds the focus, the caret goes to the contest or QSO entry call.
        if (!(GridForm() && GridForm()->isAncestorOf(QApplication::focusWidget())))
            SetFocusToQSOEntryForm();
    };
    l.Scrolled = [](const TLogScrolled& s) {
        TGridForm* g = GridForm();
        // Moving in the grid makes its row the current call.
        if (g && g->isActiveWindow()) {
            GridToCurrentCall(s.FromDataSet ? 1 : 0);
            if (TLogDataModule* m = s.Module)
                m->EndSelRecNo = int(s.Active ? s.RecNo : 0);
        }
        if (!g || !s.FromDataSet || !s.Active)
            return;
        g->TotalQSOWrite();
        if (s.RecordCount > 0) {
            const QSignalBlocker block(g->GridLogVScrollBar());
            g->GridLogVScrollBar()->setRange(1, int(s.RecordCount));
            g->GridLogVScrollBar()->setValue(int(s.RecNo));
        }
    };
    l.Deleted = [] {
        if (TGridForm* g = GridForm())
            g->ShowCountSelectedQSO();
    };
    // The log dropped the filter window's filter (it failed when run): the
    // "Set filter" button and menu check no longer show one in force.
    l.FilterDropped = [] {
        if (TMainMenu* menu = MainMenu())
            menu->ShowFilterSet(false);
    };
    // A log switch: the search panel, when visible, searches again.
    l.LogSelected = [](bool running, bool) {
        if (!running)
            return;
        if (TGridForm* grid = GridForm(); grid && grid->SearchPanel())
            grid->SearchPanel()->RebuildFilters();
    };
    return l;
}

}  // namespace

TLogListener GridTotals()
{
    TLogListener l;
    l.Posted = [](const TLogPosted&) {
        if (TGridForm* g = GridForm())
            g->TotalQSOWrite();
    };
    return l;
}

void InstallGridLink(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    RegisterFormClass(QStringLiteral("TGridForm"), [main](QWidget* owner) -> QWidget* {
        if (!main->LogDataModule)
            return nullptr;
        return new TGridForm(*main->LogDataModule, owner);
    });
    RegisterFormViewSave(QStringLiteral("TGridForm"), [](QWidget* form) {
        if (auto* grid = qobject_cast<TGridForm*>(form))
            grid->SaveState();
    });
    // The filter window ("Set filter"); its "Clear filter" and the button
    // state are the main window's.
    RegisterFormClass(QStringLiteral("TFindForm"), [main](QWidget* owner) -> QWidget* {
        if (!main->LogDataModule)
            return nullptr;
        return new TFindForm(*main->LogDataModule, owner);
    });
    RegisterFormViewSave(QStringLiteral("TFindForm"), [](QWidget* form) {
        SaveFormPos(form, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr);
    });
    FindFormHooks().ClearFilter = [] {
        if (TMainMenu* menu = MainMenu())
            menu->ClearFilterClick();
    };
    FindFormHooks().FilterSet = [] {
        if (TMainMenu* menu = MainMenu())
            menu->ShowFilterSet(true);
    };
    LoadFlagsFile(mainForm.ProgramFolder());
    if (TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr)
        ReadGridLookSettings(*view);

    LogListeners().Put(gGridListener, gridListener());
    // The grid's items that are main-window commands or windows.
    TGridFormHooks& g = GridFormHooks();
    g.RunMainMenuItem = [](const QString& item) {
        QAction* a = MainMenu() ? MainMenu()->Item(item) : nullptr;
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    };
    g.ShowWindow = [main](const QString& name) {
        if (!MainMenu())
            return;
        QPointer<QWidget>& ref = MainMenu()->FormReference(name);
        main->CreateAndShowForm(ref, name, fcpTranslate | fcpCaptionPanel, caNone);
        if (ref) {
            ref->raise();
            ref->activateWindow();
        }
    };
    // "Copy QSOs to another log": the export window chooses the QSOs.
    g.ShowExportWindow = [main](QString& sql, QVariantMap& params) {
        TLogDataModule* module = main->LogDataModule.get();
        if (!module)
            return false;
        TExportLogSource source;
        source.Connection = &module->LogConnection();
        source.SelectText = module->SelectString;
        source.MainFilter = &module->Filter.MainFilter;
        TExportForm form(source, main);
        if (form.exec() != QDialog::Accepted)
            return false;
        // A log filter of the operator's SQL stands there as the keys it gave.
        const TExportCondition& c = form.Condition();
        sql = c.CommandText;
        params.clear();
        for (const TZrParam& p : c.Params)
            params.insert(p.Name, p.Value);
        return true;
    };
    g.LastOpenPath = [] { return MainMenu() ? MainMenu()->LastOpenPath() : QString(); };
    g.QSLLabelFormFile = [] { return CurrentLabelFormFile(true); };
    g.CheckLabelProgram = [] { return CheckLabelProgram(); };
    g.StartLabelProgram = [](const QString& formFile, const QString& adiFile) { return StartLabelProgramOnFiles(formFile, adiFile); };
    // The search panel: the find-QSO hot key, Esc of the main window, a log switch.
    HotKeyWindows().GridShowSearchPanel = [] {
        if (TGridForm* grid = GridForm())
            grid->ShowSearchPanel();
    };
    MainMessageHooks().GridSearchEscape = [] {
        TGridForm* grid = GridForm();
        if (!grid || !grid->isActiveWindow() || !grid->SearchPanelVisible())
            return false;
        grid->SearchPanel()->Escape();
        return true;
    };
}
