/*
 * Shows database tables as editable grids on the settings dialog's pages. TSetupTableModel reads a
 * table into memory and writes changed rows back one by one; TSetupGridView decides when, posting
 * a row as soon as the user leaves it, and adds pick lists, cell buttons, row moving and search.
 * TTablePage builds grids from TGridDef entries, opens them at Load and posts what remains in
 * PostEdits. Rows thus reach the database during editing, not in the dialog's store steps, and
 * Cancel does not take them back.
 */
#include "SetupGrids.h"
#include "SetupPage.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/WaitForm.h"
#include "qso/dialogs/ValueInput.h"
#include "SetupRules.h"
#include "app/commands/ProfileDialogs.h"
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

// One object for the whole program. Hooks are looked up at the moment of use: an empty dialog hook
// falls back to the built-in dialog, an empty connection hook gives a grid without a connection.
TSetupGridsHooks& SetupGridsHooks()
{
    static TSetupGridsHooks hooks;
    return hooks;
}

const char* const RDAUpdateURLSection = "RDABase";
const char* const RDAUpdateURLKey = "UpdateURL";

// The column names serve as SQL field names, as header texts and as the keys of pick lists and
// cell buttons. The ordering goes into the SQL as it stands; empty leaves the order to the
// database.
TSetupTableModel::TSetupTableModel(const QString& table, const QStringList& columns, const QString& orderBy,
                                   QObject* parent)
    : TCellTableModel(parent), FTable(table), FColumns(columns), FOrderBy(orderBy)
{
}

void TSetupTableModel::Open(TZrConnection* connection)
{
    // A null connection closes the model: Reload then only empties it, and later posts write
    // nothing.
    FConnection = connection;
    Reload();
}

void TSetupTableModel::Reload()
{
    // Edits not yet posted are dropped with the old rows, so callers that want to keep them call
    // PostPending first.
    beginResetModel();
    FRows.clear();
    if (FConnection) {
        try {
            // Id is read in front of the listed columns, because updates and deletions address the
            // row by it. Column i of the model is therefore field i + 1 of the query: for
            // "Call,RDA", Call is Value(1) and RDA is Value(2).
            QStringList fields{QStringLiteral("Id")};
            for (const QString& c : FColumns)
                fields << BracketJetName(c);
            QString sql = QStringLiteral("SELECT ") + fields.join(u',') + QStringLiteral(" FROM ") + BracketJetName(FTable);
            if (!FOrderBy.isEmpty())
                sql += QStringLiteral(" ORDER BY ") + FOrderBy;
            TZrQuery q(*FConnection);
            q.SetSQL(sql);
            q.Exec();
            while (q.Next()) {
                TRow row;
                row.Id = q.Value(0);
                for (int i = 0; i < FColumns.size(); ++i)
                    row.Values.push_back(q.Value(i + 1));
                FRows.push_back(std::move(row));
            }
        } catch (const EZrException& e) {
            // A database error is reported and the rows read so far stay. The reset is still
            // closed below, as it must be for the view to work on.
            MSG(e.Message(), QStringLiteral("Error!"));
        }
    }
    endResetModel();
}

int TSetupTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSetupTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FColumns.size();
}

bool TSetupTableModel::isBoolColumn(int column) const
{
    // The kind of column goes by its name, in any table. value() returns an empty string for a
    // column out of range, so the answer is then false.
    return FColumns.value(column) == QLatin1String("Visible");
}

bool TSetupTableModel::isColorColumn(int column) const
{
    return FColumns.value(column) == QLatin1String("Color");
}

QVariant TSetupTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QVariant& v = FRows[index.row()].Values[index.column()];
    if (isBoolColumn(index.column())) {
        if (role == Qt::CheckStateRole)
            return v.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        // No text for a yes/no column, otherwise the stored -1 or 0 would appear beside the box.
        return {};
    }
    if (isColorColumn(index.column())) {
        // The cell shows the colour it holds, not the number.
        if (role == Qt::BackgroundRole && !v.isNull())
            return ColorToQColor(v.toInt());
        // The number stays available to EditRole, from which ColorCellButton takes its starting
        // colour.
        return role == Qt::EditRole ? v : QVariant();
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return v;
    return {};
}

bool TSetupTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    QVariant stored = value;
    if (isBoolColumn(index.column())) {
        if (role != Qt::CheckStateRole)
            return false;
        // Jet's booleans: -1 and 0.
        stored = value.toInt() == Qt::Checked ? -1 : 0;
    } else if (role != Qt::EditRole) {
        return false;
    }
    TRow& row = FRows[index.row()];
    // An unchanged value leaves the row clean, so opening and closing an editor causes no write.
    if (row.Values[index.column()] == stored)
        return true;
    row.Values[index.column()] = stored;
    row.Dirty = true;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TSetupTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f;
    if (isBoolColumn(index.column()))
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

QVariant TSetupTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return FColumns.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Writes one row if it has changes: INSERT for a row made by AppendRow, UPDATE for one that came
// from the table. All columns are written, not just the edited one. On a database error the
// message is shown and the row keeps its values and its Dirty mark, so a later post tries again.
bool TSetupTableModel::PostRow(int row)
{
    // Nothing to do counts as success, so callers may pass any row number. An appended row that
    // was never edited is not Dirty and is therefore never inserted.
    if (row < 0 || row >= rowCount() || !FRows[row].Dirty || !FConnection)
        return true;
    TRow& r = FRows[row];
    try {
        QStringList sets, names, values;
        QVariantMap params;
        for (int i = 0; i < FColumns.size(); ++i) {
            // Parameters are numbered by column, since column names need not be valid parameter
            // names. For "SubMode,Mode" the lists become :P0 and :P1, used alike by INSERT and
            // UPDATE.
            const QString p = QStringLiteral("P%1").arg(i);
            sets << BracketJetName(FColumns[i]) + QStringLiteral(" = :") + p;
            names << BracketJetName(FColumns[i]);
            values << QStringLiteral(":") + p;
            params.insert(p, r.Values[i]);
        }
        if (r.New) {
            // The INSERT and the query for its new Id belong together: without the Id, the row
            // could not be updated or deleted later. If either fails, both are undone and the row
            // stays New, so the next attempt inserts it again without leaving a duplicate.
            FConnection->BeginTrans();
            try {
                FConnection->Execute(QStringLiteral("INSERT INTO ") + BracketJetName(FTable) + QStringLiteral(" (") +
                                         names.join(u',') + QStringLiteral(") VALUES (") + values.join(u',') +
                                         QStringLiteral(")"),
                                     params);
                r.Id = FConnection->ExecuteScalar(QStringLiteral("SELECT @@IDENTITY"));
                FConnection->CommitTrans();
            } catch (...) {
                FConnection->RollbackTrans();
                // Passed on to the outer handler, which reports it.
                throw;
            }
            r.New = false;
        } else {
            // Added only for UPDATE, as the INSERT text has no such placeholder.
            params.insert(QStringLiteral("RowId"), r.Id);
            FConnection->Execute(QStringLiteral("UPDATE ") + BracketJetName(FTable) + QStringLiteral(" SET ") +
                                     sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE Id = :RowId"),
                                 params);
        }
        r.Dirty = false;
        return true;
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error!"));
        return false;
    }
}

// Moves the contents while each row keeps its Id, so a table read in Id order shows the new
// sequence after a reload. With Ids 1, 2, 3, 4 holding A, B, C, D, MoveRow(0, 2) gives B, C, A, D:
// Ids 1 to 3 are rewritten and Id 4 is untouched. Returns false if the move is refused or if any
// row could not be written.
bool TSetupTableModel::MoveRow(int from, int to)
{
    if (from < 0 || to < 0 || from >= rowCount() || to >= rowCount() || from == to)
        return false;
    const int low = std::min(from, to), high = std::max(from, to);
    for (int r = low; r <= high; ++r)
        if (FRows[r].New)
            return false;  // an unwritten row has no place yet
    // Taken out first, because the shift below overwrites this row's place.
    std::vector<QVariant> moved = std::move(FRows[from].Values);
    if (from < to)
        for (int r = from; r < to; ++r)
            FRows[r].Values = std::move(FRows[r + 1].Values);
    else
        for (int r = from; r > to; --r)
            FRows[r].Values = std::move(FRows[r - 1].Values);
    FRows[to].Values = std::move(moved);
    // Every row in the range now holds another row's values, so all must be written, whether
    // edited before or not.
    for (int r = low; r <= high; ++r)
        FRows[r].Dirty = true;
    emit dataChanged(index(low, 0), index(high, columnCount() - 1));
    bool all = true;
    // PostRow stands before the && so that it runs for every row; the other way round, the first
    // failure would leave the rest unwritten.
    for (int r = low; r <= high; ++r)
        all = PostRow(r) && all;
    return all;
}

// Adds the row in memory only. It is New but not Dirty, and reaches the database once a cell has
// been set and the row is posted.
int TSetupTableModel::AppendRow()
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    TRow r;
    r.New = true;
    // One null value per column, since data() and setData() index Values without a size test.
    r.Values.resize(FColumns.size());
    FRows.push_back(std::move(r));
    endInsertRows();
    return row;
}

bool TSetupTableModel::PostPending()
{
    // A row that fails does not stop the others; the result is true only if none failed.
    bool all = true;
    for (int i = 0; i < rowCount(); ++i)
        all = PostRow(i) && all;
    return all;
}

bool TSetupTableModel::DeleteRow(int row)
{
    if (row < 0 || row >= rowCount() || !FConnection)
        return false;
    // The database comes first: if it refuses, the row stays visible and matches the table. A row
    // still New has no record there and is only taken out of memory.
    try {
        if (!FRows[row].New)
            FConnection->Execute(QStringLiteral("DELETE FROM ") + BracketJetName(FTable) + QStringLiteral(" WHERE Id = :RowId"),
                             {{QStringLiteral("RowId"), FRows[row].Id}});
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error!"));
        return false;
    }
    // Views need this pair around the erase to shift their indexes and selection.
    beginRemoveRows({}, row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
    return true;
}

TSetupGridView::TSetupGridView(TSetupTableModel* model, QWidget* parent) : QTableView(parent), FModel(model)
{
    // The view takes ownership, so the model lives exactly as long as the grid that shows it.
    model->setParent(this);
    setModel(model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex& previous) {
                // Leaving a row is what saves it. There is no previous row when the first one is
                // selected.
                if (previous.isValid())
                    FModel->PostRow(previous.row());
            });
}

bool TSetupGridView::DeleteCurrentRow()
{
    const int row = currentIndex().row();
    // Without a current cell the row is -1, and there is nothing to ask about.
    if (row < 0 || row >= FModel->rowCount())
        return false;
    const auto& confirm = SetupGridsHooks().ConfirmDelete;
    const bool ok = confirm ? confirm(this)
                            : QMessageBox::question(this, QStringLiteral("Delete"), QStringLiteral("Are you sure?"),
                                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    if (!ok)
        return false;
    // Other rows' edits are written first; the deleted one needs none.
    const bool deleted = FModel->DeleteRow(row);
    // Selects the row that moved up into the gap, or the new last one: deleting row 4 of five
    // leaves four, and min(4, 3) selects row 3.
    if (deleted && FModel->rowCount() > 0)
        setCurrentIndex(FModel->index(std::min(row, FModel->rowCount() - 1), 0));
    return deleted;
}

void TSetupGridView::ResetTable(const std::function<bool(TZrConnection&)>& rebuild)
{
    // Remembered here, because Open(nullptr) below clears it in the model.
    TZrConnection* connection = FModel->Connection();
    if (!connection)
        return;
    // Must come before closing: without a connection PostRow writes nothing, and the reload would
    // drop the edits.
    FModel->PostPending();
    // The model holds no rows while the table is rebuilt, since their Ids may no longer exist
    // afterwards.
    FModel->Open(nullptr);
    rebuild(*connection);  // a missing file is reported there; the table stays
    FModel->Open(connection);
    if (FModel->rowCount() > 0)
        setCurrentIndex(FModel->index(0, 0));
}

namespace {
// A drop-down of the column's pick list; free text stays possible.
class TPickListDelegate : public QStyledItemDelegate {
public:
    TPickListDelegate(QStringList items, QObject* parent) : QStyledItemDelegate(parent), FItems(std::move(items)) {}
    // The box is filled from FItems each time an editor opens, so a replaced list takes effect at
    // the next edit.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(FItems);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The box is editable, so a stored value missing from the list is still shown and not lost
        // when the editor closes.
        static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Goes through the model's setData, which marks the row Dirty; the write follows when the
        // row is left or posted.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }
    QStringList FItems;
};
}  // namespace

void TSetupGridView::SetPickList(const QString& column, const QStringList& items)
{
    // A column the table does not have is ignored.
    const int c = FModel->ColumnIndex(column);
    if (c < 0)
        return;
    for (auto& [col, list] : FPickLists)
        if (col == c) {
            list = items;
            // The list is exchanged inside the existing delegate. The cast relies on the delegate
            // installed below, so a column with a pick list must not be given another kind of
            // delegate.
            static_cast<TPickListDelegate*>(itemDelegateForColumn(c))->FItems = items;
            return;
        }
    FPickLists.push_back({c, items});
    setItemDelegateForColumn(c, new TPickListDelegate(items, this));
}

QStringList TSetupGridView::PickList(const QString& column) const
{
    const int c = FModel->ColumnIndex(column);
    for (const auto& [col, list] : FPickLists)
        if (col == c)
            return list;
    return {};
}

void TSetupGridView::SetCellButton(const QString& column, std::function<void(int row)> action)
{
    const int c = FModel->ColumnIndex(column);
    // The button is kept by column index, which edit() compares with the clicked cell. An unknown
    // column gets no button.
    if (c >= 0)
        FButtons.push_back({c, std::move(action)});
}

void TSetupGridView::ColorCellButton(int row, int column)
{
    const QModelIndex index = FModel->index(row, column);
    // A cell without a colour reads as 0, so the chooser starts at the colour of that number.
    const QColor start = ColorToQColor(index.data(Qt::EditRole).toInt());
    const auto& choose = SetupGridsHooks().ChooseColor;
    const QColor chosen = choose ? choose(this, start) : QColorDialog::getColor(start, this);
    // A cancelled chooser returns an invalid colour, and the cell keeps its value.
    if (!chosen.isValid())
        return;
    FModel->setData(index, QColorToColor(chosen), Qt::EditRole);
    // Posted at once, so the colour is saved even when the method is called from outside edit().
    FModel->PostRow(row);
}

// Qt comes here for every kind of edit trigger. In a button column a double click or the edit key
// runs the action instead of opening an editor, and the row is posted afterwards; a plain click or
// typed character does nothing. Other columns edit as usual.
bool TSetupGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    for (const auto& [column, action] : FButtons)
        if (index.isValid() && index.column() == column) {
            if (trigger & (DoubleClicked | EditKeyPressed)) {
                action(index.row());
                FModel->PostRow(index.row());
            }
            // False tells the view that no editor was opened.
            return false;
        }
    return QTableView::edit(index, trigger, event);
}

void TSetupGridView::EnableRowMoving()
{
    verticalHeader()->setSectionsMovable(true);
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int oldVisual, int newVisual) {
        // The header only carries the gesture: the model moves the row and
        // the header goes back to its plain order.
        QHeaderView* header = verticalHeader();
        // Moving the section back would emit sectionMoved again and start a second, opposite move
        // of the rows.
        const QSignalBlocker block(header);
        // Once undone, visual and logical positions are equal again, which is why the visual
        // numbers can serve as model rows below.
        header->moveSection(newVisual, oldVisual);
        if (FModel->MoveRow(oldVisual, newVisual))
            setCurrentIndex(FModel->index(newVisual, std::max(0, currentIndex().column())));
    });
}

// Searches for text in any column, ignoring case, from the row after the current one and round to
// the current row itself. With five rows and row 3 current, the order is 4, 0, 1, 2, 3; with no
// current row, start is -1 and the search begins at row 0. Check-box and colour columns have no
// display text and never match.
bool TSetupGridView::FindNext(const QString& text)
{
    const int rows = FModel->rowCount();
    if (text.isEmpty() || rows == 0)
        return false;
    const int start = currentIndex().isValid() ? currentIndex().row() : -1;
    for (int k = 1; k <= rows; ++k) {
        const int row = (start + k) % rows;
        for (int c = 0; c < FModel->columnCount(); ++c)
            if (FModel->index(row, c).data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive)) {
                setCurrentIndex(FModel->index(row, c));
                return true;
            }
    }
    return false;
}

void TSetupGridView::keyPressEvent(QKeyEvent* event)
{
    // Insert appends a row, as the database grids do.
    if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier && FModel->Connection()) {
        // Making the new row current also posts the row being left, through the handler connected
        // in the constructor.
        const int row = FModel->AppendRow();
        setCurrentIndex(FModel->index(row, 0));
        event->accept();
        return;
    }
    if (FindEnabled && event->key() == Qt::Key_F && event->modifiers() == Qt::ControlModifier) {
        QString text;
        const auto& ask = SetupGridsHooks().AskFindText;
        // The hook stands in for the input dialog and has the same duty: fill in text and tell
        // whether it was confirmed.
        const bool ok = ask ? ask(this, text)
                            : InputStringValue(QStringLiteral("Find"), QStringLiteral("Find:"), QString(), text) ==
                                  QDialog::Accepted;
        if (ok && !FindNext(text))
            MSG(QStringLiteral("\"") + text + QStringLiteral("\" not found"), QStringLiteral("Find"),
                MB_OK | MB_ICONINFORMATION);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

TSetupGridView* FocusedSetupGrid(QWidget* dialog)
{
    // The focus is often on a child of the grid, such as an open cell editor, so the search climbs
    // through the parents. It stops at the dialog and returns null when no grid lies on the way.
    for (QWidget* w = dialog ? dialog->focusWidget() : nullptr; w && w != dialog; w = w->parentWidget())
        if (auto* grid = dynamic_cast<TSetupGridView*>(w))
            return grid;
    return nullptr;
}

namespace {

// Describes one grid as plain data, so a page is just a list of these. Connection is a function
// and not a pointer to the database, because the definition is made before the grid is opened and
// the connection is asked for at Load. Prepare runs once, when the grid is created; Fill runs
// after the table has been opened.
struct TGridDef {
    const char* Name;     // component name of the grid
    const char* Caption;  // group caption, or nullptr
    const char* Table;
    const char* Columns;  // comma-separated
    const char* OrderBy;
    TZrConnection* (*Connection)();
    const char* ResetCaption;  // nullptr: no reset item
    // Receives the data folder and the open connection; needed only where ResetCaption is set.
    bool (*Rebuild)(const QString&, TZrConnection&);
    // The grid's own tools, made with the page (may be null).
    void (*Prepare)(TSetupGridView&, TSetupContext&) = nullptr;
    // Its pick lists, filled at show (may be null).
    void (*Fill)(TSetupGridView&, TSetupContext&) = nullptr;
};

QStringList allModeNames()
{
    QStringList list;
    // Without the database module the list is empty; the column can still be typed into.
    if (DataBaseModule)
        DataBaseModule->GetAllModesNameList(list, true);
    return list;
}

void prepareBandGrid(TSetupGridView& grid, TSetupContext& context)
{
    // Capturing the grid by reference is sound because the grid itself stores the action.
    grid.SetCellButton(QStringLiteral("Color"), [&grid](int row) {
        grid.ColorCellButton(row, grid.TableModel()->ColumnIndex(QStringLiteral("Color")));
    });
    // The profile chooser preset with the row's profile; OK sets the cell
    // (empty for "<none>"), the grid posts the row.
    const QString profileFile = context.DataFolder() + QStringLiteral("INI/profile.ini");
    grid.SetCellButton(QStringLiteral("Profile"), [&grid, profileFile](int row) {
        const QModelIndex index = grid.TableModel()->index(row, grid.TableModel()->ColumnIndex(QStringLiteral("Profile")));
        // Read anew at each press, so profiles changed while the dialog is open are offered as
        // they are now.
        const TZrIniFile profiles(profileFile);
        const QString profile = index.data(Qt::EditRole).toString().trimmed();
        // Starts from the cell's present name; closing the chooser without OK leaves the cell as
        // it was.
        TSelectProfileForm form(profiles, profile, &grid);
        form.setWindowTitle(QStringLiteral("Active Profile ") + profile);
        if (form.exec() == QDialog::Accepted)
            grid.TableModel()->setData(index, form.ProfileName, Qt::EditRole);
    });
}

void fillBandGrid(TSetupGridView& grid, TSetupContext& context)
{
    QStringList list;
    FillModeList(list, true);
    grid.SetPickList(QStringLiteral("Mode"), list);
    FillADIFBandList(list, true);
    grid.SetPickList(QStringLiteral("BandADIF"), list);
    FillBandNameList(list, true);
    grid.SetPickList(QStringLiteral("BandName"), list);
    // The section names of profile.ini are the profile names on offer.
    const TZrIniFile profiles(context.DataFolder() + QStringLiteral("INI/profile.ini"));
    profiles.GetSectionList(list);
    grid.SetPickList(QStringLiteral("Profile"), list);
    grid.SetPickList(QStringLiteral("TrxMode"), {QStringLiteral("CW"), QStringLiteral("CW_R"), QStringLiteral("USB"),
                                                 QStringLiteral("LSB"), QStringLiteral("DIG_U"), QStringLiteral("DIG_L"),
                                                 QStringLiteral("FM"), QStringLiteral("AM")});
}

void prepareModesGrid(TSetupGridView& grid, TSetupContext&)
{
    // Moving suits this grid because Modes is read in Id order; in a table sorted by name, the
    // next reload would bring the old order back.
    grid.EnableRowMoving();
}

void fillModesGrid(TSetupGridView& grid, TSetupContext&)
{
    grid.SetPickList(QStringLiteral("Mode"), allModeNames());
    QStringList groups;
    FillModeGroupList(groups, true);
    grid.SetPickList(QStringLiteral("ModeDXCC"), groups);
}

void fillSubModesGrid(TSetupGridView& grid, TSetupContext&)
{
    grid.SetPickList(QStringLiteral("Mode"), allModeNames());
}

void prepareFindGrid(TSetupGridView& grid, TSetupContext&)
{
    grid.FindEnabled = true;
}

// "Update from <address>": the list merged into the RDA table while the
// grid (the dialog) lives; the wait window closes in any case.
void prepareRDAGrid(TSetupGridView& grid, TSetupContext& context)
{
    grid.FindEnabled = true;
    auto* update = new QAction(&grid);
    update->setObjectName(QStringLiteral("UpdateFromMenu"));
    grid.setContextMenuPolicy(Qt::ActionsContextMenu);
    grid.addAction(update);
    // Both references are used long after this function returns. The grid is the receiver, so the
    // connection ends with it, and the context has to live as long as the grid.
    QObject::connect(update, &QAction::triggered, &grid, [&grid, &context] {
        // The address is read again at the click, so it need not match the menu text set by
        // fillRDAGrid.
        const QString url = context.MainIni().ReadString(RDAUpdateURLSection, RDAUpdateURLKey, QString());
        if (url.isEmpty())
            return;
        // The reload after the merge replaces the rows in memory, so open edits are written first.
        grid.TableModel()->PostPending();
        ShowWaitForm(QStringLiteral("Download: "), false);
        StartRDADownload(
            url, &grid,
            [&grid](const QStringList& lines) {
                TSetupTableModel* model = grid.TableModel();
                // The download ends some time later, and the model may have been closed by then.
                if (!model->Connection())
                    return;
                // Painting is held back during the merge. Both ways out reload the model and
                // switch painting on again; without that in the error path, the grid would stay
                // frozen.
                grid.setUpdatesEnabled(false);
                try {
                    MergeRDAList(*model->Connection(), lines);
                } catch (...) {
                    model->Reload();
                    grid.setUpdatesEnabled(true);
                    // Passed on after the grid is usable again, so that the download's own code
                    // learns of the failure.
                    throw;
                }
                model->Reload();
                grid.setUpdatesEnabled(true);
            },
            [] { CloseWaitForm(); });
    });
}

void fillRDAGrid(TSetupGridView& grid, TSetupContext& context)
{
    const QString url = context.MainIni().ReadString(RDAUpdateURLSection, RDAUpdateURLKey, QString());
    // Finds the action by the object name given in prepareRDAGrid; the two names must stay the
    // same.
    if (QAction* update = grid.findChild<QAction*>(QStringLiteral("UpdateFromMenu"))) {
        update->setText(QStringLiteral("Update from ") + url);
        // Without an address the item stays visible but disabled, and its tooltip names the key to
        // set.
        update->setEnabled(!url.isEmpty());
        update->setToolTip(url.isEmpty() ? QStringLiteral("No address: set RDABase/UpdateURL in kavro.ini") : url);
    }
}

TZrConnection* setupLogConnection()
{
    // Plain functions around the hooks, so that TGridDef can hold them as pointers. An empty hook
    // gives null, and the grid then opens without rows.
    const auto& h = SetupGridsHooks().LogConnection;
    return h ? h() : nullptr;
}
TZrConnection* setupUserDataBase()
{
    const auto& h = SetupGridsHooks().UserDataBase;
    return h ? h() : nullptr;
}
TZrConnection* setupDataBase()
{
    const auto& h = SetupGridsHooks().DataBase;
    return h ? h() : nullptr;
}

// A page of one or more table grids, stacked in the order given.
class TTablePage : public TSetupPage {
public:
    explicit TTablePage(std::vector<TGridDef> defs) : FDefs(std::move(defs)) {}
    void Create(QWidget* sheet, TSetupContext& context) override
    {
        // Copied for the reset actions, which run later and receive no context.
        FDataFolder = context.DataFolder();
        auto* layout = new QVBoxLayout(sheet);
        for (const TGridDef& d : FDefs) {
            if (d.Caption)
                layout->addWidget(new QLabel(QString::fromLatin1(d.Caption), sheet));
            auto* model = new TSetupTableModel(QString::fromLatin1(d.Table),
                                               QString::fromLatin1(d.Columns).split(u','),
                                               QString::fromLatin1(d.OrderBy));
            auto* grid = new TSetupGridView(model, sheet);
            grid->setObjectName(QString::fromLatin1(d.Name));
            layout->addWidget(grid, 1);
            if (d.ResetCaption) {
                auto* reset = new QAction(QString::fromLatin1(d.ResetCaption), grid);
                reset->setObjectName(QString::fromLatin1(d.Name) + QStringLiteral("ResetMenu"));
                grid->setContextMenuPolicy(Qt::ActionsContextMenu);
                grid->addAction(reset);
                // Only the function pointer goes into the lambda, not the whole definition.
                auto rebuild = d.Rebuild;
                QObject::connect(reset, &QAction::triggered, grid, [this, grid, rebuild] {
                    grid->ResetTable([&](TZrConnection& c) { return rebuild(FDataFolder, c); });
                });
            }
            if (d.Prepare)
                d.Prepare(*grid, context);
            // Added in the order of FDefs, one for one: Load uses the same index for both lists.
            FGrids.push_back({grid, d.Connection});
        }
    }
    void Load(TSetupContext& context) override
    {
        for (size_t i = 0; i < FGrids.size(); ++i) {
            // The table is opened at Load, not in Create, so the connection is the one in force
            // when the dialog is shown.
            FGrids[i].first->TableModel()->Open(FGrids[i].second());
            if (FDefs[i].Fill)
                FDefs[i].Fill(*FGrids[i].first, context);
        }
    }
    // Nothing to store in the steps: rows are posted as the user leaves them.
    void Store(TSetupStoreStep, TSetupContext&) override {}
    void PostEdits(TSetupContext&) override
    {
        // Catches the row still being edited when OK is pressed, which the user has not left, and
        // rows whose earlier post failed.
        for (auto& [grid, connection] : FGrids)
            grid->TableModel()->PostPending();
    }

private:
    std::vector<TGridDef> FDefs;
    std::vector<std::pair<TSetupGridView*, TZrConnection* (*)()>> FGrids;
    QString FDataFolder;
};

}  // namespace

// Each name must equal a sheet name of the dialog, since the dialog looks the factory up by it.
// The definitions are built anew for every dialog. Entries that end early leave Prepare and Fill
// null, which TTablePage tests for.
void RegisterTableSetupPages()
{
    RegisterSetupPage("BandSetupTabSheet", [] {
        return std::make_unique<TTablePage>(std::vector<TGridDef>{
            {"BandGrid", nullptr, "Bands", "BandName,BandADIF,LowFreq,HighFreq,Mode,Color,Visible,Profile,TrxMode",
             "BandName, LowFreq", setupLogConnection, "Reset BandPlan", RebuildBandsTableFromBandPlan, prepareBandGrid,
             fillBandGrid}});
    });
    // One page over two databases: Modes is in the log, while SubModes and the three conversion
    // tables are in the user database.
    RegisterSetupPage("ModeSetupTabSheet", [] {
        return std::make_unique<TTablePage>(std::vector<TGridDef>{
            {"ModesGrid", "Modes and SubModes", "Modes", "Mode,ModeDXCC,Report,Visible", "Id", setupLogConnection,
             "Reset Modes", RebuildModesTableFromFile, prepareModesGrid, fillModesGrid},
            {"SubModesGrid", nullptr, "SubModes", "SubMode,Mode", "SubMode", setupUserDataBase, "Reset SubModes",
             RebuildSubModesTableFromFile, nullptr, fillSubModesGrid},
            {"LogModesToADIFModesGrid", "Log Mode -> ADIF Mode", "LogModesToADIFModes",
             "LogMode,LogSubMode,ADIFMode,ADIFSubMode", "", setupUserDataBase, nullptr, nullptr},
            {"ADIFModesToLogModesGrid", "ADIF Mode -> Log Mode", "ADIFModesToLogModes",
             "ADIFMode,ADIFSubmode,LogMode,LogSubmode", "", setupUserDataBase, nullptr, nullptr},
            {"ExtProgModesToLogModesGrid", "External program mode -> Log Mode", "ExtProgModesToLogModes",
             "ExtProgMode,LogMode,LogSubMode", "ExtProgMode", setupUserDataBase, nullptr, nullptr}});
    });
    RegisterSetupPage("IOTATabSheet", [] {
        return std::make_unique<TTablePage>(
            std::vector<TGridDef>{{"IOTAGrid", nullptr, "IOTA", "IOTA,Description", "IOTA", setupDataBase, nullptr, nullptr,
                                   prepareFindGrid}});
    });
    RegisterSetupPage("RDABaseTabSheet", [] {
        return std::make_unique<TTablePage>(
            std::vector<TGridDef>{{"RDAGrid", nullptr, "RDA", "Call,RDA", "Call", setupUserDataBase, nullptr, nullptr,
                                   prepareRDAGrid, fillRDAGrid}});
    });
}
