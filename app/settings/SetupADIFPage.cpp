// "ADIF setup": the user's ADIF field map (INI/ADIF.ini) as rows in memory,
// one per log field that takes part in the map, sorted by field name. Only
// the existing rows change; the OK pass writes the file and applies it to
// the log field table (LoadADIFFieldMap). The file's reading and writing
// per entry is the log field table's own (ReadADIFMapEntry,
// WriteADIFMapEntry).
#include "SetupForm.h"
#include "SetupPage.h"

#include "log/LogFields.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/settings/ZrIniFile.h"

#include "Utils/core/CellTableModel.h"
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {

// Rows are a working copy in memory: the grid edits them through setData, and nothing reaches a
// file or the log field table until Save is called. Load replaces the whole set, so edits not yet
// saved are lost when another file is loaded.
class TADIFSetupModel : public TCellTableModel {
public:
    enum { FieldNameCol, FromADIFCol, ToADIFCol, ExportCol, SendCol, ColCount };
    // FieldName is the key under which Save writes the row, so it must stay as the log field table
    // gave it; the grid offers no way to edit it.
    struct TRow {
        QString FieldName;
        TADIFMapValues Values;
    };

    // Empties the rows and reads `fileName` (a missing file: the entries'
    // values) for every entry 1 to 99 of the log field table in the map.
    void Load(const QString& fileName)
    {
        // The reset brackets the whole refill, so a view drops its indexes and never reads a
        // half-filled or unsorted list.
        beginResetModel();
        FRows.clear();
        const TZrIniFile ini(QFile::exists(fileName) ? fileName : QString());
        const TFieldTag* table = LogFieldTable();
        for (int i = 1; i < LogFieldCountConst; ++i) {
            const TFieldTag& e = table[i];
            if (e.ADIFVisible && !e.FieldName.isEmpty())
                FRows.push_back({e.FieldName, ReadADIFMapEntry(ini, e)});
        }
        // Sorting affects only the display. Save finds each entry by field name, not by row
        // number, so the order may change freely.
        std::sort(FRows.begin(), FRows.end(), [](const TRow& a, const TRow& b) {
            return QString::compare(a.FieldName, b.FieldName, Qt::CaseInsensitive) < 0;
        });
        endResetModel();
    }
    // Writes every row into `fileName` (other sections stay); false when the
    // file could not be written (reported by the settings file).
    bool Save(const QString& fileName) const
    {
        // The settings file needs its folder, so the path is made first; for ADIF.ini that is INI
        // under the data folder.
        QDir().mkpath(QFileInfo(fileName).path());
        TZrIniFile ini(fileName);
        for (const TRow& r : FRows)
            WriteADIFMapEntry(ini, r.FieldName, r.Values);
        return ini.SaveIfChanged() || QFile::exists(fileName);
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(FRows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // An index left over from a longer list is answered with an empty value instead of reading
        // past the rows.
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const TRow& r = FRows[index.row()];
        switch (index.column()) {
        case FieldNameCol: return role == Qt::DisplayRole ? QVariant(r.FieldName) : QVariant();
        case FromADIFCol:
            return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(QString::fromLatin1(r.Values.FromADIFName))
                                                                   : QVariant();
        case ToADIFCol:
            return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(QString::fromLatin1(r.Values.ToADIFName))
                                                                   : QVariant();
        // The flag columns answer only the check-state role, so a cell shows a box without any
        // text beside it.
        case ExportCol:
            return role == Qt::CheckStateRole ? QVariant(r.Values.ExportToADIFFile ? Qt::Checked : Qt::Unchecked)
                                              : QVariant();
        case SendCol:
            return role == Qt::CheckStateRole ? QVariant(r.Values.SendToServers ? Qt::Checked : Qt::Unchecked)
                                              : QVariant();
        }
        return {};
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return false;
        // A reference into the row: the assignments below change the stored values directly.
        TADIFMapValues& v = FRows[index.row()].Values;
        const int c = index.column();
        // Each editable column accepts a single role: text arrives as EditRole, a box as
        // CheckStateRole. For example, " call " typed into From ADIF is stored as "CALL".
        if ((c == FromADIFCol || c == ToADIFCol) && role == Qt::EditRole) {
            // ADIF names are plain ASCII, kept upper case as the file keeps them.
            const QByteArray name = value.toString().trimmed().toUpper().toLatin1();
            (c == FromADIFCol ? v.FromADIFName : v.ToADIFName) = name;
        } else if ((c == ExportCol || c == SendCol) && role == Qt::CheckStateRole) {
            (c == ExportCol ? v.ExportToADIFFile : v.SendToServers) = value.toInt() == Qt::Checked;
        } else {
            // The field name column and mismatched roles end here, before dataChanged, so the view
            // is told of accepted edits only.
            return false;
        }
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // These flags must agree with setData: a column made editable here but not handled there
        // would open an editor whose text is refused.
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        switch (index.column()) {
        case FromADIFCol:
        case ToADIFCol: return f | Qt::ItemIsEditable;
        case ExportCol:
        case SendCol: return f | Qt::ItemIsUserCheckable;
        default: return f;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The titles stand in the order of the column enum; a new column needs its title at the
        // same place.
        static const char* const titles[ColCount] = {"Log Field Name", "From ADIF", "To ADIF", "Export to file",
                                                     "Send to servers"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColCount)
            return QString::fromLatin1(titles[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    std::vector<TRow> FRows;
};

// Joins the grid, its model and the context menu. Load fills the rows from INI/ADIF.ini, the user
// edits them or loads another file over them, and the ADIFMap step of the OK pass writes them
// back. The model is a member of the page, while the grid belongs to the sheet.
class TADIFSetupPage : public TSetupPage {
public:
    void Create(QWidget* sheet, TSetupContext& context) override
    {
        // Kept because the menu actions run later, without a context; it serves both as the place
        // of ADIF.ini and as the starting folder of the file chooser.
        FIniFolder = JoinPath(context.DataFolder(), QStringLiteral("INI"));
        auto* layout = new QVBoxLayout(sheet);
        FGrid = new QTableView(sheet);
        FGrid->setObjectName(QStringLiteral("ADIFGrid"));
        FGrid->setModel(&FModel);
        FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
        FGrid->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(FGrid);
        // With this policy the actions added to the grid become its right-click menu, so no menu
        // object is needed.
        FGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* load = new QAction(QStringLiteral("Load ADIF setup from file"), FGrid);
        load->setObjectName(QStringLiteral("LoadADIFMenu"));
        auto* save = new QAction(QStringLiteral("Save ADIF setup to file"), FGrid);
        save->setObjectName(QStringLiteral("SaveADIFMenu"));
        FGrid->addAction(load);
        FGrid->addAction(save);
        QObject::connect(load, &QAction::triggered, FGrid, [this] { LoadADIFMenuClick(); });
        QObject::connect(save, &QAction::triggered, FGrid, [this] { SaveADIFMenuClick(); });
    }
    void Load(TSetupContext&) override { FModel.Load(ADIFIniPath()); }
    void Store(TSetupStoreStep step, TSetupContext&) override
    {
        // The dialog calls every page once for each step; without this test the file would be
        // written and the field table reloaded at every step.
        if (step != TSetupStoreStep::ADIFMap)
            return;
        // The file comes first, since the field table reads its map from it; when Save reports
        // failure the table keeps the map it has.
        if (FModel.Save(ADIFIniPath()))
            LoadADIFFieldMap();
    }

private:
    QString ADIFIniPath() const { return JoinPath(FIniFolder, QStringLiteral("ADIF.ini")); }
    // "Load ADIF setup from file" (the rows are stored by the next OK) and
    // "Save ADIF setup to file".
    void LoadADIFMenuClick() { chooseFile(false); }
    void SaveADIFMenuClick() { chooseFile(true); }
    void chooseFile(bool save)
    {
        // One routine serves both directions: save selects the chooser's kind, its title and what
        // happens with the chosen file.
        const QString file = ChooseSetupFile(
            FGrid->window(), {save, save ? QStringLiteral("Save ADIF setup to file") : QStringLiteral("Load ADIF setup form file"),
                              FIniFolder, QStringLiteral("ADIF setup file (*.ini)"), QStringLiteral("ini")});
        // No file chosen: rows and files stay as they are.
        if (file.isEmpty())
            return;
        // Saving here exports the rows as they stand, edits included, and does not call
        // LoadADIFFieldMap, so the running field map does not change.
        if (save)
            FModel.Save(file);
        else
            FModel.Load(file);
    }

    TADIFSetupModel FModel;
    QTableView* FGrid = nullptr;
    QString FIniFolder;
};

}  // namespace

void RegisterADIFSetupPage()
{
    // The factory makes a new page for each dialog, so edits abandoned in one dialog do not show
    // up in the next.
    RegisterSetupPage(QStringLiteral("ADIFTabSheet"), [] { return std::make_unique<TADIFSetupPage>(); });
}
