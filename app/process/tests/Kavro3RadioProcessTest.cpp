// The running Kavro3 with its radio on a real rigctld dummy and the
// contest-logger broadcast both ways: the radio's changes go out as
// "RadioInfo", and a "RadioInfo" received tunes the radio.
#include "Kavro3ProcessSupport.h"
#include "Utils/net/Utils_Socket.h"
#include "radio/tests/RigctldKnob.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

namespace {

uint16_t freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct TRadioRun {
    QTemporaryDir Dir;
    QString Data;
    const std::vector<uint16_t> Ports = FreeLoopbackUdpPorts(1);
    const uint16_t ReceivePort = Ports[0];
    const uint16_t RigPort = freeTcpPort();
    QProcess Rigctld;
    std::unique_ptr<TRigctldKnob> Knob;  // the operator at the radio
    QUdpSocket Logger;  // the contest logger that hears "RadioInfo"
    std::unique_ptr<TKavro3Run> Run;

    TRadioRun() : Data(Dir.path() + QStringLiteral("/data")) {}
    ~TRadioRun()
    {
        Run.reset();  // Kavro3 first, while its radio still answers
        Knob.reset();
        Rigctld.kill();
        Rigctld.waitForFinished(5000);
    }

    // rigctld on 14.074 USB; Kavro3 on it (radio 1, Hamlib over the
    // network), the QSO Entry window open from the view, the broadcast
    // sending "RadioInfo" to Logger and receiving it on ReceivePort.
    void Start()
    {
        Rigctld.start(QStandardPaths::findExecutable(QStringLiteral("rigctld")),
                      {"-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", QString::number(RigPort)});
        ASSERT_TRUE(Rigctld.waitForStarted(5000));
        // Ready once it listens, seen without connecting (a probe's
        // connection makes rigctld 4.5 drop the next client).
        ASSERT_TRUE(WaitForCondition(10000, [this] { return LoopbackPortListening(RigPort); }));
        Knob = std::make_unique<TRigctldKnob>(RigPort);
        ASSERT_TRUE(Knob->Connected());
        ASSERT_EQ(Knob->Ask("F 14074000"), "RPRT 0");
        ASSERT_EQ(Knob->Ask("M USB 0"), "RPRT 0");
        ASSERT_TRUE(Logger.bind(QHostAddress::LocalHost, 0));
        QDir().mkpath(Data + QStringLiteral("/INI/CAT"));
        {
            TZrIniFile mainIni(Data + QStringLiteral("/INI/kavro.ini"));
            mainIni.WriteBool("BroadcastData", "Radio_Send_N1MM", true);
            mainIni.WriteString("BroadcastData", "RadioAddress_Send_N1MM", QStringLiteral("127.0.0.1"));
            mainIni.WriteInteger("BroadcastData", "RadioPort_Send_N1MM", Logger.localPort());
            mainIni.WriteBool("BroadcastData", "Radio_Receive_N1MM", true);
            mainIni.WriteInteger("BroadcastData", "Receive_Port", ReceivePort);
            mainIni.SaveAnyWay();
            TZrIniFile viewIni(Data + QStringLiteral("/INI/kavro_view.ini"));
            viewIni.WriteBool("MainForm", "QSOEntryMenu_Checked", true);
            viewIni.WriteInteger("CATSetup", "CATType", 4);  // Hamlib
            viewIni.SaveAnyWay();
            TZrIniFile hamlib(Data + QStringLiteral("/INI/CAT/Hamlib1.ini"));
            hamlib.WriteInteger("RIGSetup", "NetworkRadio", 1);
            hamlib.WriteString("RIGSetup", "NetAddress", QStringLiteral("127.0.0.1"));
            hamlib.WriteInteger("RIGSetup", "NetPort", RigPort);
            hamlib.WriteInteger("RIGSetup", "StatusCommandPollInterval", 100);
            hamlib.WriteInteger("RIGSetup", "SetCommandPollInterval", 0);
            hamlib.SaveAnyWay();
        }
        Run = std::make_unique<TKavro3Run>(QStringList{QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log"),
                                                       QStringLiteral("-D=") + Data, QStringLiteral("-Debug=1")});
        ASSERT_TRUE(Run->Process.waitForStarted(10000));
        ASSERT_TRUE(waitFor(Run->Process, [this] { return debugLogHas(Data, "Step State2"); }, 60000)) << "no start-up";
    }

    // Waits for a "RadioInfo" that holds `part`; every datagram heard on the way.
    bool HearRadioInfo(const QByteArray& part, QByteArray& heard, int timeoutMs = 20000)
    {
        return waitFor(
            Run->Process,
            [&] {
                while (Logger.hasPendingDatagrams()) {
                    const QByteArray d = Logger.receiveDatagram().data();
                    heard += d + '\n';
                    if (d.contains("<RadioInfo>") && d.contains(part))
                        return true;
                }
                return false;
            },
            timeoutMs);
    }
};

}  // namespace

// The operator turns the knob: the running program sends "RadioInfo" with
// the new frequency in tens of hertz, from the QSO Entry window of its view.
// A contest logger's "RadioInfo" to the receive port tunes the radio and
// sets its mode.
TEST(Kavro3Radio, RadioInfoGoesOutOnAChangeAndTunesTheRadioWhenReceived)
{
    TRadioRun r;
    ASSERT_TRUE(r.Dir.isValid());
    ASSERT_NO_FATAL_FAILURE(r.Start());
    TRigctldKnob& knob = *r.Knob;

    QByteArray heard;
    ASSERT_EQ(knob.Ask("F 14075500"), "RPRT 0");
    EXPECT_TRUE(r.HearRadioInfo("<Freq>1407550</Freq>", heard)) << "heard: " << heard.toStdString();
    EXPECT_TRUE(heard.contains("<RadioNr>1</RadioNr>")) << heard.toStdString();

    QUdpSocket logger;
    const QByteArray tune = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<RadioInfo>\r\n     <RadioNr>1</RadioNr>\r\n"
                            "     <Freq>702500</Freq>\r\n     <TXFreq>702500</TXFreq>\r\n     <Mode>CW</Mode>\r\n</RadioInfo>";
    ASSERT_EQ(logger.writeDatagram(tune, QHostAddress::LocalHost, r.ReceivePort), tune.size());
    EXPECT_TRUE(waitFor(r.Run->Process, [&] { return knob.Ask("f") == "7025000"; }, 20000)) << "the radio is on " << knob.Ask("f").toStdString();
    EXPECT_TRUE(waitFor(r.Run->Process, [&] { return knob.Ask("m", 2) == "CW"; }, 20000)) << "the radio is in " << knob.Ask("m", 2).toStdString();
    EXPECT_EQ(r.Run->Terminate(), 0);
}

namespace {
// Alive and not a zombie.
bool processRuns(int64_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z" && text.mid(close + 2, 1) != "X";
}
}  // namespace

// Radio 1 on flrig, which Kavro3 starts itself (a stand-in serving flrig's
// XML-RPC calls): when Kavro3 ends, the flrig it started ends too.
TEST(Kavro3Radio, FlrigStartedForTheRadioEndsWithTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + QStringLiteral("/data");
    const uint16_t port = freeTcpPort();
    const QString pidFile = dir.path() + QStringLiteral("/flrig.pid");
    const QString script = dir.path() + QStringLiteral("/flrig");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho $$ > '" + pidFile.toUtf8() + "'\nexec python3 '" KAVRO_FAKE_FLRIG "' " +
                QByteArray::number(port) + " '" + dir.path().toUtf8() + "/calls.log'\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QDir().mkpath(data + QStringLiteral("/INI/CAT"));
    {
        TZrIniFile viewIni(data + QStringLiteral("/INI/kavro_view.ini"));
        viewIni.WriteInteger("CATSetup", "CATType", 5);  // flrig
        viewIni.SaveAnyWay();
        // As a fresh setup leaves it: only where flrig is and its port.
        TZrIniFile flrig(data + QStringLiteral("/INI/CAT/Flrig1.ini"));
        flrig.WriteString("", "Path", script);
        flrig.WriteInteger("", "Port", port);
        flrig.SaveAnyWay();
    }
    TKavro3Run run({QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log"), QStringLiteral("-D=") + data,
                    QStringLiteral("-Debug=1")});
    ASSERT_TRUE(run.Process.waitForStarted(10000));
    ASSERT_TRUE(waitFor(run.Process, [&] { return debugLogHas(data, "Step State2"); }, 60000)) << "no start-up";
    int64_t pid = 0;
    ASSERT_TRUE(waitFor(run.Process, [&] {
        QFile f(pidFile);
        pid = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
        return pid != 0 && LoopbackPortListening(port);
    }, 20000)) << "flrig was not started";
    ASSERT_TRUE(processRuns(pid));
    EXPECT_EQ(run.Terminate(), 0);
    EXPECT_FALSE(processRuns(pid)) << "flrig " << pid << " still runs";
    if (processRuns(pid))
        ::kill(pid_t(pid), SIGKILL);
}
