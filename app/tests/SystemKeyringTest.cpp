// The real keyring: gnome-keyring's Secret Service on a private session bus.
// SystemKeyring starts this program again under its own dbus-run-session
// with a keyring daemon unlocked by a password on standard input, a home
// folder of its own and KAVRO_KEYRING_SESSION set; there SystemKeyringInner
// runs (outside such a session it skips).
#include "app/settings/SecretKeyring.h"
#include "app/settings/ServicePages.h"
#include "app/settings/SetupPage.h"
#include "SetupPageTestSupport.h"
#include "app/commands/ZipBackup.h"
#include "Utils/settings/SecretStore.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QWidget>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

const char* const kSkSessionVar = "KAVRO_KEYRING_SESSION";

QByteArray SkBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry of a zip archive, uncompressed and joined.
QByteArray SkZipContent(const QString& path)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z)
        return {};
    QByteArray all;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (!f)
            continue;
        char buffer[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
            all.append(buffer, static_cast<int>(n));
        zip_fclose(f);
    }
    zip_close(z);
    return all;
}

using TSkContext = TSetupTestContext;

// The service page through one OK pass.
void SkRunServicePage(TSkContext& ctx, const std::function<void(QWidget*)>& edit)
{
    RegisterServiceSetupPages();
    auto page = SetupPageFactory(QStringLiteral("eQSLTabSheet"))();
    QWidget sheet;
    page->Create(&sheet, ctx);
    page->Load(ctx);
    page->AttachImmediate(ctx);
    edit(&sheet);
    for (int i = 0; i < SetupStoreStepCount; ++i)
        page->Store(static_cast<TSetupStoreStep>(i), ctx);
    FlushSecrets();  // as the dialog's OK ends
    ctx.FMain.SaveIfChanged();
    ctx.FView.SaveIfChanged();
}

}  // namespace

TEST(SystemKeyring, RunsUnderItsOwnSessionBus)
{
    if (qEnvironmentVariableIsSet(kSkSessionVar))
        GTEST_SKIP() << "inside the session already";
    for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            << tool << " is missing (scripts/setup.sh installs it)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSkSessionVar), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The daemon reads the login keyring's password from standard input.
    const QString script = QStringLiteral(
        "printf '%s' kavro-test-login | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 90; "
        "exec \"$0\" --gtest_filter='SystemKeyringInner.*'");
    child.start(QStringLiteral("dbus-run-session"),
                {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(180000);
    const QByteArray output = child.readAll();
    if (!ended)
        child.kill();
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
}

TEST(SystemKeyringInner, PasswordsLiveInTheKeyringAndNoFileHoldsThem)
{
    if (!qEnvironmentVariableIsSet(kSkSessionVar))
        GTEST_SKIP() << "runs under SystemKeyring's session bus";
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString lotw = QStringLiteral("LoTW-pw-7f3a91");
    const QString email = QStringLiteral("Mail-pw-c04d22");
    const QString legacy = QStringLiteral("legacy-QRZ-5b6e");
    {
        TSkContext seed(data.path());
        // An older file: a plain password, written before the store existed.
        seed.FMain.WriteString(QStringLiteral("QRZCOM"), QStringLiteral("Password"), legacy);
        seed.FMain.SaveAnyWay();
    }
    InstallSecretKeyring(data.path());
    ASSERT_TRUE(SecretStore().KeyringAvailable());
    {
        TSkContext ctx(data.path());
        SkRunServicePage(ctx, [&](QWidget* sheet) {
            sheet->findChild<QLineEdit*>(QStringLiteral("LoTWPasswordEdit"))->setText(lotw);
            // The e-mail page writes its password through the same writer.
            WriteProtectedIniString(ctx.FMain, QStringLiteral("EmailSetup"), QStringLiteral("Password"), email);
        });
    }
    // The keyring holds them, read by a fresh back end as the next run would.
    QMap<QString, QString> kept;
    QString error;
    ASSERT_TRUE(TKeychainBackend(data.path()).Load(kept, error)) << error.toStdString();
    const QStringList values = kept.values();
    EXPECT_TRUE(values.contains(lotw));
    EXPECT_TRUE(values.contains(email));
    EXPECT_TRUE(values.contains(legacy));  // the plain value migrated
    EXPECT_FALSE(QFile::exists(SecretsFilePath(data.path())));

    // No file holds a byte of them: kavro.ini, the view file, a zip backup.
    const QString mainFile = data.filePath(QStringLiteral("INI/kavro.ini"));
    const QString viewFile = data.filePath(QStringLiteral("INI/Views/kavro_view.ini"));
    TZipBackupParams params;
    params.ArchivePath = data.filePath(QStringLiteral("backup.zip"));
    params.WorkDir = data.path() + QStringLiteral("/");
    WriteZipBackup(params);
    const QByteArray zipped = SkZipContent(params.ArchivePath);
    EXPECT_TRUE(zipped.contains("[LoTW]")) << "the archive holds kavro.ini";
    for (const QString& secret : {lotw, email, legacy}) {
        for (const QByteArray& bytes : {SkBytes(mainFile), SkBytes(viewFile), zipped, SkBytes(params.ArchivePath)})
            EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
    }

    // The next run: read once into memory, every reader gets the clear value.
    SecretStore().Close();
    InstallSecretKeyring(data.path());
    TZrIniFile reread(mainFile);
    EXPECT_EQ(ReadProtectedIniString(reread, QStringLiteral("LoTW"), QStringLiteral("Password")), lotw);
    EXPECT_EQ(ReadProtectedIniString(reread, QStringLiteral("EmailSetup"), QStringLiteral("Password")), email);
    EXPECT_EQ(ReadProtectedIniString(reread, QStringLiteral("QRZCOM"), QStringLiteral("Password")), legacy);

    // SaveInView: the references move into the view file, the values stay in the keyring.
    {
        TSkContext ctx(data.path());
        SkRunServicePage(ctx, [](QWidget* sheet) { sheet->findChild<QCheckBox*>(QStringLiteral("SaveInViewCheckBox"))->setChecked(true); });
        EXPECT_TRUE(IsProtectedIniValue(ctx.FView.ReadString(QStringLiteral("LoTW"), QStringLiteral("Password"), QString())));
        EXPECT_EQ(ReadProtectedIniString(ctx.FView, QStringLiteral("LoTW"), QStringLiteral("Password")), lotw);
        EXPECT_EQ(ReadProtectedIniString(ctx.FMain, QStringLiteral("LoTW"), QStringLiteral("Password")), lotw);
    }
    EXPECT_FALSE(SkBytes(viewFile).contains(lotw.toUtf8()));
    SecretStore().Close();
    UninstallSecretStoreCoders();
}
