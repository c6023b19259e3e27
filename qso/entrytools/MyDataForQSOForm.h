#pragma once
// The own-station fields of one QSO ("My data for QSO"), on the log data
// set's current record.
#include <QDialog>
#include <QStringList>
#include <array>

class QLineEdit;
class QPushButton;
class TZrDataSet;

// The eight fields, in the dialog's order.
inline constexpr std::array<const char*, 8> MyDataQSOFields = {"MyState", "MyCounty", "MyIOTA", "MyLocator",
                                                               "MyWFF",   "MyRIG",    "MyPower", "MyAnt"};

// Stores the eight values (in MyDataQSOFields' order) in the data set's
// current record and writes only them: the data set's BeforePost is
// detached for that one post, so country data and contest decoding are not
// recomputed. A change of other fields still pending on the record (edited
// in the grid, not posted) is neither written nor lost: it is pending
// again afterwards. On an inserted record that is not posted yet the
// values are only set; the insert's owner posts it. False when nothing
// changed or there is no current record. Throws EZrDataSetError when the
// post fails (the pending state is then as before).
bool PostMyDataForQSO(TZrDataSet& dataSet, const QStringList& values);

class TMyDataForQSOForm : public QDialog {
public:
    explicit TMyDataForQSOForm(TZrDataSet& dataSet, QWidget* parent = nullptr);
    ~TMyDataForQSOForm() override;

    void SaveButtonClick();    // also Ctrl+Enter
    void CancelButtonClick();  // also Escape: closes; the record is left as it is
    void MyIOTAChange();

    std::array<QLineEdit*, 8> Edits{};  // MyStateDBEdit ... MyAntennaDBEdit, in MyDataQSOFields' order
    QPushButton* SaveButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadFromRecord();
    TZrDataSet& FDataSet;
};
