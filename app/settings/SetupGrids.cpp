#include "SetupGrids.h"
#include "SetupPage.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QVBoxLayout>
#include <memory>

TSetupGridsHooks& SetupGridsHooks()
{
    static TSetupGridsHooks hooks;
    return hooks;
}

TSetupTableModel::TSetupTableModel(const QString& table, const QStringList& columns, const QString& orderBy,
                                   QObject* parent)
    : QAbstractTableModel(parent), FTable(table), FColumns(columns), FOrderBy(orderBy)
{
}

void TSetupTableModel::Open(TZrConnection* connection)
{
    FConnection = connection;
    Reload();
}

void TSetupTableModel::Reload()
{
    beginResetModel();
    FRows.clear();
    if (FConnection) {
        try {
            QStringList fields{QStringLiteral("Id")};
            for (const QString& c : FColumns)
                fields << BracketJetName(c);
            QString sql = QStringLiteral("SELECT ") + fields.join(u',') + QStringLiteral(" FROM ") + BracketJetName(FTable);
            if (!FOrderBy.isEmpty())
                sql += QStringLiteral(" ORDER BY ") + FOrderBy;
            TZrQuery q(*FConnection);
            q.SetSQL(sql);
            q.Exec();
            while (q.Next()) {
                TRow row;
                row.Id = q.Value(0);
                for (int i = 0; i < FColumns.size(); ++i)
                    row.Values.push_back(q.Value(i + 1));
                FRows.push_back(std::move(row));
            }
        } catch (const EZrException& e) {
            MSG(e.Message(), QStringLiteral("Error!"));
        }
    }
    endResetModel();
}

int TSetupTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSetupTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FColumns.size();
}

bool TSetupTableModel::isBoolColumn(int column) const
{
    return FColumns.value(column) == QLatin1String("Visible");
}

QVariant TSetupTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QVariant& v = FRows[index.row()].Values[index.column()];
    if (isBoolColumn(index.column())) {
        if (role == Qt::CheckStateRole)
            return v.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return v;
    return {};
}

bool TSetupTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount())
        return false;
    QVariant stored = value;
    if (isBoolColumn(index.column())) {
        if (role != Qt::CheckStateRole)
            return false;
        // Jet's booleans: -1 and 0.
        stored = value.toInt() == Qt::Checked ? -1 : 0;
    } else if (role != Qt::EditRole) {
        return false;
    }
    TRow& row = FRows[index.row()];
    if (row.Values[index.column()] == stored)
        return true;
    row.Values[index.column()] = stored;
    row.Dirty = true;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TSetupTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return f;
    return isBoolColumn(index.column()) ? f | Qt::ItemIsUserCheckable : f | Qt::ItemIsEditable;
}

QVariant TSetupTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return FColumns.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TSetupTableModel::PostRow(int row)
{
    if (row < 0 || row >= rowCount() || !FRows[row].Dirty || !FConnection)
        return true;
    TRow& r = FRows[row];
    try {
        QStringList sets;
        QVariantMap params;
        for (int i = 0; i < FColumns.size(); ++i) {
            const QString p = QStringLiteral("P%1").arg(i);
            sets << BracketJetName(FColumns[i]) + QStringLiteral(" = :") + p;
            params.insert(p, r.Values[i]);
        }
        params.insert(QStringLiteral("RowId"), r.Id);
        FConnection->Execute(QStringLiteral("UPDATE ") + BracketJetName(FTable) + QStringLiteral(" SET ") +
                                 sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE Id = :RowId"),
                             params);
        r.Dirty = false;
        return true;
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error!"));
        return false;
    }
}

bool TSetupTableModel::PostPending()
{
    bool all = true;
    for (int i = 0; i < rowCount(); ++i)
        all = PostRow(i) && all;
    return all;
}

bool TSetupTableModel::DeleteRow(int row)
{
    if (row < 0 || row >= rowCount() || !FConnection)
        return false;
    try {
        FConnection->Execute(QStringLiteral("DELETE FROM ") + BracketJetName(FTable) + QStringLiteral(" WHERE Id = :RowId"),
                             {{QStringLiteral("RowId"), FRows[row].Id}});
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error!"));
        return false;
    }
    beginRemoveRows({}, row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
    return true;
}

TSetupGridView::TSetupGridView(TSetupTableModel* model, QWidget* parent) : QTableView(parent), FModel(model)
{
    model->setParent(this);
    setModel(model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex&, const QModelIndex& previous) {
                if (previous.isValid())
                    FModel->PostRow(previous.row());
            });
}

bool TSetupGridView::DeleteCurrentRow()
{
    const int row = currentIndex().row();
    if (row < 0 || row >= FModel->rowCount())
        return false;
    const auto& confirm = SetupGridsHooks().ConfirmDelete;
    const bool ok = confirm ? confirm(this)
                            : QMessageBox::question(this, QStringLiteral("Delete"), QStringLiteral("Are you sure?"),
                                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    if (!ok)
        return false;
    // Other rows' edits are written first; the deleted one needs none.
    const bool deleted = FModel->DeleteRow(row);
    if (deleted && FModel->rowCount() > 0)
        setCurrentIndex(FModel->index(std::min(row, FModel->rowCount() - 1), 0));
    return deleted;
}

void TSetupGridView::ResetTable(const std::function<bool(TZrConnection&)>& rebuild)
{
    TZrConnection* connection = FModel->Connection();
    if (!connection)
        return;
    FModel->PostPending();
    FModel->Open(nullptr);
    rebuild(*connection);  // a missing file is reported there; the table stays
    FModel->Open(connection);
    if (FModel->rowCount() > 0)
        setCurrentIndex(FModel->index(0, 0));
}

TSetupGridView* FocusedSetupGrid(QWidget* dialog)
{
    for (QWidget* w = dialog ? dialog->focusWidget() : nullptr; w && w != dialog; w = w->parentWidget())
        if (auto* grid = dynamic_cast<TSetupGridView*>(w))
            return grid;
    return nullptr;
}

namespace {

struct TGridDef {
    const char* Name;     // component name of the grid
    const char* Caption;  // group caption, or nullptr
    const char* Table;
    const char* Columns;  // comma-separated
    const char* OrderBy;
    TZrConnection* (*Connection)();
    const char* ResetCaption;  // nullptr: no reset item
    bool (*Rebuild)(const QString&, TZrConnection&);
};

TZrConnection* setupLogConnection()
{
    const auto& h = SetupGridsHooks().LogConnection;
    return h ? h() : nullptr;
}
TZrConnection* setupUserDataBase()
{
    const auto& h = SetupGridsHooks().UserDataBase;
    return h ? h() : nullptr;
}
TZrConnection* setupDataBase()
{
    const auto& h = SetupGridsHooks().DataBase;
    return h ? h() : nullptr;
}

// A page of one or more table grids, stacked in the order given.
class TTablePage : public TSetupPage {
public:
    explicit TTablePage(std::vector<TGridDef> defs) : FDefs(std::move(defs)) {}
    void Create(QWidget* sheet, TSetupContext& context) override
    {
        FDataFolder = context.DataFolder();
        auto* layout = new QVBoxLayout(sheet);
        for (const TGridDef& d : FDefs) {
            if (d.Caption)
                layout->addWidget(new QLabel(QString::fromLatin1(d.Caption), sheet));
            auto* model = new TSetupTableModel(QString::fromLatin1(d.Table),
                                               QString::fromLatin1(d.Columns).split(u','),
                                               QString::fromLatin1(d.OrderBy));
            auto* grid = new TSetupGridView(model, sheet);
            grid->setObjectName(QString::fromLatin1(d.Name));
            layout->addWidget(grid, 1);
            if (d.ResetCaption) {
                auto* reset = new QAction(QString::fromLatin1(d.ResetCaption), grid);
                reset->setObjectName(QString::fromLatin1(d.Name) + QStringLiteral("ResetMenu"));
                grid->setContextMenuPolicy(Qt::ActionsContextMenu);
                grid->addAction(reset);
                auto rebuild = d.Rebuild;
                QObject::connect(reset, &QAction::triggered, grid, [this, grid, rebuild] {
                    grid->ResetTable([&](TZrConnection& c) { return rebuild(FDataFolder, c); });
                });
            }
            FGrids.push_back({grid, d.Connection});
        }
    }
    void Load(TSetupContext&) override
    {
        for (auto& [grid, connection] : FGrids)
            grid->TableModel()->Open(connection());
    }
    void Store(TSetupStoreStep, TSetupContext&) override {}
    void PostEdits(TSetupContext&) override
    {
        for (auto& [grid, connection] : FGrids)
            grid->TableModel()->PostPending();
    }

private:
    std::vector<TGridDef> FDefs;
    std::vector<std::pair<TSetupGridView*, TZrConnection* (*)()>> FGrids;
    QString FDataFolder;
};

}  // namespace

void RegisterTableSetupPages()
{
    RegisterSetupPage("BandSetupTabSheet", [] {
        return std::make_unique<TTablePage>(std::vector<TGridDef>{
            {"BandGrid", nullptr, "Bands", "BandName,BandADIF,LowFreq,HighFreq,Mode,Color,Visible,Profile,TrxMode",
             "BandName, LowFreq", setupLogConnection, "Reset BandPlan", RebuildBandsTableFromBandPlan}});
    });
    RegisterSetupPage("ModeSetupTabSheet", [] {
        return std::make_unique<TTablePage>(std::vector<TGridDef>{
            {"ModesGrid", "Modes and SubModes", "Modes", "Mode,ModeDXCC,Report,Visible", "", setupLogConnection,
             "Reset Modes", RebuildModesTableFromFile},
            {"SubModesGrid", nullptr, "SubModes", "SubMode,Mode", "SubMode", setupUserDataBase, "Reset SubModes",
             RebuildSubModesTableFromFile},
            {"LogModesToADIFModesGrid", "Log Mode -> ADIF Mode", "LogModesToADIFModes",
             "LogMode,LogSubMode,ADIFMode,ADIFSubMode", "", setupUserDataBase, nullptr, nullptr},
            {"ADIFModesToLogModesGrid", "ADIF Mode -> Log Mode", "ADIFModesToLogModes",
             "ADIFMode,ADIFSubmode,LogMode,LogSubmode", "", setupUserDataBase, nullptr, nullptr},
            {"ExtProgModesToLogModesGrid", "External program mode -> Log Mode", "ExtProgModesToLogModes",
             "ExtProgMode,LogMode,LogSubMode", "ExtProgMode", setupUserDataBase, nullptr, nullptr}});
    });
    RegisterSetupPage("IOTATabSheet", [] {
        return std::make_unique<TTablePage>(
            std::vector<TGridDef>{{"IOTAGrid", nullptr, "IOTA", "IOTA,Description", "IOTA", setupDataBase, nullptr, nullptr}});
    });
    RegisterSetupPage("RDABaseTabSheet", [] {
        return std::make_unique<TTablePage>(
            std::vector<TGridDef>{{"RDAGrid", nullptr, "RDA", "Call,RDA", "Call", setupUserDataBase, nullptr, nullptr}});
    });
}
