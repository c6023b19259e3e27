/*
 * Tests the desktop integration, two small dialogs and the password store against temporary
 * folders. What they touch is process-wide, namely environment variables, the station hooks and
 * the secret store, so each test saves the old value, sets its own and puts the old one back.
 * Dialogs are answered by StAnswerModal, which has to be queued before the blocking call that
 * opens the dialog. Results are then read back from the files or settings that were written.
 */
#include "app/settings/SecretKeyring.h"
#include "app/settings/SelectFolder.h"
#include "Utils/settings/SecretStore.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A file that can't be opened gives an empty string, so a missing file shows up as a failed text
// check.
QString StFileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Answers the next modal dialog once it is up: reads it, then OK or Cancel.
void StAnswerModal(bool accept, std::function<void(QDialog*)> look = {})
{
    // The zero timer fires only when an event loop runs, which is the one of the dialog opened
    // next. If no dialog appears within five seconds nothing is answered, and `look` is not
    // called.
    QTimer::singleShot(0, [accept, look] {
        ProcessEventsUntil([] { return qobject_cast<QDialog*>(QApplication::activeModalWidget()) != nullptr; }, 5000);
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (look)
            look(dialog);
        accept ? dialog->accept() : dialog->reject();
    });
}

}  // namespace

TEST(RegisterFileType, MimeTypeAndDesktopEntryUnderXdgDataHome)
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const QString program = QStringLiteral("/opt/my \"radio\" $HOME/Kavro3");
    RegisterFileType(QStringLiteral("kvr2"), program);
    // The variable is put back right after the call, before the checks. The XDG rules treat an
    // empty value like an unset one.
    qputenv("XDG_DATA_HOME", saved);

    const QString xml = StFileText(dir.filePath(QStringLiteral("mime/packages/kavro-kvr2.xml")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<mime-type type=\"application/x-kavro-kvr2\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<glob pattern=\"*.kvr2\"/>")));
    const QString desktop = StFileText(dir.filePath(QStringLiteral("applications/kavro-kvr2.desktop")));
    EXPECT_TRUE(desktop.contains(QStringLiteral("MimeType=application/x-kavro-kvr2;\n")));
    // A quote or dollar sign ends up with two backslashes in front. Quoting the argument adds one,
    // and escaping the value as a desktop entry string doubles it.
    EXPECT_TRUE(desktop.contains(QStringLiteral("Exec=\"/opt/my \\\\\"radio\\\\\" \\\\$HOME/Kavro3\" %f\n"))) << desktop.toStdString();
    // The shared-mime-info tool built its database from the package.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("mime/globs2"))));
        EXPECT_TRUE(StFileText(dir.filePath(QStringLiteral("mime/globs2"))).contains(QStringLiteral("application/x-kavro-kvr2:*.kvr2")));
    }
    // The extension becomes part of the file names, so one that contains a path must be refused.
    EXPECT_THROW(RegisterFileType(QStringLiteral("../x"), program), EZrException);
}

TEST(RegisterFileType, ExecQuotingTable)
{
    // A percent sign is doubled because it introduces field codes such as %f. One backslash
    // becomes four: quoting makes it two, and the string escaping doubles these again.
    const struct {
        const char* Path;
        const char* Exec;
    } cases[] = {
        {"/usr/bin/Kavro3", "\"/usr/bin/Kavro3\" %f"},
        {"/home/a b/Kavro3", "\"/home/a b/Kavro3\" %f"},
        {"/x/100%/K", "\"/x/100%%/K\" %f"},
        {"/x/a\\b", "\"/x/a\\\\\\\\b\" %f"},
        {"/x/`id`", "\"/x/\\\\`id\\\\`\" %f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecValue(QString::fromLatin1(c.Path)), QString::fromLatin1(c.Exec)) << c.Path;
}

TEST(HamCAPSetup, DefaultsOKWritesCancelDoesNot)
{
    QTemporaryDir dir;
    TZrIniFile view(dir.filePath(QStringLiteral("kavro_view.ini")));
    {
        THamCAPSetupForm form(view);
        StAnswerModal(false, [](QDialog* d) {
            for (const char* name : {"ShowMUFOnChartCheckBox", "ShowSunOnMapCheckBox", "ShowPathOnMapCheckBox", "ShowHamCAPOnTopCheckBox"})
                EXPECT_TRUE(d->findChild<QCheckBox*>(QString::fromLatin1(name))->isChecked()) << name;
            EXPECT_TRUE(d->findChild<QRadioButton*>(QStringLiteral("OpenWithRadioGroup0"))->isChecked());
            EXPECT_TRUE(d->findChild<QRadioButton*>(QStringLiteral("MapStyleRadioGroup0"))->isChecked());
            // The choice is changed and then cancelled, so the missing section afterwards proves
            // that Cancel discards a real change.
            d->findChild<QRadioButton*>(QStringLiteral("MapStyleRadioGroup2"))->setChecked(true);
        });
        EXPECT_EQ(form.exec(), QDialog::Rejected);
        EXPECT_FALSE(view.SectionExists(QStringLiteral("HamCAPSetup")));
    }
    THamCAPSetupForm form(view);
    StAnswerModal(true, [](QDialog* d) {
        d->findChild<QCheckBox*>(QStringLiteral("ShowSunOnMapCheckBox"))->setChecked(false);
        d->findChild<QRadioButton*>(QStringLiteral("OpenWithRadioGroup1"))->setChecked(true);
        d->findChild<QRadioButton*>(QStringLiteral("MapStyleRadioGroup2"))->setChecked(true);
        // The dialog lives in this thread, so the call runs at once and the real OK button is
        // clicked before StAnswerModal calls accept itself.
        QMetaObject::invokeMethod(d, [d] { d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); });
    });
    form.exec();
    // Each default passed in is the opposite of what is expected, or at least another value, so a
    // key that was never written fails. ShowMUFOnChart was not touched and must be stored all the
    // same.
    EXPECT_FALSE(view.ReadBool(QStringLiteral("HamCAPSetup"), QStringLiteral("ShowSunOnMap"), true));
    EXPECT_TRUE(view.ReadBool(QStringLiteral("HamCAPSetup"), QStringLiteral("ShowMUFOnChart"), false));
    EXPECT_EQ(view.ReadInteger(QStringLiteral("HamCAPSetup"), QStringLiteral("OpenWith"), 0), 1);
    EXPECT_EQ(view.ReadInteger(QStringLiteral("HamCAPSetup"), QStringLiteral("MapStyle"), 0), 2);
}

TEST(SelectFolder, MissingStartOpensAtTheDataFolderAndCancelGivesTheDefault)
{
    QTemporaryDir dir;
    const auto saved = StationHooks().DataFolder;
    // The temporary folder may be reached through a symbolic link, so its canonical path is used
    // for the comparison. The hook adds a slash that the result must not have.
    const QString data = QDir(dir.path()).canonicalPath();
    StationHooks().DataFolder = [data] { return data + QStringLiteral("/"); };
    QString seen;
    StAnswerModal(true, [&seen](QDialog* d) { seen = static_cast<TSelectFolderForm*>(d)->Folder(); });
    EXPECT_EQ(SelectFolder(QStringLiteral("Select"), dir.filePath(QStringLiteral("missing")), QStringLiteral("dflt")), data);
    EXPECT_EQ(seen, data);
    StAnswerModal(false);
    // The start folder differs from the default here, so the result shows that Cancel returns the
    // default and not the folder displayed.
    EXPECT_EQ(SelectFolder(QStringLiteral("Select"), QStringLiteral("/tmp"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    StationHooks().DataFolder = saved;
}

TEST(KeyringProbe, WithoutSessionBusTheFallbackFileKeepsThePasswords)
{
    QTemporaryDir dir;
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    InstallSecretKeyring(dir.path());
    EXPECT_TRUE(SecretStore().IsOpen());
    EXPECT_FALSE(SecretStore().KeyringAvailable());
    TZrIniFile ini(dir.filePath(QStringLiteral("kavro.ini")));
    WriteProtectedIniString(ini, QStringLiteral("LoTW"), QStringLiteral("Password"), QStringLiteral("nobus-pw"));
    // The password is flushed before the file is examined, since a write may still be pending.
    FlushSecrets();
    EXPECT_TRUE(RecordedMessages().empty());
    const QFileInfo file(SecretsFilePath(dir.path()));
    // The mask covers Qt's owner, user, group and other bits. Only reading and writing by the
    // owner may remain, which is mode 0600.
    EXPECT_EQ(file.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_TRUE(StFileText(file.filePath()).contains(QStringLiteral("nobus-pw")));
    // The store and its coders are process-wide, so they are closed and removed before the
    // temporary folder disappears.
    SecretStore().Close();
    UninstallSecretStoreCoders();
    if (!saved.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

TEST(KeyringProbe, ABusThatNeverAnswersIsGivenUpAndNotAskedAgain)
{
    QTemporaryDir dir;
    // A socket that takes the connection and never says a word.
    QLocalServer silent;
    // The listening socket stands in for a session bus, and the variable below names it in D-Bus
    // address form. Connecting works, so the failure has to come from the missing reply.
    ASSERT_TRUE(silent.listen(dir.filePath(QStringLiteral("bus"))));
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(silent.fullServerName()));
    TKeychainBackend keyring(dir.path(), 300);
    QMap<QString, QString> values;
    QString error;
    EXPECT_FALSE(keyring.Load(values, error));
    EXPECT_FALSE(error.isEmpty());
    // A bus that gave no answer must be marked as not worth asking again, or each later access
    // would have to wait once more.
    EXPECT_FALSE(keyring.WorthRetrying());
    if (saved.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}
