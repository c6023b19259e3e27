/*
 * Counts the QSOs of the current log by band and mode and shows them in a table with row totals
 * and a footer of column sums. A refresh reads the chosen bands, modes and dates, has the counts
 * run, passes them to a builder that touches no widgets, and then rebuilds the grid from the
 * result. The menu entries that change what is counted or how a cell reads lead back to that
 * refresh, while the column width entry just lays the columns out again. A file-level pointer
 * gives other code the current window, or null when there is none.
 */
#include "BandModeStatisticForm.h"
#include "StatisticCheckAction.h"
#include "StatisticHooks.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Utils_TimeZone.h"
#include "controls/SaveRestoreFormUnit.h"
#include "log/LogDataModule.h"
#include "qso/dialogs/SelectForm.h"
#include <QActionGroup>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// QPointer turns null by itself when the window is deleted, so the accessor below does not hand
// out a dangling pointer.
QPointer<TBandModeStatisticForm> gBandModeStatisticForm;
const QString kBandModeSection = QStringLiteral("BandModeStatisticForm");

const QStringList& BandModeProperties()
{
    static const QStringList props{QStringLiteral("UseDXCCModesMenu.Checked"), QStringLiteral("AutoFitColWidthsMenu.Checked"),
                                   QStringLiteral("WkdCfmMenu.Checked"), QStringLiteral("WkdMenu.Checked"),
                                   QStringLiteral("CfmMenu.Checked")};
    return props;
}

// For 12 QSOs of which 5 are confirmed, `show` 1 gives "12", 2 gives "5" and any other value
// "12/5".
QString BandModeCellText(const TCountCell& c, int show)
{
    switch (show) {
    case 1: return QString::number(c.Qsos);
    case 2: return QString::number(c.Confirmed);
    default: return QString::number(c.Qsos) + u'/' + QString::number(c.Confirmed);
    }
}

void AddTo(TCountCell& into, const TCountCell& c)
{
    into.Qsos += c.Qsos;
    into.Confirmed += c.Confirmed;
}
}  // namespace

TBandModeStatisticForm* BandModeStatisticForm() { return gBandModeStatisticForm.data(); }

// Works in one pass over the bands: each counted log mode is added to the column it belongs to, to
// the band's total and, by way of those, to the footer and the grand total. With `groups` several
// log modes can share a column, so two phone modes with 3/1 and 4/2 appear as 7/3 under "PHONE".
TBandModeTable BuildBandModeTable(const TStatisticCounts& counts, const QStringList& bands, const QStringList& countedModes,
                                  const QStringList& modeColumns, bool groups, int show)
{
    TBandModeTable t;
    t.Header << QStringLiteral("Band") << modeColumns << QStringLiteral("Total");
    // The column of each counted log mode.
    std::vector<int> columnOf(size_t(countedModes.size()), -1);
    // indexOf gives -1 for a log mode whose column is not among `modeColumns`; the loop below
    // tests for that before using the value as an index.
    for (int m = 0; m < countedModes.size(); ++m)
        columnOf[size_t(m)] = int(modeColumns.indexOf(StatisticModeColumn(countedModes[m], groups)));
    std::vector<TCountCell> footer(size_t(modeColumns.size()));
    TCountCell grand;
    std::vector<std::pair<double, QStringList>> rows;
    for (int b = 0; b < bands.size(); ++b) {
        std::vector<TCountCell> cells(size_t(modeColumns.size()));
        std::vector<bool> worked(size_t(modeColumns.size()), false);
        TCountCell total;
        bool any = false;
        for (int m = 0; m < countedModes.size(); ++m) {
            const TCountCell c = counts.Cell(0, counts.Column(b, m));
            // A mode without a column is left out of the total too, so a row's total always equals
            // the sum of its cells.
            if (c.Qsos == 0 || columnOf[size_t(m)] < 0)
                continue;
            any = true;
            AddTo(cells[size_t(columnOf[size_t(m)])], c);
            worked[size_t(columnOf[size_t(m)])] = true;
            AddTo(total, c);
        }
        // A band without a counted QSO gets no row at all, even with `groups`, where zeros are
        // otherwise shown.
        if (!any)
            continue;
        QStringList row{bands[b]};
        for (int col = 0; col < modeColumns.size(); ++col) {
            // Groups show their sums, zeros too; a log mode without QSOs stays empty.
            row << (groups || worked[size_t(col)] ? BandModeCellText(cells[size_t(col)], show) : QString());
            AddTo(footer[size_t(col)], cells[size_t(col)]);
        }
        row << BandModeCellText(total, show);
        AddTo(grand, total);
        // The band's frequency travels with the finished row as its sort key, because the row
        // itself holds nothing but text.
        rows.push_back({GetBandFromADIFBand(bands[b]), row});
    }
    // Highest frequency first; the stable sort leaves bands with equal keys in the order of
    // `bands`.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& r : rows)
        t.Rows.push_back(r.second);
    // The empty first cell stands under "Band", so the footer has as many cells as the header:
    // one, the mode columns, and the total.
    t.Footer << QString();
    for (const TCountCell& c : footer)
        t.Footer << BandModeCellText(c, show);
    t.Footer << BandModeCellText(grand, show);
    return t;
}

// Builds the grid and the popup menu and calls Restore last, when the grid and the check items
// exist. The counting itself waits for FirstShown, which calls Refresh.
TBandModeStatisticForm::TBandModeStatisticForm(QWidget* owner)
    : TStatisticToolForm(owner, kBandModeSection, QStringLiteral("Band/Mode Statistic"), BandModeProperties())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    BandModeStatisticGrid = new QTableWidget(this);
    BandModeStatisticGrid->setObjectName(QStringLiteral("BandModeStatisticGrid"));
    BandModeStatisticGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BandModeStatisticGrid->verticalHeader()->hide();
    layout->addWidget(BandModeStatisticGrid);
    RecalculateStatisticMenu = AddMenuItem("RecalculateStatisticMenu", "Recalculate statistic");
    connect(RecalculateStatisticMenu, &QAction::triggered, this, [this] { Refresh(); });
    SelectBandModeMenu = AddMenuItem("SelectBandModeMenu", "Select band and mode");
    // The choice is made for the section that matches the present "Use DXCC modes" state, the same
    // one Refresh reads from. Cancelling leaves the table as it is.
    connect(SelectBandModeMenu, &QAction::triggered, this, [this] {
        if (ChooseStatisticBandModes(this, SetupSection(), UseDXCCModesMenu->isChecked()))
            Refresh();
    });
    SelectTimePeriodMenu = AddMenuItem("SelectTimePeriodMenu", "Select time period");
    connect(SelectTimePeriodMenu, &QAction::triggered, this, [this] {
        if (TZrIniFile* view = StatisticViewIni())
            if (DatePeriod.SelectDatePeriod(*view, kBandModeSection))
                Refresh();
    });
    UseDXCCModesMenu = AddCheckItem("UseDXCCModesMenu", "Use DXCC modes", false);
    // Qt emits triggered when the user picks the entry but not on setChecked, so setting the check
    // mark from code does not start a count.
    connect(UseDXCCModesMenu, &QAction::triggered, this, [this] { Refresh(); });
    // A QActionGroup is exclusive by default: checking one of the three display entries unchecks
    // the other two, which Refresh relies on when it derives `show`.
    auto* group = new QActionGroup(this);
    WkdCfmMenu = AddCheckItem("WkdCfmMenu", "Wkd/Cfm", true);
    WkdMenu = AddCheckItem("WkdMenu", "Only Wkd", false);
    WkdMenu->setData(1);
    CfmMenu = AddCheckItem("CfmMenu", "Only Cfm", false);
    CfmMenu->setData(2);
    for (QAction* a : {static_cast<QAction*>(WkdCfmMenu), static_cast<QAction*>(WkdMenu), static_cast<QAction*>(CfmMenu)}) {
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this] { Refresh(); });
    }
    AutoFitColWidthsMenu = AddCheckItem("AutoFitColWidthsMenu", "Auto fit column widths", false);
    connect(AutoFitColWidthsMenu, &QAction::triggered, this, [this] { ApplyColumnLayout(); });
    AttachPopup(BandModeStatisticGrid);
    resize(600, 360);
    gBandModeStatisticForm = this;
    Restore();
}

TBandModeStatisticForm::~TBandModeStatisticForm()
{
    // The pointer is cleared only if it still refers to this window; a window constructed later
    // has already put itself there.
    if (gBandModeStatisticForm == this)
        gBandModeStatisticForm = nullptr;
}

// Log modes and DXCC mode groups have separate sections, so switching between them does not
// overwrite the other selection.
QString TBandModeStatisticForm::SetupSection() const
{
    return UseDXCCModesMenu->isChecked() ? QStringLiteral("BandModeStatisticSetup_DXCCModes") : QStringLiteral("BandModeStatisticSetup");
}

// Reads the settings anew each time, so changes stored by the dialogs take effect here. ModeList
// holds the columns to show, while `counted` holds the log modes to count for them; the two differ
// when groups are in use.
void TBandModeStatisticForm::Refresh()
{
    TLogDataModule* log = LogModule();
    const bool groups = UseDXCCModesMenu->isChecked();
    QStringList held;
    ReadStatisticBandModes(SetupSection(), groups, BandList, ModeList, &held);
    if (TZrIniFile* view = StatisticViewIni())
        DatePeriod.ReadDatePeriod(*view, kBandModeSection);
    const QStringList counted = CountedLogModes(ModeList, groups, held);
    const int show = WkdMenu->isChecked() ? 1 : CfmMenu->isChecked() ? 2 : 0;
    TBandModeTable table;
    // Without a log, or after an error in the count, `table` stays empty and the grid ends up with
    // no columns and no rows instead of showing old figures.
    if (log) {
        TStatisticCountsInput in;
        in.LogDatabaseFile = log->LogBase.FileName();
        in.LogTable = log->LogName();
        in.ColumnsByMode = true;
        in.Bands = BandList;
        in.Modes = counted;
        in.DatePeriod = DatePeriod;
        in.ReceivedFlags = ProgramReceivedFlags();
        try {
            table = BuildBandModeTable(RunStatisticCounts(in), BandList, counted, ModeList, groups, show);
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR);
        }
    }
    QTableWidget* g = BandModeStatisticGrid;
    // clear() drops items and header labels but keeps the dimensions. The column count has to be
    // set before the labels, because labels are applied to existing columns only.
    g->clear();
    g->setColumnCount(int(table.Header.size()));
    g->setHorizontalHeaderLabels(table.Header);
    // One extra row holds the footer. Three bands with QSOs give four rows, and a table without
    // bands still shows its footer as long as there is a header.
    g->setRowCount(int(table.Rows.size()) + (table.Header.isEmpty() ? 0 : 1));
    const QColor bandColour(0xC0, 0xDC, 0xC0), footerColour(0xAD, 0xD8, 0xE6);
    auto put = [g](int r, int c, const QString& text, const QColor& colour, bool bold) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        // An invalid colour, as passed for the ordinary count cells, means that the default
        // background stays.
        if (colour.isValid())
            item->setBackground(colour);
        if (bold) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        }
        g->setItem(r, c, item);
    };
    for (int r = 0; r < int(table.Rows.size()); ++r)
        for (int c = 0; c < table.Rows[size_t(r)].size(); ++c)
            put(r, c, table.Rows[size_t(r)][c], c == 0 ? bandColour : QColor(), false);
    if (!table.Header.isEmpty())
        for (int c = 0; c < table.Footer.size(); ++c)
            put(int(table.Rows.size()), c, table.Footer[c], c == 0 ? bandColour : footerColour, true);
    ApplyColumnLayout();
    FitToTable(BandModeStatisticGrid);
    SetCaption(QStringLiteral("Band/Mode Statistic") + DatePeriod.GetString());
}

// Called after each rebuild as well as from the menu, since a new column count needs its widths
// set again. Stretch shares the window's width among the columns; otherwise each starts at 100
// pixels and can be dragged by the user.
void TBandModeStatisticForm::ApplyColumnLayout()
{
    QHeaderView* h = BandModeStatisticGrid->horizontalHeader();
    if (AutoFitColWidthsMenu->isChecked())
        h->setSectionResizeMode(QHeaderView::Stretch);
    else {
        h->setSectionResizeMode(QHeaderView::Interactive);
        for (int c = 0; c < BandModeStatisticGrid->columnCount(); ++c)
            BandModeStatisticGrid->setColumnWidth(c, 100);
    }
}
