// An import killed mid-way (power cut, kill -9) leaves the log as it was:
// the test runs its own program as the importing process and kills it once
// records are going in.
#include "exchange/imports/ImportRecord.h"
#include "exchange/imports/ImportRun.h"
#include "ImportTestSupport.h"
#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>

// Two tests in one executable play the two sides, told apart by environment variables: Child skips
// itself unless KAVRO_IMPORT_CHILD_LOG names a log. The other test stores three QSOs, writes a big
// ADIF file and starts the executable again, filtered to Child. The child reports back through the
// words IMPORTING and DONE on its standard output, so both sides must spell them alike. After the
// kill the parent compares row count, file integrity and index definitions.
TEST(ImportKill, Child)
{
    const QString log = qEnvironmentVariable("KAVRO_IMPORT_CHILD_LOG");
    if (log.isEmpty())
        GTEST_SKIP() << "the importing process of ImportKillRun";
    InitBuiltInLogFields();
    LoadShippedBandModeTables();
    const QString folder = qEnvironmentVariable("KAVRO_IMPORT_CHILD_FOLDER");
    StationHooks().DataFolder = [folder] { return folder; };
    auto module = TWorkedLog::NewModule();
    module->LogBase.OpenDataBase(log);
    module->SetLogName(QStringLiteral("Main"));
    TImportWindowState state;
    int counted = 0;
    state.Refresh = [&](int) {
        if (++counted == 200) {
            std::printf("IMPORTING\n");
            // Output to a pipe is buffered: unflushed, the word could reach the parent only when
            // the child ends.
            std::fflush(stdout);
        }
    };
    ImportFromADIF(*module, qEnvironmentVariable("KAVRO_IMPORT_CHILD_FILE"), state);
    std::printf("DONE\n");
    std::fflush(stdout);
}

namespace {

struct ImportKillRun : TImportTestLog {};

}  // namespace

TEST_F(ImportKillRun, KilledMidImportLeavesTheLogAsBefore)
{
    for (const char* call : {"DL1AA", "DL1AB", "DL1AC"})
        Log->Qso(call, "DL", "20M", "CW", WorkedDay(2024, 3, 5));
    QByteArray adi = "<ADIF_VER:5>3.1.4<EOH>\r\n";
    // Enough records that the kill lands before the import ends. Each call differs, and its tag
    // carries its length: 42 gives <CALL:3>K42.
    for (int i = 0; i < 200000; ++i) {
        const QByteArray call = "K" + QByteArray::number(i);
        adi += "<CALL:" + QByteArray::number(call.size()) + ">" + call +
               "<QSO_DATE:8>20240306<TIME_ON:4>1200<BAND:3>40M<MODE:3>SSB<EOR>\r\n";
    }
    const QString file = WriteImportFile("big.adi", adi);
    // Every index comes through the kill as it was.
    auto indexes = [](TZrConnection& c) {
        // SQLite's automatic indexes have a null sql, so their joined text is null and
        // group_concat leaves them out.
        return c.ExecuteScalar("SELECT group_concat(name || ' ' || sql, ';') FROM "
                               "(SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name)")
            .toString();
    };
    const QString indexesBefore = indexes(Log->C());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVRO_IMPORT_CHILD_LOG", Log->Path);
    env.insert("KAVRO_IMPORT_CHILD_FILE", file);
    env.insert("KAVRO_IMPORT_CHILD_FOLDER", Log->Dir.path() + "/");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ImportKill.Child"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    // Output may come in pieces, so it is gathered; 30 seconds of silence or the child's exit ends
    // the wait.
    while (!out.contains("IMPORTING") && !out.contains("DONE") && child.state() == QProcess::Running)
        if (child.waitForReadyRead(30000))
            out += child.readAllStandardOutput();
        else
            break;
    ASSERT_TRUE(out.contains("IMPORTING")) << out.toStdString() << child.readAllStandardError().toStdString();
    // A finished import would leave nothing to interrupt.
    ASSERT_FALSE(out.contains("DONE"));
    child.kill();  // SIGKILL: no clean-up of any kind
    ASSERT_TRUE(child.waitForFinished(10000));

    EXPECT_EQ(Log->Rows("1=1"), 3);
    TZrConnection check;
    check.Open(Log->Path);
    EXPECT_EQ(check.ExecuteScalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(indexes(check), indexesBefore);
}
