/*
 * These tests run the one store behind SecretStore() through its cycle: Open on a folder, Encode
 * and Decode values, Flush, Close. What lands in the ini file is a reference with the prefix
 * "keyring:", while the secret itself goes to a keyring backend or to a JSON file in the folder.
 * The fixture installs the coders before a test and closes the store after it, because the store
 * outlives a single test. A "new run" is played by Close and Open on the same folder, which leaves
 * only what Flush wrote.
 */
#include "Utils/settings/SecretStore.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A keyring in memory that can be switched off, counting its calls.
class TSecretTestKeyring : public TSecretBackend {
public:
    // The map and the switch belong to the test, not to this object: the store takes ownership of
    // the backend, and the test must still see and change both afterwards.
    explicit TSecretTestKeyring(QMap<QString, QString>* kept, bool* up) : FKept(kept), FUp(up) {}
    bool Load(QMap<QString, QString>& values, QString& error) override
    {
        if (!*FUp) {
            error = QStringLiteral("no keyring");
            return false;
        }
        values = *FKept;
        return true;
    }
    bool Save(const QMap<QString, QString>& values, QString& error) override
    {
        // A failed save leaves the kept map as it was, so a test can tell a refused write from an
        // empty one.
        if (!*FUp) {
            error = QStringLiteral("no keyring");
            return false;
        }
        *FKept = values;
        return true;
    }

private:
    QMap<QString, QString>* FKept;
    bool* FUp;
};

// Permission bits of the path itself. lstat does not follow a link, and a missing path gives 0,
// which matches none of the expected modes.
mode_t SecretTestMode(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask drops the file type bits; a regular file with st_mode 0100600 gives 0600.
    return st.st_mode & 0777;
}

// A file that can't be opened reads as an empty array, the same as an empty file.
QByteArray SecretTestBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override { InstallSecretStoreCoders(); }
    void TearDown() override
    {
        // Close comes first so the next test can Open its own folder; the store would otherwise
        // carry this test's values on.
        SecretStore().Close();
        UninstallSecretStoreCoders();
    }
    QTemporaryDir Dir;
};

}  // namespace

TEST_F(SecretStoreTest, WithoutKeyringValuesGoToAPrivateFileOfThisUserOnly)
{
    // A null backend means there is no keyring at all, and Open still succeeds because the file
    // takes its place.
    ASSERT_TRUE(SecretStore().Open(Dir.path(), nullptr));
    EXPECT_FALSE(SecretStore().KeyringAvailable());
    TZrIniFile ini(Dir.filePath(QStringLiteral("kavro.ini")));
    WriteProtectedIniString(ini, QStringLiteral("LoTW"), QStringLiteral("Password"), QStringLiteral("s3cr3t-LoTW"));
    // ReadString bypasses the decoder and shows the text as stored, which must be a reference
    // without any part of the password.
    const QString stored = ini.ReadString(QStringLiteral("LoTW"), QStringLiteral("Password"), QString());
    EXPECT_TRUE(IsProtectedIniValue(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cr3t")));
    EXPECT_EQ(ReadProtectedIniString(ini, QStringLiteral("LoTW"), QStringLiteral("Password")), QStringLiteral("s3cr3t-LoTW"));

    QString error;
    // The modes and contents below are checked after Flush, as that is the step that has to bring
    // the values to disk.
    ASSERT_TRUE(SecretStore().Flush(error)) << error.toStdString();
    const QString file = SecretsFilePath(Dir.path());
    EXPECT_EQ(SecretTestMode(file), 0600u);
    EXPECT_EQ(SecretTestMode(Dir.filePath(QStringLiteral("Private"))), 0700u);
    EXPECT_TRUE(SecretTestBytes(file).contains("s3cr3t-LoTW"));
    // The ini is saved before its bytes are searched, so the check covers the file on disk and not
    // just the values in memory.
    ini.SaveAnyWay();
    EXPECT_FALSE(SecretTestBytes(ini.FileName()).contains("s3cr3t"));

    // Read back in a new run.
    SecretStore().Close();
    // The reference saved in the ini must now resolve from the secrets file, since Close ended the
    // run that encoded it.
    ASSERT_TRUE(SecretStore().Open(Dir.path(), nullptr));
    TZrIniFile again(ini.FileName());
    EXPECT_EQ(ReadProtectedIniString(again, QStringLiteral("LoTW"), QStringLiteral("Password")), QStringLiteral("s3cr3t-LoTW"));
}

TEST_F(SecretStoreTest, LooseModesAreTightenedAndForeignPathsRefused)
{
    QDir(Dir.path()).mkpath(QStringLiteral("Private"));
    const QString folder = Dir.filePath(QStringLiteral("Private"));
    // The modes are set explicitly because the ones given at creation depend on the umask of the
    // process.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_TRUE(WriteTestFile(SecretsFilePath(Dir.path()), R"({"a1":"old"})"));
    ASSERT_EQ(::chmod(QFile::encodeName(SecretsFilePath(Dir.path())).constData(), 0644), 0);
    ASSERT_TRUE(SecretStore().Open(Dir.path(), nullptr));
    // The part after the prefix is the key in the JSON object: "keyring:a1" looks up "a1" and
    // gives "old". Open alone must have tightened both modes, as nothing was flushed.
    EXPECT_EQ(SecretStore().Decode(QStringLiteral("keyring:a1")), QStringLiteral("old"));
    EXPECT_EQ(SecretTestMode(folder), 0700u);
    EXPECT_EQ(SecretTestMode(SecretsFilePath(Dir.path())), 0600u);
    SecretStore().Close();

    // A link in place of the file is not followed.
    QTemporaryDir other;
    ASSERT_TRUE(WriteTestFile(other.filePath(QStringLiteral("target")), R"({"a1":"planted"})"));
    QFile::remove(SecretsFilePath(Dir.path()));
    ASSERT_TRUE(QFile::link(other.filePath(QStringLiteral("target")), SecretsFilePath(Dir.path())));
    EXPECT_FALSE(SecretStore().Open(Dir.path(), nullptr));
    // After the refused Open the reference resolves to nothing, neither to the linked "planted"
    // nor to the "old" of the earlier run.
    EXPECT_EQ(SecretStore().Decode(QStringLiteral("keyring:a1")), QString());
    QString error;
    // This gives Flush something to write, so its failure shows that the store won't write through
    // the link; the target's bytes are compared below.
    SecretStore().Encode(QStringLiteral("x"), QString());
    EXPECT_FALSE(SecretStore().Flush(error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(SecretTestBytes(other.filePath(QStringLiteral("target"))), QByteArray(R"({"a1":"planted"})"));
}

TEST_F(SecretStoreTest, ReferencesAreReusedPlainValuesReadAndEmptyForgets)
{
    ASSERT_TRUE(SecretStore().Open(Dir.path(), nullptr));
    // A plain value of an older file is its own value.
    EXPECT_EQ(SecretStore().Decode(QStringLiteral("plain-old")), QStringLiteral("plain-old"));
    // The prefix with no key after it is not a reference and comes back unchanged, whereas a
    // well-formed reference with an unknown key gives an empty string.
    EXPECT_EQ(SecretStore().Decode(QStringLiteral("keyring:")), QStringLiteral("keyring:"));
    EXPECT_EQ(SecretStore().Decode(QStringLiteral("keyring:unknown")), QString());

    // The second argument is what the ini held before. A plain text there is no reference to
    // reuse, so a new one is made.
    const QString first = SecretStore().Encode(QStringLiteral("one"), QStringLiteral("plain-old"));
    const QString second = SecretStore().Encode(QStringLiteral("two"), QString());
    EXPECT_NE(first, second);
    // Given an existing reference, Encode replaces the value behind it and returns the same text,
    // so the ini entry need not change.
    EXPECT_EQ(SecretStore().Encode(QStringLiteral("changed"), first), first);
    EXPECT_EQ(SecretStore().Decode(first), QStringLiteral("changed"));
    // An empty value returns an empty string instead of a reference and drops the stored secret;
    // other references are untouched.
    EXPECT_EQ(SecretStore().Encode(QString(), first), QString());
    EXPECT_EQ(SecretStore().Decode(first), QString());
    EXPECT_EQ(SecretStore().Decode(second), QStringLiteral("two"));
}

TEST_F(SecretStoreTest, FileValuesMoveIntoTheKeyringOnceItAnswers)
{
    QMap<QString, QString> kept;
    bool up = false;
    // A keyring that doesn't answer is no error for Open or Flush: the value goes to the file and
    // the map stays empty.
    ASSERT_TRUE(SecretStore().Open(Dir.path(), std::make_unique<TSecretTestKeyring>(&kept, &up)));
    const QString ref = SecretStore().Encode(QStringLiteral("while-down"), QString());
    QString error;
    ASSERT_TRUE(SecretStore().Flush(error));
    EXPECT_TRUE(QFile::exists(SecretsFilePath(Dir.path())));
    EXPECT_TRUE(kept.isEmpty());

    // The next run finds the keyring: the value moves at the next flush.
    SecretStore().Close();
    up = true;
    // A new backend on the same map and switch stands for the same keyring seen by the next run.
    ASSERT_TRUE(SecretStore().Open(Dir.path(), std::make_unique<TSecretTestKeyring>(&kept, &up)));
    EXPECT_TRUE(SecretStore().KeyringAvailable());
    EXPECT_EQ(SecretStore().Decode(ref), QStringLiteral("while-down"));
    // Nothing was encoded in this run, yet the store is dirty, because values read from the file
    // still have to move.
    EXPECT_TRUE(SecretStore().Dirty());
    ASSERT_TRUE(SecretStore().Flush(error)) << error.toStdString();
    // "keyring:" is 8 characters long, so mid(8) leaves the bare key under which the backend keeps
    // the value.
    EXPECT_EQ(kept.value(ref.mid(8)), QStringLiteral("while-down"));
    EXPECT_FALSE(QFile::exists(SecretsFilePath(Dir.path())));

    // The keyring going away later: the values go to the file, none is lost.
    up = false;
    SecretStore().Encode(QStringLiteral("later"), ref);
    // Flush still reports success when the keyring refuses the save, since the file took the
    // values; the failed save also turns KeyringAvailable to false.
    ASSERT_TRUE(SecretStore().Flush(error));
    EXPECT_FALSE(SecretStore().KeyringAvailable());
    EXPECT_TRUE(SecretTestBytes(SecretsFilePath(Dir.path())).contains("later"));
}

TEST_F(SecretStoreTest, WithoutEncoderTheValueIsStoredAsItIs)
{
    // This undoes SetUp for one test. TearDown then uninstalls a second time, so uninstalling has
    // to bear being repeated.
    UninstallSecretStoreCoders();
    TZrIniFile ini(Dir.filePath(QStringLiteral("kavro.ini")));
    WriteProtectedIniString(ini, QStringLiteral("eQSL"), QStringLiteral("Password"), QStringLiteral("p"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("eQSL"), QStringLiteral("Password"), QString()), QStringLiteral("p"));
    EXPECT_EQ(ReadProtectedIniString(ini, QStringLiteral("eQSL"), QStringLiteral("Password")), QStringLiteral("p"));
}
