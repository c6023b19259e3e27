#pragma once
// "WinKey2 setup": one radio's INI/Winkey<n>.ini, modal, on top.
#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class TZrIniFile;
struct TWinKey2Settings;

class TWinKey2SetupForm : public QDialog {
public:
    TWinKey2SetupForm(QWidget* owner, int numberRadio);
    ~TWinKey2SetupForm() override;
    // Stores the controls and writes the file at once (OK).
    void Save();
    void RefreshLabels();

    QComboBox *COMPortComboBox, *KeyerModeComboBox, *ToneFreqComboBox, *WordspaceComboBox, *PaddleOperationComboBox;
    QCheckBox *AutoCOMPortsCheckBox, *PTTEnabledCheckBox, *SidetoneEnabledCheckBox, *PaddleOnlySidetoneCheckBox,
        *SwitchPaddlesCheckBox, *ContestWordspaceCheckBox, *AutoSpaceOnCheckBox, *AnalogSpeedControlCheckBox,
        *DisablePaddleMemoryCheckBox;
    QSlider *DitDahWeightTrackBar, *PTTLeadDelayTrackBar, *PTTTailDelayTrackBar, *SpeedPotMinTrackBar,
        *SpeedPotMaxTrackBar, *FirstExtensionTrackBar, *KeyingCompensationTrackBar, *FarnsworthSpeedTrackBar,
        *PaddleSwitchpointTrackBar, *DitDahRatioTrackBar;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FillCOMList();
    void Restore(const TWinKey2Settings& s);
    TWinKey2Settings Current() const;
    std::unique_ptr<TZrIniFile> FFile;
    struct TLabels;
    std::unique_ptr<TLabels> FLabels;
};
