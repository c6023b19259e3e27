#pragma once
// The award editor: up to three criteria fields, one table of candidate
// values per level with the ones that count marked, the award's name, and
// storing, loading, deleting, importing and exporting awards.
#include "awards/AwardsBase.h"
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableView;
namespace Volga {
class TVolgaTable;
class TVolgaTableModel;
}

class TCreateAwardForm : public QDialog {
    Q_OBJECT
public:
    // `awardsFile` empty: Awards/AwardsBase.mdb of the data folder.
    explicit TCreateAwardForm(QWidget* parent = nullptr, const QString& awardsFile = QString());
    ~TCreateAwardForm() override;

    // One criteria level (0 to 2): its field list, table, grid and buttons.
    struct TLevel {
        QComboBox* FieldBox = nullptr;
        QTableView* Grid = nullptr;
        QPushButton *SelectAllButton = nullptr, *UnselectAllButton = nullptr, *LoadTxtButton = nullptr;
        std::unique_ptr<Volga::TVolgaTable> Table;
        Volga::TVolgaTableModel* Model = nullptr;
    };
    TLevel Levels[3];
    QCheckBox* FirstVisibleCheckBox = nullptr;   // "Visible"
    QCheckBox* UseSecondCheckBox = nullptr;      // "Use second criteria"
    QCheckBox* SecondVisibleCheckBox = nullptr;  // "Visible "
    QCheckBox* UseThridCheckBox = nullptr;       // "Use thrid criteria"
    QWidget* LoadingPanel = nullptr;
    QProgressBar* LoadingProgress = nullptr;
    QLineEdit* AwardNameEdit = nullptr;
    QListWidget* AwardsList = nullptr;
    QPushButton *LoadButton = nullptr, *DeleteButton = nullptr, *ExportButton = nullptr, *ImportButton = nullptr,
                *ClearButton = nullptr, *SaveButton = nullptr, *CloseButton = nullptr;

    TAwardsBase& Awards() { return *FAwards; }

    // The field choices of the levels (the field lists' handlers).
    void FieldChanged(int level);
    void UseSecondChanged();
    void UseThridChanged();
    void SecondVisibleChanged();
    void SetAllUsed(int level, bool use);
    // Appends the lines of a text file to a level's table, unused.
    void LoadLevelFromFile(int level, const QString& fileName);
    // The save checks in order, then MakeAwardFile; false when nothing was stored.
    bool SaveAwardData();
    bool MakeAwardFile();
    void DeleteAward(const QString& name);
    // From the selected list entry, or from an award text file (empty: the dialog).
    void LoadAward(bool fromFile, const QString& fileName = QString());
    void ClearDiplomData();
    // The award text file of the levels in use; false when a field is missing.
    bool ExportAward(const QString& fileName);
    void RefillAwardList();
    // The used rows of the deepest used level as award rows.
    std::vector<TAwardRow> UsedRows() const;
    // A level's rows as (first, second, value, used), in index order.
    struct TLevelRow {
        QString First, Second, Value;
        bool Use = false;
    };
    std::vector<TLevelRow> LevelRows(int level) const;
    int UsedLevels() const;

private:
    void BuildControls();
    void DeclareLevel(int level, const QString& valueTitle = QString());
    void AppendRow(int level, const QString& first, const QString& second, const QString& value, bool use);
    // Marks the row used, appending it used when it is missing.
    void MarkUsed(int level, const QString& first, const QString& second, const QString& value);
    void ResetField(int level);
    // A level's candidates, unused, with the loading panel's progress.
    void FillCandidates(int level, const std::vector<TAwardRow>& rows);
    void BeginLoading(int count);
    void StepLoading(int done);
    void EndLoading();
    void Refresh(int level);
    void ApplyLevelControls(const TAwardDef& def);

    QString FAwardsFile;
    std::unique_ptr<TAwardsBase> FAwards;
    bool FFilling = false;
};
