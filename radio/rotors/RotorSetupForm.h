#pragma once
// The rotor setup dialog ("Setup rotor"): one section of Rotors.ini.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class TZrIniFile;

class TRotorSetupForm : public QDialog {
public:
    // rotorsIni stays the caller's; OK erases the section, writes it and saves.
    TRotorSetupForm(QWidget* parent, TZrIniFile& rotorsIni, const QString& sectionName);
    void OKButtonClick();
    // Shows the panels of a kind and loads that kind's keys into them.
    void RotorTypeChange(int kind);

    QComboBox *RotorTypeComboBox, *RadioNumberComboBox, *PortComboBox, *BaudRateComboBox, *DataBitsComboBox,
        *ParityComboBox, *StopBitsComboBox;
    QLineEdit *BandsEdit, *CommandEdit, *AddressEdit, *ExeFileEdit;
    QSpinBox *PortSpin, *CorrectionSpin, *CallAfterSpin, *DegreeSpin;
    QCheckBox *DTRCheckBox, *RTSCheckBox, *YaesuCheckBox, *AutoCloseCheckBox, *AutoSpotCheckBox, *AutoCallCheckBox;
    QGroupBox *SerialPanel, *CommandPanel, *AddressPanel, *ProgramPanel, *GeneralPanel;

private:
    TZrIniFile& FIni;
    QString FSection;
};
