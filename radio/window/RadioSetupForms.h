#pragma once
// The radio setup dialogs: the general one of a radio (back end, CW and
// PTT ports) and the back ends' own: CAT (own engine and Hamlib), TCI,
// flrig and tune.
#include "radio/RadioSetup.h"
#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TZrIniFile;

// What the general dialog needs of higher windows; each may stay empty.
struct TRadioSetupHooks {
    // "WinKey2 setup": the keyer's settings dialog of a radio.
    // Empty: "WinKey2 setup" opens nothing.
    std::function<void(int trxNumber)> WinKey2Setup;
    // The main window's radio menus are captioned again after OK.
    std::function<void()> RecaptionRadioMenus;
    // The keyboard tuning step ("Freq step", Hz) of the radio-control timer.
    std::function<int()> KeyboardFreqStep;
    std::function<void(int)> SetKeyboardFreqStep;
};
TRadioSetupHooks& RadioSetupHooks();

// "CAT Setup" on the back end's file, section "RIGSetup"; backEnd 1 (own
// CAT engine) or 4 (Hamlib). `hamlibRigs` null: the list of `rigctl -l`.
class TCATSetupForm : public QDialog {
public:
    TCATSetupForm(TZrIniFile& file, int trxNumber, int backEnd, QWidget* parent = nullptr,
                  const QList<TRigListEntry>* hamlibRigs = nullptr, const QString& rigsFolder = QString());
    // Writes the keys of the visible groups and closes with OK; the file is
    // saved by the general dialog.
    void Save();

    QComboBox *RadioBox, *COMPortBox, *BaudRateBox, *ByteSizeBox, *ParityBox, *StopBitsBox, *DTRBox, *RTSBox;
    QSpinBox *SetPollBox, *StatusPollBox, *TimeoutBox, *NetPortBox;
    QLineEdit* NetAddressEdit;
    QCheckBox *NoStatusBox, *YaesuIcomOldBox, *CheckSetAnswerBox, *CWviaHamlibBox, *NetworkRadioBox;
    QGroupBox *SerialGroup, *PollGroup, *NetworkGroup;

private:
    void NetworkChanged();
    TZrIniFile& FFile;
    int FBackEnd;
    QList<TRigListEntry> FRigs;  // Hamlib: model and number
};

// "TCI Setup" on CAT/TCI<N>.ini.
class TTCISetupForm : public QDialog {
public:
    TTCISetupForm(TZrIniFile& file, int trxNumber, QWidget* parent = nullptr);
    void Save();  // writes all, saves the file when changed, closes with OK
    QLineEdit* AddressEdit;
    QSpinBox *PortBox, *RadioNumberBox;
    QCheckBox *ShowSpotsBox, *DebugBox, *AutoStartBox, *AutoStopBox, *CenterPanoramaBox;
    QPushButton* ColourButtons[4];
    uint32_t Colours[4];  // system encoding (red in the low byte)

private:
    TZrIniFile& FFile;
};

// "Flrig setup" on CAT/Flrig<N>.ini.
class TFlrigSetupForm : public QDialog {
public:
    TFlrigSetupForm(TZrIniFile& file, QWidget* parent = nullptr);
    void Save();  // writes; the general dialog saves
    QLineEdit* PathEdit;
    QSpinBox* PortBox;
    QComboBox *DigModeBox, *DigModeRBox;
    QCheckBox *RunFlrigBox, *CloseFlrigBox;

private:
    TZrIniFile& FFile;
};

// "Tune setup": section "Tune" of the back end's file.
class TTuneSetupForm : public QDialog {
public:
    TTuneSetupForm(TZrIniFile& file, QWidget* parent = nullptr);
    void Save();  // writes, saves when changed
    QComboBox* TypeBox;
    QLineEdit *StartEdit, *StopEdit;

private:
    void TypeChanged();
    TZrIniFile& FFile;
};

// "Radio<N> Setup".
class TGeneralRadioSetupForm : public QDialog {
public:
    TGeneralRadioSetupForm(int trxNumber, TZrIniFile& mainIni, QWidget* parent = nullptr);
    ~TGeneralRadioSetupForm() override;

    // OK: writes everything, then checks the ports; closes only when they
    // pass (the message is shown otherwise).
    bool Ok();
    void LinkToViewsChanged();
    void CATInterfaceChanged();
    void SetupClicked();
    void FillPortRows();

    int TrxNumber() const { return FTrxNumber; }
    QString PathINI() const { return FPathINI; }
    TZrIniFile* RadioSetupFile() const { return FRadioSetupFile.get(); }
    TZrIniFile* CurViewSetupFile() const { return FCurViewSetupFile; }

    QCheckBox *LinkToViewsBox, *NotCheckRxTxBox, *OnePortBox, *HideCOMErrorsBox, *Ver2Box;
    QComboBox *CATInterfaceBox, *CWPriorityBox, *UsedFreqBox, *MMVariPortBox, *MMVariPTTLineBox;
    QLineEdit* NameEdits[5];  // CatZr, OmniRig, TCI, Hamlib, Flrig
    QSpinBox* FreqStepBox;
    QPushButton *SetupButton, *WinKey2Button, *TuneButton;
    QComboBox *PTTTypeBox, *PTTPortBox, *PTTControlBox, *CWTypeBox, *CWPortBox, *CWControlBox;
    // The back end's own dialogs, made for "Setup" (tests answer them).
    std::function<void(QDialog&)> OnBackEndDialog;

private:
    QString CATSection() const;
    void FillKindRow(bool isPTT);
    void KindChanged(bool isPTT);
    void WritePortRows();
    TCWPTTPortType RowKind(bool isPTT) const;
    int FTrxNumber;
    TZrIniFile& FMainIni;
    QString FPathINI;
    TZrIniFile* FCurViewSetupFile = nullptr;
    std::unique_ptr<TZrIniFile> FOwnViewSetupFile;
    std::unique_ptr<TZrIniFile> FRadioSetupFile;
    bool FFilling = false;
    bool FOmniRigConnected[2] = {false, false};  // by this dialog, versions 1 and 2
};
