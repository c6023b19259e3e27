#pragma once
// The log network's station list dialog ("Net setup"): the stations of
// DATA/NetClients.txt in an in-memory table shown in a read-only grid, edit
// fields for one station (an IP edit or a host-name edit), and the
// listener keys of section Network. OK writes the list (an empty list
// deletes the file) and the keys; Cancel writes nothing.
#include <QDialog>
#include <QString>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class TIPEdit;
class TMainForm;
namespace Volga {
class TVolgaTable;
class TVolgaTableModel;
}  // namespace Volga
class TZrIniFile;

class TNetSetupForm : public QDialog {
    Q_OBJECT
public:
    // mainIni: INI/kavro.ini; dataFolder ends in "/".
    TNetSetupForm(TZrIniFile& mainIni, const QString& dataFolder, QWidget* parent = nullptr);
    ~TNetSetupForm() override;

    void FormShow();
    void AddButtonClick();
    void EditButtonClick();
    void DeleteButtonClick();
    // Writes the list and the keys; a file that cannot be written is
    // reported and the dialog stays open (false).
    bool OKButtonClick();
    // The current row into the edit fields.
    void RowToEdits();

    Volga::TVolgaTable& Table() const { return *FTable; }
    QTableView* Grid = nullptr;
    QCheckBox* IPCheckBox = nullptr;
    TIPEdit* IPEdit = nullptr;
    QLineEdit* HostEdit = nullptr;
    QSpinBox* PortEdit = nullptr;
    QCheckBox* CommonBaseCheckBox = nullptr;
    QCheckBox* GetMessagesCheckBox = nullptr;
    QSpinBox* GetPortEdit = nullptr;
    QComboBox* InterfaceBox = nullptr;
    QPushButton *AddButton = nullptr, *EditButton = nullptr, *DeleteButton = nullptr, *OKButton = nullptr, *CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EditsToRow();
    void IPCheckBoxClick();
    TZrIniFile& FMainIni;
    QString FDataFolder;
    std::unique_ptr<Volga::TVolgaTable> FTable;
    Volga::TVolgaTableModel* FModel = nullptr;
};

// Kavro3: the main menu's "Net setup" opens the dialog modally; OK starts
// the log network again with the new settings.
void InstallNetSetupCommand(TMainForm& mainForm);
