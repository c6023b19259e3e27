// The WinKeyer 2: the defaults block as a table, the host session against a
// scripted keyer on the far end of a socat pseudo-terminal pair, and the
// sender's loop driven by the keyer's status, pot and echo bytes.
#include "FakeCWWindow.h"
#include "RadioTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/keying/GetCharThread.h"
#include "radio/RadioFailure.h"
#include "cwkey/SerialDescriptor.h"
#include "radio/keying/WinKey2.h"
#include "radio/keying/WinKey2SetupForm.h"
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// The bytes the keyer sends by itself; a pot byte beyond the range it was
// given (noise on the line) is the pot at its end.
TEST(WinKeyerBytes, WhatTheKeyerSends)
{
    const struct {
        uint8_t Byte;
        TWinKey2Byte::TKind Kind;
        int Speed;
    } cases[] = {{0xC0, TWinKey2Byte::Idle, 0},   {0xC4, TWinKey2Byte::Busy, 0},     {0xC2, TWinKey2Byte::BreakIn, 0},
                 {0xC6, TWinKey2Byte::BreakIn, 0}, {0x80, TWinKey2Byte::SpeedPot, 15}, {0x8F, TWinKey2Byte::SpeedPot, 30},
                 {0x90, TWinKey2Byte::SpeedPot, 30}, {0xBF, TWinKey2Byte::SpeedPot, 30}, {'E', TWinKey2Byte::Echo, 0},
                 {0x17, TWinKey2Byte::Other, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Byte));
        const TWinKey2Byte b = ReadWinKey2Byte(c.Byte, 15, 30);
        EXPECT_EQ(b.Kind, c.Kind);
        EXPECT_EQ(b.Speed, c.Speed);
    }
}

TEST(WinKeyerBytes, DefaultsBlockTable)
{
    TZrIniFile none;  // no file: the dialog's design values
    const TWinKey2Settings defaults = ReadWinKey2Settings(none);
    EXPECT_EQ(WinKey2LoadDefaults(defaults, 20),
              QByteArray::fromHex("0f5414013200000f0f0000143232" "04ff"));
    TWinKey2Settings s;
    s.KeyerMode = "Iambic B";
    s.ContestWordspace = s.AutoSpaceOn = s.SwitchPaddles = true;
    s.PaddleOnlySidetone = true;
    s.ToneFreqIndex = 3;
    s.PTTEnabled = s.SidetoneEnabled = true;
    s.WordspaceIndex = 2;
    s.PaddleOperationIndex = 1;
    s.PTTLeadDelay = 5;
    s.PTTTailDelay = 8;
    s.SpeedPotMin = 10;
    s.SpeedPotMax = 40;
    EXPECT_EQ(WinKey2LoadDefaults(s, 28).toHex(), QByteArray("0f4f1c843205080a1e000014323267ff"));
    struct {
        const char* Mode;
        uint8_t Bits;
    } const modes[] = {{"Iambic A", 0x10}, {"Iambic B", 0x00}, {"Uitimatic", 0x20}, {"Bug Mode", 0x30}, {"Paddle", 0x00}};
    for (const auto& m : modes) {
        TWinKey2Settings t;
        t.KeyerMode = m.Mode;
        EXPECT_EQ(WinKey2ModeByte(t) & 0x30, m.Bits) << m.Mode;
    }
    // Analogue speed asks for the pot; a disabled paddle memory sends nothing.
    s.AnalogSpeedControl = s.DisablePaddleMemory = true;
    EXPECT_TRUE(WinKey2SetupBytes(s, 28).endsWith(QByteArray::fromHex("0967020007")));
}

// The keyer at the far end: answers the echo test and the host open,
// keeps everything else it gets and sends what the test gives it.
class TScriptedWinKeyer {
public:
    explicit TScriptedWinKeyer(const QString& path, uint8_t echoAnswer = 0x55) : FEchoAnswer(echoAnswer)
    {
        QString error;
        FFd = OpenSerialDescriptor(path, 1200, error);
        FThread = std::thread([this] { Run(); });
    }
    ~TScriptedWinKeyer()
    {
        FQuit = true;
        FThread.join();
        ::close(FFd);
    }
    bool Ok() const { return FFd >= 0; }
    QByteArray Received()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FReceived;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(FLock);
        FReceived.clear();
    }
    void Send(const QByteArray& bytes) { (void)!::write(FFd, bytes.constData(), size_t(bytes.size())); }

private:
    void Run()
    {
        while (!FQuit) {
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char buf[64];
            const ssize_t n = ::read(FFd, buf, sizeof buf);
            if (n <= 0)
                continue;
            std::lock_guard<std::mutex> lock(FLock);
            for (ssize_t i = 0; i < n; ++i) {
                FReceived.append(buf[i]);
                if (FReceived.endsWith(QByteArray::fromHex("000455")))
                    Send(QByteArray(1, char(FEchoAnswer)));
                else if (FReceived.endsWith(QByteArray::fromHex("0002")))
                    Send(QByteArray(1, char(0x17)));  // firmware revision
            }
        }
    }
    int FFd = -1;
    uint8_t FEchoAnswer;
    std::atomic<bool> FQuit{false};
    std::mutex FLock;
    QByteArray FReceived;
    std::thread FThread;
};

struct WinKeyerPty : ::testing::Test {
    TRadioTestEnv Env;
    TPtyPair Pty;
    void WriteSetup(const QStringList& keys)
    {
        TZrIniFile file(Env.IniFolder() + "Winkey1.ini");
        file.WriteString("WinKey2SetupForm", "COMPortComboBox_Text", Pty.PathA);
        for (int i = 0; i + 1 < keys.size(); i += 2)
            file.WriteString("WinKey2SetupForm", keys[i], keys[i + 1]);
        file.SaveAnyWay();
    }
};

TEST_F(WinKeyerPty, HostSessionWithTheDesignDefaults)
{
    ASSERT_TRUE(Pty.Ok());
    WriteSetup({});
    TScriptedWinKeyer keyer(Pty.PathB);
    ASSERT_TRUE(keyer.Ok());
    QByteArray sent;
    {
        TWinKey2 winKey(1, ShowingFailuresOf(TBackEndSource::WinKeyer));
        ASSERT_TRUE(winKey.WinkeyConnected());
        EXPECT_TRUE(RecordedMessages().empty());
        const QByteArray expected = QByteArray::fromHex("1313130004" "55" "0002"
                                                        "0f5414013200000f0f0000143232" "04ff" "0904");
        ASSERT_TRUE(ProcessEventsUntil([&] { return keyer.Received().size() >= expected.size(); }, 5000));
        EXPECT_EQ(keyer.Received().toHex(), expected.toHex());
        keyer.Clear();
        winKey.SetSpeed(25);
        ASSERT_TRUE(ProcessEventsUntil([&] { return keyer.Received() == QByteArray::fromHex("0219"); }, 5000));
        keyer.Clear();
    }
    // Closing: the buffer cleared, the host session closed.
    ASSERT_TRUE(ProcessEventsUntil([&] { return keyer.Received().size() >= 7; }, 5000));
    EXPECT_EQ(keyer.Received().toHex(), QByteArray("0a1313130a0003"));
    TZrIniFile file(Env.IniFolder() + "Winkey1.ini");
    EXPECT_EQ(file.ReadInteger("CWForm", "SpeedEdit_Value", 0, false), 25);
}

TEST_F(WinKeyerPty, NoEchoIsNoWinKeyer)
{
    ASSERT_TRUE(Pty.Ok());
    WriteSetup({});
    TScriptedWinKeyer keyer(Pty.PathB, 0x00);
    TWinKey2 winKey(1, ShowingFailuresOf(TBackEndSource::WinKeyer));
    EXPECT_FALSE(winKey.WinkeyConnected());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("WinKey not found!"));
}

TEST_F(WinKeyerPty, SenderFollowsTheKeyersBytes)
{
    ASSERT_TRUE(Pty.Ok());
    WriteSetup({"AnalogSpeedControlCheckBox_Checked", "1"});
    TScriptedWinKeyer keyer(Pty.PathB);
    TWinKey2 winKey(1, ShowingFailuresOf(TBackEndSource::WinKeyer));
    ASSERT_TRUE(winKey.WinkeyConnected());
    ASSERT_TRUE(ProcessEventsUntil([&] { return keyer.Received().endsWith(QByteArray::fromHex("020007")); }, 5000));
    keyer.Clear();

    TFakeCWWindow window;
    window.Text = "abcde";
    window.SpeedBox = 97;
    class TNoBrantor : public TCWServerEnd {
        void SendCommand(const QString&) override {}
        bool WriteMap(const QString&) override { return true; }
        bool ReadMap(QString&) override { return true; }
    } none;
    auto sender = std::make_shared<TGetCharThread>(window, 1, none, &winKey, 0);
    sender->start();
    // At most three characters wait in the keyer.
    ASSERT_TRUE(ProcessEventsUntil([&] { return keyer.Received() == "ABC"; }, 5000));
    ProcessEventsUntil([] { return false; }, 300);
    EXPECT_EQ(keyer.Received(), "ABC");
    keyer.Send("A");  // the keyer echoes what it keyed: one more fits
    ASSERT_TRUE(ProcessEventsUntil([&] { return keyer.Received() == "ABCD"; }, 5000));
    // A paddle break-in empties the TX window.
    keyer.Send(QByteArray(1, char(0xC2)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Clears == 1; }, 5000));
    keyer.Clear();
    // "<" at 97 WPM: 101 is beyond the keyer, so no buffered speed change.
    window.Text = "<e";
    window.Sent = 0;
    ASSERT_TRUE(ProcessEventsUntil([&] { return keyer.Received() == "E"; }, 5000));
    keyer.Clear();
    window.SpeedBox = 90;
    window.Text = "<e<e";
    window.Sent = 2;  // what was sent stays
    ASSERT_TRUE(ProcessEventsUntil([&] { return keyer.Received().size() >= 3; }, 5000));
    EXPECT_EQ(keyer.Received().toHex(), QByteArray("1c5e45"));  // 94 WPM, then E
    // The speed pot, with analogue control: the pot's minimum plus its value.
    keyer.Send(QByteArray(1, char(0x80 + 10)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.Shown.contains(25); }, 5000));
    // Idle without the end and without "Auto send": transmit stays; after [RX], off.
    keyer.Send(QByteArray(1, char(0xC0)));
    ProcessEventsUntil([] { return false; }, 200);
    EXPECT_EQ(window.TransmitOffs, 0);
    window.Text += "[RX]";
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.Text.contains("[RX]"); }, 5000));
    keyer.Send(QByteArray(1, char(0xC0)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.TransmitOffs == 1; }, 5000));
    keyer.Clear();
    sender->Stop();
    EXPECT_TRUE(ProcessEventsUntil([&] { return keyer.Received() == QByteArray::fromHex("0a1313130a"); }, 5000));
}

}  // namespace

namespace {

TEST(WinKeyerSetupForm, DesignValuesLabelsAndSave)
{
    TRadioTestEnv env;
    TWinKey2SetupForm form(nullptr, 2);
    EXPECT_EQ(form.windowTitle(), "WinKey2 setup");
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.SpeedPotMinTrackBar->value(), 15);
    EXPECT_EQ(form.SpeedPotMaxTrackBar->value(), 30);
    EXPECT_EQ(form.PTTLeadDelayTrackBar->value(), 0);
    EXPECT_EQ(form.KeyerModeComboBox->currentText(), "Iambic A");
    auto label = [&](const char* name) { return form.findChild<QLabel*>(name)->text(); };
    EXPECT_EQ(label("DitDahRatioLabel"), "1:3");
    EXPECT_EQ(label("DitDahWeightLabel"), "0 %");
    EXPECT_EQ(label("SpeedPotMaxLabel"), "30 WPM");
    form.PTTTailDelayTrackBar->setValue(25);
    EXPECT_EQ(label("PTTTailDelayLabel"), "250 ms.");
    // One end of the pot range moved past the other drags it along.
    form.SpeedPotMinTrackBar->setValue(40);
    EXPECT_EQ(form.SpeedPotMaxTrackBar->value(), 40);
    form.KeyerModeComboBox->setCurrentText("Iambic B");
    form.Save();
    TZrIniFile saved(env.IniFolder() + "Winkey2.ini");
    EXPECT_EQ(saved.ReadString("WinKey2SetupForm", "KeyerModeComboBox_Text", ""), "Iambic B");
    EXPECT_EQ(saved.ReadInteger("WinKey2SetupForm", "SpeedPotMaxTrackBar_Position", 0, false), 40);
    EXPECT_EQ(saved.ReadInteger("WinKey2SetupForm", "PTTTailDelayTrackBar_Position", 0, false), 25);
    const TWinKey2Settings back = ReadWinKey2Settings(saved);
    EXPECT_EQ(back.SpeedPotMin, 40);
    EXPECT_EQ(back.DitDahRatio, 50);
}

}  // namespace
