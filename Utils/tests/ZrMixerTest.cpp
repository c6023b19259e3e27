// The device level on the private sound server: the inverted scale read
// back by pactl, values out of range, another program's change moving the
// bar, the bar setting the level, and no sound server at all.
#include "Utils/media/SoundDevices.h"
#include "Utils/media/ZrMixer.h"
#include "support/SoundTestFixture.h"
#include "support/TestSupport.h"
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>

// Gives its tests a mixer already selected on SinkB with a bar attached. Level 0 is loudest and
// 65535 silent, so levels run against the server's 0 to 65536.
class ZrMixer : public TSoundServerTest {
protected:
    void SetUp() override
    {
        TSoundServerTest::SetUp();
        // A known start of 100 %, so the bar has to read 0 once the device is selected.
        Server().Pactl({"set-sink-volume", TTestSoundServer::SinkB, "100%"});
        Mixer.SetVolumeTrackBar(&Bar);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an
        // unselected mixer.
        ASSERT_TRUE(Mixer.SetMixerId(FindMixerByName(TTestSoundServer::SinkBDescription, sdOutput)));
    }
    // Declared before Mixer, so it is destroyed after the mixer that was given its address.
    QSlider Bar;
    TZrMixer Mixer{nullptr, sdOutput};
};

TEST_F(ZrMixer, LevelsOnTheInvertedScaleAsTheServerHasThem)
{
    EXPECT_EQ(Mixer.DeviceId(), QByteArray(TTestSoundServer::SinkB));
    EXPECT_TRUE(Mixer.SetLineControl(0));
    EXPECT_EQ(Mixer.LineName(0), QString());
    EXPECT_EQ(Mixer.LineNumber("Master"), -1);
    EXPECT_EQ(Bar.maximum(), 65535);
    EXPECT_EQ(Bar.value(), 0);  // 100 %: loudest
    const struct {
        int Level;
        // The two ranges differ by one step, so the level is scaled and not just subtracted: for
        // 16384, (65535 - 16384) * 65536 / 65535 = 49151.75, which rounds to 49152.
        int64_t Server;
    } cases[] = {{0, 65536}, {32768, 32767}, {65535, 0}, {16384, 49152}};
    for (const auto& c : cases) {
        Mixer.SetVolume(c.Level);
        EXPECT_EQ(Server().SinkVolume(TTestSoundServer::SinkB), c.Server) << c.Level;
        EXPECT_EQ(Mixer.GetVolume(), c.Level);
        EXPECT_EQ(Bar.value(), c.Level);
        EXPECT_TRUE(Bar.isEnabled());
    }
    // Out of range levels are ignored, not clamped. The expected 49152 and 16384 are what the last
    // case above left, so that case has to stay last.
    for (int outside : {70000, 65536, -1}) {
        Mixer.SetVolume(outside);
        EXPECT_EQ(Server().SinkVolume(TTestSoundServer::SinkB), 49152) << outside;
        EXPECT_EQ(Bar.value(), 16384) << outside;
    }
    EXPECT_EQ(Server().SinkVolume(TTestSoundServer::SinkA), 65536);

    // The bar sets the level.
    Bar.setValue(65535);
    EXPECT_EQ(Server().SinkVolume(TTestSoundServer::SinkB), 0);
}

TEST_F(ZrMixer, AnotherProgramsChangeMovesTheBar)
{
    // Collects the outside changes in order, so an extra or missing notification shows up as well
    // as a wrong level.
    std::vector<int> changes;
    Mixer.OnMixerControlChange = [&](TZrMixer* m, int level) {
        EXPECT_EQ(m, &Mixer);
        changes.push_back(level);
    };
    Server().Pactl({"set-sink-volume", TTestSoundServer::SinkB, "25%"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return Bar.value() == 49151; })) << Bar.value();
    // Boosted beyond 100 % reads loudest.
    Server().Pactl({"set-sink-volume", TTestSoundServer::SinkB, "150%"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return Bar.value() == 0; })) << Bar.value();
    // Another device's change does not reach this bar; the next change of
    // this one comes after it.
    Server().Pactl({"set-sink-volume", TTestSoundServer::SinkA, "10%"});
    Server().Pactl({"set-sink-volume", TTestSoundServer::SinkB, "50%"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return Bar.value() == 32768; })) << Bar.value();
    EXPECT_EQ(changes, std::vector<int>({49151, 0, 32768}));
    // The mixer's own change is no outside change.
    Mixer.SetVolume(1000);
    // A later outside change marks the end of the wait: had the 1000 been reported too, it would
    // stand in the list before 52428.
    Server().Pactl({"set-sink-volume", TTestSoundServer::SinkB, "20%"});
    ASSERT_TRUE(ProcessEventsUntil([&] { return Bar.value() == 52428; })) << Bar.value();
    EXPECT_EQ(changes, std::vector<int>({49151, 0, 32768, 52428}));
    // SetUp resets SinkB alone, and the first test expects SinkA at 65536.
    Server().Pactl({"set-sink-volume", TTestSoundServer::SinkA, "100%"});
}

TEST_F(ZrMixer, AnInputLevelAndAnUnselectedMixer)
{
    QSlider micBar;
    TZrMixer mic(nullptr, sdInput);
    mic.SetVolumeTrackBar(&micBar);
    // With nothing selected the level reads -1, which no real level can be.
    EXPECT_EQ(mic.GetVolume(), -1);
    EXPECT_FALSE(micBar.isEnabled());
    EXPECT_FALSE(mic.SetMixerId(-1));
    EXPECT_FALSE(mic.SetMixerId(5));
    EXPECT_FALSE(mic.MixerActive());
    EXPECT_EQ(mic.MixerId(), -1);
    ASSERT_TRUE(mic.SetMixerId(0));
    mic.SetVolume(32768);
    EXPECT_EQ(Server().SourceVolume(TTestSoundServer::Mic), 32767);
    EXPECT_EQ(mic.GetVolume(), 32768);
    EXPECT_TRUE(micBar.isEnabled());
    mic.SetVolume(0);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST(ZrMixerWithoutSoundServer, InactiveWithTheBarDisabledAndTheMessage)
{
    QTemporaryDir folder;
    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The socket path lies in a fresh empty folder, so no server can answer there. The variable is
    // set for the child process alone.
    env.insert("PULSE_SERVER", "unix:" + folder.filePath("no-server"));
    peer.setProcessEnvironment(env);
    peer.start(KAVRO_MEDIA_PEER, {"mixer", "Kavro Test Out A"});
    ASSERT_TRUE(peer.waitForFinished(30000));
    const QStringList lines = QString::fromLocal8Bit(peer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Both the selection by name and the later SetMixerId(0) show the message, and the bar ends
    // disabled.
    EXPECT_EQ(lines, QStringList({"MSG Not found mixers in system!|Error!", "SELECT 0 ACTIVE 0 ID -1 BAR 0",
                                  "MSG Not found mixers in system!|Error!", "SETMIXERID 0 ACTIVE 0 VOLUME -1"}));
}
