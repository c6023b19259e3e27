#pragma once
// "Setup MMVARI": the settings of the built-in modem engine. It shows what
// the running modem control has and, on OK, rewrites [MMVARI] of the
// engine's own file INI/MMVARI_Kavro.ini (the window applies it after OK)
// and [MMVariSetup] MMVariPort and MMVariPTTLine of the view file.
#include <QDialog>
#include <QString>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QCheckBox;
class TModemControl;
class TZrIniFile;

class TSetupMMVARIForm : public QDialog {
    Q_OBJECT
public:
    // `mmvariFile` empty: INI/MMVARI_Kavro.ini of the data folder; `viewIni`
    // none: the current view file.
    explicit TSetupMMVARIForm(QWidget* parent = nullptr, const QString& mmvariFile = QString(),
                              TZrIniFile* viewIni = nullptr);
    ~TSetupMMVARIForm() override;

    // Shows the control's values, the port list and the stored port.
    void LoadFromModem(const TModemControl& modem);
    // OK: writes both files and closes with OK; a value that is no number
    // is named and nothing is written.
    void OKButtonClick();

    QComboBox* ClockComboBox = nullptr;
    QLineEdit* TxOffestEdit = nullptr;
    QComboBox* wSQLevel_Edit = nullptr;
    QComboBox* dwATC_Edit = nullptr;
    QComboBox* wAFC_Edit = nullptr;
    QComboBox* wAFCWidth_Edit = nullptr;
    QComboBox* wSoundRxFIFO_Edit = nullptr;
    QComboBox* wSoundTxFIFO_Edit = nullptr;
    QButtonGroup* InputChanelRadioGroup = nullptr;
    QCheckBox* bHPF_Edit = nullptr;
    QCheckBox* bTreatCenterMFSK_Edit = nullptr;
    QCheckBox* bMetricSqMFSK_Edit = nullptr;
    QSlider* wModGain_Edit = nullptr;
    QLabel* DigLevel_Label = nullptr;
    QButtonGroup* LoopBack_Edit = nullptr;
    QComboBox* PortComboBox = nullptr;
    QComboBox* PTTLineComboBox = nullptr;

private:
    void PortChanged(int index);
    QString FMMVariFile;
    TZrIniFile* FViewIni;
    int FStoredPTTLine = 0;
};

// Opens the dialog modally over the modem control of the digital window;
// true when it was closed with OK (the files are written then).
bool ExecuteSetupMMVARI(const TModemControl& modem, QWidget* parent = nullptr);
