// The settings dialog's Backup page: "Make archive now" and "Make archive
// and send it to author Kavro" store the archive folder at once, hide the
// dialog while the main window writes the archive, the second hands the
// archive to the e-mail window, and the dialog then closes as with Cancel.
#include "app/settings/SetupForm.h"
#include "qso/logtools/SMTPForm.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Replaces the main window's part with a CreateBackup that writes nothing but notes the state at
// the moment of the call. That state cannot be read later, since the dialog is closed when the
// click returns.
class SetupBackupPageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Data = Dir.path() + "/";
        ASSERT_TRUE(QDir().mkpath(Data + "INI"));
        Main = std::make_unique<TZrIniFile>(Data + "INI/kavro.ini");
        View = std::make_unique<TZrIniFile>(Data + "INI/kavro_view.ini");
        RegisterProgramSetupPages();
        Params.MainIni = Main.get();
        Params.ViewIni = View.get();
        Params.DataFolder = Data;
        Params.ProgramFolder = Data;
        Archive = Data + "MyLog_Backup.zip";
        ASSERT_TRUE(WriteTestFile(Archive, "PK"));
        Params.CreateBackup = [this] {
            ++Backups;
            // Read from the settings during the call, so the test sees whether the folder was
            // stored before the archive was made.
            FolderAtBackup = Main->ReadString("BackupSetup", "DirDatabaseArchive", {});
            // Dialog is tested first because it is null until OpenDialog has run.
            DialogHiddenAtBackup = Dialog && !Dialog->isVisible();
            return Archive;
        };
        ClearRecordedMessages();
    }
    // The dialog on its Backup page, the station call and the two fields filled.
    void OpenDialog()
    {
        Dialog = std::make_unique<TSetupForm>(Params);
        Dialog->RestoreSaveActivePage = false;
        Dialog->show();
        Dialog->SetActivePage("BackupTabSheet");
        Dialog->findChild<QLineEdit*>("CallEdit")->setText("DL1ABC");
        Dialog->findChild<QLineEdit*>("DirDatabaseArchiveEdit")->setText(Data + "archives");
        Dialog->findChild<QLineEdit*>("AuthorEmailEdit")->setText("author@example.org");
    }

    QTemporaryDir Dir;
    QString Data, Archive, FolderAtBackup;
    std::unique_ptr<TZrIniFile> Main, View;
    TSetupFormParams Params;
    // Declared after the settings files and Params, so it is destroyed before the objects it was
    // given pointers to.
    std::unique_ptr<TSetupForm> Dialog;
    int Backups = 0;
    bool DialogHiddenAtBackup = false;
};

}  // namespace

TEST_F(SetupBackupPageFixture, MakeArchiveNowStoresTheFolderWritesTheArchiveAndCloses)
{
    OpenDialog();
    auto* button = Dialog->findChild<QPushButton*>("MakeArchiveButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Make archive now"));
    button->click();
    EXPECT_EQ(Backups, 1);
    EXPECT_EQ(FolderAtBackup, Data + "archives");
    EXPECT_TRUE(DialogHiddenAtBackup);
    EXPECT_FALSE(Dialog->isVisible());
    // The result is that of Cancel although the archive was made and its folder stored.
    EXPECT_EQ(Dialog->result(), int(QDialog::Rejected));
}

TEST_F(SetupBackupPageFixture, MakeArchiveAndSendHandsTheArchiveToTheEMailWindow)
{
    OpenDialog();
    auto* button = Dialog->findChild<QPushButton*>("MakeAndSendArchiveButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Make archive and send it to author Kavro"));
    QString to, subject;
    QStringList files, attachments;
    bool modal = false;
    // The click below blocks while the e-mail window is open, so this timer, firing in the
    // window's event loop, has to inspect and close it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* mail = qobject_cast<TSMTPForm*>(w); mail && mail->isVisible()) {
                // Stopped at the first sighting, so the values are collected once and the file
                // list is not doubled.
                poll.stop();
                modal = mail->isModal();
                to = mail->ToEdit->text();
                subject = mail->SubjectEdit->text();
                for (int i = 0; i < mail->FilesListBox->count(); ++i)
                    files << mail->FilesListBox->item(i)->text();
                // The list box is what the user sees, the sender's list is what would be attached.
                // Both must name the archive.
                attachments = mail->Sender().Attachments;
                // Lets the blocked click return, so everything needed is copied out beforehand.
                mail->close();
            }
    });
    poll.start(10);
    button->click();  // returns when the e-mail window is closed
    poll.stop();
    EXPECT_EQ(Backups, 1);
    EXPECT_TRUE(modal);
    EXPECT_EQ(to, QStringLiteral("author@example.org"));
    // The call comes from the edit on the open dialog, as the settings file was never given one.
    EXPECT_EQ(subject, QStringLiteral("INI-files from DL1ABC"));
    EXPECT_EQ(files, QStringList{Archive});
    EXPECT_EQ(attachments, QStringList{Archive});
    EXPECT_EQ(Dialog->result(), int(QDialog::Rejected));
    EXPECT_FALSE(Dialog->isVisible());
}

TEST_F(SetupBackupPageFixture, NoArchiveWrittenOpensNoEMailWindow)
{
    // An empty path tells the dialog that no archive was written. Set before OpenDialog, so the
    // dialog gets this version.
    Params.CreateBackup = [this] {
        ++Backups;
        return QString();
    };
    OpenDialog();
    Dialog->findChild<QPushButton*>("MakeAndSendArchiveButton")->click();
    EXPECT_EQ(Backups, 1);
    // Hidden windows are allowed; just a visible e-mail window counts as a failure.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TSMTPForm*>(w) && w->isVisible());
    // The dialog still ends as with Cancel when there is nothing to send.
    EXPECT_EQ(Dialog->result(), int(QDialog::Rejected));
}
