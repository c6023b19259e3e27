// The editors behind the spot server window's buttons: telnet server
// lists, login scripts and the web cluster setup, on real files.
#include "spots/cluster/SetupWWWClusterForm.h"
#include "spots/cluster/TelnetEditForms.h"
#include "spotserver/TelnetTables.h"
#include "spotserver/WebCluster.h"
#include "tables/VolgaDataset.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include <QStyledItemDelegate>
#include "Utils/tests/support/TestSupport.h"
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each row as "name|address|port|use" in table order, with "-" for a server not in use. The
// walk moves the table's cursor and leaves it past the last row, so a caller must position it
// again before editing.
QStringList ServerRows(Volga::TVolgaTable& t)
{
    QStringList rows;
    for (t.First(); !t.Eof(); t.Next())
        rows << t.FieldByName("Name")->AsString() + "|" + t.FieldByName("Address")->AsString() + "|" +
                    t.FieldByName("Port")->AsString() + "|" + (t.FieldByName("Use")->AsBoolean() ? "use" : "-");
    return rows;
}

}  // namespace

TEST(TelnetServerCSV, FieldsSeparatorsAndPorts)
{
    // A line needs two or three fields, split by ";" or ",". One field, four fields or an empty
    // line is dropped. A port that is missing or not a number becomes 23, and blanks and a "\r"
    // around a field are cut, so "dx4, host4 ,8000\r" gives host4 and 8000.
    const std::vector<TTelnetServerRow> rows = ParseTelnetServersCSV(
        {"dx1;dx.example.org;7300", "dx2,cluster.example.net", "dx3;host;port", "only-a-name", "a;b;c;d", "", "dx4, host4 ,8000\r"});
    QStringList out;
    for (const TTelnetServerRow& r : rows)
        out << r.Name + "|" + r.Address + "|" + QString::number(r.Port) + "|" + (r.Use ? "use" : "-");
    EXPECT_EQ(out, (QStringList{"dx1|dx.example.org|7300|-", "dx2|cluster.example.net|23|-", "dx3|host|23|-",
                                "dx4|host4|8000|-"}));
    // Writing uses ";" as separator and leaves out the Use flag.
    EXPECT_EQ(TelnetServersCSV(rows).first(), "dx1;dx.example.org;7300");
}

TEST(TelnetEditors, ServerListThroughCSVAndTheFile)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    ASSERT_TRUE(WriteTestFile(folder + "in.csv", "b-node;dxc.example.org;7300\r\na-node,127.0.0.1\r\nbad line\r\n"));
    {
        // The number 2 picks the connection: it appears in the title and in the file name,
        // DATA/TelnetServers2.zr.
        TTelnetAddressForm form(folder, 2);
        EXPECT_EQ(form.windowTitle(), "Telnet server setup (Telnet2)");
        ASSERT_TRUE(form.LoadCSV(folder + "in.csv"));
        // Kept in name order; Use unset, so no host is selected.
        EXPECT_EQ(ServerRows(form.Table()), (QStringList{"a-node|127.0.0.1|23|-", "b-node|dxc.example.org|7300|-"}));
        EXPECT_EQ(form.SelectedHosts->count(), 0);
        // ServerRows left the cursor at the end, so the edit needs First to reach a-node.
        form.Table().First();
        form.Table().Edit();
        form.Table().FieldByName("Use")->SetAsBoolean(true);
        form.Table().Post();
        // The list of selected hosts is filled from the rows with Use set, so it is refreshed here
        // after the change.
        form.FillSelectedHosts();
        ASSERT_EQ(form.SelectedHosts->count(), 1);
        EXPECT_EQ(form.SelectedHosts->item(0)->text(), "a-node");
        ASSERT_TRUE(form.SaveCSV(folder + "out.csv"));
        form.accept();  // closing saves the connection's file
    }
    QFile csv(folder + "out.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The port that in.csv lacked is written out as 23, and lines end in CRLF. Use is not in the
    // CSV; it survives only in the connection's own file, as the reopened form shows with "use"
    // for a-node.
    EXPECT_EQ(csv.readAll(), "a-node;127.0.0.1;23\r\nb-node;dxc.example.org;7300\r\n");
    ASSERT_TRUE(QFile::exists(folder + "DATA/TelnetServers2.zr"));
    TTelnetAddressForm again(folder, 2);
    EXPECT_EQ(ServerRows(again.Table()), (QStringList{"a-node|127.0.0.1|23|use", "b-node|dxc.example.org|7300|-"}));
    // Deleting asks first; Cancel keeps the row.
    again.Grid->selectRow(0);
    // The answer must be queued before DeleteLine, which asks its question inside the call. The
    // selected row 0 is a-node, so it is the row that goes after IDOK.
    QueueMsgAnswer(IDCANCEL);
    again.DeleteLine();
    EXPECT_EQ(again.Table().RecordCount(), 2);
    QueueMsgAnswer(IDOK);
    again.DeleteLine();
    EXPECT_EQ(ServerRows(again.Table()), QStringList{"b-node|dxc.example.org|7300|-"});
    again.ClearList();
    EXPECT_EQ(again.Table().RecordCount(), 0);
}

TEST(TelnetEditors, ScriptAnswersMaskedAndTheFileTheOwnersOnly)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    ASSERT_TRUE(WriteTestFile(folder + "DATA/TelnetScripts3.zr", "not a table"));
    QStringList sent;
    {
        TScriptTableForm form(folder, 3, [&](const QString& c) { sent << c; });
        EXPECT_FALSE(QFile::exists(folder + "DATA/TelnetScripts3.zr"));  // unreadable: dropped
        form.InsertLine();
        // InsertLine adds the row, but the fields are filled in an Edit and Post of their own.
        form.Table().Edit();
        form.Table().FieldByName("LoginPrompt")->SetAsString("password:");
        form.Table().FieldByName("LoginPromptAnswer")->SetAsString("s3cret");
        form.Table().Post();
        // Column 1 is the answer column. The test asks its delegate for the text it would paint:
        // as many characters as the answer has, six for "s3cret", but not the answer.
        const QModelIndex answer = form.Grid->model()->index(0, 1);
        const auto* delegate = qobject_cast<QStyledItemDelegate*>(form.Grid->itemDelegateForColumn(1));
        ASSERT_NE(delegate, nullptr);
        const QString shown = delegate->displayText(answer.data(), QLocale());
        EXPECT_FALSE(shown.contains("s3cret"));
        EXPECT_EQ(shown.size(), 6);
        form.accept();
    }
    // Accepting the form saves the scripts and then leaves one command with the connection's
    // number, which tells the server which script to load again.
    EXPECT_EQ(sent, QStringList{"INITSCRIPT=3"});
    const QFileDevice::Permissions p = QFile::permissions(folder + "DATA/TelnetScripts3.zr");
    EXPECT_TRUE(p & QFileDevice::ReadOwner);
    EXPECT_FALSE(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    // The file is read by a plain table, without the form: the mask belongs to the view, and the
    // stored answer is the text as typed.
    Volga::TVolgaTable t;
    t.LoadFromFile(folder + "DATA/TelnetScripts3.zr");
    t.First();
    EXPECT_EQ(t.FieldByName("LoginPromptAnswer")->AsString(), "s3cret");
}

TEST(WebClusterSetup, NewNamesExistingFilesAndNamesOutsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // Only two keys are given, so the checks can tell stored values from the ones filled in:
    // FreqBegin is 15 as stored, while InfoEnd and the parse start text come from the defaults.
    ASSERT_TRUE(WriteTestFile(folder + "DATA/WWWClusterSetup/DXW.ini", "Address=http://dx.example.org/spots\r\nFreqBegin=15\r\n"));
    TZrIniFile main;
    QStringList sent;
    TSetupWWWClusterForm form(folder, main, [&](const QString& c) { sent << c; });
    // No name yet: Norwick's default, which has no file; the list has DXW.
    EXPECT_EQ(form.ClusterComboBox->currentText(), DefaultWWWClusterName());
    EXPECT_EQ(form.ClusterComboBox->findText("DXW"), 0);
    // Choosing a name loads that cluster's file into the edits, so a test must set the name first
    // and the other fields after it.
    form.ClusterComboBox->setCurrentText("DXW");
    EXPECT_EQ(form.AddressEdit->text(), "http://dx.example.org/spots");
    EXPECT_EQ(form.Positions[4]->value(), 15);  // stored FreqBegin
    EXPECT_EQ(form.Positions[7]->value(), 70);  // missing InfoEnd: what Norwick uses
    EXPECT_EQ(form.ParseBeginEdit->text(), "<pre><br>");

    // A new name creates its file and is selected.
    form.ClusterComboBox->setCurrentText("Mine");
    form.AddressEdit->setText("https://mine.example.org/");
    form.Positions[0]->setValue(3);
    // A successful Save does three things: it writes the cluster's file, stores the name in the
    // main settings and sends the reload command.
    ASSERT_TRUE(form.Save());
    EXPECT_EQ(main.ReadString("WWWClusterSetup", "ClusterName", ""), "Mine");
    EXPECT_EQ(sent, QStringList{"RELOAD_GENERAL_SETUP_FILE"});
    const TZrIniFile written(folder + "DATA/WWWClusterSetup/Mine.ini");
    // The file is read back with ReadWWWClusterSetup, so the keys the form writes must be the ones
    // that function reads. Positions[0] arrives as SpotterBegin, and the untouched MinBegin has
    // its default of 74.
    const TWWWClusterSetup s = ReadWWWClusterSetup(written);
    EXPECT_EQ(s.Address, "https://mine.example.org/");
    EXPECT_EQ(s.Columns.SpotterBegin, 3);
    EXPECT_EQ(s.Columns.MinBegin, 74);

    // A name that leaves the folder writes nothing.
    ClearRecordedMessages();
    // Joined to DATA/WWWClusterSetup/, the two steps up lead to the data folder itself, so the
    // file would be evil.ini there. Save must return false, show one message and leave the stored
    // name at "Mine".
    form.ClusterComboBox->setCurrentText("../../evil");
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_FALSE(QFile::exists(folder + "evil.ini"));
    EXPECT_EQ(main.ReadString("WWWClusterSetup", "ClusterName", ""), "Mine");
}
