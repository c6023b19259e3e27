#pragma once
// "Setup for external programs": one page per linked program, each a
// TExtProgSetupFrame over that program's section of INI/kavro.ini; the
// AutoStart flag lives in the chosen view's own settings file.
#include <QDialog>
#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QGroupBox;
class QTabWidget;
class TIPEdit;
class TZrIniFile;

// What a program's page shows and presets.
struct TExtProgPageInfo {
    const char* Caption;      // the page ("WSJT-X")
    const char* Section;      // its settings section ("WSJT")
    const char* FrameName;    // "WSJTSetupFrame"
    const char* ModeName;     // appended to "Mode from " / "Freq from "
    const char* DefaultFile;  // the default program ("" when none on this system)
    bool HasLocation, HasFreqFrom, HasUDP, HasMulticast, HasRebroadcast, HasAutoClose, HasStayOnTop,
        HasCheckAlreadyRun, HasCATCommands;
    int DefaultPort;          // 0: no UDP
};
const std::vector<TExtProgPageInfo>& ExtProgPages();

// The file that holds a view's AutoStart: the current view's object for
// "<Default view>" (empty name) and for the current view itself (so the
// program's open copy is never overwritten behind its back), else the
// general view's own file opened for the one read or write.
bool ReadExtProgAutoStart(const QString& viewName, const QString& section, TZrIniFile* currentViewIni);
void WriteExtProgAutoStart(const QString& viewName, const QString& section, bool value, TZrIniFile* currentViewIni);

class TExtProgSetupFrame : public QFrame {
    Q_OBJECT
public:
    TExtProgSetupFrame(const TExtProgPageInfo& info, QWidget* parent = nullptr);
    // `currentViewIni`: the current view's file (null: none).
    void RestoreData(const TZrIniFile& mainIni, const QString& section, TZrIniFile* currentViewIni);
    void SaveData(TZrIniFile& mainIni, const QString& section, TZrIniFile* currentViewIni);
    void RadioModeComboBoxChange();
    void ViewComboBoxChange();

    QLineEdit* LocationEdit;
    QLineEdit* ParamEdit;
    QCheckBox* ModeFromCheckBox;
    QCheckBox* FreqFromCheckBox;
    QComboBox* ViewComboBox;
    QCheckBox* AutoStartCheckBox;
    QCheckBox* AutoCloseCheckBox;
    QCheckBox* StayOnTopCheckBox;
    QCheckBox* CheckAlreadyRunCheckBox;
    QComboBox* RadioModeComboBox;
    QLineEdit* CustomCATCommandEdit;
    QLineEdit* BeforeOpenCATEdit;
    QLineEdit* AfterCloseCATEdit;
    QGroupBox* UDPGroupBox;
    QComboBox* InterfaceComboBox;
    QSpinBox* PortSpinEdit;
    QCheckBox* MulticastCheckBox;
    TIPEdit* MulticastIPEdit;
    QCheckBox* RebroadcastCheckBox;
    TIPEdit* RebroadcastIPEdit;
    QSpinBox* RebroadcastPortSpinEdit;

private:
    QString ChosenViewName() const;  // empty for "<Default view>"
    const TExtProgPageInfo FInfo;
    TZrIniFile* FCurrentViewIni = nullptr;
};

class TExtProgSetupForm : public QDialog {
    Q_OBJECT
public:
    TExtProgSetupForm(TZrIniFile& mainIni, TZrIniFile* viewIni, QWidget* parent = nullptr);
    ~TExtProgSetupForm() override;
    TExtProgSetupFrame* Frame(const QString& section) const;
    void SaveButtonClick();
    void OKButtonClick();
    // After Save: the two radios re-check their work with outside programs.
    // Empty: nothing.
    std::function<void()> OnRadiosRecheck;

protected:
    void showEvent(class QShowEvent* event) override;

private:
    TZrIniFile& FMainIni;
    TZrIniFile* FViewIni;
    QTabWidget* FPages;
    QComboBox* FUseRadio;
    std::vector<TExtProgSetupFrame*> FFrames;
};
