// A contest worked through the real contest window: a real SQLite log, the
// system's cty.dat, the built Pelbrook plug-in and the radio on Hamlib's
// dummy rig (rigctld).
#include "contest/ContestMainForm.h"
#include "contest/ContestDataModule.h"
#include "contest/ContestPluginHost.h"
#include "contest/MultsData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "app/log/LogDataModule.h"
#include "app/log/ZrDataSet.h"
#include "app/log/tests/WorkedTestSupport.h"
#include "radio/RigParam.h"
#include "radio/TrxData.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariant>
#include <QComboBox>
#include <gtest/gtest.h>
#include <thread>

namespace {

uint16_t WindowTestFreePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

struct ContestWindowScripted : ::testing::Test {
    QProcess Rigctld;
    std::unique_ptr<TWorkedLog> Log;
    std::unique_ptr<TZrIniFile> MainIni;
    std::unique_ptr<TTrx> Pair;
    QString Root;

    void SetUp() override
    {
        if (!LoadSystemCountryFile())
            GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
        const QString rigctld = QStandardPaths::findExecutable("rigctld");
        if (rigctld.isEmpty())
            GTEST_SKIP() << "no rigctld";
        InitLogFieldTable();
        LoadShippedBandModeTables();
        const uint16_t port = WindowTestFreePort();
        Rigctld.start(rigctld, {"-m", "1", "-T", "127.0.0.1", "-t", QString::number(port)});
        ASSERT_TRUE(Rigctld.waitForStarted(5000));
        ASSERT_TRUE(ProcessEventsUntil([port] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(100);
        }, 10000));
        Log = std::make_unique<TWorkedLog>();
        Log->Open();
        Log->Module->LogDataSetOpenAndSort(false);
        Root = Log->Dir.path() + "/";
        QDir().mkpath(Root + "INI/CAT");
        QFile cat(Root + "INI/CAT/Hamlib1.ini");
        ASSERT_TRUE(cat.open(QIODevice::WriteOnly));
        cat.write("[RIGSetup]\r\nNetworkRadio=1\r\nNetAddress=127.0.0.1\r\nNetPort=" + QByteArray::number(port) + "\r\n");
        cat.close();
        MainIni = std::make_unique<TZrIniFile>(Root + "INI/kavro.ini");
        StationHooks().MainIni = [this] { return MainIni.get(); };
        ResetTuneState();
        Pair = std::make_unique<TTrx>();
        SetTrx(Pair.get());
        Pair->TrxData(1).OpenRadio(catHamlib);
        Tune(14250000, "SSB");
        ContestWindowHooks() = TContestWindowHooks();
        ContestWindowHooks().LogDataModule = [this] { return Log->Module.get(); };
        ContestWindowHooks().ProgramFolder = [] { return QStringLiteral(KAVRO_PROGRAM_DIR); };
        ContestWindowHooks().SpotServerCommand = [this](const QString& c) { SpotCommands << c; };
        // The contest's settings: Pelbrook, an EU station.
        QDir().mkpath(Root + "Contests/CQWW");
        TZrIniFile ini(Root + "Contests/CQWW/Contest.ini");
        ini.WriteString("ContestSetup", "ContestDLL", "Pelbrook");
        ini.WriteString("StationSetup", "Country", "OK");
        ini.WriteString("StationSetup", "Continent", "EU");
        ini.WriteString("StationSetup", "WAZ", "15");
        ini.SaveAnyWay();
        MainIni->WriteString("ContestModule", "LastContest", "CQWW");
        ClearRecordedMessages();
    }

    void TearDown() override
    {
        ContestWindowHooks() = TContestWindowHooks();
        if (Pair) {
            Pair->TrxData(1).CloseRadio();
            SetTrx(nullptr);
        }
        Pair.reset();
        StationHooks().MainIni = nullptr;
        Log.reset();
        if (Rigctld.state() != QProcess::NotRunning) {
            Rigctld.kill();
            Rigctld.waitForFinished(5000);
        }
    }

    void Tune(uint64_t hz, const QString& mode)
    {
        TTrxData& r = Pair->TrxData(1);
        r.SetTrxFreqTx(hz);
        r.SetTrxFreqRx(hz);
        r.SetModeName(mode, hz);
        ASSERT_TRUE(ProcessEventsUntil([&] { return r.TrxFreqTx() == hz && r.TrxModeName() == mode; }, 10000))
            << r.TrxFreqTx() << " " << r.TrxModeName().toStdString();
    }

    static void TypeCall(TContestMainForm& w, const QString& call)
    {
        w.CallContestEdit->setFocus();
        w.CallContestEdit->clear();
        for (QChar c : call) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w.CallContestEdit, &press);
        }
    }

    static void PressEnter(TContestMainForm& w)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w.CallContestEdit, &press);
    }

    QVariant Stored(const QString& field, const QString& call)
    {
        return Log->C().ExecuteScalar("SELECT " + field + " FROM Main WHERE Call = :c ORDER BY KeyField DESC LIMIT 1", {{"c", call}});
    }

    QStringList SpotCommands;
};

}  // namespace

TEST_F(ContestWindowScripted, PelbrookOnTheDummyRig)
{
    auto window = std::make_unique<TContestMainForm>();
    window->resize(700, 300);
    window->show();
    ASSERT_TRUE(IsContestOpen()) << (RecordedMessages().empty() ? std::string() : RecordedMessages()[0].Text.toStdString());
    EXPECT_EQ(window->windowTitle(), "Contest Window - CQ WW (SSB) (CQWW)");
    EXPECT_TRUE(SpotCommands.contains("CONTEST_ON"));
    EXPECT_TRUE(SpotCommands.contains("CONTEST_MODES=SSB\r\n"));
    EXPECT_EQ(window->BandBoxContest->currentText(), "20M");
    EXPECT_EQ(window->ModeBoxContest->currentText(), "SSB");

    TypeCall(*window, "DL1ABC");
    EXPECT_EQ(window->CallContestEdit->text(), "DL1ABC");
    EXPECT_TRUE(window->StatusPanels[0]->text().startsWith("New Double Mult:")) << window->StatusPanels[0]->text().toStdString();
    EXPECT_TRUE(window->StatusPanels[0]->text().contains(" 14")) << window->StatusPanels[0]->text().toStdString();
    EXPECT_TRUE(window->StatusPanels[0]->text().contains(" DL"));
    EXPECT_EQ(window->RcvN1ContestEdit->text(), "14");
    PressEnter(*window);
    EXPECT_EQ(Stored("ContestMults", "DL1ABC").toString(), "14/DL");
    EXPECT_EQ(Stored("ContestPoints", "DL1ABC").toInt(), 1);  // same continent, another country
    EXPECT_EQ(Stored("BandADIF", "DL1ABC").toString(), "20M");
    EXPECT_EQ(Stored("ContestNrReceive", "DL1ABC").toString(), "14");
    EXPECT_EQ(window->QSONumber(), 2);
    EXPECT_TRUE(window->CallContestEdit->text().isEmpty());

    TypeCall(*window, "DL2XYZ");
    EXPECT_EQ(window->StatusPanels[0]->text(), "New call");

    TypeCall(*window, "DL1ABC");
    EXPECT_EQ(window->CallContestLabel->text(), "DUPE");
    EXPECT_EQ(window->CallContestEdit->palette().color(QPalette::Base), QColor(255, 0, 0));

    // Typing in the received field rates the exchange without the dupe rule.
    window->RcvN1ContestEdit->setText("15");
    EXPECT_TRUE(window->CallContestLabel->text().isEmpty());
    EXPECT_EQ(window->StatusPanels[0]->text(), "New Mult:  15");
    TypeCall(*window, "DL1ABC");
    EXPECT_EQ(window->CallContestLabel->text(), "DUPE");

    // A status on a worker thread, as the spot reader asks it.
    uint32_t onWorker = 0;
    std::thread reader([&] {
        QString expected;
        int points = 0;
        QStringList mults;
        onWorker = GetCountryStatusContest("DL1ABC", "20M", "SSB", expected, points, mults);
    });
    reader.join();
    EXPECT_EQ(onWorker, 0x4000u);

    Tune(7150000, "SSB");
    window->BandChangeProc();
    EXPECT_EQ(window->BandBoxContest->currentText(), "40M");
    TypeCall(*window, "DL1ABC");
    EXPECT_TRUE(window->CallContestLabel->text().isEmpty());
    EXPECT_TRUE(window->StatusPanels[0]->text().startsWith("New Double Mult:"));

    // Recalculation from the log gives the same multipliers and score.
    Log->C().Execute("UPDATE Main SET ContestMults = 'x', ContestPoints = 9");
    QueueMsgAnswer(IDOK);
    window->RecalculateContest();
    EXPECT_EQ(Stored("ContestMults", "DL1ABC").toString(), "14/DL");
    EXPECT_EQ(Stored("ContestPoints", "DL1ABC").toInt(), 1);
    EXPECT_TRUE(Log->Module->LogDataSet->Active());
    TypeCall(*window, "DL1ABC");
    EXPECT_TRUE(window->StatusPanels[0]->text().startsWith("New Double Mult:"));  // still new on 40M

    // "123" is no call sign.
    TypeCall(*window, "123");
    EXPECT_EQ(window->CallContestLabel->text(), "Error Band/Mode");

    // Closing writes the tables, the score and LastQSO; reopening restores them.
    EXPECT_TRUE(window->CloseContest().isEmpty());
    EXPECT_FALSE(IsContestOpen());
    EXPECT_FALSE(ContestPlugin().IsLoaded());
    EXPECT_TRUE(SpotCommands.contains("CONTEST_OFF"));
    EXPECT_TRUE(QFileInfo(Root + "Contests/CQWW/WAZ.kvr").size() > 0);
    EXPECT_TRUE(QFileInfo(Root + "Contests/CQWW/Country.kvr").size() > 0);
    EXPECT_TRUE(QFileInfo(Root + "Contests/CQWW/StatisticTable.kvr").size() > 0);
    TZrIniFile ini(Root + "Contests/CQWW/Contest.ini");
    EXPECT_EQ(ini.ReadInteger("ContestSetup", "LastQSO", 0), 2);
    EXPECT_EQ(ini.ReadString("ContestSetup", "LogNameForContest", ""), "Main");
    EXPECT_EQ(MainIni->ReadString("ContestModule", "LastContest", ""), "CQWW");

    ASSERT_TRUE(window->OpenContest(true));
    EXPECT_EQ(window->QSONumber(), 2);
    Tune(14250000, "SSB");
    window->BandChangeProc();
    TypeCall(*window, "DL2XYZ");
    EXPECT_EQ(window->StatusPanels[0]->text(), "New call");  // DL and 14 remembered on 20M
    window.reset();
    EXPECT_FALSE(ContestPlugin().IsLoaded());
}

TEST_F(ContestWindowScripted, CtrlYDeletesTheNewestQSOAfterOneQuestion)
{
    Log->Qso("OK1AA", "OK", "20M", "SSB", 46000.0);
    Log->Qso("OK1BB", "OK", "20M", "SSB", 46002.0);
    Log->Qso("OK1CC", "OK", "20M", "SSB", 46001.0);
    Log->Module->LogDataSetOpenAndSort(false);
    auto window = std::make_unique<TContestMainForm>();
    window->show();
    Log->Module->LogDataSet->First();  // not the newest row
    ClearRecordedMessages();
    QueueMsgAnswer(IDNO);
    QKeyEvent no(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier);
    QApplication::sendEvent(window->CallContestEdit, &no);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("OK1BB")) << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(Log->Rows("1=1"), 3);
    QueueMsgAnswer(IDYES);
    QKeyEvent yes(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier);
    QApplication::sendEvent(window->CallContestEdit, &yes);
    EXPECT_EQ(Log->Rows("1=1"), 2);
    EXPECT_EQ(Log->Rows("Call = 'OK1BB'"), 0);
    window.reset();
}

TEST_F(ContestWindowScripted, ConfigurationNamesStayInContests)
{
    TContestMainForm window;
    ClearRecordedMessages();
    EXPECT_FALSE(window.SetContestCfgName("../../INI"));
    EXPECT_FALSE(window.SetContestCfgName("/tmp/x"));
    EXPECT_FALSE(QFile::exists(Root + "INI/Contest.ini"));
    EXPECT_EQ(RecordedMessages().size(), 2u);
    EXPECT_TRUE(window.SetContestCfgName(""));
    EXPECT_EQ(window.ContestCfgName(), "Greyvane");
    EXPECT_TRUE(QFileInfo(Root + "Contests/Greyvane").isDir());
}

TEST_F(ContestWindowScripted, ClosingUnloadsAndSaysWhatCouldNotBeSaved)
{
    auto window = std::make_unique<TContestMainForm>();
    window->show();
    ASSERT_TRUE(IsContestOpen());
    TypeCall(*window, "DL1ABC");
    PressEnter(*window);
    // The contest folder is gone and a file stands in its place.
    QDir(Root + "Contests/CQWW").removeRecursively();
    QFile blocker(Root + "Contests/CQWW");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ClearRecordedMessages();
    const QStringList failed = window->CloseContest();
    EXPECT_FALSE(failed.isEmpty());
    EXPECT_FALSE(ContestPlugin().IsLoaded());
    EXPECT_FALSE(IsContestOpen());
    ASSERT_FALSE(RecordedMessages().empty());
    bool named = false;
    for (const TRecordedMsg& m : RecordedMessages())
        named = named || m.Text.contains("Can not create directory: ");
    EXPECT_TRUE(named);
    window.reset();
}

TEST_F(ContestWindowScripted, OpeningSwitchesTheLogBeforeThePluginLoads)
{
    TZrIniFile ini(Root + "Contests/CQWW/Contest.ini");
    ini.WriteString("ContestSetup", "DataBaseNameForContest", Root + "Log/Other.kvr2");
    ini.WriteString("ContestSetup", "LogNameForContest", "Main");
    ini.SaveAnyWay();
    bool loadedAtSwitch = true;
    int stateAtSwitch = -1;
    QString switchedTo;
    ContestWindowHooks().OpenLogDatabase = [&](const QString& file, const QString&) {
        loadedAtSwitch = ContestPlugin().IsLoaded();
        stateAtSwitch = ProgramState();
        switchedTo = file;
    };
    auto window = std::make_unique<TContestMainForm>();
    window->show();
    EXPECT_EQ(switchedTo, Root + "Log/Other.kvr2");
    EXPECT_FALSE(loadedAtSwitch);
    EXPECT_EQ(stateAtSwitch, psBusy);
    EXPECT_EQ(ProgramState(), psWorking);
    EXPECT_TRUE(IsContestOpen());
    // Without the open-last flag the open log is kept and recorded.
    switchedTo.clear();
    ASSERT_TRUE(window->OpenContest(false));
    EXPECT_TRUE(switchedTo.isEmpty());
    window->CloseContest();
    TZrIniFile back(Root + "Contests/CQWW/Contest.ini");
    EXPECT_EQ(back.ReadString("ContestSetup", "DataBaseNameForContest", ""), Log->Path);
    window.reset();
}
