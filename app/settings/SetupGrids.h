#pragma once
// The table pages of the settings dialog (bands, modes and submodes, the
// mode mappings, IOTA, RDA): grids over database tables. Each grid holds an
// in-memory copy of its rows; an edited row is written to the database with
// one bound UPDATE by its Id when the cursor leaves the row (or at the OK
// pass), so Cancel does not undo written rows.
#include <QAbstractTableModel>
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
    // Ctrl+Delete's "Are you sure?" (OK/Cancel); empty: the message box.
    std::function<bool(QWidget* parent)> ConfirmDelete;
};
TSetupGridsHooks& SetupGridsHooks();

// One table as rows in memory, keyed by Id.
class TSetupTableModel : public QAbstractTableModel {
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

private:
    struct TRow {
        QVariant Id;
        std::vector<QVariant> Values;
        bool Dirty = false;
    };
    bool isBoolColumn(int column) const;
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

private:
    TSetupTableModel* FModel;
};

// The grid that holds the keyboard focus inside `dialog` (the focus widget
// or its ancestor), or nullptr.
TSetupGridView* FocusedSetupGrid(QWidget* dialog);

void RegisterTableSetupPages();
