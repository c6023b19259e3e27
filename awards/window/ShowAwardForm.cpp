/*
 * Runs an award query over the log and shows the result as a crosstab with worked and confirmed
 * totals. The side panel's choices are copied into a query input and table options on the main
 * thread, a worker thread runs the query and builds the table from those copies, and the finished
 * pair comes back through a queued signal to fill the grids. A new choice does not wait for the
 * running query: it flags that query to stop, parks its thread and starts another, and only the
 * latest thread's result is shown. The models hold bare pointers into the result and table owned
 * by the window, so they have to be reset before either is moved or freed. Choice handlers are
 * attached at the first show, after the saved state has been restored. CSV and workbook exports
 * run their own two queries, by bands and by modes, instead of reusing the table on screen.
 */
#include "ShowAwardForm.h"
#include "AwardExport.h"
#include "CreateAwardForm.h"
#include "awards/AwardsBase.h"
#include "awards/SelectLogsForm.h"
#include "controls/SaveRestoreFormUnit.h"
#include "controls/WaitForm.h"
#include "log/LogDataModule.h"
#include "qso/call/HintWindow.h"
#include "qso/prevqso/PrevQSOForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/core/CellTableModel.h"
#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <future>
#include <optional>

namespace {

// Set by the constructor and cleared by the destructor, so ShowAwardForm() returns null while no
// window exists. If a second window is created, the pointer follows the newer one.
TShowAwardForm* gShowAwardForm = nullptr;
const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kSideTitle(0xC0, 0xDC, 0xC0);

QColor StatColor(TColor c) { return ColorToQColor(c); }

// The 32 properties the view file keeps.
const QStringList& AwardKeptProperties()
{
    // Built once, at the first call. Each entry is an object name, a dot and a property, and the
    // object names are the ones the controls receive in BuildControls. When a control is renamed,
    // its entry here has to change with it.
    static const QStringList list = [] {
        QStringList l{"ShowOnlyWkdQSOCheckBox.Checked", "ShowOnlyCfmQSOCheckBox.Checked", "ShowOnlyNOTWkdQSOCheckBox.Checked",
                      "ShowOnlyNOTCfmQSOCheckBox.Checked", "ShowOnlyNOTCfmQSOAtAllCheckBox.Checked", "PaperQSLCheckBox.Checked",
                      "LoTWQSLCheckBox.Checked", "eQSLQSLCheckBox.Checked", "ClublogQSLCheckBox.Checked",
                      "HamlogQSLCheckBox.Checked", "QSOVerifiedCheckBox.Checked"};
        // Adds the ten names User11QSLCheckBox to User20QSLCheckBox, the same ones that close
        // kQSLBoxNames.
        for (int i = 11; i <= 20; ++i)
            l << QStringLiteral("User%1QSLCheckBox.Checked").arg(i);
        l << "TransformGroup.ItemIndex" << "UseDXCCModeCheckBox.Checked" << "MinimizeViewMenu.Checked"
          << "WkdCfmMethodCheckBox.Checked" << "AwardResultGrid.Font" << "TitleWkdCfmGrid.Font" << "TitleWkdCfmGrid.Color"
          << "WkdGrid.Font" << "WkdGrid.Color" << "CfmGrid.Font" << "CfmGrid.Color";
        return l;
    }();
    return list;
}

// The position in this array is also the index into ConfirmationKinds() and the bit number in
// CheckedBoxes(), so the order must not change on its own. For example, LoTWQSLCheckBox at index 1
// takes its caption from kinds[1] and sets bit value 2.
const char* const kQSLBoxNames[16] = {"PaperQSLCheckBox", "LoTWQSLCheckBox", "eQSLQSLCheckBox", "ClublogQSLCheckBox",
                                      "HamlogQSLCheckBox", "QSOVerifiedCheckBox", "User11QSLCheckBox", "User12QSLCheckBox",
                                      "User13QSLCheckBox", "User14QSLCheckBox", "User15QSLCheckBox", "User16QSLCheckBox",
                                      "User17QSLCheckBox", "User18QSLCheckBox", "User19QSLCheckBox", "User20QSLCheckBox"};

// The continent of a row's first value: by main prefix, by P150C, or by
// the leading call of the value today.
QString ContinentOfValue(const QString& field, const QString& value)
{
    // TableOptions() hands this function to the worker thread as ContinentOf, so it must not touch
    // the window or its controls.
    TCountryData data;
    if (field.compare(QLatin1String("Country"), Qt::CaseInsensitive) == 0)
        GetCountryDataByMainPrefix(value, data);
    else if (field.compare(QLatin1String("P150C"), Qt::CaseInsensitive) == 0)
        GetCountryDataByP150C(value, data);
    else
        GetCountryDataForCall(ExtractLeadingCall(value), TodayDayNumber(), data);
    // An empty main prefix is taken as "no country found". The continent is then returned empty,
    // whatever the record holds.
    return data.MainPref.isEmpty() ? QString() : data.Continent;
}

}  // namespace

TAwardWindowHooks& AwardWindowHooks()
{
    // One instance for the whole program, created at the first call. It is returned by reference
    // so that other code can install its hooks; CellDoubleClick tests the hook before calling it.
    static TAwardWindowHooks hooks;
    return hooks;
}

TShowAwardForm* ShowAwardForm() { return gShowAwardForm; }

// --- Small controls ------------------------------------------------------------------

TAwardCheckBox::TAwardCheckBox(const QString& name, const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    // The object name is what ties the box to its "name.Checked" entry in AwardKeptProperties.
    setObjectName(name);
}

TAwardAction::TAwardAction(const QString& name, const QString& caption, QObject* parent) : QAction(caption, parent)
{
    setObjectName(name);
    setCheckable(true);
}

TAwardRadioGroup::TAwardRadioGroup(const QString& name, const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), FGroup(new QButtonGroup(this)), FLayout(new QVBoxLayout(this))
{
    setObjectName(name);
    FLayout->setContentsMargins(4, 2, 4, 2);
    FLayout->setSpacing(0);
    // idClicked comes from a click and not from setChecked, so SetItemIndex does not run OnClick.
    // OnClick is tested because the groups exist before AttachHandlers assigns it.
    connect(FGroup, &QButtonGroup::idClicked, this, [this] {
        if (OnClick)
            OnClick();
    });
}

// Replaces the buttons and numbers the new ones from 0, so the id equals the position in the list:
// "By Bands" is 0 and "By Modes" is 1. No button is checked afterwards, so the caller has to
// follow with SetItemIndex. The old buttons are deleted at once; a call from OnClick, which runs
// inside a button's click, would delete the sender.
void TAwardRadioGroup::SetItems(const QStringList& items)
{
    const QSignalBlocker block(FGroup);
    for (QAbstractButton* b : FGroup->buttons()) {
        FGroup->removeButton(b);
        delete b;
    }
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        FGroup->addButton(b, i);
        FLayout->addWidget(b);
    }
}

QStringList TAwardRadioGroup::Items() const
{
    QStringList out;
    for (QAbstractButton* b : FGroup->buttons())
        out << b->text();
    return out;
}

// Gives -1 while no button is checked. Code that tests for 1 therefore treats that state as "By
// Bands", and QueryInput raises the sort index to 0.
int TAwardRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

// An index without a button is ignored and the current choice stays. The group is exclusive, so
// checking one button clears the previous one.
void TAwardRadioGroup::SetItemIndex(int index)
{
    if (QAbstractButton* b = FGroup->button(index))
        b->setChecked(true);
}

TAwardGrid::TAwardGrid(const QString& name, QWidget* parent) : QTableView(parent)
{
    setObjectName(name);
    verticalHeader()->hide();
    horizontalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // One height for every row: a header of tens of thousands of rows is laid out at once.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A starting height only; SetGridFont replaces it with one that fits the font.
    verticalHeader()->setDefaultSectionSize(15);
    // Lets a small font give rows lower than the style's own minimum section size.
    verticalHeader()->setMinimumSectionSize(1);
}

// Only stores the colour and repaints. The cells take it from the delegate, which reads Color()
// for each cell of the bottom grids.
void TAwardGrid::SetColor(const QColor& color)
{
    FColor = color;
    viewport()->update();
}

// Fonts should be changed through here, because setFont alone would leave the rows at the height
// of the old font.
void TAwardGrid::SetGridFont(const QFont& f)
{
    setFont(f);
    verticalHeader()->setDefaultSectionSize(RowHeight());
}

// Font height plus 5 pixels, so a font 14 pixels high gives rows of 19. UpdateWidths and
// SyncScrollBar use the same figure, which keeps the row height, the fixed height of the bottom
// grids and the page step in agreement.
int TAwardGrid::RowHeight() const { return QFontMetrics(font()).height() + 5; }

// --- Models and drawing ----------------------------------------------------------------

// The result grid: the table's rows; the header row is the view's header.
class TAwardGridModel : public TCellTableModel {
public:
    using TCellTableModel::TCellTableModel;
    // Neither pointer is owned: the window keeps the objects in FResult and FTable. Both are
    // replaced together, since the table's rows are indexes into this very result.
    const TAwardQueryResult* Result = nullptr;
    const TAwardTable* Table = nullptr;
    // The reset makes the view drop its indexes before the old rows go away. Two null pointers
    // give an empty grid, which ClearGrids and the destructor rely on before they let go of the
    // data.
    void Set(const TAwardQueryResult* result, const TAwardTable* table)
    {
        beginResetModel();
        Result = result;
        Table = table;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() || !Table ? 0 : int(Table->Rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        // The criteria columns come first and the pivot columns follow. With 2 criteria columns
        // and 10 pivot columns the grid has 12.
        return parent.isValid() || !Table ? 0 : Table->CriteriaColumns + Table->Columns;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!Table || role != Qt::DisplayRole)
            return {};
        const int c = index.column();
        if (c < Table->CriteriaColumns) {
            // A table row holds the index of a result row, not the row itself. If Table->Rows is
            // {4, 9}, grid row 1 shows the criteria of Result->Rows[9].
            const TAwardResultRow& row = Result->Rows[Table->Rows[size_t(index.row())]];
            // value() returns an empty string when the row has fewer visible criteria than
            // columns, so a short list leaves blank cells.
            return AwardVisibleCriteria(*Result, row).value(c);
        }
        // Pivot cells are counted from 0 after the criteria: with 2 criteria columns, grid column
        // 5 is cell 3.
        return Table->Cell(size_t(index.row()), c - Table->CriteriaColumns).CfmWkdValue;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (!Table || o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return Table->Headers.value(section);
    }
};

// The bottom and side grids: rows of texts.
class TAwardStringModel : public TCellTableModel {
public:
    using TCellTableModel::TCellTableModel;
    // The rows may differ in length. The longest one sets the column count, and data() gives empty
    // text for the cells missing from the others.
    std::vector<QStringList> Rows;
    void Set(std::vector<QStringList> rows)
    {
        beginResetModel();
        Rows = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(Rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        int n = 0;
        for (const QStringList& r : Rows)
            n = std::max(n, int(r.size()));
        return parent.isValid() ? 0 : n;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return Rows[size_t(index.row())].value(index.column());
    }
};

namespace {

// One painter for the four grids of the table, another for the side grid.
class TAwardCellDelegate : public QStyledItemDelegate {
public:
    // `table` is the address of the result model's Table member, not the table itself. The
    // delegate therefore sees each replacement, null included, without being told, but the model
    // has to outlive the painting.
    TAwardCellDelegate(TAwardGrid* grid, const TAwardTable* const* table, bool result)
        : QStyledItemDelegate(grid), FGrid(grid), FTable(table), FResult(result)
    {
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QString text = index.data().toString();
        const bool selected = option.state & QStyle::State_Selected;
        const TAwardTable* table = *FTable;
        p->save();
        // Only the pivot cells of the result grid have a status colour. Its criteria columns are
        // painted silver, and the bottom grids, created with `result` false, use their own colour
        // in both the title and number cells.
        if (FResult && table && index.column() >= table->CriteriaColumns) {
            const TCfmWkd& cell = table->Cell(size_t(index.row()), index.column() - table->CriteriaColumns);
            const TStatColors& colours = StatColors();
            QColor fill;
            // A cell with a status keeps its colour when selected, and the star added to its text
            // marks the selection instead. Only a cell without any QSO takes the highlight colour.
            switch (cell.CfmWkdType) {
            case TCfmWkdType::cwCfm: fill = StatColor(colours.Stat_CfmColor); break;
            case TCfmWkdType::cwSnt: fill = StatColor(colours.Stat_SentColor); break;
            case TCfmWkdType::cwWkd: fill = StatColor(colours.Stat_WkdColor); break;
            case TCfmWkdType::cwNone:
                fill = selected ? option.palette.color(QPalette::Highlight) : StatColor(colours.Stat_NoneQSOColor);
                break;
            }
            p->fillRect(option.rect, fill);
            // Cells of type cwNone are only filled; their text, if any, is not drawn.
            if (cell.CfmWkdType != TCfmWkdType::cwNone) {
                p->setPen(Qt::black);
                p->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, selected ? u'*' + text : text);
            }
        } else {
            p->fillRect(option.rect, FResult ? kSilver : FGrid->Color());
            p->setPen(Qt::black);
            p->drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
        p->restore();
    }

private:
    TAwardGrid* FGrid;
    const TAwardTable* const* FTable;
    bool FResult;
};

// The first row and the first column are drawn as titles, because the side grid has its headers
// hidden and carries "Band", "Wkd" and "Cfm" as ordinary row 0.
class TSideGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool title = index.row() == 0 || index.column() == 0;
        p->fillRect(option.rect, title ? kSideTitle : option.palette.color(QPalette::Base));
        p->setPen(title ? Qt::black : option.palette.color(QPalette::Text));
        p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, index.data().toString());
    }
};

}  // namespace

// --- The query thread -------------------------------------------------------------------

class TAwardQueryThread : public TZrThread {
public:
    // Takes its input and options by value, so the worker does not read the controls while the
    // user changes them. The query gets the address of this object's own flag, which means the
    // thread object has to live until the query has ended.
    TAwardQueryThread(TAwardQueryInput input, TAwardTableOptions options, int generation)
        : Input(std::move(input)), Options(std::move(options)), Generation(generation)
    {
        Input.Cancel = &Cancel;
    }
    TAwardQueryInput Input;
    TAwardTableOptions Options;
    const int Generation;
    // Set by the main thread and read by the worker, hence atomic. It is a request only: the
    // thread goes on until the query notices it, and whoever sets it still has to wait for the
    // end.
    std::atomic<bool> Cancel{false};
    // Result, Table and Error are written by the worker and read by the main thread only after the
    // finished signal, so they need no lock.
    std::unique_ptr<TAwardQueryResult> Result;
    std::unique_ptr<TAwardTable> Table;
    QString Error;
    // The table shown before, freed here rather than on the main thread.
    std::unique_ptr<TAwardQueryResult> OldResult;
    std::unique_ptr<TAwardTable> OldTable;

protected:
    // Runs on the worker thread. An outcome is either an error text, a result with its table, or a
    // cancelled query without a table; QueryFinished tells these apart. The old table goes first,
    // which releases its memory before the new query needs any.
    void Execute() override
    {
        OldTable.reset();
        OldResult.reset();
        try {
            Result = std::make_unique<TAwardQueryResult>(OpenAwardQuery(Input));
            // Two tests, because the query can report that it stopped early, and the flag can also
            // be set after it has returned. In both cases the table would be thrown away, so it is
            // not built.
            if (!Result->Cancelled && !Cancel) {
                // A free award's cleared boxes decide how the rows are kept.
                Table = std::make_unique<TAwardTable>(BuildAwardTable(*Result, Options));
            }
        } catch (const std::exception& e) {
            // An exception must not leave the thread function, and a message box belongs on the
            // main thread, so only the text is kept for QueryFinished.
            Error = ExceptionMessage(e);
        }
    }
};

// --- The window ---------------------------------------------------------------------

TShowAwardForm::TShowAwardForm(TLogDataModule& module, TZrIniFile* mainIni, TZrIniFile* viewIni, QWidget* owner)
    : TCaptionPanelForm(owner, Qt::Window), FModule(module), FMainIni(mainIni), FViewIni(viewIni)
{
    setObjectName(QStringLiteral("ShowAwardForm"));
    setWindowTitle(QStringLiteral("Award"));
    // The controls have to exist and the mode and band lists have to be filled before their check
    // marks can be read back, so the order of the next steps matters.
    BuildControls();
    FillModeList();
    FillBandList();
    if (FViewIni) {
        FViewIni->ReadCheckListBoxA(QStringLiteral("BandModes"), QStringLiteral("Modes"), ModeCheckList);
        FViewIni->ReadCheckListBoxA(QStringLiteral("BandModes"), QStringLiteral("Bands"), BandCheckList);
    }
    ReadSelectedLogs();
    if (FMainIni)
        DatePeriod.ReadDatePeriod(*FMainIni, QStringLiteral("AwardTimePeriod"));
    resize(900, 560);
    // Registered before SaveRestoreForm, so ShowAwardForm() already finds this window while its
    // state is restored.
    gShowAwardForm = this;
    SaveRestoreForm(this, FViewIni, srfCreate, [this](QAction* item) { SwitchFormOnTop(this, item); }, AwardKeptProperties());
    // The mode list follows "DXCC mode" as restored.
    if (UseDXCCModeCheckBox->isChecked()) {
        FillModeList();
        if (FViewIni)
            FViewIni->ReadCheckListBoxA(QStringLiteral("BandModes"), QStringLiteral("Modes"), ModeCheckList);
    }
    // The fonts may have been restored as plain properties. Setting each one again through
    // SetGridFont brings the row height in line with it.
    for (TAwardGrid* g : {AwardResultGrid, TitleWkdCfmGrid, WkdGrid, CfmGrid})
        g->SetGridFont(g->font());
    // Applies the restored "Minimize view" without resizing, so the restored window size is kept.
    SetView(false);
}

// Stops the workers before anything they report to disappears. The saving steps can still read the
// controls, because child widgets are freed later by the base class.
TShowAwardForm::~TShowAwardForm()
{
    if (FRunning) {
        FRunning->Cancel = true;
        FRetired.push_back(FRunning);
        FRunning = nullptr;
    }
    // Each thread is told to stop and waited for, since deleting a QThread that still runs aborts
    // the program. Closing the window can therefore take as long as a query needs to notice its
    // flag.
    for (TAwardQueryThread* t : FRetired) {
        t->Cancel = true;
        t->wait();
        delete t;
    }
    if (FWaitShown)
        CloseWaitForm();
    SaveState();
    SaveRestoreForm(this, FViewIni, srfDestroy, {}, AwardKeptProperties());
    // The tables go with the members, before the grids (children) are
    // hidden and freed: the grids must not read them any more.
    FResultModel->Set(nullptr, nullptr);
    // A newer window may have registered itself in the meantime; its pointer must survive.
    if (gShowAwardForm == this)
        gShowAwardForm = nullptr;
    HideHintWindow();
}

// Creates the controls and connects the menus, the grids and the scroll bar. The choices that
// start a query are left unconnected here and wait for AttachHandlers, so filling and restoring
// them does not run queries.
void TShowAwardForm::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    outer->setMenuBar(MainMenu);
    QMenu* result = MainMenu->addMenu(QStringLiteral("Result"));
    SaveToCSVMenu = result->addAction(QStringLiteral("Save to CSV-file"));
    SaveToCSVMenu->setObjectName(QStringLiteral("SaveToCSVMenu"));
    SaveToExcelMenu = result->addAction(QStringLiteral("Save to excel"));
    SaveToExcelMenu->setObjectName(QStringLiteral("SaveToExcelMenu"));
    ExitMenu = result->addAction(QStringLiteral("Exit"));
    ExitMenu->setObjectName(QStringLiteral("ExitMenu"));
    EditAwardMenu = MainMenu->addAction(QStringLiteral("Edit award"));
    EditAwardMenu->setObjectName(QStringLiteral("EditAwardMenu"));
    QMenu* select = MainMenu->addMenu(QStringLiteral("Select..."));
    SelectLogsMenu = select->addAction(QStringLiteral("Select logs"));
    SelectLogsMenu->setObjectName(QStringLiteral("SelectLogsMenu"));
    SelectTimePeriodMenu = select->addAction(QStringLiteral("Select time period"));
    SelectTimePeriodMenu->setObjectName(QStringLiteral("SelectTimePeriodMenu"));
    // Both exports stay off until ApplyTable has received a first result, and Recompute turns them
    // off again when no award is selected.
    SaveToCSVMenu->setEnabled(false);
    SaveToExcelMenu->setEnabled(false);
    connect(SaveToCSVMenu, &QAction::triggered, this, [this] { SaveToCSVClick(); });
    connect(SaveToExcelMenu, &QAction::triggered, this, [this] { SaveToExcelClick(); });
    connect(ExitMenu, &QAction::triggered, this, &QWidget::close);
    connect(EditAwardMenu, &QAction::triggered, this, [this] { EditAwardClick(); });
    connect(SelectLogsMenu, &QAction::triggered, this, [this] { SelectLogsClick(); });
    connect(SelectTimePeriodMenu, &QAction::triggered, this, [this] { SelectTimePeriodClick(); });

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    outer->addLayout(row, 1);

    // The table panel: sort group, result grid with its scroll bar, bottom grids.
    TablePanel = new QWidget(this);
    TablePanel->setObjectName(QStringLiteral("TablePanel"));
    auto* table = new QVBoxLayout(TablePanel);
    table->setContentsMargins(0, 0, 0, 0);
    table->setSpacing(1);
    SortGroup = new TAwardRadioGroup(QStringLiteral("SortGroup"), QStringLiteral("Sort by"), TablePanel);
    SortGroup->SetItems({QStringLiteral("First criteria")});
    SortGroup->SetItemIndex(0);
    // Hidden until a query returns SortVisible. The single item keeps index 0 valid for the first
    // QueryInput.
    SortGroup->hide();
    table->addWidget(SortGroup);
    auto* gridRow = new QHBoxLayout;
    gridRow->setSpacing(0);
    AwardResultGrid = new TAwardGrid(QStringLiteral("AwardResultGrid"), TablePanel);
    AwardResultGrid->horizontalHeader()->show();
    // The grid's own bar is replaced by ResultScrollBar, which counts rows from 1 and moves the
    // current cell rather than only the view.
    AwardResultGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FResultModel = new TAwardGridModel(this);
    AwardResultGrid->setModel(FResultModel);
    gridRow->addWidget(AwardResultGrid, 1);
    ResultScrollBar = new QScrollBar(Qt::Vertical, TablePanel);
    ResultScrollBar->setObjectName(QStringLiteral("ResultScrollBar"));
    ResultScrollBar->setEnabled(false);
    gridRow->addWidget(ResultScrollBar);
    table->addLayout(gridRow, 1);
    // The model member is passed by reference, so the one lambda creates the grid and fills in
    // FTitleModel, FWkdModel or FCfmModel. Both scroll bars are off because each of these grids
    // shows one row whose widths follow the result grid.
    auto bottomGrid = [&](const char* name, TAwardStringModel*& model) {
        auto* g = new TAwardGrid(QString::fromLatin1(name), TablePanel);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        model = new TAwardStringModel(this);
        g->setModel(model);
        table->addWidget(g);
        return g;
    };
    TitleWkdCfmGrid = bottomGrid("TitleWkdCfmGrid", FTitleModel);
    WkdGrid = bottomGrid("WkdGrid", FWkdModel);
    CfmGrid = bottomGrid("CfmGrid", FCfmModel);
    WkdGrid->SetColor(QColor(0xC0, 0xC0, 0xC0));
    CfmGrid->SetColor(QColor(0xC0, 0xC0, 0xC0));
    // The address of the member, taken once. Set() changes the pointer stored there, and all four
    // delegates see the new table.
    const TAwardTable* const* tableRef = &FResultModel->Table;
    AwardResultGrid->setItemDelegate(new TAwardCellDelegate(AwardResultGrid, tableRef, true));
    for (TAwardGrid* g : {TitleWkdCfmGrid, WkdGrid, CfmGrid})
        g->setItemDelegate(new TAwardCellDelegate(g, tableRef, false));
    row->addWidget(TablePanel, 1);

    // The side panel.
    SidePanel = new QScrollArea(this);
    SidePanel->setObjectName(QStringLiteral("SidePanel"));
    SidePanel->setWidgetResizable(true);
    SidePanel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* side = new QWidget(SidePanel);
    auto* col = new QVBoxLayout(side);
    col->setContentsMargins(3, 3, 3, 3);
    col->setSpacing(2);
    col->addWidget(new QLabel(QStringLiteral("Select award"), side));
    AwardComboBox = new QComboBox(side);
    AwardComboBox->setObjectName(QStringLiteral("AwardComboBox"));
    col->addWidget(AwardComboBox);
    ShowOnlyWkdQSOCheckBox = new TAwardCheckBox(QStringLiteral("ShowOnlyWkdQSOCheckBox"), QStringLiteral("Only wkd/cfm QSO"), side);
    ShowOnlyCfmQSOCheckBox = new TAwardCheckBox(QStringLiteral("ShowOnlyCfmQSOCheckBox"), QStringLiteral("Only cfm QSO"), side);
    ShowOnlyNOTWkdQSOCheckBox = new TAwardCheckBox(QStringLiteral("ShowOnlyNOTWkdQSOCheckBox"), QStringLiteral("Only NOT wkd QSO"), side);
    ShowOnlyNOTCfmQSOCheckBox = new TAwardCheckBox(QStringLiteral("ShowOnlyNOTCfmQSOCheckBox"), QStringLiteral("Only NOT cfm QSO"), side);
    ShowOnlyNOTCfmQSOAtAllCheckBox =
        new TAwardCheckBox(QStringLiteral("ShowOnlyNOTCfmQSOAtAllCheckBox"), QStringLiteral("Only NOT cfm QSO (At all)"), side);
    for (QCheckBox* b : {static_cast<QCheckBox*>(ShowOnlyWkdQSOCheckBox), static_cast<QCheckBox*>(ShowOnlyCfmQSOCheckBox),
                         static_cast<QCheckBox*>(ShowOnlyNOTWkdQSOCheckBox), static_cast<QCheckBox*>(ShowOnlyNOTCfmQSOCheckBox),
                         static_cast<QCheckBox*>(ShowOnlyNOTCfmQSOAtAllCheckBox)})
        col->addWidget(b);
    auto* qsl = new QGroupBox(QStringLiteral("QSL method"), side);
    qsl->setObjectName(QStringLiteral("QSLMethodGroupBox"));
    auto* qslGrid = new QGridLayout(qsl);
    qslGrid->setContentsMargins(3, 2, 3, 2);
    qslGrid->setSpacing(0);
    const TConfirmationKind* kinds = ConfirmationKinds();
    for (int i = 0; i < 16; ++i) {
        QSLBoxes[i] = new TAwardCheckBox(QString::fromLatin1(kQSLBoxNames[i]), QString::fromLatin1(kinds[i].CheckBox), qsl);
        // Fills two columns of eight from top to bottom: box 3 goes to row 3 of the left column,
        // box 11 to row 3 of the right one.
        qslGrid->addWidget(QSLBoxes[i], i % 8, i / 8);
    }
    QSLBoxes[0]->setChecked(true);  // "Paper" at the first start
    col->addWidget(qsl);
    WkdCfmMethodCheckBox = new TAwardCheckBox(QStringLiteral("WkdCfmMethodCheckBox"), QStringLiteral("Show Cfm/Wkd method"), side);
    col->addWidget(WkdCfmMethodCheckBox);
    TransformGroup = new TAwardRadioGroup(QStringLiteral("TransformGroup"), QStringLiteral("Transform"), side);
    TransformGroup->SetItems({QStringLiteral("By Bands"), QStringLiteral("By Modes")});
    TransformGroup->SetItemIndex(0);
    col->addWidget(TransformGroup);
    SideGrid = new TAwardGrid(QStringLiteral("SideGrid"), side);
    FSideModel = new TAwardStringModel(this);
    SideGrid->setModel(FSideModel);
    SideGrid->setItemDelegate(new TSideGridDelegate(SideGrid));
    SideGrid->setMinimumHeight(120);
    col->addWidget(SideGrid);
    auto* totals = new QHBoxLayout;
    TotalLabel = new QLabel(QStringLiteral("Total:"), side);
    TotalLabel->setObjectName(QStringLiteral("TotalLabel"));
    TotalText = new QLabel(side);
    TotalText->setObjectName(QStringLiteral("TotalText"));
    for (QLabel* l : {TotalLabel, TotalText}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: red"));
    }
    totals->addWidget(TotalLabel);
    totals->addWidget(TotalText, 1);
    col->addLayout(totals);
    UseDXCCModeCheckBox = new TAwardCheckBox(QStringLiteral("UseDXCCModeCheckBox"), QStringLiteral("DXCC mode"), side);
    col->addWidget(UseDXCCModeCheckBox);
    auto checkList = [&](const char* name, const QStringList& items, int height) {
        auto* list = new QListWidget(side);
        list->setObjectName(QString::fromLatin1(name));
        for (const QString& item : items) {
            auto* entry = new QListWidgetItem(item, list);
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            entry->setCheckState(Qt::Unchecked);
        }
        list->setMinimumHeight(height);
        col->addWidget(list);
        return list;
    };
    col->addWidget(new QLabel(QStringLiteral("Mode"), side));
    ModeCheckList = checkList("ModeCheckList", {}, 80);
    col->addWidget(new QLabel(QStringLiteral("Band"), side));
    BandCheckList = checkList("BandCheckList", {}, 80);
    col->addWidget(new QLabel(QStringLiteral("Continent"), side));
    ContinentCheckList = checkList("ContinentCheckList", {"EU", "AS", "AF", "NA", "SA", "OC"}, 60);
    col->addWidget(new QLabel(QStringLiteral("Operators"), side));
    OperatorEdit = new QLineEdit(side);
    OperatorEdit->setObjectName(QStringLiteral("OperatorEdit"));
    // textEdited is sent for typing and not for setText, so the upper-casing does not call itself
    // again. setText moves the cursor to the end, so its position is put back for edits in the
    // middle of the text.
    connect(OperatorEdit, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) {
            const int pos = OperatorEdit->cursorPosition();
            OperatorEdit->setText(t.toUpper());
            OperatorEdit->setCursorPosition(pos);
        }
    });
    col->addWidget(OperatorEdit);
    OperatorList = new QListWidget(side);
    OperatorList->setObjectName(QStringLiteral("OperatorList"));
    OperatorList->setMinimumHeight(40);
    col->addWidget(OperatorList);
    auto* opButtons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add operator"), side);
    add->setObjectName(QStringLiteral("AddOperatorButton"));
    auto* del = new QPushButton(QStringLiteral("Del. operator"), side);
    del->setObjectName(QStringLiteral("DelOperatorButton"));
    opButtons->addWidget(add);
    opButtons->addWidget(del);
    col->addLayout(opButtons);
    connect(add, &QPushButton::clicked, this, [this] {
        const QString op = OperatorEdit->text().trimmed().toUpper();
        // MatchFixedString compares whole texts without regard to case, so an operator already in
        // the list is not added twice. Neither operator button starts a query; the list is read
        // when the next one begins.
        if (!op.isEmpty() && OperatorList->findItems(op, Qt::MatchFixedString).isEmpty())
            OperatorList->addItem(op);
    });
    // With no current item this deletes a null pointer, which does nothing. Deleting an item also
    // takes it out of its list.
    connect(del, &QPushButton::clicked, this, [this] { delete OperatorList->currentItem(); });
    col->addWidget(new QLabel(QStringLiteral("Propagation"), side));
    PropagationCheckList = checkList("PropagationCheckList",
                                     {"AUR", "AUE", "BS", "ECH", "EME", "ES", "FAI", "F2", "INTERNET", "ION", "IRL", "MS", "RPT", "RS",
                                      "SAT", "TEP", "TR"},
                                     80);
    col->addStretch(1);
    SidePanel->setWidget(side);
    // Horizontal scrolling is off, so the panel must be at least as wide as its contents, with 20
    // pixels to spare. SetView uses this minimum as the width of the minimised window.
    SidePanel->setMinimumWidth(side->sizeHint().width() + 20);
    row->addWidget(SidePanel);

    // The pop-up menu of the grids.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    MinimizeViewMenu = new TAwardAction(QStringLiteral("MinimizeViewMenu"), QStringLiteral("Minimize view"), this);
    PopupMenu->addAction(MinimizeViewMenu);
    connect(MinimizeViewMenu, &QAction::triggered, this, [this] { SetView(true); });
    PopupMenu->addSeparator();
    auto fontItem = [&](const QString& caption, TAwardGrid* grid) {
        connect(PopupMenu->addAction(caption), &QAction::triggered, this, [this, grid] { ChooseFont(grid); });
    };
    fontItem(QStringLiteral("Genegal award table font"), AwardResultGrid);
    fontItem(QStringLiteral("Title Wkd/Cfm tables font"), TitleWkdCfmGrid);
    fontItem(QStringLiteral("\"Worked\" table font"), WkdGrid);
    fontItem(QStringLiteral("\"Confirmed\" table font"), CfmGrid);
    PopupMenu->addSeparator();
    auto colorItem = [&](const QString& caption, TAwardGrid* grid) {
        connect(PopupMenu->addAction(caption), &QAction::triggered, this, [this, grid] { ChooseColor(grid); });
    };
    colorItem(QStringLiteral("Title Wkd/Cfm tables color"), TitleWkdCfmGrid);
    colorItem(QStringLiteral("\"Worked\" table color"), WkdGrid);
    colorItem(QStringLiteral("\"Confirmed\" table color"), CfmGrid);
    // Mouse events reach the viewport and not the grid, so the filter is installed there. Without
    // mouse tracking, moves would arrive only with a button pressed and the hints would not follow
    // the pointer.
    for (TAwardGrid* g : {AwardResultGrid, TitleWkdCfmGrid, WkdGrid, CfmGrid}) {
        g->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& pos) { PopupMenu->popup(g->mapToGlobal(pos)); });
        connect(g, &QAbstractItemView::doubleClicked, this, [this, g](const QModelIndex& i) { CellDoubleClick(g, i.row(), i.column()); });
        g->viewport()->installEventFilter(this);
        g->viewport()->setMouseTracking(true);
    }
    // Row -1 stands for the header line, the same value the bottom grids use in CellDoubleClick.
    connect(AwardResultGrid->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int column) { CellDoubleClick(AwardResultGrid, -1, column); });
    // The scroll bar moves the grid's current row; a selected cell moves the bar.
    connect(ResultScrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!FTable || FTable->Rows.empty())
            return;
        // The bar counts from 1 and the model from 0, so value 1 selects row 0. Clamping keeps a
        // stray value within the table.
        const int row = std::clamp(value, 1, int(FTable->Rows.size())) - 1;
        // Without a current cell the column is -1; the first column is used then.
        const int column = std::max(0, AwardResultGrid->currentIndex().column());
        AwardResultGrid->setCurrentIndex(FResultModel->index(row, column));
        AwardResultGrid->scrollTo(FResultModel->index(row, column));
    });
    connect(AwardResultGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (i.isValid() && ResultScrollBar->isEnabled()) {
            // Without the blocker the bar's handler would set the current cell again in answer to
            // the cell's own change.
            const QSignalBlocker block(ResultScrollBar);
            ResultScrollBar->setValue(i.row() + 1);
        }
    });
}

// Refills the list with mode groups or with single modes, as "DXCC mode" says, with every entry
// unchecked. The `::` picks the free function of the same name; without it the call would look up
// this method.
void TShowAwardForm::FillModeList()
{
    ModeCheckList->clear();
    QStringList modes;
    if (UseDXCCModeCheckBox->isChecked())
        FillModeGroupList(modes, true);
    else
        ::FillModeList(modes, true);
    for (const QString& m : modes) {
        auto* entry = new QListWidgetItem(m, ModeCheckList);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
    }
}

void TShowAwardForm::FillBandList()
{
    BandCheckList->clear();
    QStringList bands;
    FillADIFBandList(bands, true);
    for (const QString& b : bands) {
        auto* entry = new QListWidgetItem(b, BandCheckList);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Unchecked);
    }
}

// Reads the stored choice of logs. When it is empty the current log stands in, and with no log
// open either, the list stays empty.
void TShowAwardForm::ReadSelectedLogs()
{
    SelectedLogs.clear();
    ReadSelectedLogsList(QStringLiteral("AwardLogs"), SelectedLogs);
    if (SelectedLogs.isEmpty() && !FModule.LogName().isEmpty())
        SelectedLogs << FModule.LogName();
}

void TShowAwardForm::showEvent(QShowEvent* e)
{
    TCaptionPanelForm::showEvent(e);
    // A window can be shown many times, but the state is restored and the handlers attached only
    // at the first. The flag is set before the work, so a nested show event does not repeat it.
    if (FShownOnce)
        return;
    FShownOnce = true;
    RestoreFormStateAndStyle(this, FViewIni);
    // Has to come after the restore: the handlers would otherwise answer the restored values with
    // queries.
    AttachHandlers();
    FSideModel->Set({{TransformGroup->ItemIndex() == 1 ? QStringLiteral("Mode") : QStringLiteral("Band"), QStringLiteral("Wkd"),
                      QStringLiteral("Cfm")}});
    SideGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Built once the window is on the screen.
    QTimer::singleShot(0, this, [this] {
        AwardResultGrid->viewport()->update();
        SelectAward();
    });
}

void TShowAwardForm::AttachHandlers()
{
    // A second connection would run each handler twice per click.
    if (FHandlersAttached)
        return;
    FHandlersAttached = true;
    connect(UseDXCCModeCheckBox, &QCheckBox::clicked, this, [this] {
        FillModeList();
        Recompute(UseDXCCModeCheckBox);
    });
    // Unlike `clicked` on the boxes, currentIndexChanged is also sent when code changes the index.
    // RefillAwardList and SelectAward block the combo box's signals for that reason.
    connect(AwardComboBox, &QComboBox::currentIndexChanged, this, [this] { Recompute(AwardComboBox); });
    for (QCheckBox* b : {static_cast<QCheckBox*>(ShowOnlyWkdQSOCheckBox), static_cast<QCheckBox*>(ShowOnlyCfmQSOCheckBox),
                         static_cast<QCheckBox*>(ShowOnlyNOTWkdQSOCheckBox), static_cast<QCheckBox*>(ShowOnlyNOTCfmQSOCheckBox),
                         static_cast<QCheckBox*>(ShowOnlyNOTCfmQSOAtAllCheckBox), static_cast<QCheckBox*>(WkdCfmMethodCheckBox)})
        connect(b, &QCheckBox::clicked, this, [this, b] { Recompute(b); });
    for (TAwardCheckBox* b : QSLBoxes)
        connect(b, &QCheckBox::clicked, this, [this, b] { Recompute(b); });
    TransformGroup->OnClick = [this] {
        FSideModel->Set({{TransformGroup->ItemIndex() == 1 ? QStringLiteral("Mode") : QStringLiteral("Band"), QStringLiteral("Wkd"),
                          QStringLiteral("Cfm")}});
        Recompute(TransformGroup);
    };
    SortGroup->OnClick = [this] {
        // Remembers that the user chose the order himself. Recompute passes the flag to the next
        // query and then clears it.
        FSortChanged = true;
        Recompute(SortGroup);
    };
    for (QListWidget* list : {ModeCheckList, BandCheckList, PropagationCheckList, ContinentCheckList})
        connect(list, &QListWidget::itemChanged, this, [this, list] { Recompute(list); });
}

// Reads the award names afresh from the awards database. If that fails, the error is shown and the
// list is left empty.
void TShowAwardForm::RefillAwardList()
{
    QStringList names;
    try {
        TAwardsBase awards(AwardsBaseFileName());
        names = awards.AwardNames();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    const QSignalBlocker block(AwardComboBox);
    AwardComboBox->clear();
    AwardComboBox->addItems(names);
    // addItems selects the first entry of an empty combo box, so the choice is cleared here. The
    // caller has to select an award afterwards, as SelectAward does.
    AwardComboBox->setCurrentIndex(-1);
}

// Selects the given award, or with no name the one last stored in the view file, or ActiveAward
// when there is no view file. A given name is stored first, so it becomes the remembered award
// even when the list does not contain it.
void TShowAwardForm::SelectAward(const QString& name)
{
    if (!name.isEmpty() && FViewIni)
        FViewIni->WriteString(objectName(), QStringLiteral("ActiveAward"), name);
    RefillAwardList();
    const QString active = !name.isEmpty() ? name : FViewIni ? FViewIni->ReadString(objectName(), QStringLiteral("ActiveAward"), QString())
                                                             : ActiveAward;
    // Whole name, case-sensitive: "wac" does not select "WAC".
    const int index = AwardComboBox->findText(active, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) {
        ClearGrids();
        return;
    }
    {
        // Blocked so that the query is started once, by the explicit call below, and also when the
        // index does not change.
        const QSignalBlocker block(AwardComboBox);
        AwardComboBox->setCurrentIndex(index);
    }
    Recompute(AwardComboBox);
}

// Recompute keeps the boxes exclusive, but restored settings may have several checked. The order
// of the tests then decides and the first checked box counts.
TAwardFilter TShowAwardForm::Filter() const
{
    if (ShowOnlyWkdQSOCheckBox->isChecked())
        return TAwardFilter::afOnlyWkdCfm;
    if (ShowOnlyCfmQSOCheckBox->isChecked())
        return TAwardFilter::afOnlyCfm;
    if (ShowOnlyNOTWkdQSOCheckBox->isChecked())
        return TAwardFilter::afOnlyNotWkd;
    if (ShowOnlyNOTCfmQSOCheckBox->isChecked())
        return TAwardFilter::afOnlyNotCfm;
    if (ShowOnlyNOTCfmQSOAtAllCheckBox->isChecked())
        return TAwardFilter::afOnlyNotCfmAtAll;
    return TAwardFilter::afNone;
}

// Checks the box of the given filter and clears the others; afNone matches no entry and clears all
// five.
void TShowAwardForm::SetFilterBoxes(TAwardFilter filter)
{
    const std::pair<QCheckBox*, TAwardFilter> boxes[] = {{ShowOnlyWkdQSOCheckBox, TAwardFilter::afOnlyWkdCfm},
                                                         {ShowOnlyCfmQSOCheckBox, TAwardFilter::afOnlyCfm},
                                                         {ShowOnlyNOTWkdQSOCheckBox, TAwardFilter::afOnlyNotWkd},
                                                         {ShowOnlyNOTCfmQSOCheckBox, TAwardFilter::afOnlyNotCfm},
                                                         {ShowOnlyNOTCfmQSOAtAllCheckBox, TAwardFilter::afOnlyNotCfmAtAll}};
    for (const auto& [box, f] : boxes) {
        const QSignalBlocker block(box);
        box->setChecked(f == filter);
    }
}

// Bit i stands for QSLBoxes[i]. With only the paper box (0) and the eQSL box (2) checked the
// result is 1 + 4 = 5.
uint32_t TShowAwardForm::CheckedBoxes() const
{
    uint32_t boxes = 0;
    for (int i = 0; i < 16; ++i)
        if (QSLBoxes[i]->isChecked())
            boxes |= 1u << i;
    return boxes;
}

// An empty list means that nothing is checked. TableOptions, for one, reads that as "no
// restriction" and takes all the groups.
QStringList TShowAwardForm::CheckedItems(const QListWidget* list) const
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            items << list->item(i)->text();
    return items;
}

QStringList TShowAwardForm::Items(const QListWidget* list) const
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

// Copies the choices for one query. It reads the controls, so it has to run on the main thread,
// and the worker then uses only the copy.
TAwardQueryInput TShowAwardForm::QueryInput(bool byBands) const
{
    TAwardQueryInput in;
    in.AwardsBaseFile = AwardsBaseFileName();
    in.LogDatabaseFile = FModule.LogBase.FileName();
    in.AwardName = AwardComboBox->currentText();
    in.SelectedLogs = SelectedLogs;
    in.DatePeriod = DatePeriod;
    // The copy goes to another thread, so the callback of the window's own period must not travel
    // with it.
    in.DatePeriod.OnDatePeriodChanged = nullptr;
    in.BandItems = Items(BandCheckList);
    in.CheckedBands = CheckedItems(BandCheckList);
    in.ModeItems = Items(ModeCheckList);
    in.CheckedModes = CheckedItems(ModeCheckList);
    in.DXCCMode = UseDXCCModeCheckBox->isChecked();
    in.Operators = Items(OperatorList);
    in.CheckedPropagationModes = CheckedItems(PropagationCheckList);
    in.CheckedContinents = CheckedItems(ContinentCheckList);
    in.ConfirmationBoxes = CheckedBoxes();
    in.ShowCfmWkdMethod = WkdCfmMethodCheckBox->isChecked();
    in.Filter = Filter();
    in.ByBands = byBands;
    in.SortItems = SortGroup->Items();
    // With no sort button checked the index is -1; the first item is used instead.
    in.SortIndex = std::max(0, SortGroup->ItemIndex());
    in.SortChanged = FSortChanged;
    return in;
}

TAwardTableOptions TShowAwardForm::TableOptions() const
{
    TAwardTableOptions o;
    // Grouping applies only to a crosstab by modes with "DXCC mode" on, because only then does the
    // mode list hold group names.
    o.Grouped = TransformGroup->ItemIndex() == 1 && UseDXCCModeCheckBox->isChecked();
    if (o.Grouped) {
        o.Groups = CheckedItems(ModeCheckList);
        if (o.Groups.isEmpty())
            o.Groups = Items(ModeCheckList);
    }
    o.ShowMethod = WkdCfmMethodCheckBox->isChecked();
    o.Boxes = CheckedBoxes();
    o.CheckedContinents = CheckedItems(ContinentCheckList);
    o.ContinentOf = ContinentOfValue;
    return o;
}

// Joins the award's name and the time period, for example "Award: " followed by the name, a space
// and the period's text.
void TShowAwardForm::UpdateCaption()
{
    SetCaption(QStringLiteral("Award: ") + AwardComboBox->currentText() + u' ' + DatePeriod.GetString());
}

// Starts the query for the current choices. `sender` matters only for the five filter boxes; for
// any other sender the first step changes nothing. The steps keep their order: the old table
// leaves the screen, the old query is retired, and only then are the new input and thread created.
void TShowAwardForm::Recompute(QObject* sender)
{
    // 1. The filters exclude each other.
    for (TAwardCheckBox* b : {ShowOnlyWkdQSOCheckBox, ShowOnlyCfmQSOCheckBox, ShowOnlyNOTWkdQSOCheckBox, ShowOnlyNOTCfmQSOCheckBox,
                              ShowOnlyNOTCfmQSOAtAllCheckBox})
        if (sender == b && b->isChecked())
            for (TAwardCheckBox* other : {ShowOnlyWkdQSOCheckBox, ShowOnlyCfmQSOCheckBox, ShowOnlyNOTWkdQSOCheckBox,
                                          ShowOnlyNOTCfmQSOCheckBox, ShowOnlyNOTCfmQSOAtAllCheckBox})
                if (other != b) {
                    const QSignalBlocker block(other);
                    other->setChecked(false);
                }
    // 2.
    ActiveAward = AwardComboBox->currentText();
    if (FViewIni)
        FViewIni->WriteString(objectName(), QStringLiteral("ActiveAward"), ActiveAward);
    ClearGrids();
    // A running query is superseded: it is told to stop and its result dropped.
    if (FRunning) {
        // The thread cannot be deleted while it runs, so it moves to FRetired. QueryFinished
        // deletes it when it ends, or the destructor does after waiting for it.
        FRunning->Cancel = true;
        FRetired.push_back(FRunning);
        FRunning = nullptr;
    }
    ++FGeneration;
    // 3.
    if (AwardComboBox->currentIndex() < 0 || ActiveAward.isEmpty()) {
        // With no award there is nothing to run. The wait window of a retired query has to be
        // closed here, because QueryFinished leaves it alone for superseded threads, and
        // OnTableReady is still called so that a listener is not left waiting.
        SaveToCSVMenu->setEnabled(false);
        SaveToExcelMenu->setEnabled(false);
        if (FWaitShown) {
            FWaitShown = false;
            CloseWaitForm();
        }
        if (OnTableReady)
            OnTableReady();
        return;
    }
    // 4. Off the main thread, under the wait window; this window keeps its
    // clicks, so that a newer choice can supersede the running one.
    UpdateCaption();
    // One wait window serves a whole chain of superseded queries. It stays open until the last of
    // them finishes.
    if (!FWaitShown) {
        FWaitShown = true;
        ShowWaitForm(QStringLiteral("Please wait!"), false);
        setEnabled(true);
    }
    // Anything but index 1 counts as "By Bands", including -1 for no choice.
    auto* thread = new TAwardQueryThread(QueryInput(TransformGroup->ItemIndex() != 1), TableOptions(), FGeneration);
    // The query has its copy of the flag by now, so a chosen order counts as new for one query
    // only.
    FSortChanged = false;
    // ClearGrids put the previous table aside. The new thread frees it first, which keeps the main
    // thread from stalling on a big one.
    thread->OldResult = std::move(FOldResult);
    thread->OldTable = std::move(FOldTable);
    // Connected before start(), so a very short query cannot end unnoticed. The queued connection
    // with `this` as context makes QueryFinished run on the main thread.
    connect(thread, &QThread::finished, this, [this, thread] { QueryFinished(thread); }, Qt::QueuedConnection);
    FRunning = thread;
    thread->start();
}

// Called once for each thread that ends, in whatever order they end. If A was superseded by B, A
// no longer equals FRunning and is only deleted, even when it finishes after B has been shown.
void TShowAwardForm::QueryFinished(TAwardQueryThread* thread)
{
    if (thread != FRunning) {
        FRetired.remove(thread);
        delete thread;  // superseded: dropped
        return;
    }
    FRunning = nullptr;
    // Owns the thread from here on, so it is deleted on every way out together with whatever was
    // not moved into the window.
    std::unique_ptr<TAwardQueryThread> done(thread);
    if (FWaitShown) {
        FWaitShown = false;
        CloseWaitForm();
    }
    // The error comes first, since a result may exist although building the table failed. A
    // cancelled query without an error has no table and leaves the grids empty.
    if (!done->Error.isEmpty()) {
        MSG(done->Error, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    } else if (done->Result && done->Table) {
        ApplyTable(std::move(done->Result), std::move(done->Table));
    }
    if (OnTableReady)
        OnTableReady();
}

// Empties the display and puts the shown result aside. The result model lets go of its pointers
// before the objects move, so no repaint can read them afterwards.
void TShowAwardForm::ClearGrids()
{
    FShown = false;
    FResultModel->Set(nullptr, nullptr);
    // A big table takes a while to free: the next query's thread does it.
    if (FResult)
        FOldResult = std::move(FResult);
    if (FTable)
        FOldTable = std::move(FTable);
    // One row with one empty text keeps a blank cell on show instead of an empty area.
    FTitleModel->Set({{QString()}});
    FWkdModel->Set({{QString()}});
    FCfmModel->Set({{QString()}});
    FSideModel->Set({{TransformGroup->ItemIndex() == 1 ? QStringLiteral("Mode") : QStringLiteral("Band"), QStringLiteral("Wkd"),
                      QStringLiteral("Cfm")}});
    TotalText->clear();
    SyncScrollBar();
}

// Shows a finished query. The controls follow the result first, because the query may have changed
// the filter and the sort items; the signals are blocked or not sent, so this does not start
// another query.
void TShowAwardForm::ApplyTable(std::unique_ptr<TAwardQueryResult> result, std::unique_ptr<TAwardTable> table)
{
    // A free award has cleared its boxes.
    if (result->Filter != Filter())
        SetFilterBoxes(result->Filter);
    // The sort group as the query left it.
    if (result->SortItems != SortGroup->Items())
        SortGroup->SetItems(result->SortItems);
    {
        const QSignalBlocker block(SortGroup);
        SortGroup->SetItemIndex(result->SortIndex);
    }
    SortGroup->setVisible(result->SortVisible);
    SaveToCSVMenu->setEnabled(true);
    SaveToExcelMenu->setEnabled(true);
    // The sort group and the menus have been updated by now, but the grids stay as ClearGrids left
    // them. The empty result is freed on return.
    if (result->Rows.empty()) {
        MSG(QStringLiteral("Not found data for this diplom!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    FResult = std::move(result);
    FTable = std::move(table);
    FShown = true;
    // The window owns both objects before the model sees them, so the bare pointers stay valid
    // until the next ClearGrids.
    FResultModel->Set(FResult.get(), FTable.get());
    const TAwardTable& t = *FTable;
    QStringList titles{QStringLiteral("Wkd/Cfm")}, worked, confirmed;
    int wkdSum = 0, cfmSum = 0;
    std::vector<QStringList> side{{TransformGroup->ItemIndex() == 1 ? QStringLiteral("Mode") : QStringLiteral("Band"),
                                   QStringLiteral("Wkd"), QStringLiteral("Cfm")}};
    // Each pivot column gives one cell in the bottom grids and one row in the side grid. With
    // worked counts 3 and 5, the "Worked" grid shows 8, 3, 5, since the sum is put in front, and
    // the side grid ends with a "Total" row of 8.
    for (int c = 0; c < t.Columns; ++c) {
        titles << t.Headers.value(t.CriteriaColumns + c);
        worked << QString::number(t.Worked[size_t(c)]);
        confirmed << QString::number(t.Confirmed[size_t(c)]);
        wkdSum += t.Worked[size_t(c)];
        cfmSum += t.Confirmed[size_t(c)];
        side.push_back({t.Headers.value(t.CriteriaColumns + c), worked.back(), confirmed.back()});
    }
    side.push_back({QStringLiteral("Total"), QString::number(wkdSum), QString::number(cfmSum)});
    FTitleModel->Set({titles});
    FWkdModel->Set({QStringList{QString::number(wkdSum)} + worked});
    FCfmModel->Set({QStringList{QString::number(cfmSum)} + confirmed});
    FSideModel->Set(std::move(side));
    TotalText->setText(t.TotalText);
    // Needs FTable to be set already, as the widths are taken from its headers and column counts.
    UpdateWidths();
    SyncScrollBar();
}

// Fits heights and widths to the fonts and the table. It is called for a new table and for a new
// font; without a table only the row heights and the bottom grids' heights are set.
void TShowAwardForm::UpdateWidths()
{
    for (TAwardGrid* g : {AwardResultGrid, TitleWkdCfmGrid, WkdGrid, CfmGrid, SideGrid})
        g->verticalHeader()->setDefaultSectionSize(g->RowHeight());
    // Each bottom grid is one row high: the row itself plus the frame above and below.
    for (TAwardGrid* g : {TitleWkdCfmGrid, WkdGrid, CfmGrid})
        g->setFixedHeight(g->RowHeight() + 2 * g->frameWidth());
    if (!FTable)
        return;
    const int columns = FTable->CriteriaColumns + FTable->Columns;
    QHeaderView* header = AwardResultGrid->horizontalHeader();
    AwardResultGrid->horizontalHeader()->setFixedHeight(AwardResultGrid->RowHeight());
    // Up to five columns get equal widths, the widest header plus 5 pixels, and do not spread over
    // the window. From six columns on they share the full width.
    if (columns < 6) {
        const QFontMetrics fm(AwardResultGrid->font());
        int widest = 0;
        for (const QString& h : FTable->Headers)
            widest = std::max(widest, fm.horizontalAdvance(h));
        header->setSectionResizeMode(QHeaderView::Interactive);
        for (int c = 0; c < columns; ++c)
            AwardResultGrid->setColumnWidth(c, widest + 5);
    } else {
        header->setSectionResizeMode(QHeaderView::Stretch);
    }
    // The bottom grids: the first column spans the criteria, the others
    // follow the pivot columns.
    QTimer::singleShot(0, this, [this] {
        // Runs after the event loop has laid the result grid out, when the stretched widths are
        // real. A new query may have cleared the table in between, so it is tested again.
        if (!FTable)
            return;
        // Two criteria columns of 60 and 40 pixels give the first bottom column 100. Pivot column
        // c of the result grid then lines up with bottom column c + 1.
        int criteria = 0;
        for (int c = 0; c < FTable->CriteriaColumns; ++c)
            criteria += AwardResultGrid->columnWidth(c);
        for (TAwardGrid* g : {TitleWkdCfmGrid, WkdGrid, CfmGrid}) {
            g->setColumnWidth(0, criteria);
            for (int c = 0; c < FTable->Columns; ++c)
                g->setColumnWidth(c + 1, AwardResultGrid->columnWidth(FTable->CriteriaColumns + c));
        }
    });
}

void TShowAwardForm::SyncScrollBar()
{
    // Setting the range can change the value, and the value handler would then move the current
    // cell of the grid.
    const QSignalBlocker block(ResultScrollBar);
    const int rows = FTable ? int(FTable->Rows.size()) : 0;
    ResultScrollBar->setEnabled(rows >= 2);
    // With no row or a single one there is nothing to scroll. The disabled bar also keeps the
    // grid's currentChanged handler from writing to it.
    if (rows < 2) {
        ResultScrollBar->setRange(0, 0);
        return;
    }
    ResultScrollBar->setRange(1, rows);
    // As many whole rows as fit on the screen: a viewport of 300 pixels with rows of 19 gives 15.
    // The two limits prevent a division by zero and a step of 0.
    ResultScrollBar->setPageStep(std::max(1, AwardResultGrid->viewport()->height() / std::max(1, AwardResultGrid->RowHeight())));
    // With no current cell the row is -1, which becomes 0 and then value 1, the first row.
    ResultScrollBar->setValue(std::max(0, AwardResultGrid->currentIndex().row()) + 1);
}

// Shows or hides the table part as the menu item is checked. `doResize` is true for the user's
// click and false in the constructor, where the restored size has to stay.
void TShowAwardForm::SetView(bool doResize)
{
    const bool minimised = MinimizeViewMenu->isChecked();
    TablePanel->setVisible(!minimised);
    ResultScrollBar->setVisible(!minimised);
    if (doResize)
        // The side panel alone keeps the width its controls need (over 161 pixels).
        resize(minimised ? std::max(161, SidePanel->minimumWidth()) : TablePanel->width() + SidePanel->width(), height());
}

// Without a view file nothing is kept. The two check lists are written separately because
// AwardKeptProperties does not contain them.
void TShowAwardForm::SaveState()
{
    if (!FViewIni)
        return;
    FViewIni->WriteCheckListBoxA(QStringLiteral("BandModes"), QStringLiteral("Bands"), BandCheckList);
    FViewIni->WriteCheckListBoxA(QStringLiteral("BandModes"), QStringLiteral("Modes"), ModeCheckList);
    SaveFormPos(this, FViewIni);
    FViewIni->SaveCompProp(this, AwardKeptProperties());
}

// --- Double click and hints ----------------------------------------------------------------

void TShowAwardForm::CellDoubleClick(QTableView* grid, int row, int column)
{
    if (!FTable || !FResult)
        return;
    TAwardQSOClick click;
    if (grid == AwardResultGrid) {
        // Here and in the bottom grids, -1 as row means all rows and -1 as column means no single
        // pivot column. With 2 criteria columns, a double click on column 5 gives pivot column 3,
        // and one on column 1 gives -1.
        click.GridRow = row;
        click.Column = column >= FTable->CriteriaColumns ? column - FTable->CriteriaColumns : -1;
    } else if (grid == WkdGrid || grid == CfmGrid || grid == TitleWkdCfmGrid) {
        click.GridRow = -1;
        // Column 0 of the bottom grids holds the sum, so the pivot columns start at 1: column 4 is
        // pivot column 3.
        click.Column = column >= 1 ? column - 1 : -1;
        click.ConfirmedGrid = grid == CfmGrid;
    } else {
        return;
    }
    click.ByBands = TransformGroup->ItemIndex() != 1;
    click.DXCCMode = UseDXCCModeCheckBox->isChecked();
    click.CheckedBands = CheckedItems(BandCheckList);
    click.CheckedModes = CheckedItems(ModeCheckList);
    click.Boxes = CheckedBoxes();
    const TAwardQSOCommand command = AwardQSOCommand(*FResult, *FTable, click, DatePeriod);
    // No command means there are no QSOs to list for this cell, so a list still open from an
    // earlier cell is closed.
    if (command.Sql.isEmpty()) {
        if (TPrevQSOForm* list = QSOForBandModeForm())
            list->close();
        return;
    }
    // The list window comes from a hook. When the hook is not installed or returns null, the
    // double click does nothing.
    TPrevQSOForm* list = AwardWindowHooks().ShowQSOForBandMode ? AwardWindowHooks().ShowQSOForBandMode() : nullptr;
    if (list)
        list->CreateQSOForBandModeFrames(SelectedLogs, command.Sql, DatePeriod, command.Params);
}

// Returns the hint text for a cell, or an empty string for no hint. Totals get the column's name
// with " Worked" or " Confirmed"; in the result grid only criteria cells of IOTA, Country and
// P150C columns have one.
QString TShowAwardForm::CellHint(QTableView* grid, int row, int column) const
{
    if (!FTable || !FResult)
        return {};
    if (grid == WkdGrid || grid == CfmGrid) {
        const QString name = column <= 0 ? QStringLiteral("Total") : FTable->Headers.value(FTable->CriteriaColumns + column - 1);
        return name + (grid == WkdGrid ? QStringLiteral(" Worked") : QStringLiteral(" Confirmed"));
    }
    // Limits the rest to the criteria columns of existing rows. This also rejects the pivot cells.
    if (grid != AwardResultGrid || row < 0 || row >= int(FTable->Rows.size()) || column < 0 || column >= FTable->CriteriaColumns)
        return {};
    const QString field = FTable->Headers.value(column);
    const QString value = FResultModel->index(row, column).data().toString();
    if (field.compare(QLatin1String("IOTA"), Qt::CaseInsensitive) == 0) {
        const QString description = DataBaseModule ? DataBaseModule->GetIOTADescription(value) : QString();
        return description.isEmpty() ? QString() : value + QStringLiteral("\r\n") + description;
    }
    if (field.compare(QLatin1String("Country"), Qt::CaseInsensitive) == 0 ||
        field.compare(QLatin1String("P150C"), Qt::CaseInsensitive) == 0) {
        TCountryData data;
        if (field.compare(QLatin1String("Country"), Qt::CaseInsensitive) == 0)
            GetCountryDataByMainPrefix(value, data);
        else
            GetCountryDataByP150C(value, data);
        return CountryHintText(data);
    }
    return {};
}

bool TShowAwardForm::eventFilter(QObject* watched, QEvent* event)
{
    // Handles pointer moves as well as tooltip events, so the hint changes as soon as the pointer
    // enters another cell.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::ToolTip) {
        for (TAwardGrid* g : {AwardResultGrid, WkdGrid, CfmGrid}) {
            if (watched != g->viewport())
                continue;
            // A tooltip event carries its position relative to the viewport; for a move the
            // cursor's screen position is converted to the same coordinates.
            const QPoint pos = event->type() == QEvent::ToolTip ? static_cast<QHelpEvent*>(event)->pos()
                                                                 : g->viewport()->mapFromGlobal(QCursor::pos());
            const QModelIndex i = g->indexAt(pos);
            const QString hint = i.isValid() ? CellHint(g, i.row(), i.column()) : QString();
            if (hint.isEmpty()) {
                HideHintWindow();
            } else if (g == AwardResultGrid && i.isValid() &&
                       FTable->Headers.value(i.column()).compare(QLatin1String("IOTA"), Qt::CaseInsensitive) != 0) {
                // Reached only with a hint that is not empty, so FTable is set and the column is
                // Country or P150C. The country is looked up again because CellHint returns only
                // text, while this hint window needs the whole record.
                TCountryData data;
                const QString value = i.data().toString();
                if (FTable->Headers.value(i.column()).compare(QLatin1String("Country"), Qt::CaseInsensitive) == 0)
                    GetCountryDataByMainPrefix(value, data);
                else
                    GetCountryDataByP150C(value, data);
                ShowCountryHint(this, g->viewport()->mapToGlobal(pos), data, 0);
            } else {
                ShowHintWindow(this, g->viewport()->mapToGlobal(pos), hint, 0, 0);
            }
            // A tooltip event ends here, so no second, ordinary tooltip is tried. Moves go on to
            // the grid, which needs them for selecting.
            return event->type() == QEvent::ToolTip;
        }
    }
    return TCaptionPanelForm::eventFilter(watched, event);
}

// --- Menu actions ---------------------------------------------------------------------------

void TShowAwardForm::SelectLogsClick()
{
    // A working copy for the dialog, so cancelling leaves the current choice untouched. The
    // accepted choice is read back from the stored section, which also applies the fallback to the
    // current log.
    QStringList logs = SelectedLogs;
    if (!SelectLogsForSection(FModule.LogConnection(), QStringLiteral("AwardLogs"), logs, this))
        return;
    ReadSelectedLogs();
    Recompute(SelectLogsMenu);
}

void TShowAwardForm::SelectTimePeriodClick()
{
    // The period is kept in the main settings file, so without that file it cannot be chosen. A
    // cancelled dialog starts no query.
    if (FMainIni && DatePeriod.SelectDatePeriod(*FMainIni, QStringLiteral("AwardTimePeriod")))
        Recompute(SelectTimePeriodMenu);
}

void TShowAwardForm::EditAwardClick()
{
    TCreateAwardForm dialog(this);
    dialog.exec();
}

void TShowAwardForm::ChooseFont(TAwardGrid* grid)
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, grid->font(), this);
    if (!ok)
        return;
    grid->SetGridFont(f);
    // A new font changes the row height and the header widths, and the bottom grids have to line
    // up again.
    UpdateWidths();
}

void TShowAwardForm::ChooseColor(TAwardGrid* grid)
{
    const QColor c = QColorDialog::getColor(grid->Color(), this);
    // A cancelled dialog returns an invalid colour, and the old one stays.
    if (c.isValid())
        grid->SetColor(c);
}

// --- Exports ----------------------------------------------------------------------------

void TShowAwardForm::SaveToCSVClick()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save to CSV"), StationHooks().DataFolder ? StationHooks().DataFolder() : QString(),
                                                      QStringLiteral("CSV file (*)"));
    if (!file.isEmpty())
        ExportCsv(file);
}

void TShowAwardForm::SaveToExcelClick()
{
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save to Excel"), StationHooks().DataFolder ? StationHooks().DataFolder() : QString(),
                                                QStringLiteral("Excel file (*.xlsx)"));
    if (file.isEmpty())
        return;
    // Compared without regard to case: "list.XLSX" stays as it is, "list" becomes "list.xlsx".
    if (!file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive))
        file += QStringLiteral(".xlsx");
    ExportWorkbook(file);
}

bool TShowAwardForm::ExportCsv(const QString& fileName) { return Export(fileName, false); }

bool TShowAwardForm::ExportWorkbook(const QString& fileName) { return Export(fileName, true); }

// Runs both crosstabs anew from the current choices and writes them as one table. It returns what
// the writer returns, or false after an exception, whose text has been shown.
bool TShowAwardForm::Export(const QString& fileName, bool workbook)
{
    ShowWaitForm(QStringLiteral("Please wait!"), false);
    // Closes the wait window on every way out, by return or by exception.
    struct TCloseWait {
        ~TCloseWait() { CloseWaitForm(); }
    } closeWait;
    try {
        // Both crosstabs with the window's choices, none of its grid rules.
        TAwardQueryInput bands = QueryInput(true);
        // Set in the two copies only; FSortChanged keeps its value for the next query of the
        // window.
        bands.SortChanged = true;
        TAwardQueryInput modes = QueryInput(false);
        modes.SortChanged = true;
        // The two crosstabs side by side, each on its own connections.
        auto modesQuery = std::async(std::launch::async, [&modes] { return OpenAwardQuery(modes); });
        // An optional, so that the result can be assigned inside the try block and used after it.
        std::optional<TAwardQueryResult> bandsResult;
        try {
            bandsResult = OpenAwardQuery(bands);
        } catch (...) {
            // The other query reads `modes` by reference, so it must have ended before this scope
            // is left. The exception then goes on to the handler below.
            modesQuery.wait();
            throw;
        }
        const TAwardQueryResult& byBands = *bandsResult;
        // Waits for the other thread. An exception thrown there comes out here and is reported in
        // the same way as one of this thread.
        const TAwardQueryResult byModes = modesQuery.get();
        const TAwardExport table = BuildAwardExport(byBands, byModes, WkdCfmMethodCheckBox->isChecked(), CheckedBoxes());
        const QString label = workbook ? QStringLiteral("Save to Excel: ") : QStringLiteral("Save to CSV: ");
        // Called by the writers after each step. It returns false once the wait window's break
        // flag is set.
        auto progress = [&label](int done, int count) {
            ShowWaitProgress(label, true, QString(), count, done);
            return !WaitFormBreak.load();
        };
        if (workbook) {
            const TStatColors& c = StatColors();
            // rgb() has the opacity in its top byte; the mask leaves 0xRRGGBB, so opaque green
            // 0xFF00FF00 becomes 0x00FF00.
            auto rgb = [](TColor colour) { return int(ColorToQColor(colour).rgb() & 0xFFFFFF); };
            // The order is confirmed, sent, worked, and the workbook writer receives the colours
            // by position only.
            const int fills[3] = {rgb(c.Stat_CfmColor), rgb(c.Stat_SentColor), rgb(c.Stat_WkdColor)};
            return WriteAwardWorkbook(table, fileName, fills, progress);
        }
        return WriteAwardCsv(table, fileName, progress);
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
}
