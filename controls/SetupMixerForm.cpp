/*
 * Lets the user pick a sound device for a receiving mixer, a transmitting mixer or both. Each
 * frame fills its list from the mixer's direction and preselects the stored name; until OK is
 * pressed, neither the settings nor the mixer is touched. OK then runs StoreAndApply on the frames
 * that exist, which writes the name and switches the mixer, and closes the dialog.
 */
#include "SetupMixerForm.h"
#include "Language.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/media/ZrMixer.h"
#include "Utils/settings/ZrIniFile.h"
#include "DialogButtons.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The mixer and the settings are held by reference, so both must outlive the frame.
TSoundMixerSetupFrame::TSoundMixerSetupFrame(QWidget* parent, TZrMixer& mixer, TZrIniFile& ini, const QString& section,
                                             const QString& deviceKey)
    : QFrame(parent), TitleLabel(new QLabel(this)), DevicesLabel(new QLabel(this)), DevicesComboBox(new QComboBox(this)),
      FMixer(mixer), FIni(ini), FSection(section), FDeviceKey(deviceKey)
{
    const bool input = mixer.InOutType() == sdInput;
    setFrameShape(QFrame::StyledPanel);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    DevicesLabel->setObjectName(QStringLiteral("DevicesLabel"));
    DevicesComboBox->setObjectName(QStringLiteral("DevicesComboBox"));
    TitleLabel->setText(TranslateString(input ? QStringLiteral("Setup for RX sound device")
                                              : QStringLiteral("Setup for TX sound device")));
    DevicesLabel->setText(TranslateString(input ? QStringLiteral("RX Devices:") : QStringLiteral("TX Devices:")));
    DevicesLabel->setBuddy(DevicesComboBox);
    DevicesComboBox->setMinimumContentsLength(32);
    QStringList names;
    GetMixerDeviceNames(names, mixer.InOutType());
    DevicesComboBox->addItems(names);
    const int stored = FindSoundDeviceByName(names, ini.ReadString(section, deviceKey, QString()));
    // A stored name that matches no present device falls back to entry 0, and an empty list to -1.
    // This only sets the preselection, but pressing OK then stores that first device over the old
    // name.
    DevicesComboBox->setCurrentIndex(stored >= 0 ? stored : (names.isEmpty() ? -1 : 0));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TitleLabel);
    auto* row = new QHBoxLayout;
    row->addWidget(DevicesLabel);
    row->addWidget(DevicesComboBox, 1);
    layout->addLayout(row);
}

bool TSoundMixerSetupFrame::StoreAndApply()
{
    const QString name = DevicesComboBox->currentText();
    // With no device to choose, the stored name stays as it was, and the track bar is disabled
    // here because SelectMixerById is not reached.
    if (DevicesComboBox->currentIndex() < 0 || name.isEmpty()) {
        FMixer.EnableVolumeTrackBar(false);
        return false;
    }
    // Written before the mixer is selected, so the choice is kept even when the selection reports
    // false.
    FIni.WriteString(FSection, FDeviceKey, name);
    return SelectMixerById(FMixer, FindMixerByName(name, FMixer.InOutType()));
}

TSetupMixerForm::TSetupMixerForm(QWidget* owner, TZrIniFile& ini, const QString& section, const QString& deviceKey,
                                 const QString& lineKey, TZrMixer* rxMixer, TZrMixer* txMixer)
    : QDialog(owner)
{
    Q_UNUSED(lineKey);
    setObjectName(QStringLiteral("SetupMixerForm"));
    setWindowTitle(QStringLiteral("Setup Mixer"));
    const TOkCancelRow buttons = OkCancelRow(this, {.Ok = [this] { OKButtonClick(); }});
    OKButton = buttons.Ok;
    CancelButton = buttons.Cancel;
    auto* layout = new QVBoxLayout(this);
    // A null mixer gets no frame, and its member pointer stays null, which OKButtonClick checks
    // for.
    if (rxMixer) {
        RXMixerSetupFrame = new TSoundMixerSetupFrame(this, *rxMixer, ini, section, QStringLiteral("RX") + deviceKey);
        RXMixerSetupFrame->setObjectName(QStringLiteral("RXMixerSetupFrame"));
        layout->addWidget(RXMixerSetupFrame);
    }
    if (txMixer) {
        TXMixerSetupFrame = new TSoundMixerSetupFrame(this, *txMixer, ini, section, QStringLiteral("TX") + deviceKey);
        TXMixerSetupFrame->setObjectName(QStringLiteral("TXMixerSetupFrame"));
        layout->addWidget(TXMixerSetupFrame);
    }
    layout->addStretch(1);
    layout->addLayout(buttons.Row);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // the form sizes itself
}

void TSetupMixerForm::OKButtonClick()
{
    // The results are not looked at: a frame that returns false stops neither the other frame nor
    // the closing of the dialog.
    for (TSoundMixerSetupFrame* frame : {RXMixerSetupFrame, TXMixerSetupFrame})
        if (frame)
            frame->StoreAndApply();
    accept();
}
