// The CW and PTT ports of a radio on fakes: the lines and pins keyed, one
// port for both, the hand-over to the CW server, the messages.
#include "RadioTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/drivers/ComPort.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include "radio/keying/CWPTTPorts.h"
#include "radio/keying/GetCharThread.h"
#include "cwkey/ParallelPort.h"
#include <QStringList>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The lines of one port: what was set, in order.
struct TLineLog {
    QStringList Sets;
};
// Each object the Lines opener makes writes to the same log by reference, so the record outlives a
// closed port and a test can read it afterwards.
class TFakePortLines : public TComPortLines {
public:
    explicit TFakePortLines(TLineLog& log) : FLog(log) {}
    bool SetRTS(bool on) override { return Set("RTS", on); }
    bool SetDTR(bool on) override { return Set("DTR", on); }
    bool CTS() override { return false; }
    bool DSR() override { return false; }

private:
    // Turns a line change into text: SetRTS(true) is logged as "RTS=1", SetDTR(false) as "DTR=0".
    // It reports success every time, so no test here sees a line that fails.
    bool Set(const char* line, bool on)
    {
        FLog.Sets << QString("%1=%2").arg(line).arg(on);
        return true;
    }
    TLineLog& FLog;
};

// Stands in for the data and control registers of a parallel port. The bytes belong to the
// fixture, so a test can preset them before the port opens and read them after it closes.
class TFakeLptPort : public TParallelPortIO {
public:
    TFakeLptPort(uint8_t& data, uint8_t& control) : FData(data), FControl(control) {}
    bool SetPin(int pin, bool on, QString&) override
    {
        // The program's own helpers choose the register, the bit and its polarity. The fake adds
        // no pin knowledge, so the bytes the tests expect check those helpers too.
        const TLptPinBit bit = LptPinBit(pin);
        uint8_t& reg = bit.Control ? FControl : FData;
        // The new value is built from the old one, so the other pins in the register keep their
        // state.
        reg = LptRegisterWithPin(reg, bit, on);
        return true;
    }

private:
    uint8_t& FData;
    uint8_t& FControl;
};

class TCommandLog : public TCWServerEnd {
public:
    void SendCommand(const QString& command) override { Commands << command; }
    bool WriteMap(const QString&) override { return true; }
    bool ReadMap(QString& text) override
    {
        text.clear();
        return true;
    }
    QStringList Commands;
};

// Runs one radio with every opener replaced by a fake that records its calls. Tests write port
// settings through Ports() and then compare the logs, the register bytes and the commands sent to
// the server.
struct KeyingPorts : ::testing::Test {
    TRadioTestEnv Env;
    TTrxData Radio{1};
    TLineLog Lines;
    TCommandLog Server;
    QStringList HandOvers;
    QStringList ClosedInServer;
    QStringList OpenedDevices;
    uint8_t LptData = 0, LptControl = 0;
    // When not empty, the parallel opener fails with this text.
    QString ParallelError;
    // Incremented before it is returned, so the first hand-over in a test yields 41.
    int NextRemote = 40;
    TKeyingPortOpeners Saved;

    void SetUp() override
    {
        // Copied before the table is changed through the reference below, because TearDown puts
        // this copy back.
        Saved = KeyingPortOpeners();
        TKeyingPortOpeners& o = KeyingPortOpeners();
        o.OpenSerial = [this](const QString& name, QString&) {
            OpenedDevices << name;
            // A real descriptor, so that closing it has an effect fcntl can see, yet no serial
            // hardware is needed.
            return ::open("/dev/null", O_RDWR | O_CLOEXEC);
        };
        o.Lines = [this](int) -> std::unique_ptr<TComPortLines> { return std::make_unique<TFakePortLines>(Lines); };
        o.OpenParallel = [this](const QString& device, QString& error) -> std::unique_ptr<TParallelPortIO> {
            OpenedDevices << device;
            if (!ParallelError.isEmpty()) {
                // The device goes in front of the reason; the radio's message then shows both in
                // brackets after the port name.
                error = device + ": " + ParallelError;
                return nullptr;
            }
            return std::make_unique<TFakeLptPort>(LptData, LptControl);
        };
        o.HandToCWServer = [this](int fd, bool closeSource) {
            HandOvers << QString("fd %1").arg(closeSource ? "closed" : "kept");
            // With closeSource the descriptor is given away and must be closed here; otherwise the
            // caller goes on using it.
            if (closeSource)
                ::close(fd);
            return ++NextRemote;
        };
        o.CloseInCWServer = [this](int remote) { ClosedInServer << QString::number(remote); };
        InstallKeyingPorts(&Server);
        Radio.OpenRadio(catNoRadio);
        // Drops whatever was recorded while the radio opened, so tests can expect an exact count
        // of messages.
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // Must come first: closing still calls CloseInCWServer and sends commands to Server, so
        // the fakes have to be in place.
        Radio.CloseCwPtt();
        KeyingPortOpeners() = Saved;
        InstallKeyingPorts(nullptr);
        RadioHooks().OpenPort = nullptr;
        RadioHooks().KeyPortLine = nullptr;
        RadioHooks().ClosePorts = nullptr;
        RadioHooks().TuneKeying = nullptr;
        RadioHooks().StartTXThread = RadioHooks().StopTXThread = RadioHooks().PauseTXThread = nullptr;
    }
    // Writes the settings and opens the ports. The lists hold key and value in turn. With onePort
    // the ptt list goes to the shared section and cw is ignored. Nothing is erased, so a key left
    // out is not reset between calls.
    void Ports(bool onePort, const QStringList& ptt, const QStringList& cw = {})
    {
        Radio.TrxViewSetupFile()->WriteBool(Radio.CATSection(), "OnePortCWPTT", onePort);
        TZrIniFile& cat = *Radio.CATSetupFile();
        auto write = [&](const QString& section, const QStringList& keys) {
            // Steps by pairs; a last key without a value is skipped.
            for (int i = 0; i + 1 < keys.size(); i += 2)
                cat.WriteString(section, keys[i], keys[i + 1]);
        };
        write(onePort ? "CWPTTSetup" : "PTTSetup", ptt);
        if (!onePort)
            write("CWSetup", cw);
        Radio.OpenCwPtt();
    }
};

// "1" selects DTR just as a name selects RTS, while "none" still opens the port but moves no line.
TEST_F(KeyingPorts, PTTOnTheChosenLine)
{
    struct {
        const char* Line;
        QStringList Keyed;
    } const cases[] = {
        {"RTS", {"RTS=1", "RTS=0"}},
        {"1", {"DTR=1", "DTR=0"}},
        {"none", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        Ports(false, {"PortType", "COM", "Port", "ttyS9", "PTT", c.Line}, {"PortType", "None"});
        ASSERT_TRUE(Radio.PTTPortOpened());
        EXPECT_EQ(Radio.PTTPortType(), cwpttCOMPort);
        // Leaves out anything set while opening, so only the two SetTxOn calls are compared.
        Lines.Sets.clear();
        Radio.SetTxOn(true);
        Radio.SetTxOn(false);
        EXPECT_EQ(Lines.Sets, c.Keyed);
        Radio.CloseCwPtt();
    }
    EXPECT_EQ(OpenedDevices, QStringList({"ttyS9", "ttyS9", "ttyS9"}));
    EXPECT_TRUE(Server.Commands.isEmpty());
}

// PTT still needs the descriptor, so the server gets it without the source being closed, and both
// records hold the same number.
TEST_F(KeyingPorts, OnePortForBothKeepsThePTTDescriptor)
{
    Ports(true, {"PortType", "COM", "Port", "ttyS9", "PTT", "RTS", "CW", "DTR"});
    ASSERT_TRUE(Radio.PTTPortOpened());
    ASSERT_TRUE(Radio.CWPortOpened());
    const int fd = CWPTTRecord(1, true).PortHandle;
    EXPECT_EQ(CWPTTRecord(1, false).PortHandle, fd);
    EXPECT_EQ(HandOvers, QStringList({"fd kept"}));
    // 41 is the number the fake hand-over returned. The last field is 1 with CW on DTR; the next
    // test has RTS and gets 0.
    EXPECT_EQ(Server.Commands, QStringList({"SETUPCOMPORT#1#41#1"}));
    EXPECT_EQ(OpenedDevices, QStringList({"ttyS9"}));  // opened once
    Radio.CloseCwPtt();
    EXPECT_EQ(ClosedInServer, QStringList({"41"}));
    // F_GETFD gives -1 for a descriptor that is no longer open.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the PTT side closed it
}

TEST_F(KeyingPorts, SeparateCWPortGoesToTheServerAlone)
{
    Ports(false, {"PortType", "None"}, {"PortType", "COM", "Port", "ttyUSB1", "CW", "RTS"});
    ASSERT_TRUE(Radio.CWPortOpened());
    EXPECT_EQ(HandOvers, QStringList({"fd closed"}));
    // The descriptor was given away, so the record must not keep a number that may be reused.
    EXPECT_EQ(CWPTTRecord(1, false).PortHandle, -1);
    EXPECT_EQ(Server.Commands, QStringList({"SETUPCOMPORT#1#41#0"}));
    // Tune keys through the server.
    Server.Commands.clear();
    Radio.SetTune(true);
    Radio.SetTune(false);
    EXPECT_EQ(Server.Commands, QStringList({"CW_ON1", "CW_OFF1"}));
}

TEST_F(KeyingPorts, ParallelPinsSixteenAndSeventeen)
{
    LptControl = 0x04;  // pin 16 on, as a program before us left it
    Ports(false, {"PortType", "LPT (alt. pins 16/17)", "Port", "LPT2"},
          {"PortType", "LPT (alt. pins 16/17)", "Port", "LPT2"});
    ASSERT_TRUE(Radio.PTTPortOpened());
    // LPT2 maps to parport1, counted from zero. It is opened once, for PTT; CW on pin 17 is left
    // to the server by SETUPLPT.
    EXPECT_EQ(OpenedDevices, QStringList({"/dev/parport1"}));
    // Pin 1 and pin 16 off: control bit 0 set (inverted), bit 2 clear.
    EXPECT_EQ(LptControl, 0x01);
    Radio.SetTxOn(true);
    // 0x01 with bit 2 added for pin 16 gives 0x05; bit 0 has to stay as it was.
    EXPECT_EQ(LptControl, 0x05);
    Radio.SetTxOn(false);
    EXPECT_EQ(LptControl, 0x01);
    EXPECT_EQ(Server.Commands, QStringList({"SETUPLPT#1#LPT2#17"}));
    Radio.CloseCwPtt();
    EXPECT_EQ(Server.Commands.last(), "CLOSEPORT#1");
}

TEST_F(KeyingPorts, ParallelDataPinFromTheOffset)
{
    Ports(false, {"PortType", "LPT", "Port", "LPT1", "PTT", "3"}, {"PortType", "None"});
    Radio.SetTxOn(true);
    // Offset 3 counts from pin 2, which is bit 0: pin 2 + 3 = 5, and 1 << 3 = 0x08.
    EXPECT_EQ(LptData, 0x08);  // pin 5
    EXPECT_EQ(CWPTTRecord(1, true).LPTBase, 0x378);
}

// Each failed open must leave the port type at none and give exactly one message. LPT4 is refused
// by its name, with ParallelError empty.
TEST_F(KeyingPorts, FailuresAreToldAndLeaveNone)
{
    struct {
        const char* Name;
        QStringList PTT;
        const char* ParallelError;
        const char* Message;
    } const cases[] = {
        {"OmniRig", {"PortType", "OmniRig", "PTT", "RTS"}, "", "OmniRig not installed!"},
        {"OmniRig 2", {"PortType", "OmniRig2", "PTT", "RTS"}, "", "OmniRig2 not installed!"},
        {"missing parallel port", {"PortType", "LPT", "Port", "LPT1"}, "No such file or directory",
         "Error open port for PTT: LPT1 (/dev/parport0: No such file or directory)\r\nRadio №1"},
        {"no such LPT", {"PortType", "LPT", "Port", "LPT4"}, "",
         "Error open port for PTT: LPT4 (no parallel port: LPT1 to LPT3)\r\nRadio №1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearRecordedMessages();
        ParallelError = c.ParallelError;
        Ports(false, c.PTT, {"PortType", "None"});
        EXPECT_FALSE(Radio.PTTPortOpened());
        EXPECT_EQ(Radio.PTTPortType(), cwpttNone);
        // An assertion that stops the test, since the next line reads element 0.
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(c.Message)) << RecordedMessages()[0].Text.toStdString();
        Radio.CloseCwPtt();
    }
}

TEST_F(KeyingPorts, CWPortTheServerRefusesIsClosedAgain)
{
    // A remote of -1 means the server refused the port. It replaces only this opener; TearDown
    // restores the table.
    KeyingPortOpeners().HandToCWServer = [](int, bool) { return -1; };
    Ports(false, {"PortType", "None"}, {"PortType", "COM", "Port", "ttyUSB1", "CW", "RTS"});
    EXPECT_FALSE(Radio.CWPortOpened());
    EXPECT_EQ(Radio.CWPortType(), cwpttNone);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(
        "Error open port for CW: ttyUSB1 (the CW server Brantor did not take it)\r\nRadio №1"));
    // No setup command may follow a refused hand-over, as there is no remote number to name in it.
    EXPECT_TRUE(Server.Commands.isEmpty());
}

}  // namespace
