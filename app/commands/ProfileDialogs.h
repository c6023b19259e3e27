#pragma once
// The station-profile chooser ("Select active profile"), the operator
// dialog ("Change operator") and what applies their results: the profile
// of a log is INI/kavro.ini's ProfileForLog/<base name>_<log table>.
#include <QDialog>
#include <QString>

class QComboBox;
class QListWidget;
class QPushButton;
class TMainForm;
class TZrIniFile;

// The item of the chooser that stands for no profile.
extern const char* const NoProfileItem;  // "<none>"

class TSelectProfileForm : public QDialog {
public:
    // The list holds the sections of `profileIni` and "<none>". With an
    // active profile the caption is "Active Profile " + its name and the
    // list selects it (when it is a section); else "<none>" is selected.
    TSelectProfileForm(const TZrIniFile& profileIni, const QString& activeProfile, QWidget* parent = nullptr);

    // OK (button or double click): the selected item becomes the result;
    // "<none>" gives an empty name and no profile.
    void OKButtonClick();

    QString ProfileName;
    bool UseProfile = false;
    QListWidget* ProfilesList = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
};

class TChangeOperatorForm : public QDialog {
public:
    // Shows the station data's current operator (that of the band profile
    // in force, else its own) in the combo box.
    explicit TChangeOperatorForm(QWidget* parent = nullptr);
    // Stores the combo box's text as the station data's operator.
    void OKButtonClick();

    QComboBox* OperatorComboBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
};

// "<base name>_<log table>", the ProfileForLog key of a log; empty without
// a log.
QString ProfileForLogKey(const QString& baseName, const QString& logTable);

// The chooser's OK: with a profile its name is written under the log's key
// and the station data are read from it; without one the key is deleted and
// an active profile gives way to the main settings. An empty key (no log
// open) writes nothing but still fills the station data.
void ApplySelectedProfile(TZrIniFile& mainIni, const QString& logKey, bool useProfile, const QString& profileName);

// Kavro3: the main menu's "Change operator", "Create/edit profile",
// "Select active profile" and "Load program on start", and the QSO entry
// window's items of the same names.
void InstallProfileCommands(TMainForm& mainForm);
