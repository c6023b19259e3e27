// The spot windows on the real road: Norwick, scripted clusters and the
// control object's reader, as Kavro3 runs them.
#include "NorwickEndToEndFixture.h"
#include "spots/window/MySpotsForm.h"
#include "spots/window/SendSpotForm.h"
#include "spots/cluster/TelnetForm.h"
#include "spots/cluster/TelnetEditForms.h"
#include "tables/VolgaDataset.h"
#include "controls/EditZr.h"
#include <QPushButton>
#include <QTabWidget>
#include <QScrollBar>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

namespace {

// The cluster line that arrives for what was sent, or empty.
bool ClusterGot(TScriptedCluster& cluster, const QByteArray& line)
{
    return ProcessEventsUntil([&] { return cluster.ReceivedLines().contains(line); }, 10000);
}

}  // namespace

// A spot sent through connection 2 arrives there as one "DX" line; a pasted
// line break makes no second command; a local spot is stored as source 5.
TEST_F(NorwickEndToEnd, SendSpotViaTelnet2AndAsLocalSpot)
{
    TScriptedCluster cluster, cluster2;
    cluster.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n"}};
    cluster2.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n"}};
    WriteServerList(Folder, 2, {{"127.0.0.1", cluster2.Port(), true}});
    {
        TZrIniFile norwick(Folder + "INI/SpotServer/Norwick.ini");
        norwick.WriteBool("NorwickForm", "Telnet2_Use", true);
        ASSERT_TRUE(norwick.SaveAnyWay());
    }
    Start(cluster, false);
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster2.ReceivedLines().contains("N0CALL"); }, 10000));

    TZrIniFile view;
    TSendSpotForm form(*Form, nullptr, &Main, &view);
    EXPECT_EQ(form.SendViaIndex(), 1);  // a fresh view sends to "Telnet"
    EXPECT_EQ(form.MactosToInfoEdit->text(), "[MODE]");
    form.SetSendVia(2);
    EXPECT_EQ(form.windowTitle(), "Telnet2");
    form.CallEdit->setText("K1ABC");
    form.FreqEdit->setValue(14025.0);
    form.InfoEdit->setText("tnx");
    ASSERT_TRUE(form.Send());
    ASSERT_TRUE(ClusterGot(cluster2, "DX 14025.0 K1ABC tnx"));
    EXPECT_TRUE(cluster2.Received().contains("DX 14025.0 K1ABC tnx\r\n"));

    form.InfoEdit->setText("up\r\nbye");
    form.CallEdit->setText("K1ABC\r");
    ASSERT_TRUE(form.Send());
    ASSERT_TRUE(ClusterGot(cluster2, "DX 14025.0 K1ABC upbye"));
    EXPECT_FALSE(cluster2.ReceivedLines().contains("bye"));
    EXPECT_FALSE(cluster.ReceivedLines().contains("DX 14025.0 K1ABC tnx"));

    // No call, or no frequency: nothing is sent.
    ClearRecordedMessages();
    form.CallEdit->clear();
    EXPECT_FALSE(form.Send());
    form.CallEdit->setText("K1ABC");
    form.FreqEdit->setValue(0);
    EXPECT_FALSE(form.Send());
    EXPECT_EQ(RecordedMessages().size(), 2u);

    // A local spot: through the spot file into the general store.
    form.SetSendVia(0);
    form.CallEdit->setText("DL1LOC");
    form.FreqEdit->setValue(14030.5);
    form.InfoEdit->setText("local");
    ASSERT_TRUE(form.Send());
    const TSpot local = StoredSpot("DL1LOC");
    ASSERT_EQ(local.GetDXCall(), "DL1LOC");
    EXPECT_EQ(local.SpotSource, 5);
    EXPECT_EQ(local.Freq, 14030500u);
    EXPECT_EQ(local.GetSpotterCall(), "Local spot");
    EXPECT_EQ(local.GetInfo(), "local");
    EXPECT_EQ(local.GetMode(), "CW");  // from the frequency

    // Closing keeps the comment, ticked or not; the view keeps the choice.
    form.close();
    EXPECT_EQ(Main.ReadString("SpotInfo", "Info", ""), "local");
}

TEST(SendSpotRules, MacrosCleaningAndTheClusterLine)
{
    TSendSpotMacroValues v;
    v.Mode = "CW";
    v.RSTS = "599";
    v.Info = "[MODE]";
    EXPECT_EQ(ApplySendSpotMacros("[MODE] [RSTS]", v), "CW 599");
    // "[INFO]" comes last: its text is not expanded again.
    EXPECT_EQ(ApplySendSpotMacros("[INFO] [MODE][MODE] [WWLOC]", v), "[MODE] CWCW ");
    EXPECT_EQ(CleanSpotText(QString("tnx\r\nQSO\t 73") + QChar(0x2028)), "tnxQSO 73");
    EXPECT_EQ(SendSpotClusterLine(14025000, "K1ABC", "tnx"), "DX 14025.0 K1ABC tnx");
    EXPECT_EQ(SendSpotClusterLine(7001200, "K1ABC", ""), "DX 7001.2 K1ABC ");
}

// Spots of the own call fill My spots; scrolling away pauses it with its
// caption, scrolling back resumes and refreshes.
TEST_F(NorwickEndToEnd, OwnCallSpotsShowInMySpotsAndPause)
{
    TScriptedCluster cluster;
    cluster.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n"}};
    Start(cluster, false);
    // Norwick knows the own call (the commands run in order) before the spots come.
    SendCommandToSpotServer("MYCALL=N0CALL");
    Form->SendCommandToTelnet("ping", 1);
    ASSERT_TRUE(ClusterGot(cluster, "ping"));
    QByteArray lines;
    for (int i = 0; i < 40; ++i)
        lines += EndToEndLine(QByteArray::number(14001 + i) + ".0", "N0CALL", "tnx " + QByteArray::number(i));
    cluster.Send(lines);
    TZrIniFile view;
    TMySpotsForm form(*Form, nullptr, &Main, &view);
    form.resize(400, 150);
    form.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.Model->rowCount() == 40; }, 15000)) << form.Model->rowCount();
    EXPECT_EQ(form.windowTitle(), "My spots");
    EXPECT_EQ(form.Model->RowAt(0)->SpotterCall, "W3LPL");
    QScrollBar* bar = form.Grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int end = bar->value();
    bar->setValue(end == 0 ? bar->maximum() : 0);
    EXPECT_TRUE(form.StopScrollSpots());
    EXPECT_EQ(form.windowTitle(), "My spots - *** Scrolling paused! ***");
    // While paused a refresh is skipped.
    Form->MyCallSpotsData.ClearData();
    form.RefreshMySpotTable(false);
    EXPECT_EQ(form.Model->rowCount(), 40);
    bar->setValue(end);
    EXPECT_FALSE(form.StopScrollSpots());
    EXPECT_EQ(form.windowTitle(), "My spots");
    EXPECT_EQ(form.Model->rowCount(), 0);  // refreshed at once
}

// Scrolling back in the second pane pauses that pane only: the others keep
// following their connection's text.
TEST_F(NorwickEndToEnd, TelnetWindowPausesOnlyTheScrolledPane)
{
    TScriptedCluster cluster, cluster2;
    cluster.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n"}};
    QByteArray many = "\r\nHello N0CALL\r\n";
    for (int i = 0; i < 60; ++i)
        many += "line " + QByteArray::number(i) + "\r\n";
    cluster2.Answers = {{"N0CALL", many}};
    WriteServerList(Folder, 2, {{"127.0.0.1", cluster2.Port(), true}});
    {
        TZrIniFile norwick(Folder + "INI/SpotServer/Norwick.ini");
        norwick.WriteBool("NorwickForm", "Telnet2_Use", true);
        ASSERT_TRUE(norwick.SaveAnyWay());
    }
    Start(cluster, false);
    TZrIniFile view;
    TTelnetForm form(*Form, nullptr, &view);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    form.resize(400, 200);
    form.show();
    form.PageControl->setCurrentIndex(1);
    TEditZr* pane2 = form.TelnetMemo[1];
    ASSERT_TRUE(ProcessEventsUntil([&] { return pane2->Text().contains("line 59"); }, 15000));
    ASSERT_GT(pane2->LineCount(), pane2->VisibleLineCount());
    pane2->ScrollToTop();
    EXPECT_TRUE(form.IsPanePaused(2));
    EXPECT_FALSE(form.IsPanePaused(1));
    EXPECT_TRUE(form.ScrollTelnetButton[1]->isVisibleTo(&form));
    cluster.Send("news on one\r\n");
    cluster2.Send("news on two\r\n");
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.TelnetMemo[0]->Text().contains("news on one"); }, 15000));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->Telnet2Text.GetText().contains("news on two"); }, 15000));
    EXPECT_FALSE(pane2->Text().contains("news on two"));
    // "Continue scroll" follows again, with what came meanwhile.
    form.ScrollTelnetButton[1]->click();
    EXPECT_FALSE(form.IsPanePaused(2));
    EXPECT_TRUE(pane2->Text().contains("news on two"));
    EXPECT_FALSE(form.ScrollTelnetButton[1]->isVisibleTo(&form));
    // The frame: the border sizes, the inside moves.
    EXPECT_EQ(form.EdgesAt(QPoint(1, 100)), Qt::LeftEdge);
    EXPECT_EQ(form.EdgesAt(QPoint(399, 199)), Qt::RightEdge | Qt::BottomEdge);
    EXPECT_EQ(form.EdgesAt(QPoint(200, 100)), Qt::Edges());
}

// A server put in with the editor is tried only once Use is ticked there.
TEST_F(NorwickEndToEnd, EditedServerIsTriedOnlyWithUse)
{
    TScriptedCluster cluster, cluster2;
    cluster.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n"}};
    cluster2.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n"}};
    ASSERT_TRUE(WriteTestFile(Folder + "servers.csv", "two;127.0.0.1;" + QByteArray::number(cluster2.Port()) + "\r\n"));
    {
        TTelnetAddressForm editor(Folder, 2);
        ASSERT_TRUE(editor.LoadCSV(Folder + "servers.csv"));
        editor.accept();
    }
    {
        TZrIniFile norwick(Folder + "INI/SpotServer/Norwick.ini");
        norwick.WriteBool("NorwickForm", "Telnet2_Use", true);
        ASSERT_TRUE(norwick.SaveAnyWay());
    }
    Start(cluster, false);
    // Connection 2 found no server to use (its list has Use unset).
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Form->Telnet2Text.GetText().isEmpty(); }, 10000));
    EXPECT_FALSE(cluster2.HasClient()) << Form->Telnet2Text.GetText().toStdString();
    {
        TTelnetAddressForm editor(Folder, 2);
        editor.Table().First();
        editor.Table().Edit();
        editor.Table().FieldByName("Use")->SetAsBoolean(true);
        editor.Table().Post();
        editor.accept();
    }
    Form->Connect(2);
    ASSERT_TRUE(ClusterGot(cluster2, "N0CALL")) << Form->Telnet2Text.GetText().toStdString();
}
