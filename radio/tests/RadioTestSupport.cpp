/*
 * Sets up what a radio test needs around it and takes it down again: a data folder on disk, global
 * station hooks, a recorder of radio notices and helper processes. The environment writes text
 * files, builds database tables from them, loads those tables and then points the shared hooks at
 * its own settings objects, so it must outlive the code under test. The process helpers hand out
 * owning pointers whose deleter ends the child.
 */
#include "RadioTestSupport.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/net/Utils_Socket.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "radio/TrxData.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <signal.h>

namespace {
// The range limits are in kHz: 10000000 to 10500000 is 10 to 10.5 GHz.
const QByteArray TestBandPlan =
    "7;40M;7000;7040;CW;CW\r\n"
    "7;40M;7040;7200;SSB;LSB\r\n"
    "14;20M;14000;14070;CW;CW\r\n"
    "14;20M;14070;14100;FT8;DIG_U\r\n"
    "14;20M;14100;14350;SSB;USB\r\n"
    "28;10M;28000;29700;SSB;USB\r\n"
    "144;2M;144000;148000;FM;FM\r\n"
    "10368;3CM;10000000;10500000;SSB;USB\r\n";
const QByteArray TestModes = "CW;CW;599\r\nSSB;PHONE;59\r\nFT8;DIGITAL;-10\r\nFM;PHONE;59\r\nRTTY;DIGITAL;599\r\n";
}  // namespace

TRadioTestEnv::TRadioTestEnv()
{
    const QString root = Dir.path() + "/";
    ResetTuneState();  // a fresh program: no tune ran before this test
    StationHooks().DataFolder = [root] { return root; };
    EXPECT_TRUE(WriteTestFile(root + "DATA/BandPlan.txt", TestBandPlan));
    EXPECT_TRUE(WriteTestFile(root + "DATA/Modes.txt", TestModes));
    QDir().mkpath(root + "Log");
    QDir().mkpath(ViewFolder());
    QDir().mkpath(IniFolder() + "CAT");
    {
        // The order matters: the text files above feed the rebuilt tables, which are then loaded
        // while this block's connection still lives.
        TZrConnection log;
        QString error;
        CreateAccessDatabase(root + "Log/bands.kvr2", error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(OpenADOConnection(log, root + "Log/bands.kvr2"));
        EXPECT_TRUE(RebuildBandsTableFromBandPlan(root, log));
        EXPECT_TRUE(RebuildModesTableFromFile(root, log));
        LoadBandModeTables(log, nullptr, nullptr);
    }
    MainIni = std::make_unique<TZrIniFile>(IniFolder() + "kavro.ini");
    CurrentView().FName = "Test";
    CurrentView().FPath = ViewFolder();
    CurrentView().Fkavro_view = ViewFolder() + "kavro_view.ini";
    ViewIni = std::make_unique<TZrIniFile>(CurrentView().Fkavro_view);
    StationHooks().MainIni = [this] { return MainIni.get(); };
    StationHooks().ViewIni = [this] { return ViewIni.get(); };
    // The program state outlasts an environment, so a second one in the same process finds
    // psWorking and skips both steps.
    if (ProgramState() != psWorking) {
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
    // Drops what the setup itself recorded, so a test sees its own messages.
    ClearRecordedMessages();
}

TRadioTestEnv::~TRadioTestEnv()
{
    // This body runs before the members are destroyed; the hooks capture this and would otherwise
    // reach settings objects that are gone.
    StationHooks().MainIni = nullptr;
    StationHooks().ViewIni = nullptr;
    StationHooks().DataFolder = nullptr;
}

void TRadioTestEnv::WriteCATFile(const QString& kind, const QByteArray& text, int radio) const
{
    EXPECT_TRUE(WriteTestFile(IniFolder() + "CAT/" + kind + QString::number(radio) + ".ini", text));
}

TNoticeLog::TNoticeLog(TTrxData& trx)
{
    // The handler keeps the address of this log, so the log must stay in place for as long as the
    // radio can notify.
    trx.OnTrxDataChange = [this](TTrxData* sender, uint32_t mask) {
        Notices.push_back({mask, sender->TrxFreqRx(), sender->TrxFreqTx(), sender->TrxMode(), sender->TxOn()});
    };
}

uint32_t TNoticeLog::AllBits() const
{
    uint32_t bits = 0;
    for (const TNotice& n : Notices)
        bits |= n.Mask;
    return bits;
}

uint16_t FreeLocalPort()
{
    QTcpServer server;
    // Port 0 lets the system choose; the listener closes on return, leaving the number for the
    // caller to bind.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

bool LocalPortAnswers(uint16_t port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(300);
}

void TKillProcess::operator()(QProcess* process) const
{
    if (process->state() != QProcess::NotRunning) {
        // Waiting also reaps the child, so that it does not linger as a zombie.
        process->kill();
        process->waitForFinished(5000);
    }
    delete process;
}

TTestProcess StartDummyRigctld(uint16_t port)
{
    TTestProcess process(new QProcess);
    process->start(QStandardPaths::findExecutable("rigctld"),
                   {"-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", QString::number(port)});
    EXPECT_TRUE(process->waitForStarted(5000));
    // The wait below also ends when the process quits, so an early exit does not cost the full ten
    // seconds.
    QProcess* p = process.get();
    // Ready once it listens, seen without connecting: rigctld 4.5 may drop
    // the next client's connection when a probe's has just closed (fd reuse).
    EXPECT_TRUE(WaitForCondition(10000, [port, p] { return p->state() != QProcess::Running || LoopbackPortListening(port); }));
    EXPECT_EQ(process->state(), QProcess::Running)
        << "rigctld on port " << port << " ended: " << process->readAllStandardError().toStdString();
    return process;
}

bool ProcessAlive(int64_t pid)
{
    // Signal 0 delivers nothing and just tests the pid; zero and negative values would address
    // process groups.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    // A child that ended but is not reaped yet is a zombie: not alive.
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name may itself contain ")", so the last one counts: in "12 (a) b) S 1" the
    // state letter S stands two characters after it.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
}

TPtyPair::TPtyPair() : Socat(new QProcess)
{
    // waitForReadyRead watches the current read channel, and socat reports on stderr.
    Socat->setReadChannel(QProcess::StandardError);
    Socat->start(QStandardPaths::findExecutable("socat"), {"-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"});
    if (!Socat->waitForStarted(5000))
        return;
    // socat names both ends ("... PTY is /dev/pts/7"), then reports that it
    // starts transferring.
    QByteArray seen;
    QElapsedTimer clock;
    clock.start();
    while (!seen.contains("starting data transfer loop") && clock.elapsed() < 5000 &&
           Socat->state() == QProcess::Running) {
        // At least 1 ms: 5000 - 5001 would give -1, which means waiting without a limit.
        Socat->waitForReadyRead(int(std::max<qint64>(5000 - clock.elapsed(), 1)));
        seen += Socat->readAllStandardError();
    }
    QStringList paths;
    for (const QByteArray& line : seen.split('\n')) {
        const qsizetype at = line.indexOf("PTY is ");
        if (at >= 0)
            paths << QString::fromUtf8(line.mid(at + 7).trimmed());
    }
    // Both paths or neither are set, so Ok() is false after a timeout or an early exit.
    if (paths.size() == 2 && seen.contains("starting data transfer loop")) {
        PathA = paths[0];
        PathB = paths[1];
    }
}
