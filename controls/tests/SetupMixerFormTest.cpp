// "Setup Mixer" on the private sound server: the frames and their lists,
// the stored name found by its beginning, OK storing and selecting by name,
// Cancel changing nothing.
#include "Utils/media/SoundDevices.h"
#include "Utils/media/ZrMixer.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/SoundTestFixture.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/SetupMixerForm.h"
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

class SetupMixerForm : public TSoundServerTest {
protected:
    void SetUp() override
    {
        // The base class comes first, as the mixers work with the sound server it provides.
        TSoundServerTest::SetUp();
        RX.SetVolumeTrackBar(&RXBar);
        TX.SetVolumeTrackBar(&TXBar);
    }
    QTemporaryDir Folder;
    // Declared after Folder, since its path is built from it, and so destroyed before the folder
    // is removed.
    TZrIniFile View{Folder.filePath("kavro_view.ini")};
    // Declared before the mixers and so destroyed after them: the mixers are given pointers to
    // these bars.
    QSlider RXBar, TXBar;
    TZrMixer RX{nullptr, sdInput};
    TZrMixer TX{nullptr, sdOutput};

    static QStringList Items(const QComboBox* box)
    {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }
};

TEST_F(SetupMixerForm, FramesListTheDevicesAndSelectTheStoredName)
{
    // The key is "TX" or "RX" followed by the "SoundDevice" argument, and the section is the form
    // name passed in.
    View.WriteString("DigitalForm", "TXSoundDevice", "Kavro Test Out");  // the beginning of a name
    TSetupMixerForm form(nullptr, View, "DigitalForm", "SoundDevice", "LineDevice", &RX, &TX);
    EXPECT_EQ(form.windowTitle(), "Setup Mixer");
    // ASSERTs, because a frame is null when its mixer is, and the lines below go through both
    // pointers.
    ASSERT_NE(form.RXMixerSetupFrame, nullptr);
    ASSERT_NE(form.TXMixerSetupFrame, nullptr);
    EXPECT_EQ(form.RXMixerSetupFrame->objectName(), "RXMixerSetupFrame");
    EXPECT_EQ(form.TXMixerSetupFrame->objectName(), "TXMixerSetupFrame");
    EXPECT_EQ(form.RXMixerSetupFrame->TitleLabel->text(), "Setup for RX sound device");
    EXPECT_EQ(form.RXMixerSetupFrame->DevicesLabel->text(), "RX Devices:");
    EXPECT_EQ(form.TXMixerSetupFrame->TitleLabel->text(), "Setup for TX sound device");
    EXPECT_EQ(form.TXMixerSetupFrame->DevicesLabel->text(), "TX Devices:");
    EXPECT_EQ(Items(form.RXMixerSetupFrame->DevicesComboBox), QStringList({TTestSoundServer::MicDescription}));
    EXPECT_EQ(Items(form.TXMixerSetupFrame->DevicesComboBox),
              QStringList({TTestSoundServer::SinkADescription, TTestSoundServer::SinkBDescription}));
    EXPECT_EQ(form.TXMixerSetupFrame->DevicesComboBox->currentText(), TTestSoundServer::SinkADescription);
    EXPECT_EQ(form.RXMixerSetupFrame->DevicesComboBox->currentIndex(), 0);  // nothing stored: the first
    // The layout gives the frames their final positions when the form is shown, so the order is
    // compared after that.
    form.show();
    EXPECT_LT(form.RXMixerSetupFrame->geometry().top(), form.TXMixerSetupFrame->geometry().top());

    // A stored name that matches no device falls back to the first entry instead of leaving the
    // list without a selection.
    View.WriteString("VoiceForm", "TXSoundDevice", "No Such Card");
    TSetupMixerForm txOnly(nullptr, View, "VoiceForm", "SoundDevice", "LineDevice", nullptr, &TX);
    EXPECT_EQ(txOnly.RXMixerSetupFrame, nullptr);
    EXPECT_EQ(txOnly.TXMixerSetupFrame->DevicesComboBox->currentIndex(), 0);
}

TEST_F(SetupMixerForm, OKStoresAndSelectsByNameCancelChangesNothing)
{
    // Starts TX on the first device, so that a later change to the second one can be told apart.
    ASSERT_TRUE(SelectMixerById(TX, 0));
    {
        TSetupMixerForm form(nullptr, View, "VoiceForm", "SoundDevice", "LineDevice", nullptr, &TX);
        // The choice is changed before Cancel, so there is something to discard.
        form.TXMixerSetupFrame->DevicesComboBox->setCurrentIndex(1);
        form.CancelButton->click();
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    // Getting the default "none" back shows that the key was not written at all.
    EXPECT_EQ(View.ReadString("VoiceForm", "TXSoundDevice", "none"), "none");
    EXPECT_EQ(TX.DeviceId(), QByteArray(TTestSoundServer::SinkA));

    TSetupMixerForm form(nullptr, View, "VoiceForm", "SoundDevice", "LineDevice", &RX, &TX);
    form.TXMixerSetupFrame->DevicesComboBox->setCurrentIndex(1);
    form.OKButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(View.ReadString("VoiceForm", "TXSoundDevice", ""), TTestSoundServer::SinkBDescription);
    // The RX list was not touched, yet OK stores and selects the device it shows.
    EXPECT_EQ(View.ReadString("VoiceForm", "RXSoundDevice", ""), TTestSoundServer::MicDescription);
    EXPECT_EQ(TX.DeviceId(), QByteArray(TTestSoundServer::SinkB));
    EXPECT_EQ(RX.DeviceId(), QByteArray(TTestSoundServer::Mic));
    EXPECT_TRUE(TXBar.isEnabled());
    EXPECT_TRUE(RXBar.isEnabled());
    // The bar shows the chosen device's level.
    Server().Pactl({"set-sink-volume", TTestSoundServer::SinkB, "50%"});
    // Full level is 65536 on the bar, so 50% is 32768. The change reaches the bar through events,
    // hence the wait instead of a direct comparison.
    ASSERT_TRUE(ProcessEventsUntil([&] { return TXBar.value() == 32768; })) << TXBar.value();
    // Puts the level back, as it is held by the server and not by this test's objects.
    Server().Pactl({"set-sink-volume", TTestSoundServer::SinkB, "100%"});
}
