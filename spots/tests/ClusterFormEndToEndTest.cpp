// The cluster window over the real road of a spot: the scripted cluster
// feeds the real Norwick, the control object's reader fills the stores from
// a small log, and the window shows them; its telnet page talks back to the
// cluster through Norwick.
#include "spots/cluster/ClusterForm.h"
#include "spots/window/ClusterHooks.h"
#include "NorwickEndToEndFixture.h"
#include "Utils/settings/Utils_Macros.h"
#include "controls/EditZr.h"
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

struct ClusterEndToEnd : NorwickEndToEnd {
    TZrIniFile View;
    TClusterForm* Window = nullptr;
    void TearDown() override
    {
        delete Window;
        ClusterHooks() = TClusterHooks();
        TZrIniFile empty;
        ReadAlarmStatusSettings(empty);
        NorwickEndToEnd::TearDown();
    }
    void OpenWindow()
    {
        Main.WriteBool("ColorOfCountryStatus", "UseHighlightNewCountryStatus", true);
        Main.WriteBool("ColorOfCountryStatus", "UseHighlightDupeQSOStatus", true);
        ReadAlarmStatusSettings(Main);
        Window = new TClusterForm(*Form, nullptr, {&Main, &View});
        Window->setAttribute(Qt::WA_DeleteOnClose, false);
        Window->resize(900, 500);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
    }
    int GridRow(const QString& call)
    {
        QAbstractItemModel* m = Window->ClusterGrid->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == call)
                return r;
        return -1;
    }
    QColor CallCellColour(const QString& call)
    {
        QTableView* grid = Window->ClusterGrid;
        const QRect cell = grid->visualRect(grid->model()->index(GridRow(call), 0));
        return grid->viewport()->grab().toImage().pixelColor(cell.right() - 4, cell.center().y());
    }
};

}  // namespace

// A new country and a dupe arrive through Norwick and show with their
// status colours in the DXCall cell.
TEST_F(ClusterEndToEnd, ScriptedSpotsShowColouredByStatus)
{
    Log.Qso("K1ABC", "K", "20M", "CW", WorkedDay(2025, 5, 1));
    RebuildFromLog();
    TScriptedCluster cluster;
    cluster.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n" + EndToEndLine("14025.3", "K1ABC", "dupe") +
                                      EndToEndLine("14030.0", "JA1XYZ", "new one")}};
    Start(cluster, false);
    OpenWindow();
    ASSERT_TRUE(ProcessEventsUntil([&] { return GridRow("K1ABC") >= 0 && GridRow("JA1XYZ") >= 0; }, 15000));
    EXPECT_EQ(CallCellColour("JA1XYZ"), QColor(255, 0, 0));        // new country
    EXPECT_EQ(CallCellColour("K1ABC"), QColor(0xC0, 0xC0, 0xC0));  // dupe

    // The telnet page shows the cluster's text.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Window->TelnetMemo[0]->Text().contains("Hello N0CALL"); }, 10000));
}

// Macros and the command line reach the cluster through Norwick.
TEST_F(ClusterEndToEnd, TelnetPageTalksToTheCluster)
{
    RebuildFromLog();
    QStringList lines{"SH/DX", "[CLEAR]DX/20"};
    WriteMacroText(Main, "TelnetMacros", "F1", lines, 0);
    lines = {"SH/DX [5"};
    WriteMacroText(Main, "TelnetMacros", "F2", lines, 0);
    TScriptedCluster cluster;
    cluster.Answers = {{"N0CALL", "\r\nHello N0CALL\r\n"}};
    Start(cluster, false);
    OpenWindow();
    Window->PageControl->setCurrentIndex(TClusterForm::pgTelnet);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Window->TelnetMemo[0]->Text().contains("Hello N0CALL"); }, 10000));
    // The caption names the connection Norwick reported.
    const QString connected = QStringLiteral("Telnet (127.0.0.1:%1)").arg(cluster.Port());
    EXPECT_TRUE(ProcessEventsUntil([&] { return Window->windowTitle().startsWith(connected); }, 5000))
        << Window->windowTitle().toStdString();

    QTest::mouseClick(Window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    EXPECT_EQ(Window->TelnetMemo[0]->Text(), "");  // cleared between the two lines
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.ReceivedLines().contains("DX/20"); }, 10000))
        << cluster.Received().toStdString();
    const QList<QByteArray> got = cluster.ReceivedLines();
    EXPECT_LT(got.indexOf("SH/DX"), got.indexOf("DX/20"));
    EXPECT_TRUE(cluster.Received().contains("SH/DX\r\nDX/20\r\n"));

    QTest::mouseClick(Window->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.ReceivedLines().contains("SH/DX [5"); }, 10000));

    Window->TelnetCommandEdit[0]->setText("SH/WWV");
    QTest::keyClick(Window->TelnetCommandEdit[0], Qt::Key_Return);
    EXPECT_EQ(Window->TelnetCommandEdit[0]->text(), "");
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.ReceivedLines().contains("SH/WWV"); }, 10000));
}
