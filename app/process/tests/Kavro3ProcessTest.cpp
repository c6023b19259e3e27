// Kavro3 started as a separate program on the offscreen platform.
#include "restore/BackupArchive.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

namespace {
// Waits, polling the files, until `condition` holds or the process ended.
bool waitFor(QProcess& p, const std::function<bool()>& condition, int timeoutMs)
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
    ~TKavro3Run()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(5000);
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
};

bool mainIniNames(const QString& folder, const QString& table)
{
    const QString file = folder + QStringLiteral("/INI/kavro.ini");
    return QFileInfo::exists(file) &&
           TZrIniFile(file).ReadString(QStringLiteral("MainSetup"), QStringLiteral("ActiveTableName"), QString()) == table;
}
int qsoCount(const QString& file)
{
    TZrConnection c;
    c.Open(file);
    return c.ExecuteScalar(QStringLiteral("SELECT COUNT(*) FROM Log WHERE Call <> 'CountryStatistic' AND Call <> 'DupeQSO'")).toInt();
}

bool debugLogHas(const QString& folder, const char* text)
{
    QFile f(folder + QStringLiteral("/Debug/DebugLog.log"));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
}
}  // namespace

TEST(Kavro3Process, FreshFolderStartsWithNewLogAndSigtermEndsWithZero)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QStringLiteral("/Станция data");
    TKavro3Run run({QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log"), QStringLiteral("-D=") + d});
    ASSERT_TRUE(run.Process.waitForStarted(10000));
    ASSERT_TRUE(waitFor(run.Process, [&] { return mainIniNames(d, QStringLiteral("Log")); }, 60000))
        << "no INI/kavro.ini naming the log";
    // The view is shown once the start-up has ended; the view file follows at exit.
    EXPECT_EQ(run.Terminate(), 0);
    for (const char* sub : {"Log", "INI", "DATA", "Temp", "Debug", "Errors", "Forms", "Downloads", "Awards", "CountryData"})
        EXPECT_TRUE(QFileInfo(d + u'/' + QString::fromLatin1(sub)).isDir()) << sub;
    const QString log = d + QStringLiteral("/Log/Main.kvr2");
    EXPECT_TRUE(TableExistsInFile(log, QStringLiteral("Log")));
    EXPECT_TRUE(QFileInfo::exists(log + QStringLiteral("_bkp")));
    EXPECT_TRUE(TableExistsInFile(log + QStringLiteral("_bkp"), QStringLiteral("Log")));
    const QString view = d + QStringLiteral("/INI/kavro_view.ini");
    ASSERT_TRUE(QFileInfo::exists(view));
    EXPECT_FALSE(TZrIniFile(view).ReadString(QStringLiteral("MainForm"), QStringLiteral("Width"), QString()).isEmpty());
    const TZrIniFile mainIni(d + QStringLiteral("/INI/kavro.ini"));
    EXPECT_EQ(mainIni.ReadString(QStringLiteral("MainSetup"), QStringLiteral("DataBaseName"), QString()), QStringLiteral("Main.kvr2"));
}

TEST(Kavro3Process, SecondStartOpensTheSameLog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path();
    {
        TKavro3Run first({QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log"), QStringLiteral("-D=") + d});
        ASSERT_TRUE(waitFor(first.Process, [&] { return mainIniNames(d, QStringLiteral("Log")); }, 60000));
        ASSERT_EQ(first.Terminate(), 0);
    }
    // Without Base and table: MainSetup names both.
    const QString view = d + QStringLiteral("/INI/kavro_view.ini");
    const QDateTime firstWrite = QFileInfo(view).lastModified();
    TKavro3Run second({QStringLiteral("-D=") + d, QStringLiteral("-Debug=1")});
    ASSERT_TRUE(waitFor(second.Process, [&] { return debugLogHas(d, "Step State2"); }, 60000));
    EXPECT_EQ(second.Terminate(), 0);
    EXPECT_TRUE(mainIniNames(d, QStringLiteral("Log")));
    EXPECT_GE(QFileInfo(view).lastModified(), firstWrite);
}

TEST(Kavro3Process, ExitBackupCopiesTheLogWithTheQSOsAddedBetweenRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QStringLiteral("/Журнал");
    {
        TKavro3Run first({QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log"), QStringLiteral("-D=") + d});
        ASSERT_TRUE(waitFor(first.Process, [&] { return mainIniNames(d, QStringLiteral("Log")); }, 60000));
        ASSERT_EQ(first.Terminate(), 0);
    }
    {
        TZrIniFile ini(d + QStringLiteral("/INI/kavro.ini"));
        ini.WriteBool(QStringLiteral("BackupSetup"), QStringLiteral("ExitBackup"), true);
        ini.WriteString(QStringLiteral("BackupSetup"), QStringLiteral("DirDatabaseBackup"), d + QStringLiteral("/Копии"));
        ini.WriteBool(QStringLiteral("BackupSetup"), QStringLiteral("BackupToArchive"), true);
        ini.WriteString(QStringLiteral("BackupSetup"), QStringLiteral("DirDatabaseArchive"), d + QStringLiteral("/Архив"));
        ini.SaveAnyWay();
        TZrConnection c;
        c.Open(d + QStringLiteral("/Log/Main.kvr2"));
        for (const char* call : {"UA3AAA", "DL1ABC", "JA1XYZ"})
            c.Execute(QStringLiteral("INSERT INTO Log (Call, DateQSO, TimeQSO) VALUES (:Call, 46000, 0.5)"),
                      {{QStringLiteral("Call"), QString::fromLatin1(call)}});
    }
    TKavro3Run second({QStringLiteral("-D=") + d, QStringLiteral("-Debug=1")});
    ASSERT_TRUE(waitFor(second.Process, [&] { return debugLogHas(d, "Step State2"); }, 60000));
    ASSERT_EQ(second.Terminate(), 0);
    const QStringList copies = QDir(d + QStringLiteral("/Копии")).entryList({QStringLiteral("Main_2*.kvr2")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
    EXPECT_EQ(qsoCount(d + QStringLiteral("/Копии/") + copies[0]), 3);
    EXPECT_EQ(qsoCount(d + QStringLiteral("/Log/Main.kvr2_bkp")), 3);
    EXPECT_TRUE(debugLogHas(d, "Step DatabaseBackup"));

    // The zip restores into a new folder: settings byte for byte, the log with its QSOs.
    const QStringList zips = QDir(d + QStringLiteral("/Архив")).entryList({QStringLiteral("Log_2*.zip")}, QDir::Files);
    ASSERT_EQ(zips.size(), 1) << QDir(d + QStringLiteral("/Архив")).entryList().join(u' ').toStdString();
    TBackupArchive archive;
    ASSERT_TRUE(archive.Open(d + QStringLiteral("/Архив/") + zips[0]));
    const QString restored = dir.path() + QStringLiteral("/Восстановлено");
    for (const QString& entry : archive.Entries()) {
        QString error;
        ASSERT_TRUE(archive.Extract(entry, restored, error)) << entry.toStdString() << ": " << error.toStdString();
    }
    auto bytes = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    EXPECT_EQ(bytes(restored + QStringLiteral("/INI/kavro.ini")), bytes(d + QStringLiteral("/INI/kavro.ini")));
    EXPECT_EQ(bytes(restored + QStringLiteral("/INI/kavro_view.ini")), bytes(d + QStringLiteral("/INI/kavro_view.ini")));
    EXPECT_EQ(qsoCount(restored + QStringLiteral("/Log/Main.kvr2")), 3);
}
