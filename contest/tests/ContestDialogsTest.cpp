/*
 * Tests the contest chooser and the contest setup dialog by filling in their controls and clicking
 * their buttons without a user. Each dialog test works in its own temporary folder, and message
 * boxes are recorded instead of shown, so a refused click is recognised by its recorded message
 * and a dialog result of 0. Saved settings are checked through a second TZrIniFile opened on the
 * same path.
 */
#include "contest/ContestDialogs.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The file is closed, and so flushed, when `f` goes out of scope, before the caller uses it. A
// failed ASSERT_TRUE leaves just this helper; the calling test runs on with the failure recorded.
void DialogsWriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

// The flag chooses between a typed new name (third argument) and a selected existing one (fourth).
// An existing name is an error when typed as new, "cqww" against "CQWW" included, but is the
// expected answer when selected.
TEST(ContestChooser, NamesComparedWithoutCase)
{
    const QStringList existing{"CQWW", "Greyvane"};
    EXPECT_EQ(ChooseContestName(existing, true, "cqww", "").Error,
              "This Contest name allready exists!\r\nEnter New Contest name!");
    EXPECT_EQ(ChooseContestName(existing, true, "WPX", "").Name, "WPX");
    EXPECT_EQ(ChooseContestName(existing, false, "", "").Error, "Select Contest name!");
    EXPECT_EQ(ChooseContestName(existing, true, "", "").Error, "Select Contest name!");
    EXPECT_EQ(ChooseContestName(existing, false, "", "CQWW").Name, "CQWW");
}

TEST(ContestChooser, DialogListsTheContestFoldersAndKeepsOpenOnAnExistingName)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("Greyvane");
    QDir(dir.path()).mkpath("CQWW");
    // A plain file beside the two folders must not be listed, so the count below is 2 and not 3.
    DialogsWriteFile(dir.filePath("NotAFolder"), "x");
    TSelectContestForm form(dir.path());
    ASSERT_EQ(form.ExistsContestListBox->count(), 2);
    // CQWW was created second but comes first, so the list is sorted by name.
    EXPECT_EQ(form.ExistsContestListBox->item(0)->text(), "CQWW");
    form.NewContestOpen();
    form.show();
    form.NewContestNameEdit->setText("greyvane");
    // Empties the record, so the single message counted below comes from this click.
    ClearRecordedMessages();
    form.OKButton->click();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error!");
    EXPECT_TRUE(form.ContestName.isEmpty());
    // 0 means the dialog has not been accepted; the same form is then corrected and clicked again.
    EXPECT_EQ(form.result(), 0);
    form.NewContestNameEdit->setText("WPX");
    form.OKButton->click();
    EXPECT_EQ(form.ContestName, "WPX");
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
}

TEST(ContestSetupDialog, OffersNonEmptyPluginsAndWritesEveryKey)
{
    QTemporaryDir dir;
    const QString plugins = dir.filePath("Contests");
    QDir().mkpath(plugins);
    // Of these three files only Pelbrook.so may be offered: Empty.so has no content and Readme.txt
    // is no plug-in.
    DialogsWriteFile(plugins + "/Pelbrook.so", "ELF");
    DialogsWriteFile(plugins + "/Empty.so", "");
    DialogsWriteFile(plugins + "/Readme.txt", "text");
    TZrIniFile ini(dir.filePath("Contest.ini"));
    ini.WriteString("ContestSetup", "ContestDLL", "Pelbrook");
    TSetupContestForm form(ini, plugins, {"DL", "OK"});
    ASSERT_EQ(form.ContestListBox->count(), 1);
    // Nothing is clicked in the list; the selection comes from the ContestDLL key written above.
    EXPECT_EQ(form.ContestListBox->currentItem()->text(), "Pelbrook");
    EXPECT_TRUE(form.SendLeadingZeroCheckBox->isChecked());
    form.DupeAfterSpinEdit->setValue(30);
    // The button's id in the group is the number stored, so id 2 is read back as 2.
    form.BandChangeGroup->button(2)->setChecked(true);
    form.Send0AsGroup->button(2)->setChecked(true);
    form.UserExchangeEdit->setText("599 #");
    form.WAZEdit->setText("14");
    form.SaveButton->click();
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    // The fallbacks of -1, empty text and false differ from the expected values, so a key that was
    // not written fails its check.
    TZrIniFile back(dir.filePath("Contest.ini"));
    EXPECT_EQ(back.ReadString("ContestSetup", "ContestDLL", ""), "Pelbrook");
    EXPECT_EQ(back.ReadInteger("ContestSetup", "DupeAfter", -1), 30);
    EXPECT_EQ(back.ReadInteger("ContestSetup", "BandChange", -1), 2);
    EXPECT_EQ(back.ReadInteger("ContestSetup", "Send0As", -1), 2);
    EXPECT_EQ(back.ReadString("StationSetup", "SendNumber", ""), "599 #");
    EXPECT_EQ(back.ReadString("StationSetup", "WAZ", ""), "14");
    EXPECT_TRUE(back.ReadBool("ContestSetup", "SendLeadingZero", false));
}

TEST(ContestSetupDialog, WithoutAPluginItCannotBeSaved)
{
    QTemporaryDir dir;
    TZrIniFile ini(dir.filePath("Contest.ini"));
    // The plug-in folder was not created; the dialog must still open, with an empty list.
    TSetupContestForm form(ini, dir.filePath("Contests"), {});
    EXPECT_EQ(form.ContestListBox->count(), 0);
    ClearRecordedMessages();
    form.SaveButton->click();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Select contest!"));
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error!");
    EXPECT_EQ(form.result(), 0);
    // The refused save must not leave even a new settings file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("Contest.ini")));
}

// "Contest setup" of an open contest: the plug-in page is disabled, so a
// plug-in named in Contest.ini that is not in the folder must not block the
// properties; the stored name stays as it is.
TEST(ContestSetupDialog, PropertiesOnlySavesWithoutThePluginInTheFolder)
{
    QTemporaryDir dir;
    const QString plugins = dir.filePath("Contests");
    QDir().mkpath(plugins);
    DialogsWriteFile(plugins + "/Pelbrook.so", "ELF");
    TZrIniFile ini(dir.filePath("Contest.ini"));
    ini.WriteString("ContestSetup", "ContestDLL", "Gone");
    // A value the test does not edit, to show that saving carries it over unchanged.
    ini.WriteInteger("ContestSetup", "DupeAfter", 15);
    TSetupContestForm form(ini, plugins, {"DL", "OK"});
    form.ShowPropertiesOnly();
    EXPECT_FALSE(form.ContestPage->isEnabled());
    ASSERT_EQ(form.ContestListBox->count(), 1);
    // "Gone" matches no entry, and the dialog must not select Pelbrook in its place, or saving
    // would replace the stored name.
    EXPECT_EQ(form.ContestListBox->currentItem(), nullptr);
    form.UserExchangeEdit->setText("599 #");
    ClearRecordedMessages();
    form.SaveButton->click();
    // The missing plug-in raises no message here, as the page where it is chosen is disabled.
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    TZrIniFile back(dir.filePath("Contest.ini"));
    EXPECT_EQ(back.ReadString("ContestSetup", "ContestDLL", ""), "Gone");
    EXPECT_EQ(back.ReadInteger("ContestSetup", "DupeAfter", -1), 15);
    EXPECT_EQ(back.ReadString("StationSetup", "SendNumber", ""), "599 #");

    // With the Contest page in use the plug-in must still be chosen.
    TSetupContestForm full(ini, plugins, {"DL", "OK"});
    // Same settings and folder as before, but without ShowPropertiesOnly, so that call alone makes
    // the difference between saving and refusing.
    ClearRecordedMessages();
    full.SaveButton->click();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Select contest!"));
    EXPECT_EQ(full.result(), 0);
}
