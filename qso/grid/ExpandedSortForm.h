#pragma once
// The sort of the log by several fields ("Expanded sort"): fields of the log
// grid's columns moved into a sort order; "Sort" re-opens the log in that
// order keeping the current QSO (the direction stays as it is).
#include <QDialog>

class QListWidget;
class QTableView;
class TLogDataModule;

class TExpandedSortForm : public QDialog {
public:
    // grid: the log grid's table (null while the grid window is closed).
    TExpandedSortForm(TLogDataModule& module, QTableView* grid, QWidget* parent = nullptr);
    QListWidget* AvailableFieldsList() const { return FAvailable; }
    QListWidget* SortOrderList() const { return FOrder; }
    void MoveToOrder();
    void MoveBack();
    // False with "Sort fields not selected!" for an empty order.
    bool Sort();

private:
    TLogDataModule& FModule;
    QListWidget* FAvailable = nullptr;
    QListWidget* FOrder = nullptr;
};
