#pragma once
// The contest chooser ("Create or Select Contest") and the contest setup
// dialog ("Setup for contest") over a contest's Contest.ini.
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class QButtonGroup;
class TZrIniFile;

// The chooser's OK rule: the chosen name, or empty with the message to show
// ("Error!"). Names are compared without letter case.
struct TContestChoice {
    QString Name;
    QString Error;
};
TContestChoice ChooseContestName(const QStringList& existing, bool newContest, const QString& newName,
                                 const QString& selected);

class TSelectContestForm : public QDialog {
public:
    // The sub-folders of contestsFolder (the data folder's Contests/).
    explicit TSelectContestForm(const QString& contestsFolder, QWidget* parent = nullptr);
    // For a new contest: the name panel shown, no selection, no double click.
    void NewContestOpen();
    QString ContestName;

    QListWidget* ExistsContestListBox;
    QWidget* NewContestNamePanel;
    QLineEdit* NewContestNameEdit;
    QPushButton* OKButton;

private:
    void OKButtonClick();
    bool FNewContest = false;
};

// The plug-ins offered: the non-empty .so files of the program folder's
// Contests/, without the extension.
QStringList ContestPluginNames(const QString& pluginFolder);

class TSetupContestForm : public QDialog {
public:
    // mainPrefixes: the country box's list; the call's country comes from
    // today's country tables.
    TSetupContestForm(TZrIniFile& contestIni, const QString& pluginFolder, const QStringList& mainPrefixes,
                      QWidget* parent = nullptr);
    // "Contest setup" of an open contest: only the Properties page. The
    // plug-in is not chosen here: Save keeps the stored one, also when it
    // is not in the plug-in folder.
    void ShowPropertiesOnly();
    void SaveButtonClick();

    QTabWidget* PageControl;
    QWidget* ContestPage;
    QWidget* PropertiesPage;
    QListWidget* ContestListBox;
    QButtonGroup* BandChangeGroup;
    QSpinBox* DupeAfterSpinEdit;
    QLineEdit* UserExchangeEdit;
    QCheckBox* UseUserExchangeCheckBox;
    QLineEdit* CallEdit;
    QCheckBox* Show599CheckBox;
    QCheckBox* NeedRecalcCheckBox;
    QButtonGroup* Send1AsGroup;
    QButtonGroup* Send9AsGroup;
    QButtonGroup* Send0AsGroup;
    QCheckBox* SendLeadingZeroCheckBox;
    QComboBox* CountryComboBox;
    QLineEdit* ContinentEdit;
    QLineEdit* WAZEdit;
    QLineEdit* ITUEdit;
    QLineEdit* IOTAEdit;
    QLineEdit* StateEdit;
    QLineEdit* CountyEdit;
    QLineEdit* WWLocEdit;
    QPushButton* SaveButton;

private:
    bool FPropertiesOnly = false;
    void CallEditChange();
    TZrIniFile& FIni;
};
