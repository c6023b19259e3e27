#pragma once
// "Non standard callsign": the table of prefixes that stand for another
// prefix during a period (DATA/NotStandartCallsign.zr under the data
// folder), and "Go", which corrects the country data of the active log's
// QSOs by it. The source holds the table engine's names, so it includes
// nothing of the log database layer.
#include <QDialog>
#include <memory>

class QPushButton;
class QTableView;
class TLogDataModule;
namespace Volga {
class TVolgaTable;
class TVolgaTableModel;
}  // namespace Volga

class TNonStandardCallForm : public QDialog {
public:
    explicit TNonStandardCallForm(TLogDataModule& logDataModule, QWidget* parent = nullptr);
    ~TNonStandardCallForm() override;

    // The table's file: `dataFolder` + "DATA/NotStandartCallsign.zr"
    // (empty: the data folder of the station hooks).
    static QString TableFilePath(const QString& dataFolder = {});

    // Handlers.
    void FormShow();   // loads the table file
    void FormClose();  // posts a pending edit and saves the file
    void GoButtonClick();
    void DeleteCurrentRow();  // Ctrl+Delete: asks "Are you sure?"
    void AppendRow();         // Insert

    Volga::TVolgaTable& Table() { return *FTable; }
    QTableView* Grid = nullptr;
    QPushButton* GoButton = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ResetModel();
    TLogDataModule& FLogDataModule;
    std::unique_ptr<Volga::TVolgaTable> FTable;
    Volga::TVolgaTableModel* FModel = nullptr;
    bool FLoaded = false;
};
