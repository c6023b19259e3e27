/*
 * Exposes a live data set to Qt views without caching cells: each read goes to FDataSet, and an
 * observer turns its events into model signals. Row and column counts are 0 while the data set is
 * gone or inactive, and the cell readers rely on that check before touching it. An edit moves the
 * data set to the row and posts it.
 */
#include "VolgaTableModel.h"
#include "Utils/core/Utils_Msg.h"
#include "VolgaDataset.h"

namespace Volga {

TVolgaTableModel::TVolgaTableModel(TVolgaDataset* dataSet, QObject* parent) : TCellTableModel(parent), FDataSet(dataSet)
{
    FDataSet->AddObserver(this, [this](TDataEvent event) {
        // Moving the current record changes no cell, so the views need nothing.
        if (event == deScroll)
            return;
        if (event == deDestroying) {
            // The pointer is cleared inside the reset, so views drop their indexes together with
            // the data, and the destructor then skips RemoveObserver.
            beginResetModel();
            FDataSet = nullptr;
            endResetModel();
            return;
        }
        if (event == deFieldChange || event == deRecordChange) {
            // A change to one record repaints just its row; if the current row lies outside the
            // model, the full reset below is used.
            const int row = FDataSet->CurrentIndex();
            if (row >= 0 && row < rowCount()) {
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
                return;
            }
        }
        beginResetModel();
        endResetModel();
    });
}

TVolgaTableModel::~TVolgaTableModel()
{
    if (FDataSet)
        FDataSet->RemoveObserver(this);
}

int TVolgaTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !FDataSet || !FDataSet->Active() ? 0 : FDataSet->RecordCount();
}

int TVolgaTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !FDataSet || !FDataSet->Active() ? 0 : FDataSet->FieldCount();
}

QVariant TVolgaTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const TZrField& field = *FDataSet->Fields(index.column());
    const TVolgaRecord* rec = FDataSet->SortListRecord(index.row());
    switch (role) {
    case Qt::DisplayRole: return FDataSet->TextOf(rec, field);
    case Qt::EditRole: return FDataSet->ValueOf(rec, field);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(field.Alignment == 1 ? Qt::AlignRight | Qt::AlignVCenter
                                                 : field.Alignment == 2 ? Qt::AlignHCenter | Qt::AlignVCenter
                                                                        : Qt::AlignLeft | Qt::AlignVCenter));
    default: return QVariant();
    }
}

QVariant TVolgaTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < columnCount() ? QVariant(FDataSet->Fields(section)->DisplayLabel) : QVariant();
}

Qt::ItemFlags TVolgaTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() >= columnCount())
        return result;
    const TZrField& field = *FDataSet->Fields(index.column());
    // Offering the flag here also governs setData, which refuses cells without it.
    if (FDataSet->CanModify() && !field.ReadOnly && field.DataType != TFieldType::ftAutoInc && !field.IsBlob())
        result |= Qt::ItemIsEditable;
    return result;
}

bool TVolgaTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        // Record numbers start at 1, so row 0 is record 1. The data set stays on that record
        // afterwards.
        FDataSet->SetRecNo(index.row() + 1);
        FDataSet->Edit();
        FDataSet->Fields(index.column())->SetValue(value);
        FDataSet->Post();
        return true;
    } catch (const std::exception& e) {
        // Leaves edit mode, so a rejected value does not stay pending in the record.
        FDataSet->Cancel();
        MSG(ExceptionMessage(e), QString(), MB_OK | MB_ICONERROR);
        return false;
    }
}

}  // namespace Volga
