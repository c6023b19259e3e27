/*
 * Shows the spots that TNorwickForm keeps in MyCallSpotsData, in one window with its own columns
 * and sort order. The constructor restores the settings, fills the grid once and then registers a
 * listener, whose events lead to RefreshMySpotTable. Title clicks go through SortByTitle instead,
 * because only that path may change the sort direction. Layout and sorting are written back in the
 * destructor, not when the window closes.
 */
#include "MySpotsForm.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/store/SpotSettings.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/SaveRestoreFormUnit.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridSettingsForm.h"
#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kMySpotsSection = QStringLiteral("MySpotsForm");

std::vector<TSpotGridColumnDef> MySpotsColumns()
{
    return {{"SpotterCall", "Spotter"}, {"Freq", "Freq"}, {"Info", "Info"}, {"DateTimeSpot", "Time"},
            {"BandADIF", "Band"},       {"Mode", "Mode"}, {"BandName", "BandName"}};
}

}  // namespace

// The sort field and direction are read before the first fill, which uses them. Columns that
// cannot be restored are reported in a message and the window is still built.
TMySpotsForm::TMySpotsForm(TNorwickForm& norwick, QWidget* owner, TZrIniFile* mainIni, TZrIniFile* viewIni)
    : TSpotListForm(norwick, QStringLiteral("MySpotsGrid"), MySpotsColumns(), owner, mainIni, viewIni)
{
    setObjectName(kMySpotsSection);
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Grid);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    QAction* close = PopupMenu->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("CloseMenu"));
    connect(close, &QAction::triggered, this, &QWidget::close);
    PopupMenu->addSeparator();
    QAction* columns = PopupMenu->addAction(QStringLiteral("Setup columns"));
    columns->setObjectName(QStringLiteral("SetupColumnsMenu"));
    connect(columns, &QAction::triggered, this, [this] { SetGridFontHeight(ShowGridSettingsForm(*Grid, QString())); });
    SetCaption(QStringLiteral("My spots"));
    resize(520, 260);
    if (TZrIniFile* view = ViewIni()) {
        SaveRestoreForm(this, view, srfCreate, [this](QAction* item) { SwitchFormOnTop(this, item); });
        SortField = view->ReadString(kMySpotsSection, QStringLiteral("MySpotsSortField"), QString());
        SortASC = view->ReadBool(kMySpotsSection, QStringLiteral("MySpotsSortASC"), true);
        try {
            SetGridFontHeight(RestoreColumns(*Grid, *view, Grid->objectName()));
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        }
    }
    if (TZrIniFile* main = MainIni())
        TablePosition = main->ReadInteger(QStringLiteral("MySpotsSetup"), QStringLiteral("SortSpot"), 0);
    RefreshMySpotTable(true);
    TNorwickListener l;
    l.RefreshMyCallSpots = [this](bool reset) { RefreshMySpotTable(reset); };
    FListener = FNorwick.AddListener(std::move(l));
}

// The listener is removed first, as its callback fills the grid of this window. Without view
// settings nothing is saved.
TMySpotsForm::~TMySpotsForm()
{
    FNorwick.RemoveListener(FListener);
    if (TZrIniFile* view = ViewIni()) {
        SaveRestoreForm(this, view, srfDestroy);
        view->WriteString(kMySpotsSection, QStringLiteral("MySpotsSortField"), SortField);
        view->WriteBool(kMySpotsSection, QStringLiteral("MySpotsSortASC"), SortASC);
        SaveColumns(*Grid, *view, Grid->objectName());
    }
}

// An empty sortField keeps the current one. The spot lifetime is read on each call, so a changed
// setting counts from the next refresh; band, mode and call are not filtered here.
void TMySpotsForm::RefreshMySpotTable(bool reset, const QString& sortField)
{
    TSpotTableFilter filter;
    filter.TimeLifeSpot = ClusterSpotLifeTime();
    FillFromStore(FNorwick.MyCallSpotsData, filter, reset, sortField.isEmpty() ? SortField : sortField, false);
}

// Fills the grid directly because RefreshMySpotTable passes false for the order change. The reset
// flag is true, as a newly sorted list starts without a pause.
void TMySpotsForm::SortByTitle(const QString& field)
{
    if (StopScrollSpots()) {
        // Unpaused without the refresh it would run; the sort refreshes.
        SetStopScrollSpots(false);
    }
    TSpotTableFilter filter;
    filter.TimeLifeSpot = ClusterSpotLifeTime();
    FillFromStore(FNorwick.MyCallSpotsData, filter, true, field, true);
}

// The window has no label for the pause, so the caption carries it and returns to the plain title
// afterwards.
void TMySpotsForm::ShowPause(bool paused)
{
    SetCaption(paused ? QStringLiteral("My spots - *** Scrolling paused! ***") : QStringLiteral("My spots"));
}

// The stored state and style are applied on each show, after the base class has handled the event.
void TMySpotsForm::showEvent(QShowEvent* event)
{
    TSpotListForm::showEvent(event);
    if (TZrIniFile* view = ViewIni())
        RestoreFormStateAndStyle(this, view);
    FNorwick.DoEvent(devMyCallSpots);
}

// Updates the menu state tied to this window before the base class handles the closing.
void TMySpotsForm::closeEvent(QCloseEvent* event)
{
    SyncFormMenuState(this, false);
    TSpotListForm::closeEvent(event);
}

bool TMySpotsForm::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast, since only a mouse event may be read as QMouseEvent. The
    // right click ends here; other events go on to the base filter.
    if (watched == Grid->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        PopupMenu->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    return TSpotListForm::eventFilter(watched, event);
}
