#pragma once
// The GPS setup dialog: the receiver's port settings in INI/GPS.ini,
// section "GPSSettingForm", as item indexes of its lists.
#include <QDialog>
#include <memory>

class QComboBox;
class QLineEdit;
class TZrIniFile;

class TGPSSettingForm : public QDialog {
public:
    // gpsIniFile: the data folder's INI/GPS.ini.
    TGPSSettingForm(QWidget* parent, const QString& gpsIniFile);
    ~TGPSSettingForm() override;
    // Checks the port and the baud rate ("Please, enter a valid port
    // name." / "Please, enter a valid baud rate.", "Error"), then saves and
    // accepts.
    void OKButtonClick();

    QComboBox *PortComboBox, *BaudRateComboBox, *DataBitsComboBox, *ParityComboBox, *StopBitsComboBox,
        *DTRControlComboBox, *RTSControlComboBox;
    QLineEdit* TimeOutEdit;

private:
    std::unique_ptr<TZrIniFile> FIni;
};
