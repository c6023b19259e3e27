#pragma once
// "Setup WWW Cluster": which web cluster Norwick reads, and that cluster's
// file (address, markers, columns) under DATA/WWWClusterSetup/.
#include <QDialog>
#include <array>
#include <functional>

class QComboBox;
class QLineEdit;
class QSpinBox;
class TZrIniFile;

class TSetupWWWClusterForm : public QDialog {
    Q_OBJECT
public:
    // `sendCommand`: where "RELOAD_GENERAL_SETUP_FILE" goes after OK.
    TSetupWWWClusterForm(const QString& dataFolder, TZrIniFile& mainIni, std::function<void(const QString&)> sendCommand,
                         QWidget* owner = nullptr);

    QComboBox* ClusterComboBox = nullptr;
    QLineEdit *AddressEdit = nullptr, *ParseBeginEdit = nullptr, *ParseEndEdit = nullptr;
    // SpotterBegin, SpotterEnd, DXCallBegin, DXCallEnd, FreqBegin, FreqEnd,
    // InfoBegin, InfoEnd, HourBegin, MinBegin.
    std::array<QSpinBox*, 10> Positions{};
    // Loads the named cluster's file into the controls (Norwick's defaults
    // for what it lacks).
    void ClusterChanged(const QString& name);
    // "OK": false (nothing written) when the name is not a file name of
    // the cluster folder.
    bool Save();

private:
    QString FDataFolder;
    TZrIniFile& FMainIni;
    std::function<void(const QString&)> FSendCommand;
};
