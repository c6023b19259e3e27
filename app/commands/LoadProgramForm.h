#pragma once
// "Load program on start": the list of outside programs that start with the
// log (Programs.lst, app/StartPrograms.h) edited in place, and the keys
// ExternalProgs/LinkToViews and CloseOnExit. However the dialog closes, the
// keys are written and the list is saved under the folder "Link to View"
// then designates.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;
class QTableView;
namespace Volga {
class TVolgaTable;
class TVolgaTableModel;
}  // namespace Volga
class TZrIniFile;

class TLoadProgramForm : public QDialog {
public:
    // programFolder: the default of MainSetup/LastOpenPath.
    TLoadProgramForm(TZrIniFile& mainIni, const QString& programFolder, QWidget* parent = nullptr);
    ~TLoadProgramForm() override;

    // The ProgramPath cell's ellipsis: a file chooser from the last open
    // path; a chosen file's folder becomes the last open path, its full
    // name the row's ProgramPath (posted).
    void ProgramPathButtonClick(int row);
    // Posts a pending edit, then deletes the current row.
    void DeleteButtonClick();
    // Appends an empty row and puts the cursor on it (Insert, or Down on
    // the last row).
    void AppendRow();
    // The list's file for the current "Link to View" tick.
    QString ListFile() const;

    QTableView* Grid = nullptr;
    QCheckBox* LinkToViewCheckBox = nullptr;
    QCheckBox* CloseProgramsCheckBox = nullptr;
    QPushButton* DeleteButton = nullptr;
    QPushButton* CloseButton = nullptr;
    // The file chooser (start folder in, chosen file out; empty: cancelled).
    // Empty: QFileDialog.
    std::function<QString(QWidget* parent, const QString& startFolder)> ChooseProgramFile;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadList();
    void SaveList();
    void PostPendingEdit();
    TZrIniFile& FMainIni;
    QString FProgramFolder;
    std::unique_ptr<Volga::TVolgaTable> FTable;
    Volga::TVolgaTableModel* FModel = nullptr;
    QString FUnreadableFile;  // a list that could not be read is never overwritten
    bool FLoaded = false;
    bool FDone = false;
};
