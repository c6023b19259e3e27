/*
 * Keeps the log grid in step with the log. InstallGridLogListener registers one set of callbacks,
 * and the log then drives the grid through them; each callback looks the grid up again with
 * GridForm() and skips the grid work when there is none. The two query functions answer from the
 * grid's present state and store nothing.
 */
#include "GridLogListener.h"
#include "GridColumns.h"
#include "GridForm.h"
#include "GridSearchPanel.h"
#include "log/LogDataModule.h"
#include "log/LogListener.h"
#include "qso/call/ActiveCall.h"
#include "Utils/station/ProgramServices.h"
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
    // A negative index means the field has no column here, which counts as not shown.
    const int c = ColumnOfField(*g->GridLog(), column);
    return c >= 0 && !g->GridLog()->isColumnHidden(c);
}

namespace {

TLogListener gridListener()
{
    TLogListener l;
    l.Opened = [] {
        if (TGridForm* g = GridForm())
            g->AfterLogOpen();
        // Unless the grid holds the focus, the caret goes to the contest or QSO entry call.
        if (!(GridForm() && GridForm()->isAncestorOf(QApplication::focusWidget())))
            if (ProgramServices().SetFocusToQSOEntryForm)
                ProgramServices().SetFocusToQSOEntryForm();
    };
    l.Scrolled = [](const TLogScrolled& s) {
        TGridForm* g = GridForm();
        // Moving in the grid makes its row the current call.
        if (g && g->isActiveWindow()) {
            GridToCurrentCall(s.FromDataSet ? 1 : 0);
            if (TLogDataModule* m = s.Module)
                m->EndSelRecNo = int(s.Active ? s.RecNo : 0);
        }
        // Events that do not come from the data set may still change the current call above, but
        // they leave the totals and the scroll bar alone.
        if (!g || !s.FromDataSet || !s.Active)
            return;
        g->TotalQSOWrite();
        if (s.RecordCount > 0) {
            // setRange and setValue can both emit signals; unblocked, this update would look like
            // the user moving the bar.
            const QSignalBlocker block(g->GridLogVScrollBar());
            g->GridLogVScrollBar()->setRange(1, int(s.RecordCount));
            g->GridLogVScrollBar()->setValue(int(s.RecNo));
        }
    };
    l.Deleted = [] {
        if (TGridForm* g = GridForm())
            g->ShowCountSelectedQSO();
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

void InstallGridLogListener()
{
    // The static number identifies this registration, so a repeated call reuses it instead of
    // adding a second set of callbacks.
    static int listener = 0;
    LogListeners().Put(listener, gridListener());
}
