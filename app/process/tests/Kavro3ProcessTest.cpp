// Kavro3 started as a separate program on the offscreen platform.
#include "Kavro3ProcessSupport.h"
#include "app/commands/LogNetwork.h"
#include "digital/ExtProgData.h"
#include "exchange/network/LogNetReceiver.h"
#include "restore/BackupArchive.h"
#include "log/Statistic.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QDeadlineTimer>
#include <QThread>
#include <fcntl.h>
#include <map>
#include <stdlib.h>
#include <unistd.h>

namespace {
QByteArray fileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A start on the folder until the program runs, then SIGTERM; the exit code.
// `leading` comes first (the log table must be the second argument).
int startAndTerminate(const QString& folder, const QStringList& leading = {})
{
    QFile::remove(folder + QStringLiteral("/Debug/DebugLog.log"));  // this run's lines only
    TKavro3Run run(leading + QStringList{QStringLiteral("-D=") + folder, QStringLiteral("-Debug=1")});
    if (!run.Process.waitForStarted(10000) || !waitFor(run.Process, [&] { return debugLogHas(folder, "Step State2"); }, 60000))
        return -2;
    return run.Terminate();
}

void writeMainIni(const QString& folder, const std::function<void(TZrIniFile&)>& fill)
{
    QDir().mkpath(folder + QStringLiteral("/INI"));
    TZrIniFile ini(folder + QStringLiteral("/INI/kavro.ini"));
    fill(ini);
    ini.SaveAnyWay();
}

void addQSOs(const QString& logFile, const std::vector<std::pair<const char*, const char*>>& callAndCountry)
{
    TZrConnection c;
    c.Open(logFile);
    for (const auto& [call, country] : callAndCountry)
        c.Execute(QStringLiteral("INSERT INTO Log (Call, Country, BandADIF, Mode, DateQSO, TimeQSO) "
                                 "VALUES (:Call, :Country, '20M', 'CW', 46000, 0.5)"),
                  {{QStringLiteral("Call"), QString::fromLatin1(call)}, {QStringLiteral("Country"), QString::fromLatin1(country)}});
}

QByteArray statisticRow(const QString& logFile, const char* name)
{
    TZrConnection c;
    c.Open(logFile);
    return c.ExecuteScalar(QStringLiteral("SELECT Address FROM Log WHERE Call = :c"), {{QStringLiteral("c"), QString::fromLatin1(name)}})
        .toByteArray();
}

// The keys of a stored row, sorted (the stream's order is the hash's).
QStringList storedKeys(const QByteArray& row, uint8_t id, const char* name)
{
    TStatistic s(id, QString::fromLatin1(name));
    QStringList keys = s.LoadFromStream(row) ? s.Keys() : QStringList{QStringLiteral("<unreadable>")};
    keys.sort();
    return keys;
}
// Every key with its entries, sorted.
QStringList storedContent(const QByteArray& row, uint8_t id, const char* name)
{
    TStatistic s(id, QString::fromLatin1(name));
    if (!s.LoadFromStream(row))
        return {QStringLiteral("<unreadable>")};
    QStringList out;
    for (const QString& key : s.Keys()) {
        QStringList entries = s.Entries(key);
        entries.sort();
        out << key + u':' + entries.join(u',');
    }
    out.sort();
    return out;
}

// Every entry of the one zip in `archives`, extracted into `target`.
bool extractOnlyZip(const QString& archives, const QString& target, QString& why)
{
    const QStringList zips = QDir(archives).entryList({QStringLiteral("*.zip")}, QDir::Files);
    if (zips.size() != 1) {
        why = QStringLiteral("zips: ") + QDir(archives).entryList().join(u' ');
        return false;
    }
    TBackupArchive archive;
    if (!archive.Open(archives + u'/' + zips[0])) {
        why = QStringLiteral("cannot open ") + zips[0];
        return false;
    }
    for (const QString& entry : archive.Entries())
        if (!archive.Extract(entry, target, why))
            return false;
    return true;
}

// The files under folder/sub, relative to folder.
QStringList filesUnder(const QString& folder, const QString& sub)
{
    QStringList out;
    QDirIterator it(folder + u'/' + sub, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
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

// The worked statistics are written once at the exit, from the stores the
// program held: the next start loads them without a rebuild (a QSO put into
// the file meanwhile stays unseen), and the zip of that exit holds the same
// rows as the data folder.
TEST(Kavro3Process, StatisticsSurviveTheExitAndTheZipHoldsTheSame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QStringLiteral("/data");
    const QString log = d + QStringLiteral("/Log/Main.kvr2");
    ASSERT_EQ(startAndTerminate(d, {QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log")}), 0);
    writeMainIni(d, [&](TZrIniFile& ini) {
        ini.WriteBool(QStringLiteral("BackupSetup"), QStringLiteral("BackupToArchive"), true);
        ini.WriteString(QStringLiteral("BackupSetup"), QStringLiteral("DirDatabaseArchive"), d + QStringLiteral("/Archive"));
    });
    addQSOs(log, {{"DL1ABC", "DL"}, {"JA1XYZ", "JA"}, {"UA3AAA", "UA"}});
    ASSERT_EQ(startAndTerminate(d), 0);  // the stores stored empty by the first exit are rebuilt
    const QByteArray calls = statisticRow(log, "DupeQSO"), countries = statisticRow(log, "CountryStatistic");
    EXPECT_EQ(storedKeys(calls, 2, "DupeQSO"), (QStringList{"DL1ABC", "JA1XYZ", "UA3AAA"}));
    const QStringList countryKeys = storedKeys(countries, 1, "CountryStatistic");
    EXPECT_EQ(countryKeys.size(), 3) << countryKeys.join(u' ').toStdString();

    const QString restored = dir.path() + QStringLiteral("/restored");
    QString why;
    ASSERT_TRUE(extractOnlyZip(d + QStringLiteral("/Archive"), restored, why)) << why.toStdString();
    EXPECT_EQ(statisticRow(restored + QStringLiteral("/Log/Main.kvr2"), "DupeQSO"), calls);
    EXPECT_EQ(statisticRow(restored + QStringLiteral("/Log/Main.kvr2"), "CountryStatistic"), countries);

    addQSOs(log, {{"SP1AAA", "SP"}});
    writeMainIni(d, [](TZrIniFile& ini) { ini.WriteBool(QStringLiteral("BackupSetup"), QStringLiteral("BackupToArchive"), false); });
    ASSERT_EQ(startAndTerminate(d), 0);
    // Loaded, not rebuilt: SP1AAA is not counted.
    EXPECT_EQ(storedContent(statisticRow(log, "DupeQSO"), 2, "DupeQSO"), storedContent(calls, 2, "DupeQSO"));
    EXPECT_EQ(storedContent(statisticRow(log, "CountryStatistic"), 1, "CountryStatistic"),
              storedContent(countries, 1, "CountryStatistic"));
}

// The first zip backup holds every settings file of INI/ as the data folder
// holds it after that exit (the messages window's Messages.ini included).
TEST(Kavro3Process, FirstZipHoldsEverySettingsFileAsWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QStringLiteral("/data");
    writeMainIni(d, [&](TZrIniFile& ini) {
        ini.WriteBool(QStringLiteral("BackupSetup"), QStringLiteral("BackupToArchive"), true);
        ini.WriteString(QStringLiteral("BackupSetup"), QStringLiteral("DirDatabaseArchive"), d + QStringLiteral("/Archive"));
    });
    ASSERT_EQ(startAndTerminate(d, {QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log")}), 0);
    const QString restored = dir.path() + QStringLiteral("/restored");
    QString why;
    ASSERT_TRUE(extractOnlyZip(d + QStringLiteral("/Archive"), restored, why)) << why.toStdString();
    const QStringList settings = filesUnder(d, QStringLiteral("INI"));
    EXPECT_TRUE(settings.contains(QStringLiteral("INI/Messages.ini"))) << settings.join(u' ').toStdString();
    EXPECT_EQ(filesUnder(restored, QStringLiteral("INI")), settings);
    for (const QString& f : settings)
        EXPECT_EQ(fileBytes(restored + u'/' + f), fileBytes(d + u'/' + f)) << f.toStdString();
}

// "Make ADIF copy before exit" writes every QSO; a shut-down by a signal
// answers "Create ADIF file?" with its default and never waits on a box: a
// failure goes to the debug log.
TEST(Kavro3Process, ExitWritesTheADIFCopyAndASignalNeverWaitsOnABox)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QStringLiteral("/data");
    ASSERT_EQ(startAndTerminate(d, {QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log")}), 0);
    writeMainIni(d, [&](TZrIniFile& ini) {
        ini.WriteBool(QStringLiteral("BackupSetup"), QStringLiteral("BackupToADIF"), true);
        ini.WriteBool(QStringLiteral("BackupSetup"), QStringLiteral("AskADIF"), true);
        ini.WriteString(QStringLiteral("BackupSetup"), QStringLiteral("DirADIFArchive"), d + QStringLiteral("/ADIF"));
    });
    addQSOs(d + QStringLiteral("/Log/Main.kvr2"), {{"DL1ABC", "DL"}, {"JA1XYZ", "JA"}});
    ASSERT_EQ(startAndTerminate(d), 0);
    const QStringList copies = QDir(d + QStringLiteral("/ADIF")).entryList({QStringLiteral("Log_*.adi")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << QDir(d + QStringLiteral("/ADIF")).entryList().join(u' ').toStdString();
    const QByteArray adif = fileBytes(d + QStringLiteral("/ADIF/") + copies[0]);
    EXPECT_EQ(adif.count("<EOR>"), 2) << adif.constData();
    EXPECT_TRUE(adif.contains("<CALL:6>DL1ABC ") && adif.contains("<CALL:6>JA1XYZ ")) << adif.constData();

    // A folder that cannot be made: reported, not asked about.
    QFile plain(d + QStringLiteral("/plain.txt"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    writeMainIni(d, [&](TZrIniFile& ini) {
        ini.WriteString(QStringLiteral("BackupSetup"), QStringLiteral("DirADIFArchive"), d + QStringLiteral("/plain.txt/ADIF"));
    });
    ASSERT_EQ(startAndTerminate(d), 0);
    EXPECT_TRUE(debugLogHas(d, "Backup to ADIF error!: Can not create directory:"));
}

namespace {
// An X server of the test's own; its display name once started.
struct TXvfb {
    QProcess Server;
    QByteArray Display;
    bool Start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        // -displayfd 1: the server picks a free display and writes its number.
        Server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
        if (!Server.waitForStarted(10000))
            return false;
        QByteArray number;
        while (!number.endsWith('\n') && Server.waitForReadyRead(10000))
            number += Server.readAllStandardOutput();
        Display = ":" + number.trimmed();
        return number.endsWith('\n');
    }
    ~TXvfb()
    {
        if (Server.state() != QProcess::NotRunning) {
            Server.terminate();
            Server.waitForFinished(10000);
        }
    }
};

// xdotool on that display; its output, trimmed.
QString xdotool(const QByteArray& display, const QStringList& arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    p.setProcessEnvironment(env);
    p.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")), arguments);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The first visible window whose name matches; empty when none in time.
QString findWindow(const QByteArray& display, const QString& name)
{
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        const QString found = xdotool(display, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name});
        if (!found.isEmpty())
            return found.section(u'\n', 0, 0);
        QThread::msleep(100);
    }
    return QString();
}
}  // namespace

// Kavro3 on a real X server, the import window opened from the menu with
// the keyboard, then SIGTERM: the program ends the ordinary way within the
// usual bound, whether the display stays or goes right after the signal
// (as at a logout). It spun at full load before: the shut-down ran inside
// the import window's loop, whose caller then waited on the spot reader
// in event loops that could no longer run.
TEST(Kavro3Process, ASignalWithTheImportWindowOpenEndsTheProgramDisplayOrNot)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "scripts/setup.sh installs xdotool";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QStringLiteral("/data");
    const QString runtime = privateRuntimeFolder(dir.path());
    ASSERT_FALSE(runtime.isEmpty());
    ASSERT_TRUE(makeDataFolderWithLog(d, runtime));
    for (const bool displayGoes : {false, true}) {
        SCOPED_TRACE(displayGoes ? "the display goes after the signal" : "the display stays");
        TXvfb x;
        ASSERT_TRUE(x.Start()) << "scripts/setup.sh installs xvfb";
        QFile::remove(d + QStringLiteral("/Debug/DebugLog.log"));
        QProcess kavro;
        startKavro3(kavro, x.Display, runtime, {QStringLiteral("-D=") + d, QStringLiteral("-Debug=1")});
        ASSERT_TRUE(kavro.waitForStarted(10000));
        auto stop = qScopeGuard([&] {
            if (kavro.state() != QProcess::NotRunning) {
                kavro.kill();
                kavro.waitForFinished(10000);
            }
        });
        ASSERT_TRUE(waitFor(kavro, [&] { return debugLogHas(d, "Step State2"); }, 60000));
        const QString main = findWindow(x.Display, QStringLiteral("^Kavro3 \\(build"));
        ASSERT_FALSE(main.isEmpty());
        // File > Import > ADIF format: the eighth item of the File menu,
        // every item above it enabled on a fresh log.
        // No window manager: the keyboard focus is set by hand.
        QThread::msleep(1000);
        xdotool(x.Display, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), main});
        xdotool(x.Display, {QStringLiteral("key"), QStringLiteral("--window"), main, QStringLiteral("alt+f")});
        QThread::msleep(500);
        xdotool(x.Display, {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("Down"),
                            QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                            QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right"),
                            QStringLiteral("Return")});
        ASSERT_FALSE(findWindow(x.Display, QStringLiteral("^Import$")).isEmpty()) << "the import window did not open";

        ::kill(pid_t(kavro.processId()), SIGTERM);
        if (displayGoes) {
            QThread::msleep(300);
            x.Server.terminate();
        }
        ASSERT_TRUE(kavro.waitForFinished(60000)) << "still running a minute after the signal";
        EXPECT_EQ(kavro.exitStatus(), QProcess::NormalExit);
        if (!displayGoes) {
            EXPECT_EQ(kavro.exitCode(), 0);
            EXPECT_TRUE(debugLogHas(d, "DebugLog close"));
        } else {
            // Qt itself ends with 1 when it meets the lost connection first.
            EXPECT_TRUE(kavro.exitCode() == 0 || kavro.exitCode() == 1) << kavro.exitCode();
        }
    }
}

// The very first start opens the general setup (after its "First run!"
// note); a signal while it is up still ends the program.
TEST(Kavro3Process, FirstStartOpensTheGeneralSetup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QStringLiteral("/data");
    TKavro3Run run({QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log"), QStringLiteral("-D=") + d, QStringLiteral("-Debug=1")});
    ASSERT_TRUE(run.Process.waitForStarted(10000));
    EXPECT_TRUE(waitFor(run.Process, [&] { return debugLogHas(d, "First run: general setup"); }, 60000));
    EXPECT_EQ(run.Terminate(), 0);
    // The outside-program mode map of the new data folder comes from the
    // shipped tables: FT4 is MFSK with the submode FT4.
    TZrConnection user;
    user.Open(d + QStringLiteral("/DATA/UserDataBase.mdb"));
    EXPECT_EQ(user.ExecuteScalar(QStringLiteral("SELECT LogMode || '/' || LogSubMode FROM ExtProgModesToLogModes WHERE ExtProgMode = 'FT4'"))
                  .toString(),
              QStringLiteral("MFSK/FT4"));
    EXPECT_EQ(user.ExecuteScalar(QStringLiteral("SELECT Mode FROM SubModes WHERE SubMode = 'FT4'")).toString(), QStringLiteral("MFSK"));
}

namespace {
// Every file under a folder with its bytes, by path below it.
std::map<QString, QByteArray> folderContent(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : filesUnder(folder, QString()))
        files[name] = fileBytes(folder + u'/' + name);
    return files;
}
}  // namespace

// A damaged log: the start-up reports it (or first asks whether to restore
// the automatic backup) and then asks for another database, as it does for
// a database that is gone; each a box with a loop of its own before the
// main loop runs. A SIGTERM while one is up (a logout, a service stop) ends
// the program within seconds as Cancel would: the damaged file and its
// backup as they were, and nothing written but the kept copy, the debug log
// and what every start writes whole (the main settings, the favourite-spot
// template). It waited for an answer before.
TEST(Kavro3Process, ASignalDuringAStartUpQuestionEndsTheProgramAsCancelWould)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + QStringLiteral("/data");
    const QString runtime = privateRuntimeFolder(dir.path());
    ASSERT_FALSE(runtime.isEmpty());
    ASSERT_EQ(startAndTerminate(d, {QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log")}), 0);
    const QString log = d + QStringLiteral("/Log/Main.kvr2");
    const QByteArray good = fileBytes(log);
    const QByteArray damaged = good.left(good.size() / 2);
    ASSERT_GT(good.size(), 0);
    const struct {
        const char* Name;
        const char* Box;  // the caption of the box the signal meets
        bool Backup;      // an automatic backup beside the damaged log
        bool Gone;        // no log database at all
    } cases[] = {{"the report of the damaged log", "^Error oprn log database!$", false, false},
                 {"the question to restore the backup", "^Error oprn log database!$", true, false},
                 {"the question for another database", "^Create or select database\\.$", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* suffix : {"", "_bad", "_bkp"})
            QFile::remove(log + QLatin1String(suffix));
        if (!c.Gone) {
            ASSERT_TRUE(WriteTestFile(log, damaged));
        }
        if (c.Backup) {
            ASSERT_TRUE(WriteTestFile(log + QStringLiteral("_bkp"), good));
        }
        QFile::remove(d + QStringLiteral("/Debug/DebugLog.log"));
        const std::map<QString, QByteArray> before = folderContent(d);

        TXvfb x;
        ASSERT_TRUE(x.Start()) << "scripts/setup.sh installs xvfb";
        QProcess kavro;
        startKavro3(kavro, x.Display, runtime, {QStringLiteral("-D=") + d, QStringLiteral("-Debug=1")});
        ASSERT_TRUE(kavro.waitForStarted(10000));
        auto stop = qScopeGuard([&] {
            if (kavro.state() != QProcess::NotRunning) {
                kavro.kill();
                kavro.waitForFinished(10000);
            }
        });
        ASSERT_FALSE(findWindow(x.Display, QString::fromLatin1(c.Box)).isEmpty()) << "the box did not come up";
        ::kill(pid_t(kavro.processId()), SIGTERM);
        ASSERT_TRUE(kavro.waitForFinished(10000)) << "still running 10 s after the signal";
        EXPECT_EQ(kavro.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kavro.exitCode(), 1);  // "Can not open log database!", as after Cancel
        EXPECT_TRUE(debugLogHas(d, "Can not open log database!"));

        std::map<QString, QByteArray> after = folderContent(d);
        if (!c.Gone) {
            EXPECT_TRUE(after[QStringLiteral("Log/Main.kvr2")] == damaged);
            EXPECT_TRUE(after[QStringLiteral("Log/Main.kvr2_bad")] == damaged);
        }
        std::map<QString, QByteArray> kept = before;
        for (const char* written : {"Log/Main.kvr2_bad", "Debug/DebugLog.log", "INI/kavro.ini", "DATA/TemplateFavoriteSpots.zr"}) {
            after.erase(QString::fromLatin1(written));
            kept.erase(QString::fromLatin1(written));
        }
        QStringList changed;
        for (const auto& [name, bytes] : after) {
            if (!kept.count(name) || kept.at(name) != bytes)
                changed << name;
        }
        for (const auto& [name, bytes] : kept) {
            if (!after.count(name))
                changed << name + QStringLiteral(" (gone)");
        }
        EXPECT_TRUE(changed.isEmpty()) << changed.join(u' ').toStdString();
        const TZrIniFile ini(d + QStringLiteral("/INI/kavro.ini"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("MainSetup"), QStringLiteral("DataBaseName"), QString()), QStringLiteral("Main.kvr2"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("MainSetup"), QStringLiteral("ActiveTableName"), QString()), QStringLiteral("Log"));
    }
}

// Windows open when the program ends stay open until the view closes them
// in its order (saving their state), so the view reopens them next time and
// the Log window keeps its columns.
TEST(Kavro3Process, WindowsOpenAtTheEndAreClosedByTheViewAndKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path();
    ASSERT_EQ(startAndTerminate(d, {QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log")}), 0);
    const QString view = d + QStringLiteral("/INI/kavro_view.ini");
    {
        TZrIniFile ini(view);
        for (const char* item : {"GridMenu_Checked", "QSOEntryMenu_Checked"})
            ini.WriteBool(QStringLiteral("MainForm"), QString::fromLatin1(item), true);
        ini.SaveAnyWay();
    }
    ASSERT_EQ(startAndTerminate(d), 0);
    EXPECT_TRUE(debugLogHas(d, "Step Close Grid"));
    EXPECT_TRUE(debugLogHas(d, "Step Close QSOEntry"));
    const TZrIniFile ini(view);
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("MainForm"), QStringLiteral("GridMenu_Checked"), false));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("MainForm"), QStringLiteral("QSOEntryMenu_Checked"), false));
    EXPECT_EQ(ini.ReadString(QStringLiteral("GridLog"), QStringLiteral("Column0_FieldName"), QString()), QStringLiteral("DateQSO"));
}

// The log network's receiver runs in the started program (Network/
// GetMessages): a new QSO another station of the network sends to its port
// is stored in the open log.
TEST(Kavro3Process, LogNetworkReceiverStoresAQSOSentToItsPort)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path();
    ASSERT_EQ(startAndTerminate(d, {QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log")}), 0);
    const uint16_t port = 3700;  // the default Network/GetPort
    {
        TZrIniFile ini(d + QStringLiteral("/INI/kavro.ini"));
        ini.WriteBool(QStringLiteral("Network"), QStringLiteral("GetMessages"), true);
        ini.SaveAnyWay();
    }
    // The first run's lines would pass the wait before the receiver is bound.
    QFile::remove(d + QStringLiteral("/Debug/DebugLog.log"));
    TKavro3Run run({QStringLiteral("-D=") + d, QStringLiteral("-Debug=1")});
    ASSERT_TRUE(waitFor(run.Process, [&] { return debugLogHas(d, "Step State2"); }, 60000));
    const QByteArray datagram = BuildLogNetDatagram(
        0, lnmNewQSO, "<CALL:6>DL1ABC<QSO_DATE:8>20240102<TIME_ON:4>1234<BAND:3>20M<MODE:2>CW<RST_SENT:3>599<EOR>");
    QUdpSocket socket;
    // The receiver binds on its own thread, which a loaded machine may start
    // after the program is ready: sent again each second until stored (a
    // repeat within a minute is dropped, so one QSO is stored however often).
    const QString log = d + QStringLiteral("/Log/Main.kvr2");
    QElapsedTimer sent;
    EXPECT_TRUE(waitFor(
        run.Process,
        [&] {
            if (qsoCount(log) >= 1)
                return true;
            if (!sent.isValid() || sent.elapsed() >= 1000) {
                EXPECT_EQ(socket.writeDatagram(datagram, QHostAddress::LocalHost, port), datagram.size());
                sent.start();
            }
            return false;
        },
        30000))
        << "the QSO was not stored";
    QThread::msleep(1500);  // a late repeat would show here
    EXPECT_EQ(qsoCount(log), 1);
    EXPECT_EQ(run.Terminate(), 0);
    TZrConnection c;
    c.Open(log);
    EXPECT_EQ(c.ExecuteScalar(QStringLiteral("SELECT Call FROM Log WHERE RSTS = '599'")).toString(), QStringLiteral("DL1ABC"));
}

namespace {
// What the process's descriptors are open on.
QStringList openFiles(int64_t pid)
{
    QStringList files;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        files << QFile::symLinkTarget(fds + u'/' + fd);
    return files;
}
}  // namespace

// Kavro3 starts its CW keying server Brantor beside it at start-up and hands
// it the CW port of the radio; Brantor ends with the shut-down.
TEST(Kavro3Process, BrantorRunsWithTheProgramAndHoldsTheCWPort)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path();
    ASSERT_EQ(startAndTerminate(d, {QStringLiteral("-Base=Main.kvr2"), QStringLiteral("Log")}), 0);
    // A pseudo-terminal stands for the serial port; PTT and CW share it.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_TRUE(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    const QString port = QString::fromLocal8Bit(::ptsname(master));
    {
        QDir().mkpath(d + QStringLiteral("/INI/CAT"));
        TZrIniFile cat(d + QStringLiteral("/INI/CAT/NoRadio1.ini"));
        cat.WriteString(QStringLiteral("CWPTTSetup"), QStringLiteral("PortType"), QStringLiteral("COM"));
        cat.WriteString(QStringLiteral("CWPTTSetup"), QStringLiteral("Port"), port);
        cat.WriteString(QStringLiteral("CWPTTSetup"), QStringLiteral("CW"), QStringLiteral("RTS"));
        cat.WriteString(QStringLiteral("CWPTTSetup"), QStringLiteral("PTT"), QStringLiteral("DTR"));
        cat.SaveAnyWay();
    }
    const QString brantor = QFileInfo(QStringLiteral(KAVRO3_PROGRAM)).absolutePath() + QStringLiteral("/Brantor");
    int64_t pid = 0;
    {
        TKavro3Run run({QStringLiteral("-D=") + d, QStringLiteral("-Debug=1")});
        ASSERT_TRUE(waitFor(run.Process, [&] { return debugLogHas(d, "Step State2"); }, 60000));
        ASSERT_TRUE(waitFor(run.Process, [&] { return (pid = GetProcessIdByExeName(brantor, true)) > 0; }, 10000))
            << "Brantor is not running";
        EXPECT_TRUE(waitFor(run.Process, [&] { return openFiles(pid).contains(port); }, 10000))
            << "Brantor does not hold " << port.toStdString() << ": " << openFiles(pid).join(u' ').toStdString();
        EXPECT_EQ(run.Terminate(), 0);
    }
    ::close(master);
    QDeadlineTimer gone(10000);
    while (ProcessAlive(pid) && !gone.hasExpired())
        QThread::msleep(20);  // a poll of another process's end; no signal reaches us
    EXPECT_FALSE(ProcessAlive(pid)) << "Brantor outlived the program";
}
