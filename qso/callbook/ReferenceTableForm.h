#pragma once
// Topics: the window over one table of the reference or user database
//         (a top-level window with the table's grid and a pop-up menu, its
//         place and columns kept in the callbook view file), and the write
//         frame of the table loads.
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QVBoxLayout;
class TDataSetGridPane;
class TZrConnection;
class TZrDataSet;
struct TGridColumnSpec;
struct TZrDataSetParts;

// The body in one transaction of `dataBase` (unless one is open already),
// committed also when the body throws, so the rows written before the
// failure stay; the exception goes on. `own` tells the body whether the
// transaction is its own (a long load may commit in batches then).
void WriteKeepingRows(TZrConnection& dataBase, const std::function<void(bool own)>& body);

// The grid fills the window's column layout (`Layout`), the window's own
// controls go below it. Shown: the stored place and style, then the table
// opened (OpenTable). Closed: the menu item unchecked, the window freed.
// Destroyed: the grid's columns (once set) and the place saved.
class TReferenceTableForm : public QWidget {
    Q_OBJECT
public:
    // `connection` null: the table's database is not there; the grid stays empty.
    TReferenceTableForm(QWidget* parent, const QString& name, const QString& caption, TZrConnection* connection,
                        const QString& gridName);
    ~TReferenceTableForm() override;

    // The destroy handler with the main window as sender: state saved.
    void SaveState();

    TZrDataSet* DataSet() const { return FDataSet.get(); }
    TDataSetGridPane* GridPane = nullptr;
    QMenu* PopupMenu = nullptr;

protected:
    // The table (re)opened into the grid; called each time the window shows.
    virtual void OpenTable() = 0;
    // Before the pop-up menu opens; false keeps it closed. By default the
    // menu opens while the reference database is there.
    virtual bool PrepareMenu();
    // The data set reopened with `parts`; the first time also the grid's
    // columns, then `shapeColumns`; the grid follows the current row.
    void OpenDataSet(const TZrDataSetParts& parts, const std::vector<TGridColumnSpec>& columns,
                     const std::function<void()>& shapeColumns = {});

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    QVBoxLayout* Layout = nullptr;

private:
    std::unique_ptr<TZrConnection> FNoConnection;
    std::unique_ptr<TZrDataSet> FDataSet;
    bool FColumnsSet = false;
};
