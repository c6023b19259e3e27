#include "GridLink.h"
#include "app/commands/LogMaintenanceDevices.h"
#include "app/window/HotKeyCommands.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "app/window/MainMessages.h"
#include "controls/SaveRestoreFormUnit.h"
#include "log/LogDataModule.h"
#include "log/LogListener.h"
#include "qso/grid/FindForm.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridForm.h"
#include "qso/grid/GridLogListener.h"
#include "qso/grid/GridSearchPanel.h"
#include "exchange/exports/ExportForm.h"
#include "qso/grid/LogGridPaint.h"
#include "Utils/station/MyData.h"
#include <QAction>
#include <utility>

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

    // The grid follows the log from here, in the links' order (app/links/Links.h).
    InstallGridLogListener();
    // The log dropped the filter window's filter (it failed when run): the
    // "Set filter" button and menu check no longer show one in force.
    static int filterListener = 0;
    TLogListener filter;
    filter.FilterDropped = [] {
        if (TMainMenu* menu = MainMenu())
            menu->ShowFilterSet(false);
    };
    LogListeners().Put(filterListener, std::move(filter));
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
