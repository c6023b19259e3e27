/*
 * Ties a data set, its grid and a separate scroll bar together so that they show the same current
 * row. A click in the grid goes to the model, a move of the bar goes to the data set, and the
 * model's signals then lead to FollowCurrentRow, which sets the grid's cursor and the bar.
 * FSyncing keeps that step from being taken for a click. SetColumns reads the field list, so the
 * data set has to be open before it. Once SetEditable has run, cell edits are written and posted
 * through the data set as well.
 */
#include "DataSetGridPane.h"
#include "log/LogTableModel.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_DateTime.h"
#include "qso/call/CallSignKey.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "qso/grid/GridColumns.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace {


// An action outside the table, such as SliderNoAction, ends as scEndScroll.
TScrollCode ScrollCodeOfAction(int action)
{
    static const std::pair<int, TScrollCode> codes[] = {
        {QAbstractSlider::SliderSingleStepSub, TScrollCode::scLineUp}, {QAbstractSlider::SliderSingleStepAdd, TScrollCode::scLineDown},
        {QAbstractSlider::SliderPageStepSub, TScrollCode::scPageUp},   {QAbstractSlider::SliderPageStepAdd, TScrollCode::scPageDown},
        {QAbstractSlider::SliderMove, TScrollCode::scTrack},           {QAbstractSlider::SliderToMinimum, TScrollCode::scTop},
        {QAbstractSlider::SliderToMaximum, TScrollCode::scBottom}};
    for (const auto& [a, code] : codes)
        if (a == action)
            return code;
    return TScrollCode::scEndScroll;
}

// Cell editors that type call signs.
class TCallSignCellDelegate : public QStyledItemDelegate {
public:
    // The data set is held by reference and has to outlive the delegate, which belongs to the
    // grid.
    TCallSignCellDelegate(QObject* parent, TZrDataSet& dataSet, QStringList fields, QString windowClass, uint8_t mode)
        : QStyledItemDelegate(parent), FDataSet(dataSet), FFields(std::move(fields)), FWindowClass(std::move(windowClass)), FMode(mode)
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        auto* line = qobject_cast<QLineEdit*>(editor);
        const int column = index.column();
        // An empty list takes in each column. Otherwise the column number serves as the field
        // number, so its range is checked before Field() is asked for the name.
        const bool listed = FFields.isEmpty() ||
                            (column >= 0 && column < FDataSet.FieldCount() && FFields.contains(FDataSet.Field(column).FieldName, Qt::CaseInsensitive));
        // The cast gives null for an editor that is no line edit, such as a spin box for a number;
        // that one stays as Qt made it.
        if (line && listed) {
            InstallCallSignKeyFilter(line, FWindowClass, FMode);
            UpperCaseAsTyped(line);
        }
        return editor;
    }

private:
    TZrDataSet& FDataSet;
    QStringList FFields;
    QString FWindowClass;
    uint8_t FMode;
};

}  // namespace

TZrIniFile* CallbookViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

TDataSetGridPane::TDataSetGridPane(TZrDataSet& dataSet, const QString& gridName, QWidget* parent)
    : QWidget(parent), FDataSet(dataSet)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Grid = new QTableView(this);
    Grid->setObjectName(gridName);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 4);
    Grid->horizontalHeader()->setSectionsMovable(true);
    Grid->setWordWrap(false);
    ScrollBar = new QScrollBar(Qt::Vertical, this);
    ScrollBar->setObjectName(gridName + QStringLiteral("VScrollBar"));
    ScrollBar->setEnabled(false);
    layout->addWidget(Grid, 1);
    layout->addWidget(ScrollBar);

    Model = new TLogTableModel(dataSet, this);
    Columns = new TGridColumnModel(this);
    Columns->DataSet = &dataSet;
    Columns->ShowRecordNumbers = false;
    Columns->setSourceModel(Model);
    Grid->setModel(Columns);
    connect(Model, &TLogTableModel::currentRowChanged, this, [this] { FollowCurrentRow(); });
    connect(Model, &QAbstractItemModel::modelReset, this, [this] { FollowCurrentRow(); });
    // The selection model comes into being with setModel above, so this connection has to follow
    // it. The two tests drop cursor moves made by FollowCurrentRow and clicks within the row that
    // is already current.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!FSyncing && current.isValid() && current.row() != Model->CurrentRow())
            Model->SetCurrentRow(current.row());
    });
    // actionTriggered comes from user actions and not from setValue, so FollowCurrentRow can set
    // the bar without moving the data set again.
    connect(ScrollBar, &QScrollBar::actionTriggered, this, &TDataSetGridPane::ScrollAction);
}

// Column c stands for field c throughout; the wanted order is made by moving header sections,
// which leaves the column numbers alone. With fields 0, 1, 2 and specs for 2 and then 0, section 2
// goes to place 0 and section 0 to place 1, so the grid shows 2, 0 and the hidden 1.
void TDataSetGridPane::SetColumns(const std::vector<TGridColumnSpec>& specs)
{
    std::vector<TGridColumnModel::TField> fields;
    for (int f = 0; f < FDataSet.FieldCount(); ++f)
        fields.push_back({FDataSet.Field(f).FieldName, false});
    Columns->SetFields(fields);
    std::vector<TGridColumn>& cols = Columns->Columns();
    cols.assign(fields.size(), TGridColumn());
    QHeaderView* h = Grid->horizontalHeader();
    for (size_t c = 0; c < fields.size(); ++c) {
        cols[c].FieldName = fields[c].Name;
        cols[c].Title = fields[c].Name;
        cols[c].Listed = false;
    }
    int position = 0;
    for (const TGridColumnSpec& spec : specs) {
        const int c = FDataSet.FieldIndex(QLatin1String(spec.FieldName));
        // A spec whose field the table lacks is passed over before position is raised, so it
        // leaves no gap in the order.
        if (c < 0)
            continue;
        cols[size_t(c)].Listed = true;
        if (!spec.Title.isEmpty())
            cols[size_t(c)].Title = spec.Title;
        h->moveSection(h->visualIndex(c), position++);
        if (spec.Width > 0)
            Grid->setColumnWidth(c, spec.Width);
    }
    for (size_t c = 0; c < cols.size(); ++c)
        Grid->setColumnHidden(int(c), !cols[c].Listed);
    Columns->ColumnsChanged();
    // The stored layout comes after the defaults above, which would otherwise overwrite it. An
    // error in it is reported and the pane still follows the current row.
    if (TZrIniFile* view = CallbookViewIni()) {
        try {
            RestoreColumns(*Grid, *view, Grid->objectName());
        } catch (const std::exception& e) {
            MSG(ExceptionMessage(e), QStringLiteral("Error!"));
        }
    }
    FollowCurrentRow();
}

void TDataSetGridPane::SetEditable()
{
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    Columns->EditFlags = [](const QModelIndex&) { return Qt::ItemIsEditable; };
    // Returns true once the row is posted, and false when the data set is closed, the column lies
    // past the fields or an error was reported.
    Columns->WriteCell = [this](const QModelIndex& index, const QVariant& value) {
        if (!FDataSet.Active() || index.column() >= FDataSet.FieldCount())
            return false;
        try {
            // The edit below works on the data set's current record, so the edited row has to
            // become current first.
            Model->SetCurrentRow(index.row());
            const int field = index.column();
            const TFieldType type = FDataSet.Field(field).DataType;
            const QString text = value.toString().trimmed();
            QVariant v = value;
            if (type == TFieldType::ftDate || type == TFieldType::ftDateTime) {
                // A text such as "abc" is thrown as "'abc' is not a valid date" before Edit is
                // called, so a data set in browse state has nothing to cancel.
                const QDate d = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
                if (!text.isEmpty() && !d.isValid())
                    throw EZrException(QStringLiteral("'") + text + QStringLiteral("' is not a valid date"));
                v = text.isEmpty() ? QVariant() : QVariant(QDateToDateTime(d));
            }
            // A row already being edited or inserted is carried on with; Edit is called from the
            // other states.
            if (FDataSet.State() != TDataSetState::dsEdit && FDataSet.State() != TDataSetState::dsInsert)
                FDataSet.Edit();
            FDataSet.SetValue(field, v);
            FDataSet.Post();
            return true;
        } catch (const std::exception& e) {
            // Without the cancel the refused value would stay pending in the row.
            if (FDataSet.State() == TDataSetState::dsEdit || FDataSet.State() == TDataSetState::dsInsert)
                FDataSet.Cancel();
            MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
            return false;
        }
    };
}

void TDataSetGridPane::SetCallSignEditors(const QStringList& fieldNames, const QString& windowClass, uint8_t mode)
{
    // setItemDelegate does not take ownership; the grid as parent frees the delegate.
    Grid->setItemDelegate(new TCallSignCellDelegate(Grid, FDataSet, fieldNames, windowClass, mode));
}

void TDataSetGridPane::SaveColumns()
{
    if (TZrIniFile* view = CallbookViewIni())
        ::SaveColumns(*Grid, *view, Grid->objectName());
}

// The model counts rows from 0 and the bar from 1: with 10 records and row 3 the bar runs from 1
// to 10 and stands at 4. Without rows the range is 0 to 0 and the bar is disabled.
void TDataSetGridPane::FollowCurrentRow()
{
    const int64_t count = FDataSet.Active() ? FDataSet.RecordCount() : 0;
    const int row = Model->CurrentRow();
    {
        const QSignalBlocker block(ScrollBar);
        ScrollBar->setEnabled(count > 0);
        ScrollBar->setRange(count > 0 ? 1 : 0, int(count));
        // A page is the number of rows that fit: a viewport of 210 px with rows of 20 px gives 10.
        // The inner max keeps the division from a zero height, the outer one keeps the page at 1
        // or more.
        ScrollBar->setPageStep(std::max(1, Grid->viewport()->height() / std::max(1, Grid->verticalHeader()->defaultSectionSize())));
        ScrollBar->setValue(row + 1);
    }
    if (row >= 0 && row < Columns->rowCount()) {
        FSyncing = true;
        // The cursor goes to the first listed column as the user sees them, since scrollTo does
        // nothing for a cell in a hidden column.
        const std::vector<int> listed = ListedColumnsInOrder(*Grid);
        const QModelIndex target = Columns->index(row, listed.empty() ? 0 : listed.front());
        Grid->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Grid->scrollTo(target);
        FSyncing = false;
    }
}

void TDataSetGridPane::ScrollAction(int action)
{
    // While actionTriggered is handled, sliderPosition already holds the new place and value still
    // the old one.
    int position = ScrollBar->sliderPosition();
    const int rows = std::max(1, Grid->viewport()->height() / std::max(1, Grid->verticalHeader()->defaultSectionSize()));
    try {
        ScrollDataSetByScrollCode(nullptr, FDataSet, rows, position, ScrollCodeOfAction(action));
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"));
    }
    // Qt takes the slider position as the bar's value once this slot returns, so the position left
    // by the scroll call, or by an error, decides where the bar stands.
    ScrollBar->setSliderPosition(position);
}
