#pragma once
// The delete dialog of the log grid ("Delete"): a preview of the QSOs that
// will go (the selected ones, else the current one) in the log's column
// layout and order, and the delete itself; the grid's duplicate delete.
#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <memory>

class QPushButton;
class QTableView;
class TGridColumnModel;
class TGridForm;
class TLogDataModule;
class TLogGridDelegate;
class TLogTableModel;
class TZrDataSet;

class TDeleteQSOForm : public QDialog {
public:
    // `grid` deletes the current QSO when nothing is selected.
    TDeleteQSOForm(TLogDataModule& module, TGridForm& grid, QWidget* parent = nullptr);
    ~TDeleteQSOForm() override;

    // Selected QSOs: one DELETE of them, whatever the log's filter; their
    // worked-store keys are read first, so that the stores drop them
    // whatever the rebuild question gets. Else the grid's delete of the
    // current QSO with its question. Then the dialog closes.
    void DeleteButtonClick();

    QTableView* GridLog = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* CancelButton = nullptr;
    // The QSOs the preview shows (a COUNT of the selected ones, else 1 or 0).
    int64_t PreviewCount() const { return FCount; }
    bool DeletesSelected() const { return FSelected; }
    TZrDataSet& QSOForDeleteDataSet() const { return *FDataSet; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OpenPreview();
    void PlaceButtons();
    TLogDataModule& FModule;
    TGridForm& FGrid;
    std::unique_ptr<TZrDataSet> FDataSet;
    TLogTableModel* FModel = nullptr;
    TGridColumnModel* FColumns = nullptr;
    TLogGridDelegate* FDelegate = nullptr;
    QWidget* FButtonPanel = nullptr;
    int64_t FCount = 0;
    bool FSelected = false;
};
extern QPointer<TDeleteQSOForm> DeleteQSOForm;

// The dialog, modal, made for this one use.
void ShowDeleteQSOForm(TLogDataModule& module, TGridForm& grid);

// "Delete dupe QSO": the minutes asked (0 to 120), the duplicates of the
// log deleted and counted, the log re-opened on its QSO and the
// after-delete handling run. False when cancelled or failed.
bool DeleteDupeQSOCommand(TLogDataModule& module);
// The same after the question, for `minutes`.
bool DeleteDupeQSOMinutes(TLogDataModule& module, int minutes);
