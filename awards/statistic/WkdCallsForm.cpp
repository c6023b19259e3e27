/*
 * Checks a list of calls from a text file against the log and marks the band and mode columns in
 * which each was worked. Refresh is the central path: it settles the file, reads the stored
 * choice, runs the counts for the listed calls, and lets BuildWkdCallsTable fold the counted log
 * modes into the shown columns. The model reads the form's Table by address, so a new Table must
 * be followed by a model reset. When Refresh returns false no list was loaded, and both the first
 * show and the load command then close the window.
 */
#include "WkdCallsForm.h"
#include "StatisticCheckAction.h"
#include "StatisticHooks.h"
#include "StatisticScan.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/Utils_TimeZone.h"
#include "controls/SaveRestoreFormUnit.h"
#include "log/LogDataModule.h"
#include "qso/dialogs/SelectForm.h"
#include "Utils/core/CellTableModel.h"
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

namespace {
QPointer<TWkdCallsForm> gWkdCallsForm;
const QString kWkdCallsSection = QStringLiteral("WkdCallsForm");

const QStringList& WkdCallsProperties()
{
    // Each entry is an object name and a property; the names must equal those given to
    // AddCheckItem, or the stored ticks no longer find their menu items.
    static const QStringList props{QStringLiteral("UseDXCCModesMenu.Checked"), QStringLiteral("AutoFitColWidthsMenu.Checked")};
    return props;
}
}  // namespace

// The table over the marks: a row per call and a footer row at the end.
class TWkdCallsModel : public TCellTableModel {
public:
    using TCellTableModel::TCellTableModel;
    // Borrowed from the form; a null table gives a model without rows or columns.
    const TWkdCallsTable* Table = nullptr;
    void Reset(const TWkdCallsTable* table)
    {
        beginResetModel();
        Table = table;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !Table ? 0 : int(Table->Calls.size()) + 1;
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !Table ? 0 : int(Table->Columns.size()) + 1;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!Table || !index.isValid())
            return {};
        const int r = index.row(), c = index.column();
        // The footer's row number equals the number of calls, one past the end of Marks: with
        // three calls, rows 0 to 2 are calls and row 3 is the footer. Marks may therefore be read
        // only when this is false.
        const bool footer = r == int(Table->Calls.size());
        switch (role) {
        case Qt::DisplayRole:
            if (footer)
                return c == 0 ? QStringLiteral("Total: ") + QString::number(Table->Total) : QString::number(Table->Footer[size_t(c - 1)]);
            return c == 0 ? QVariant(Table->Calls[r]) : QVariant();
        case Qt::BackgroundRole:
            if (footer)
                return QColor(0xC0, 0xDC, 0xC0);
            // A mark is shown by colour alone, red for worked and white for not; the display role
            // gives these cells no text.
            if (c > 0)
                return Table->Marks[size_t(r)][size_t(c - 1)] ? QColor(0xFF, 0x00, 0x00) : QColor(Qt::white);
            return {};
        case Qt::ForegroundRole:
            return c == 0 && !footer ? QColor(0x00, 0x00, 0xFF) : QVariant();
        case Qt::FontRole:
            if (c == 0 || footer) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::TextAlignmentRole:
            return footer && c == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
        case Qt::UserRole:  // the mark
            return c > 0 && !footer ? int(Table->Marks[size_t(r)][size_t(c - 1)]) : 0;
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (!Table || o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Call") : WkdCallsColumnTitle(Table->Columns[section - 1]);
    }
};

TWkdCallsForm* WkdCallsForm() { return gWkdCallsForm.data(); }

QStringList ReadCallsList(const QString& text)
{
    QStringList calls;
    std::unordered_set<std::string> seen;
    for (const QString& line : text.split(u'\n')) {
        QString call = line;
        // Codes up to 32 cover blanks, tabs and the carriage return that splitting at line feeds
        // leaves in a Windows text file.
        while (!call.isEmpty() && call.front().unicode() <= 32)
            call.remove(0, 1);
        while (!call.isEmpty() && call.back().unicode() <= 32)
            call.chop(1);
        // Calls are compared by their folded key, so of several spellings with the same key the
        // first one in the file is kept. Blank lines drop out here too.
        if (!call.isEmpty() && seen.insert(StatisticFoldKey(call)).second)
            calls << call;
    }
    std::sort(calls.begin(), calls.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return calls;
}

QString WkdCallsColumnTitle(const QString& column)
{
    QString t = column;
    // Puts band and mode on two lines to keep columns narrow: "20M_PHONE" becomes "20M" above
    // "PH".
    t.replace(u'_', u'\n');
    t.replace(QStringLiteral("PHONE"), QStringLiteral("PH"));
    t.replace(QStringLiteral("DIGITAL"), QStringLiteral("DIG"));
    return t;
}

TWkdCallsTable BuildWkdCallsTable(const TStatisticCounts& counts, const QStringList& bands, const QStringList& countedModes,
                                  const QStringList& modeColumns, bool groups)
{
    TWkdCallsTable t;
    t.Calls = counts.Rows;
    // The mode runs fastest: with three mode columns, band 1 and mode 2 (both from 0) give column
    // 1 * 3 + 2 = 5. The marking loop below computes its index by the same order.
    for (const QString& b : bands)
        for (const QString& m : modeColumns)
            t.Columns << b + u'_' + m;
    std::vector<int> columnOf(size_t(countedModes.size()));
    // Maps each counted mode to its shown column, -1 when it has none. If SSB and FM both belong
    // to PHONE, counted CW, SSB, FM over columns CW, PHONE gives 0, 1, 1.
    for (int m = 0; m < countedModes.size(); ++m)
        columnOf[size_t(m)] = int(modeColumns.indexOf(StatisticModeColumn(countedModes[m], groups)));
    t.Marks.assign(size_t(t.Calls.size()), std::vector<uint8_t>(size_t(t.Columns.size()), 0));
    t.Footer.assign(size_t(t.Columns.size()), 0);
    // The entries of row r run from RowStart[r] up to but not including RowStart[r + 1], so
    // RowStart needs one element more than there are rows.
    for (int r = 0; r < t.Calls.size(); ++r)
        for (uint32_t e = counts.RowStart[size_t(r)]; e < counts.RowStart[size_t(r) + 1]; ++e) {
            const uint32_t column = counts.Entries[e].first;
            // Takes the count column apart into band and mode. With three counted modes, column 4
            // is band 1, mode 1; if that mode maps to the second of two shown columns, the mark
            // goes to 1 * 2 + 1 = 3.
            const int b = int(column) / counts.ModesPerBand, m = int(column) % counts.ModesPerBand;
            if (columnOf[size_t(m)] < 0 || counts.Entries[e].second.Qsos == 0)
                continue;
            uint8_t& mark = t.Marks[size_t(r)][size_t(b * modeColumns.size() + columnOf[size_t(m)])];
            // Several log modes of one group can fall on the same cell. Counting just the first
            // makes the footer the number of calls worked in a column, not of QSOs, and Total the
            // sum of the footers.
            if (!mark) {
                mark = 1;
                ++t.Footer[size_t(b * modeColumns.size() + columnOf[size_t(m)])];
                ++t.Total;
            }
        }
    return t;
}

TWkdCallsForm::TWkdCallsForm(QWidget* owner)
    : TStatisticToolForm(owner, kWkdCallsSection, QStringLiteral("Wkd Calls"), WkdCallsProperties())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AllCallsGrid = new QTableView(this);
    AllCallsGrid->setObjectName(QStringLiteral("AllCallsGrid"));
    AllCallsTable = new TWkdCallsModel(this);
    AllCallsGrid->setModel(AllCallsTable);
    AllCallsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AllCallsGrid->verticalHeader()->hide();
    layout->addWidget(AllCallsGrid);
    LoadCallsMenu = AddMenuItem("LoadCallsMenu", "Load calls list from file");
    connect(LoadCallsMenu, &QAction::triggered, this, [this] {
        // Forgetting the stored name makes Refresh ask for a file. If the operator cancels, the
        // window closes and the next one asks again.
        if (TZrIniFile* view = StatisticViewIni())
            view->WriteString(kWkdCallsSection, QStringLiteral("CallsList"), QString());
        if (!Refresh())
            close();
    });
    RecalcStatMenu = AddMenuItem("RecalcStatMenu", "Recalculate statistic");
    connect(RecalcStatMenu, &QAction::triggered, this, [this] { Refresh(); });
    SelectBandModeMenu = AddMenuItem("SelectBandModeMenu", "Select band and mode");
    // UseDXCCModesMenu is created further down; the handler may use it because it runs after the
    // constructor has finished.
    connect(SelectBandModeMenu, &QAction::triggered, this, [this] {
        ChooseStatisticBandModes(this, SetupSection(), UseDXCCModesMenu->isChecked());
        Refresh();
    });
    SelectTimePeriodMenu = AddMenuItem("SelectTimePeriodMenu", "Select time period");
    connect(SelectTimePeriodMenu, &QAction::triggered, this, [this] {
        if (TZrIniFile* view = StatisticViewIni())
            if (DatePeriod.SelectDatePeriod(*view, kWkdCallsSection))
                Refresh();
    });
    UseDXCCModesMenu = AddCheckItem("UseDXCCModesMenu", "Use DXCC modes", false);
    connect(UseDXCCModesMenu, &QAction::triggered, this, [this] { Refresh(); });
    AutoFitColWidthsMenu = AddCheckItem("AutoFitColWidthsMenu", "Auto fit column widths", true);
    // Widths do not affect the counts, so this switch lays out the columns again without a new
    // run.
    connect(AutoFitColWidthsMenu, &QAction::triggered, this, [this] { ApplyColumnLayout(); });
    AttachPopup(AllCallsGrid);
    // Held as a replaceable function, so the file choice can be supplied without a dialog; Refresh
    // treats an unset one like a cancelled choice.
    OpenDialog = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Select calls list/Выберите список позывных!"), QString(),
                                            QStringLiteral("Text files (*.txt);;All files (*)"));
    };
    // The default size comes before Restore, so that a stored placement can replace it.
    resize(640, 420);
    gWkdCallsForm = this;
    Restore();
}

TWkdCallsForm::~TWkdCallsForm()
{
    if (gWkdCallsForm == this)
        gWkdCallsForm = nullptr;
}

QString TWkdCallsForm::SetupSection() const
{
    // Groups and log modes are different lists, so each has its own section and switching back
    // finds the earlier ticks again.
    return UseDXCCModesMenu->isChecked() ? QStringLiteral("WkdCallsBandModeSetup_DXCCModes") : QStringLiteral("WkdCallsBandModeSetup");
}

bool TWkdCallsForm::Refresh()
{
    TZrIniFile* view = StatisticViewIni();
    QString file = view ? view->ReadString(kWkdCallsSection, QStringLiteral("CallsList"), QString()) : QString();
    // Covers a first use as well as a stored file that has since been moved or deleted.
    if (!QFileInfo(file).isFile()) {
        MSG(QStringLiteral("Select file with calls.\r\nВыберите файл с позывными."), QStringLiteral("Select calls list/Выберите список позывных!"),
            MB_ICONINFORMATION);
        file = OpenDialog ? OpenDialog() : QString();
        QFile probe(file);
        if (file.isEmpty() || !probe.open(QIODevice::ReadOnly)) {
            MSG(QStringLiteral("Error open Call list file!"), QStringLiteral("Error!"), MB_ICONERROR);
            return false;
        }
    }
    QFile f(file);
    // A stored name skips the probe above, and a file that exists may still refuse to open.
    if (!f.open(QIODevice::ReadOnly)) {
        MSG(QStringLiteral("Error open Call list file!"), QStringLiteral("Error!"), MB_ICONERROR);
        return false;
    }
    SetCaption(QStringLiteral("Load file: ") + file);
    CallsList = ReadCallsList(QString::fromUtf8(f.readAll()));
    // The name is stored after the file has been read, so a choice that could not be opened is not
    // remembered.
    if (view)
        view->WriteString(kWkdCallsSection, QStringLiteral("CallsList"), file);
    const bool groups = UseDXCCModesMenu->isChecked();
    QStringList held;
    ReadStatisticBandModes(SetupSection(), groups, BandList, ModeList, &held);
    if (view)
        DatePeriod.ReadDatePeriod(*view, kWkdCallsSection);
    // The run needs single log modes while the table shows ModeList; using the same held list lets
    // modes outside the mode table reach their column.
    const QStringList counted = CountedLogModes(ModeList, groups, held);
    TStatisticCounts counts;
    counts.ModesPerBand = int(counted.size());
    counts.Rows = CallsList;
    // Offsets of zero describe rows without entries. Without a log, or when the run throws before
    // the assignment, the calls are thus still listed, just with no marks.
    counts.RowStart.assign(size_t(CallsList.size()) + 1, 0);
    if (TLogDataModule* log = LogModule(); log && !CallsList.isEmpty()) {
        TStatisticCountsInput in;
        in.LogDatabaseFile = log->LogBase.FileName();
        in.LogTable = log->LogName();
        in.RowsByCall = true;
        in.OnlyCalls = CallsList;
        // Gives the band-and-mode column numbers that BuildWkdCallsTable divides by ModesPerBand.
        in.ColumnsByMode = true;
        in.Bands = BandList;
        in.Modes = counted;
        in.DatePeriod = DatePeriod;
        try {
            counts = RunStatisticCounts(in);
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_ICONERROR);
        }
    }
    // The model still points at Table, so the old content stays whole while message boxes above
    // are open, and the reset follows the assignment at once.
    Table = BuildWkdCallsTable(counts, BandList, counted, ModeList, groups);
    AllCallsTable->Reset(&Table);
    ApplyColumnLayout();
    SetCaption(QStringLiteral("Wkd Calls") + DatePeriod.GetString());
    AllCallsGrid->scrollToTop();
    return true;
}

void TWkdCallsForm::ApplyColumnLayout()
{
    QHeaderView* h = AllCallsGrid->horizontalHeader();
    const bool fit = AutoFitColWidthsMenu->isChecked();
    // Column widths set by code take effect in this mode, and the operator can still drag them.
    h->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < AllCallsTable->columnCount(); ++c)
        AllCallsGrid->setColumnWidth(c, c == 0 ? (fit ? 30 : 100) : (fit ? 10 : 50));
    // With 11 columns in a viewport of 640 the share is 640 / 13 = 49: the call column gets 147
    // and the ten others 49 each. The count already includes the call column once, hence plus 2
    // for its three shares.
    if (fit && AllCallsTable->columnCount() > 0) {
        // The call column three times a band column's share of the width.
        const int share = std::max(1, AllCallsGrid->viewport()->width() / (AllCallsTable->columnCount() + 2));
        AllCallsGrid->setColumnWidth(0, share * 3);
        for (int c = 1; c < AllCallsTable->columnCount(); ++c)
            AllCallsGrid->setColumnWidth(c, share);
    }
}

void TWkdCallsForm::FirstShown()
{
    // This runs from the event loop after the first show, so closing here does not interrupt
    // showEvent.
    if (!Refresh())
        close();
}
