/*
 * Runs a tool window with tabs for spots, alarms, three telnet sessions, favourite spots,
 * announcements and messages. The spots themselves belong to the Norwick form: its listener calls
 * ask for a refresh, and SortAndFillSpotGrid copies them into a working table, sorts it and
 * rebuilds the grid's model. User actions travel back through menu handlers, event filters and
 * hooks to Norwick, the radio or the log entry. Checkable menu items hold the state of the options
 * and are looked up by object name, so the menus must be built before the settings are restored. A
 * grid the user has scrolled away is paused and refilled once SetStopScroll releases it.
 */
#include "ClusterForm.h"
#include "Utils/station/ProgramServices.h"
#include "spots/window/ClusterHooks.h"
#include "spots/norwick/NorwickForm.h"
#include "spots/window/SetBandFilterForm.h"
#include "spots/window/SpotListForm.h"
#include "spots/store/SpotSettings.h"
#include "spots/store/SpotStatus.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_Macros.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Spot.h"
#include "log/CallStatus.h"
#include "log/Statistic.h"
#include "controls/EditZr.h"
#include "qso/call/ActiveCall.h"
#include "spots/store/SpotHints.h"
#include "qso/call/HintWindow.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridSettingsForm.h"
#include "radio/drivers/RigParam.h"
#include "radio/drivers/TciSpot.h"
#include "radio/TrxData.h"
#include "spotserver/SpotLine.h"
#include "tables/VolgaDataset.h"
#include "tables/VolgaTableModel.h"
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TClusterHooks& ClusterHooks()
{
    // One shared object, created on the first call. Its members are functions that may be unset,
    // so the code below tests a hook before calling it.
    static TClusterHooks hooks;
    return hooks;
}

namespace {

// ClusterForm and ClusterButtonsVisible are sections of the view file, while ClusterSetup is read
// from and written to the main file.
const QString kSection = QStringLiteral("ClusterForm");
const QString kSetup = QStringLiteral("ClusterSetup");
const QString kButtonsVisible = QStringLiteral("ClusterButtonsVisible");

// Checkable items kept in the view file ("<item>_Checked") and their defaults.
const std::vector<std::pair<const char*, bool>>& PersistedItems()
{
    // The names must equal the object names given in BuildMenus, as restoring and saving skip a
    // name that finds no action. StopDisplaySpotsMenu is not in the list, so the display of spots
    // is on again in a new window.
    static const std::vector<std::pair<const char*, bool>> items = {
        {"DoubleClickMenu", false},         {"HighlightCallMenu", false},
        {"WordWrapMenu", false},            {"WordWrapMenu2", true},
        {"WordWrapMenu3", true},            {"FavoriteSpotBandsModesFilterMenu", false},
        {"ShowOnlyColoredSpotsMenu", false}, {"HightlightDXCallsMenu", true},
        {"HideButtonsMenu", false},         {"ShowHintsMenu", true},
        {"ShowWkdCfmHintsMenu", true},      {"UseGridFontForSpotsMenu", false},
        {"AutoChangeBandMenu", false},      {"InsertInfoFromSpotMenu", false},
        {"HighlightSpotsOnFreqMenu", true}, {"ShowSpotsOnMapsMenu", false},
        {"CountryNameMenu", false},         {"InfoWordWrapMenu", false},
        {"ClearSplitFreqSpotMenu", false},  {"GroupByBandMenu", false},
        {"GroupByBandAlarmsMenu", false},   {"ShowVerticalScrollbarMenu", true},
        {"ShowHorizontalScrollbarMenu", true}, {"CallInsertOnlyMenu", false},
        {"RightClickMenu", false},          {"RestoreScrollAfterLossFocusMenu", false}};
    return items;
}

// Button1Click and eventFilter read the page back from this ending of the button name: "_2" and
// "_3" stand for those pages, no ending for page 1.
QString pageSuffix(int n) { return n == 2 || n == 3 ? QStringLiteral("_%1").arg(n) : QString(); }

QString pageName(const char* base, int n)
{
    // Page 1 keeps the plain name; for page 2 "TelnetMemo" becomes "Telnet2Memo".
    return QString::fromLatin1(base).replace(QLatin1String("Telnet"), n == 1 ? QStringLiteral("Telnet")
                                                                             : QStringLiteral("Telnet%1").arg(n));
}

// The model column of a table field (-1: none).
int fieldColumn(const Volga::TVolgaDataset& table, const QString& name)
{
    // The name must match exactly, including case. The field position doubles as the model column,
    // so callers rely on the model showing the fields in table order.
    for (int i = 0; i < table.FieldCount(); ++i)
        if (table.Fields(i)->FieldName == name)
            return i;
    return -1;
}

void closeHints()
{
    // Two separate hint windows can be open, the one for calls and the Wkd/Cfm one, and moving off
    // a cell has to close both.
    if (HintWindow())
        HideHintWindow();
    if (ClusterHooks().CloseWkdCfmHint)
        ClusterHooks().CloseWkdCfmHint();
}

double lifeTime(bool alarm)
{
    // The result is a fraction of a day. Without settings both grids use 30 minutes, 30 / 1440, or
    // about 0.021.
    TGlobalThreadSaveVariable* s = GlobalThreadSaveVariable();
    if (!s)
        return 30.0 / 1440;
    return alarm ? s->AlarmTimeLifeSpot() : s->ClusterTimeLifeSpot();
}

}  // namespace

// The order of the steps matters. Tables are designed before they are opened, menus exist before
// the pages and settings that look their items up, and settings are restored before the grids are
// first filled, so the stored sort fields and filters apply at once. The highlight function given
// to the telnet panes looks its item up when it is called, because no menu exists yet while the
// initialiser list runs.
TClusterForm::TClusterForm(TNorwickForm& norwick, QWidget* owner, TClusterFormOptions options)
    : TCaptionPanelForm(owner, Qt::Tool), FNorwick(norwick), FOptions(options),
      FTelnetPanes(std::make_unique<TTelnetPanes>(
          TelnetColours, [this] { return Item("HightlightDXCallsMenu")->isChecked(); }, [this](int n) { RefreshTelnetText(n); }))
{
    setObjectName(QStringLiteral("ClusterForm"));
    // Closing the window destroys it, which is also the moment the destructor saves the view
    // settings.
    setAttribute(Qt::WA_DeleteOnClose);
    FClusterTable = std::make_unique<Volga::TVolgaTable>();
    FAlarmsTable = std::make_unique<Volga::TVolgaTable>();
    DesignClusterSpotTable(*FClusterTable, true);
    FClusterTable->Open();
    DesignClusterSpotTable(*FAlarmsTable, true);
    FAlarmsTable->Open();
    BuildMenus();
    BuildPages();
    BandFilterForm = new TSetBandFilterForm(this, MainIni());
    RestoreSettings();
    // Passing false keeps the sort direction just restored; true would reverse it when the field
    // stays the same.
    SortAndFillSpotGrid(ClusterGrid, ClusterSortField, false);
    SortAndFillSpotGrid(AlarmSpotsGrid, AlarmSortField, false);
    FillFavoriteSpots(FavoriteSortField, false);
    SetStopScrollSpots_All(false);
    SetStopScrollSpots_Alarm(false);
    NewSpotsWaiting = false;

    // These functions hold a pointer to this form, so the listener has to be removed before the
    // form is gone. They are handed to Norwick as the last step, when the grids and panes they
    // touch exist.
    TNorwickListener l;
    l.RefreshSpots = [this](bool reset) { RefreshSpotTable(reset); };
    l.RefreshAlarmSpots = [this](bool reset) { RefreshAlarmSpotTable(reset); };
    l.RefreshTelnetText = [this](int n) { RefreshTelnetText(n); };
    // The page number passed in is ignored, because the caption describes the current tab only.
    l.RefreshCaption = [this](int) { SetCaption(PageControl->currentIndex()); };
    // The table and the model are emptied separately, since the model is rebuilt from the table
    // only on a fill. The telnet panes are cleared along with the spots.
    l.ClearSpots = [this] {
        FClusterTable->EmptyTable();
        ClusterModel->ResetRows({}, false);
        for (TEditZr* pane : TelnetMemo)
            pane->ClearAll();
        SetStopScroll(ClusterGrid, false);
    };
    l.ClearAlarmSpots = [this] {
        FAlarmsTable->EmptyTable();
        AlarmModel->ResetRows({}, false);
        SetStopScroll(AlarmSpotsGrid, false);
    };
    l.RepaintMaps = [] {
        if (ClusterHooks().RepaintMaps)
            ClusterHooks().RepaintMaps();
    };
    // The returned handle is what the destructor needs to take the listener off again.
    FListener = FNorwick.AddListener(std::move(l));
}

TClusterForm::~TClusterForm()
{
    // The listener goes first, so that no refresh reaches a form being torn down. Saving still
    // works here because Qt deletes the child widgets, from which the settings are read, only
    // after this body has ended.
    FNorwick.RemoveListener(FListener);
    SaveViewSettings();
}

TZrIniFile* TClusterForm::MainIni() const
{
    // A file given in the options wins over the one from the station hook. The result is null when
    // neither exists, so it has to be tested before use; ViewIni follows the same rule.
    if (FOptions.MainIni)
        return FOptions.MainIni;
    return StationHooks().MainIni ? StationHooks().MainIni() : nullptr;
}

TZrIniFile* TClusterForm::ViewIni() const
{
    if (FOptions.ViewIni)
        return FOptions.ViewIni;
    return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
}

// Searches the form's children at every depth and returns null for an unknown name. Many callers
// use the result untested, so renaming an item means changing its lookups and its entry in
// PersistedItems too.
QAction* TClusterForm::Item(const QString& name) const { return findChild<QAction*>(name); }

TSpotGridModel* TClusterForm::SpotModelOf(const QTableView* grid) const
{
    // Null for the favourites grid, which shows a Volga table directly. TakeSpotFromGrid and
    // GridMouseMove use that null to tell it from the two spot grids.
    return grid == ClusterGrid ? ClusterModel : grid == AlarmSpotsGrid ? AlarmModel : nullptr;
}

QAction* TClusterForm::AddItem(QMenu* menu, const QString& name, const QString& caption, bool checkable, bool checked)
{
    // The action is a child of the form, not of the menu, so it lives as long as the form
    // whichever menu shows it.
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    a->setCheckable(checkable);
    a->setChecked(checked);
    menu->addAction(a);
    return a;
}

// --- Building ---

void TClusterForm::BuildMenus()
{
    // The triggered signal comes from a click or from trigger(), not from setChecked. Code can
    // therefore tick items without running their handlers, but must then apply the effect itself,
    // as RestoreSettings does. The item has to be added before it is connected here.
    const auto on = [this](const QString& name, auto handler) {
        connect(Item(name), &QAction::triggered, this, handler);
    };
    const auto refreshGrids = [this] {
        ClusterGrid->viewport()->update();
        AlarmSpotsGrid->viewport()->update();
    };

    // The spots grid.
    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    AddItem(MainPopupMenu, "DeleteSpotMenu", "Delete spot: ");
    QMenu* visible = MainPopupMenu->addMenu(QStringLiteral("Set visible buttons"));
    visible->menuAction()->setObjectName(QStringLiteral("SetVisibleButtonsMenu"));
    // The ticks set here are provisional; ApplyBandButtonsVisibility replaces them with the stored
    // ones.
    for (const QString& key : ClusterBandKeys())
        AddItem(visible, "ButtonVisibleMenu_" + key, key, true, true);
    AddItem(MainPopupMenu, "HideButtonsMenu", "Hide buttons", true);
    AddItem(MainPopupMenu, "SpotterCollectorMenu", "Spotter Collector");
    AddItem(MainPopupMenu, "ShowOnlyColoredSpotsMenu", "Show only Colored spots", true);
    AddItem(MainPopupMenu, "GroupByBandMenu", "Group by Band", true);
    QMenu* sortBy = MainPopupMenu->addMenu(QStringLiteral("Sort by"));
    // An action group is exclusive by default, so ticking one sort item clears the previous one,
    // also when SortAndFillSpotGrid does the ticking.
    auto* sortGroup = new QActionGroup(this);
    const std::pair<const char*, const char*> sorts[] = {{"TimeSpotSortMenu", "Time spot"},
                                                         {"DXCallSortMenu", "DX call"},
                                                         {"FreqSortMenu", "Freq"},
                                                         {"SpotterCallSortMenu", "Spotter call"},
                                                         {"InfoSortMenu", "Info"}};
    for (const auto& [name, caption] : sorts)
        sortGroup->addAction(AddItem(sortBy, name, caption, true, std::string(name) == "TimeSpotSortMenu"));
    AddItem(MainPopupMenu, "ShowSpotsOnMapsMenu", "Show spots on maps", true);
    AddItem(MainPopupMenu, "HighlightSpotsOnFreqMenu", "Highlight spots on freq", true, true);
    QMenu* setup = MainPopupMenu->addMenu(QStringLiteral("Setup..."));
    AddItem(setup, "SetupMenu", "Setup");
    AddItem(setup, "SetupAlarmsMenu", "Setup for alarms");
    AddItem(setup, "SetupNorwickMenu", "Setup Norwick");
    AddItem(setup, "SetupColumnsMenu", "Setup columns");
    QMenu* colours = MainPopupMenu->addMenu(QStringLiteral("Set color and font"));
    AddItem(colours, "SetFontMenu", "Set font for grid");
    AddItem(colours, "SetColorMenu", "Set color for grid");
    AddItem(colours, "SetEvenRowColorMenu", "Set color for even row");
    AddItem(colours, "UseGridFontForSpotsMenu", "Use table font size for highlighted spots", true);
    AddItem(MainPopupMenu, "InfoWordWrapMenu", "Word wrap Info", true);
    AddItem(MainPopupMenu, "ShowVerticalScrollbarMenu", "Show vertical scrollbar", true, true);
    AddItem(MainPopupMenu, "ShowHorizontalScrollbarMenu", "Show horizontal scrollbar", true, true);
    AddItem(MainPopupMenu, "RestoreScrollAfterLossFocusMenu", "Restore scrolling after losing focus", true);
    AddItem(MainPopupMenu, "ClearSpotsTableMenu", "Clear spots table");
    AddItem(MainPopupMenu, "StopDisplaySpotsMenu", "Stop display spots", true);
    AddItem(MainPopupMenu, "HighlightCallMenu", "Highlight callsign cell only", true);
    AddItem(MainPopupMenu, "DoubleClickMenu", "Use double click for insert spots", true);
    AddItem(MainPopupMenu, "CallInsertOnlyMenu", "Click DXCall - insert call to QSOEntry without change freq", true);
    AddItem(MainPopupMenu, "RightClickMenu", "Right click DXCall - open browser", true);
    AddItem(MainPopupMenu, "ShowHintsMenu", "Show hints", true, true);
    AddItem(MainPopupMenu, "ShowWkdCfmHintsMenu", "Show Wkd/Cfm hints", true, true);
    AddItem(MainPopupMenu, "CountryNameMenu", "Show country name", true);
    AddItem(MainPopupMenu, "AutoChangeBandMenu", "Auto change bands spots", true);
    AddItem(MainPopupMenu, "InsertInfoFromSpotMenu", "Insert info from Spot to log", true);
    AddItem(MainPopupMenu, "ClearSplitFreqSpotMenu", "Clear split after spot click", true);
    AddItem(MainPopupMenu, "ResendSpotsViaTCIMenu", "Resend all spots via TCI");

    // The target was copied by PrepareDeleteTarget when the menu was opened; the handler does not
    // look at the grid's current row. The pause is released afterwards so the grid can follow its
    // data again.
    on("DeleteSpotMenu", [this] {
        if (FDeleteGrid == AlarmSpotsGrid) {
            FNorwick.DeleteFromAlarmSpots(DeleteSpot_Call, DeleteSpot_Freq, DeleteSpot_DateTimeSpot);
            SetStopScroll(AlarmSpotsGrid, false);
        } else {
            FNorwick.DeleteFromSpots(DeleteSpot_Call, DeleteSpot_Freq, DeleteSpot_DateTimeSpot);
            SetStopScroll(ClusterGrid, false);
        }
    });
    // The key is captured by value, as the handler runs long after the loop. The choice is written
    // first because ApplyBandButtonsVisibility reads the visible buttons back from the view file.
    for (const QString& key : ClusterBandKeys())
        connect(Item("ButtonVisibleMenu_" + key), &QAction::triggered, this, [this, key](bool checked) {
            if (TZrIniFile* view = ViewIni())
                view->WriteBool(kButtonsVisible, "ButtonVisibleMenu_" + key, checked);
            ApplyBandButtonsVisibility();
        });
    on("HideButtonsMenu", [this](bool checked) { SpotBandPanel->setVisible(!checked); });
    on("SpotterCollectorMenu", [] {
        if (ClusterHooks().SpotterCollector)
            ClusterHooks().SpotterCollector();
    });
    // OnlyColoredButton triggers this item when clicked, so the handler brings both to the same
    // state whichever was used. Setting the button's state does not emit clicked, so the two do
    // not call each other in a loop.
    on("ShowOnlyColoredSpotsMenu", [this](bool checked) {
        OnlyColoredButton->setChecked(checked);
        FNorwick.DoEvent(devRefresh);
    });
    // A grouped grid cannot be paused, so an existing pause is dropped before the rows are rebuilt
    // with group lines.
    on("GroupByBandMenu", [this](bool checked) {
        if (checked)
            SetStopScroll(ClusterGrid, false);
        SortAndFillSpotGrid(ClusterGrid, ClusterSortField, false);
    });
    // Time sorts by DateTimeOfGet, not by the DateTimeSpot column shown in the grid. The handlers
    // pass true, so choosing the field already in use reverses the direction.
    const std::pair<const char*, const char*> sortFields[] = {{"TimeSpotSortMenu", "DateTimeOfGet"},
                                                              {"DXCallSortMenu", "DXCall"},
                                                              {"FreqSortMenu", "Freq"},
                                                              {"SpotterCallSortMenu", "SpotterCall"},
                                                              {"InfoSortMenu", "Info"}};
    for (const auto& [name, field] : sortFields)
        on(name, [this, f = QString::fromLatin1(field)] { SortAndFillSpotGrid(ClusterGrid, f, true); });
    // The refill ends in SpotsOnMaps, which clears the maps and adds the spots again only if this
    // item is ticked; that handles switching on and off alike.
    on("ShowSpotsOnMapsMenu", [this] {
        SetStopScroll(ClusterGrid, false);
        SortAndFillSpotGrid(ClusterGrid, ClusterSortField, false);
    });
    // Affects drawing only, so the shared switch is set and both grids are repainted without
    // refilling them.
    on("HighlightSpotsOnFreqMenu", [this, refreshGrids](bool checked) {
        SpotDrawSwitches().HighlightSpotsOnFreq = checked;
        refreshGrids();
    });
    for (const char* name : {"SetupMenu", "SetupAlarmsMenu"})
        on(name, [] {
            if (ClusterHooks().ShowSetup)
                ClusterHooks().ShowSetup();
        });
    on("SetupNorwickMenu", [] {
        if (ClusterHooks().ShowNorwickSetup)
            ClusterHooks().ShowNorwickSetup();
    });
    on("SetFontMenu", [this] { SelectGridFont(*ClusterGrid); });
    on("SetColorMenu", [this] { SelectGridColor(*ClusterGrid); });
    // The cast relies on BuildPages having given the grid a TSpotGridDelegate; the colour is
    // chosen straight into that delegate.
    on("SetEvenRowColorMenu", [this] {
        SelectGridEvenRowColor(*ClusterGrid, static_cast<TSpotGridDelegate*>(ClusterGrid->itemDelegate())->EvenRowColor);
    });
    on("UseGridFontForSpotsMenu", [refreshGrids](bool checked) {
        SpotDrawSwitches().UseGridFontForSpots = checked;
        if (ClusterHooks().BandReviewFontChanged)
            ClusterHooks().BandReviewFontChanged();
        refreshGrids();
    });
    on("InfoWordWrapMenu", [this](bool checked) {
        ClusterGrid->setWordWrap(checked);
        AlarmSpotsGrid->setWordWrap(checked);
        ClusterGrid->resizeRowsToContents();
    });
    on("ShowVerticalScrollbarMenu", [this](bool checked) {
        ClusterGrid->setVerticalScrollBarPolicy(checked ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    });
    on("ShowHorizontalScrollbarMenu", [this](bool checked) {
        ClusterGrid->setHorizontalScrollBarPolicy(checked ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    });
    on("ClearSpotsTableMenu", [this] {
        FNorwick.ClearSpots();
        SetStopScroll(ClusterGrid, false);
    });
    // The same option is also in the telnet menu as StopDisplayDXSpotMenu. Each handler ticks the
    // other item with setChecked, which does not emit triggered, so they stay equal without
    // calling each other. Norwick is told the opposite value: ticked means do not show.
    on("StopDisplaySpotsMenu", [this](bool checked) {
        if (QAction* twin = Item("StopDisplayDXSpotMenu"))
            twin->setChecked(checked);
        FNorwick.SetShowSpotOnWindows(!checked);
    });
    on("HighlightCallMenu", [refreshGrids](bool checked) {
        SpotDrawSwitches().HighlightCallCellOnly = checked;
        refreshGrids();
    });
    // These options are written on the click; the other persisted ones wait until the form is
    // destroyed.
    for (const char* name : {"DoubleClickMenu", "InsertInfoFromSpotMenu", "ClearSplitFreqSpotMenu"})
        on(name, [this, n = QString::fromLatin1(name)] { WriteAtOnce(n); });
    // The address is asked for only when the option is switched on. Cancelling the input keeps the
    // stored address but leaves the option ticked. An empty address can be stored too;
    // GridMouseDown then opens the normal menu instead of a browser.
    on("RightClickMenu", [this](bool checked) {
        if (checked) {
            TZrIniFile* view = ViewIni();
            const QString current =
                view ? view->ReadString(kSection, "RightClickAddress", DefaultRightClickAddress()) : DefaultRightClickAddress();
            bool ok = false;
            const QString address =
                QInputDialog::getText(this, QStringLiteral("Input site address"), QStringLiteral("Address"),
                                      QLineEdit::Normal, current, &ok);
            if (ok && view)
                view->WriteString(kSection, "RightClickAddress", address);
        }
        WriteAtOnce(QStringLiteral("RightClickMenu"));
    });
    on("CountryNameMenu", refreshGrids);
    on("ResendSpotsViaTCIMenu", [this] { ResendSpotsViaTCI(); });
    // Looked up each time the menu opens, because the active radio or its type can have changed
    // since the last time.
    connect(MainPopupMenu, &QMenu::aboutToShow, this, [this] {
        const bool tci = Trx() && Trx()->Active().CATType == catTCI;
        Item("ResendSpotsViaTCIMenu")->setVisible(tci);
    });

    // The alarm grid.
    AlarmsPopupMenu = new QMenu(this);
    AlarmsPopupMenu->setObjectName(QStringLiteral("AlarmsPopupMenu"));
    AddItem(AlarmsPopupMenu, "DeleteAlarmSpotMenu", "Delete spot: ");
    AddItem(AlarmsPopupMenu, "DeleteNotAlarmedMenu", "Delete not alarmed spots");
    QMenu* alarmSetup = AlarmsPopupMenu->addMenu(QStringLiteral("Setup..."));
    AddItem(alarmSetup, "SetupAlarmColumnsMenu", "Setup columns");
    AddItem(alarmSetup, "SetupAlarms2Menu", "Setup for alarms");
    AddItem(alarmSetup, "SetAlarmFontMenu", "Set font for grid");
    AddItem(alarmSetup, "SetAlarmColorMenu", "Set color for grid");
    AddItem(AlarmsPopupMenu, "ClearAlarmsTableMenu", "Clear Alarms Table");
    AddItem(AlarmsPopupMenu, "GroupByBandAlarmsMenu", "Group by Band", true);
    on("DeleteAlarmSpotMenu", [this] {
        FNorwick.DeleteFromAlarmSpots(DeleteSpot_Call, DeleteSpot_Freq, DeleteSpot_DateTimeSpot);
        SetStopScroll(AlarmSpotsGrid, false);
    });
    // Removes spots whose alarm status is at or below cfsiNotNeed. Spots with bit 0x4000 in their
    // status go as well, but only while duplicates are to be hidden. That setting is read once,
    // before the pass over the spots.
    on("DeleteNotAlarmedMenu", [this] {
        TGlobalThreadSaveVariable* s = GlobalThreadSaveVariable();
        const bool hideDupes = s && s->HideDupeAlarmSpots();
        FNorwick.AlarmSpotsData.DeleteSpots([hideDupes](const TSpot* spot) {
            return (hideDupes && (spot->CountryStatus & 0x4000)) || GetSpotAlarmStatus(spot->CountryStatus) <= cfsiNotNeed;
        });
        FNorwick.DoEvent(devRefreshAlarmSpots);
    });
    on("SetupAlarms2Menu", [] {
        if (ClusterHooks().ShowSetup)
            ClusterHooks().ShowSetup();
    });
    on("ClearAlarmsTableMenu", [this] {
        FNorwick.ClearAlarmSpots();
        SetStopScroll(AlarmSpotsGrid, false);
    });
    on("GroupByBandAlarmsMenu", [this](bool checked) {
        if (checked)
            SetStopScroll(AlarmSpotsGrid, false);
        SortAndFillSpotGrid(AlarmSpotsGrid, AlarmSortField, false);
    });

    // The favourites grid.
    FavoriteSpotsPopupMenu = new QMenu(this);
    FavoriteSpotsPopupMenu->setObjectName(QStringLiteral("FavoriteSpotsPopupMenu"));
    AddItem(FavoriteSpotsPopupMenu, "DeleteFavoriteSpotMenu", "Delete spot");
    AddItem(FavoriteSpotsPopupMenu, "DeleteAllFavoriteSpotsMenu", "Delete All Spots");
    AddItem(FavoriteSpotsPopupMenu, "FavoriteSpotBandsModesFilterMenu", "Set filter", true);
    AddItem(FavoriteSpotsPopupMenu, "ClearFavoriteFilterMenu", "Clear filter");
    QMenu* favoriteSetup = FavoriteSpotsPopupMenu->addMenu(QStringLiteral("Setup..."));
    AddItem(favoriteSetup, "SetupFavoriteColumnsMenu", "Setup columns");
    AddItem(favoriteSetup, "SetFavoriteFontMenu", "Set font for grid");
    AddItem(favoriteSetup, "SetFavoriteColorMenu", "Set color for grid");
    // The grid counts rows from 0 and the table counts records from 1, so grid row 3 is record 4.
    // With no current row or an empty table nothing happens.
    on("DeleteFavoriteSpotMenu", [this] {
        const QModelIndex current = FavoriteSpotsGrid->currentIndex();
        Volga::TVolgaTable& t = FNorwick.FavoriteSpotsTable();
        if (current.isValid() && !t.IsEmpty()) {
            t.SetRecNo(current.row() + 1);
            t.Delete();
        }
    });
    on("DeleteAllFavoriteSpotsMenu", [this] { FNorwick.FavoriteSpotsTable().EmptyTable(); });
    connect(Item("FavoriteSpotBandsModesFilterMenu"), &QAction::triggered, this, [this] {
        // The tick follows the dialog's answer, not the click.
        Item("FavoriteSpotBandsModesFilterMenu")->setChecked(!Item("FavoriteSpotBandsModesFilterMenu")->isChecked());
        // Cancelling changes nothing: the tick was put back above and the stored filters are
        // untouched. On acceptance SetFavoriteFilterFromDialog sets the tick itself.
        if (BandFilterForm->exec() == QDialog::Accepted)
            SetFavoriteFilterFromDialog();
    });
    on("ClearFavoriteFilterMenu", [this] { ClearFavoriteFilter(); });
    // Holds the addresses of the grid members, not their values, because BuildPages creates the
    // grids only after this runs. The handlers read the pointers when an item is clicked.
    const std::pair<const char*, QTableView**> columnItems[] = {
        {"SetupColumnsMenu", &ClusterGrid}, {"SetupAlarmColumnsMenu", &AlarmSpotsGrid},
        {"SetupFavoriteColumnsMenu", &FavoriteSpotsGrid}};
    for (const auto& [name, grid] : columnItems)
        on(name, [this, grid = grid] {
            // The returned font height is kept per spot grid for AdjustRowHeights. The favourites
            // grid does not use that method, so its value is dropped.
            const int height = ShowGridSettingsForm(**grid, QString());
            if (*grid == ClusterGrid)
                FClusterGridFontHeight = height;
            else if (*grid == AlarmSpotsGrid)
                FAlarmSpotsGridFontHeight = height;
        });
    on("SetAlarmFontMenu", [this] { SelectGridFont(*AlarmSpotsGrid); });
    on("SetAlarmColorMenu", [this] { SelectGridColor(*AlarmSpotsGrid); });
    on("SetFavoriteFontMenu", [this] { SelectGridFont(*FavoriteSpotsGrid); });
    on("SetFavoriteColorMenu", [this] { SelectGridColor(*FavoriteSpotsGrid); });
    // Clearing is offered only while a filter is on, and the tick of the filter item is the record
    // of that.
    connect(FavoriteSpotsPopupMenu, &QMenu::aboutToShow, this, [this] {
        Item("ClearFavoriteFilterMenu")->setVisible(Item("FavoriteSpotBandsModesFilterMenu")->isChecked());
    });

    // The telnet, announce and messages panes.
    TelnetPopupMenu = new QMenu(this);
    TelnetPopupMenu->setObjectName(QStringLiteral("TelnetPopupMenu"));
    AnnouncePopupMenu = new QMenu(this);
    AnnouncePopupMenu->setObjectName(QStringLiteral("AnnouncePopupMenu"));
    MessagesPopupMenu = new QMenu(this);
    MessagesPopupMenu->setObjectName(QStringLiteral("MessagesPopupMenu"));
    AddItem(TelnetPopupMenu, "ConnectMenu", "Connect");
    AddItem(TelnetPopupMenu, "DisconnectMenu", "Disconnect");
    AddItem(TelnetPopupMenu, "SpotterCollectorTelnetMenu", "Spotter Collector");
    AddItem(TelnetPopupMenu, "SendSpotViaTelnetMenu", "Send spot via Telnet");
    AddItem(TelnetPopupMenu, "ShDx50Menu", "SH/DX/50");
    AddItem(TelnetPopupMenu, "ShDx100Menu", "SH/DX/100");
    // Builds the entries shared by the three pane menus. The suffix "", "2" or "3" keeps the
    // object names distinct for Item. The handlers act on FMenuPane, which ShowPaneMenu sets,
    // because one telnet menu serves three panes. The Setup submenu is returned so that the telnet
    // menu can add entries of its own.
    const auto paneItems = [this](QMenu* menu, const QString& suffix) {
        AddItem(menu, "CopyToClipboardMenu" + suffix, "Copy to clipboard");
        QMenu* copyTo = menu->addMenu(QStringLiteral("Copy to..."));
        AddItem(copyTo, "CopyToViaMenu" + suffix, "Via");
        AddItem(copyTo, "CopyToNameMenu" + suffix, "Name");
        AddItem(copyTo, "CopyToQTHMenu" + suffix, "QTH");
        connect(Item("CopyToClipboardMenu" + suffix), &QAction::triggered, this, [this] {
            if (FMenuPane)
                FMenuPane->CopyToClipboard();
        });
        const std::pair<const char*, int> fields[] = {{"CopyToViaMenu", 14}, {"CopyToNameMenu", 11}, {"CopyToQTHMenu", 12}};
        for (const auto& [name, field] : fields)
            connect(Item(QString::fromLatin1(name) + suffix), &QAction::triggered, this, [this, f = field] {
                if (!FMenuPane || !ClusterHooks().SetQSOEntryLogField)
                    return;
                QString text = FMenuPane->SelText();
                // Without a selection the word under the mouse is taken, at the point where the
                // menu was opened and not where the pointer is now.
                if (text.isEmpty()) {
                    const TCaretCoord c = FMenuPane->MouseToCursor(FMenuPoint.x(), FMenuPoint.y());
                    text = FMenuPane->WordAtXY(c.Char, c.Line, false);
                }
                ClusterHooks().SetQSOEntryLogField(f, text);
            });
        QMenu* paneSetup = menu->addMenu(QStringLiteral("Setup..."));
        AddItem(paneSetup, "SetFontPaneMenu" + suffix, "Set font");
        AddItem(paneSetup, "SetColorPaneMenu" + suffix, "Set color");
        connect(Item("SetFontPaneMenu" + suffix), &QAction::triggered, this, [this] {
            bool ok = false;
            if (!FMenuPane)
                return;
            const QFont f = QFontDialog::getFont(&ok, FMenuPane->Font(), this);
            if (ok)
                FMenuPane->SetFont(f);
        });
        connect(Item("SetColorPaneMenu" + suffix), &QAction::triggered, this, [this] {
            if (!FMenuPane)
                return;
            const QColor c = QColorDialog::getColor(FMenuPane->Color(), this);
            if (c.isValid())
                FMenuPane->SetColor(c);
        });
        return paneSetup;
    };
    QMenu* telnetSetup = paneItems(TelnetPopupMenu, QString());
    AddItem(telnetSetup, "SetupTelnetMenu", "Setup");
    AddItem(telnetSetup, "SetupNorwickTelnetMenu", "Setup Norwick");
    AddItem(telnetSetup, "SetupTelnetServerMenu", "Setup Telnet Server");
    AddItem(telnetSetup, "SetupScriptMenu", "Setup script");
    paneItems(AnnouncePopupMenu, QStringLiteral("2"));
    paneItems(MessagesPopupMenu, QStringLiteral("3"));
    AddItem(TelnetPopupMenu, "AnnounceColorMenu", "Announce color");
    AddItem(TelnetPopupMenu, "WWVColorMenu", "WWV color");
    AddItem(TelnetPopupMenu, "MessagesColorMenu", "Messages color");
    AddItem(AnnouncePopupMenu, "AnnounceColorMenu2", "Announce color");
    AddItem(MessagesPopupMenu, "MessagesColorMenu2", "Messages color");
    AddItem(TelnetPopupMenu, "WordWrapMenu", "Word wrap", true);
    AddItem(AnnouncePopupMenu, "WordWrapMenu2", "Word wrap", true, true);
    AddItem(MessagesPopupMenu, "WordWrapMenu3", "Word wrap", true, true);
    AddItem(TelnetPopupMenu, "HightlightDXCallsMenu", "Hightlight DX calls", true, true);
    AddItem(TelnetPopupMenu, "StopDisplayDXSpotMenu", "Stop display DX spot", true);
    AddItem(TelnetPopupMenu, "ShowSelfSpotsOnMapsMenu", "Show self spots on maps", true);
    AddItem(TelnetPopupMenu, "UseLocalSkimmerMenu", "Use this telnet with local skimmer", true);

    on("ConnectMenu", [this] { FNorwick.Connect(ActiveTelnetPage()); });
    on("DisconnectMenu", [this] { FNorwick.Disconnect(ActiveTelnetPage()); });
    on("SpotterCollectorTelnetMenu", [] {
        if (ClusterHooks().SpotterCollector)
            ClusterHooks().SpotterCollector();
    });
    // Page 2 gives id 82. Outside the telnet tabs the page is 0, and HotKeys refuses the resulting
    // 80.
    on("SendSpotViaTelnetMenu", [this] { HotKeys(80 + ActiveTelnetPage()); });
    on("ShDx50Menu", [this] { FNorwick.SendCommandToTelnet(QStringLiteral("SH/DX/50"), ActiveTelnetPage()); });
    on("ShDx100Menu", [this] { FNorwick.SendCommandToTelnet(QStringLiteral("SH/DX/100"), ActiveTelnetPage()); });
    on("SetupTelnetMenu", [] {
        if (ClusterHooks().ShowSetup)
            ClusterHooks().ShowSetup();
    });
    on("SetupNorwickTelnetMenu", [] {
        if (ClusterHooks().ShowNorwickSetup)
            ClusterHooks().ShowNorwickSetup();
    });
    on("SetupTelnetServerMenu", [this] { FNorwick.EditTelnetServers(1); });
    on("SetupScriptMenu", [this] { FNorwick.EditTelnetScripts(1); });
    // A member pointer selects which colour to change, so one function serves five menu items. The
    // three panes share TelnetColours and are therefore refilled together; RefreshTelnetText
    // refills the announce and messages panes as well. An invalid colour means the dialog was
    // cancelled.
    const auto lineColour = [this](TColor TTelnetColours::*member) {
        const QColor c = QColorDialog::getColor(ColorToQColor(TelnetColours.*member), this);
        if (!c.isValid())
            return;
        TelnetColours.*member = QColorToColor(c);
        for (int n = 1; n <= 3; ++n)
            RefreshTelnetText(n);
    };
    on("AnnounceColorMenu", [lineColour] { lineColour(&TTelnetColours::Announce); });
    on("AnnounceColorMenu2", [lineColour] { lineColour(&TTelnetColours::Announce); });
    on("WWVColorMenu", [lineColour] { lineColour(&TTelnetColours::WWV); });
    on("MessagesColorMenu", [lineColour] { lineColour(&TTelnetColours::Messages); });
    on("MessagesColorMenu2", [lineColour] { lineColour(&TTelnetColours::Messages); });
    for (const char* name : {"WordWrapMenu", "WordWrapMenu2", "WordWrapMenu3"})
        on(name, [this, n = QString::fromLatin1(name)] { PaneWordWrap(n); });
    on("HightlightDXCallsMenu", [this] {
        for (int n = 1; n <= 3; ++n)
            RefreshTelnetText(n);
    });
    on("StopDisplayDXSpotMenu", [this](bool checked) {
        Item("StopDisplaySpotsMenu")->setChecked(checked);
        FNorwick.SetShowSpotOnWindows(!checked);
    });
    // The flag belongs to the telnet page now in front, and page 0 means no telnet tab is showing.
    // The gathered self spots are cleared only when none of the three pages wants them any more;
    // until then the maps are just repainted.
    on("ShowSelfSpotsOnMapsMenu", [this](bool checked) {
        const int page = ActiveTelnetPage();
        if (page < 1)
            return;
        FNorwick.SpotSourceData[size_t(page)].FShowSelfSpotOnMap = checked;
        bool any = false;
        for (int n = 1; n <= 3; ++n)
            any = any || FNorwick.SpotSourceData[size_t(n)].FShowSelfSpotOnMap;
        if (!any && ClusterHooks().ClearWhoSpotMe)
            ClusterHooks().ClearWhoSpotMe();
        if (ClusterHooks().RepaintMaps)
            ClusterHooks().RepaintMaps();
    });
    on("UseLocalSkimmerMenu", [this](bool checked) { SetSkimmerMenu(ActiveTelnetPage(), checked); });
    // One menu serves three pages, so the ticks that differ by page are set for the current one
    // just before it opens. The skimmer flag is read from the machine setup file, where
    // SetSkimmerMenu stores it. The server and script entries appear on page 1 only, and their
    // handlers pass 1.
    connect(TelnetPopupMenu, &QMenu::aboutToShow, this, [this] {
        const int page = ActiveTelnetPage();
        if (page < 1)
            return;
        Item("ShowSelfSpotsOnMapsMenu")->setChecked(FNorwick.SpotSourceData[size_t(page)].FShowSelfSpotOnMap);
        const auto file = FNorwick.CreateMachineSetupFile();
        Item("UseLocalSkimmerMenu")
            ->setChecked(file->ReadBool(QStringLiteral("NorwickForm"),
                                        "Telnet" + TelnetIndexIniSuffix(TTelnetIndex(page)) + "_IsSkimmer", false));
        Item("SetupTelnetServerMenu")->setVisible(page == 1);
        Item("SetupScriptMenu")->setVisible(page == 1);
    });
}

void TClusterForm::SetSkimmerMenu(int page, bool on)
{
    // Switching off is stored at once, while switching on needs a Yes to the warning. The click
    // has already ticked the item, so any other answer has to untick it by hand. After storing, a
    // message asks the user to reconnect, as nothing here restarts the session.
    if (page < 1 || page > 3)
        return;
    const QString suffix = TelnetIndexIniSuffix(TTelnetIndex(page));
    // SaveAnyWay follows the write at once, because the file object lives only inside this
    // function.
    const auto write = [&](bool value) {
        const auto file = FNorwick.CreateMachineSetupFile();
        file->WriteBool(QStringLiteral("NorwickForm"), "Telnet" + suffix + "_IsSkimmer", value);
        file->SaveAnyWay();
    };
    if (!on) {
        write(false);
        return;
    }
    if (MSG(QStringLiteral("Use only with LOCAL server!\r\nNot use for telnet server!"), QStringLiteral("Warning!"),
            MB_YESNO | MB_ICONWARNING) == IDYES) {
        write(true);
        MSG("Reconnect telnet " + suffix + " manually!", QStringLiteral("Warning!"));
    } else if (QAction* item = Item("UseLocalSkimmerMenu")) {
        item->setChecked(false);
    }
}

QWidget* TClusterForm::BuildBandPanel(bool favorites)
{
    // Builds the buttons for both pages. Favourites buttons stand in one fixed row, 33 pixels
    // apart. Spot buttons are placed later by LayoutBandPanel, which can wrap them, and get the
    // event filter so that a right click deletes spots.
    auto* panel = new QWidget;
    panel->setObjectName(favorites ? QStringLiteral("FavoriteBandPanel") : QStringLiteral("SpotBandPanel"));
    auto& buttons = favorites ? FavoriteSpotButtons : SpotButtons;
    for (int i = 0; i < ClusterBandButtonCount; ++i) {
        const QString key = ClusterBandKeys()[i];
        auto* b = new QToolButton(panel);
        b->setObjectName((favorites ? QStringLiteral("FavoriteSpotButton_") : QStringLiteral("SpotButton_")) + key);
        b->setText(ClusterBandCaptions()[i]);
        // The key is kept as a property because the text is not a reliable mark: MarkBandButton
        // may change "All" to "All*".
        b->setProperty("BandKey", key);
        b->setCheckable(true);
        b->setFixedSize(favorites ? 33 : 36, 22);
        if (favorites)
            b->move(i * 33, 0);
        connect(b, &QToolButton::clicked, this, [this, key, favorites] { SpotButtonClick(key, favorites); });
        if (!favorites)
            b->installEventFilter(this);
        buttons[size_t(i)] = b;
    }
    panel->setMinimumHeight(22);
    // The favourites row does not wrap, so the panel must stay wide enough for the whole row. The
    // spot panel wraps instead and is watched for resizing.
    if (favorites)
        panel->setMinimumWidth(33 * ClusterBandButtonCount);
    else
        panel->installEventFilter(this);
    return panel;
}

void TClusterForm::LayoutBandPanel()
{
    // Places the shown buttons from left to right and starts a new row when one would cross the
    // panel's edge. In a panel of 100 with buttons of 36 by 22, two fit, the third would end at
    // 108 and moves to y 22; the height becomes 44 + 1.
    int x = 0, y = 0, height = 0;
    for (QToolButton* b : SpotButtons) {
        // isHidden is true only for buttons hidden on purpose. isVisible would be false for all of
        // them until the window is on screen, and the layout already runs from the constructor.
        if (b->isHidden())
            continue;
        // The test for x above 0 lets a button wider than the panel stay in its row, so no empty
        // row is left above it.
        if (x > 0 && x + b->width() > SpotBandPanel->width()) {
            x = 0;
            y += b->height();
        }
        b->move(x, y);
        x += b->width();
        height = y + b->height();
    }
    SpotBandPanel->setFixedHeight(std::max(height, 1) + 1);
}

TEditZr* TClusterForm::BuildPane(const QString& name, QWidget* parent)
{
    // Mouse events arrive at the viewport, so the filter goes there and not on the pane. Tracking
    // delivers moves without a pressed button, which the line hints need. The pane's own context
    // menu is off because eventFilter opens one through ShowPaneMenu.
    auto* pane = new TEditZr(parent, name);
    pane->SetReadOnly(true);
    pane->SetShowCaret(false);
    pane->viewport()->installEventFilter(this);
    pane->viewport()->setMouseTracking(true);
    pane->setContextMenuPolicy(Qt::NoContextMenu);
    return pane;
}

QWidget* TClusterForm::BuildTelnetPage(int n)
{
    // Pages are numbered from 1 to 3 while the arrays of edits, buttons and panes start at 0,
    // hence the n - 1 throughout.
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(new QLabel(QStringLiteral("Command:"), page));
    auto* edit = new QLineEdit(page);
    edit->setObjectName(pageName("TelnetCommandEdit", n));
    commandRow->addWidget(edit, 1);
    auto* send = new QPushButton(QStringLiteral("Send"), page);
    send->setObjectName(pageName("TelnetSendButton", n));
    commandRow->addWidget(send);
    layout->addLayout(commandRow);
    TelnetCommandEdit[size_t(n - 1)] = edit;
    connect(edit, &QLineEdit::returnPressed, this, [this, n] { SendCommandLine(n); });
    connect(send, &QPushButton::clicked, this, [this, n] { SendCommandLine(n); });

    auto* macros = new QWidget(page);
    macros->setObjectName(QStringLiteral("Telnet%1Panel").arg(n));
    auto* grid = new QGridLayout(macros);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int k = 1; k <= 12; ++k) {
        auto* b = new QPushButton(QStringLiteral("F%1").arg(k), macros);
        b->setObjectName(QStringLiteral("Button%1").arg(k) + pageSuffix(n));
        // The tag is the function key number. Together with the page ending in the object name it
        // tells Button1Click which macro to run.
        b->setProperty("Tag", k);
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this, [this, b] { Button1Click(b, GetModifierKeysState(false)); });
        // Two rows of six: F8 goes to row 1, column 1, both counted from 0.
        grid->addWidget(b, (k - 1) / 6, (k - 1) % 6);
        grid->setColumnStretch((k - 1) % 6, 1);
        MacroButtons[size_t(n - 1)][size_t(k - 1)] = b;
    }
    layout->addWidget(macros);

    TEditZr* pane = BuildPane(pageName("TelnetMemo", n), page);
    layout->addWidget(pane, 1);
    TelnetMemo[size_t(n - 1)] = pane;
    // The pane must exist before it is attached. From then on FTelnetPanes decides about pausing
    // and refilling it under the number n.
    ScrollTelnetButton[size_t(n - 1)] = FTelnetPanes->Attach(n, pane);
    return page;
}

void TClusterForm::BuildPages()
{
    // The order of the tabs carries meaning. ActiveTelnetPage and SetCaption compute with the tab
    // index, and the tags below are assigned by position, so a tab moved or inserted here needs
    // the page constants and the tags changed with it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl);

    // Each grid shows its model through a column model (titles, layouts).
    const auto makeGrid = [this](const QString& name, QAbstractItemModel* model,
                                 const std::vector<TSpotGridColumnDef>& columns) {
        return MakeSpotGrid(name, model, columns, this);
    };

    // Spots.
    auto* spots = new QWidget;
    spots->setObjectName(QStringLiteral("SpotsTabSheet"));
    auto* spotsLayout = new QVBoxLayout(spots);
    spotsLayout->setContentsMargins(0, 0, 0, 0);
    spotsLayout->setSpacing(0);
    SpotBandPanel = BuildBandPanel(false);
    spotsLayout->addWidget(SpotBandPanel);
    ClusterModel = new TSpotGridModel(ClusterGridColumns(), this);
    ClusterGrid = makeGrid(QStringLiteral("ClusterGrid"), ClusterModel, ClusterModel->ColumnDefs());
    // SetupColumns and painting go through the grid, but the even row colour is kept in this
    // delegate, where the colour menu reaches it by a cast.
    ClusterGrid->setItemDelegate(new TSpotGridDelegate(ClusterGrid));
    spotsLayout->addWidget(ClusterGrid, 1);
    auto* bar = new QHBoxLayout;
    SpotsStatusText = new QLabel(spots);
    SpotsStatusText->setObjectName(QStringLiteral("SpotsStatusText"));
    bar->addWidget(SpotsStatusText, 1);
    OnlyColoredButton = new QToolButton(spots);
    OnlyColoredButton->setObjectName(QStringLiteral("OnlyColoredButton"));
    OnlyColoredButton->setText(QStringLiteral("Only Colored"));
    OnlyColoredButton->setCheckable(true);
    OnlyColoredButton->setFixedWidth(100);
    connect(OnlyColoredButton, &QToolButton::clicked, this, [this] { Item("ShowOnlyColoredSpotsMenu")->trigger(); });
    bar->addWidget(OnlyColoredButton);
    spotsLayout->addLayout(bar);
    PageControl->addTab(spots, QStringLiteral("Spots"));

    // Alarms.
    auto* alarms = new QWidget;
    alarms->setObjectName(QStringLiteral("AlarmsTabSheet"));
    auto* alarmsLayout = new QVBoxLayout(alarms);
    alarmsLayout->setContentsMargins(0, 0, 0, 0);
    AlarmModel = new TSpotGridModel(AlarmGridColumns(), this);
    AlarmSpotsGrid = makeGrid(QStringLiteral("AlarmSpotsGrid"), AlarmModel, AlarmModel->ColumnDefs());
    AlarmSpotsGrid->setItemDelegate(new TSpotGridDelegate(AlarmSpotsGrid));
    alarmsLayout->addWidget(AlarmSpotsGrid, 1);
    AlarmsStatusText = new QLabel(alarms);
    AlarmsStatusText->setObjectName(QStringLiteral("AlarmsStatusText"));
    alarmsLayout->addWidget(AlarmsStatusText);
    PageControl->addTab(alarms, QStringLiteral("Alarms"));

    for (int n = 1; n <= 3; ++n) {
        QWidget* page = BuildTelnetPage(n);
        page->setObjectName(n == 1 ? QStringLiteral("TelnetTabSheet") : QStringLiteral("Telnet%1TabSheet").arg(n));
        PageControl->addTab(page, n == 1 ? QStringLiteral("Telnet") : QStringLiteral("Telnet %1").arg(n));
    }

    // Favourites.
    auto* favorites = new QWidget;
    favorites->setObjectName(QStringLiteral("FavoriteSpots"));
    auto* favoritesLayout = new QVBoxLayout(favorites);
    favoritesLayout->setContentsMargins(0, 0, 0, 0);
    FavoriteBandPanel = BuildBandPanel(true);
    favoritesLayout->addWidget(FavoriteBandPanel);
    FavoriteModel = new Volga::TVolgaTableModel(&FNorwick.FavoriteSpotsTable(), this);
    std::vector<TSpotGridColumnDef> favoriteColumns;
    const Volga::TVolgaTable& favoriteTable = FNorwick.FavoriteSpotsTable();
    // One column per table field, in field order. The title handler depends on that when it uses
    // the clicked column as a field number.
    for (int i = 0; i < favoriteTable.FieldCount(); ++i)
        favoriteColumns.push_back({favoriteTable.Fields(i)->FieldName, favoriteTable.Fields(i)->FieldName});
    FavoriteSpotsGrid = makeGrid(QStringLiteral("FavoriteSpotsGrid"), FavoriteModel, favoriteColumns);
    // Visible is a helper field in which FillFavoriteSpots records whether a row passes the
    // filter. It is hidden in the grid and also kept out of the list in the column setup, so the
    // user cannot switch it on.
    if (const int visible = fieldColumn(favoriteTable, QStringLiteral("Visible")); visible >= 0) {
        GridColumnModel(*FavoriteSpotsGrid).Columns()[size_t(visible)].Listed = false;
        FavoriteSpotsGrid->setColumnHidden(visible, true);
    }
    favoritesLayout->addWidget(FavoriteSpotsGrid, 1);
    PageControl->addTab(favorites, QStringLiteral("Favorite Spots"));

    auto* announce = new QWidget;
    announce->setObjectName(QStringLiteral("AnnounceTabSheet"));
    (new QVBoxLayout(announce))->addWidget(AnnounceMemo = BuildPane(QStringLiteral("AnnounceMemo"), announce));
    PageControl->addTab(announce, QStringLiteral("Announce"));
    auto* messages = new QWidget;
    messages->setObjectName(QStringLiteral("MessagesTabSheet"));
    (new QVBoxLayout(messages))->addWidget(MessagesMemo = BuildPane(QStringLiteral("MessagesMemo"), messages));
    PageControl->addTab(messages, QStringLiteral("Messages"));

    // One tag for each tab in the order added above. keyPressEvent passes it to Connect, so Alt+C
    // sends 1 to 3 from the telnet tabs and 4 from the spots tab.
    const int tags[] = {4, 4, 1, 2, 3, 0, -1, -1};
    for (int i = 0; i < PageControl->count(); ++i)
        PageControl->widget(i)->setProperty("Tag", tags[i]);
    // Connected only after the tabs are in place, because adding the first one already changes the
    // current index.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int page) { SetCaption(page); });

    // Makes a click on a column title sort by that column, with a second click on the same title
    // reversing the order. The visible spot time column is replaced by DateTimeOfGet, the field
    // used for sorting by time.
    const auto sortOnTitle = [this](QTableView* grid) {
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, grid](int column) {
            if (grid == FavoriteSpotsGrid) {
                FillFavoriteSpots(FNorwick.FavoriteSpotsTable().Fields(column)->FieldName, true);
                return;
            }
            TSpotGridModel* model = SpotModelOf(grid);
            QString field = model->ColumnDefs()[size_t(column)].Field;
            if (field == QLatin1String("DateTimeSpot"))
                field = QStringLiteral("DateTimeOfGet");
            SortAndFillSpotGrid(grid, field, true);
        });
    };
    sortOnTitle(ClusterGrid);
    sortOnTitle(AlarmSpotsGrid);
    sortOnTitle(FavoriteSpotsGrid);
    // Scrolling away from the end where new spots arrive pauses the grid, and scrolling back
    // releases it. Which end that is depends on the sort direction and ClusterTablePosition. The
    // "Filling" property keeps the scrolling done by SortAndFillSpotGrid from being taken for the
    // user's.
    for (QTableView* grid : {ClusterGrid, AlarmSpotsGrid})
        connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, grid] {
            if (grid->property("Filling").toBool())
                return;
            const bool asc = grid == ClusterGrid ? ClusterSortASC : AlarmSortASC;
            SetStopScroll(grid, IsSpotGridScrolledAway(*grid, asc, ClusterTablePosition));
        });
}

// --- Settings ---

void TClusterForm::RestoreSettings()
{
    // Reads the view file for layout and options, then the main file for the band and mode
    // filters. Ticking items by code does not run their handlers, so the second half applies the
    // options by hand to the draw switches, word wrap, panels and buttons. Without a view file the
    // defaults set in BuildMenus stay.
    TZrIniFile* view = ViewIni();
    if (view) {
        ClusterSortField = view->ReadString(kSection, "ClusterSortField", QString());
        ClusterSortASC = view->ReadBool(kSection, "ClusterSortASC", true);
        FavoriteSortField = view->ReadString(kSection, "FavoriteSortField", QString());
        FavoriteSortASC = view->ReadBool(kSection, "FavoriteSortASC", true);
        AlarmSortField = view->ReadString(kSection, "AlarmSortField", QString());
        AlarmSortASC = view->ReadBool(kSection, "AlarmSortASC", true);
        for (const auto& [name, fallback] : PersistedItems())
            if (QAction* a = Item(QString::fromLatin1(name)))
                a->setChecked(view->ReadBool(kSection, QString::fromLatin1(name) + "_Checked", fallback));
        PageControl->setCurrentIndex(view->ReadInteger(kSection, "PageControl.TabIndex", 0));
        TelnetColours.Announce = view->ReadInteger(kSection, "TelnetMemo_AnnounceColor", clGreen);
        TelnetColours.Messages = view->ReadInteger(kSection, "TelnetMemo_MessagesColor", clBlue);
        TelnetColours.WWV = view->ReadInteger(kSection, "TelnetMemo_WWVColor", clRed);
    }
    if (view)
        for (QTableView* grid : {ClusterGrid, AlarmSpotsGrid, FavoriteSpotsGrid})
            try {
                // A failure is caught for one grid at a time, so a layout that cannot be restored
                // is reported and the remaining grids still get theirs.
                const int height = RestoreColumns(*grid, *view, grid->objectName());
                if (grid == ClusterGrid)
                    FClusterGridFontHeight = height;
                else if (grid == AlarmSpotsGrid)
                    FAlarmSpotsGridFontHeight = height;
            } catch (const std::exception& e) {
                MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
            }
    if (TZrIniFile* main = MainIni()) {
        ClusterTablePosition = main->ReadInteger(kSetup, "SortSpot", 0);
        FSpotBandFilter = main->ReadString(kSetup, "SpotBandFilter", QString());
        FFavoriteSpotBandFilter = main->ReadString(kSetup, "FavoriteSpotBandFilter", QString());
        FFavoriteSpotModeFilter = main->ReadString(kSetup, "FavoriteSpotModeFilter", QString());
    }
    TSpotDrawSwitches& s = SpotDrawSwitches();
    s.HighlightCallCellOnly = Item("HighlightCallMenu")->isChecked();
    s.HighlightSpotsOnFreq = Item("HighlightSpotsOnFreqMenu")->isChecked();
    s.UseGridFontForSpots = Item("UseGridFontForSpotsMenu")->isChecked();
    OnlyColoredButton->setChecked(Item("ShowOnlyColoredSpotsMenu")->isChecked());
    ClusterGrid->setWordWrap(Item("InfoWordWrapMenu")->isChecked());
    AlarmSpotsGrid->setWordWrap(Item("InfoWordWrapMenu")->isChecked());
    for (const char* item : {"WordWrapMenu", "WordWrapMenu2", "WordWrapMenu3"})
        PaneWordWrap(QString::fromLatin1(item));
    SpotBandPanel->setVisible(!Item("HideButtonsMenu")->isChecked());
    ApplyBandButtonsVisibility();
    MarkBandButton(false, BandKeyForFilter(FSpotBandFilter));
    // A single band marks its own button. An empty key means the stored filter matches no single
    // button, and it is shown as "All*"; so is the full band list combined with a mode filter.
    const QString favoriteKey = BandKeyForFilter(FFavoriteSpotBandFilter);
    if (favoriteKey.isEmpty() || (favoriteKey == QLatin1String("All") && !FFavoriteSpotModeFilter.isEmpty()))
        MarkBandButton(true, QStringLiteral("All"), QStringLiteral("All*"));
    else
        MarkBandButton(true, favoriteKey);
    // Zero stands for no modifier key held, so the plain captions are shown.
    SetMacrosButtonCaption(0);
}

void TClusterForm::SaveViewSettings()
{
    // Called from the destructor, while the widgets still exist. The band and mode filters are
    // missing here because their setters write them to the main file on each change.
    TZrIniFile* view = ViewIni();
    if (!view)
        return;
    view->WriteString(kSection, "ClusterSortField", ClusterSortField);
    view->WriteBool(kSection, "ClusterSortASC", ClusterSortASC);
    view->WriteString(kSection, "FavoriteSortField", FavoriteSortField);
    view->WriteBool(kSection, "FavoriteSortASC", FavoriteSortASC);
    view->WriteString(kSection, "AlarmSortField", AlarmSortField);
    view->WriteBool(kSection, "AlarmSortASC", AlarmSortASC);
    // Uses the same list and the same "_Checked" ending as RestoreSettings; the two have to change
    // together.
    for (const auto& [name, fallback] : PersistedItems())
        if (QAction* a = Item(QString::fromLatin1(name)))
            view->WriteBool(kSection, QString::fromLatin1(name) + "_Checked", a->isChecked());
    view->WriteInteger(kSection, "PageControl.TabIndex", PageControl->currentIndex());
    for (QTableView* grid : {ClusterGrid, AlarmSpotsGrid, FavoriteSpotsGrid})
        SaveColumns(*grid, *view, grid->objectName());
    view->WriteInteger(kSection, "TelnetMemo_AnnounceColor", TelnetColours.Announce);
    view->WriteInteger(kSection, "TelnetMemo_MessagesColor", TelnetColours.Messages);
    view->WriteInteger(kSection, "TelnetMemo_WWVColor", TelnetColours.WWV);
}

void TClusterForm::WriteAtOnce(const QString& item)
{
    // The key must be built as in SaveViewSettings, or the value would not be found again at the
    // next start.
    if (TZrIniFile* view = ViewIni())
        view->WriteBool(kSection, item + "_Checked", Item(item)->isChecked());
}

void TClusterForm::PaneWordWrap(const QString& item)
{
    // WordWrapMenu wraps the three telnet panes together, while WordWrapMenu2 and WordWrapMenu3
    // each govern one pane, announcements and messages.
    const bool wrap = Item(item)->isChecked();
    if (item == QLatin1String("WordWrapMenu")) {
        for (TEditZr* pane : TelnetMemo)
            pane->SetWordWrap(wrap);
    } else {
        (item == QLatin1String("WordWrapMenu2") ? AnnounceMemo : MessagesMemo)->SetWordWrap(wrap);
    }
}

// Showing the window resumes the telnet panes, lays the band buttons out for the width the panel
// has now, and asks Norwick for fresh spots and alarms.
void TClusterForm::showEvent(QShowEvent* event)
{
    TCaptionPanelForm::showEvent(event);
    for (int n = 1; n <= 3; ++n)
        ContinueScroll(n);
    LayoutBandPanel();
    SetCaption(PageControl->currentIndex());
    FNorwick.DoEvent(devRefresh);
    FNorwick.DoEvent(devRefreshAlarmSpots);
}

// --- Band buttons and filters ---

void TClusterForm::ApplyBandButtonsVisibility()
{
    // The view file decides, and a button without an entry is shown. Without a view file every
    // button is shown, whatever was ticked before. The layout has to follow, because hidden
    // buttons leave no gap.
    const TZrIniFile* view = ViewIni();
    for (int i = 0; i < ClusterBandButtonCount; ++i) {
        const QString key = ClusterBandKeys()[i];
        const bool shown = !view || view->ReadBool(kButtonsVisible, "ButtonVisibleMenu_" + key, true);
        Item("ButtonVisibleMenu_" + key)->setChecked(shown);
        SpotButtons[size_t(i)]->setVisible(shown);
    }
    LayoutBandPanel();
}

void TClusterForm::MarkBandButton(bool favorites, const QString& key, const QString& allCaption)
{
    // Marks the button with the given key and unmarks the rest; an empty key leaves none marked.
    // The checked state is set on the whole row each time because Qt has already toggled the
    // clicked button, and a second click on the marked one would otherwise switch it off.
    auto& buttons = favorites ? FavoriteSpotButtons : SpotButtons;
    for (int i = 0; i < ClusterBandButtonCount; ++i) {
        QToolButton* b = buttons[size_t(i)];
        const bool marked = b->property("BandKey").toString() == key;
        b->setChecked(marked);
        QFont f = b->font();
        f.setBold(marked);
        b->setFont(f);
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, marked ? QColor(Qt::red) : palette().color(QPalette::WindowText));
        b->setPalette(p);
        // The first button is the one for all bands. Its caption is set on each call, so an "All*"
        // from an earlier filter disappears as soon as another button is marked.
        if (i == 0)
            b->setText(marked && !allCaption.isEmpty() ? allCaption : QStringLiteral("All"));
    }
}

void TClusterForm::SetSpotBandFilter(const QString& filter)
{
    // The member and the main file are changed together, so the filter outlives the window without
    // a separate save. The two setters for favourites work the same way, and none of them
    // refreshes a grid: the caller does that.
    FSpotBandFilter = filter;
    if (TZrIniFile* main = MainIni())
        main->WriteString(kSetup, "SpotBandFilter", filter);
}

void TClusterForm::SetFavoriteSpotBandFilter(const QString& filter)
{
    FFavoriteSpotBandFilter = filter;
    if (TZrIniFile* main = MainIni())
        main->WriteString(kSetup, "FavoriteSpotBandFilter", filter);
}

void TClusterForm::SetFavoriteSpotModeFilter(const QString& filter)
{
    FFavoriteSpotModeFilter = filter;
    if (TZrIniFile* main = MainIni())
        main->WriteString(kSetup, "FavoriteSpotModeFilter", filter);
}

// Does the whole job of a band button and is also called by code: by BandChangeProc for spots and
// by the two filter methods for favourites. It marks the button, stores the filter, refills the
// grid and renews the caption, which names the filter.
void TClusterForm::SpotButtonClick(const QString& key, bool favorites)
{
    if (!favorites) {
        // The pause is released first because a new filter replaces the rows the user was looking
        // at. The refresh below passes true for the same reason.
        SetStopScroll(ClusterGrid, false);
        MarkBandButton(false, key);
        SetSpotBandFilter(BandFilterForKey(key));
        RefreshSpotTable(true);
    } else {
        if (key == QLatin1String("All")) {
            // With the filter on, "All" means everything ticked in the dialog. The ticks are read
            // again, so returning from a single band brings back the full combination of bands and
            // modes.
            if (Item("FavoriteSpotBandsModesFilterMenu")->isChecked()) {
                QString bands, modes;
                FavoriteFiltersFromItems(BandFilterForm->CheckedItems(), bands, modes);
                SetFavoriteSpotBandFilter(bands);
                SetFavoriteSpotModeFilter(modes);
                MarkBandButton(true, key, QStringLiteral("All*"));
            } else {
                // Only the band filter is emptied here. The mode filter stays as it is, so
                // ClearFavoriteFilter empties that one itself before coming here.
                SetFavoriteSpotBandFilter(QString());
                MarkBandButton(true, key);
            }
        } else {
            MarkBandButton(true, key);
            // A band button replaces the band filter but leaves the mode filter in force, so one
            // band can be viewed within the chosen modes.
            SetFavoriteSpotBandFilter(BandFilterForKey(key));
        }
        FillFavoriteSpots(FavoriteSortField, false);
    }
    SetCaption(PageControl->currentIndex());
}

void TClusterForm::SpotButtonRightClick(const QString& key)
{
    // Deletes from Norwick's data and not just from the view: the key of a band removes the spots
    // of that band, "All" removes the lot.
    if (key == QLatin1String("All"))
        FNorwick.ClearSpots();
    else
        FNorwick.DeleteBandSpots(key);
}

void TClusterForm::SetFavoriteFilterFromDialog()
{
    // The tick comes first, because SpotButtonClick looks at it to choose between the dialog's
    // combination and no filter.
    Item("FavoriteSpotBandsModesFilterMenu")->setChecked(true);
    QString bands, modes;
    FavoriteFiltersFromItems(BandFilterForm->CheckedItems(), bands, modes);
    SetFavoriteSpotBandFilter(bands);
    SetFavoriteSpotModeFilter(modes);
    SpotButtonClick(QStringLiteral("All"), true);
}

void TClusterForm::ClearFavoriteFilter()
{
    // The tick has to go before SpotButtonClick runs; otherwise that call would load the dialog's
    // choices again and undo the clearing.
    Item("FavoriteSpotBandsModesFilterMenu")->setChecked(false);
    SetFavoriteSpotBandFilter(QString());
    SetFavoriteSpotModeFilter(QString());
    SpotButtonClick(QStringLiteral("All"), true);
}

void TClusterForm::BandChangeProc()
{
    // Acts only while the option is ticked and a radio exists. The result equals a click on the
    // band's button, so the filter is also written to the main file and a paused grid is released.
    if (!Item("AutoChangeBandMenu")->isChecked() || !Trx())
        return;
    const TTrxData& radio = Trx()->Active();
    SpotButtonClick(AutoChangeBandKey(radio.TrxFreqTx(), radio.TrxBandRx()), false);
}

void TClusterForm::SetCaption(int page)
{
    // The current filter or connection is added to the tab's text. A telnet page counts from 1 in
    // SpotSourceData, so the first telnet tab gives index 1. An empty host is taken as
    // disconnected; otherwise host and port are shown as "host:port".
    QString text = PageControl->tabText(page);
    if (page == pgSpots)
        text += BandFilterCaption(FSpotBandFilter);
    else if (page == pgFavorites)
        text += BandFilterCaption(FFavoriteSpotBandFilter);
    else if (page >= pgTelnet && page <= pgTelnet3) {
        const TSpotSourceData& source = FNorwick.SpotSourceData[size_t(page - pgTelnet + 1)];
        text += source.Host.isEmpty() ? QStringLiteral(" (Disconnected)")
                                      : " (" + source.Host + ":" + QString::number(source.Port) + ")";
    }
    if (TStatistic* statistic = CountryStatistic())
        text += statistic->DatePeriod.GetString();
    TCaptionPanelForm::SetCaption(text);
}

// --- Filling ---

void TClusterForm::RefreshSpotTable(bool resetStopScrollSpots)
{
    // A stopped display holds back every refresh, even a forced one. A paused grid holds back the
    // ordinary ones only. NewSpotsWaiting records that something was missed, so that SetStopScroll
    // can catch up on release.
    if (Item("StopDisplaySpotsMenu")->isChecked() || (FStopScrollSpots_All && !resetStopScrollSpots)) {
        NewSpotsWaiting = true;
        return;
    }
    SortAndFillSpotGrid(ClusterGrid, ClusterSortField, false);
    NewSpotsWaiting = false;
}

void TClusterForm::RefreshAlarmSpotTable(bool resetStopScrollSpots)
{
    // Returning this early also skips the deletion below, so a paused grid keeps the spots the
    // user is looking at.
    if (Item("StopDisplaySpotsMenu")->isChecked() || (!resetStopScrollSpots && FStopScrollSpots_Alarm))
        return;
    // Spots that no longer deserve an alarm go first.
    FNorwick.AlarmSpotsData.DeleteSpots([](const TSpot* spot) { return !IsSpotAlarmed(spot->CountryStatus); });
    SortAndFillSpotGrid(AlarmSpotsGrid, AlarmSortField, false);
}

// Takes the spots from Norwick through the working table, where they are filtered and sorted, into
// the model, and then restores row heights, sort marker, maps and scroll position. With
// changeSortOrder a repeated field reverses the direction, while an ordinary refresh passes false
// and leaves it alone. Both spot grids share the method, so each piece of state is chosen by grid
// at the top.
void TClusterForm::SortAndFillSpotGrid(QTableView* grid, const QString& sortField, bool changeSortOrder)
{
    const bool spots = grid == ClusterGrid;
    Volga::TVolgaTable& table = spots ? *FClusterTable : *FAlarmsTable;
    // A table in the middle of an edit or insert is left alone; filling it now would disturb the
    // open record.
    if (table.State() == Volga::TDataSetState::dsEdit || table.State() == Volga::TDataSetState::dsInsert)
        return;
    auto* model = spots ? ClusterModel : AlarmModel;
    QString& field = spots ? ClusterSortField : AlarmSortField;
    bool& ascending = spots ? ClusterSortASC : AlarmSortASC;
    const bool grouped = Item(spots ? "GroupByBandMenu" : "GroupByBandAlarmsMenu")->isChecked();
    const QString name = SpotSortFieldName(table, sortField);
    // Grouped grids keep their scroll position across a refill. It is stored under grid and field,
    // for instance "S:Freq", and set again near the end of the method.
    if (grouped)
        FGroupPositions[(spots ? "S:" : "A:") + name] = grid->verticalScrollBar()->value();

    TSpotTableFilter filter;
    filter.TimeLifeSpot = lifeTime(!spots);
    // The band filter and the coloured-only option apply to the spots grid; the alarm grid is
    // limited by age alone.
    if (spots) {
        filter.BandFilter = FSpotBandFilter;
        filter.ShowOnlyColoredSpots = Item("ShowOnlyColoredSpotsMenu")->isChecked();
    }
    const auto suffix = [this](uint8_t source) { return FNorwick.SpotSourceData[source].FSpotSuffix; };
    // Rows are added to an unsorted table and sorted once afterwards, instead of being put in
    // order one by one.
    UnsortSpotTable(table);
    (spots ? FNorwick.SpotsData : FNorwick.AlarmSpotsData).SpotsToTable(table, filter, suffix);
    // The stored field is normalised like the requested one, so two spellings of the same field
    // compare as equal. With Freq in use, a first click on DXCall selects it in the current
    // direction and a second click reverses it.
    const QString normalised = SpotSortFieldName(table, field);
    if (!changeSortOrder || name != normalised)
        field = name;
    else
        ascending = !ascending;
    SortSpotTable(table, field, ascending);
    // From here until the property is cleared, the scroll bar handler ignores changes, as
    // resetting and scrolling would otherwise pause the grid.
    grid->setProperty("Filling", true);
    // With the option on, the model gets a function that turns a prefix into a country name and
    // returns the prefix itself when no name is found. With it off the function is emptied, so one
    // from an earlier fill does not linger.
    model->CountryText = Item("CountryNameMenu")->isChecked() ? std::function<QString(const QString&)>(
                                                                    [](const QString& prefix) {
                                                                        TCountryData data;
                                                                        GetCountryDataByMainPrefix(prefix, data);
                                                                        return data.Country.isEmpty() ? prefix : data.Country;
                                                                    })
                                                              : nullptr;
    // The format is fetched once and kept in the function, so it is not asked for again for each
    // cell.
    if (ClusterHooks().LogTimeFormat)
        model->TimeText = [format = ClusterHooks().LogTimeFormat()](TDateTime t) { return TimeToStrByMask(format, t); };
    model->ResetFromTable(table, grouped);
    // Comes after the model is filled, because heights are set by row number.
    AdjustRowHeights(grid);
    // The reverse of the exchange made in the title handler: DateTimeOfGet is shown as a marker on
    // the DateTimeSpot column.
    SetSortMarker(*grid, field == QLatin1String("DateTimeOfGet") ? QStringLiteral("DateTimeSpot") : field, ascending,
                  false);
    if (spots) {
        SpotsOnMaps();
        // Keeps the "Sort by" menu in step when the sort came from a title click. "Freq" gives
        // "FreqSortMenu", and a field without an item of its own ticks the time entry. setChecked
        // does not run the handler, so there is no second fill.
        const QString item = field == QLatin1String("DXCall") || field == QLatin1String("Freq") ||
                                     field == QLatin1String("SpotterCall") || field == QLatin1String("Info")
                                 ? field + "SortMenu"
                                 : QStringLiteral("TimeSpotSortMenu");
        Item(item)->setChecked(true);
    }
    // A fresh fill ends the pause. If spots were marked as waiting this can fill once more from
    // inside, and that inner call finds the pause already gone and stops there.
    SetStopScroll(grid, false);
    if (grouped) {
        grid->scrollToTop();  // lays the rows out now
        grid->verticalScrollBar()->setValue(FGroupPositions[(spots ? "S:" : "A:") + name]);
    } else {
        ScrollSpotGridToEnd(*grid, ascending, ClusterTablePosition, false);
    }
    grid->setProperty("Filling", false);
}

void TClusterForm::FillFavoriteSpots(const QString& sortField, bool changeSortOrder)
{
    // Applies the filter in two steps: each record gets its Visible field set by the band and mode
    // filters, then the table itself is filtered on that field. Sorting is left to the table's
    // index. An inactive table is left untouched.
    Volga::TVolgaTable& t = FNorwick.FavoriteSpotsTable();
    if (!t.Active())
        return;
    // An unknown or empty field, such as one never stored, falls back to Call.
    const QString field = t.ExistField(sortField) ? sortField : QStringLiteral("Call");
    if (!changeSortOrder || field != FavoriteSortField)
        FavoriteSortField = field;
    else
        FavoriteSortASC = !FavoriteSortASC;
    // The old filter must be off during the loop, or rows hidden by it would be skipped and could
    // not become visible again.
    t.SetFiltered(false);
    for (t.First(); !t.Eof(); t.Next()) {
        const bool visible = FavoritePassesFilter(t.FieldByName("Band")->AsString(), t.FieldByName("Mode")->AsString(),
                                                  FFavoriteSpotBandFilter, FFavoriteSpotModeFilter);
        // A record is edited only when its value changes. The null test covers new rows, since
        // AddFavoriteSpot does not fill this field in.
        if (t.FieldByName("Visible")->IsNull() || t.FieldByName("Visible")->AsBoolean() != visible) {
            t.Edit();
            t.FieldByName("Visible")->SetAsBoolean(visible);
            t.Post();
        }
    }
    t.SetFilter(QStringLiteral("Visible = 1"));
    t.SetFiltered(true);
    Volga::TVolgaSortOptions options = Volga::TVolgaSortOption::vsoInsertInOrder;
    if (!FavoriteSortASC)
        options |= Volga::TVolgaSortOption::vsoDescendSort;
    t.SetSortOptions(options);
    t.SetIndexFieldNames(FavoriteSortField);
    SetSortMarker(*FavoriteSpotsGrid, FavoriteSortField, FavoriteSortASC, false);
    FavoriteSpotsGrid->scrollToTop();
}

// Adds a record and saves the table to disk at once, so a favourite does not depend on the window
// being closed properly. The frequency is given in hertz.
void TClusterForm::AddFavoriteSpot(const QString& call, uint64_t freqHz, const QString& mode, const QString& band)
{
    Volga::TVolgaTable& t = FNorwick.FavoriteSpotsTable();
    try {
        t.Append();
        t.FieldByName("Call")->SetAsString(call);
        t.FieldByName("Freq")->SetValue(QVariant(qint64(freqHz)));
        t.FieldByName("Mode")->SetAsString(mode);
        t.FieldByName("Band")->SetAsString(band);
        t.Post();
        t.SaveToFile(FNorwick.DataFolder() + QStringLiteral("DATA/FavoriteSpots.zr"));
    } catch (const std::exception& e) {
        // An error before Post leaves a half-filled record, which is cancelled. If saving fails
        // instead, the record is already posted and stays in the table; the message is shown in
        // both cases.
        if (t.State() == Volga::TDataSetState::dsInsert)
            t.Cancel();
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    // The new row shows at once when it passes the page's filter.
    FillFavoriteSpots(FavoriteSortField, false);
}

// Gives rows with a larger highlight font the extra height they need. It needs a spot model, so it
// is for the spots and alarm grids only, and runs after each fill.
void TClusterForm::AdjustRowHeights(QTableView* grid)
{
    // One look-up per status word: a full grid has few distinct ones.
    TSpotGridModel* model = SpotModelOf(grid);
    const int largest = grid == ClusterGrid ? FClusterGridFontHeight : FAlarmSpotsGridFontHeight;
    std::map<uint32_t, int> heights;
    QHeaderView* rows = grid->verticalHeader();
    for (int r = 0; r < model->rowCount(); ++r) {
        const TSpotGridRow* row = model->RowAt(r);
        // Group lines are not spots and have no status, so they keep the default height.
        if (row->Group)
            continue;
        auto it = heights.find(row->CountryStatus);
        if (it == heights.end())
            it = heights.emplace(row->CountryStatus,
                                 SpotRowHeight(row->CountryStatus, grid->font(), largest, SpotDrawSwitches())).first;
        // The difference between the highlight font and the grid font is added to the default
        // height: 20 by default, 18 against 14, gives 24. A result of 0 leaves the row as it is.
        if (it->second > 0)
            rows->resizeSection(r, rows->defaultSectionSize() + it->second - grid->fontMetrics().height());
    }
}

// --- Paused scrolling ---

void TClusterForm::SetStopScroll(QTableView* grid, bool value)
{
    // The one place where the pause of a spot grid changes, together with the red notice below it.
    // A grouped grid keeps its own scroll position and so refuses to pause: any request is turned
    // into a release.
    const bool spots = grid == ClusterGrid;
    if (Item(spots ? "GroupByBandMenu" : "GroupByBandAlarmsMenu")->isChecked())
        value = false;
    bool& current = spots ? FStopScrollSpots_All : FStopScrollSpots_Alarm;
    // This return also ends a recursion: a refill triggered below calls this method again with
    // false and finds nothing left to do.
    if (current == value)
        return;
    // Must be set before the refresh further down, because RefreshSpotTable holds back while the
    // pause flag is still on.
    current = value;
    QLabel* text = spots ? SpotsStatusText : AlarmsStatusText;
    if (value) {
        text->setText(QStringLiteral("*** Scrolling paused! ***"));
        text->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        return;
    }
    text->clear();
    // Catches up on what arrived during the pause. With nothing waiting the grid keeps its rows
    // and position.
    if (NewSpotsWaiting) {
        if (spots)
            RefreshSpotTable(false);
        else
            RefreshAlarmSpotTable(false);
    }
}

void TClusterForm::SetStopScrollSpots_All(bool value) { SetStopScroll(ClusterGrid, value); }
void TClusterForm::SetStopScrollSpots_Alarm(bool value) { SetStopScroll(AlarmSpotsGrid, value); }

// --- Radio, maps, TCI ---

void TClusterForm::GlobalCatProc()
{
    // Passes the radio's receive frequency and the allowed distance to the shared draw switches
    // and repaints, so highlighting follows the dial without a refill. Without a radio the last
    // frequency stays in use.
    TSpotDrawSwitches& s = SpotDrawSwitches();
    if (Trx())
        s.RxFreq = Trx()->Active().TrxFreqRx();
    if (TGlobalThreadSaveVariable* settings = GlobalThreadSaveVariable())
        s.FreqSpotDelta = settings->FreqSpotDelta();
    ClusterGrid->viewport()->update();
    AlarmSpotsGrid->viewport()->update();
    if (Item("ShowSpotsOnMapsMenu")->isChecked() && ClusterHooks().RepaintMaps)
        ClusterHooks().RepaintMaps();
}

void TClusterForm::SpotsOnMaps()
{
    // Clears first, then adds, then repaints. With the option off only the clearing has an effect,
    // so the maps end up empty. The spots come from the grid's model and therefore follow its band
    // filter; group lines are left out.
    const TClusterHooks& h = ClusterHooks();
    if (h.ClearSpotsOnMaps)
        h.ClearSpotsOnMaps();
    if (Item("ShowSpotsOnMapsMenu")->isChecked() && h.AddSpotOnMaps)
        for (const TSpotGridRow& r : ClusterModel->Rows())
            if (!r.Group)
                h.AddSpotOnMaps(r.DXCall, r.SpotterCall, r.DateTimeSpot, r.Freq);
    if (h.RepaintMaps)
        h.RepaintMaps();
}

void TClusterForm::ResendSpotsViaTCI()
{
    // Sends the spots shown in the grid to the active radio, provided the hooks are set and the
    // radio is to show spots. TciShowsSpots also fills in the colours used below.
    if (!Trx() || !NorwickHooks().TciShowsSpots || !NorwickHooks().TciSendSpot)
        return;
    const int radio = Trx()->ActiveNumber();
    TTciSpotColours colours;
    if (!NorwickHooks().TciShowsSpots(radio, colours))
        return;
    // The radio's list is emptied before the spots are sent again, so old ones do not remain
    // beside the new.
    NorwickHooks().TciSendSpot(radio, QStringLiteral("SPOT_CLEAR"));
    for (const TSpotGridRow& r : ClusterModel->Rows())
        if (!r.Group)
            NorwickHooks().TciSendSpot(
                radio, TciSpotArgument(r.DXCall, r.Mode, r.Freq, TciSpotColour(r.CountryStatus, colours), r.Info));
}

// --- Mouse on the grids ---

void TClusterForm::PrepareDeleteTarget(QTableView* grid)
{
    // Copies call, frequency and time instead of keeping a row number, so a refill while the menu
    // is open does not change what will be deleted. It reads the current row, which GridMouseDown
    // has to set beforehand.
    FDeleteGrid = grid;
    TSpotGridModel* model = SpotModelOf(grid);
    const TSpotGridRow* r = model->RowAt(grid->currentIndex().row());
    QAction* item = Item(grid == AlarmSpotsGrid ? "DeleteAlarmSpotMenu" : "DeleteSpotMenu");
    if (!r || r->Group) {
        DeleteSpot_Call.clear();
        item->setText(QStringLiteral("Delete spot: "));
        return;
    }
    DeleteSpot_Call = r->DXCall;
    DeleteSpot_Freq = r->Freq;
    DeleteSpot_DateTimeSpot = r->DateTimeSpot;
    // The frequency is stored in hertz and shown in kilohertz: 14025300 appears as "on 14025.3".
    item->setText("Delete spot: " + r->DXCall + " on " + QString::number(double(r->Freq) / 1000.0, 'f', 1));
}

// A left press may take a spot; a right press opens either the browser or the menu of the grid.
// Other buttons are ignored.
void TClusterForm::GridMouseDown(QTableView* grid, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                 const QPoint& pos, bool doubleClick)
{
    if (button == Qt::LeftButton) {
        // The item says "insert only", the parameter says "with tuning", hence the negation.
        SpotGridMouseDown(grid, button, modifiers, !Item("CallInsertOnlyMenu")->isChecked(),
                          Item("DoubleClickMenu")->isChecked(), doubleClick, pos);
        return;
    }
    if (button != Qt::RightButton)
        return;
    // The browser applies to the DXCall cell of a real spot. Any other cell, a group line or an
    // empty address falls through to the menu. The favourites grid is excluded because it has no
    // spot model to ask.
    if (Item("RightClickMenu")->isChecked() && grid != FavoriteSpotsGrid) {
        const QModelIndex index = grid->indexAt(pos);
        TSpotGridModel* model = SpotModelOf(grid);
        const TSpotGridRow* r = index.isValid() ? model->RowAt(index.row()) : nullptr;
        TZrIniFile* view = ViewIni();
        const QString address =
            view ? view->ReadString(kSection, "RightClickAddress", DefaultRightClickAddress()) : DefaultRightClickAddress();
        // The order of the tests matters: a row pointer that is not null shows that the index was
        // valid, so its column can be used afterwards.
        if (!address.isEmpty() && r && !r->Group && !r->DXCall.isEmpty() &&
            model->ColumnDefs()[size_t(index.column())].Field == QLatin1String("DXCall")) {
            const QString url = RightClickAddressFor(address, r->DXCall);
            if (ClusterHooks().OpenURL)
                ClusterHooks().OpenURL(url);
            else
                OpenURLInDefaultBrowser(url);
            return;
        }
    }
    // The row under the mouse becomes current first, because the delete entries work on the
    // current row. A click below the last row keeps the previous one as the target.
    const QModelIndex index = grid->indexAt(pos);
    if (index.isValid())
        grid->setCurrentIndex(index);
    QMenu* menu = grid == ClusterGrid ? MainPopupMenu : grid == AlarmSpotsGrid ? AlarmsPopupMenu : FavoriteSpotsPopupMenu;
    // The favourites delete handler reads the current row itself when it is clicked, so there is
    // nothing to prepare.
    if (grid != FavoriteSpotsGrid)
        PrepareDeleteTarget(grid);
    menu->popup(grid->viewport()->mapToGlobal(pos));
}

void TClusterForm::SpotGridMouseDown(QTableView* grid, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                     bool insertWithTuning, bool doubleClickMode, bool doubleClick, const QPoint& pos)
{
    // Ctrl and Alt held together make another button count like the left one. The free function of
    // the same name then judges the click and calls back: one function takes the spot, the other
    // releases the pause. The leading colons are needed, since the member would otherwise hide it.
    if (button != Qt::LeftButton && !((modifiers & Qt::ControlModifier) && (modifiers & Qt::AltModifier)))
        return;
    ::SpotGridMouseDown(
        FNorwick, grid, SpotModelOf(grid), modifiers, doubleClickMode, doubleClick, pos,
        [&](int row, int column) { TakeSpotFromGrid(grid, row, column, insertWithTuning, modifiers); },
        [this, grid] { SetStopScroll(grid, false); });
}

// Collects the spot from whichever source the grid has and then either stores it as a favourite or
// hands it to the log entry. Group lines are ignored. For the favourites grid info and band stay
// empty, and the field counts as Call whichever cell was clicked.
void TClusterForm::TakeSpotFromGrid(QTableView* grid, int row, int column, bool insertWithTuning,
                                    Qt::KeyboardModifiers modifiers)
{
    QString call, mode, info, band, field;
    uint64_t freq = 0;
    if (TSpotGridModel* model = SpotModelOf(grid)) {
        const TSpotGridRow* r = model->RowAt(row);
        if (!r || r->Group)
            return;
        call = r->DXCall;
        mode = r->Mode;
        info = r->Info;
        band = r->BandADIF;
        freq = r->Freq;
        field = model->ColumnDefs()[size_t(column)].Field;
    } else {
        const Volga::TVolgaTable& t = FNorwick.FavoriteSpotsTable();
        const auto value = [&](const char* name) {
            const int c = fieldColumn(t, QLatin1String(name));
            return c >= 0 ? grid->model()->index(row, c).data() : QVariant();
        };
        call = value("Call").toString();
        mode = value("Mode").toString();
        freq = value("Freq").toULongLong();
        field = QStringLiteral("Call");
    }
    // Ctrl turns the click into adding a favourite, with no insertion. On the favourites grid
    // itself it does nothing, which avoids storing a row twice.
    if (modifiers & Qt::ControlModifier) {
        if (grid != FavoriteSpotsGrid)
            AddFavoriteSpot(call, freq, mode, band);
        return;
    }
    // With insertion only, a click on the call leaves the radio where it is, while a click on
    // another cell such as Freq still tunes.
    const bool goToFreq = insertWithTuning || (field != QLatin1String("DXCall") && field != QLatin1String("Call"));
    if (ProgramServices().InsertSpot)
        ProgramServices().InsertSpot(call, info, freq, mode, goToFreq);
}

// --- Telnet pages ---

int TClusterForm::PageTag(int page) const
{
    // Returns -1 for a page that does not exist.
    QWidget* w = PageControl->widget(page);
    return w ? w->property("Tag").toInt() : -1;
}

int TClusterForm::ActiveTelnetPage() const
{
    // Gives 1 to 3 on a telnet tab and 0 elsewhere, so callers can use the result both as a page
    // number and as a yes or no.
    const int page = PageControl->currentIndex();
    return page >= pgTelnet && page <= pgTelnet3 ? page - pgTelnet + 1 : 0;
}

bool TClusterForm::HotKeys(int id)
{
    // The three accepted ids count as handled even when no hook is set; false is returned only for
    // ids outside the range.
    if (id < 81 || id > 83)
        return false;
    if (ProgramServices().MainHotKey)  // 81 to 83 open the send-spot window set to telnet 1 to 3
        ProgramServices().MainHotKey(this, id);
    return true;
}

void TClusterForm::SetMacrosButtonCaption(uint16_t modifiers)
{
    const TZrIniFile* ini = MainIni();
    if (!ini)
        return;
    // Macros are stored per page, key and modifier. The key name serves as the fallback caption,
    // so a button without a macro reads "F5", for example.
    for (int n = 1; n <= 3; ++n)
        for (int k = 1; k <= 12; ++k) {
            QPushButton* b = MacroButtons[size_t(n - 1)][size_t(k - 1)];
            const QString ident = QStringLiteral("F%1").arg(k);
            QString caption;
            ReadMacroCaption(*ini, TelnetMacroSection(n), ident, caption, ident, modifiers);
            b->setText(caption);
            const QColor colour = ReadMacroColor(*ini, TelnetMacroSection(n), ident, modifiers);
            // Starts from the button's present palette and replaces only colours that are valid,
            // so a macro without a colour leaves the one already there.
            QPalette p = b->palette();
            if (colour.isValid())
                p.setColor(QPalette::Button, colour);
            QFont font;
            QColor fontColour;
            ReadMacroFont(*ini, TelnetMacroSection(n), ident, font, modifiers, &fontColour);
            if (fontColour.isValid())
                p.setColor(QPalette::ButtonText, fontColour);
            b->setPalette(p);
            b->setFont(font);
        }
}

// Runs the macro of a button, for a mouse click as well as for the function keys. The page comes
// from the ending of the button's name and the key from its tag; the modifiers choose among the
// macros of that key.
void TClusterForm::Button1Click(QPushButton* button, uint16_t modifiers)
{
    const QString name = button->objectName();
    const int page = name.endsWith(QLatin1String("_2")) ? 2 : name.endsWith(QLatin1String("_3")) ? 3 : 1;
    const TZrIniFile* ini = MainIni();
    if (!ini)
        return;
    QStringList lines;
    ReadMacroTextToLines(*ini, TelnetMacroSection(page), QStringLiteral("F%1").arg(button->property("Tag").toInt()),
                         lines, modifiers);
    // Gathers what the placeholders in the macro may need. Without an active call or a radio those
    // values keep their defaults and the macro still runs.
    TMacroWords words;
    if (ActiveCall())
        words.Call = ActiveCall()->GetQSOEntryCall();
    if (Trx()) {
        const TTrxData& radio = Trx()->Active();
        words.TxHz = radio.TrxFreqTx();
        words.Mode = radio.TrxModeName();
        words.Band = radio.TrxBandTx();
    }
    // Words are replaced before the line is split, and the steps run in the order written. Text is
    // sent to the telnet page, while local steps are carried out here: CONNECT, DISCONNECT and
    // CLEAR. An unknown local step is skipped.
    for (const QString& line : lines)
        for (const TMacroStep& step : SplitMacroLine(ReplaceMacroWords(line, words))) {
            if (!step.Local)
                FNorwick.SendCommandToTelnet(step.Text, page);
            else if (step.Text == QLatin1String("CONNECT"))
                FNorwick.Connect(page);
            else if (step.Text == QLatin1String("DISCONNECT"))
                FNorwick.Disconnect(page);
            else if (step.Text == QLatin1String("CLEAR"))
                TelnetMemo[size_t(page - 1)]->ClearAll();
        }
}

void TClusterForm::SendCommandLine(int page)
{
    // Shared by the Send button and the Return key. The edit is emptied after the text has been
    // handed over, whether or not the page is connected.
    QLineEdit* edit = TelnetCommandEdit[size_t(page - 1)];
    FNorwick.SendCommandToTelnet(edit->text(), page);
    edit->clear();
}

bool TClusterForm::IsPanePaused(int n) const { return FTelnetPanes->Paused(n); }

void TClusterForm::RefreshTelnetText(int n)
{
    // A missing list leaves the pane as it is instead of emptying it.
    const auto refill = [this](TEditZr* pane, TThreadsafeStringList* list) {
        if (list)
            FTelnetPanes->Refill(*pane, list);
    };
    // A paused telnet pane is skipped so the lines being read do not move; ContinueScroll ends
    // that. The announce and messages panes have no such pause here and are refilled on each call,
    // also when n is outside 1 to 3.
    if (n >= 1 && n <= 3 && !FTelnetPanes->Paused(n))
        refill(TelnetMemo[size_t(n - 1)], FNorwick.TelnetList(n));
    refill(AnnounceMemo, &FNorwick.AnnounceText);
    refill(MessagesMemo, &FNorwick.MessagesText);
}

void TClusterForm::ContinueScroll(int n) { FTelnetPanes->Continue(n); }

// The free function of the same name reads the line and decides what to do with it; the function
// passed along is its way to store the spot as a favourite through this form.
void TClusterForm::TakeSpotFromTelnetLine(TEditZr& pane, Qt::KeyboardModifiers modifiers)
{
    ::TakeSpotFromTelnetLine(pane, modifiers, [this](const TSpot& spot) {
        AddFavoriteSpot(spot.GetDXCall(), spot.Freq, spot.GetMode(), spot.GetBandADIF());
    });
}

void TClusterForm::ShowPaneMenu(TEditZr* pane, QMenu* menu, const QPoint& globalPos)
{
    // The menu's handlers run after popup has returned, so the pane and the point are kept in
    // members. The point is converted to viewport coordinates because MouseToCursor is given it
    // later to find the word.
    FMenuPane = pane;
    FMenuPoint = pane->viewport()->mapFromGlobal(globalPos);
    menu->popup(globalPos);
}

void TClusterForm::GridMouseMove(QTableView* grid, const QPoint& pos)
{
    // Shows the hint that belongs to the cell under the mouse. The favourites grid has no spot
    // model and an empty grid no rows, so both end here.
    TSpotGridModel* model = SpotModelOf(grid);
    if (!model || model->rowCount() == 0)
        return;
    const QModelIndex index = grid->indexAt(pos);
    const TSpotGridRow* r = index.isValid() ? model->RowAt(index.row()) : nullptr;
    if (!r || r->Group) {
        closeHints();
        return;
    }
    const QString field = model->ColumnDefs()[size_t(index.column())].Field;
    const QRect cell = grid->visualRect(index);
    // Each branch closes the other kind of hint before it shows its own, so the two are not open
    // together. With hints switched off the call cell ends up in the last branch, which closes
    // both.
    if (field == QLatin1String("DXCall") && Item("ShowHintsMenu")->isChecked()) {
        if (ClusterHooks().CloseWkdCfmHint)
            ClusterHooks().CloseWkdCfmHint();
        ShowSpotCallHint(grid, grid->viewport()->mapToGlobal(cell.bottomRight()), hpRightBelow, r->DXCall, r->IOTA, r->Info,
                     model->FieldText(*r, QStringLiteral("DateTimeSpot")), r->SpotterCall, r->Freq, r->LoTWUser,
                     r->eQSLUser, r->HamlogUser);
    } else if ((field == QLatin1String("LoTWUser") || field == QLatin1String("eQSLUser") ||
                field == QLatin1String("HamlogUser")) &&
               Item("ShowWkdCfmHintsMenu")->isChecked()) {
        if (HintWindow())
            HideHintWindow();
        if (ClusterHooks().ShowWkdCfmHint)
            ClusterHooks().ShowWkdCfmHint(grid, r->DXCall, QRect(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size()));
    } else if (field == QLatin1String("Info") || field == QLatin1String("IOTA")) {
        if (ClusterHooks().CloseWkdCfmHint)
            ClusterHooks().CloseWkdCfmHint();
        // A leading asterisk is cut off before the look-up, so "*EU-005" is searched as "EU-005".
        // Without a reference an open hint is hidden, as it would belong to another cell.
        const QString iota = r->IOTA.startsWith(QLatin1Char('*')) ? r->IOTA.mid(1) : r->IOTA;
        if (!iota.isEmpty()) {
            ShowHintWindow(grid, grid->viewport()->mapToGlobal(cell.bottomRight()), IOTAHintText(iota), 0, hpRightBelow);
        } else if (HintWindow()) {
            HideHintWindow();
        }
    } else {
        closeHints();
    }
}

void TClusterForm::ShowTelnetLineHint(TEditZr& pane, const QPoint& pos, bool hintsOn)
{
    ::ShowTelnetLineHint(pane, pos, hintsOn);
}

// --- Keys and events ---

void TClusterForm::keyPressEvent(QKeyEvent* event)
{
    // Tries the window's own keys first, then offers the key to the main form, and passes on to
    // the base class only what neither has used.
    const int page = PageControl->currentIndex();
    const int telnet = ActiveTelnetPage();
    const bool alt = event->modifiers() & Qt::AltModifier;
    // The command edit has already sent the line through returnPressed. Stopping here keeps the
    // same Return from reaching the main form as well.
    if (event->key() == Qt::Key_Return && telnet && qobject_cast<QLineEdit*>(focusWidget()))
        return;
    // Connect is given the tag of the tab, not its index: the second telnet tab passes 2.
    // Disconnecting works on telnet tabs alone and uses the page number.
    if (alt && event->key() == Qt::Key_C && (page == pgSpots || telnet)) {
        FNorwick.Connect(PageTag(page));
        return;
    }
    if (alt && event->key() == Qt::Key_D && telnet) {
        FNorwick.Disconnect(telnet);
        return;
    }
    if (telnet && event->key() >= Qt::Key_F1 && event->key() <= Qt::Key_F12) {
        // The Qt codes of F1 to F12 follow one another, so subtracting F1 gives the position in
        // the array: F3 gives 2.
        Button1Click(MacroButtons[size_t(telnet - 1)][size_t(event->key() - Qt::Key_F1)],
                     ModifierBitsFrom(event->modifiers(), Qt::NoButton, false));
        return;
    }
    if (ClusterHooks().MainFormKeyDown && ClusterHooks().MainFormKeyDown(event->key(), event->modifiers()))
        return;
    TCaptionPanelForm::keyPressEvent(event);
}

bool TClusterForm::eventFilter(QObject* watched, QEvent* event)
{
    // Handles the mouse for grids, panes and buttons in one place. Returning true consumes the
    // event, while false lets the widget handle it as well.
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize && watched == SpotBandPanel) {
        LayoutBandPanel();
        return false;
    }
    // Moves are only observed, for the hints, and go on to the widget. The announce and messages
    // panes are not in the loop and show no line hints.
    if (type == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        for (QTableView* grid : {ClusterGrid, AlarmSpotsGrid})
            if (watched == grid->viewport())
                GridMouseMove(grid, pos);
        for (TEditZr* pane : TelnetMemo)
            if (watched == pane->viewport())
                ShowTelnetLineHint(*pane, pos, Item("ShowHintsMenu")->isChecked());
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return TCaptionPanelForm::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool doubleClick = type == QEvent::MouseButtonDblClick;
    if (auto* button = qobject_cast<QToolButton*>(watched)) {
        // The test of the name limits the right click to the buttons of the spots page. Their left
        // clicks pass through, so that Qt emits clicked for them.
        if (mouse->button() == Qt::RightButton && button->objectName().startsWith(QLatin1String("SpotButton_"))) {
            SpotButtonRightClick(button->property("BandKey").toString());
            return true;
        }
        return false;
    }
    if (auto* button = qobject_cast<QPushButton*>(watched)) {
        // A right click on a macro button opens the editor for that key and page. The captions are
        // read again afterwards, as the macro may have a new name, colour or font.
        if (mouse->button() == Qt::RightButton && button->property("Tag").toInt() > 0) {
            if (ClusterHooks().EditMacro) {
                const QString name = button->objectName();
                const int page = name.endsWith(QLatin1String("_2")) ? 2 : name.endsWith(QLatin1String("_3")) ? 3 : 1;
                ClusterHooks().EditMacro(this, TelnetMacroSection(page),
                                         QStringLiteral("F%1").arg(button->property("Tag").toInt()), button->font());
                SetMacrosButtonCaption(0);
            }
            return true;
        }
        return false;
    }
    for (QTableView* grid : {ClusterGrid, AlarmSpotsGrid, FavoriteSpotsGrid})
        if (watched == grid->viewport()) {
            GridMouseDown(grid, mouse->button(), mouse->modifiers(), mouse->position().toPoint(), doubleClick);
            // Left presses go on to the grid, which still has to select the cell. Right presses
            // are consumed, because the menu or browser has already been opened.
            return mouse->button() == Qt::RightButton;
        }
    for (TEditZr* pane : {TelnetMemo[0], TelnetMemo[1], TelnetMemo[2], AnnounceMemo, MessagesMemo})
        if (watched == pane->viewport()) {
            if (mouse->button() == Qt::RightButton) {
                QMenu* menu = pane == AnnounceMemo   ? AnnouncePopupMenu
                              : pane == MessagesMemo ? MessagesPopupMenu
                                                     : TelnetPopupMenu;
                ShowPaneMenu(pane, menu, mouse->globalPosition().toPoint());
                return true;
            }
            // Comparing the two values covers both modes: with the option off a single press takes
            // the spot, with it on only the double click does. Announcements and messages hold no
            // spots to take and are left out.
            if (mouse->button() == Qt::LeftButton && pane != AnnounceMemo && pane != MessagesMemo &&
                doubleClick == Item("DoubleClickMenu")->isChecked()) {
                // TakeSpotFromTelnetLine receives the pane but no position, so the caret has to be
                // moved to the clicked line first.
                const TCaretCoord c = pane->MouseToCursor(mouse->position().toPoint().x(), mouse->position().toPoint().y());
                pane->SetCaretXY(c);
                TakeSpotFromTelnetLine(*pane, mouse->modifiers());
                return true;
            }
            return false;
        }
    return TCaptionPanelForm::eventFilter(watched, event);
}
