#include "restore/BackupArchive.h"
#include "restore/MainForm.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

namespace {
// Writes a zip with the given entries (name, bytes) in this order.
void MakeZip(const QString& path, const std::vector<std::pair<std::string, QByteArray>>& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        // libzip copies the data at close; keep the buffers alive until then.
        auto* copy = new QByteArray(bytes);
        zip_source_t* src = zip_source_buffer(z, copy->constData(), static_cast<zip_uint64_t>(copy->size()), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << name;
        static std::vector<std::unique_ptr<QByteArray>> keep;
        keep.emplace_back(copy);
    }
    ASSERT_EQ(zip_close(z), 0);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
}

TEST(PathInfo, OneAndTwoLinesWithEveryLineBreak)
{
    struct Case {
        QByteArray bytes;
        const char* work;
        const char* log;
    };
    const Case cases[] = {
        {"WorkDir=/home/op/Kavro/", "/home/op/Kavro/", ""},
        {"WorkDir=/home/op/Kavro/\r\n", "/home/op/Kavro/", ""},
        {"WorkDir=/d/\r\nLog=/logs/", "/d/", "/logs/"},
        {"WorkDir=/d/\nLog=/logs/\n", "/d/", "/logs/"},
        {"WorkDir=/d/\rLog=/logs/", "/d/", "/logs/"},
        {"WorkDir=C:\\Kavro\\\r\nLog=D:\\Logs\\", "C:\\Kavro\\", "D:\\Logs\\"},
    };
    for (const Case& c : cases) {
        TPathInfo p = ParsePathInfo(c.bytes);
        EXPECT_TRUE(p.Found);
        EXPECT_EQ(p.WorkDir, QString::fromLatin1(c.work)) << c.bytes.constData();
        EXPECT_EQ(p.LogDir, QString::fromLatin1(c.log)) << c.bytes.constData();
    }
}

TEST(BackupArchive, RefusesEntriesThatLeaveTheFolder)
{
    QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("b.zip"));
    MakeZip(zipPath, {{"../x", "evil"}, {"/etc/kavro-test", "evil"}, {"a/../../y", "evil"}, {"INI\\kavro.ini", "ok"}});
    TBackupArchive a;
    ASSERT_TRUE(a.Open(zipPath));
    const QString target = dir.filePath(QStringLiteral("restore"));
    QString error;
    for (const char* bad : {"../x", "/etc/kavro-test", "a/../../y"}) {
        EXPECT_FALSE(a.Extract(QString::fromLatin1(bad), target, error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x"))));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/etc/kavro-test")));
    // A backslash separates folders.
    EXPECT_TRUE(a.Extract(QStringLiteral("INI\\kavro.ini"), target, error)) << error.toStdString();
    EXPECT_EQ(ReadFile(target + QStringLiteral("/INI/kavro.ini")), QByteArray("ok"));
}

class DunmereTest : public ::testing::Test {
protected:
    void SetUp() override { ClearRecordedMessages(); }
    QTemporaryDir FDir;
};

TEST_F(DunmereTest, RestoresTickedEntriesOnlyByteIdentical)
{
    const QString data = FDir.filePath(QStringLiteral("data")) + QLatin1Char('/');
    QByteArray big(300000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) & 0xFF);
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    MakeZip(zipPath, {{"Log/main.kvr2", big},
                      {"PathInfo.ini", ("WorkDir=" + data).toUtf8()},
                      {"INI/kavro.ini", "[MainSetup]\r\n"},
                      {"DATA/DataBase.mdb", "db"}});
    TMainForm form;
    form.FileNameEdit->setText(zipPath);
    ASSERT_EQ(form.RowCount(), 3);
    EXPECT_EQ(form.RowName(0), QStringLiteral("Log/main.kvr2"));
    EXPECT_EQ(form.RowName(1), QStringLiteral("INI/kavro.ini"));
    EXPECT_EQ(form.WorkDir, data);
    EXPECT_TRUE(form.LogDir.isEmpty());
    EXPECT_EQ(form.RestorePathEdit->text(), data);  // one line: the working folder
    EXPECT_TRUE(form.RestoreButton->isEnabled());
    EXPECT_TRUE(RecordedMessages().empty());

    form.SetTicked(1, false);
    EXPECT_TRUE(form.RestoreTicked());
    EXPECT_EQ(ReadFile(data + QStringLiteral("Log/main.kvr2")), big);
    EXPECT_EQ(ReadFile(data + QStringLiteral("DATA/DataBase.mdb")), QByteArray("db"));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("INI/kavro.ini")));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Archiv successfully restored")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Successfully!"));
}

TEST_F(DunmereTest, LogFolderLineSetsTheRestoreFolder)
{
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    MakeZip(zipPath, {{"PathInfo.ini", "WorkDir=/data/\r\nLog=/logs/"}, {"main.kvr2", "x"}});
    TMainForm form;
    form.FileNameEdit->setText(zipPath);
    EXPECT_EQ(form.LogDir, QStringLiteral("/logs/"));
    EXPECT_EQ(form.RestorePathEdit->text(), QStringLiteral("/logs/"));
}

TEST_F(DunmereTest, NoPathInfoDisablesRestore)
{
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    MakeZip(zipPath, {{"a.txt", "a"}, {"b.txt", "b"}});
    TMainForm form;
    form.FileNameEdit->setText(zipPath);
    EXPECT_EQ(form.RowCount(), 2);
    EXPECT_TRUE(form.RestorePathEdit->text().isEmpty());
    EXPECT_FALSE(form.RestoreButton->isEnabled());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(
        QStringLiteral("PathInfo not found in archiv!\r\nCan not auto-restore backup!")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error!"));
    EXPECT_EQ(RecordedMessages()[0].Flags & MB_ICONMASK, MB_ICONERROR);
}

TEST_F(DunmereTest, MissingFileEmptiesListAndKeepsButton)
{
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    MakeZip(zipPath, {{"PathInfo.ini", "WorkDir=/data/"}, {"a.txt", "a"}});
    TMainForm form;
    form.FileNameEdit->setText(zipPath);
    ASSERT_TRUE(form.RestoreButton->isEnabled());
    form.FileNameEdit->setText(FDir.filePath(QStringLiteral("nothing.zip")));
    EXPECT_EQ(form.RowCount(), 0);
    EXPECT_TRUE(form.RestorePathEdit->text().isEmpty());
    EXPECT_TRUE(form.RestoreButton->isEnabled());
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(DunmereTest, CorruptArchiveAndRefusedEntryAreReported)
{
    const QString bad = FDir.filePath(QStringLiteral("bad.zip"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 this is not a zip file");
    f.close();
    TMainForm form;
    form.FileNameEdit->setText(bad);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Error open archiv:\r\n") + bad));

    ClearRecordedMessages();
    const QString data = FDir.filePath(QStringLiteral("data"));
    const QString zipPath = FDir.filePath(QStringLiteral("evil.zip"));
    MakeZip(zipPath, {{"PathInfo.ini", ("WorkDir=" + data).toUtf8()}, {"ok.txt", "1"}, {"../escape.txt", "2"}, {"later.txt", "3"}});
    form.FileNameEdit->setText(zipPath);
    EXPECT_FALSE(form.RestoreTicked());
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/ok.txt")));  // entries before the failure stay
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("escape.txt"))));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/later.txt")));  // the walk stops
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Error restore file:\r\n../escape.txt")));
}

TEST_F(DunmereTest, UntickedEverythingRestoresNothingAndSucceeds)
{
    const QString data = FDir.filePath(QStringLiteral("data"));
    const QString zipPath = FDir.filePath(QStringLiteral("backup.zip"));
    MakeZip(zipPath, {{"PathInfo.ini", ("WorkDir=" + data).toUtf8()}, {"a.txt", "a"}});
    TMainForm form;
    form.FileNameEdit->setText(zipPath);
    form.SetTicked(0, false);
    EXPECT_TRUE(form.RestoreTicked());
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/a.txt")));
}

TEST_F(DunmereTest, WindowShowsItsCaptions)
{
    TMainForm form;
    form.OnChooseFile = [](const QString&) { return QString(); };
    form.show();
    QImage shot = form.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kavro: Restore backup"));
    EXPECT_EQ(form.RestoreButton->text(), QStringLiteral("Restore"));
    EXPECT_EQ(form.ExitButton->text(), QStringLiteral("Exit"));
    EXPECT_FALSE(form.RestoreButton->isEnabled());
}
