/*
 * Lists decoded calls in a sortable table, filters out what the user hides, and replies to a row
 * by hand or automatically through the active WSJT link. AddDecode parses and rates one decode
 * and, if the filters let it pass, appends it to the model, which the grid shows through a column
 * proxy. EndDecode is meant to run after a batch of AddDecode calls, since it picks its reply from
 * the rows present at that moment. PrepareReply builds the packet and remembers its row, and
 * SendReply sends that packet once. The menu's check items hold the filter and automation
 * settings, looked up by object name and kept in the view settings.
 */
#include "JTActiveCalls.h"
#include "WSJTExtProg.h"
#include "log/CallStatus.h"
#include "qso/call/ActiveCall.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "digital/UseExtProgTestForm.h"
#include "controls/SaveRestoreFormUnit.h"
#include "qso/call/HintWindow.h"
#include "qso/dialogs/ValueInput.h"
#include "qso/grid/GridColumns.h"
#include "qso/grid/GridSettingsForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Font.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/Locator.h"
#include "Utils/station/Utils_TimeZone.h"
#include "AutoCallSetupForm.h"
#include "digital/ExtProgData.h"
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QShowEvent>
#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Holds the one registered form. A QPointer turns null by itself when the form is destroyed, for
// instance by its parent, so callers get null and not a dangling pointer.
QPointer<TJTActiveCallsForm>& formPointer()
{
    static QPointer<TJTActiveCallsForm> form;
    return form;
}

// Gives an empty call when there is no active call object, so it cannot tell a missing entry
// window from an empty one; EndDecode asks qsoEntryExists for that.
QString qsoEntryCall() { return ActiveCall() ? ActiveCall()->GetQSOEntryCall() : QString(); }
bool qsoEntryExists() { return ActiveCallOwner(TActiveCallOwnerKind::QSOEntry) != nullptr; }
}  // namespace

// --- Model -----------------------------------------------------------------------

TJTCallsModel::TJTCallsModel(QObject* parent) : TCellTableModel(parent)
{
    // The saved property "CallsTable.SortOrder" in CheckItemProperties refers to the model by this
    // name, so the two must change together.
    setObjectName(QStringLiteral("CallsTable"));
}

// A table has no child rows, so a valid parent answers 0, as Qt requires of table models.
int TJTCallsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FRows.size()); }
int TJTCallsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : jtcColumnCount; }

// Computes text and look from the row on each request and caches nothing, so a change of
// ShowCountryName or of the link shows up at the next repaint. An index past the last row gives an
// empty value.
QVariant TJTCallsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(FRows.size()))
        return {};
    const TJTCallRow& r = FRows[size_t(index.row())];
    const int column = index.column();
    // Without a hook the model uses the plain look: the remaining columns then read True or False
    // and no colours or fonts are supplied.
    const bool ownLook = UseOwnLook && UseOwnLook();
    if (role == Qt::DisplayRole) {
        switch (column) {
        case jtcCall: return r.Call;
        case jtcGrid: return r.Grid;
        case jtcDB: return FormatReport(QString::number(r.DB));
        // Seven significant digits hide binary rounding: 0.30000001 is shown as 0.3.
        case jtcDeltaTime: return QString::number(r.DeltaTime, 'g', 7);
        case jtcDeltaFreq: return r.DeltaFreq;
        case jtcMessage: return r.Message;
        case jtcModeStr: return r.ModeStr;
        // The row keeps the main prefix and the name is looked up only for display. A prefix that
        // the lookup does not find is shown as it stands, so the cell does not go blank.
        case jtcCountry: {
            if (!ShowCountryName)
                return r.Country;
            TCountryData d;
            GetCountryDataByMainPrefix(r.Country, d);
            return d.MainPref.isEmpty() ? r.Country : d.Country;
        }
        case jtcDistance: return r.Distance;
        default:
            if (ownLook)
                return JTCellLook(r, column).Blank ? QString() : QStringLiteral("+");
            return JTUserFlag(r, column) ? QStringLiteral("True") : QStringLiteral("False");
        }
    }
    // Colours and font come only with the own look; other roles, such as tool tips or alignment,
    // are left to the view's defaults.
    if (!ownLook || (role != Qt::ForegroundRole && role != Qt::BackgroundRole && role != Qt::FontRole))
        return {};
    const TJTCellLook look = JTCellLook(r, column);
    if (role == Qt::ForegroundRole)
        return look.FontColor.isValid() ? QVariant(look.FontColor) : QVariant();
    if (role == Qt::BackgroundRole)
        return look.Background.isValid() ? QVariant(look.Background) : QVariant();
    // No font is returned for a cell without a style, so the view keeps its own font there and
    // does not fall back to the application's default.
    if (!look.Bold && !look.Italic && !look.Underline)
        return {};
    QFont f;
    f.setBold(look.Bold);
    f.setItalic(look.Italic);
    f.setUnderline(look.Underline);
    return f;
}

QVariant TJTCallsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < jtcColumnCount)
        return JTColumnTitle(section);
    return {};
}

// Strict ordering of two rows by the sort field, with the call as tie-breaker. A field not listed
// here compares as equal, so the call alone decides. Descending reverses the tie-breaker too: with
// equal distances, A1AA comes before B1BB ascending and after it descending. Equal rows must give
// false both ways, or the standard sort and search would be undefined.
bool TJTCallsModel::Less(const TJTCallRow& a, const TJTCallRow& b) const
{
    auto cmp = [&](const TJTCallRow& x, const TJTCallRow& y) -> int {
        const QString& f = FSort.Field;
        auto three = [](auto p, auto q) { return p < q ? -1 : q < p ? 1 : 0; };
        if (f == QLatin1String("Grid")) return three(x.Grid, y.Grid);
        if (f == QLatin1String("DB")) return three(x.DB, y.DB);
        if (f == QLatin1String("DeltaTime")) return three(x.DeltaTime, y.DeltaTime);
        if (f == QLatin1String("DeltaFreq")) return three(x.DeltaFreq, y.DeltaFreq);
        if (f == QLatin1String("ModeStr")) return three(x.ModeStr, y.ModeStr);
        if (f == QLatin1String("LoTWUser")) return three(x.LoTWUser, y.LoTWUser);
        if (f == QLatin1String("eQSLUser")) return three(x.eQSLUser, y.eQSLUser);
        if (f == QLatin1String("HamlogUser")) return three(x.HamlogUser, y.HamlogUser);
        if (f == QLatin1String("Country")) return three(x.Country, y.Country);
        if (f == QLatin1String("Distance")) return three(x.Distance, y.Distance);
        return 0;
    };
    int c = cmp(a, b);
    if (c == 0)
        c = a.Call < b.Call ? -1 : b.Call < a.Call ? 1 : 0;
    return FSort.Descending ? c > 0 : c < 0;
}

// Inserts the row where the current order wants it, or at the end when no sort field is set. The
// binary search relies on the rows already being sorted, which SetSortOrder ensures. upper_bound
// places a row behind its equals: with distances 100, 200, 200 and 300, a new 200 from the same
// call goes to index 3, so repeated decodes stay in order of arrival.
void TJTCallsModel::Append(const TJTCallRow& row)
{
    int at = int(FRows.size());
    if (!FSort.Field.isEmpty())
        at = int(std::upper_bound(FRows.begin(), FRows.end(), row,
                                  [this](const TJTCallRow& a, const TJTCallRow& b) { return Less(a, b); }) -
                 FRows.begin());
    beginInsertRows(QModelIndex(), at, at);
    FRows.insert(FRows.begin() + at, row);
    endInsertRows();
}

// Sorts the present rows and stores the order that later Append calls follow. The sort is stable,
// so repeated decodes of one call with equal values keep their order.
void TJTCallsModel::SetSortOrder(const TJTSortOrder& order)
{
    FSort = order;
    if (FSort.Field.isEmpty())
        return;  // the rows keep their present order
    emit layoutAboutToBeChanged();
    std::stable_sort(FRows.begin(), FRows.end(), [this](const TJTCallRow& a, const TJTCallRow& b) { return Less(a, b); });
    emit layoutChanged();
}

void TJTCallsModel::Clear()
{
    // An empty table has to leave here: the range 0 to -1 would not be valid for beginRemoveRows.
    if (FRows.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(FRows.size()) - 1);
    FRows.clear();
    endRemoveRows();
}

// --- Window -------------------------------------------------------------------------

namespace {
// Section of the view settings that holds CountDecodes; the auto call setup has a section of its
// own.
const QString kJTSection = QStringLiteral("JTActiveCallsForm");
// Null when no settings hook is installed; code that reads or writes values directly must check
// for it.
TZrIniFile* jtViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }
// Pairs a menu item's object name with the continent code that Filters puts in HideContinents. The
// names must match those in BuildMenu, because Checked answers false for an unknown name and the
// filter would then have no effect.
const std::pair<const char*, const char*> kJTContinents[] = {
    {"EuHideCallsMenu", "EU"}, {"AsHideCallsMenu", "AS"}, {"NaHideCallsMenu", "NA"},
    {"SaHideCallsMenu", "SA"}, {"AfHideCallsMenu", "AF"}, {"OcHideCallsMenu", "OC"},
};
}  // namespace

// The order of the steps matters: the menu must exist before the saved state is restored, since
// BuildMenu fills the list of check items, and the columns must be in place before their fonts are
// measured. The form registers itself last, so JTActiveCallsForm does not hand it out half built.
TJTActiveCallsForm::TJTActiveCallsForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("JTActiveCallsForm"));
    setWindowTitle(QStringLiteral("Active calls for JT65/JT9/FT8... modes"));
    Model = new TJTCallsModel(this);
    // Asked anew for each cell, so the look follows a link that starts or stops without the model
    // being told.
    Model->UseOwnLook = [] { return ActiveWSJTLink() != nullptr; };
    Columns = new TGridColumnModel(this);
    Columns->setSourceModel(Model);
    std::vector<TGridColumnModel::TField> fields;
    for (int c = 0; c < jtcColumnCount; ++c)
        fields.push_back({JTColumnField(c), false});
    Columns->SetFields(fields);
    CallsGrid = new QTableView(this);
    CallsGrid->setObjectName(QStringLiteral("CallsGrid"));
    CallsGrid->setModel(Columns);
    CallsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    CallsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CallsGrid->verticalHeader()->hide();
    // Without tracking, move events would arrive only while a button is held, and the hints in
    // eventFilter would not follow the pointer.
    CallsGrid->setMouseTracking(true);
    CallsGrid->viewport()->installEventFilter(this);
    StatusBar = new QLabel(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setAlignment(Qt::AlignCenter);
    StatusBar->setStyleSheet(QStringLiteral("background: #FF2400; color: black; font-weight: bold;"));
    StatusBar->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CallsGrid);
    layout->addWidget(StatusBar);
    BuildMenu();
    setContextMenuPolicy(Qt::CustomContextMenu);
    CallsGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // Visibility of the items depends on the running link, so it is settled just before each
    // opening.
    connect(CallsGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenuPopup();
        PopupMenu->popup(CallsGrid->viewport()->mapToGlobal(pos));
    });
    // A double click with Shift is left out because Shift clicks already insert the spot through
    // RowClick.
    connect(CallsGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!(QApplication::keyboardModifiers() & Qt::ShiftModifier))
            PrepareReply(index.row(), true);
    });
    connect(CallsGrid, &QTableView::clicked, this,
            [this](const QModelIndex& index) { RowClick(index.row(), QApplication::keyboardModifiers()); });
    CallsGrid->horizontalHeader()->setSectionsClickable(true);
    connect(CallsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int logical) { TitleClick(logical); });

    // Saved menu states and sort order, position; then the column layout.
    SaveRestoreForm(this, jtViewIni(), srfCreate, {}, CheckItemProperties());
    // A damaged or unreadable column layout ends in a message and not in a failed constructor. The
    // built-in titles are set first and the saved layout is applied over them.
    try {
        AddColumnsToGrid(*CallsGrid, true);
        for (int c = 0; c < jtcColumnCount; ++c)
            Columns->Columns()[size_t(c)].Title = JTColumnTitle(c);
        Columns->ColumnsChanged();
        if (TZrIniFile* ini = jtViewIni())
            RestoreColumns(*CallsGrid, *ini, CallsGrid->objectName());
    } catch (const std::exception&) {
        MSG(QStringLiteral("GridRestore: Can not RestoreColumns"), QStringLiteral("Error!"));
    }
    // Setting a check state from code does not emit triggered, so the menu handler has not run for
    // a restored state and the model's flag is copied here.
    Model->ShowCountryName = Checked(QStringLiteral("CountryNameMenu"));
    TakeFontHeight();
    SetAutoCallMask();
    if (TZrIniFile* ini = jtViewIni())
        CountDecodes = ini->ReadInteger(kJTSection, QStringLiteral("CountDecodes"), 3, false);
    formPointer() = this;
}

// Settings are saved while the grid and the menu still exist, since child widgets are deleted only
// after this body. The registered pointer is cleared only if it names this form, so that another
// registered form is not lost.
TJTActiveCallsForm::~TJTActiveCallsForm()
{
    SaveViewSettings();
    SaveRestoreForm(this, jtViewIni(), srfDestroy, {}, {});
    HideHintWindow();
    SendPacket.clear();
    if (formPointer() == this)
        formPointer() = nullptr;
}

// Writes check states, sort order and column layout. Without settings it does nothing, and a
// failure to save the columns is reported and not passed on, which matters because the destructor
// calls it.
void TJTActiveCallsForm::SaveViewSettings()
{
    TZrIniFile* ini = jtViewIni();
    if (!ini)
        return;
    ini->SaveCompProp(this, CheckItemProperties());
    try {
        SaveColumns(*CallsGrid, *ini, CallsGrid->objectName());
    } catch (const std::exception&) {
        MSG(QStringLiteral("Can not SaveColumns"), QStringLiteral("Error!"));
    }
}

// Builds the list of saved properties, such as "ShowOnlyCQMenu.checked". The same list serves
// loading and saving, so an item added as checkable in BuildMenu is covered by both.
QStringList TJTActiveCallsForm::CheckItemProperties() const
{
    QStringList props;
    for (const QAction* a : FCheckItems)
        props << a->objectName() + QStringLiteral(".checked");
    props << QStringLiteral("CallsTable.SortOrder");
    return props;
}

// Object names given here are used by MenuItem, Filters and the saved settings. Renaming one drops
// its stored state and breaks the lookups; the captions can change freely.
void TJTActiveCallsForm::BuildMenu()
{
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto add = [this](QMenu* menu, const char* name, const char* caption, bool check) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        // Only items made checkable here join FCheckItems and are saved.
        if (check) {
            a->setCheckable(true);
            FCheckItems << a;
        }
        return a;
    };
    auto sub = [this](const char* name, const char* caption) {
        QMenu* m = PopupMenu->addMenu(QString::fromLatin1(caption));
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
        return m;
    };
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    connect(add(PopupMenu, "SetupColumnsMenu", "Setup columns", false), &QAction::triggered, this, [this] {
        TGridSettingsForm dialog(*CallsGrid, QString(), this);
        dialog.exec();
        TakeFontHeight();
    });
    // The rows are unchanged, as they hold the prefix in either case, so a repaint is enough.
    connect(add(PopupMenu, "CountryNameMenu", "Show country name", true), &QAction::triggered, this, [this](bool on) {
        Model->ShowCountryName = on;
        CallsGrid->viewport()->update();
    });
    PopupMenu->addSeparator();
    QMenu* wkd = sub("HideWkdCallsMenu", "Hide worked calls");
    add(wkd, "BandMode_HideWkdCallsMenu", "Call worked (Band/Mode)", true);
    add(wkd, "Band_HideWkdCallsMenu", "Call worked (Band)", true);
    add(wkd, "Worked_HideWkdCallsMenu", "Call worked", true);
    QMenu* from = sub("HideCallsMenu", "Hide calls from");
    add(from, "EuHideCallsMenu", "Europe", true);
    add(from, "AsHideCallsMenu", "Asia", true);
    add(from, "NaHideCallsMenu", "North America", true);
    add(from, "SaHideCallsMenu", "South America", true);
    add(from, "AfHideCallsMenu", "Africa", true);
    add(from, "OcHideCallsMenu", "Oceania", true);
    from->addSeparator();
    add(from, "HideCalls_NotForAlarmedCallsMenu", "Do not apply filters for Alarmed calls", true);
    add(from, "HideCalls_NotForColoredCallsMenu", "Do not apply filters for Colored calls", true);
    PopupMenu->addSeparator();
    add(PopupMenu, "ShowOnlyAlarmedCallsMenu", "Show only Alarmed calls", true);
    add(PopupMenu, "ShowOnlyColoredCallsMenu", "Show only Colored calls", true);
    add(PopupMenu, "ShowOnlyCQMenu", "Show only CQ/73/RR73/RRR", true);
    QMenu* users = sub("ShowOnlyUsersMenu", "Show only users of");
    add(users, "ShowLoTWUsersMenu", "LoTW", true);
    add(users, "ShoweQSLUsersMenu", "eQSL", true);
    add(users, "ShowHamlogUsersMenu", "Hamlog", true);
    users->addSeparator();
    add(users, "HideNotUsers_NotForAlarmedCallsMenu", "Do not apply filters for Alarmed calls", true);
    add(users, "HideNotUsers_NotForColoredCallsMenu", "Do not apply filters for Colored calls", true);
    PopupMenu->addSeparator();
    connect(add(PopupMenu, "SetupAutoCallMenu", "Setup auto call", false), &QAction::triggered, this, [this] {
        TAutoCallSetupForm dialog(this);
        dialog.exec();
    });
    // Switching in either direction drops the call being worked: the link is given an empty call
    // and FDoAutoCall is cleared, so the next EndDecode starts with a fresh choice.
    connect(add(PopupMenu, "UseAutoCallMenu", "Use auto call", true), &QAction::triggered, this, [this] {
        if (TExtProgData* link = ActiveExtProg())
            link->SetCall_QSOEntry(QString(), true);
        FDoAutoCall.clear();
    });
    add(PopupMenu, "UseAutoAnswerMenu", "Use auto answer", true);
    connect(add(PopupMenu, "CountDecodesMenu", "Set count of decodes", false), &QAction::triggered, this, [this] {
        double value = CountDecodes;
        if (InputFloatValue(QStringLiteral("Set count of decodes"), QStringLiteral("Set count of decodes"), 0, 1, 3, 1,
                            CountDecodes, CountDecodes, value) != QDialog::Accepted)
            return;
        // The count is not among the check item properties, so it is written at once and not left
        // to SaveViewSettings. A cancelled dialog has returned before this point.
        CountDecodes = int(value);
        if (TZrIniFile* ini = jtViewIni())
            ini->WriteInteger(kJTSection, QStringLiteral("CountDecodes"), CountDecodes);
    });
    PopupMenu->addSeparator();
    add(PopupMenu, "ShowHintsMenu", "Show hints", true);
    add(PopupMenu, "ShowWkdCfmHintsMenu", "Show Wkd/Cfm hints", true);
    QAction* test = add(PopupMenu, "ShowTestWindowMenu", "Show Test Window", false);
    // Made checkable only after add, which keeps it out of FCheckItems: its state is not saved.
    test->setCheckable(true);
    test->setVisible(false);
    connect(test, &QAction::triggered, this, [test] {
        if (UseExtProgTestForm()) {
            delete UseExtProgTestForm();
            test->setChecked(false);
        } else {
            CreateUseExtProgTestForm()->show();
            test->setChecked(true);
        }
    });
}

// The search is recursive, so items in submenus are found by name as well. An unknown name gives
// null.
QAction* TJTActiveCallsForm::MenuItem(const QString& name) const
{
    return PopupMenu ? PopupMenu->findChild<QAction*>(name) : nullptr;
}

bool TJTActiveCallsForm::Checked(const QString& name) const
{
    const QAction* a = MenuItem(name);
    return a && a->isChecked();
}

// Takes a snapshot of the menu for one decode. AddDecode asks for it each time, so a changed item
// acts on the next decode while rows already listed stay.
TJTViewFilters TJTActiveCallsForm::Filters() const
{
    TJTViewFilters f;
    f.HideWorked = Checked(QStringLiteral("Worked_HideWkdCallsMenu"));
    f.HideBand = Checked(QStringLiteral("Band_HideWkdCallsMenu"));
    f.HideBandMode = Checked(QStringLiteral("BandMode_HideWkdCallsMenu"));
    for (const auto& [item, continent] : kJTContinents)
        if (Checked(QString::fromLatin1(item)))
            f.HideContinents << QString::fromLatin1(continent);
    f.HideCallsNotForAlarmed = Checked(QStringLiteral("HideCalls_NotForAlarmedCallsMenu"));
    f.HideCallsNotForColored = Checked(QStringLiteral("HideCalls_NotForColoredCallsMenu"));
    f.OnlyAlarmed = Checked(QStringLiteral("ShowOnlyAlarmedCallsMenu"));
    f.OnlyColored = Checked(QStringLiteral("ShowOnlyColoredCallsMenu"));
    f.OnlyCQ = Checked(QStringLiteral("ShowOnlyCQMenu"));
    f.OnlyLoTW = Checked(QStringLiteral("ShowLoTWUsersMenu"));
    f.OnlyeQSL = Checked(QStringLiteral("ShoweQSLUsersMenu"));
    f.OnlyHamlog = Checked(QStringLiteral("ShowHamlogUsersMenu"));
    f.NotUsersNotForAlarmed = Checked(QStringLiteral("HideNotUsers_NotForAlarmedCallsMenu"));
    f.NotUsersNotForColored = Checked(QStringLiteral("HideNotUsers_NotForColoredCallsMenu"));
    return f;
}

// With no link all four items are hidden; with epWSJT the decode count is offered, and with
// another program the auto answer. Hiding leaves the check state alone, so Checked still reports
// it. The names must exist in the menu, as the results are used without a null test.
void TJTActiveCallsForm::PopupMenuPopup()
{
    const TWSJT_ExtProg* link = ActiveWSJTLink();
    const bool wsjt = link && link->ExtProgram() == epWSJT;
    const bool other = link && !wsjt;
    MenuItem(QStringLiteral("SetupAutoCallMenu"))->setVisible(link != nullptr);
    MenuItem(QStringLiteral("UseAutoCallMenu"))->setVisible(link != nullptr);
    MenuItem(QStringLiteral("CountDecodesMenu"))->setVisible(wsjt);
    MenuItem(QStringLiteral("UseAutoAnswerMenu"))->setVisible(other);
}

void TJTActiveCallsForm::TitleClick(int column)
{
    Model->SetSortOrder(JTSortOrderAfterTitleClick(Model->SortOrder(), column));
    const TJTSortOrder& order = Model->SortOrder();
    // The rows are already sorted here, so a failure to draw the marker is ignored.
    try {
        SetSortMarker(*CallsGrid, order.Field, !order.Descending, order.Field.isEmpty());
    } catch (const std::exception&) {
    }
}

// Ctrl replies to the row at once, and Shift passes its call to the hook that inserts a spot. Ctrl
// wins when both are held, and a plain click only selects.
void TJTActiveCallsForm::RowClick(int row, Qt::KeyboardModifiers modifiers)
{
    if (row < 0 || row >= int(Model->Rows().size()))
        return;
    if (modifiers & Qt::ControlModifier) {
        PrepareReply(row, true);
    } else if (modifiers & Qt::ShiftModifier) {
        if (const auto& insert = ExtProgHooks().InsertSpotAtRxFreq)
            insert(Model->Rows()[size_t(row)].Call);
    }
}

// Shows at most one of the two hints: each branch closes the other kind before opening its own,
// and a cell without a hint closes both. The row -1, sent by eventFilter for the empty area, also
// ends here.
void TJTActiveCallsForm::CellHint(int row, int column, const QPoint& globalPos)
{
    auto closeWkdCfm = [] {
        if (ExtProgHooks().CloseWkdCfmHint)
            ExtProgHooks().CloseWkdCfmHint();
    };
    if (row < 0 || row >= int(Model->Rows().size())) {
        HideHintWindow();
        closeWkdCfm();
        return;
    }
    const TJTCallRow& r = Model->Rows()[size_t(row)];
    if (column == jtcCall && Checked(QStringLiteral("ShowHintsMenu"))) {
        TCountryData d;
        GetCountryDataForCall(r.Call, TodayDayNumber(), d);
        TCountryHintExtras extras;
        extras.LoTWUser = r.LoTWUser;
        extras.EQSLUser = r.eQSLUser;
        extras.HamlogUser = r.HamlogUser;
        if (DataBaseModule)
            extras.Clubs = DataBaseModule->GetClubs(r.Call);
        closeWkdCfm();
        ShowCountryHint(CallsGrid, globalPos, d, 0, extras);
    } else if (IsJTUserColumn(column) && Checked(QStringLiteral("ShowWkdCfmHintsMenu")) && ExtProgHooks().ShowWkdCfmHint) {
        HideHintWindow();
        const QRect cell = CallsGrid->visualRect(Model->index(row, column));
        ExtProgHooks().ShowWkdCfmHint(CallsGrid, QRect(CallsGrid->viewport()->mapToGlobal(cell.topLeft()), cell.size()), r.Call);
    } else {
        HideHintWindow();
        closeWkdCfm();
    }
}

// Watches the viewport, because that is the widget that receives the grid's mouse events. The
// events are passed on afterwards, so selection and clicks keep working.
bool TJTActiveCallsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CallsGrid->viewport() && event->type() == QEvent::MouseMove) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex index = CallsGrid->indexAt(me->position().toPoint());
        CellHint(index.isValid() ? index.row() : -1, index.column(), me->globalPosition().toPoint());
    } else if (watched == CallsGrid->viewport() && event->type() == QEvent::Leave) {
        HideHintWindow();
        if (ExtProgHooks().CloseWkdCfmHint)
            ExtProgHooks().CloseWkdCfmHint();
    }
    return QWidget::eventFilter(watched, event);
}

void TJTActiveCallsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, jtViewIni());
    const TJTSortOrder& order = Model->SortOrder();
    try {
        SetSortMarker(*CallsGrid, order.Field, !order.Descending, order.Field.isEmpty());
    } catch (const std::exception&) {
    }
    if (const TWSJT_ExtProg* link = ActiveWSJTLink(); link && link->Activated())
        setWindowTitle(QStringLiteral("Activated!"));
    // EndDecode makes no automatic choice while this is true, so showing the window lets it choose
    // again.
    Transmitting = false;
}

// Sets one height for all rows from the tallest of the grid font, the columns' own fonts and the
// status font. With heights of 14, 18 and 16 the rows become 20 pixels high, 2 of them as margin.
// FCallsGridFontHeight stays 0 when no column has its own font.
void TJTActiveCallsForm::TakeFontHeight()
{
    int height = QFontMetrics(CallsGrid->font()).height();
    FCallsGridFontHeight = 0;
    for (const TGridColumn& c : Columns->Columns())
        if (c.OwnFont)
            FCallsGridFontHeight = std::max(FCallsGridFontHeight, QFontMetrics(c.Font).height());
    height = std::max({height, FCallsGridFontHeight, QFontMetrics(DefaultStatusFont().ToQFont()).height()});
    CallsGrid->verticalHeader()->setDefaultSectionSize(height + 2);
}

// Besides showing or hiding the status bar, the flag decides whether RepeatReply may send again.
void TJTActiveCallsForm::SetTxEnabled(bool value)
{
    FTxEnabled = value;
    StatusBar->setVisible(value);
}

void TJTActiveCallsForm::SetStatusText(const QString& text)
{
    StatusBar->setText(text);
    StatusBar->show();
}

// Setting the same call again keeps its try count; a different one starts at 1, so tries for one
// station are not charged to the next.
void TJTActiveCallsForm::SetDoAutoCall(const QString& call)
{
    if (call == FDoAutoCall)
        return;
    FDoAutoCall = call;
    FAutoCallTryCount = 1;
}

// Reads the auto call setup into the mask, the two call lists and the try limit. Without settings
// each condition takes its default and the lists are empty. Empty parts are skipped, so
// "A1AA;;B1BB;" gives two calls.
void TJTActiveCallsForm::SetAutoCallMask()
{
    AutoCallMask = 0;
    const TZrIniFile* ini = jtViewIni();
    const QString section = QStringLiteral("AutoCallSetup");
    for (const TAutoCallCondition& c : AutoCallConditions())
        if (ini ? ini->ReadBool(section, QString::fromLatin1(c.Key), c.Default) : c.Default)
            AutoCallMask |= c.Bit;
    const QString calls = ini ? ini->ReadString(section, QStringLiteral("Calls"), QString()) : QString();
    const QString hide = ini ? ini->ReadString(section, QStringLiteral("HideCalls"), QString()) : QString();
    AutoCalls = calls.split(u';', Qt::SkipEmptyParts);
    AutoHideCalls = hide.split(u';', Qt::SkipEmptyParts);
    const bool tryCall = ini && ini->ReadBool(section, QStringLiteral("TryCall"), false);
    // Zero means no follow-up: EndDecode then neither repeats nor gives up a call by count.
    AutoCallTryCount = tryCall ? ini->ReadInteger(section, QStringLiteral("TryCallCount"), 1, false) : 0;
}

// Works in the order parse, rate, filter, complete. Decodes dropped on the way cost no distance
// calculation and, more important, play no alarm sound.
void TJTActiveCallsForm::AddDecode(const TJTCallRow& decoded, const QString& myCall, const QString& selectedDXCall,
                                   const QString& linkMode, uint64_t linkFreqHz)
{
    const TJTMessageParse p = ParseJTMessage(decoded.Message, myCall);
    TJTCallRow row = decoded;
    row.Call = p.Call;
    row.Grid = p.Grid;
    row.IsCQ = p.IsCQ;
    row.IsMyCall = p.IsMyCall;
    row.IsSelectedDXCall = !p.Call.isEmpty() && p.Call == selectedDXCall;
    row.ModeStr = linkMode;
    // Two marker bits stand for decodes without a country status: 0x10000000 when the message
    // holds no call, 0x20000000 when the mode is unknown or the parsed call is the word TNX. Both
    // kinds are dropped below. The band lookup gets megahertz, so 14074000 Hz becomes 14.074.
    if (p.Call.isEmpty())
        row.CountryStatus = 0x10000000u;
    else if (!linkMode.isEmpty() && p.Call != QLatin1String("TNX"))
        row.CountryStatus = GetCallCountryStatus(p.Call, GetADIFBandFromFreq(double(linkFreqHz) / 1e6), linkMode);
    else
        row.CountryStatus = 0x20000000u;
    if (row.CountryStatus & (0x20000000u | 0x10000000u))
        return;
    if (InHideCallsList(row.Call, AutoHideCalls))
        return;
    // Must come before JTDecodeListed, which receives the row and the filters for LoTW, eQSL and
    // Hamlog users.
    if (DataBaseModule)
        DataBaseModule->IsUserOf(row.Call, row.LoTWUser, row.eQSLUser, row.HamlogUser);
    TCountryData country;
    GetCountryDataForCall(row.Call, TodayDayNumber(), country);
    const bool alarmed = GetSpotAlarmStatus(row.CountryStatus) >= cfsiNewCall;
    const bool coloured = HasHighlightedNeedStatus(row.CountryStatus);
    if (!JTDecodeListed(row, country.Continent, alarmed, coloured, Filters()))
        return;
    PlayAlarmSoundForStatus(row.CountryStatus, 1);
    row.Country = country.MainPref;
    const TCoordinate& home = MyData().HomeCoordinate;
    row.Distance = int32_t(std::lround(GetDistanceToLocator(row.Grid, country.Lat, country.Lon, home.Lat, home.Lon)));
    Model->Append(row);
}

// Builds the reply from the decode's own values, using the stored bytes of mode and message and
// not the displayed text. With send false the packet waits in SendPacket, which lets EndDecode
// record the call before sending. Without a link or with a row out of range, the earlier packet
// and row stay as they were.
void TJTActiveCallsForm::PrepareReply(int row, bool send)
{
    TWSJT_ExtProg* link = ActiveWSJTLink();
    if (!link || row < 0 || row >= int(Model->Rows().size()))
        return;
    const TJTCallRow& r = Model->Rows()[size_t(row)];
    TWSJTReplyData d;
    d.Time = r.TimeMessage;
    d.snr = r.DB;
    d.Delta_time = r.DeltaTime;
    d.Delta_frequency = r.DeltaFreq;
    d.Mode = r.TxModeBytes;
    d.Message = r.MessageBytes;
    d.Low_confidence = r.LowConfidence;
    SendPacket = BuildWSJTReply(link->Id, d);
    FReplyRow = row;
    if (send)
        SendReply();
}

void TJTActiveCallsForm::SendReply()
{
    TWSJT_ExtProg* link = ActiveWSJTLink();
    if (!link || SendPacket.isEmpty())
        return;
    // The range is tested again because the table may have been cleared since PrepareReply; the
    // packet itself does not need the row.
    if (FReplyRow >= 0 && FReplyRow < int(Model->Rows().size()))
        link->SetCall_QSOEntry(Model->Rows()[size_t(FReplyRow)].Call, true);
    link->SendToPeer(SendPacket);
    // Emptied after sending, so a second call without a new PrepareReply sends nothing.
    SendPacket.clear();
}

// The auto call ends even without a link; halting the transmission needs one.
void TJTActiveCallsForm::StopAutoCall()
{
    if (TWSJT_ExtProg* link = ActiveWSJTLink()) {
        link->SetCall_QSOEntry(QString(), true);
        link->HaltTx();
    }
    FDoAutoCall.clear();
}

// Does nothing while transmission is enabled, yet EndDecode still adjusts the try count in that
// case.
void TJTActiveCallsForm::RepeatReply()
{
    if (!FTxEnabled)
        PrepareReply(FReplyRow, true);
}

// Runs three steps in order: follow up the current auto call, then try an auto answer, then choose
// a new auto call. Both later steps need FDoAutoCall to be empty, so a call given up in the first
// step can be replaced in the same pass. An auto answer rules out a new auto call. Painting is off
// meanwhile, so an early return added here would leave the grid frozen.
void TJTActiveCallsForm::EndDecode()
{
    CallsGrid->setUpdatesEnabled(false);
    const std::vector<TJTCallRow>& rows = Model->Rows();
    const bool useAutoCall = Checked(QStringLiteral("UseAutoCallMenu"));
    if (useAutoCall && !FDoAutoCall.isEmpty() && AutoCallTryCount > 0) {
        const TAutoCallFollowUpResult f = AutoCallFollowUp(rows, FDoAutoCall, FAutoCallTryCount, AutoCallTryCount);
        // Has to precede the switch, because RepeatReply answers the row stored in FReplyRow.
        if (f.Row >= 0)
            FReplyRow = f.Row;
        switch (f.Action) {
        case TAutoCallFollowUp::GiveUp: StopAutoCall(); break;
        case TAutoCallFollowUp::Repeat: RepeatReply(); ++FAutoCallTryCount; break;
        case TAutoCallFollowUp::RepeatAndReset: RepeatReply(); FAutoCallTryCount = 1; break;
        case TAutoCallFollowUp::Nothing: break;
        }
    }
    DoAutoAnswer = false;
    const QString entryCall = qsoEntryCall();
    if (FDoAutoCall.isEmpty() && Checked(QStringLiteral("UseAutoAnswerMenu")) && !Transmitting) {
        // Row 0 is a valid answer; only a negative result means that nothing was chosen.
        if (const int answer = ChooseAutoAnswer(rows, entryCall, qsoEntryExists()); answer >= 0) {
            PrepareReply(answer, true);
            DoAutoAnswer = true;
            AddTestLine(QStringLiteral("DoAutoAnswer"), Qt::blue, Qt::white);
        }
    }
    if (FDoAutoCall.isEmpty() && !DoAutoAnswer && useAutoCall && !Transmitting) {
        TAutoCallChoice choice;
        choice.Mask = AutoCallMask;
        choice.Calls = AutoCalls;
        choice.EntryCall = entryCall;
        choice.EntryExists = qsoEntryExists();
        choice.HideBandWorked = Checked(QStringLiteral("Band_HideWkdCallsMenu"));
        choice.HideWorked = Checked(QStringLiteral("Worked_HideWkdCallsMenu"));
        const int chosen = ChooseAutoCall(rows, choice);
        if (chosen >= 0) {
            // The packet is built first and sent last, so the call is already recorded, with its
            // count at 1, when SendReply runs.
            PrepareReply(chosen, false);
            SetDoAutoCall(rows[size_t(chosen)].Call);
            SendReply();
            AddTestLine(QStringLiteral("DoAutoCall"), Qt::blue, Qt::white);
        }
    }
    CallsGrid->setUpdatesEnabled(true);
}

TJTActiveCallsForm* JTActiveCallsForm() { return formPointer().data(); }

// The constructor registers the form, so the result of new need not be stored. If a form exists,
// it is returned and the given parent is ignored.
TJTActiveCallsForm* CreateJTActiveCallsForm(QWidget* parent)
{
    if (!formPointer())
        new TJTActiveCallsForm(parent);
    return formPointer().data();
}
