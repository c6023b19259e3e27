#pragma once
// Kavro3 started as a program of its own (KAVRO3_PROGRAM) on the offscreen
// platform, and what its tests read of it from outside: its files, its log
// database and its resident memory.
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"  // FreeLoopbackUdpPorts
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <functional>

// Waits, polling the files, until `condition` holds or the process ended.
inline bool waitFor(QProcess& p, const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (condition())
            return true;
        if (p.state() == QProcess::NotRunning)
            return condition();
        p.waitForFinished(50);  // returns at once when it ends
    }
    return condition();
}

struct TKavro3Run {
    QProcess Process;
    explicit TKavro3Run(const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Process.setProcessEnvironment(env);
        Process.setProcessChannelMode(QProcess::ForwardedChannels);
        Process.start(QStringLiteral(KAVRO3_PROGRAM), arguments);
    }
    // A test that ends early asks the program to stop first, so that it
    // ends Norwick too; only one that does not end in time is killed.
    ~TKavro3Run()
    {
        if (Process.state() != QProcess::NotRunning) {
            ::kill(pid_t(Process.processId()), SIGTERM);
            if (!Process.waitForFinished(30000)) {
                Process.kill();
                Process.waitForFinished(5000);
            }
        }
    }
    // SIGTERM, then the exit code (-1 when it did not end in time or crashed).
    int Terminate()
    {
        ::kill(pid_t(Process.processId()), SIGTERM);
        if (!Process.waitForFinished(60000) || Process.exitStatus() != QProcess::NormalExit)
            return -1;
        return Process.exitCode();
    }
    // VmRSS of the running program in KiB; 0 when it cannot be read.
    int64_t ResidentKb() const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(Process.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }
};

inline bool mainIniNames(const QString& folder, const QString& table)
{
    const QString file = folder + QStringLiteral("/INI/kavro.ini");
    return QFileInfo::exists(file) &&
           TZrIniFile(file).ReadString(QStringLiteral("MainSetup"), QStringLiteral("ActiveTableName"), QString()) == table;
}
inline int qsoCount(const QString& file)
{
    TZrConnection c;
    c.Open(file);
    return c.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM Log WHERE Call <> 'CountryStatistic' AND Call <> 'DupeQSO'")).toInt();
}

inline bool debugLogHas(const QString& folder, const char* text)
{
    QFile f(folder + QStringLiteral("/Debug/DebugLog.log"));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
}

// A runtime folder of the test's own under `root` (the instance lock lives
// there), only for its owner as the desktop makes it; empty when it cannot
// be made.
inline QString privateRuntimeFolder(const QString& root)
{
    const QString runtime = root + QStringLiteral("/runtime");
    if (!QDir().mkpath(runtime) ||
        !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return QString();
    return runtime;
}

// Kavro3 on `display` (offscreen when empty), its instance lock in
// `runtime`, so that no other Kavro3 of the machine meets this one.
inline void startKavro3(QProcess& kavro, const QByteArray& display, const QString& runtime, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    kavro.setProcessEnvironment(env);
    kavro.setProcessChannelMode(QProcess::ForwardedChannels);
    kavro.start(QStringLiteral(KAVRO3_PROGRAM), arguments);
}

// The first start on the fresh data folder `folder` (offscreen): Kavro3
// makes the folder with the log Main.kvr2 / Log, runs, and ends with 0 on
// SIGTERM. False when any of that fails.
inline bool makeDataFolderWithLog(const QString& folder, const QString& runtime)
{
    QProcess first;
    startKavro3(first, {}, runtime,
                {QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log"), QStringLiteral("-D=") + folder, QStringLiteral("-Debug=1")});
    if (!first.waitForStarted(10000))
        return false;
    const bool running = waitFor(first, [&] { return debugLogHas(folder, "Step State2"); }, 60000);
    ::kill(pid_t(first.processId()), SIGTERM);
    if (!first.waitForFinished(60000)) {
        first.kill();
        first.waitForFinished(10000);
        return false;
    }
    return running && first.exitStatus() == QProcess::NormalExit && first.exitCode() == 0;
}
