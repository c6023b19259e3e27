// The digital-mode window's sound levels on the private sound server: the
// default devices from the sound card setup, the volumes found at the
// engine's start saved and given back at its stop (read back by pactl),
// the bars setting the level, SDC without mixers, and the level hint.
#include "digital/macros/DigitalLevels.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/media/ZrMixer.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/SoundTestFixture.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/SetupMixerForm.h"
#include "qso/call/HintWindow.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(DigitalLevelHint, PercentOfTheInvertedScale)
{
    const struct {
        bool Rx;
        int Position;
        const char* Text;
    } cases[] = {{true, 0, "RX Level: 100%"}, {false, 65535, "TX Level: 0%"}, {true, 32768, "RX Level: 50%"},
                 {false, 16384, "TX Level: 75%"}, {true, 655, "RX Level: 99%"}};
    for (const auto& c : cases)
        EXPECT_EQ(LevelHintText(c.Rx, c.Position), c.Text) << c.Position;
}

class DigitalLevels : public TSoundServerTest {
protected:
    void SetUp() override
    {
        TSoundServerTest::SetUp();
        Window.resize(980, 600);
        auto* rx = new QSlider(&Window);
        auto* tx = new QSlider(&Window);
        tx->move(955, 0);
        Levels = new TDigitalLevels(&Window, rx, tx);
        Levels->MainIni = [this] { return &Main; };
        Levels->ViewIni = [this] { return &View; };
        Window.show();
        ClearRecordedMessages();
        // Recording device 0 is the test microphone; playback device 1 one
        // of the two sinks.
        Main.WriteString("RTTYSetup", "SoundCards", "0,1");
        Server().Pactl({"set-source-volume", TTestSoundServer::Mic, "40%"});
        Server().Pactl({"set-sink-volume", TTestSoundServer::SinkA, "60%"});
        Server().Pactl({"set-sink-volume", TTestSoundServer::SinkB, "60%"});
    }
    void TearDown() override
    {
        Server().Pactl({"set-source-volume", TTestSoundServer::Mic, "100%"});
        Server().Pactl({"set-sink-volume", TTestSoundServer::SinkA, "100%"});
        Server().Pactl({"set-sink-volume", TTestSoundServer::SinkB, "100%"});
    }
    // The sink of the TX mixer's device.
    QString TxSink() const
    {
        return Levels->TXMixer->DeviceName() == QLatin1String(TTestSoundServer::SinkADescription)
                   ? QString::fromLatin1(TTestSoundServer::SinkA)
                   : QString::fromLatin1(TTestSoundServer::SinkB);
    }
    QTemporaryDir Dir;
    TZrIniFile Main{Dir.path() + "/kavro.ini"};
    TZrIniFile View{Dir.path() + "/kavro_view.ini"};
    QWidget Window;
    TDigitalLevels* Levels = nullptr;
};

TEST_F(DigitalLevels, StartSavesABarSetsStopRestores)
{
    // The volumes found (pactl's 40 % and 60 %), as the server holds them.
    const int64_t micFound = Server().SourceVolume(TTestSoundServer::Mic);
    const int64_t sinkFound = Server().SinkVolume(TTestSoundServer::SinkB);
    ASSERT_EQ(sinkFound, Server().SinkVolume(TTestSoundServer::SinkA));
    const int fortyPercent = TZrMixer::LevelFromServerVolume(micFound);
    const int sixtyPercent = TZrMixer::LevelFromServerVolume(sinkFound);
    // A level kept from the last run for the receive side only.
    View.WriteInteger("DigitalForm", "RXVolume", 16384);

    Levels->EngineStarted(true);
    EXPECT_TRUE(RecordedMessages().empty());
    ASSERT_NE(Levels->RXMixer, nullptr);
    ASSERT_NE(Levels->TXMixer, nullptr);
    // The devices of SoundCards "0,1".
    EXPECT_EQ(Levels->RXMixer->DeviceName(), GetWaveInDeviceName(0));
    EXPECT_EQ(Levels->TXMixer->DeviceName(), GetWaveOutDeviceName(1));
    EXPECT_EQ(Levels->SavedRXVolume, fortyPercent);
    EXPECT_EQ(Levels->SavedTXVolume, sixtyPercent);
    // The kept level is set; the other side stays as found.
    EXPECT_EQ(Server().SourceVolume(TTestSoundServer::Mic), 49152);
    EXPECT_EQ(Levels->RXLevelTrackBar->value(), 16384);
    EXPECT_EQ(Levels->TXLevelTrackBar->value(), sixtyPercent);
    EXPECT_TRUE(Levels->RXLevelTrackBar->isVisible());
    EXPECT_TRUE(Levels->RXLevelTrackBar->isEnabled());
    EXPECT_TRUE(Levels->TXLevelTrackBar->isEnabled());

    // The level hint beside the bar.
    Levels->ShowLevelHint(true);
    EXPECT_EQ(LastHintText(), "RX Level: 75%");

    const QString sink = TxSink();
    Levels->TXLevelTrackBar->setValue(32768);
    EXPECT_EQ(LastHintText(), "TX Level: 50%");
    EXPECT_TRUE(ProcessEventsUntil([&] { return Server().SinkVolume(sink) == 32767; })) << Server().SinkVolume(sink);

    Levels->EngineStopped();
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(Levels->RXMixer, nullptr);
    EXPECT_EQ(Levels->TXMixer, nullptr);
    EXPECT_EQ(View.ReadInteger("DigitalForm", "RXVolume", -1), 16384);
    EXPECT_EQ(View.ReadInteger("DigitalForm", "TXVolume", -1), 32768);
    EXPECT_EQ(Server().SourceVolume(TTestSoundServer::Mic), micFound);
    EXPECT_EQ(Server().SinkVolume(sink), sinkFound);
    // A bar moved after the stop sets nothing.
    Levels->TXLevelTrackBar->setValue(0);
    EXPECT_EQ(Server().SinkVolume(sink), sinkFound);

    // The next start sets the kept levels.
    Levels->EngineStarted(true);
    EXPECT_EQ(Server().SinkVolume(sink), 32767);
    Levels->EngineStopped();
    EXPECT_EQ(Server().SinkVolume(sink), sinkFound);
}

TEST_F(DigitalLevels, AnEngineWithoutMixersHidesTheBarsTheNextShowsThem)
{
    Levels->EngineStarted(false);
    EXPECT_EQ(Levels->RXMixer, nullptr);
    EXPECT_EQ(Levels->TXMixer, nullptr);
    EXPECT_FALSE(Levels->RXLevelTrackBar->isVisible());
    EXPECT_FALSE(Levels->TXLevelTrackBar->isVisible());
    Levels->EngineStopped();
    Levels->EngineStarted(true);
    EXPECT_NE(Levels->RXMixer, nullptr);
    EXPECT_NE(Levels->TXMixer, nullptr);
    EXPECT_TRUE(Levels->RXLevelTrackBar->isVisible());
    EXPECT_TRUE(Levels->TXLevelTrackBar->isVisible());
    Levels->EngineStopped();
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(DigitalLevels, SetupDialogChoosesTheDeviceAndTheBarFollows)
{
    Levels->EngineStarted(true);
    // The other sink, at 25 %.
    const bool onA = Levels->TXMixer->DeviceName() == QLatin1String(TTestSoundServer::SinkADescription);
    const QString other = QString::fromLatin1(onA ? TTestSoundServer::SinkBDescription : TTestSoundServer::SinkADescription);
    Server().Pactl({"set-sink-volume", onA ? TTestSoundServer::SinkB : TTestSoundServer::SinkA, "25%"});
    bool shown = false;
    Levels->ExecDialog = [&](QWidget& d) {
        auto& form = static_cast<TSetupMixerForm&>(d);
        shown = true;
        EXPECT_EQ(form.RXMixerSetupFrame, nullptr);  // the TX bar's dialog: the send mixer alone
        EXPECT_NE(form.TXMixerSetupFrame, nullptr);
        form.TXMixerSetupFrame->DevicesComboBox->setCurrentText(other);
        form.OKButton->click();
        return true;
    };
    // A right release on the TX bar.
    QSlider* bar = Levels->TXLevelTrackBar;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), bar->mapToGlobal(QPointF(5, 5)), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &release);
    EXPECT_TRUE(shown);
    EXPECT_EQ(View.ReadString("DigitalForm", "TXSoundDevice", ""), other);
    EXPECT_EQ(Levels->TXMixer->DeviceName(), other);
    EXPECT_EQ(Levels->TXLevelTrackBar->value(), 49151);
    EXPECT_TRUE(Levels->TXLevelTrackBar->isEnabled());
    Levels->EngineStopped();
}

}  // namespace
