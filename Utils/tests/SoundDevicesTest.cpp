// Sound devices by name: the rule of a stored name, twins, the lists of
// the private server, and a choice that holds while devices come and go.
#include "Utils/media/SoundDevices.h"
#include "Utils/media/WavePlayer.h"
#include "Utils/media/ZrMixer.h"
#include "Utils/settings/ZrIniFile.h"
#include "support/SoundTestFixture.h"
#include "support/TestSupport.h"
#include <QAudioDevice>
#include <QSlider>
#include <QTemporaryDir>

namespace {

// Asks for the list afresh at each call, so the waits below can poll it while devices come and go.
QStringList outputNames()
{
    QStringList names;
    GetWaveOutDeviceNames(names);
    return names;
}

// Plays a short tone on the player's device and gives how long it sounded
// on the sink's monitor.
int64_t loudOnMonitor(TWavePlayer& player, const QString& sink, const QString& folder)
{
    // Both files are written into the caller's folder. Each failure gives -1, which falls below
    // any length a test asks for.
    const QString tone = folder + "/devtone.wav";
    if (!TTestSoundServer::WriteTone(tone, 800, 300, 0.5))
        return -1;
    TTestSoundServer::TMonitorRecording monitor;
    // Recording starts before the player does, so the beginning of the tone is not missed.
    if (!monitor.Start(sink, folder + "/devmonitor.raw")) {
        ADD_FAILURE() << monitor.Error().toStdString();
        return -1;
    }
    bool stopped = false;
    player.OnStop = [&] { stopped = true; };
    player.Play(tone);
    // OnStop arrives while events are processed; without this loop the flag could stay false. The
    // wait is limited to ten seconds.
    if (!ProcessEventsUntil([&] { return stopped; }, 10000))
        return -1;
    // The recording is ended before its raw file is read back and measured.
    monitor.Stop();
    return TTestSoundServer::LoudMs(TTestSoundServer::RawSamples(folder + "/devmonitor.raw"), 0.25);
}

}  // namespace

// The lookup takes an exact match anywhere in the list first, and only then the first entry that
// begins with the stored name. "USB" begins entries 0 and 1 and gives 0; an empty name gives -1
// although it would begin every entry.
TEST(SoundDeviceNames, ExactNameBeforeThePrefixAndTwinsNumbered)
{
    const QStringList names = {"USB Audio Device", "USB Audio", "Built-in Audio Analog Stereo"};
    const struct {
        const char* Stored;
        int Expected;
    } cases[] = {
        {"USB Audio", 1},          // exact, though the first entry begins with it
        {"USB Audio Device", 0},
        {"Built-in Audio", 2},     // a shortened stored name
        {"USB", 0},
        {"usb audio", -1},         // case counts
        {"Headset", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSoundDeviceByName(names, c.Stored), c.Expected) << c.Stored;

    // The first of several equal names stays as it is and later ones are numbered from 2, also
    // when another name stands between them.
    EXPECT_EQ(UniqueSoundDeviceNames({"Card", "Other", "Card", "Card"}),
              QStringList({"Card", "Other", "Card #2", "Card #3"}));
}

class SoundDevices : public TSoundServerTest {};

// Indexes follow the order of the lists, and one outside them gives an empty name instead of
// failing.
TEST_F(SoundDevices, ListsTheSinksAndTheMicrophoneNeverAMonitor)
{
    EXPECT_EQ(outputNames(), QStringList({TTestSoundServer::SinkADescription, TTestSoundServer::SinkBDescription}));
    QStringList inputs;
    GetWaveInDeviceNames(inputs);
    EXPECT_EQ(inputs, QStringList({TTestSoundServer::MicDescription}));
    QStringList mixers;
    GetMixerDeviceNames(mixers, sdInput);
    EXPECT_EQ(mixers, inputs);
    EXPECT_EQ(GetWaveOutDeviceName(1), TTestSoundServer::SinkBDescription);
    EXPECT_EQ(GetWaveInDeviceName(0), TTestSoundServer::MicDescription);
    EXPECT_EQ(GetWaveInDeviceName(1), QString());
    EXPECT_EQ(GetWaveOutDeviceName(-1), QString());
    EXPECT_EQ(FindFirstMixer(sdOutput), 0);
    // "Kavro Test Out" also begins "Kavro Test Out B", yet it gives 0 while the longer name gives
    // 1. The same name searched among the inputs gives -1, as the two directions have separate
    // lists.
    EXPECT_EQ(FindMixerByName("Kavro Test Out", sdOutput), 0);
    EXPECT_EQ(FindMixerByName("Kavro Test Out B", sdOutput), 1);
    EXPECT_EQ(FindMixerByName("Kavro Test Out B", sdInput), -1);
    EXPECT_EQ(SoundDeviceById(sdOutput, 1).id(), QByteArray(TTestSoundServer::SinkB));
}

TEST_F(SoundDevices, AStoredNameFindsItsDeviceWhileOthersComeAndGo)
{
    QTemporaryDir folder;
    TZrIniFile ini(folder.filePath("kavro_view.ini"));
    // The returned number is the handle for UnloadModule later; a negative one means the sink was
    // not made.
    const int x1 = Server().LoadNullSink("kavro_x1", "Kavro Test X1");
    const int x2 = Server().LoadNullSink("kavro_x2", "Kavro Test X2", true);
    ASSERT_GE(x1, 0);
    ASSERT_GE(x2, 0);
    // A new sink reaches the list only after some delay, so the test waits for X2 before it takes
    // its index.
    ASSERT_TRUE(ProcessEventsUntil([] { return outputNames().contains("Kavro Test X2"); }));
    const int storedIndex = int(outputNames().indexOf("Kavro Test X2"));
    ini.WriteString("VoiceForm", "TXSoundDevice", "Kavro Test X2");

    // X1 goes: the index X2 had names another device or none now.
    ASSERT_TRUE(Server().UnloadModule(x1));
    ASSERT_TRUE(ProcessEventsUntil([] { return !outputNames().contains("Kavro Test X1"); }));
    // This is why the name is stored and not the index: removing an earlier device shifts those
    // behind it.
    EXPECT_NE(GetWaveOutDeviceName(storedIndex), "Kavro Test X2");

    TWavePlayer player;
    ASSERT_TRUE(player.SetDeviceByName(ini.ReadString("VoiceForm", "TXSoundDevice", "")));
    EXPECT_EQ(player.Device().id(), QByteArray("kavro_x2"));
    // Checks the sound itself, not just the chosen id: the tone must be heard on the monitor of X2
    // for at least 250 ms.
    EXPECT_GE(loudOnMonitor(player, "kavro_x2", folder.path()), 250);

    QSlider bar;
    TZrMixer mixer(nullptr, sdOutput);
    mixer.SetVolumeTrackBar(&bar);
    // The name in the ini wins over the default "Kavro Test Out B", which is also present at this
    // point.
    ASSERT_TRUE(SelectMixerFromIni(mixer, sdOutput, ini, "VoiceForm", "TXSoundDevice", "Kavro Test Out B",
                                   "TXLineDevice"));
    EXPECT_EQ(mixer.DeviceId(), QByteArray("kavro_x2"));
    EXPECT_EQ(mixer.DeviceName(), "Kavro Test X2");
    EXPECT_TRUE(bar.isEnabled());
    // The mixer's scale runs opposite to the sink's: 65535 here becomes 0 there. Sink A keeping
    // 65536 shows that only the chosen device was changed.
    mixer.SetVolume(65535);
    EXPECT_EQ(Server().SinkVolume("kavro_x2"), 0);
    EXPECT_EQ(Server().SinkVolume(TTestSoundServer::SinkA), 65536);

    // The stored device gone: the first device; the stored name stays.
    ASSERT_TRUE(Server().UnloadModule(x2));
    ASSERT_TRUE(ProcessEventsUntil([] { return !outputNames().contains("Kavro Test X2"); }));
    // SetDeviceByName reports an absent device and does not fall back, unlike SelectMixerFromIni
    // below, which succeeds with the first device.
    EXPECT_FALSE(player.SetDeviceByName("Kavro Test X2"));
    EXPECT_EQ(player.Device().id(), QByteArray("kavro_x2"));  // unchanged by a failed choice
    ASSERT_TRUE(SelectMixerFromIni(mixer, sdOutput, ini, "VoiceForm", "TXSoundDevice", "Kavro Test Out B",
                                   "TXLineDevice"));
    EXPECT_EQ(mixer.DeviceName(), TTestSoundServer::SinkADescription);
    // The fallback must not overwrite the ini, or the user's choice would be lost by the time the
    // device returns.
    EXPECT_EQ(ini.ReadString("VoiceForm", "TXSoundDevice", ""), "Kavro Test X2");

    // Nothing stored: the default name.
    ASSERT_TRUE(SelectMixerFromIni(mixer, sdOutput, ini, "DigitalForm", "TXSoundDevice", "Kavro Test Out B",
                                   "TXLineDevice"));
    EXPECT_EQ(mixer.DeviceId(), QByteArray(TTestSoundServer::SinkB));
}

TEST_F(SoundDevices, TwoCardsOfOneModelAreToldApart)
{
    const int first = Server().LoadNullSink("kavro_twin_1", "Kavro Twin");
    const int second = Server().LoadNullSink("kavro_twin_2", "Kavro Twin");
    // "#2" appears only when both twins are listed, so this one name is enough to wait for.
    ASSERT_TRUE(ProcessEventsUntil([] { return outputNames().contains("Kavro Twin #2"); }));
    // mid(2) skips the two sinks that the private server lists first.
    EXPECT_EQ(outputNames().mid(2), QStringList({"Kavro Twin", "Kavro Twin #2"}));
    TWavePlayer player;
    ASSERT_TRUE(player.SetDeviceByName("Kavro Twin #2"));
    EXPECT_EQ(player.Device().id(), QByteArray("kavro_twin_2"));
    // Naming a device is the reverse of finding it: the number is part of the name given back, so
    // it can be stored and found again.
    EXPECT_EQ(SoundDeviceName(sdOutput, player.Device()), "Kavro Twin #2");
    ASSERT_TRUE(player.SetDeviceByName("Kavro Twin"));
    EXPECT_EQ(player.Device().id(), QByteArray("kavro_twin_1"));
    Server().UnloadModule(second);
    Server().UnloadModule(first);
    // A twin left alone would carry the plain name, so its absence shows that both are gone.
    ASSERT_TRUE(ProcessEventsUntil([] { return !outputNames().contains("Kavro Twin"); }));
}
