// The main window in this process, offscreen: start-up and shut-down order
// through recording hooks, the fatal texts, the window's parts, views.
#include "app/window/MainForm.h"
#include "log/LogListener.h"
#include "log/CallStatus.h"
#include "app/window/MainFormHooks.h"
#include "app/window/TimersKavro.h"
#include "app/window/ViewProperties.h"
#include "controls/Language.h"
#include "log/LogDataModule.h"
#include "log/LogHooks.h"
#include "qso/grid/GridForm.h"
#include "controls/CaptionPanelZr.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {
// A fresh data folder, every hook recording its step; the state is put
// back to working afterwards (a shut-down leaves it closing).
class MainFormFixture : public ::testing::Test {
protected:
    // The hooks are process-wide, so they are replaced by a fresh set before the two recording
    // ones go in. A test adds its own hooks after this and, where the start uses them, before
    // Start().
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // The folder is only named, not created: the start has to make it. A test that puts files
        // there first must create the path itself. The slash at the end lets file names be
        // appended directly.
        Data = FDir.path() + QStringLiteral("/data/");
        ClearRecordedMessages();
        TMainFormHooks& h = MainFormHooks();
        h = TMainFormHooks();
        h.Trace = [this](const QString& step) { Steps << step; };
        h.Terminate = [this] { ++Terminations; };
    }
    void TearDown() override
    {
        // The form goes first because its shut-down still calls the hooks, which write to this
        // fixture.
        Form.reset();
        MainFormHooks() = TMainFormHooks();
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
    // The defaults name a database and table that do not exist in a fresh folder, which makes the
    // start a first run. Empty names give a start without a database.
    TStartOptions Options(const QString& base = QStringLiteral("Main.kvr2"), const QString& table = QStringLiteral("Log"))
    {
        TStartOptions o;
        o.DataFolder = Data;
        o.DataFolderGiven = true;
        o.Base = base;
        o.Table = table;
        o.ProgramFolder = FDir.path() + QStringLiteral("/program/");
        return o;
    }
    void Start(const TStartOptions& o) { Form = std::make_unique<TMainForm>(o); }
    void Start() { Start(Options()); }
    int IndexOf(const QString& step) const { return int(Steps.indexOf(step)); }
    // Each step ran, in this order.
    void ExpectOrder(const QStringList& order) const
    {
        int last = -1;
        for (const QString& s : order) {
            // The search begins after the previous match, so other steps may lie between and a
            // repeated step can match at its later place: A, C is satisfied by A B C. A missing
            // step leaves last alone, and the rest are still checked.
            const int i = int(Steps.indexOf(s, last + 1));
            EXPECT_GT(i, last) << s.toStdString() << " missing or out of order in " << Steps.join(u' ').toStdString();
            if (i > last)
                last = i;
        }
    }
    void WriteMainIni(const std::function<void(TZrIniFile&)>& fill)
    {
        // Runs before the start has made any folder. Once INI/kavro.ini exists, CreateDataFolders
        // no longer copies the program's default files, so such a test does not see that part of a
        // first start.
        QDir().mkpath(Data + QStringLiteral("INI"));
        TZrIniFile ini(Data + QStringLiteral("INI/kavro.ini"));
        fill(ini);
        // The file must be on disk before the form opens its own settings object on it.
        ini.SaveAnyWay();
    }

    QTemporaryDir FDir;
    QString Data;
    QStringList Steps;
    int Terminations = 0;
    // Declared last, so it is destroyed before Steps and the temporary folder that its shut-down
    // needs.
    std::unique_ptr<TMainForm> Form;
};
}  // namespace

TEST_F(MainFormFixture, StartUpRunsItsStepsInOrder)
{
    // The handler does nothing; it is there so that the first run's setup step can be looked for
    // as the last one in the list.
    MainFormHooks().SetupMenuClick = [] {};
    Start();
    ASSERT_FALSE(Form->Terminated());
    EXPECT_EQ(ProgramState(), psWorking);
    EXPECT_TRUE(Form->FirstRun());
    ExpectOrder({"State0", "DataFolders", "SettingsObjects", "Seams", "LoadCWServer", "LoadSpotServer",
                 "StartProgramsOnLoad", "CountryFiles", "Skin", "ReadStatusSettings", "DataBaseModule", "LogDataModule",
                 "CreateStatistics", "ReadNumberAndDateFormats", "CreateTransceivers", "CreateNorwickForm",
                 "OpenLogDataBase", "OpenLog", "ChangeView", "LoadCurrentView", "RestoreMainForm", "RestoreRadio 1",
                 "RestoreRadio 2", "ConnectSpots", "StartTimers", "StartLogNetwork", "BroadcastReceiver",
                 "RequestSolarIndices", "StartNewVersionCheck", "ShowButtonPanel", "State2", "LoadCDCallbooks",
                 "FillHotKeyCommands", "RefreshRadios", "SetupMenuClick"});
    // A first run creates the table itself, so the chooser for a log must not appear.
    EXPECT_EQ(IndexOf("NewLogMenuClick"), -1);
    EXPECT_EQ(Form->LogDataModule->LogName(), QStringLiteral("Log"));
    EXPECT_NE(CountryStatistic(), nullptr);  // the worked stores exist from their step on
    EXPECT_NE(DupeQSOStatistic(), nullptr);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(QFileInfo::exists(Data + QStringLiteral("CountryData/cty.dat")));
}

TEST_F(MainFormFixture, ExistingDatabaseWithoutTheTableOpensTheChooser)
{
    // The first start creates the database with the table Log and the shut-down closes it. The
    // second start finds the file but not the table Other.
    Start();
    Form.reset();
    Steps.clear();
    Start(Options(QStringLiteral("Main.kvr2"), QStringLiteral("Other")));
    EXPECT_GE(IndexOf("NewLogMenuClick"), 0);
    // The missing table must not be created silently, since a mistyped name would then leave an
    // empty log in the database.
    EXPECT_FALSE(TableExistsInFile(Data + QStringLiteral("Log/Main.kvr2"), QStringLiteral("Other")));
    EXPECT_FALSE(Form->FirstRun());
    EXPECT_EQ(IndexOf("SetupMenuClick"), -1);
}

TEST_F(MainFormFixture, ShutDownRunsInOrderWithSettingsOnDiskBeforeTheZip)
{
    WriteMainIni([](TZrIniFile& ini) {
        ini.WriteBool("BackupSetup", "BackupToADIF", true);
        ini.WriteBool("BackupSetup", "ExitBackup", true);
        ini.WriteBool("BackupSetup", "BackupToArchive", true);
    });
    QString zipDatabase, iniAtZip;
    MainFormHooks().WriteADIFBackup = [](const QString&) { return true; };
    // The hook reads the settings file at the moment of the zip. Reading it after the shut-down
    // would not show whether it had been written in time to go into the archive.
    MainFormHooks().CreateZipBackup = [&](const QString&, const QString& work, const QString& database) {
        zipDatabase = database;
        iniAtZip = TZrIniFile(work + QStringLiteral("INI/kavro.ini")).ReadString("MainSetup", "ActiveTableName", QString());
    };
    Start();
    // Drops the steps of the start, so that only those of the shut-down can match.
    Steps.clear();
    Form.reset();
    ExpectOrder({"FormDestroy", "CloseSpotConnection", "CopyBkp", "CloseProgramsOnExit", "CloseCurrentView", "StopTrx",
                 "StopTimers", "SaveMainForm", "WriteViewFile", "DeinitServers", "SaveIniFiles", "ADIFBackup",
                 "SaveStatistic", "CompactLog", "CompactReferenceDatabases", "DatabaseBackup", "ZipBackup", "FreeSettings"});
    EXPECT_EQ(zipDatabase, Data + QStringLiteral("Log/Main.kvr2"));
    EXPECT_EQ(iniAtZip, QStringLiteral("Log"));  // this run's settings, not the previous run's
    EXPECT_TRUE(QFileInfo::exists(Data + QStringLiteral("Log/Main.kvr2_bkp")));
    // Without DeletePrevBackup the copy gets a name of the pattern Main_*.kvr2; with it, the name
    // is Main_Backup.kvr2, as the next test shows.
    const QStringList copies = QDir(Data + "INI").entryList({QStringLiteral("Main_*.kvr2")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(TableExistsInFile(Data + "INI/" + copies[0], QStringLiteral("Log")));
}

TEST_F(MainFormFixture, AskADIFNoSkipsOnlyTheADIFFile)
{
    WriteMainIni([](TZrIniFile& ini) {
        ini.WriteBool("BackupSetup", "BackupToADIF", true);
        ini.WriteBool("BackupSetup", "AskADIF", true);
        ini.WriteBool("BackupSetup", "ExitBackup", true);
        ini.WriteBool("BackupSetup", "BackupToArchive", true);
        ini.WriteBool("BackupSetup", "DeletePrevBackup", true);
    });
    int adif = 0;
    // The comma expression counts the call and returns true, so a call would look like a
    // successful backup and show up only in the count.
    MainFormHooks().WriteADIFBackup = [&](const QString&) { return ++adif, true; };
    MainFormHooks().CreateZipBackup = [](const QString&, const QString&, const QString&) {};
    Start();
    // Queued after the start and just before the shut-down, so the answer meets the ADIF question.
    QueueMsgAnswer(IDNO);
    Form.reset();
    EXPECT_EQ(adif, 0);
    EXPECT_EQ(IndexOf("ADIFBackup"), -1);
    // The No concerns the ADIF file alone: the statistic, the compaction, the database copy and
    // the zip still have to run.
    ExpectOrder({"SaveStatistic", "CompactLog", "DatabaseBackup", "ZipBackup"});
    EXPECT_TRUE(QFileInfo::exists(Data + QStringLiteral("INI/Main_Backup.kvr2")));
}

TEST_F(MainFormFixture, NonOwnerSkipsOnlyTheLogsCopyAndCompaction)
{
    Start();
    Form.reset();
    // Another holder of the log database's mutex (its own thread and lock).
    Steps.clear();
    const QString log = Data + QStringLiteral("Log/Main.kvr2");
    // The first shut-down left this copy. It is removed so that the last check can tell whether
    // the second one wrote it again.
    QFile::remove(log + QStringLiteral("_bkp"));
    QString mutexName = log;
    // The mutex is named after the database's full path, so it stands for this one file. It is
    // acquired on a thread of its own, and the object stays in scope through the second start and
    // its shut-down.
    auto other = CreateGlobalMutex(mutexName + QStringLiteral(".ZrMutexLockLogBase"), false);
    std::thread t([&] { other->Acquire(0); });
    t.join();
    Start();
    // Read while the form exists, because the log module goes with it. If this process got the
    // mutex all the same, there is no non-owner to test and the test is skipped.
    const bool owner = Form->LogDataModule->LogBase.Owner;
    Form.reset();
    if (owner)
        GTEST_SKIP() << "the mutex is recursive within one process";
    EXPECT_EQ(IndexOf("CopyBkp"), -1);
    EXPECT_EQ(IndexOf("CompactLog"), -1);
    // The reference databases do not depend on who owns the log, so they are compacted by a
    // non-owner too.
    EXPECT_GE(IndexOf("CompactReferenceDatabases"), 0);
    EXPECT_FALSE(QFileInfo::exists(log + QStringLiteral("_bkp")));
}

TEST_F(MainFormFixture, CaptionBarAndToolBarOnTopAndGeometryRestoredAtTheNextStart)
{
    Start();
    ASSERT_NE(Form->CaptionPanel, nullptr);
    EXPECT_TRUE(Form->CaptionPanel->Active());
    EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Form->toolBarArea(Form->MainToolBar), Qt::TopToolBarArea);
    // The caption panel replaces the system's title bar on the frameless window, so the tool bar
    // has to begin below it and not cover it.
    EXPECT_GE(Form->MainToolBar->geometry().top(), Form->CaptionPanel->geometry().bottom());
    // Position, size and a ticked item are changed before the shut-down, which saves them to the
    // view. The next start must bring back 140, 90 and the width 700, but not the height 500.
    Form->move(140, 90);
    Form->resize(700, 500);
    Form->Action(QStringLiteral("ClockMenu"))->setChecked(true);
    Form.reset();
    Start();
    EXPECT_EQ(Form->pos(), QPoint(140, 90));
    // The main window is a bar: its width comes back, its height is fixed
    // to the menu and tool bar.
    EXPECT_EQ(Form->width(), 700);
    EXPECT_EQ(Form->height(), Form->maximumHeight());
    EXPECT_TRUE(Form->Action(QStringLiteral("ClockMenu"))->isChecked());
    // Both spellings of the view list name one item.
    EXPECT_EQ(Form->Action(QStringLiteral("FREQMenu")), Form->Action(QStringLiteral("FreqMenu")));
}

TEST_F(MainFormFixture, ViewReopensTickedItemsThroughTheirHandlersInOrder)
{
    Start();
    Form->Action(QStringLiteral("GridMenu"))->setChecked(true);
    Form->Action(QStringLiteral("CWMenu"))->setChecked(true);
    Form->Action(QStringLiteral("ContestScoreMenu"))->setChecked(true);  // no contest window: not run
    Form->Action(QStringLiteral("DigitalMenu"))->setChecked(true);
    Form.reset();
    Start();
    QStringList opened;
    // Handlers belong to the form, so they are set again on the second one. They only note their
    // names; the ticks came from the view saved by the first form.
    for (const char* item : {"GridMenu", "CWMenu", "ContestScoreMenu", "DigitalMenu"})
        Form->SetMenuHandler(QString::fromLatin1(item), [&opened, item] { opened << QString::fromLatin1(item); });
    Steps.clear();
    EXPECT_FALSE(Form->ChangeView(false, true));  // the open view: nothing
    // With true as the first argument the view that is already open is closed and loaded again;
    // with false the call above left it as it was.
    EXPECT_TRUE(Form->ChangeView(true, true));
    // The items were ticked with the grid first but open with CW first: the order is the
    // program's, not that of the ticks. ContestScoreMenu is ticked too and must still not appear.
    EXPECT_EQ(opened, QStringList({"CWMenu", "GridMenu", "DigitalMenu"}));
    ExpectOrder({"CloseCurrentView", "ChangeView", "LoadCurrentView"});
    // While the program is busy even a forced change is refused. TearDown sets the state back to
    // working.
    SetProgramState(psBusy);
    EXPECT_FALSE(Form->ChangeView(true, true));
}

// --- Fatal texts ------------------------------------------------------------------------

struct TFatalCase {
    const char* Name;
    // Runs before the start and spoils one thing in the data folder, or queues an answer. It gets
    // the data path with its slash at the end.
    std::function<void(const QString& data)> Prepare;
    // Compared with the end of the last message only, so the text may have something in front of
    // it.
    std::function<QString(const QString& data)> Text;
    // False starts with an empty database and table name, so that the start has no log to open.
    bool WithBase;
};

class MainFormFatal : public MainFormFixture, public ::testing::WithParamInterface<TFatalCase> {};

TEST_P(MainFormFatal, ShowsItsTextAndEndsBrantorAndNorwickOfTheProgramFolder)
{
    const TFatalCase& c = GetParam();
    // Stand-ins of the two servers, and the same names elsewhere.
    const QString program = FDir.path() + QStringLiteral("/program/"), elsewhere = FDir.path() + QStringLiteral("/elsewhere/");
    // Held by shared pointers because a QProcess cannot be copied into a list. The loops fill it
    // in a fixed order: 0 and 1 are the two servers of the program folder, 2 and 3 those of the
    // other folder.
    QList<std::shared_ptr<QProcess>> processes;
    for (const QString& folder : {program, elsewhere}) {
        QDir().mkpath(folder);
        for (const char* name : {"Brantor", "Norwick"}) {
            const QString file = folder + QString::fromLatin1(name);
            // A copy of sleep under the server's name gives a real process whose executable lies
            // at that path, which a script or an argument would not.
            QFile::copy(QStringLiteral("/bin/sleep"), file);
            auto p = std::make_shared<QProcess>();
            p->start(file, {QStringLiteral("60")});
            ASSERT_TRUE(p->waitForStarted());
            processes << p;
        }
    }
    c.Prepare(Data);
    Start(c.WithBase ? Options() : Options(QString(), QString()));
    EXPECT_TRUE(Form->Terminated());
    EXPECT_EQ(Terminations, 1);
    const auto messages = RecordedMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().Caption, QStringLiteral("Kavro will be terminated with error!"));
    EXPECT_TRUE(messages.back().Text.endsWith(c.Text(Data))) << messages.back().Text.toStdString();
    for (int i : {0, 1}) {
        // A QProcess learns of its child's end only by waiting or through the event loop, so the
        // state is read after this call.
        processes[i]->waitForFinished(5000);  // false when it had already ended
        EXPECT_EQ(processes[i]->state(), QProcess::NotRunning) << processes[i]->program().toStdString();
    }
    // The same names in another folder must survive: a server is picked by its path, not by its
    // name alone.
    EXPECT_EQ(processes[2]->state(), QProcess::Running);
    EXPECT_EQ(processes[3]->state(), QProcess::Running);
    for (auto& p : processes) {
        p->kill();
        p->waitForFinished();
    }
    Form.reset();
    EXPECT_EQ(IndexOf("FormDestroy"), -1);  // a fatal start runs no shut-down
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MainFormFatal,
    ::testing::Values(
        TFatalCase{"DataFolder",
                   [](const QString& d) {
                       QDir().mkpath(QFileInfo(d + "..").absoluteFilePath());
                       // The path ends in a slash, so absolutePath() gives the data folder itself:
                       // for /x/data/ it is /x/data. The plain file made there stops the folder
                       // from being created.
                       QFile f(QFileInfo(d).absolutePath());  // a file where the folder should be
                       QDir().rmdir(QFileInfo(d).absolutePath());
                       f.open(QIODevice::WriteOnly);
                   },
                   [](const QString& d) { return QStringLiteral("Can not create dir: ") + d; }, true},
        TFatalCase{"Tree",
                   [](const QString& d) {
                       QDir().mkpath(d);
                       // A plain file takes the name of the Temp folder, so the data folder itself
                       // is fine but its tree cannot be completed.
                       QFile(d + "Temp").open(QIODevice::WriteOnly);
                   },
                   [](const QString&) { return QStringLiteral("Can not create Kavro directories!"); }, true},
        TFatalCase{"CountryFiles",
                   [](const QString& d) {
                       QDir().mkpath(d);
                       // CountryData is a file here, so cty.dat can be neither written nor read
                       // below it, and the message names the full path.
                       QFile(d + "CountryData").open(QIODevice::WriteOnly);
                   },
                   [](const QString& d) { return QStringLiteral("Can not load ") + d + QStringLiteral("CountryData/cty.dat"); },
                   true},
        TFatalCase{"NoLogDatabase",
                   [](const QString&) { QueueMsgAnswer(IDCANCEL); },
                   [](const QString&) { return QStringLiteral("Can not open log database!"); }, false}),
    [](const ::testing::TestParamInfo<TFatalCase>& info) { return std::string(info.param.Name); });

// --- Windows on demand --------------------------------------------------------------------

TEST_F(MainFormFixture, CreateAndShowFormToggles)
{
    Start();
    // The class is registered as T, the name and Form, so the calls below ask for it as Probe. The
    // factory gives the window no parent.
    RegisterFormClass(QStringLiteral("TProbeForm"), [](QWidget*) {
        auto* w = new QWidget(nullptr, Qt::Window);
        w->setObjectName(QStringLiteral("ProbeForm"));
        return w;
    });
    // QPointer empties itself when its widget is deleted, which tells a freed window from one that
    // is only hidden. The calls return 0 when the window is left open or only created and -1 when
    // they closed it.
    QPointer<QWidget> freeRef, hideRef, onlyRef, missingRef;
    // Free on close: open, then the second call closes it and empties the reference.
    EXPECT_EQ(Form->CreateAndShowForm(freeRef, "Probe", fcpTranslate | fcpCaptionPanel, caFree), 0);
    ASSERT_TRUE(freeRef);
    EXPECT_TRUE(freeRef->isVisible());
    EXPECT_EQ(Form->CreateAndShowForm(freeRef, "Probe", fcpTranslate | fcpCaptionPanel, caFree), -1);
    EXPECT_FALSE(freeRef);
    // Hide on close: hidden and kept, then shown again.
    Form->CreateAndShowForm(hideRef, "Probe", fcpTranslate, caHide);
    EXPECT_EQ(Form->CreateAndShowForm(hideRef, "Probe", fcpTranslate, caHide), -1);
    // With caHide the same object stays behind the reference, so the next call shows it again
    // instead of building a new one.
    ASSERT_TRUE(hideRef);
    EXPECT_FALSE(hideRef->isVisible());
    EXPECT_EQ(Form->CreateAndShowForm(hideRef, "Probe", fcpTranslate, caHide), 0);
    EXPECT_TRUE(hideRef->isVisible());
    // A minimised window is restored, not closed.
    hideRef->showMinimized();
    EXPECT_EQ(Form->CreateAndShowForm(hideRef, "Probe", fcpTranslate, caHide), 0);
    EXPECT_TRUE(hideRef->isVisible());
    EXPECT_FALSE(hideRef->isMinimized());
    // Only created: exists hidden; a later call with close action none shows it.
    Form->CreateAndShowForm(onlyRef, "Probe", fcpOnlyCreate, caNone);
    ASSERT_TRUE(onlyRef);
    EXPECT_FALSE(onlyRef->isVisible());
    EXPECT_EQ(Form->CreateAndShowForm(onlyRef, "Probe", 0, caNone), 0);
    EXPECT_TRUE(onlyRef->isVisible());
    EXPECT_EQ(Form->CreateAndShowForm(onlyRef, "Probe", 0, caNone), 0);  // none never closes
    EXPECT_TRUE(onlyRef->isVisible());
    // An unknown class: a line in the start-up or wait window, no box.
    ClearRecordedMessages();
    // The result is 0 here as well, so a caller has to look at the reference to know whether there
    // is a window.
    EXPECT_EQ(Form->CreateAndShowForm(missingRef, "Missing", 0, caFree), 0);
    EXPECT_FALSE(missingRef);
    EXPECT_TRUE(RecordedMessages().empty());
    // These two windows have no parent and no call above freed them, so the test deletes them.
    delete hideRef.data();
    delete onlyRef.data();
}

TEST_F(MainFormFixture, SaveCurrentViewRunsEveryOpenWindowsSaveInTheFixedOrder)
{
    Start();
    QStringList saves;
    // Opened in another order than the save's; ContestMain's save comes last.
    const QStringList opened = {"ContestMain", "Grid", "Clock", "Digital", "PrevQSO", "NoSave"};
    // Sized once before the loop, since each call fills a reference in place. The references are
    // used again after the save to show that saving closes nothing.
    std::vector<QPointer<QWidget>> refs(size_t(opened.size()));
    for (int i = 0; i < opened.size(); ++i) {
        const QString name = opened[i];
        RegisterFormClass(u'T' + name + QStringLiteral("Form"), [name](QWidget*) {
            auto* w = new QWidget(nullptr, Qt::Window);
            w->setObjectName(name + QStringLiteral("Form"));
            return w;
        });
        // NoSave has a window but no save function, so the save must pass over it without a fault.
        if (name != QLatin1String("NoSave"))
            RegisterFormViewSave(u'T' + name + QStringLiteral("Form"), [&saves, name](QWidget* w) {
                // The list is captured by reference in a registry that outlives the test, so these
                // functions are removed again at the end.
                saves << name;
                EXPECT_EQ(w->objectName(), name + QStringLiteral("Form"));
            });
        Form->CreateAndShowForm(refs[size_t(i)], name, 0, caFree);
        ASSERT_TRUE(refs[size_t(i)]);
    }
    // A registered save of a window that is not open does not run.
    RegisterFormViewSave(QStringLiteral("TClusterForm"), [&saves](QWidget*) { saves << QStringLiteral("Cluster"); });
    QStringList order;
    TMainFormHooks& h = MainFormHooks();
    h.SaveTrxData = [&](int radio) { order << QStringLiteral("Trx%1").arg(radio); };
    h.SaveExtProgMenu = [&] { order << QStringLiteral("ExtProgMenu"); };
    // The band-review windows come after every window's save: the saves made by then follow "BandReview".
    h.SaveBandReviewWindows = [&] { order << QStringLiteral("BandReview") << saves; };
    h.HamCAPWindowPos = [](QPoint& p) {
        p = QPoint(320, 240);
        return true;
    };
    Form->SaveCurrentView();
    EXPECT_EQ(saves, QStringList({"Digital", "Clock", "PrevQSO", "Grid", "ContestMain"}));
    // ExtProgMenu stands here twice because the menu is saved once before the windows and once
    // more at the very end.
    EXPECT_EQ(order, QStringList({"Trx1", "Trx2", "ExtProgMenu", "BandReview", "Digital", "Clock", "PrevQSO", "Grid",
                                  "ContestMain", "ExtProgMenu"}));
    EXPECT_EQ(Form->ViewIni->ReadInteger("HamCAPSetup", "Left", 0), 320);
    EXPECT_EQ(Form->ViewIni->ReadInteger("HamCAPSetup", "Top", 0), 240);
    for (const auto& ref : refs)
        EXPECT_TRUE(ref && ref->isVisible());
    // Without the HamCAP link nothing of it is written.
    h.HamCAPWindowPos = [](QPoint&) { return false; };
    // The first save left a position in the section. It is erased so that the default of -1 can
    // come back only if the second save writes nothing.
    Form->ViewIni->EraseSection("HamCAPSetup");
    Form->SaveCurrentView();
    EXPECT_EQ(Form->ViewIni->ReadInteger("HamCAPSetup", "Left", -1), -1);
    for (const QString& name : opened)
        RegisterFormViewSave(u'T' + name + QStringLiteral("Form"), {});
    RegisterFormViewSave(QStringLiteral("TClusterForm"), {});
    // The shut-down in TearDown saves the view again: these hooks hold
    // references to this test's locals.
    h.SaveTrxData = nullptr;
    h.SaveExtProgMenu = nullptr;
    h.SaveBandReviewWindows = nullptr;
    h.HamCAPWindowPos = nullptr;
}

TEST_F(MainFormFixture, ShutDownCompactsTheLogOnlyWithMuchOnItsFreeList)
{
    const QString log = Data + QStringLiteral("Log/Main.kvr2");
    // The inode number tells whether the file was replaced: writing into the database keeps it,
    // and putting a new file in its place changes it. A file that is missing gives 0, which the
    // check after the start rules out.
    auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(log).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    Start();
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    Form.reset();
    // A compaction writes a new file in the old one's place.
    EXPECT_EQ(inode(), first);

    Start();
    // The connection belongs to the form's log module, so the reference must not be used after
    // Form.reset() below.
    TZrConnection& c = Form->LogDataModule->LogConnection();
    for (int i = 0; i < 3000; ++i)
        c.Execute(QStringLiteral("INSERT INTO Log (Call, Name) VALUES (:C, :N)"),
                  {{QStringLiteral("C"), QStringLiteral("DL%1").arg(i)}, {QStringLiteral("N"), QString(40, u'n')}});
    // Deleting the rows leaves the space of 3000 entries unused inside the file, which is the
    // state that makes a compaction worthwhile. The first shut-down had next to nothing to gain.
    c.Execute(QStringLiteral("DELETE FROM Log"));
    const ino_t second = inode();
    Form.reset();
    EXPECT_NE(inode(), second);
    // The new file must still be a database with its table, not merely a different file.
    EXPECT_TRUE(TableExistsInFile(log, QStringLiteral("Log")));
}

// --- Timers -------------------------------------------------------------------------------

TEST(TimersKavro, IdleCopyOnlyForTheOwnerAfterAMinuteWithoutActivity)
{
    int64_t now = 1000;
    TTimersKavro timers;
    // A clock under the test's control replaces real waiting, and the handler is called directly,
    // so the minute passes by adding to now.
    timers.SetClock([&] { return now; });
    timers.SetLastActivityNow();
    bool owner = true, takeOver = false;
    int copies = 0, attempts = 0;
    timers.IsLogOwner = [&] { return owner; };
    // Counts the attempt and returns the current value of takeOver, which the test switches later.
    timers.TryTakeLogOwnership = [&] { return ++attempts, takeOver; };
    timers.MakeIdleCopy = [&] { ++copies; };
    timers.LastActivityTimer.start();
    now += 60000;  // exactly a minute: not yet
    timers.LastActivityTimerTimer();
    EXPECT_EQ(copies, 0);
    EXPECT_TRUE(timers.LastActivityTimer.isActive());
    now += 1;
    timers.LastActivityTimerTimer();
    EXPECT_EQ(copies, 1);
    EXPECT_FALSE(timers.LastActivityTimer.isActive());
    // The copy sets the last activity to the present, 1000 + 60000 + 1 = 61001, so the next minute
    // is counted from here.
    EXPECT_EQ(timers.LastActivity(), now);
    // Not the owner: one take-over attempt per arming, no copy.
    owner = false;
    timers.LastActivityTimer.start();
    now += 120000;
    timers.LastActivityTimerTimer();
    // A failed take-over stops the timer as a copy does, so another attempt needs the timer to be
    // started again.
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(copies, 1);
    EXPECT_FALSE(timers.LastActivityTimer.isActive());
    takeOver = true;
    timers.LastActivityTimer.start();
    timers.LastActivityTimerTimer();
    // With takeOver true the timer is left running, and this call makes no copy.
    EXPECT_TRUE(timers.LastActivityTimer.isActive());
    EXPECT_EQ(copies, 1);
}

TEST(TimersKavro, StartAndStopFollowTheSettingsAndKeepTheTuningStep)
{
    QTemporaryDir dir;
    TZrIniFile mainIni(dir.path() + "/kavro.ini"), view(dir.path() + "/view.ini");
    mainIni.WriteBool("BackupSetup", "UseBackupInterval", true);
    mainIni.WriteInteger("BackupSetup", "BackupInterval", 3);
    view.WriteBool("MainForm", "TrxControlTimer_Enabled", true);
    view.WriteInteger("MainForm", "TrxControlTimer_Tag", 500);
    TTimersKavro timers;
    timers.StartTimers(mainIni, view);
    EXPECT_TRUE(timers.BackupTimer.isActive());
    // The setting is in minutes and the timer in milliseconds: 3 * 60 * 1000 = 180000.
    EXPECT_EQ(timers.BackupTimer.interval(), 180000);
    // Nothing in the settings turns this timer on, so it has to stay off while the others start.
    EXPECT_FALSE(timers.TimeSynchTimer.isActive());
    EXPECT_TRUE(timers.ShiftStateTimer.isActive());
    EXPECT_EQ(timers.TrxControlStep, 500);
    timers.LastActivityTimer.start();
    // Changes the step after the start, so the 250 read back at the end can only have been written
    // by StopTimers.
    timers.TrxControlStep = 250;
    timers.StopTimers(&view);
    for (QTimer* t : {&timers.BackupTimer, &timers.ShiftStateTimer, &timers.TrxControlTimer, &timers.GetSolarIndexTimer})
        EXPECT_FALSE(t->isActive());
    EXPECT_TRUE(timers.LastActivityTimer.isActive());  // not a view's timer
    // The timer is stopped by now, yet the view must keep it as enabled, or the next start with
    // this view would leave it off.
    EXPECT_TRUE(view.ReadBool("MainForm", "TrxControlTimer_Enabled", false));
    EXPECT_EQ(view.ReadInteger("MainForm", "TrxControlTimer_Tag", 0), 250);
}

TEST(ProcessPriority, ValuesOutsideTheTableLeaveThePriority)
{
    // getpriority can return -1 as a real value, so errno is cleared first to keep an older error
    // from being taken for its own.
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, 0);
    EXPECT_FALSE(SetProcessPriorityClass(7));
    EXPECT_FALSE(SetProcessPriorityClass(-1));
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
    // A process that already runs at a nice value above 5 is excused, because going back up may
    // need a privilege.
    EXPECT_TRUE(SetProcessPriorityClass(4) || before > 5);  // lowering is always allowed
}

// --- Interval backup and the end by signal -------------------------------------------------

TEST(IntervalBackup, TargetThatIsTheDatabaseItselfIsRefused)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    QDir().mkpath(d + "/Log");
    QFile(d + "/Log/Main.kvr2").open(QIODevice::WriteOnly);
    // The link gives the log folder a second path, so comparing the two paths as text would not
    // show that both lead to the same file.
    QFile::link(d + "/Log", d + "/LinkToLog");
    EXPECT_EQ(IntervalBackupTarget(d + "/Backups", d + "/Log/Main.kvr2"), d + "/Backups/Main.kvr2");
    // An empty result means refused. A target equal to the source would have the database copied
    // onto itself.
    EXPECT_EQ(IntervalBackupTarget(d + "/Log", d + "/Log/Main.kvr2"), QString());
    EXPECT_EQ(IntervalBackupTarget(d + "/LinkToLog/", d + "/Log/Main.kvr2"), QString());
}

TEST_F(MainFormFixture, BackupTimerIntoTheLogFolderKeepsTheDatabase)
{
    // Points the interval backup at the folder that holds the log, with the main settings written
    // before the start reads them.
    WriteMainIni([this](TZrIniFile& ini) { ini.WriteString("BackupSetup", "DirDatabaseBackup", Data + "Log"); });
    Start();
    const QString log = Data + QStringLiteral("Log/Main.kvr2");
    ClearRecordedMessages();
    // Calls the timer's action directly, so the test does not depend on an interval.
    Form->Timers->OnBackupTimer();
    // One box and no more, and the database must still have its table afterwards.
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, QStringLiteral("Error copy Database!"));
    EXPECT_TRUE(TableExistsInFile(log, QStringLiteral("Log")));
}

TEST_F(MainFormFixture, IdleCopyRunsBesideTheMainThread)
{
    Start();
    const QString bkp = Data + QStringLiteral("Log/Main.kvr2_bkp");
    // Removed first, so that the file can only come from the idle copy asked for in the next line.
    QFile::remove(bkp);
    Form->Timers->MakeIdleCopy();
    ASSERT_TRUE(ProcessEventsUntil([&] { return QFileInfo::exists(bkp); }, 10000));
    Form.reset();  // waits for a copy still running
    // A file can exist before it is complete, so the table is looked for only after the reset
    // above has waited for the copy.
    EXPECT_TRUE(TableExistsInFile(bkp, QStringLiteral("Log")));
}

TEST_F(MainFormFixture, OnlyTheFirstTickedOutsideProgramStarts)
{
    Start();
    // The items are one choice, kept in the view's "UseExtProg" section.
    Form->ViewIni->WriteBool("UseExtProg", "UseMixWMenu_Checked", true);
    // Both MixW and CWGet are marked to start by themselves, but only MixW is the ticked choice,
    // so AutoStart alone must not be enough.
    Form->ViewIni->WriteBool("MixW", "AutoStart", true);
    Form->ViewIni->WriteBool("CWGet", "AutoStart", true);
    QStringList started;
    for (const char* item : {"UseFldigiMenu", "UseMixWMenu", "UseCWGetMenu"})
        Form->SetMenuHandler(QString::fromLatin1(item), [&started, item] { started << QString::fromLatin1(item); });
    // Called directly on the open form, so the handlers set above are the ones it runs.
    Form->LoadCurrentView();
    EXPECT_EQ(started, QStringList({"UseMixWMenu"}));  // CWGet is marked but not chosen
}

TEST_F(MainFormFixture, DebugLogIsNewAtEachStartWithDebugAndAbsentWithout)
{
    Start();
    Form.reset();
    EXPECT_FALSE(QFileInfo::exists(Data + QStringLiteral("Debug/DebugLog.log")));
    TStartOptions o = Options();
    o.Debug = QStringLiteral("1");
    // Two runs, because only the second can show that the file is started afresh: with appending
    // it would hold two opening lines.
    for (int run = 0; run < 2; ++run) {
        Start(o);
        // The closing line is written on the way out, so the file is read only after the form is
        // gone.
        Form.reset();
        QFile f(Data + QStringLiteral("Debug/DebugLog.log"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().endsWith(QStringLiteral(": DebugLog open")));
        EXPECT_EQ(lines.filter(QStringLiteral(": DebugLog open")).size(), 1);
        // Each line begins with a time as hours, minutes and seconds, two digits each, then a
        // colon and a space.
        for (const QString& l : lines)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d: ")).match(l).hasMatch()) << l.toStdString();
        EXPECT_TRUE(lines.last().endsWith(QStringLiteral(": DebugLog close")));
    }
}

TEST(CreateDataFolders, MovesLooseFilesAndCopiesTheProgramDefaultsOnce)
{
    QTemporaryDir dir;
    const QString data = dir.path() + "/data/", program = dir.path() + "/program/";
    // A sample of the program folder. All but the two text files are defaults to be copied; those
    // two show that the copy goes by kind of file and does not take whole folders.
    for (const char* f : {"INI/kavro_defaults.ini", "INI/Views/GeneralViews/Contest/kavro_view.ini", "Log/Sample.kvr2",
                          "DATA/DataBase.mdb", "DATA/Notes.txt", "Labels/Log_form.lxq", "Labels/readme.txt"}) {
        QDir().mkpath(QFileInfo(program + f).absolutePath());
        QFile(program + f).open(QIODevice::WriteOnly);
    }
    QDir().mkpath(data);
    // Loose files in the top data folder are sorted by extension: .ini goes to INI and .frm to
    // Forms.
    for (const char* f : {"old.ini", "export.frm"})
        QFile(data + f).open(QIODevice::WriteOnly);
    QDir().mkpath(data + "Forms");
    QFile(data + "Forms/export.frm").open(QIODevice::WriteOnly);
    ASSERT_TRUE(CreateDataFolders(data, program));
    EXPECT_TRUE(QFileInfo::exists(data + "INI/old.ini"));
    EXPECT_FALSE(QFileInfo::exists(data + "old.ini"));
    EXPECT_TRUE(QFileInfo::exists(data + "Forms/export.frm"));
    EXPECT_TRUE(QFileInfo::exists(data + "Forms/export_1.frm"));  // the name was taken
    for (const char* f : {"INI/kavro_defaults.ini", "INI/Views/GeneralViews/Contest/kavro_view.ini", "Log/Sample.kvr2",
                          "DATA/DataBase.mdb", "Labels/Log_form.lxq"})
        EXPECT_TRUE(QFileInfo::exists(data + f)) << f;
    for (const char* f : {"DATA/Notes.txt", "Labels/readme.txt"})
        EXPECT_FALSE(QFileInfo::exists(data + f)) << f;
    // These folders are made whether or not the program folder has anything to put in them.
    for (const char* sub : {"Log", "INI", "Temp", "Debug", "Errors", "LoTWUploads", "Filters"})
        EXPECT_TRUE(QFileInfo(data + sub).isDir()) << sub;
    // Once INI/kavro.ini exists nothing is copied again.
    QFile(data + "INI/kavro.ini").open(QIODevice::WriteOnly);
    // The deleted sample is the probe: a second round of copying would bring it back.
    QFile::remove(data + "Log/Sample.kvr2");
    // Shows that moving loose files stops as well once INI/kavro.ini exists.
    QFile(data + "late.ini").open(QIODevice::WriteOnly);
    ASSERT_TRUE(CreateDataFolders(data, program));
    EXPECT_FALSE(QFileInfo::exists(data + "Log/Sample.kvr2"));
    EXPECT_TRUE(QFileInfo::exists(data + "late.ini"));
}

TEST_F(MainFormFixture, OlderLayoutsMoveIntoPlaceWithoutOverwriting)
{
    QDir().mkpath(Data + "INI/CAT");
    QDir().mkpath(Data + "Views");
    QDir().mkpath(Data + "INI/Views/GeneralViews/Field");
    // Opening a file does not create its folder, so the folders used below are made first. The
    // content matters only where two files compete or a list is read.
    auto make = [this](const QString& f, const QByteArray& content = "x") {
        QFile file(Data + f);
        file.open(QIODevice::WriteOnly);
        file.write(content);
    };
    make("INI/Rig1.ini", "old");
    // Different contents in the two files show afterwards that neither was overwritten, which
    // names alone could not.
    make("INI/CAT/Rig1.ini", "new");  // the target exists: the old file stays
    make("INI/TCI2.ini");
    make("Views/Field.ini");
    // The section name makes Home a profile, so kavro_view_Home.ini belongs under ProfileViews.
    // Main has no section here, and its view goes under LogViews.
    make("INI/profile.ini", "[Home]\nCall=UA3AAA\n");
    make("INI/kavro_view_Home.ini");
    make("INI/kavro_view_Main.ini");
    make("Views/Programs.lst");
    // The part before the underscore names a view. Field has a view folder to go to; Gone has
    // none, so its files stay where they are.
    make("Views/Field_Programs.lst");
    make("Views/Gone_Programs.lst");
    make("INI/Telnet2Spots.ini");
    make("INI/WWWSpots_Field.ini");
    make("INI/WWWSpots_Gone.ini");
    Start();
    // Gives an empty array when the file cannot be opened, so a file that has vanished fails the
    // comparison too.
    auto content = [this](const QString& f) {
        QFile file(Data + f);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    EXPECT_EQ(content("INI/Rig1.ini"), QByteArray("old"));
    EXPECT_EQ(content("INI/CAT/Rig1.ini"), QByteArray("new"));
    for (const char* f : {"INI/CAT/TCI2.ini", "INI/Views/GeneralViews/Field/kavro_view.ini",
                          "INI/Views/ProfileViews/Home/kavro_view.ini", "INI/Views/LogViews/Main/kavro_view.ini",
                          "INI/Programs.lst", "INI/Views/GeneralViews/Field/Programs.lst", "Views/Gone_Programs.lst",
                          "INI/SpotServer/Telnet2Spots.ini", "INI/Views/GeneralViews/Field/SpotServer/WWWSpots.ini",
                          "INI/WWWSpots_Gone.ini"})
        EXPECT_TRUE(QFileInfo::exists(Data + f)) << f;
    // The moved list is no table file: reported, and the start went on.
    EXPECT_FALSE(Form->Terminated());
    // The other messages of the start do not matter, so it is enough that one of them names the
    // list.
    bool reported = false;
    for (const auto& m : RecordedMessages())
        reported = reported || m.Text.contains(QStringLiteral("Programs.lst"));
    EXPECT_TRUE(reported);
}

TEST_F(MainFormFixture, AltTuningTellsLeftFromRightByScanCode)
{
    QList<int64_t> tuned;
    MainFormHooks().TuneActiveTx = [&](int64_t delta) { tuned << delta; };
    Start();
    Form->Timers->TrxControlStep = 500;
    // Both Alt keys arrive as Qt::Key_Alt, so the native scan code is the only thing in the event
    // that tells them apart. The events go straight to the form, with no need for focus.
    auto key = [&](QEvent::Type type, quint32 scanCode) {
        QKeyEvent e(type, Qt::Key_Alt, Qt::AltModifier, scanCode, 0, 0);
        QCoreApplication::sendEvent(Form.get(), &e);
    };
    Form->Timers->TrxControlTimerTimer();  // no key: nothing
    key(QEvent::KeyPress, 108);            // right Alt
    Form->Timers->TrxControlTimerTimer();
    // A held key tunes at each tick, so two ticks give 500 twice; after the change to the left key
    // one tick gives -500.
    Form->Timers->TrxControlTimerTimer();
    key(QEvent::KeyRelease, 108);
    key(QEvent::KeyPress, 64);  // left Alt
    Form->Timers->TrxControlTimerTimer();
    // The left key is never released here. When the application loses the keyboard the release may
    // go elsewhere, and without this event the tuning would run on.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(qApp, &deactivate);
    Form->Timers->TrxControlTimerTimer();  // the keyboard went elsewhere
    // Five ticks give three steps: the first had no key down and the last came after the
    // deactivation.
    EXPECT_EQ(tuned, QList<int64_t>({500, 500, -500}));
}

TEST(ViewDisplayValues, DefaultsAndTheViewsOwnValues)
{
    QTemporaryDir dir;
    // The file does not exist, so each value read from it is the built-in default.
    TZrIniFile empty(dir.filePath(QStringLiteral("none.ini")));
    const TViewDisplayValues d = ReadViewDisplayValues(empty);
    EXPECT_EQ(d.RColor, 15780518);
    EXPECT_EQ(d.SColor, 32768);
    EXPECT_EQ(d.RSColor, 12639424);
    EXPECT_EQ(d.SQSLRequestColor, 65280);
    EXPECT_EQ(d.NColor, 12632256);
    EXPECT_EQ(d.R_Hamlog_Color, 16777215);
    EXPECT_EQ(d.Stat_CfmColor, 255);
    EXPECT_EQ(d.Stat_WkdColor, 32768);
    EXPECT_EQ(d.Stat_NoneQSOColor, 16777215);
    EXPECT_EQ(d.SelectQSOColor, 255);
    EXPECT_FALSE(d.ZebraMenu_Checked);
    EXPECT_TRUE(d.HighlightSpotsOnFreqMenu_Checked);
    EXPECT_FALSE(d.UseGridFontForSpotsMenu_Checked);

    TZrIniFile view(dir.filePath(QStringLiteral("kavro_view.ini")));
    view.WriteString("GridForm", "RColor", "255");
    // Colours may be written as a decimal number, as hex after a dollar sign, or by name as in the
    // next line.
    view.WriteString("GridForm", "SColor", "$00FF0000");
    view.WriteString("GridForm", "NColor", "clRed");
    view.WriteString("GridForm", "SelectQSOColor", "no colour");  // keeps the default
    view.WriteString("StatisticForm", "Stat_SentColor", "16711680");
    view.WriteBool("GridForm", "ZebraMenu_Checked", true);
    view.WriteBool("GridForm", "UseColorHamlogMenu_Checked", true);
    view.WriteBool("ClusterForm", "HighlightSpotsOnFreqMenu_Checked", false);
    // The same key in another section must not reach the grid's RColor, which stays 255.
    view.WriteString("StatisticForm", "RColor", "0");  // another section's key
    const TViewDisplayValues v = ReadViewDisplayValues(view);
    EXPECT_EQ(v.RColor, 255);
    EXPECT_EQ(v.SColor, 0xFF0000);
    EXPECT_EQ(v.NColor, clRed);
    EXPECT_EQ(v.SelectQSOColor, 255);
    EXPECT_EQ(v.Stat_SentColor, 16711680);
    EXPECT_TRUE(v.ZebraMenu_Checked);
    EXPECT_TRUE(v.UseColorHamlogMenu_Checked);
    EXPECT_FALSE(v.HighlightSpotsOnFreqMenu_Checked);
    // A key that the view does not have keeps its default beside the ones that were read.
    EXPECT_EQ(v.RSColor, 12639424);
}

TEST_F(MainFormFixture, ViewLoadReadsTheDisplayValuesAndTranslatesTheMainWindow)
{
    // Lies under the program folder named in Options(), not under the data folder.
    const QString language = FDir.path() + QStringLiteral("/program/Language/");
    QDir().mkpath(language);
    auto writeLanguage = [&](const QString& name, const QByteArray& lines) {
        QFile f(language + name);
        // A fatal assertion in a lambda leaves only the lambda, and the test itself runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines);
    };
    writeLanguage(QStringLiteral("Deutsch.lng"), "Kavro=Kavro DE\r\n");
    writeLanguage(QStringLiteral("Other.lng"), "Kavro=Kavro X\r\n");
    WriteMainIni([](TZrIniFile& ini) { ini.WriteString("Language", "Language", "Deutsch.lng"); });
    QStringList norwickFiles;
    // Records the file handed over at each load of the view, the empty one included.
    MainFormHooks().TranslateNorwickForm = [&](const QString& file) { norwickFiles << file; };
    Start();
    ExpectOrder({"LoadCurrentView", "LoadLanguage", "RestoreMainForm"});
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kavro DE"));
    EXPECT_EQ(LanguageFilePath(), language + QStringLiteral("Deutsch.lng"));
    EXPECT_EQ(ViewDisplayValues().RColor, 15780518);

    // Another language and other colours in the view: the English title
    // comes back before the new file applies.
    Form->MainIni->WriteString("Language", "Language", "Other.lng");
    // Changed in memory only; ChangeView below has to bring both values into effect without a new
    // start.
    Form->ViewIni->WriteString("GridForm", "RColor", "255");
    ASSERT_TRUE(Form->ChangeView(true, true));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kavro X"));
    EXPECT_EQ(ViewDisplayValues().RColor, 255);

    // A name that would leave the language folder translates nothing.
    Form->MainIni->WriteString("Language", "Language", "../Language/../../Other.lng");
    ASSERT_TRUE(Form->ChangeView(true, true));
    // With no file to apply, the title falls back to the English text and does not keep the one
    // from the language before.
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kavro"));
    EXPECT_EQ(LanguageFilePath(), QString());
    // The refused name arrives as an empty path, so the Norwick window is told to drop its
    // translation as well.
    EXPECT_EQ(norwickFiles, QStringList({language + QStringLiteral("Deutsch.lng"), language + QStringLiteral("Other.lng"), QString()}));
    Form.reset();
    // The translation, the language path and the display values are process-wide, so they are set
    // back for later tests after the form's shut-down is done.
    ClearTranslationState();
    SetLanguageFilePath(QString());
    ViewDisplayValues() = TViewDisplayValues();
}

// The grid opens by its class name on the started program's log; the
// missing flags file was one messages-window line, no box.
TEST_F(MainFormFixture, GridOpensByItsClassNameOnTheOpenLog)
{
    Start();
    ASSERT_FALSE(Form->Terminated());
    QPointer<QWidget> grid;
    EXPECT_EQ(Form->CreateAndShowForm(grid, "Grid", fcpTranslate | fcpCaptionPanel, caFree), 0);
    ASSERT_TRUE(grid);
    // The reference holds a plain QWidget; the cast shows that the registered class really built a
    // TGridForm.
    auto* form = qobject_cast<TGridForm*>(grid.data());
    ASSERT_NE(form, nullptr);
    // GridForm() has to give the open grid, because other code reaches it that way and not through
    // this test's reference.
    EXPECT_EQ(GridForm(), form);
    EXPECT_TRUE(form->isWindow());
    EXPECT_EQ(form->StatusText(0), QStringLiteral("QSO № 0 / Total QSO: 0"));
    EXPECT_TRUE(LogListeners().Any(&TLogListener::Opened));
    LogListeners().ForEach([](const TLogListener& l) {  // the data set's follow-up reaches the open grid
        if (l.Opened)
            l.Opened();
    });
    EXPECT_EQ(Form->CreateAndShowForm(grid, "Grid", 0, caFree), -1);
    // Closing must empty both the caller's reference and GridForm(), or one of them would point at
    // a deleted window.
    EXPECT_FALSE(grid);
    EXPECT_EQ(GridForm(), nullptr);
    // Listeners are called whether or not a grid is open, so a posted record must do no harm after
    // the grid is gone.
    LogListeners().ForEach([](const TLogListener& l) {  // no grid: nothing
        if (l.Posted)
            l.Posted(TLogPosted());
    });
}
