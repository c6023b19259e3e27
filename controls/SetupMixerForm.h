#pragma once
// "Setup Mixer": the sound device of one or two mixers (Utils/media/ZrMixer.h),
// chosen by name and stored in a settings file. A device's level is its one
// line, so there is no line list.
#include <QDialog>
#include <QFrame>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class TZrIniFile;
class TZrMixer;

// The device of one mixer: "Setup for RX sound device" / "RX Devices:" for
// an input mixer, else "Setup for TX sound device" / "TX Devices:". The list
// is GetMixerDeviceNames of the mixer's kind; the stored name (exact, else
// the first device it begins) is selected, else the first entry.
class TSoundMixerSetupFrame : public QFrame {
public:
    TSoundMixerSetupFrame(QWidget* parent, TZrMixer& mixer, TZrIniFile& ini, const QString& section,
                          const QString& deviceKey);

    QLabel* TitleLabel;
    QLabel* DevicesLabel;
    QComboBox* DevicesComboBox;

    // Writes the chosen device's name and selects the mixer by it; the
    // mixer's track bar is enabled by the result. Nothing chosen (no
    // device): nothing is written.
    bool StoreAndApply();

private:
    TZrMixer& FMixer;
    TZrIniFile& FIni;
    QString FSection;
    QString FDeviceKey;
};

// One frame per given mixer, stacked at the top ("RXMixerSetupFrame" above
// "TXMixerSetupFrame"), the keys prefixed "RX" or "TX" (deviceKey
// "SoundDevice" is stored as "RXSoundDevice" and "TXSoundDevice"). OK stores
// and applies both frames; Cancel changes nothing. The line key names no
// line here and is kept for callers.
class TSetupMixerForm : public QDialog {
public:
    TSetupMixerForm(QWidget* owner, TZrIniFile& ini, const QString& section, const QString& deviceKey,
                    const QString& lineKey, TZrMixer* rxMixer, TZrMixer* txMixer);

    TSoundMixerSetupFrame* RXMixerSetupFrame = nullptr;
    TSoundMixerSetupFrame* TXMixerSetupFrame = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void OKButtonClick();
};
