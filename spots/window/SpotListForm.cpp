/*
 * Builds grids over spot rows, reads spots out of telnet text, and pauses automatic scrolling
 * while the user looks at older lines. In a list window a store is copied into the window's own
 * table, sorted there, handed to the model and shown by the grid. A title click or a return from a
 * pause goes through the subclass's virtual methods. Telnet panes follow a similar cycle with
 * their own flags. Both halves raise a flag while they move the view themselves, so that only
 * scrolling from outside a refill counts as a pause.
 */
#include "SpotListForm.h"
#include "Utils/station/ProgramServices.h"
#include "ClusterHooks.h"
#include "ClusterTelnet.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/store/SpotHints.h"
#include "spots/store/SpotSettings.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Spot.h"
#include "controls/EditZr.h"
#include "qso/call/HintWindow.h"
#include "qso/grid/GridColumns.h"
#include "spotserver/SpotLine.h"
#include "tables/VolgaDataset.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

// The grid is returned without a parent, so the caller has to give it one. The column model
// between grid and source belongs to the grid; `model` itself is not taken over.
QTableView* MakeSpotGrid(const QString& name, QAbstractItemModel* model, const std::vector<TSpotGridColumnDef>& columns,
                         QObject* filter)
{
    auto* grid = new QTableView;
    grid->setObjectName(name);
    auto* columnModel = new TGridColumnModel(grid);
    columnModel->setSourceModel(model);
    std::vector<TGridColumnModel::TField> fields;
    for (const TSpotGridColumnDef& c : columns)
        fields.push_back({c.Field, false});
    columnModel->SetFields(fields);
    grid->setModel(columnModel);
    AddColumnsToGrid(*grid, false);
    // Titles are written by position, so the column model must already hold one column per
    // definition, in the same order.
    for (size_t c = 0; c < columns.size(); ++c)
        columnModel->Columns()[c].Title = columns[c].Title;
    columnModel->ColumnsChanged();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    // Four pixels above the font height: a 16-pixel font gives 20-pixel rows. AdjustRowHeights
    // keeps this margin for taller rows.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->setContextMenuPolicy(Qt::NoContextMenu);
    // Qt delivers a view's mouse events to its viewport, so a filter on the grid itself would miss
    // them.
    if (filter)
        grid->viewport()->installEventFilter(filter);
    // Without tracking, Qt reports mouse moves only while a button is held down.
    grid->viewport()->setMouseTracking(true);
    grid->setProperty("Tag", 0);
    return grid;
}

// The line comes from the caret, not from a mouse position, so the caret must already stand on the
// wanted line.
void TakeSpotFromTelnetLine(TEditZr& pane, Qt::KeyboardModifiers modifiers, const std::function<void(const TSpot&)>& addFavorite)
{
    if (pane.LineCount() == 0 || pane.Text().isEmpty())
        return;
    pane.ClearSelection();
    const QString line = pane.GetStrings(pane.CaretY());
    TSpotModes modes;
    FillModeList(modes.ModeNames, true);
    if (ClusterHooks().ContestModes)
        modes.ContestModes = ClusterHooks().ContestModes();
    TSpot spot;
    if (!ParseTelnetSpotLine(line, spot, modes))
        return;
    // Ctrl without an `addFavorite` does nothing; it does not fall through to QSO entry.
    if (modifiers & Qt::ControlModifier) {
        if (addFavorite)
            addFavorite(spot);
    } else if (ProgramServices().InsertSpot) {
        // The final true is the argument InsertSpotFromGridRow computes as `goToFreq`; a telnet
        // line always sets it.
        ProgramServices().InsertSpot(spot.GetDXCall(), spot.GetInfo(), spot.Freq, spot.GetMode(), true);
    }
}

void ShowTelnetLineHint(TEditZr& pane, const QPoint& pos, bool hintsOn)
{
    if (!hintsOn)
        return;
    const TCaretCoord c = pane.MouseToCursor(pos.x(), pos.y());
    // Outside the text the line becomes empty, fails both patterns below and so clears the cursor
    // and the hint.
    const QString line = c.Line >= 0 && c.Line < pane.LineCount() ? pane.GetStrings(c.Line) : QString();
    TSpot spot;
    TSpotModes modes;
    bool parsed = false;
    // Two layouts are tried: announcements beginning "DX de", and list lines beginning with a
    // space or digit and ending in ">" or ">*". The star is cut off first, so "...<AB1C>*" is
    // parsed as "...<AB1C>".
    if (line.size() >= MinTelnetSpotLineLength && line.startsWith(QLatin1String("DX de")))
        parsed = ParseDXdeLine(line, spot, modes);
    else if (line.size() >= MinTelnetSpotLineLength && (line[0] == QLatin1Char(' ') || line[0].isDigit()) &&
             (line.endsWith(QLatin1Char('>')) || line.endsWith(QLatin1String(">*"))))
        parsed = ParseShowDXLine(line.endsWith(QLatin1Char('*')) ? line.chopped(1) : line, spot, modes);
    if (!parsed) {
        pane.viewport()->unsetCursor();
        if (HintWindow())
            HideHintWindow();
        return;
    }
    pane.viewport()->setCursor(Qt::PointingHandCursor);
    bool lotw = false, eqsl = false, hamlog = false;
    SpotCallUserFlags(spot.GetDXCall(), lotw, eqsl, hamlog);
    // The hint is anchored to the character cell under the mouse, so moving within one character
    // does not shift it.
    ShowSpotCallHint(&pane, pane.viewport()->mapToGlobal(pane.CursorToMouse(c.Char, c.Line)), hpRightAbove, spot.GetDXCall(),
                     spot.GetIOTA(), spot.GetInfo(), TimeToStrByMask(QStringLiteral("hh:mm"), spot.DateTimeSpot),
                     spot.GetSpotterCall(), spot.Freq, lotw, eqsl, hamlog);
}

// With 20 lines shown out of 100, a first visible line of 80 is the end (80 + 20 is not below
// 100), while 79 counts as scrolled away. A pane whose text fits is never scrolled away.
bool IsTelnetPaneScrolledAway(TEditZr& pane)
{
    const int shown = pane.VisibleLineCount();
    return pane.LineCount() > shown && pane.FirstVisibleLine() + shown < pane.LineCount();
}

// With a null list the text stays as it is and only the view moves.
void RefillTelnetPane(TEditZr& pane, TThreadsafeStringList* list)
{
    if (list)
        pane.SetText(list->GetText());
    pane.ScrollToBottom();
    pane.ScrollToLeft();
}

void ShowContinueScrollButton(QPushButton& button, const TEditZr& pane)
{
    // The size must be settled before the move, which subtracts it: a 100 by 24 button in a 400 by
    // 300 pane lands at 280, 256.
    button.adjustSize();
    button.move(pane.width() - button.width() - 20, pane.height() - button.height() - 20);
    button.show();
}

// The colours are kept by reference and must outlive this object.
TTelnetPanes::TTelnetPanes(const TTelnetColours& colours, std::function<bool()> highlightDXCalls, std::function<void(int n)> refresh)
    : FColours(colours), FHighlightDXCalls(std::move(highlightDXCalls)), FRefresh(std::move(refresh))
{
}

// `n` runs from 1 to 3 and is the array index plus one. The handlers capture this object, so it
// must exist as long as the pane can report changes.
QPushButton* TTelnetPanes::Attach(int n, TEditZr* pane)
{
    FPanes[size_t(n - 1)] = pane;
    pane->OnChangeLine = [this, pane](int index) {
        // Colouring may itself report a changed line; the flag stops that from calling back in
        // here without end.
        if (FColouring)
            return;
        FColouring = true;
        ColourTelnetLine(*pane, index, FHighlightDXCalls(), FColours);
        FColouring = false;
    };
    pane->OnFirstVisibleLineChange = [this, n] {
        if (!FRefilling)
            FirstVisibleLineChanged(n);
    };
    auto* scroll = new QPushButton(QStringLiteral("Continue scroll"), pane);
    scroll->setObjectName(n == 1 ? QStringLiteral("ScrollTelnetButton") : QStringLiteral("ScrollTelnet%1Button").arg(n));
    scroll->hide();
    QObject::connect(scroll, &QPushButton::clicked, scroll, [this, n] { Continue(n); });
    FButtons[size_t(n - 1)] = scroll;
    return scroll;
}

// Runs on each scroll outside a refill. Back at the end, only a pane that was paused is continued;
// one already following needs nothing.
void TTelnetPanes::FirstVisibleLineChanged(int n)
{
    TEditZr& pane = *FPanes[size_t(n - 1)];
    if (IsTelnetPaneScrolledAway(pane)) {
        FPaused[size_t(n - 1)] = true;
        ShowContinueScrollButton(*FButtons[size_t(n - 1)], pane);
    } else if (FPaused[size_t(n - 1)]) {
        Continue(n);
    }
}

void TTelnetPanes::Continue(int n)
{
    // Cleared before `FRefresh`, because the window refills a pane only while it follows. The null
    // refill just moves to the end, with the guard raised so that this scroll is not handled as
    // the user's.
    FPaused[size_t(n - 1)] = false;
    Refill(*FPanes[size_t(n - 1)], nullptr);
    FButtons[size_t(n - 1)]->hide();
    FRefresh(n);
}

void TTelnetPanes::Refill(TEditZr& pane, TThreadsafeStringList* list)
{
    // One flag serves all three panes and covers only changes reported during this call.
    FRefilling = true;
    RefillTelnetPane(pane, list);
    FRefilling = false;
}

void SpotGridMouseDown(TNorwickForm& norwick, QTableView* grid, TSpotGridModel* model, Qt::KeyboardModifiers modifiers,
                       bool doubleClickMode, bool doubleClick, const QPoint& pos,
                       const std::function<void(int row, int column)>& take, const std::function<void()>& deleted)
{
    if (!grid->model() || grid->model()->rowCount() == 0)
        return;
    const QModelIndex index = grid->indexAt(pos);
    if (!index.isValid())
        return;
    // A group row carries no spot to take or delete.
    if (model && model->IsGroupRow(index.row()))
        return;
    // Tested before the kind of click, so deletion works in both single and double click mode.
    if ((modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier)) {
        if (!model)
            return;
        // A copy, since the model may be refilled while the question is open.
        const TSpotGridRow r = *model->RowAt(index.row());
        if (MSG("Delete spot of " + r.DXCall + "?", QStringLiteral("Warning!"), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (grid->objectName() == QLatin1String("ClusterGrid"))
            norwick.DeleteFromSpots(r.DXCall, r.Freq, r.DateTimeSpot);
        else if (grid->objectName() == QLatin1String("AlarmSpotsGrid"))
            norwick.DeleteFromAlarmSpots(r.DXCall, r.Freq, r.DateTimeSpot);
        else
            return;
        if (deleted)
            deleted();
        return;
    }
    if (doubleClick == doubleClickMode && take)
        take(index.row(), index.column());
}

void InsertSpotFromGridRow(const TSpotGridRow& r, const QString& field, bool insertWithTuning)
{
    // A click on the call column with `insertWithTuning` off gives false; a click on any other
    // column, such as "Freq", gives true.
    const bool goToFreq = insertWithTuning || (field != QLatin1String("DXCall") && field != QLatin1String("Call"));
    if (ProgramServices().InsertSpot)
        ProgramServices().InsertSpot(r.DXCall, r.Info, r.Freq, r.Mode, goToFreq);
}

double ClusterSpotLifeTime()
{
    TGlobalThreadSaveVariable* s = GlobalThreadSaveVariable();
    // Without a settings object the lifetime is 30 minutes, written as a fraction of a day.
    return s ? s->ClusterTimeLifeSpot() : 30.0 / 1440;
}

// --- The spot list window ---------------------------------------------------------

TSpotListForm::TSpotListForm(TNorwickForm& norwick, const QString& gridName, std::vector<TSpotGridColumnDef> columns,
                             QWidget* owner, TZrIniFile* mainIni, TZrIniFile* viewIni)
    : TCaptionPanelForm(owner, Qt::Tool), FNorwick(norwick), FTable(std::make_unique<Volga::TVolgaTable>()),
      FMainIni(mainIni), FViewIni(viewIni)
{
    DesignClusterSpotTable(*FTable, true);
    FTable->Open();
    Model = new TSpotGridModel(std::move(columns), this);
    // `columns` has been moved into the model by now, so the definitions are read back from there.
    Grid = MakeSpotGrid(gridName, Model, Model->ColumnDefs(), this);
    Grid->setParent(this);
    Grid->setItemDelegate(new TSpotGridDelegate(Grid));
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        QString field = Model->ColumnDefs()[size_t(column)].Field;
        if (field == QLatin1String("DateTimeSpot"))
            field = QStringLiteral("DateTimeOfGet");
        SortByTitle(field);
    });
    connect(Grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Filling resets the rows and moves the bar too; unguarded, that could pause the window in
        // the middle of its own refresh.
        if (!FFilling)
            SetStopScrollSpots(IsSpotGridScrolledAway(*Grid, SortASC, TablePosition));
    });
}

// Defined here because the table type is only forward declared in the header, and the unique_ptr
// needs it complete.
TSpotListForm::~TSpotListForm() = default;

// The file given to the constructor wins, then the station hook; the result can be null.
TZrIniFile* TSpotListForm::MainIni() const
{
    if (FMainIni)
        return FMainIni;
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

TZrIniFile* TSpotListForm::ViewIni() const
{
    if (FViewIni)
        return FViewIni;
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

void TSpotListForm::SetGridFontHeight(int height)
{
    FGridFontHeight = height;
    AdjustRowHeights();
}

void TSpotListForm::SetStopScrollSpots(bool value)
{
    if (FStopScrollSpots == value)
        return;
    // Stored before the callbacks: FillFromStore refuses an ordinary refresh while the flag is
    // still set.
    FStopScrollSpots = value;
    ShowPause(value);
    if (!value)
        RefreshAfterPause();
}

void TSpotListForm::GlobalCatProc() { Grid->viewport()->update(); }

void TSpotListForm::AdjustRowHeights()
{
    QHeaderView* rows = Grid->verticalHeader();
    for (int r = 0; r < Model->rowCount(); ++r) {
        const int h = SpotRowHeight(Model->RowAt(r)->CountryStatus, Grid->font(), FGridFontHeight, SpotDrawSwitches());
        // With 20-pixel default rows, a 16-pixel grid font and a needed height of 22, the row
        // becomes 26. A height of 0 leaves the row alone.
        if (h > 0)
            rows->resizeSection(r, rows->defaultSectionSize() + h - Grid->fontMetrics().height());
    }
}

void TSpotListForm::FillFromStore(TSpotsCall& store, const TSpotTableFilter& filter, bool reset, const QString& sortField,
                                  bool changeSortOrder)
{
    if (!reset && FStopScrollSpots)
        return;
    // Stays raised until after the final scroll, so neither the reset nor that scroll is read as
    // the user's.
    FFilling = true;
    const QString name = SpotSortFieldName(*FTable, sortField);
    UnsortSpotTable(*FTable);
    // A source number beyond the table gives an empty suffix.
    const auto suffix = [this](uint8_t source) { return source < FNorwick.SpotSourceData.size() ? FNorwick.SpotSourceData[source].FSpotSuffix : QString(); };
    store.SpotsToTable(*FTable, filter, suffix);
    // Both names are normalised, so "DateTimeSpot" matches a stored "DateTimeOfGet". Repeating the
    // current field flips the direction; a new field keeps the present one, so changing from a
    // descending time sort to "DXCall" stays descending.
    if (changeSortOrder && name == SortField)
        SortASC = !SortASC;
    else
        SortField = name;
    SortSpotTable(*FTable, SortField, SortASC);
    if (ClusterHooks().LogTimeFormat)
        Model->TimeText = [format = ClusterHooks().LogTimeFormat()](TDateTime t) { return TimeToStrByMask(format, t); };
    Model->ResetFromTable(*FTable, false);
    AdjustRowHeights();
    // The time sort runs on the receipt time, but its marker belongs on the displayed DateTimeSpot
    // column.
    SetSortMarker(*Grid, SortField == QLatin1String("DateTimeOfGet") ? QStringLiteral("DateTimeSpot") : SortField, SortASC,
                  false);
    // Only a `reset` gets here while paused. The flag is cleared directly because
    // SetStopScrollSpots would call RefreshAfterPause on top of this fill.
    if (FStopScrollSpots) {
        FStopScrollSpots = false;
        ShowPause(false);
    }
    ScrollSpotGridToEnd(*Grid, SortASC, TablePosition, false);
    FFilling = false;
}
