#pragma once
#include "Utils/core/CellTableModel.h"

namespace Volga {

class TVolgaDataset;

// Shows a data set in a QTableView: one row per record of its sort list,
// one column per field. Edits go through the data set (edit, set, post).
class TVolgaTableModel : public TCellTableModel {
    Q_OBJECT
public:
    explicit TVolgaTableModel(TVolgaDataset* dataSet, QObject* parent = nullptr);
    ~TVolgaTableModel() override;

    TVolgaDataset* DataSet() const { return FDataSet; }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    TVolgaDataset* FDataSet;
};

}  // namespace Volga
