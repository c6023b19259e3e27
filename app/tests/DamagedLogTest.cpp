// A damaged log database without an automatic backup, met by the real main
// window at its start: the operator is told what happened and what was
// kept, and is asked for another database or a new one; the damaged file is
// left as it is and a copy of it kept beside it.
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "log/LogDataModule.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/tests/support/TestSupport.h"
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <ostream>

namespace {
// A file that can't be opened gives "<missing>" and not an empty array. The "empty" kind damages
// the log to zero bytes, so without the marker a copy that was never made would compare equal to
// it.
QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One kind of damage: Make gets the bytes of a good log and returns those written in its place.
// Name ends up in the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct TDamage {
    const char* Name;
    std::function<QByteArray(const QByteArray& good)> Make;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TDamage; otherwise a failure prints the parameter as raw bytes.
void PrintTo(const TDamage& damage, std::ostream* os) { *os << damage.Name; }

// Each test starts the main window twice in the same folder: SetUp runs it once to make a real log
// and damages that, then the test body builds Form on top of the damaged file.
class DamagedLogFixture : public ::testing::TestWithParam<TDamage> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        MainFormHooks() = TMainFormHooks();
        MainFormHooks().Terminate = [this] { ++Terminations; };
        Log = FDir.path() + QStringLiteral("/data/Log/Main.kvr2");
        // A log that a first start made, with its QSOs, then damaged.
        {
            // The block ends this window's life before the log file is read and overwritten below,
            // so the damage isn't done under an open database.
            TMainForm first(MainFormTestOptions(FDir.path()));
            ASSERT_FALSE(first.Terminated());
            ASSERT_TRUE(first.LogDataModule->LogBase.FActive);
        }
        // With a backup beside the log the start would not be the case tested here. The result is
        // ignored because there may be nothing to remove.
        QFile::remove(Log + QStringLiteral("_bkp"));
        ASSERT_TRUE(WriteTestFile(Log, GetParam().Make(readAll(Log))));
        Damaged = readAll(Log);
        // The first start may have recorded messages too; dropping them lets the tests count from
        // msgs[0].
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // The window goes first, while the Terminate hook, which captures this fixture, and the
        // folder still exist.
        Form.reset();
        MainFormHooks() = TMainFormHooks();
        // The program state outlives the fixture, so it is brought back to psWorking for the next
        // test.
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }

    QTemporaryDir FDir;
    QString Log;
    QByteArray Damaged;
    int Terminations = 0;
    std::unique_ptr<TMainForm> Form;
};
}  // namespace

TEST_P(DamagedLogFixture, TheOperatorIsToldWhatWasKeptAndChoosesAnotherDatabase)
{
    // OK to the report, then Cancel to "Create or select database.".
    QueueMsgAnswer(IDOK);
    // Both answers must be queued before the window is built, since the questions come up inside
    // its constructor. They are used in the order queued.
    QueueMsgAnswer(IDCANCEL);
    Form = std::make_unique<TMainForm>(MainFormTestOptions(FDir.path()));
    const std::vector<TRecordedMsg> msgs = RecordedMessages();
    ASSERT_GE(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].Caption, QStringLiteral("Error oprn log database!"));
    EXPECT_TRUE(msgs[0].Text.contains(Log + QStringLiteral("\r\nis damaged"))) << msgs[0].Text.toStdString();
    EXPECT_TRUE(msgs[0].Text.contains(QStringLiteral("The file was left as it is; a copy of it was kept in\r\n") + Log +
                                      QStringLiteral("_bad")))
        << msgs[0].Text.toStdString();
    EXPECT_TRUE(msgs[0].Text.contains(QStringLiteral("no automatic backup"))) << msgs[0].Text.toStdString();
    EXPECT_EQ(msgs[1].Caption, QStringLiteral("Create or select database."));
    EXPECT_TRUE(msgs[2].Text.endsWith(QStringLiteral("Can not open log database!"))) << msgs[2].Text.toStdString();
    EXPECT_TRUE(Form->Terminated());
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(readAll(Log), Damaged);
    EXPECT_EQ(readAll(Log + QStringLiteral("_bad")), Damaged);
}

// Choosing a new database file there: the program runs on with it.
TEST_P(DamagedLogFixture, ANewDatabaseChosenAfterTheReportOpens)
{
    const QString fresh = FDir.path() + QStringLiteral("/data/Log/Fresh.kvr2");
    QueueMsgAnswer(IDOK);
    QueueMsgAnswer(IDOK);
    WhenModalDialog<QFileDialog>([&](QFileDialog& d) {
        d.selectFile(fresh);
        // QFileDialog makes accept() protected while QDialog has it public; the call is virtual,
        // so the file dialog's own version still runs.
        static_cast<QDialog&>(d).accept();
    });
    Form = std::make_unique<TMainForm>(MainFormTestOptions(FDir.path()));
    EXPECT_FALSE(Form->Terminated());
    EXPECT_EQ(Terminations, 0);
    EXPECT_TRUE(Form->LogDataModule->LogBase.FActive);
    EXPECT_EQ(QFileInfo(Form->LogDataModule->LogBase.FileName()).fileName(), QStringLiteral("Fresh.kvr2"));
    EXPECT_EQ(readAll(Log), Damaged);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedLogFixture,
    ::testing::Values(TDamage{"truncated", [](const QByteArray& good) { return good.left(good.size() / 2); }},
                      TDamage{"overwrittenPages",
                              [](const QByteArray& good) {
                                  QByteArray b = good;
                                  // Keeps the first 100 bytes and overwrites the next 12188, up to
                                  // offset 12288 (3 * 4096), so the start of the file still looks
                                  // right.
                                  b.replace(100, 3 * 4096 - 100, QByteArray(3 * 4096 - 100, '\x5a'));
                                  return b;
                              }},
                      TDamage{"zeroedHeader",
                              [](const QByteArray& good) {
                                  QByteArray b = good;
                                  // The opposite case: only the first 100 bytes are lost, and size
                                  // and remaining content stay as they were.
                                  b.replace(0, 100, QByteArray(100, '\0'));
                                  return b;
                              }},
                      TDamage{"empty", [](const QByteArray&) { return QByteArray(); }},
                      TDamage{"text", [](const QByteArray&) { return QByteArray("This is my log, see the paper book.\n"); }}),
    [](const ::testing::TestParamInfo<TDamage>& info) { return std::string(info.param.Name); });
