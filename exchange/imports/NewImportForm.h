#pragma once
// The new-areas window "New Country/State/County": the areas an import made
// new, kept in NewAreaTable (an in-memory table of the table engine) and
// shown in a grid. Made by the import window when a "Check for new..." box
// is in use, shown after the import when it has rows; it frees itself when
// closed and outlives the import window.
#include <QWidget>
#include <memory>
#include <vector>

class QTableView;
namespace Volga {
class TVolgaTable;
class TVolgaTableModel;
}  // namespace Volga
struct TNewAreaRow;

class TNewImportForm : public QWidget {
public:
    explicit TNewImportForm(QWidget* parent = nullptr);
    ~TNewImportForm() override;

    // The index while filled and the index of the shown table.
    static const char* const FillIndex;
    static const char* const ShowIndex;

    Volga::TVolgaTable& NewAreaTable() const { return *FTable; }
    QTableView* Grid = nullptr;

    // AddNewAreaEntry: `candidate` carries the record's values and the three
    // flags as the check found them; a row is appended for a new area, or
    // with NewOne false for a band or mode the area's first row (in the
    // fill index's order) does not already show.
    void AddNewAreaEntry(const TNewAreaRow& candidate);
    void EmptyTable();
    int RecordCount() const;
    // The rows in the table's current order.
    std::vector<TNewAreaRow> Rows() const;
    // Before showing: the display order and the caption "Fount records = N".
    void ShowAreas();

private:
    std::unique_ptr<Volga::TVolgaTable> FTable;
    Volga::TVolgaTableModel* FModel = nullptr;
};
