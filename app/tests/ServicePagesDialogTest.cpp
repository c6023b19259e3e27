/*
 * Runs the whole setup dialog over two settings files in a temporary folder and checks what
 * reaches the disk. The fixture writes both files, loads them, registers the pages, opens the
 * secret store and passes everything to the dialog through Params. One test ends with OK and reads
 * the files back through new objects; the other ends with Cancel and compares the file bodies with
 * copies taken before. The tests save Main and View themselves once the dialog has finished, as
 * the checks look at the files.
 */
#include "app/settings/ServicePages.h"
#include "app/settings/SetupForm.h"
#include "app/settings/SetupPage.h"
#include "Utils/settings/SecretStore.h"
#include "Utils/settings/Utils_ProtectedValue.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A file that cannot be opened reads as empty.
QByteArray SdBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of a settings file without the writer's three-line header.
QByteArray SdBody(const QString& path)
{
    QByteArray bytes = SdBytes(path);
    // Each pass cuts through the first line break, so "a\nb\nc\nd" ends as "d". Without a line
    // break indexOf gives -1, and mid(0) leaves the bytes as they are.
    for (int i = 0; i < 3; ++i)
        bytes = bytes.mid(bytes.indexOf('\n') + 1);
    return bytes;
}

// Dir is declared first and so destroyed last: the settings objects are gone before their folder
// is removed.
class ServicePagesDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        Data = Dir.path() + QStringLiteral("/");
        QDir().mkpath(Data + QStringLiteral("INI"));
        // The password stands in plain text, as an older file would hold it.
        ASSERT_TRUE(WriteTestFile(Data + QStringLiteral("INI/kavro.ini"), "[MainSetup]\r\nCall=R1ABC\r\n[LoTW]\r\nPassword=old-plain-lotw\r\n"));
        ASSERT_TRUE(WriteTestFile(Data + QStringLiteral("INI/kavro_view.ini"), "[Grid]\r\nWidth=100\r\n"));
        Main = std::make_unique<TZrIniFile>(Data + QStringLiteral("INI/kavro.ini"));
        View = std::make_unique<TZrIniFile>(Data + QStringLiteral("INI/kavro_view.ini"));
        // Both files are rewritten by the writer at once, so a later comparison does not trip over
        // the layout of the hand-written text.
        Main->SaveAnyWay();
        View->SaveAnyWay();
        RegisterProgramSetupPages();
        RegisterServiceSetupPages();
        SecretStore().Open(Data, nullptr);
        InstallSecretStoreCoders();
        Params.MainIni = Main.get();
        Params.ViewIni = View.get();
        Params.DataFolder = Data;
        Params.ProgramFolder = Data;
        Params.CurrentPriorityClass = [] { return 3; };
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        // The store and its coders are shared by the whole process, so they are taken down before
        // the next test opens its own folder.
        SecretStore().Close();
        UninstallSecretStoreCoders();
    }
    QTemporaryDir Dir;
    QString Data;
    std::unique_ptr<TZrIniFile> Main, View;
    TSetupFormParams Params;
};

}  // namespace

TEST_F(ServicePagesDialog, OKStoresTheServicePagesInTheDialogsPass)
{
    TSetupForm form(Params);
    form.show();
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("LoTWPasswordEdit"))->text(), QStringLiteral("old-plain-lotw"));
    auto* queue = form.findChild<QListWidget*>(QStringLiteral("InetQueueListBox"));
    // Row 3 is the last of four entries. One step up puts eQSL ahead of HamQTH, the order expected
    // below.
    queue->setCurrentRow(3);
    form.findChild<QPushButton*>(QStringLiteral("InetQueueUpButton"))->click();
    form.findChild<QCheckBox*>(QStringLiteral("DigitalSetupNotChangeTrxModeCheckBox"))->setChecked(true);
    form.OKButtonClick();
    Main->SaveIfChanged();
    View->SaveIfChanged();

    // New objects read the files from disk, so values held just in memory would not pass.
    TZrIniFile main(Data + QStringLiteral("INI/kavro.ini"));
    TZrIniFile view(Data + QStringLiteral("INI/kavro_view.ini"));
    QStringList order;
    main.ReadList(QStringLiteral("CallBook"), QStringLiteral("InetQueue"), order);
    EXPECT_EQ(order, (QStringList{QStringLiteral("QRZ.COM"), QStringLiteral("QRZ.RU"), QStringLiteral("eQSL"), QStringLiteral("HamQTH")}));
    EXPECT_TRUE(view.ReadBool(QStringLiteral("DigitalSetup"), QStringLiteral("NotChangeTrxMode"), false));
    // The plain password of the older file is kept protected now.
    EXPECT_FALSE(SdBytes(main.FileName()).contains("old-plain-lotw"));
    EXPECT_EQ(ReadProtectedIniString(main, QStringLiteral("LoTW"), QStringLiteral("Password")), QStringLiteral("old-plain-lotw"));
    EXPECT_TRUE(SdBytes(SecretsFilePath(Data)).contains("old-plain-lotw"));
}

TEST_F(ServicePagesDialog, CancelLeavesBothFilesAsTheyWereButTheImmediateOnes)
{
    const QByteArray mainBefore = SdBody(Main->FileName());
    const QByteArray viewBefore = SdBody(View->FileName());
    {
        // The inner block destroys the form before the files are compared, so anything written at
        // its end is included.
        TSetupForm form(Params);
        form.show();
        form.findChild<QLineEdit*>(QStringLiteral("LoTWPasswordEdit"))->setText(QStringLiteral("never-stored"));
        form.findChild<QListWidget*>(QStringLiteral("InetQueueListBox"))->setCurrentRow(1);
        form.findChild<QPushButton*>(QStringLiteral("InetQueueUpButton"))->click();
        form.findChild<QCheckBox*>(QStringLiteral("BroadcastDataContact_Receive_ADIFCheckBox"))->setChecked(true);
        form.CancelButtonClick();
    }
    // The active page index is kept even on Cancel, so it is taken out before the comparison.
    Main->DeleteString(QStringLiteral("Setup"), QStringLiteral("ActivePageIndex"));
    // The window's place goes to the view file on every close.
    EXPECT_TRUE(View->SectionExists(QStringLiteral("SetupForm")));
    View->EraseSection(QStringLiteral("SetupForm"));
    Main->SaveIfChanged();
    View->SaveIfChanged();
    EXPECT_EQ(SdBody(Main->FileName()), mainBefore);
    EXPECT_EQ(SdBody(View->FileName()), viewBefore);
    // Neither the typed password nor the old plain one was moved into the secret store's file.
    EXPECT_FALSE(QFile::exists(SecretsFilePath(Data)));
}
