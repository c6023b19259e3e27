/*
 * Shows a grid of calls against bands in which a cell tells worked from confirmed. Refresh reads
 * the stored choice, runs the counts into the Counts member and gives its address to the model,
 * which reads cells straight from it; the member is therefore replaced while the model is
 * detached. Mouse moves fetch a cell's numbers through Qt::UserRole for the hint, and a click in
 * the call column passes the call and the date window to the SearchInGrid hook. UniqueCallsForm
 * returns null when no window is open.
 */
#include "UniqueCallsForm.h"
#include "StatisticHooks.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Utils_TimeZone.h"
#include "controls/SaveRestoreFormUnit.h"
#include "log/LogDataModule.h"
#include "qso/call/HintWindow.h"
#include "qso/dialogs/SelectForm.h"
#include "Utils/core/CellTableModel.h"
#include <QHeaderView>
#include <QHelpEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {
QPointer<TUniqueCallsForm> gUniqueCallsForm;
const QString kUniqueCallsSection = QStringLiteral("UniqueCallsForm");
// Holds the band and mode switches, apart from the window's own section, which also takes the date
// period.
const QString kUniqueCallsSetup = QStringLiteral("UniqueCallsBandModeSetup");
}  // namespace

// The result shown as it is: hundreds of thousands of rows, no copies.
class TUniqueCallsModel : public TCellTableModel {
public:
    using TCellTableModel::TCellTableModel;
    // Borrowed from the form, which must detach it with Reset(nullptr, ...) before changing the
    // counts.
    const TStatisticCounts* Counts = nullptr;
    QStringList Bands;
    void Reset(const TStatisticCounts* counts, const QStringList& bands)
    {
        // Rows depend on Counts and columns on Bands, so both change inside one reset and the view
        // drops its old indexes.
        beginResetModel();
        Counts = counts;
        Bands = bands;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !Counts ? 0 : int(Counts->Rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(Bands.size()) + 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!Counts || !index.isValid())
            return {};
        // The call column answers the display role alone; its empty Qt::UserRole is what keeps the
        // hint away from it.
        if (index.column() == 0)
            return role == Qt::DisplayRole ? QVariant(Counts->Rows[index.row()]) : QVariant();
        const TCountCell c = Counts->Cell(index.row(), index.column() - 1);
        // A band without a QSO stays blank in each role: no letter, no colour and no numbers for
        // the hint.
        if (c.Qsos == 0)
            return {};
        const TStatisticColors colours = StatisticColors();
        switch (role) {
        case Qt::DisplayRole: return c.Confirmed >= 1 ? QStringLiteral("C") : QStringLiteral("W");
        case Qt::BackgroundRole: return ColorToQColor(c.Confirmed >= 1 ? colours.Cfm : colours.Wkd);
        case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
        // Five QSOs with two confirmed give "5/2"; eventFilter splits this at the slash, so the
        // format must match there.
        case Qt::UserRole: return QString::number(c.Qsos) + u'/' + QString::number(c.Confirmed);
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Call") : Bands.value(section - 1);
    }
};

TUniqueCallsForm* UniqueCallsForm() { return gUniqueCallsForm.data(); }

void UniqueCallsSearchWindow(const TDatePeriod& period, QDateTime& fromUtc, QDateTime& toUtc)
{
    // Two invalid times are the result for a period without limits, so they are set before the
    // early return.
    fromUtc = toUtc = QDateTime();
    if (!period.UseFrom() && !period.UseTo())
        return;
    const TDateTime from = period.UseFrom() ? std::floor(period.FromDate()) : 0;
    // Dates count in days, so floor drops the time and the fraction moves the end to just under a
    // millisecond before the next midnight. An end on day 45000 becomes 45000.99999999, which
    // takes in that whole day and leaves out the next.
    const TDateTime to = (period.UseTo() ? std::floor(period.ToDate()) : std::floor(UTCNow())) + 0.99999999;
    fromUtc = DateTimeToQDateTime(from);
    toUtc = DateTimeToQDateTime(to);
}

TUniqueCallsForm::TUniqueCallsForm(QWidget* owner)
    : TStatisticToolForm(owner, kUniqueCallsSection, QStringLiteral("Unique calls"), {})
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    CallsGrid = new QTableView(this);
    CallsGrid->setObjectName(QStringLiteral("CallsGrid"));
    CallsDataSet = new TUniqueCallsModel(this);
    CallsGrid->setModel(CallsDataSet);
    CallsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CallsGrid->verticalHeader()->hide();
    CallsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Without tracking, move events come only while a button is held and the hint would not follow
    // the pointer.
    CallsGrid->setMouseTracking(true);
    // Mouse events over the cells go to the viewport, not to the grid, so the filter sits there.
    CallsGrid->viewport()->installEventFilter(this);
    layout->addWidget(CallsGrid);
    SelectBandModeMenu = AddMenuItem("SelectBandModeMenu", "Select band and mode");
    connect(SelectBandModeMenu, &QAction::triggered, this, [this] {
        ChooseStatisticBandModes(this, kUniqueCallsSetup, false);
        Refresh();
    });
    SelectTimePeriodMenu = AddMenuItem("SelectTimePeriodMenu", "Select time period");
    connect(SelectTimePeriodMenu, &QAction::triggered, this, [this] {
        if (TZrIniFile* view = StatisticViewIni())
            if (DatePeriod.SelectDatePeriod(*view, kUniqueCallsSection))
                Refresh();
    });
    AttachPopup(CallsGrid);
    connect(CallsGrid, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == 0)
            CallClicked(index.row());
    });
    resize(520, 420);
    gUniqueCallsForm = this;
    Restore();
}

TUniqueCallsForm::~TUniqueCallsForm()
{
    HideHintWindow();
    // A second window may have taken the pointer over meanwhile; clearing it then would hide that
    // one from UniqueCallsForm.
    if (gUniqueCallsForm == this)
        gUniqueCallsForm = nullptr;
}

void TUniqueCallsForm::Refresh()
{
    ReadStatisticBandModes(kUniqueCallsSetup, false, BandList, ModeList);
    if (TZrIniFile* view = StatisticViewIni())
        DatePeriod.ReadDatePeriod(*view, kUniqueCallsSection);
    // The model reads Counts by address, so it is detached before the member is replaced; the band
    // headers stay in place meanwhile.
    CallsDataSet->Reset(nullptr, BandList);
    Counts = TStatisticCounts();
    if (TLogDataModule* log = LogModule()) {
        TStatisticCountsInput in;
        in.LogDatabaseFile = log->LogBase.FileName();
        in.LogTable = log->LogName();
        in.RowsByCall = true;
        in.Bands = BandList;
        in.Modes = ModeList;
        in.DatePeriod = DatePeriod;
        in.ReceivedFlags = ProgramReceivedFlags();
        try {
            Counts = RunStatisticCounts(in);
        } catch (const std::exception& e) {
            // Counts was emptied above, so after a failure the grid has no rows and the caption
            // reads "Calls = 0".
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR);
        }
    }
    CallsDataSet->Reset(&Counts, BandList);
    // The call column takes three times a band column's share.
    CallsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Ten bands in a viewport of 520 give 520 / 13 = 40: the call column gets 120 and each band
    // 40. The lower limit of 1 keeps the columns from vanishing in a very narrow window. Widths
    // can be set because the header has just left Stretch mode.
    const int share = std::max(1, CallsGrid->viewport()->width() / (int(BandList.size()) + 3));
    CallsGrid->setColumnWidth(0, share * 3);
    for (int c = 1; c <= BandList.size(); ++c)
        CallsGrid->setColumnWidth(c, share);
    SetCaption(QStringLiteral("Calls = ") + QString::number(Counts.Rows.size()) + QStringLiteral(" (") + ModeList.join(u',') +
               u')' + DatePeriod.GetString());
}

void TUniqueCallsForm::CallClicked(int row)
{
    if (row < 0 || row >= Counts.Rows.size() || Counts.Rows[row].isEmpty())
        return;
    QDateTime from, to;
    UniqueCallsSearchWindow(DatePeriod, from, to);
    // The hook is optional; without it a click does nothing.
    if (StatisticHooks().SearchInGrid)
        StatisticHooks().SearchInGrid(Counts.Rows[row], from, to);
}

bool TUniqueCallsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CallsGrid->viewport() && event->type() == QEvent::MouseMove) {
        // The event comes from the viewport, so its position is already in the coordinates indexAt
        // expects.
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = CallsGrid->indexAt(pos);
        const QString counts = index.isValid() ? index.data(Qt::UserRole).toString() : QString();
        if (counts.contains(u'/')) {
            const QStringList parts = counts.split(u'/');
            const QRect cell = CallsGrid->visualRect(index);
            ShowHintWindow(CallsGrid, CallsGrid->viewport()->mapToGlobal(cell.topLeft()),
                           QStringLiteral("Wkd: ") + parts[0] + QStringLiteral("\r\nCfm: ") + parts[1], -1, 1);
        } else
            HideHintWindow();
    } else if (watched == CallsGrid->viewport() && event->type() == QEvent::Leave)
        HideHintWindow();
    // The event is passed on after the hint is handled, so the grid still gets its moves and
    // clicks.
    return TStatisticToolForm::eventFilter(watched, event);
}
