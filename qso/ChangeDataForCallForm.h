#pragma once
// "Change country for QSO(s)": the country data of the log data set's
// current QSO, recomputed from its call or entered by hand, and the
// values the main window's "For selected stations" applies after OK.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TLogDataModule;

class TChangeDataForCallForm : public QDialog {
public:
    explicit TChangeDataForCallForm(TLogDataModule& logDataModule, QWidget* parent = nullptr);

    // Handlers.
    void FormShow();
    void SpecCheckBoxClick();
    void CountriesGridRowChanged(int row);
    void DXCCEditChange();
    void P150CEditChange();
    // Keeps the values, sets the current QSO, asks for the rebuild and
    // closes with OK; a WAZ or ITU that is no number is reported and the
    // dialog stays open with nothing changed.
    void OKButtonClick();

    QTableView* CountriesGrid = nullptr;
    QComboBox* DXCCEdit = nullptr;
    QComboBox* P150CEdit = nullptr;
    QLineEdit* WAZEdit = nullptr;
    QLineEdit* ITUEdit = nullptr;
    QLineEdit* PrefixEdit = nullptr;
    QComboBox* ContinentComboBox = nullptr;
    QCheckBox* SpecCheckBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The first row whose `first` column equals a and `second` b, else the
    // first whose `first` equals a; -1 when none.
    int FindRow(int first, const QString& a, int second, const QString& b) const;
    // Moves the grid's current row; `copy`: the row's data go into the
    // edits, as a move by the user does.
    void MoveGridTo(int row, bool copy);
    void EnableEdits();

    TLogDataModule& FLogDataModule;
    QStandardItemModel* FCountries = nullptr;
    bool FCopying = false;  // edits' change handlers are detached
};
