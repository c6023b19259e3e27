#pragma once
// The base of the program's table models. Qt keeps the persistent indexes
// of a model (one for each cell an accessibility client has looked at) in
// a hash of row, column and internal id that puts a table's cells next to
// each other: with the same id for every cell, each persistent index made
// or freed walks the whole run of them, and a view whose cells a screen
// reader had walked took minutes to free. Here every cell's index carries
// an id mixed from its row and column.
#include <QAbstractTableModel>

class TCellTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
};

// The internal id of a cell's index (never 0).
quintptr CellIndexId(int row, int column);
