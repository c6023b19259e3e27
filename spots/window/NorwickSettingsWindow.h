#pragma once
// The settings page of the spot sources ("Norwick"): shows and edits the
// spot server control settings and the thread-safe spot settings; its
// buttons call the control object's operations.
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class TNorwickForm;

class TNorwickSettingsWindow : public QWidget {
public:
    explicit TNorwickSettingsWindow(TNorwickForm& owner, QWidget* parent = nullptr);

    // Fills the controls from the settings (FormShow).
    void FormShow();
    // Writes every control, then InitSpotsData (SaveButtonClick).
    void SaveButtonClick();
    // Save, then reconnect every source in use, then close.
    void ConnectButtonClick();
    // FormClose: the owner's menu item follows (set by whoever opens it).
    std::function<void()> OnFormClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct TConnectionControls {
        QCheckBox* Use = nullptr;
        QCheckBox* AutoLogin = nullptr;
        QComboBox* LoginSuffix = nullptr;
        QComboBox* GetSpotType = nullptr;
        QLineEdit* SpotSuffix = nullptr;
        QCheckBox* IsSkimmer = nullptr;  // shown only
    };
    QComboBox* MakeSpotTypeList(const QString& name);

    TNorwickForm& FOwner;
    TConnectionControls FTelnet[3];
    QCheckBox* WWWCluster_UseCheckBox;
    QCheckBox* WWWCluster_LoadOnceCheckBox;
    QSpinBox* WWWCluster_TimeIntervalEdit;
    QComboBox* WWWCluster_GetSpotTypeList;
    QLineEdit* WWWCluster_SpotSuffixEdit;
    QSpinBox* CWTuneEdit;
    QSpinBox* PhoneTuneEdit;
    QSpinBox* DigitalTuneEdit;
    QSpinBox* SpotFreqDeltaEdit;
    QCheckBox* StopSpotsOnTXCheckBox;
    QCheckBox* LinkToViewsCheckBox;
    QCheckBox* HideDupeGeneralCheckBox;
    QCheckBox* HideDupeAlarmCheckBox;
    QCheckBox* HideBeaconsCheckBox;
    QCheckBox* OneSpotForModeCheckBox;
};
