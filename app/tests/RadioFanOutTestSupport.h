#pragma once
// The fan-out tests' set-up: a data folder, program state 2, the current
// call, a radio pair whose changes go to GlobalCatProc, and a recording
// back end that reports every command back at once.
#include "Utils/core/Utils_Messages.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/net/Utils_Socket.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "app/links/radio/RadioFanOut.h"
#include "qso/call/ActiveCall.h"
#include "radio/drivers/RadioDriver.h"
#include "radio/RadioHooks.h"
#include "radio/TrxData.h"
#include <QByteArray>
#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// A data folder, program state 2, the current call, a radio pair installed
// and every slot and hook of the fan-out emptied afterwards.
struct TFanOutEnv {
    QTemporaryDir Dir;
    std::unique_ptr<TTrx> Pair;
    TFanOutEnv()
    {
        const QString root = Dir.path() + "/";
        QDir().mkpath(root + "INI/CAT");
        StationHooks().DataFolder = [root] { return root; };
        if (ProgramState() != psWorking) {
            SetProgramState(psLoaded);
            SetProgramState(psWorking);
        }
        CreateActiveCall();
        RadioFanOutState() = {};
        Pair = std::make_unique<TTrx>();
        SetTrx(Pair.get());
        Pair->SetOnTrxDataChange(GlobalCatProc);
    }
    ~TFanOutEnv()
    {
        SetTrx(nullptr);
        Pair.reset();
        FreeActiveCall();
        RadioWindowSlots() = {};
        FanOutSpotStore() = {};
        RadioFanOutHooks() = {};
        RadioFanOutState() = {};
        BroadcastDataSetup() = {};
        RadioHooks().CreateDriver = nullptr;
        StationHooks().DataFolder = nullptr;
    }
};

inline uint16_t FanOutFreePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// rigctld's dummy rig on a free loopback port (`port`), started in
// `process` and ready once it listens, seen without connecting (a probe's
// connection makes rigctld 4.5 drop the next client); radio 1's Hamlib
// settings in `env`'s folder name it. ASSERT_NO_FATAL_FAILURE around it.
inline void StartFanOutRigctld(TFanOutEnv& env, QProcess& process, uint16_t& port)
{
    const QString rigctld = QStandardPaths::findExecutable("rigctld");
    ASSERT_FALSE(rigctld.isEmpty());
    port = FanOutFreePort();
    process.start(rigctld, {"-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", QString::number(port)});
    ASSERT_TRUE(process.waitForStarted(5000));
    ASSERT_TRUE(WaitForCondition(5000, [port] { return LoopbackPortListening(port); }));
    ASSERT_TRUE(WriteTestFile(env.Dir.path() + "/INI/CAT/Hamlib1.ini",
                              "[RIGSetup]\r\nNetworkRadio=1\r\nNetAddress=127.0.0.1\r\nNetPort=" +
                                  QByteArray::number(port) +
                                  "\r\nStatusCommandPollInterval=100\r\nSetCommandPollInterval=0\r\n"));
}

// A second client of the rigctld: the operator turning the knob.
struct TFanOutKnob {
    QTcpSocket Socket;
    explicit TFanOutKnob(uint16_t port)
    {
        Socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(Socket.waitForConnected(5000));
    }
    void Send(const QByteArray& command)
    {
        Socket.write(command + "\n");
        Socket.waitForBytesWritten(2000);
        QByteArray reply;
        EXPECT_TRUE(WaitForCondition(5000, [&] {
            Socket.waitForReadyRead(50);
            reply += Socket.readAll();
            return reply.contains("RPRT");
        })) << command.toStdString();
    }
};

// Records the commands and reports them back at once.
class TFanOutDriver : public TRadioDriver {
public:
    explicit TFanOutDriver(QObject* target) : TRadioDriver(target, WM_CATZR_DATA, 1) {}
    bool Active() const override { return true; }
    void SetFrequency(uint32_t, uint64_t hz) override
    {
        Sent << QString("F %1").arg(hz);
        Publish([hz](TRadioSnapshot& s) { s.Freq = s.FreqA = hz; });
    }
    void SetMode(uint32_t modeBit) override
    {
        Sent << QString("M %1").arg(modeBit);
        Publish([modeBit](TRadioSnapshot& s) { s.ModeTrx = modeBit; });
    }
    void SetTx(bool on) override
    {
        Sent << QString("T %1").arg(on);
        Publish([on](TRadioSnapshot& s) { s.TxOn = on ? pmTx : pmRx; });
    }
    void SetSplit(bool on) override { Sent << QString("S %1").arg(on); }
    void SetRit(bool on) override { Sent << QString("R %1").arg(on); }
    void SetXit(bool on) override { Sent << QString("X %1").arg(on); }
    QStringList Sent;
};

inline TFanOutDriver* FanOutOpenRecording(TTrx& pair)
{
    TFanOutDriver* driver = nullptr;
    RadioHooks().CreateDriver = [&driver](int, TTrxData& trx, TZrIniFile&) {
        auto d = std::make_unique<TFanOutDriver>(trx.Handle());
        driver = d.get();
        return std::unique_ptr<TRadioDriver>(std::move(d));
    };
    pair.TrxData(1).OpenRadio(catCatZr);
    RadioHooks().CreateDriver = nullptr;
    return driver;
}

