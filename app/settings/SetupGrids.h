#pragma once
// The table pages of the settings dialog (bands, modes and submodes, the
// mode mappings, IOTA, RDA): grids over database tables. Each grid holds an
// in-memory copy of its rows; an edited row is written to the database with
// one bound UPDATE by its Id when the cursor leaves the row (or at the OK
// pass), so Cancel does not undo written rows.
#include "Utils/core/CellTableModel.h"
#include <QColor>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <functional>
#include <vector>

class TZrConnection;

// The databases the table pages work on; app/ fills them (empty: the pages
// stay empty).
struct TSetupGridsHooks {
    std::function<TZrConnection*()> LogConnection;   // log database (Bands, Modes)
    std::function<TZrConnection*()> UserDataBase;    // DATA/UserDataBase.mdb
    std::function<TZrConnection*()> DataBase;        // DATA/DataBase.mdb (IOTA)
    // Ctrl+Delete's "Are you sure?" (OK/Cancel). Empty: the message box.
    std::function<bool(QWidget* parent)> ConfirmDelete;
    // The colour box of a colour cell (invalid: cancelled). Empty: QColorDialog.
    std::function<QColor(QWidget* parent, const QColor& start)> ChooseColor;
    // The find box of the IOTA and RDA grids (false: cancelled). Empty: the
    // one-value prompt.
    std::function<bool(QWidget* parent, QString& text)> AskFindText;
};

// The address of the RDA list ("call=district" lines): RDABase/UpdateURL of
// the main settings file; empty: "Update from" is disabled.
extern const char* const RDAUpdateURLSection;
extern const char* const RDAUpdateURLKey;
TSetupGridsHooks& SetupGridsHooks();

// One table as rows in memory, keyed by Id.
class TSetupTableModel : public TCellTableModel {
public:
    TSetupTableModel(const QString& table, const QStringList& columns, const QString& orderBy, QObject* parent = nullptr);
    // Binds to a connection (nullptr: no rows) and reads the rows.
    void Open(TZrConnection* connection);
    void Reload();
    TZrConnection* Connection() const { return FConnection; }
    const QString& Table() const { return FTable; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Writes the row when it has unwritten changes; true when nothing is
    // left unwritten. A refused row is reported and stays marked.
    bool PostRow(int row);
    bool PostPending();
    // Deletes one row in the database and the copy.
    bool DeleteRow(int row);
    // Appends an empty row in memory; it is inserted into the table when it
    // is posted with a change (an untouched new row is never written).
    int AppendRow();
    // Moves a row's values to another place; the rows between shift by one.
    // The Ids keep their places (the program reads the table in Id order),
    // so every row in the range is rewritten at once. False when one of them
    // could not be written (reported).
    bool MoveRow(int from, int to);
    int ColumnIndex(const QString& name) const { return FColumns.indexOf(name); }

private:
    struct TRow {
        QVariant Id;
        std::vector<QVariant> Values;
        bool Dirty = false;
        bool New = false;
    };
    bool isBoolColumn(int column) const;
    bool isColorColumn(int column) const;
    QString FTable;
    QStringList FColumns;
    QString FOrderBy;
    TZrConnection* FConnection = nullptr;
    std::vector<TRow> FRows;
};

// A grid of one table: posts the row the cursor leaves; Ctrl+Delete reaches
// it through the dialog (DeleteCurrentRow).
class TSetupGridView : public QTableView {
public:
    explicit TSetupGridView(TSetupTableModel* model, QWidget* parent = nullptr);
    TSetupTableModel* TableModel() const { return FModel; }
    // Asks, then deletes the current row; true when a row was deleted.
    bool DeleteCurrentRow();
    // Rebuilds the table through `rebuild` (the view is closed meanwhile),
    // reopens it and goes to the first row.
    void ResetTable(const std::function<bool(TZrConnection&)>& rebuild);
    // A drop-down of `items` (in their order, free text allowed) for a column.
    void SetPickList(const QString& column, const QStringList& items);
    QStringList PickList(const QString& column) const;
    // A cell with an ellipsis action in place of the text editor: the action
    // runs on a double click, F2 or Enter, and the row is posted after it.
    void SetCellButton(const QString& column, std::function<void(int row)> action);
    // The colour cell: the colour box preset with the row's colour; OK sets
    // the field and posts the row.
    void ColorCellButton(int row, int column);
    // Goes to the next row (after the current one, wrapping) with a cell that
    // holds `text` (case ignored); false when none.
    bool FindNext(const QString& text);
    // Ctrl+F asks for a text and finds it.
    bool FindEnabled = false;
    // Rows can be dragged to a new place by their header (MoveRow).
    void EnableRowMoving();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    TSetupTableModel* FModel;
    std::vector<std::pair<int, std::function<void(int row)>>> FButtons;
    std::vector<std::pair<int, QStringList>> FPickLists;
};

// The grid that holds the keyboard focus inside `dialog` (the focus widget
// or its ancestor), or nullptr.
TSetupGridView* FocusedSetupGrid(QWidget* dialog);

void RegisterTableSetupPages();
