// A contest worked through the real contest window: a real SQLite log, the
// system's cty.dat, the built Pelbrook plug-in and the radio on Hamlib's
// dummy rig (rigctld).
#include "contest/ContestMainForm.h"
#include "Utils/station/ProgramServices.h"
#include "contest/ContestDataModule.h"
#include "contest/ContestPluginHost.h"
#include "contest/ContestScoreForm.h"
#include "controls/FloatSpinEditZr.h"
#include "qso/dialogs/ValueInput.h"
#include "contest/MultsData.h"
#include "Utils/db/ZrTable.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/Statistic.h"
#include "controls/WaitForm.h"
#include "log/dataset/ZrDataSet.h"
#include "log/tests/WorkedTestSupport.h"
#include "radio/drivers/RigParam.h"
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
#include <QPushButton>
#include <QAction>
#include <QGraphicsEffect>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Answers the next value dialog from the event loop: OK with `text`, or Cancel.
void WindowTestAnswerValue(bool accept, const QString& text)
{
    // Call this before the action that opens the dialog: the timer only queues the answer, and it
    // runs once the dialog's event loop turns. If no value dialog becomes visible within 5 seconds
    // the lambda gives up without a click.
    QTimer::singleShot(0, [accept, text] {
        if (!ProcessEventsUntil([] { return ValueInputForm() && ValueInputForm()->isVisible(); }, 5000))
            return;
        TValueInputForm& f = *ValueInputForm();
        if (accept) {
            f.ValueEdit->setText(text);
            f.OKButton->click();
        } else {
            f.CancelButton->click();
        }
    });
}

// Port 0 lets the system pick an unused port. The local server closes when the function returns,
// which leaves the number free for rigctld to bind.
uint16_t WindowTestFreePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Fixture that builds a complete station in a temporary folder: log, settings files, rig daemon
// and radio. Each test then creates its own window. Several global hooks hold lambdas that capture
// this object, so whatever SetUp installs has to be taken out again in TearDown before the members
// go.
struct ContestWindowScripted : ::testing::Test {
    QProcess Rigctld;
    std::unique_ptr<TWorkedLog> Log;
    std::unique_ptr<TZrIniFile> MainIni, ViewIni;
    std::unique_ptr<TTrx> Pair;
    QString Root;

    void SetUp() override
    {
        // A skip leaves SetUp at once and the test body does not run, but GoogleTest still calls
        // TearDown. So TearDown has to cope with a fixture where the log, the radio and the
        // process were never created.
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
        // A started process is not yet a listening one. Each try uses a fresh socket and waits up
        // to 100 ms, until rigctld accepts a connection or 10 seconds are over.
        ASSERT_TRUE(ProcessEventsUntil([port] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(100);
        }, 10000));
        Log = std::make_unique<TWorkedLog>();
        Log->Open();
        Log->Module->LogDataSetOpenAndSort(false);
        // The trailing slash matters: the paths below are made by plain concatenation, such as
        // Root + "INI/kavro.ini".
        Root = Log->Dir.path() + "/";
        QDir().mkpath(Root + "INI/CAT");
        QFile cat(Root + "INI/CAT/Hamlib1.ini");
        ASSERT_TRUE(cat.open(QIODevice::WriteOnly));
        // Polled as the radio tests poll rigctld: without the default pause
        // after each set command, a tuning is read back at once.
        cat.write("[RIGSetup]\r\nNetworkRadio=1\r\nNetAddress=127.0.0.1\r\nNetPort=" + QByteArray::number(port) +
                  "\r\nStatusCommandPollInterval=100\r\nSetCommandPollInterval=0\r\n");
        cat.close();
        MainIni = std::make_unique<TZrIniFile>(Root + "INI/kavro.ini");
        // The hook hands out a raw pointer and the fixture keeps ownership, so it stays valid only
        // while MainIni lives. The same holds for ViewIni, which outlives the windows of a test
        // and so carries their view settings from one window to the next.
        StationHooks().MainIni = [this] { return MainIni.get(); };
        ViewIni = std::make_unique<TZrIniFile>(Root + "INI/kavro_view.ini");
        StationHooks().ViewIni = [this] { return ViewIni.get(); };
        ResetTuneState();
        Pair = std::make_unique<TTrx>();
        // The pair is registered globally before radio 1 is opened and tuned. The fixture still
        // owns it, so TearDown clears the global pointer before it destroys the object.
        SetTrx(Pair.get());
        Pair->TrxData(1).OpenRadio(catHamlib);
        // Starting point for the tests: 20 m SSB. The window takes band and mode from the radio,
        // so tests that need others tune before they create it.
        Tune(14250000, "SSB");
        // Both hook sets go back to their defaults first, so nothing set by an earlier test
        // remains. The assignments below must come after this reset or they would be wiped out.
        ContestWindowHooks() = TContestWindowHooks();
        ProgramServices() = TProgramServices();
        SetLogModule(Log->Module.get());
        ContestWindowHooks().ProgramFolder = [] { return QStringLiteral(KAVRO_PROGRAM_DIR); };
        // The commands are collected instead of sent, which lets a test check what the window told
        // the spot server on opening and closing.
        ContestWindowHooks().SpotServerCommand = [this](const QString& c) { SpotCommands << c; };
        // The contest's settings: Pelbrook, an EU station.
        QDir().mkpath(Root + "Contests/CQWW");
        TZrIniFile ini(Root + "Contests/CQWW/Contest.ini");
        ini.WriteString("ContestSetup", "ContestDLL", "Pelbrook");
        // The own station decides the points: with OK in EU, a DL station is another country on
        // the same continent and gives 1 point in the Pelbrook contest.
        ini.WriteString("StationSetup", "Country", "OK");
        ini.WriteString("StationSetup", "Continent", "EU");
        ini.WriteString("StationSetup", "WAZ", "15");
        ini.SaveAnyWay();
        // The window finds its contest through LastContest, so the folder name here must match the
        // one that holds Contest.ini. UseContest replaces this entry for tests of other contests.
        MainIni->WriteString("ContestModule", "LastContest", "CQWW");
        // Messages recorded while the fixture was set up are dropped, so tests that look at the
        // first message or count them see their own.
        ClearRecordedMessages();
    }

    void TearDown() override
    {
        // Order matters here: the hooks go first because they capture the fixture, the log module
        // is unregistered before the log is destroyed, and the radio is closed while rigctld still
        // runs.
        ContestWindowHooks() = TContestWindowHooks();
        ProgramServices() = TProgramServices();
        SetLogModule(nullptr);
        // Pair is null when SetUp was skipped or failed before creating it, and then there is no
        // radio to close.
        if (Pair) {
            Pair->TrxData(1).CloseRadio();
            SetTrx(nullptr);
        }
        Pair.reset();
        StationHooks().MainIni = nullptr;
        StationHooks().ViewIni = nullptr;
        Log.reset();
        // The daemon does not end by itself, so it is killed and awaited. A QProcess destroyed
        // while its process still runs would warn and block.
        if (Rigctld.state() != QProcess::NotRunning) {
            Rigctld.kill();
            Rigctld.waitForFinished(5000);
        }
    }

    // Sets transmit and receive frequency and the mode, then runs the event loop until the polled
    // values match. Only after that may a test call BandChangeProc or ModeChangeProc, as these
    // would otherwise work on the old frequency or mode. The assertion ends just this function
    // when it fails; the calling test goes on.
    void Tune(uint64_t hz, const QString& mode)
    {
        TTrxData& r = Pair->TrxData(1);
        r.SetTrxFreqTx(hz);
        r.SetTrxFreqRx(hz);
        r.SetModeName(mode, hz);
        ASSERT_TRUE(ProcessEventsUntil([&] { return r.TrxFreqTx() == hz && r.TrxModeName() == mode; }, 10000))
            << r.TrxFreqTx() << " " << r.TrxModeName().toStdString();
    }

    // Types as an operator would, one key press per character, so the window rates each partial
    // call on the way. The events carry only their text, with key code 0. sendEvent delivers
    // directly, so the edit has handled the whole call on return and tests can read the labels at
    // once.
    static void TypeCall(TContestMainForm& w, const QString& call)
    {
        w.CallContestEdit->setFocus();
        w.CallContestEdit->clear();
        for (QChar c : call) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w.CallContestEdit, &press);
        }
    }

    // Enter goes to the call field even when the exchange was filled in last; in these tests it
    // logs the QSO.
    static void PressEnter(TContestMainForm& w)
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w.CallContestEdit, &press);
    }

    // Reads one column of the record with the highest KeyField for this call, so a call logged
    // twice gives its latest QSO. The column name is joined into the SQL because names cannot be
    // bound as parameters; the call itself is bound.
    QVariant Stored(const QString& field, const QString& call)
    {
        return Log->C().ExecuteScalar("SELECT " + field + " FROM Main WHERE Call = :c ORDER BY KeyField DESC LIMIT 1", {{"c", call}});
    }

    // A contest folder of its own with `dll` (may be empty), opened next.
    void UseContest(const QString& name, const QString& dll)
    {
        QDir().mkpath(Root + "Contests/" + name);
        TZrIniFile ini(Root + "Contests/" + name + "/Contest.ini");
        ini.WriteString("ContestSetup", "ContestDLL", dll);
        ini.WriteString("StationSetup", "Country", "OK");
        ini.WriteString("StationSetup", "Continent", "EU");
        ini.WriteString("StationSetup", "WAZ", "15");
        ini.SaveAnyWay();
        MainIni->WriteString("ContestModule", "LastContest", name);
    }

    // Builds the score lines straight from the window's statistics table, without a score window.
    // Tests compare them literally, so column widths and trailing blanks count.
    static QStringList ScoreText(const TContestMainForm& w)
    {
        QStringList texts;
        for (const TScoreLine& line : BuildScoreText(*w.ContestData->StatisticTable(), ContestMultNames(), QString()))
            texts << line.Text;
        return texts;
    }

    QStringList SpotCommands;
};

}  // namespace

// One long session in which later steps rest on earlier ones: DL1ABC logged on 20 m is what makes
// the later dupe, the known multipliers and the reopened tables testable. Moving or removing a
// step changes what the following lines may expect.
TEST_F(ContestWindowScripted, PelbrookOnTheDummyRig)
{
    auto window = std::make_unique<TContestMainForm>();
    window->resize(700, 300);
    window->show();
    // If the contest did not open, the first recorded message is printed as the likely reason. The
    // check for an empty list keeps the index valid.
    ASSERT_TRUE(IsContestOpen()) << (RecordedMessages().empty() ? std::string() : RecordedMessages()[0].Text.toStdString());
    EXPECT_EQ(window->windowTitle(), "Contest Window - CQ WW (SSB) (CQWW)");
    EXPECT_TRUE(SpotCommands.contains("CONTEST_ON"));
    EXPECT_TRUE(SpotCommands.contains("CONTEST_MODES=SSB\r\n"));
    EXPECT_EQ(window->BandBoxContest->currentText(), "20M");
    EXPECT_EQ(window->ModeBoxContest->currentText(), "SSB");

    TypeCall(*window, "DL1ABC");
    EXPECT_EQ(window->CallContestEdit->text(), "DL1ABC");
    // Nothing is logged yet, so zone 14 and country DL are both new on 20 m, which makes it a
    // double multiplier.
    EXPECT_TRUE(window->StatusPanels[0]->text().startsWith("New Double Mult:")) << window->StatusPanels[0]->text().toStdString();
    EXPECT_TRUE(window->StatusPanels[0]->text().contains(" 14")) << window->StatusPanels[0]->text().toStdString();
    EXPECT_TRUE(window->StatusPanels[0]->text().contains(" DL"));
    // The zone is filled in from the call before anything is received. Enter then stores it as the
    // received exchange, checked below.
    EXPECT_EQ(window->RcvN1ContestEdit->text(), "14");
    PressEnter(*window);
    // The zone stands before the slash and the country after it. A part that is no new multiplier
    // is stored as a dash, as the recalculation test shows with "-/F".
    EXPECT_EQ(Stored("ContestMults", "DL1ABC").toString(), "14/DL");
    EXPECT_EQ(Stored("ContestPoints", "DL1ABC").toInt(), 1);  // same continent, another country
    EXPECT_EQ(Stored("BandADIF", "DL1ABC").toString(), "20M");
    EXPECT_EQ(Stored("ContestNrReceive", "DL1ABC").toString(), "14");
    // This is the number of the next QSO: one is logged, so it shows 2. The same value is saved as
    // LastQSO on closing.
    EXPECT_EQ(window->QSONumber(), 2);
    EXPECT_TRUE(window->CallContestEdit->text().isEmpty());

    TypeCall(*window, "DL2XYZ");
    // Another German station: DL and zone 14 were taken by DL1ABC on this band, so only the call
    // is new.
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
    // The lambda writes to locals by reference, which is sound because the thread is joined before
    // they are read. While join blocks, the main event loop stands still, so the status call has
    // to finish without it.
    std::thread reader([&] {
        QString expected;
        int points = 0;
        QStringList mults;
        onWorker = GetCountryStatusContest("DL1ABC", "20M", "SSB", expected, points, mults);
    });
    reader.join();
    EXPECT_EQ(onWorker, 0x4000u);

    Tune(7150000, "SSB");
    // Called directly to make the window take over the new band; Tune has already waited for the
    // radio to report it.
    window->BandChangeProc();
    EXPECT_EQ(window->BandBoxContest->currentText(), "40M");
    // Dupes and multipliers count per band in this contest: the same call is no dupe on 40 m, and
    // both 14 and DL are new again.
    TypeCall(*window, "DL1ABC");
    EXPECT_TRUE(window->CallContestLabel->text().isEmpty());
    EXPECT_TRUE(window->StatusPanels[0]->text().startsWith("New Double Mult:"));

    // Recalculation from the log gives the same multipliers and score.
    Log->C().Execute("UPDATE Main SET ContestMults = 'x', ContestPoints = 9");
    // The recalculation asks first, so its answer has to be queued before the call.
    QueueMsgAnswer(IDOK);
    window->RecalculateContest();
    EXPECT_EQ(Stored("ContestMults", "DL1ABC").toString(), "14/DL");
    EXPECT_EQ(Stored("ContestPoints", "DL1ABC").toInt(), 1);
    EXPECT_TRUE(Log->Module->LogDataSet->Active());
    TypeCall(*window, "DL1ABC");
    // The rebuilt tables must hold DL and 14 for 20 m only. If the recalculation filed them under
    // the current band, this call would no longer be a double multiplier.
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
    // Created after the close, so it reads the values just written and not older ones.
    TZrIniFile ini(Root + "Contests/CQWW/Contest.ini");
    EXPECT_EQ(ini.ReadInteger("ContestSetup", "LastQSO", 0), 2);
    EXPECT_EQ(ini.ReadString("ContestSetup", "LogNameForContest", ""), "Main");
    EXPECT_EQ(MainIni->ReadString("ContestModule", "LastContest", ""), "CQWW");

    // The same window opens the contest again. The QSO number comes back as 2, from the saved
    // state and not from a fresh count.
    ASSERT_TRUE(window->OpenContest(true));
    EXPECT_EQ(window->QSONumber(), 2);
    Tune(14250000, "SSB");
    window->BandChangeProc();
    TypeCall(*window, "DL2XYZ");
    EXPECT_EQ(window->StatusPanels[0]->text(), "New call");  // DL and 14 remembered on 20M
    // Destroying the window with a contest open must unload the plug-in as well, not only an
    // explicit CloseContest.
    window.reset();
    EXPECT_FALSE(ContestPlugin().IsLoaded());
}

TEST_F(ContestWindowScripted, CtrlYDeletesTheNewestQSOAfterOneQuestion)
{
    // The times are out of order: OK1BB has the latest, 46002, but was added second, and OK1CC was
    // added last with 46001. So the test tells the newest by time from the last one added.
    Log->Qso("OK1AA", "OK", "20M", "SSB", 46000.0);
    Log->Qso("OK1BB", "OK", "20M", "SSB", 46002.0);
    Log->Qso("OK1CC", "OK", "20M", "SSB", 46001.0);
    Log->Module->LogDataSetOpenAndSort(false);
    auto window = std::make_unique<TContestMainForm>();
    window->show();
    // With the cursor on another row, deleting the current record instead of the newest would be
    // noticed.
    Log->Module->LogDataSet->First();  // not the newest row
    ClearRecordedMessages();
    // Answered No: exactly one question that names OK1BB, and all three records stay.
    QueueMsgAnswer(IDNO);
    QKeyEvent no(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier);
    QApplication::sendEvent(window->CallContestEdit, &no);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("OK1BB")) << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(Log->Rows("1=1"), 3);
    // Answered Yes: one record fewer, and it is OK1BB that is gone.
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
    // One name climbs out of the contests folder and the other is an absolute path. Each refusal
    // records one message, which makes the two counted below.
    EXPECT_FALSE(window.SetContestCfgName("../../INI"));
    EXPECT_FALSE(window.SetContestCfgName("/tmp/x"));
    EXPECT_FALSE(QFile::exists(Root + "INI/Contest.ini"));
    EXPECT_EQ(RecordedMessages().size(), 2u);
    // An empty name is accepted and stands for Greyvane, whose folder is created.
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
    // A failed save must not stop the rest of the closing: the plug-in is still unloaded and the
    // contest counts as closed.
    const QStringList failed = window->CloseContest();
    EXPECT_FALSE(failed.isEmpty());
    EXPECT_FALSE(ContestPlugin().IsLoaded());
    EXPECT_FALSE(IsContestOpen());
    ASSERT_FALSE(RecordedMessages().empty());
    // The closing may record more than one message, so the whole list is searched for the one
    // about the folder.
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
    // The other log must exist as a file, or the opening would stop with "not found" before
    // reaching the switch.
    ASSERT_TRUE(QFile::copy(Log->Path, Root + "Log/Other.kvr2"));
    // The starting values are the wrong answers, so the test also fails if the hook is never
    // called.
    bool loadedAtSwitch = true;
    int stateAtSwitch = -1;
    QString switchedTo;
    // The hook only records the file name, the plug-in state and the program state at the moment
    // of the switch. No log is really changed, so Log->Path stays open, and that is the name the
    // close writes back further down.
    ContestWindowHooks().OpenLogDatabase = [&](const QString& file, const QString&) {
        loadedAtSwitch = ContestPlugin().IsLoaded();
        stateAtSwitch = ProgramState();
        switchedTo = file;
    };
    auto window = std::make_unique<TContestMainForm>();
    window->show();
    EXPECT_EQ(switchedTo, Root + "Log/Other.kvr2");
    EXPECT_FALSE(loadedAtSwitch);
    // The program is busy during the switch and must be back to working when the opening is done.
    EXPECT_EQ(stateAtSwitch, psBusy);
    EXPECT_EQ(ProgramState(), psWorking);
    EXPECT_TRUE(IsContestOpen());
    // Without the open-last flag the open log is kept and recorded.
    switchedTo.clear();
    // With false the log named in the settings is ignored: no switch takes place, and closing
    // records the log that is open.
    ASSERT_TRUE(window->OpenContest(false));
    EXPECT_TRUE(switchedTo.isEmpty());
    window->CloseContest();
    TZrIniFile back(Root + "Contests/CQWW/Contest.ini");
    EXPECT_EQ(back.ReadString("ContestSetup", "DataBaseNameForContest", ""), Log->Path);
    window.reset();
}

// The contest's log file or the main settings' log file is gone: opening
// either would close the open log and open nothing. The open log stays,
// the operator is told, and the contest's settings keep naming its log.
TEST_F(ContestWindowScripted, MissingLogFileKeepsTheOpenLog)
{
    const QString gone = Root + "Log/Gone.kvr2";
    {
        TZrIniFile ini(Root + "Contests/CQWW/Contest.ini");
        ini.WriteString("ContestSetup", "DataBaseNameForContest", gone);
        ini.WriteString("ContestSetup", "LogNameForContest", "Main");
        ini.SaveAnyWay();
    }
    auto named = [](const QString& text) {
        for (const TRecordedMsg& m : RecordedMessages())
            if (m.Text.contains(text))
                return true;
        return false;
    };
    auto window = std::make_unique<TContestMainForm>();
    // The contest is opened by the show, not by the constructor, so the settings must be saved
    // before this line.
    window->show();
    EXPECT_TRUE(named("Log database file not found: " + gone));
    EXPECT_FALSE(IsContestOpen());
    EXPECT_FALSE(ContestPlugin().IsLoaded());
    EXPECT_EQ(window->windowTitle(), "Contest Window - No contest selected");
    EXPECT_EQ(ProgramState(), psWorking);
    // The refusal has to come before the open log is closed: file, active flag and table name are
    // all unchanged.
    EXPECT_EQ(Log->Module->LogBase.FileName(), Log->Path);
    EXPECT_TRUE(Log->Module->LogBase.FActive);
    EXPECT_EQ(Log->Module->LogName(), "Main");
    EXPECT_EQ(TZrIniFile(Root + "Contests/CQWW/Contest.ini").ReadString("ContestSetup", "DataBaseNameForContest", ""), gone);

    // Going back to the main settings' log, a bare name in Log/.
    MainIni->WriteString("MainSetup", "DataBaseName", "Gone.kvr2");
    MainIni->WriteString("MainSetup", "ActiveTableName", "Main");
    ClearRecordedMessages();
    // Destroying the window is what triggers the return to the main settings' log, so the second
    // message appears here.
    window.reset();
    EXPECT_TRUE(named("Log database file not found: " + gone));
    EXPECT_EQ(ProgramState(), psWorking);
    EXPECT_EQ(Log->Module->LogBase.FileName(), Log->Path);
    EXPECT_TRUE(Log->Module->LogBase.FActive);
    EXPECT_EQ(Log->Module->LogName(), "Main");
}

// A log file that is there but no database: the switch leaves no log
// open, which is reported, and the contest's settings are not rewritten
// with what the module holds afterwards.
TEST_F(ContestWindowScripted, LogThatDoesNotOpenIsReportedAndNotRecorded)
{
    const QString broken = Root + "Log/Broken.kvr2";
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file exists, so it passes the check for a missing log, but it lacks the SQLite header,
    // so the failure comes only when the database is opened.
    f.write(QByteArray(4096, 'x'));
    f.close();
    {
        TZrIniFile ini(Root + "Contests/CQWW/Contest.ini");
        ini.WriteString("ContestSetup", "DataBaseNameForContest", broken);
        ini.WriteString("ContestSetup", "LogNameForContest", "Main");
        ini.SaveAnyWay();
    }
    auto window = std::make_unique<TContestMainForm>();
    window->show();
    bool named = false;
    for (const TRecordedMsg& m : RecordedMessages())
        named = named || m.Text.endsWith("Can not open log Main of " + broken);
    EXPECT_TRUE(named);
    EXPECT_FALSE(IsContestOpen());
    EXPECT_EQ(ProgramState(), psWorking);
    EXPECT_EQ(TZrIniFile(Root + "Contests/CQWW/Contest.ini").ReadString("ContestSetup", "DataBaseNameForContest", ""), broken);
    window.reset();
}

// Errors of the log switch and of the opening never leave the show handler
// for Qt: they are reported, the state is restored, no contest is open.
TEST_F(ContestWindowScripted, ErrorsOfTheOpeningAreReportedAtTheShow)
{
    const QString other = Root + "Log/Other.kvr2";
    // The contest must name an existing log other than the open one; otherwise the switch, and
    // with it the throwing hook, would not be reached.
    ASSERT_TRUE(QFile::copy(Log->Path, other));
    {
        TZrIniFile ini(Root + "Contests/CQWW/Contest.ini");
        ini.WriteString("ContestSetup", "DataBaseNameForContest", other);
        ini.WriteString("ContestSetup", "LogNameForContest", "Main");
        ini.SaveAnyWay();
    }
    ContestWindowHooks().OpenLogDatabase = [](const QString&, const QString&) { throw EZrException("Log switch failed"); };
    auto window = std::make_unique<TContestMainForm>();
    // Qt does not support exceptions that pass through its event handlers, so the show handler has
    // to catch them itself.
    EXPECT_NO_THROW(window->show());
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("Log switch failed"));
    EXPECT_FALSE(IsContestOpen());
    EXPECT_EQ(ProgramState(), psWorking);
    EXPECT_EQ(Log->Module->LogBase.FileName(), Log->Path);
    window.reset();

    // Thrown later in the opening (the plug-in folder).
    ContestWindowHooks().OpenLogDatabase = nullptr;
    ContestWindowHooks().ProgramFolder = []() -> QString { throw EZrException("No plug-in folder"); };
    ClearRecordedMessages();
    window = std::make_unique<TContestMainForm>();
    {
        TZrIniFile ini(Root + "Contests/CQWW/Contest.ini");
        ini.WriteString("ContestSetup", "DataBaseNameForContest", Log->Path);
        ini.SaveAnyWay();
    }
    EXPECT_NO_THROW(window->show());
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("No plug-in folder"));
    EXPECT_FALSE(IsContestOpen());
    EXPECT_EQ(window->windowTitle(), "Contest Window - No contest selected");
    window.reset();
}

// Tamsett: multipliers counted once for the whole contest (kind 0), CW on
// 160 m only.
TEST_F(ContestWindowScripted, TamsettCountsMultipliersOnceWithItsPoints)
{
    UseContest("CQ160", "Tamsett");
    // Tuned before the window exists, so that it opens on 160 m CW and shows the mode in its
    // title.
    Tune(1830000, "CW");
    auto window = std::make_unique<TContestMainForm>();
    window->resize(700, 300);
    window->show();
    ASSERT_TRUE(IsContestOpen());
    EXPECT_EQ(window->windowTitle(), "Contest Window - CQ WW 160m (CW) (CQ160)");
    EXPECT_EQ(window->BandBoxContest->currentText(), "160M");
    TypeCall(*window, "DL1ABC");
    // Zone 14 is filled in here as well, but it is no multiplier in this contest: only DL is new.
    EXPECT_EQ(window->StatusPanels[0]->text(), "New Mult:  DL");
    EXPECT_EQ(window->RcvN1ContestEdit->text(), "14");
    PressEnter(*window);
    // Here the country stands before the slash and the area after it; W1AW below stores the
    // reverse case, "-/CT".
    EXPECT_EQ(Stored("ContestMults", "DL1ABC").toString(), "DL/-");
    EXPECT_EQ(Stored("ContestPoints", "DL1ABC").toInt(), 5);  // own continent
    TypeCall(*window, "DL2XYZ");
    EXPECT_EQ(window->StatusPanels[0]->text(), "New call");
    // A US station gives its state: the second multiplier.
    TypeCall(*window, "W1AW");
    // The country of a US station does not count, so the call alone brings nothing until the state
    // is received.
    EXPECT_EQ(window->StatusPanels[0]->text(), "New call");
    window->RcvN1ContestEdit->setText("CT");
    EXPECT_EQ(window->StatusPanels[0]->text(), "New Mult:  CT");
    PressEnter(*window);
    EXPECT_EQ(Stored("ContestMults", "W1AW").toString(), "-/CT");
    EXPECT_EQ(Stored("ContestPoints", "W1AW").toInt(), 10);  // other continent
    // 2 QSOs, 5 + 10 points, one DXCC and one area: 15 x 2.
    EXPECT_EQ(ScoreText(*window), (QStringList{"         QSO  Pts  DXCC  Area  ",
                                               "160M CW    2   15     1     1  ",
                                               "Total      2   15     1     1  ",
                                               "Score: 30 points"}));
    // Not a contest band.
    Tune(14025000, "CW");
    window->BandChangeProc();
    TypeCall(*window, "DL3AAA");
    EXPECT_EQ(window->CallContestLabel->text(), "Error Band/Mode");
    window.reset();
}

// Orlwin: the province counts per band and per mode (kind 3); the exchange
// of a station worked before comes back as its last number.
TEST_F(ContestWindowScripted, OrlwinCountsProvincesPerBandAndMode)
{
    UseContest("PACC", "Orlwin");
    auto window = std::make_unique<TContestMainForm>();
    window->resize(700, 300);
    window->show();
    ASSERT_TRUE(IsContestOpen());
    EXPECT_EQ(window->windowTitle(), "Contest Window - PACC Contest (PACC)");
    TypeCall(*window, "PA3ABC");
    // The province cannot be told from the call, so a multiplier shows only once NH is entered.
    EXPECT_EQ(window->StatusPanels[0]->text(), "New call");
    window->RcvN1ContestEdit->setText("NH");
    EXPECT_EQ(window->StatusPanels[0]->text(), "New Mult:  NH");
    PressEnter(*window);
    EXPECT_EQ(Stored("ContestMults", "PA3ABC").toString(), "NH");
    EXPECT_EQ(Stored("ContestPoints", "PA3ABC").toInt(), 1);
    TypeCall(*window, "PA3ABC");
    EXPECT_EQ(window->CallContestLabel->text(), "DUPE");
    EXPECT_EQ(window->RcvN1ContestEdit->text(), "NH");  // its last exchange
    TypeCall(*window, "PA1XYZ");
    window->RcvN1ContestEdit->setText("NH");
    EXPECT_EQ(window->StatusPanels[0]->text(), "New call");  // NH worked on 20M SSB
    // Another mode on the same band, then another band: new again.
    Tune(14025000, "CW");
    // The band is still 20 m, so only the mode change is reported. That separates counting per
    // mode from counting per band.
    window->ModeChangeProc();
    EXPECT_EQ(window->ModeBoxContest->currentText(), "CW");
    TypeCall(*window, "PA1XYZ");
    window->RcvN1ContestEdit->setText("NH");
    EXPECT_EQ(window->StatusPanels[0]->text(), "New Mult:  NH");
    PressEnter(*window);
    Tune(7150000, "SSB");
    window->BandChangeProc();
    window->ModeChangeProc();
    TypeCall(*window, "PA1XYZ");
    window->RcvN1ContestEdit->setText("NH");
    // This QSO is rated but not logged, which is why the score below has no 40 m line.
    EXPECT_EQ(window->StatusPanels[0]->text(), "New Mult:  NH");
    // Two QSOs on 20 m, one multiplier each: 2 points x 2.
    EXPECT_EQ(ScoreText(*window), (QStringList{"         QSO  Pts  PA  ",
                                               "20M CW     1    1   1  ",
                                               "20M SSB    1    1   1  ",
                                               "Total      2    2   2  ",
                                               "Score: 4 points"}));
    window.reset();
}

TEST_F(ContestWindowScripted, EmptyContestDLLLoadsGreyvane)
{
    UseContest("Field", "");
    auto window = std::make_unique<TContestMainForm>();
    window->show();
    ASSERT_TRUE(IsContestOpen()) << (RecordedMessages().empty() ? std::string() : RecordedMessages()[0].Text.toStdString());
    EXPECT_TRUE(ContestPlugin().IsLoaded());
    EXPECT_EQ(window->windowTitle(), "Contest Window - General contest (Field)");
    EXPECT_EQ(window->RcvN1Label->text(), "Rcv1");
    // isHidden asks for the field's own setting, so the result does not depend on whether the
    // window is on screen.
    EXPECT_FALSE(window->RcvN2ContestEdit->isHidden());
    window.reset();
    EXPECT_FALSE(ContestPlugin().IsLoaded());
}

// Recalculation reads only the statistics' date period, and Break in its
// wait window ends the pass with the records already done kept.
TEST_F(ContestWindowScripted, RecalculationKeepsToThePeriodAndStopsAtBreak)
{
    Log->Qso("DL1AAA", "DL", "20M", "SSB", 45990.0);  // before the period
    Log->Qso("DL1BBB", "DL", "20M", "SSB", 46000.0);
    Log->Qso("F1CCC", "F", "20M", "SSB", 46001.0);
    Log->Qso("OH1DDD", "OH", "20M", "SSB", 46002.0);
    Log->C().Execute("UPDATE Main SET ContestMults = 'x', ContestPoints = 9");
    CreateStatistics(nullptr);
    // The period starts at 46000.0 and has no end, so DL1AAA at 45990.0 is left out and the other
    // three QSOs are in.
    CountryStatistic()->DatePeriod.SetPeriod(true, 46000.0, false, 0);
    auto window = std::make_unique<TContestMainForm>();
    window->show();
    ASSERT_TRUE(IsContestOpen());

    QueueMsgAnswer(IDOK);
    window->RecalculateContest();
    EXPECT_EQ(Stored("ContestMults", "DL1AAA").toString(), "x");  // outside the period: untouched
    EXPECT_EQ(Stored("ContestPoints", "DL1AAA").toInt(), 9);
    EXPECT_EQ(Stored("ContestMults", "DL1BBB").toString(), "14/DL");
    EXPECT_EQ(Stored("ContestMults", "F1CCC").toString(), "-/F");  // 14 counted with DL1BBB
    EXPECT_EQ(Stored("ContestMults", "OH1DDD").toString(), "15/OH");
    // The five are 14 and DL, then F, then 15 and OH: 3 points x 5 = 15.
    EXPECT_EQ(ScoreText(*window).last(), "Score: 15 points");  // 3 QSOs of 1 point, 5 multipliers
    EXPECT_EQ(WaitForm(), nullptr);

    // Again, with Break pressed at the first look at the wait window.
    Log->C().Execute("UPDATE Main SET ContestMults = 'x', ContestPoints = 9");
    int64_t ticks = 0;
    // Each look at the clock moves it on by 1000, so the wait window's timing does not depend on
    // how fast the pass runs. The lambda refers to a local variable, so the source is reset right
    // after the recalculation.
    SetWaitFormTickSource([&ticks] { return ticks += 1000; });
    bool pressed = false;
    // Queued before the recalculation starts and run when that pass processes events. The flag
    // proves that the wait window was there and Break was really clicked.
    QTimer::singleShot(0, [&pressed] {
        if (WaitForm()) {
            WaitForm()->BreakButton->click();
            pressed = true;
        }
    });
    QueueMsgAnswer(IDOK);
    window->RecalculateContest();
    SetWaitFormTickSource({});
    EXPECT_TRUE(pressed);
    EXPECT_EQ(Stored("ContestMults", "DL1BBB").toString(), "14/DL");  // done before Break: kept
    EXPECT_EQ(Stored("ContestPoints", "DL1BBB").toInt(), 1);
    EXPECT_EQ(Stored("ContestMults", "F1CCC").toString(), "x");
    EXPECT_EQ(Stored("ContestMults", "OH1DDD").toString(), "x");
    // Only DL1BBB was done: 1 point x 2 multipliers (14 and DL). The statistics match the records
    // that were kept.
    EXPECT_EQ(ScoreText(*window).last(), "Score: 2 points");
    EXPECT_EQ(WaitForm(), nullptr);
    EXPECT_TRUE(Log->Module->LogDataSet->Active());
    window.reset();
    FreeStatistics();
}

// The form hook keeps the seven ticks and "Stay on top" in the view file; the
// grab-focus tick asks its interval and switches the main window's flag; the
// shadowing follows the focus; panel 1 runs the rotor's hot keys.
TEST_F(ContestWindowScripted, TicksGrabFocusShadowAndRotorClicks)
{
    std::vector<std::pair<bool, int>> grab;
    std::vector<int> hotKeys;
    ContestWindowHooks().SetGrabFocus = [&grab](bool on, int ms) { grab.push_back({on, ms}); };
    ProgramServices().MainHotKey = [&hotKeys](QObject*, int id) { hotKeys.push_back(id); };
    auto window = std::make_unique<TContestMainForm>();
    window->show();
    ASSERT_TRUE(IsContestOpen());
    ASSERT_FALSE(grab.empty());
    EXPECT_EQ(grab.back(), (std::pair<bool, int>{false, 100}));  // the tick and the stored interval at creation
    ASSERT_FALSE(window->PopupMenu->actions().isEmpty());
    EXPECT_EQ(window->PopupMenu->actions().first()->text(), "Stay on top");

    // Ticked: the interval asked (500), stored and switched on.
    WindowTestAnswerValue(true, "500");
    window->GrabFocusMenu->trigger();
    EXPECT_TRUE(window->GrabFocusMenu->isChecked());
    EXPECT_EQ(grab.back(), (std::pair<bool, int>{true, 500}));
    // Unticking asks for no interval, so no answer is queued here.
    window->GrabFocusMenu->trigger();
    EXPECT_FALSE(window->GrabFocusMenu->isChecked());
    EXPECT_FALSE(grab.back().first);
    // Cancelled: not ticked, nothing switched on.
    const size_t before = grab.size();
    WindowTestAnswerValue(false, "");
    window->GrabFocusMenu->trigger();
    EXPECT_FALSE(window->GrabFocusMenu->isChecked());
    EXPECT_EQ(grab.size(), before);
    // Ticked once more with 700, so the window created again at the end has a value to restore
    // that differs from the initial 100 and the earlier 500.
    WindowTestAnswerValue(true, "700");
    window->GrabFocusMenu->trigger();

    // Shadowing: every edit without the focus.
    window->activateWindow();
    window->CallContestEdit->setFocus();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->CallContestEdit->hasFocus(); }, 5000));
    window->ShadowFieldsMenu->trigger();
    EXPECT_TRUE(window->ShadowFieldsMenu->isChecked());
    EXPECT_EQ(window->CallContestEdit->graphicsEffect(), nullptr);
    EXPECT_NE(window->RcvN1ContestEdit->graphicsEffect(), nullptr);
    window->RcvN1ContestEdit->setFocus();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->RcvN1ContestEdit->hasFocus(); }, 5000));
    EXPECT_EQ(window->RcvN1ContestEdit->graphicsEffect(), nullptr);
    EXPECT_NE(window->CallContestEdit->graphicsEffect(), nullptr);

    // Panel 1: left button short path (40), right button long path (41).
    for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), b, b, Qt::NoModifier);
        QApplication::sendEvent(window->StatusPanels[1], &press);
    }
    EXPECT_EQ(hotKeys, (std::vector<int>{40, 41}));

    // These two are switched once each while the tick for clearing the call field is left alone.
    // The new window must show both the changed ticks and the untouched one.
    window->RSTSVisibleMenu->trigger();
    window->ESModeMenu->trigger();
    window.reset();
    // Created again: the ticks as they were left.
    window = std::make_unique<TContestMainForm>();
    EXPECT_TRUE(window->GrabFocusMenu->isChecked());
    EXPECT_TRUE(window->ShadowFieldsMenu->isChecked());
    EXPECT_FALSE(window->RSTSVisibleMenu->isChecked());
    EXPECT_TRUE(window->ESModeMenu->isChecked());
    EXPECT_TRUE(window->AutoClearCallFieldMenu->isChecked());
    EXPECT_EQ(grab.back(), (std::pair<bool, int>{true, 700}));
    window.reset();
}

// The cell of the chosen band and mode gets an ellipse one pixel inside it.
TEST_F(ContestWindowScripted, MultGridMarksTheChosenCellWithAnEllipse)
{
    auto window = std::make_unique<TContestMainForm>();
    window->resize(700, 400);
    window->show();
    ASSERT_TRUE(IsContestOpen());
    TypeCall(*window, "DL1ABC");
    QTableWidget* grid = window->MultsGrid;
    // The bands start at row 1 of the grid, so the row is the box index plus one. With no band
    // chosen the index is -1 and the row 0, which the next check catches.
    const int row = window->BandBoxContest->currentIndex() + 1;
    ASSERT_GT(row, 0);
    // One more row must follow, because row 2 is used for comparison when row 1 is the chosen one.
    ASSERT_GT(grid->rowCount(), row + 1);
    const QImage image = grid->viewport()->grab().toImage();
    auto darkAtLeftMiddle = [&](int r) {
        const QRect cell = grid->visualRect(grid->model()->index(r, 0));
        // An ellipse touches its left edge at half height, so with an inset of one pixel its line
        // passes through this point. A dark pixel there means the mark was drawn.
        const QColor c = image.pixelColor(cell.left() + 1, cell.center().y());
        return c.red() < 80 && c.green() < 80 && c.blue() < 80;
    };
    EXPECT_TRUE(darkAtLeftMiddle(row));
    // A row that is not chosen must stay unmarked: row 1, or row 2 if row 1 is the chosen one.
    // This rules out a grid that is dark there anyway.
    EXPECT_FALSE(darkAtLeftMiddle(row == 1 ? 2 : 1));
    window.reset();
}

// The score window keeps its place and "Stay on top" in the view file.
TEST_F(ContestWindowScripted, ScoreWindowKeepsStayOnTopAndItsPlace)
{
    auto score = std::make_unique<TContestScoreForm>();
    ASSERT_FALSE(score->PopupMenu->actions().isEmpty());
    QAction* onTop = score->PopupMenu->actions().first();
    EXPECT_EQ(onTop->text(), "Stay on top");
    score->show();
    onTop->trigger();
    EXPECT_TRUE(score->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(onTop->isChecked());
    score->move(123, 77);
    score->resize(321, 222);
    // The place is written when the window is destroyed, so the settings are read only after this.
    score.reset();
    EXPECT_EQ(ViewIni->ReadInteger("ContestScoreForm", "Left", 0), 123);
    EXPECT_EQ(ViewIni->ReadInteger("ContestScoreForm", "Width", 0), 321);
    // A second window has to take the flag and the width from the view settings, as nothing else
    // is left of the first one.
    score = std::make_unique<TContestScoreForm>();
    score->show();
    EXPECT_TRUE(score->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(score->width(), 321);
    score.reset();
}
