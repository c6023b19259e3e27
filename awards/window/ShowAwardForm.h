#pragma once
// The award window: one award as a coloured table with its filters, totals
// per column and per row, hints over the criteria, the QSOs behind a cell
// and the exports. The crosstab runs on a worker thread; a newer change
// cancels the running one and its result is dropped.
#include "AwardTable.h"
#include "controls/CaptionPanelZr.h"
#include "Utils/station/DatePeriod.h"
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <list>
#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QMenuBar;
class QMenu;
class QRadioButton;
class QScrollArea;
class QScrollBar;
class QButtonGroup;
class QVBoxLayout;
class TAwardGridModel;
class TAwardQueryThread;
class TAwardStringModel;
class QLineEdit;
class TLogDataModule;
class TPrevQSOForm;
class TZrIniFile;

// What the window needs of the program above it. Empty: no QSO list opens.
struct TAwardWindowHooks {
    // Opens (or finds) the QSO list window "QSOForBandMode" through the main
    // window's form registry.
    std::function<TPrevQSOForm*()> ShowQSOForBandMode;
};
TAwardWindowHooks& AwardWindowHooks();

// A check box whose tick the view file keeps ("<name>.Checked").
class TAwardCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    TAwardCheckBox(const QString& name, const QString& caption, QWidget* parent);
};

// A checkable menu item kept as "<name>.Checked".
class TAwardAction : public QAction {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    TAwardAction(const QString& name, const QString& caption, QObject* parent);
};

// A radio group kept as "<name>.ItemIndex".
class TAwardRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    TAwardRadioGroup(const QString& name, const QString& caption, QWidget* parent);
    void SetItems(const QStringList& items);
    QStringList Items() const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::function<void()> OnClick;

private:
    QButtonGroup* FGroup;
    QVBoxLayout* FLayout;
};

// The four grids: font and background colour kept as "<name>.Font" and
// "<name>.Color".
class TAwardGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(QFont Font READ font WRITE SetGridFont)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    TAwardGrid(const QString& name, QWidget* parent);
    QColor Color() const { return FColor; }
    void SetColor(const QColor& color);
    void SetGridFont(const QFont& font);
    // The font's pixel height plus 5.
    int RowHeight() const;

private:
    QColor FColor = QColor(0xC0, 0xC0, 0xC0);
};

class TShowAwardForm : public TCaptionPanelForm {
    Q_OBJECT
public:
    TShowAwardForm(TLogDataModule& module, TZrIniFile* mainIni, TZrIniFile* viewIni, QWidget* owner = nullptr);
    ~TShowAwardForm() override;

    // Refills the award list, selects ShowAwardForm/ActiveAward (written
    // first when a name is given) and builds its table.
    Q_INVOKABLE void SelectAward(const QString& name = QString());
    void SetView(bool doResize);
    // The view save: settings into the view file, the window staying.
    void SaveState();
    // Reads SelectedLogs from section "AwardLogs" again.
    void ReadSelectedLogs();
    // Starts a new table for the current choices; `sender` is the control
    // that changed (a filter box clears the other four).
    void Recompute(QObject* sender = nullptr);
    // True while a crosstab runs.
    bool QueryRunning() const { return FRunning != nullptr; }
    // Superseded queries that have not ended yet.
    int SupersededRunning() const { return int(FRetired.size()); }
    // The two exports without their file dialogs; false after Break.
    bool ExportCsv(const QString& fileName);
    bool ExportWorkbook(const QString& fileName);
    // The double click on a grid: the result grid's row (-1 its header) and
    // column, or a bottom grid (WkdGrid, CfmGrid, TitleWkdCfmGrid) column.
    void CellDoubleClick(QTableView* grid, int row, int column);
    // The hint over the result grid's (row, column) or a bottom grid's column.
    QString CellHint(QTableView* grid, int row, int column) const;

    QMenuBar* MainMenu = nullptr;
    QAction *SaveToCSVMenu = nullptr, *SaveToExcelMenu = nullptr, *ExitMenu = nullptr, *EditAwardMenu = nullptr,
            *SelectLogsMenu = nullptr, *SelectTimePeriodMenu = nullptr;
    TAwardAction* MinimizeViewMenu = nullptr;
    QMenu* PopupMenu = nullptr;
    QWidget* TablePanel = nullptr;
    QScrollArea* SidePanel = nullptr;
    QComboBox* AwardComboBox = nullptr;
    TAwardCheckBox *ShowOnlyWkdQSOCheckBox = nullptr, *ShowOnlyCfmQSOCheckBox = nullptr, *ShowOnlyNOTWkdQSOCheckBox = nullptr,
                   *ShowOnlyNOTCfmQSOCheckBox = nullptr, *ShowOnlyNOTCfmQSOAtAllCheckBox = nullptr;
    TAwardCheckBox* QSLBoxes[16] = {};
    TAwardCheckBox* WkdCfmMethodCheckBox = nullptr;
    TAwardCheckBox* UseDXCCModeCheckBox = nullptr;
    TAwardRadioGroup* TransformGroup = nullptr;
    TAwardRadioGroup* SortGroup = nullptr;
    TAwardGrid* SideGrid = nullptr;
    QLabel* TotalLabel = nullptr;
    QLabel* TotalText = nullptr;
    QListWidget* ModeCheckList = nullptr;
    QListWidget* BandCheckList = nullptr;
    QListWidget* ContinentCheckList = nullptr;
    QLineEdit* OperatorEdit = nullptr;
    QListWidget* OperatorList = nullptr;
    QListWidget* PropagationCheckList = nullptr;
    TAwardGrid* AwardResultGrid = nullptr;
    QScrollBar* ResultScrollBar = nullptr;
    TAwardGrid *TitleWkdCfmGrid = nullptr, *WkdGrid = nullptr, *CfmGrid = nullptr;

    TDatePeriod DatePeriod;
    QStringList SelectedLogs;
    QString ActiveAward;
    // The table shown (empty while none) and the result it comes from.
    const TAwardQueryResult& Result() const { return *FResult; }
    const TAwardTable& Table() const { return *FTable; }
    bool TableShown() const { return FShown; }
    // Ends when the table of the latest change is shown (or failed).
    std::function<void()> OnTableReady;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TAwardQueryThread;
    void BuildControls();
    void FillModeList();
    void FillBandList();
    void AttachHandlers();
    TAwardQueryInput QueryInput(bool byBands) const;
    TAwardTableOptions TableOptions() const;
    void QueryFinished(TAwardQueryThread* thread);
    void ApplyTable(std::unique_ptr<TAwardQueryResult> result, std::unique_ptr<TAwardTable> table);
    void ClearGrids();
    void UpdateWidths();
    void SyncScrollBar();
    void SetFilterBoxes(TAwardFilter filter);
    TAwardFilter Filter() const;
    uint32_t CheckedBoxes() const;
    QStringList CheckedItems(const QListWidget* list) const;
    QStringList Items(const QListWidget* list) const;
    void SaveToCSVClick();
    void SaveToExcelClick();
    bool Export(const QString& fileName, bool workbook);
    void SelectLogsClick();
    void SelectTimePeriodClick();
    void EditAwardClick();
    void ChooseFont(TAwardGrid* grid);
    void ChooseColor(TAwardGrid* grid);
    void RefillAwardList();
    void UpdateCaption();

    TLogDataModule& FModule;
    TZrIniFile* FMainIni;
    TZrIniFile* FViewIni;
    std::unique_ptr<TAwardQueryResult> FResult, FOldResult;
    std::unique_ptr<TAwardTable> FTable, FOldTable;
    bool FShown = false;  // a table is shown
    bool FShownOnce = false;
    bool FHandlersAttached = false;
    bool FSortChanged = false;
    bool FWaitShown = false;
    int FGeneration = 0;
    TAwardQueryThread* FRunning = nullptr;
    std::list<TAwardQueryThread*> FRetired;  // cancelled, still ending
    TAwardGridModel* FResultModel = nullptr;
    TAwardStringModel *FTitleModel = nullptr, *FWkdModel = nullptr, *FCfmModel = nullptr, *FSideModel = nullptr;
};

TShowAwardForm* ShowAwardForm();
