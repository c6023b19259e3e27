#pragma once
// The DX cluster window: live and alarm spots, favourites, the raw text of
// the three telnet clusters with command lines and macro buttons, and the
// announce and talk lines. It collects nothing itself: the spot server
// control object (TNorwickForm) owns the stores and the text lists and
// calls the listeners this window registers at creation.
#include "spots/window/ClusterTelnet.h"
#include "spots/window/SpotGridModel.h"
#include "Utils/core/Utils_DateTime.h"
#include "controls/CaptionPanelZr.h"
#include <QPointer>
#include <array>
#include <map>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class TEditZr;
class TNorwickForm;
class TSetBandFilterForm;
class TTelnetPanes;
namespace Volga {
class TVolgaTable;
class TVolgaTableModel;
}  // namespace Volga
class TZrIniFile;

struct TClusterFormOptions {
    TZrIniFile* MainIni = nullptr;  // null: StationHooks().MainIni
    TZrIniFile* ViewIni = nullptr;  // null: StationHooks().ViewIni
};

class TClusterForm : public TCaptionPanelForm {
    Q_OBJECT
public:
    explicit TClusterForm(TNorwickForm& norwick, QWidget* owner = nullptr, TClusterFormOptions options = {});
    ~TClusterForm() override;  // FormDestroy

    enum TPage { pgSpots, pgAlarms, pgTelnet, pgTelnet2, pgTelnet3, pgFavorites, pgAnnounce, pgMessages };
    QTabWidget* PageControl = nullptr;
    QTableView *ClusterGrid = nullptr, *AlarmSpotsGrid = nullptr, *FavoriteSpotsGrid = nullptr;
    TSpotGridModel *ClusterModel = nullptr, *AlarmModel = nullptr;
    Volga::TVolgaTableModel* FavoriteModel = nullptr;
    std::array<QToolButton*, ClusterBandButtonCount> SpotButtons{}, FavoriteSpotButtons{};
    QWidget *SpotBandPanel = nullptr, *FavoriteBandPanel = nullptr;
    QLabel *SpotsStatusText = nullptr, *AlarmsStatusText = nullptr;
    QToolButton* OnlyColoredButton = nullptr;
    std::array<TEditZr*, 3> TelnetMemo{};
    TEditZr *AnnounceMemo = nullptr, *MessagesMemo = nullptr;
    std::array<QPushButton*, 3> ScrollTelnetButton{};
    std::array<QLineEdit*, 3> TelnetCommandEdit{};
    std::array<std::array<QPushButton*, 12>, 3> MacroButtons{};
    QMenu *MainPopupMenu = nullptr, *AlarmsPopupMenu = nullptr, *FavoriteSpotsPopupMenu = nullptr;
    QMenu *TelnetPopupMenu = nullptr, *AnnouncePopupMenu = nullptr, *MessagesPopupMenu = nullptr;
    TSetBandFilterForm* BandFilterForm = nullptr;
    // A menu item by its component name (null when none).
    QAction* Item(const QString& name) const;
    // The spot model a grid shows (under its column model); null for the
    // favourites grid.
    TSpotGridModel* SpotModelOf(const QTableView* grid) const;

    QString ClusterSortField, AlarmSortField, FavoriteSortField;
    bool ClusterSortASC = true, AlarmSortASC = true, FavoriteSortASC = true;
    int ClusterTablePosition = 0;
    bool NewSpotsWaiting = false;
    QString SpotBandFilter() const { return FSpotBandFilter; }
    QString FavoriteSpotBandFilter() const { return FFavoriteSpotBandFilter; }
    QString FavoriteSpotModeFilter() const { return FFavoriteSpotModeFilter; }
    TTelnetColours TelnetColours;

    // --- From outside ---
    void RefreshSpotTable(bool resetStopScrollSpots);
    void RefreshAlarmSpotTable(bool resetStopScrollSpots);
    void GlobalCatProc();
    void BandChangeProc();
    void SetCaption(int page);
    int ActiveTelnetPage() const;  // 1 to 3, else 0
    bool StopScrollSpots_All() const { return FStopScrollSpots_All; }
    bool StopScrollSpots_Alarm() const { return FStopScrollSpots_Alarm; }
    Q_INVOKABLE void SetStopScrollSpots_All(bool value);
    Q_INVOKABLE void SetStopScrollSpots_Alarm(bool value);
    // The main window's hot-key commands 81 to 83 (send-spot window of
    // telnet connection 1 to 3); true when taken.
    bool HotKeys(int id);
    // Sort values, menu ticks and line colours into the view file (also
    // when the main window saves a view).
    void SaveViewSettings();

    // --- Band buttons, sorting, mouse ---
    void SpotButtonClick(const QString& key, bool favorites);
    void SpotButtonRightClick(const QString& key);
    void SortAndFillSpotGrid(QTableView* grid, const QString& sortField, bool changeSortOrder);
    void FillFavoriteSpots(const QString& sortField, bool changeSortOrder);
    // Left or right button on a grid at a viewport point.
    void GridMouseDown(QTableView* grid, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos,
                       bool doubleClick);
    void SpotGridMouseDown(QTableView* grid, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, bool insertWithTuning,
                           bool doubleClickMode, bool doubleClick, const QPoint& pos);
    // Appends a favourite and saves DATA/FavoriteSpots.zr at once.
    void AddFavoriteSpot(const QString& call, uint64_t freqHz, const QString& mode, const QString& band);
    void ApplyBandButtonsVisibility();
    void SetFavoriteFilterFromDialog();
    void ClearFavoriteFilter();

    // --- Telnet pages ---
    void SetMacrosButtonCaption(uint16_t modifiers);
    void Button1Click(QPushButton* button, uint16_t modifiers);
    void SendCommandLine(int page);
    void RefreshTelnetText(int n);
    void ContinueScroll(int n);
    void TakeSpotFromTelnetLine(TEditZr& pane, Qt::KeyboardModifiers modifiers);
    bool IsPanePaused(int n) const;
    void SetSkimmerMenu(int page, bool on);
    // Hints: the call hint of the spot under the mouse in a grid or a pane.
    void GridMouseMove(QTableView* grid, const QPoint& pos);
    void ShowTelnetLineHint(TEditZr& pane, const QPoint& pos, bool hintsOn);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    void BuildMenus();
    QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, bool checkable = false,
                     bool checked = false);
    QWidget* BuildBandPanel(bool favorites);
    QWidget* BuildTelnetPage(int n);
    TEditZr* BuildPane(const QString& name, QWidget* parent);
    void RestoreSettings();
    void WriteAtOnce(const QString& item);
    void SetStopScroll(QTableView* grid, bool value);
    void MarkBandButton(bool favorites, const QString& key, const QString& allCaption = QString());
    void SetSpotBandFilter(const QString& filter);
    void SetFavoriteSpotBandFilter(const QString& filter);
    void SetFavoriteSpotModeFilter(const QString& filter);
    void SpotsOnMaps();
    void ResendSpotsViaTCI();
    void RightClickBrowser(QTableView* grid, const QPoint& pos);
    void TakeSpotFromGrid(QTableView* grid, int row, int column, bool insertWithTuning, Qt::KeyboardModifiers modifiers);
    void PrepareDeleteTarget(QTableView* grid);
    void LayoutBandPanel();
    void AdjustRowHeights(QTableView* grid);
    int PageTag(int page) const;
    void ShowPaneMenu(TEditZr* pane, QMenu* menu, const QPoint& globalPos);
    void PaneWordWrap(const QString& item);
    TZrIniFile* MainIni() const;
    TZrIniFile* ViewIni() const;

    TNorwickForm& FNorwick;
    TClusterFormOptions FOptions;
    int FListener = 0;
    int FClusterGridFontHeight = 0, FAlarmSpotsGridFontHeight = 0;
    std::unique_ptr<Volga::TVolgaTable> FClusterTable, FAlarmsTable;
    bool FStopScrollSpots_All = false, FStopScrollSpots_Alarm = false;
    QString FSpotBandFilter, FFavoriteSpotBandFilter, FFavoriteSpotModeFilter;
    std::unique_ptr<TTelnetPanes> FTelnetPanes;
    std::map<QString, int> FGroupPositions;  // per sort field
    QString DeleteSpot_Call;
    uint64_t DeleteSpot_Freq = 0;
    TDateTime DeleteSpot_DateTimeSpot = 0;
    QTableView* FDeleteGrid = nullptr;
    QPointer<TEditZr> FMenuPane;
    QPoint FMenuPoint;
};
