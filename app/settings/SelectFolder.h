#pragma once
// The modal folder chooser, the HamCAP options dialog and the file-type
// registration of the settings dialogs.
#include <QDialog>
#include <QString>

class QComboBox;
class QFileSystemModel;
class QTreeView;
class QCheckBox;
class QRadioButton;
class TZrIniFile;

// A drive box (the mounted file systems) linked to a folder tree.
class TSelectFolderForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectFolderForm(QWidget* parent = nullptr);
    // Opens the tree at `folder`; false when it cannot be opened.
    bool OpenFolder(const QString& folder);
    QString Folder() const;  // the folder of the list

private:
    QComboBox* FDrives;
    QTreeView* FTree;
    QFileSystemModel* FModel;
};

// Shows the chooser at `startFolder` (at the data folder when that is empty
// or cannot be opened); the chosen folder on OK, else `defaultValue`.
QString SelectFolder(const QString& caption, const QString& startFolder, const QString& defaultValue);

// "Ham CAP setup": the six keys of HamCAPSetup in the view file.
class THamCAPSetupForm : public QDialog {
    Q_OBJECT
public:
    THamCAPSetupForm(TZrIniFile& viewIni, QWidget* parent = nullptr);

protected:
    void showEvent(class QShowEvent* event) override;

private:
    void OKButtonClick();
    TZrIniFile& FViewIni;
    QCheckBox* FShowMUF;
    QCheckBox* FShowSun;
    QCheckBox* FShowPath;
    QCheckBox* FOnTop;
    QRadioButton* FOpenWith[2];
    QRadioButton* FMapStyle[3];
};

// "Use Ham CAP" ticked: the options dialog; HamCAP is a Windows automation
// server, so after OK the operator is told it cannot be linked here (the
// settings are kept). Returns the item's new state (always unticked).
bool UseHamCAPCommand(TZrIniFile& viewIni, bool ticked, QWidget* parent);
void RegisterHamCAPCommand();  // the main menu's "UseHamCAPMenu"

// Associates files *.<extension> with `programPath`: a shared-mime-info type
// (application/x-kavro-<extension>) in $XDG_DATA_HOME/mime/packages and a
// desktop entry in $XDG_DATA_HOME/applications whose Exec quotes the path,
// then refreshes both databases when their tools are there. Throws
// EZrException when a file cannot be written.
void RegisterFileType(const QString& extension, const QString& programPath);
// The desktop entry's Exec value for a program path (quoted and escaped).
QString DesktopExecValue(const QString& programPath);
