#include "GridLink.h"
#include "app/window/MainCommands.h"
#include "app/window/MainForm.h"
#include "log/LogHooks.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridForm.h"
#include "qso/grid/LogGridPaint.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>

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
    LoadFlagsFile(mainForm.ProgramFolder());
    if (TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr)
        ReadGridLookSettings(*view);

    TLogHooks& h = LogHooks();
    h.GridRewriteTotals = [] {
        if (TGridForm* g = GridForm())
            g->TotalQSOWrite();
    };
    h.GridShowSelectedCount = [] {
        if (TGridForm* g = GridForm())
            g->ShowCountSelectedQSO();
    };
    h.GridIsActiveWindow = [] { return GridForm() && GridForm()->isActiveWindow(); };
    h.GridHasFocus = [] { return GridForm() && GridForm()->isAncestorOf(QApplication::focusWidget()); };
    h.GridLogOpened = [] {
        if (TGridForm* g = GridForm())
            g->AfterLogOpen();
    };
    h.GridShowsCountryNames = [] { return GridForm() && GridForm()->ShowsCountryNames(); };
    h.GridColumnVisible = [](const QString& dataSetName, const QString& column) {
        TGridForm* g = GridForm();
        if (!g || dataSetName != QLatin1String("LogDataSet"))
            return false;
        const int c = ColumnOfField(*g->GridLog(), column);
        return c >= 0 && !g->GridLog()->isColumnHidden(c);
    };
    // The grid's hot-key commands (find, recalculate call data, spots) are the main window's.
    GridFormHooks().MainFormHotKey = [](int idKey, QWidget* sender) {
        if (TMainCommands* commands = MainCommands())
            commands->MainHotKey(sender, idKey);
    };
    h.GridScrollBar = [](int64_t minimum, int64_t maximum, int64_t position) {
        if (TGridForm* g = GridForm()) {
            const QSignalBlocker block(g->GridLogVScrollBar());
            g->GridLogVScrollBar()->setRange(int(minimum), int(maximum));
            g->GridLogVScrollBar()->setValue(int(position));
        }
    };
}
