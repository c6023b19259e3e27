#pragma once
// The read-only grid of the callbook tables: a QTableView over the data
// set (TLogTableModel + TGridColumnModel, the table's counter the key) with
// row selection, movable and resizable columns, its own vertical bar hidden
// and a separate scroll bar beside it. The bar is disabled for an empty
// table, else ranges from 1 to the row count and follows the current row;
// moving it moves the data set (ScrollDataSetByScrollCode).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <QWidget>
#include <vector>

class QScrollBar;
class QTableView;
class TGridColumnModel;
class TLogTableModel;
class TZrDataSet;
class TZrIniFile;

// The view file of the callbook windows and dialogs; null before start-up.
TZrIniFile* CallbookViewIni();

struct TGridColumnSpec {
    const char* FieldName;
    QString Title;  // empty: the field name
    int Width = 0;  // 0: the view's default
};

class TDataSetGridPane : public QWidget {
    Q_OBJECT
public:
    TDataSetGridPane(TZrDataSet& dataSet, const QString& gridName, QWidget* parent = nullptr);

    // After the data set opened: the listed columns in this order, every
    // other field hidden; then the view file's layout of the grid
    // (RestoreColumns under the grid's name).
    void SetColumns(const std::vector<TGridColumnSpec>& columns);
    // The grid's layout into the view file.
    void SaveColumns();
    // The scroll bar and the grid's cursor follow the data set.
    void FollowCurrentRow();
    // Cells edited in place: the row becomes current, the text goes in
    // (a date column read as dd.MM.yyyy, an empty one as null) and the row
    // is posted; a refused post is reported and cancelled.
    void SetEditable();
    // The cell editors of these fields (all fields when empty) type through
    // the call-sign key translation of `windowClass` in `mode`, in capitals.
    void SetCallSignEditors(const QStringList& fieldNames, const QString& windowClass, uint8_t mode);

    QTableView* Grid = nullptr;
    QScrollBar* ScrollBar = nullptr;
    TLogTableModel* Model = nullptr;
    TGridColumnModel* Columns = nullptr;

private:
    void ScrollAction(int action);
    TZrDataSet& FDataSet;
    bool FSyncing = false;
};
