// The log network's station list dialog on a real data folder: the list
// file into the grid (a two-field line skipped), the edit fields following
// the row, add, edit and delete, OK writing the list and the listener keys,
// the last station deleted taking the file with it, Cancel writing nothing.
#include "app/commands/NetSetupForm.h"
#include "app/commands/LogNetwork.h"
#include "controls/IPEdit.h"
#include "tables/VolgaDataset.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary folder with a three-line station list and an ini object that
// has no file yet, then drives a TNetSetupForm through its public widgets and click methods. Add,
// edit and delete change the form's table; the disk is looked at after OK or Cancel, by reading
// the list file or opening a second ini object. Answers to message boxes are queued before the
// click that asks. Dir is declared first, so it outlives Ini when the members are destroyed in
// reverse order.
struct NetSetupFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString Folder, ListFile;
    std::unique_ptr<TZrIniFile> Ini;
    void SetUp() override
    {
        Folder = Dir.path() + u'/';
        QDir().mkpath(Folder + QStringLiteral("DATA"));
        ListFile = NetClientsFileName(Folder);
        QFile f(ListFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("192.168.1.20;3701;True\r\nstation2.local;3702\r\nstation3.local;3703;False\r\n");
        f.close();
        Ini = std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("kavro.ini")));
        ClearRecordedMessages();
    }
};

TEST_F(NetSetupFixture, ShowsTheListAndFollowsTheRow)
{
    TNetSetupForm form(*Ini, Folder);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Net setup"));
    ASSERT_EQ(form.Table().RecordCount(), 2);
    EXPECT_TRUE(form.IPCheckBox->isChecked());
    EXPECT_EQ(form.IPEdit->Text(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(form.PortEdit->value(), 3701);
    EXPECT_TRUE(form.CommonBaseCheckBox->isChecked());
    // Listener defaults: off, 3700, this computer only.
    EXPECT_FALSE(form.GetMessagesCheckBox->isChecked());
    EXPECT_EQ(form.GetPortEdit->value(), 3700);
    EXPECT_EQ(form.InterfaceBox->currentIndex(), 1);
    EXPECT_TRUE(form.InterfaceBox->itemText(2).startsWith(QStringLiteral("Ethernet (")));

    // Row 1 is the file's third line, since station2.local was not loaded. A host name instead of
    // a numeric address clears IPCheckBox and goes to HostEdit.
    form.Grid->setCurrentIndex(form.Grid->model()->index(1, 0));
    EXPECT_FALSE(form.IPCheckBox->isChecked());
    EXPECT_EQ(form.HostEdit->text(), QStringLiteral("station3.local"));
    EXPECT_EQ(form.PortEdit->value(), 3703);
    EXPECT_FALSE(form.CommonBaseCheckBox->isChecked());
}

TEST_F(NetSetupFixture, AddEditDeleteAndOKWriteTheListAndKeys)
{
    TNetSetupForm form(*Ini, Folder);
    form.show();
    form.IPCheckBox->setChecked(true);
    form.IPEdit->SetText(QStringLiteral("10.0.0.7"));
    form.PortEdit->setValue(3800);
    // The row loaded at opening has True here, so False shows that Add takes the edit fields and
    // does not copy the current row.
    form.CommonBaseCheckBox->setChecked(false);
    form.AddButtonClick();
    ASSERT_EQ(form.Table().RecordCount(), 3);
    // Moving to a row reloads the edit fields, so the row is chosen first and the port set after;
    // the other way round 3710 would be overwritten by the stored 3701.
    form.Grid->setCurrentIndex(form.Grid->model()->index(0, 0));
    form.PortEdit->setValue(3710);
    form.EditButtonClick();
    form.GetMessagesCheckBox->setChecked(true);
    form.GetPortEdit->setValue(3900);
    form.InterfaceBox->setCurrentIndex(0);
    ASSERT_TRUE(form.OKButtonClick());
    EXPECT_EQ(ReadNetClientsFile(ListFile), (TLogNetworkClients{{QStringLiteral("192.168.1.20"), 3710, true},
                                                                 {QStringLiteral("station3.local"), 3703, false},
                                                                 {QStringLiteral("10.0.0.7"), 3800, false}}));
    // A second ini object reads what OK put on disk. Each default passed below differs from the
    // expected value, so a missing key fails the test.
    TZrIniFile again(Dir.filePath(QStringLiteral("kavro.ini")));
    EXPECT_TRUE(again.ReadBool(QStringLiteral("Network"), QStringLiteral("GetMessages"), false));
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Network"), QStringLiteral("GetPort"), 0), 3900);
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Network"), QStringLiteral("Interface"), 1), 0);
}

TEST_F(NetSetupFixture, DeletingEveryStationDeletesTheFileAndNoKeepsIt)
{
    TNetSetupForm form(*Ini, Folder);
    form.show();
    // The answer waits in the queue until the delete asks. No leaves both rows; the two Yes
    // answers then remove one row each, so three questions are recorded for two deletions.
    QueueMsgAnswer(IDNO);
    form.DeleteButtonClick();
    EXPECT_EQ(form.Table().RecordCount(), 2);
    QueueMsgAnswer(IDYES);
    form.DeleteButtonClick();
    QueueMsgAnswer(IDYES);
    form.DeleteButtonClick();
    EXPECT_EQ(form.Table().RecordCount(), 0);
    ASSERT_EQ(RecordedMessages().size(), 3u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Are you sure?")));
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Delete"));
    form.EditButtonClick();  // nothing to edit
    EXPECT_EQ(form.Table().RecordCount(), 0);
    ASSERT_TRUE(form.OKButtonClick());
    EXPECT_FALSE(QFile::exists(ListFile));
}

TEST_F(NetSetupFixture, CancelWritesNothing)
{
    // Raw bytes are compared, not parsed stations: a rewrite from the grid would lose the
    // two-field line, and the parsed list would not show it.
    const QByteArray before = [&] {
        QFile f(ListFile);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    {
        // The inner scope destroys the form before the checks, so a write from its destructor
        // would be caught too.
        TNetSetupForm form(*Ini, Folder);
        form.show();
        form.AddButtonClick();
        form.reject();
    }
    QFile f(ListFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("kavro.ini"))));
}

}  // namespace
