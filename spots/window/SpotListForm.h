#pragma once
// What the spot list windows share (the cluster window's spots grid, band
// review and my spots): a grid over a spot table through a column model,
// the mouse and hint routines of spot grids and telnet panes, and the base
// of a window that shows one store with the paused-scrolling rule.
#include "SpotGridModel.h"
#include "spots/store/SpotStore.h"
#include "controls/CaptionPanelZr.h"
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAbstractItemModel;
class QPushButton;
class QTableView;
class TThreadsafeStringList;
class TEditZr;
class TNorwickForm;
struct TTelnetColours;
class TZrIniFile;
namespace Volga {
class TVolgaTable;
}  // namespace Volga

// A read-only grid named `name` over `model` with these columns (titles
// set), rows selected whole, its viewport's mouse events to `filter`.
QTableView* MakeSpotGrid(const QString& name, QAbstractItemModel* model, const std::vector<TSpotGridColumnDef>& columns,
                         QObject* filter);

// The spot of the pane's caret line into QSO entry (Ctrl: `addFavorite`
// when given). Lines that are no spot do nothing.
void TakeSpotFromTelnetLine(TEditZr& pane, Qt::KeyboardModifiers modifiers,
                            const std::function<void(const TSpot&)>& addFavorite = {});
// The call hint of the spot line under the mouse, when `hintsOn`.
void ShowTelnetLineHint(TEditZr& pane, const QPoint& pos, bool hintsOn);
// A telnet pane's pause rule: it holds more lines than it shows and its
// last line is out of view.
bool IsTelnetPaneScrolledAway(TEditZr& pane);
// The pane refilled from a connection's text (when given), at its end.
void RefillTelnetPane(TEditZr& pane, TThreadsafeStringList* list);
// The "Continue scroll" button shown in the pane's lower right corner.
void ShowContinueScrollButton(QPushButton& button, const TEditZr& pane);

// The three telnet panes of a window (the cluster and telnet windows):
// each line coloured as it changes (ColourTelnetLine), and each pane's
// pause rule: scrolled away from its end it stops following its connection
// and shows its "Continue scroll" button; scrolled to its end again, or the
// button clicked, it follows again.
class TTelnetPanes {
public:
    // `highlightDXCalls`: the window's "Highlight DX calls" tick; `refresh(n)`:
    // the window refills pane n (1 to 3) from its connection while it follows.
    TTelnetPanes(const TTelnetColours& colours, std::function<bool()> highlightDXCalls, std::function<void(int n)> refresh);
    // Takes pane n's line changes and scroll; its "Continue scroll" button,
    // made on the pane, hidden.
    QPushButton* Attach(int n, TEditZr* pane);
    bool Paused(int n) const { return FPaused[size_t(n - 1)]; }
    // Pane n follows again: at its end, the button hidden, refreshed.
    void Continue(int n);
    // A pane of the window refilled (RefillTelnetPane): its scroll meanwhile
    // is no pause.
    void Refill(TEditZr& pane, TThreadsafeStringList* list);

private:
    void FirstVisibleLineChanged(int n);
    const TTelnetColours& FColours;
    std::function<bool()> FHighlightDXCalls;
    std::function<void(int n)> FRefresh;
    std::array<TEditZr*, 3> FPanes{};
    std::array<QPushButton*, 3> FButtons{};
    std::array<bool, 3> FPaused{};
    bool FRefilling = false, FColouring = false;
};
// A left button on a spot grid: Ctrl+Alt deletes the spot from the store
// the grid's name says ("ClusterGrid": general, "AlarmSpotsGrid": alarms;
// `deleted` then runs); otherwise, when the click is the kind the window
// takes (double or single), `take` gets the row and column.
void SpotGridMouseDown(TNorwickForm& norwick, QTableView* grid, TSpotGridModel* model, Qt::KeyboardModifiers modifiers,
                       bool doubleClickMode, bool doubleClick, const QPoint& pos,
                       const std::function<void(int row, int column)>& take, const std::function<void()>& deleted = {});
// A grid row's spot into QSO entry; the radio is tuned unless only the call
// column was clicked without `insertWithTuning`.
void InsertSpotFromGridRow(const TSpotGridRow& row, const QString& field, bool insertWithTuning);

// The cluster lifetime of a spot (days), as the spot settings give it.
double ClusterSpotLifeTime();

// A window showing one spot store in a grid, newest end followed, paused
// while scrolled away.
class TSpotListForm : public TCaptionPanelForm {
    Q_OBJECT
public:
    TSpotListForm(TNorwickForm& norwick, const QString& gridName, std::vector<TSpotGridColumnDef> columns, QWidget* owner,
                  TZrIniFile* mainIni, TZrIniFile* viewIni);
    ~TSpotListForm() override;

    QTableView* Grid = nullptr;
    TSpotGridModel* Model = nullptr;
    QString SortField;
    bool SortASC = true;
    int TablePosition = 0;
    bool StopScrollSpots() const { return FStopScrollSpots; }
    void SetStopScrollSpots(bool value);
    // Repaints the grid (the frequency marks follow the radio).
    void GlobalCatProc();
    int GridFontHeight() const { return FGridFontHeight; }
    void SetGridFontHeight(int height);
    Volga::TVolgaTable& Table() { return *FTable; }

protected:
    // Refills from `store` unless paused (and not `reset`): the sort field
    // normalised, reversed by `changeSortOrder` when it is the current one.
    void FillFromStore(TSpotsCall& store, const TSpotTableFilter& filter, bool reset, const QString& sortField,
                       bool changeSortOrder);
    // The pause shown or cleared (caption or panel).
    virtual void ShowPause(bool paused) = 0;
    // Scrolled back: the refresh the pause skipped.
    virtual void RefreshAfterPause() = 0;
    // A title click: sort by that column (DateTimeSpot by the time of receipt).
    virtual void SortByTitle(const QString& field) = 0;
    TZrIniFile* MainIni() const;
    TZrIniFile* ViewIni() const;
    void AdjustRowHeights();

    TNorwickForm& FNorwick;

private:
    std::unique_ptr<Volga::TVolgaTable> FTable;
    TZrIniFile* FMainIni;
    TZrIniFile* FViewIni;
    bool FStopScrollSpots = false;
    bool FFilling = false;
    int FGridFontHeight = 0;
};
