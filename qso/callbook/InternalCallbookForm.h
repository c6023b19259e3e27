#pragma once
// "Internal Callbook": the station's own call data in DATA/CallBook.mdb
// (table Calls, made when missing), browsed, searched and edited here,
// filled from a log or from any Access table, and emptied. The window holds
// one connection to the file; both fills write through one
// TInternalCallbookWriter on it (the QSO entry window's rule: column sizes,
// no blanking), committed in batches.
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QLineEdit;
class QMenu;
class QPushButton;
class TDataSetGridPane;
class TInternalCallbookWriter;
class TZrConnection;
class TZrDataSet;

// The columns of an Access-table import (empty: no column).
struct TInternalCallbookImportColumns {
    QString Call, Name, QTH, Via, State, County, WWLoc;
    bool CountyFromState = false;
};

class TInternalCallbookForm : public QWidget {
    Q_OBJECT
public:
    explicit TInternalCallbookForm(QWidget* parent = nullptr);
    ~TInternalCallbookForm() override;

    TZrConnection& InternalCallbookConnection() const { return *FConnection; }
    TZrDataSet& DataSet() const { return *FDataSet; }
    void OpenCallsTable();

    void AddOrUpdateCall(const QString& call, const QString& name, const QString& qth, const QString& via, const QString& state,
                         const QString& county, const QString& wwloc, int& added, int& edited);

    // The menu commands: the dialogs, then the work below.
    void AddAllCallsMenuClick();
    void LoadFromMdbMenuClick();
    void DeleteAllCallsMenuClick();
    void SetupColumnsMenuClick();
    // Every row of a log table into the callbook (the wait window counts;
    // Break stops). Failures are reported.
    void AddAllCallsFromLog(const QString& fileName, const QString& tableName);
    // Every row of an Access table by the chosen columns; the summary box
    // follows. Without a call column: "Field for call not set!".
    void LoadFromMdb(const QString& fileName, const QString& tableName, const TInternalCallbookImportColumns& columns);
    // The buttons.
    void DeleteButtonClick();
    void AddButtonClick();
    void SaveButtonClick();
    void ClearFieldsButtonClick();
    // "Find call:" typed.
    void FindCallChanged(const QString& text);
    // The destroy handler with the main window as sender: window and grid
    // state saved, no compaction.
    void SaveState();
    // The QSO entry window stored a call: the list is read again.
    void Refresh();
    // Counts of the last fill.
    int LastAdded = 0, LastEdited = 0;

    TDataSetGridPane* GridPane = nullptr;
    QLineEdit *CallEdit = nullptr, *NameEdit = nullptr, *QTHEdit = nullptr, *ViaEdit = nullptr, *StateEdit = nullptr,
              *CountyEdit = nullptr, *WWLocEdit = nullptr, *FindCallEdit = nullptr;
    QPushButton *DeleteButton = nullptr, *AddButton = nullptr, *SaveButton = nullptr, *ClearFieldsButton = nullptr;
    QMenu* PopupMenu = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The seven data edits in column order.
    std::array<QLineEdit*, 7> FieldEdits() const { return {CallEdit, NameEdit, QTHEdit, ViaEdit, StateEdit, CountyEdit, WWLocEdit}; }
    void LoadEdits();
    void EditChanged(int field, const QString& text);
    void PostPending();
    void BeginFill();
    void EndFill();
    // A fill from `tableName` of `fileName` on a connection of its own: the
    // wait window counts the rows, `rows` stores them and calls `stored`
    // after each (true: Break); one transaction per batch. False (reported)
    // when it failed.
    bool Fill(const QString& fileName, const QString& tableName,
              const std::function<void(TZrConnection& source, const QString& from, const std::function<bool()>& stored)>& rows);
    std::unique_ptr<TZrConnection> FConnection;
    std::unique_ptr<TZrDataSet> FDataSet;
    std::unique_ptr<TInternalCallbookWriter> FWriter;
    QString FFileName;
    bool FLoading = false;
    bool FColumnsSet = false;
};

TInternalCallbookForm* InternalCallbookForm();
