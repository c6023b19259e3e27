// The log menu's exports run from the real main window, offscreen: the
// Cabrillo file from its menu item, Cancel leaving no file, and the QSL
// request list marking its QSOs only once the list is on disk; the grid
// opening the picture, scanning and e-mail windows.
#include "MainFormTestStart.h"
#include "ModalAnswer.h"
#include "app/commands/ExportSetupForms.h"
#include "app/commands/LogExports.h"
#include "app/window/MainForm.h"
#include "app/window/MainFormHooks.h"
#include "app/window/MainMenu.h"
#include "controls/ShowMessagesForm.h"
#include "exchange/exports/ExportForm.h"
#include "exchange/imports/ImportRecord.h"
#include "qso/grid/GridForm.h"
#include "qso/logtools/PhotoForm.h"
#include "qso/logtools/SMTPForm.h"
#include "log/LogDataModule.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Runs a whole main window on a temporary folder with two QSOs in its log. Save dialogs are
// answered through a hook, so a test sets SaveAs, arranges the answers to the modal windows and
// then triggers the menu item.
class LogExportsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ClearRecordedMessages();
        // Hooks are global; resetting them before the window is made keeps a former test's hooks
        // out of it.
        MainFormHooks() = TMainFormHooks();
        TStartOptions options = MainFormTestOptions(FDir.path());
        // Copied before the main window is made, so the contest list is in the program folder from
        // its start.
        QFile::copy(QStringLiteral(KAVRO_SOURCE_DIR "/data/DATA/ContestCabrillo.dat"), options.ProgramFolder + "DATA/ContestCabrillo.dat");
        Form = std::make_unique<TMainForm>(options);
        ASSERT_FALSE(Form->Terminated());
        ASSERT_NE(MainMenu(), nullptr);
        auto& c = Form->LogDataModule->LogConnection();
        // Days from 1899-12-30, which gives 45356 for 2024-03-05. The times are fractions of a
        // day: 7/24 + 9/1440 is 07:09 and 8/24 is 08:00, the values the exported lines are checked
        // for.
        const double day = double(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 5)));
        // Both QSOs start with QSLRequest False, so Requested() counts from zero.
        c.Execute("INSERT INTO MyLog (Call, DateQSO, TimeQSO, Freq, BandADIF, Mode, RSTS, RSTR, ContestNrSend, ContestNrReceive, QSLRequest) "
                  "VALUES ('DL1ABC', :d, :t, 14.0255, '20M', 'CW', '599', '599', '001', '123', False), "
                  "('OH1X', :d, :t2, 144.3, '2M', 'SSB', '59', '59', '2', '15', False)",
                  {{"d", day}, {"t", 7.0 / 24 + 9.0 / 1440}, {"t2", 8.0 / 24}});
        // Opened after the insert so that the data set holds both rows.
        Form->LogDataModule->LogDataSetOpenAndSort(false);
        // SaveAs is read when the dialog would open, not when the hook is set, so a test can
        // change it between exports.
        LogExportHooks().SaveFileName = [this](const QString& title, const QString&, const QString&, const QString&) {
            Titles << title;
            return SaveAs;
        };
    }
    void TearDown() override
    {
        // The hook captures this fixture and must go first. The window is then destroyed while its
        // temporary folder still exists.
        LogExportHooks() = TLogExportHooks();
        Form.reset();
        MainFormHooks() = TMainFormHooks();
        // The program state outlives the window, so it is brought back to psWorking for the next
        // test.
        SetProgramState(psLoaded);
        SetProgramState(psWorking);
    }
    // The export window takes every QSO.
    static void AllQSOs(TExportForm& f)
    {
        f.SelectedQSOCheckBox->setChecked(false);
        f.OKButtonClick();
    }
    // Asks the database itself, so the count shows the stored marks whatever the open data set
    // holds.
    int Requested() { return Form->LogDataModule->LogConnection().ExecuteScalar("SELECT COUNT(*) FROM MyLog WHERE QSLRequest = True").toInt(); }
    QTemporaryDir FDir;
    std::unique_ptr<TMainForm> Form;
    QString SaveAs;
    QStringList Titles;
};

// A missing file and an empty one both give an empty result; tests that need the difference ask
// QFile::exists.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs an export menu item with `choose` answering its export window (the
// Cabrillo export asks its setup window first).
void RunExport(const char* item, void (*choose)(TExportForm&))
{
    // The Cabrillo export opens two windows, one from inside the other. The answer to the inner
    // one is set within the outer handler, just before CreateButtonClick opens it. The other
    // exports go straight to the export window.
    if (QLatin1String(item) == QLatin1String("ExportCabrilloMenu"))
        WhenModalDialog<TExportCabrilloSetupForm>([choose](TExportCabrilloSetupForm& f) {
            f.CallEdit->setText("R3A");
            f.ContestEdit->setCurrentText("RDXC");
            WhenModalDialog<TExportForm>(choose);
            f.CreateButtonClick();
        });
    else
        WhenModalDialog<TExportForm>(choose);
    // Returns after the windows have been answered and closed, so the caller can look at the
    // result at once.
    MainMenu()->Item(QLatin1String(item))->trigger();
}

}  // namespace

TEST_F(LogExportsFixture, TheMenuItemsAreLive)
{
    MainMenu()->RefreshItemStates();
    for (const char* item : {"ExportCabrilloMenu", "ExportEDIMenu", "ExportExcelMenu", "ExportTextMenu", "ExportADIFMenu", "QSLRequestMenu",
                             "ImportADIFMenu", "ImportCabrilloMenu", "ImportExcelMenu", "ImportTextMenu", "CorrectLogDataMenu", "SynhMenu"})
        EXPECT_TRUE(MainMenu()->Item(QLatin1String(item))->isEnabled()) << item;
    EXPECT_EQ(MainMenu()->Item("ExportExcelMenu")->text(), QString("Excel format (*.xlsx)"));
}

TEST_F(LogExportsFixture, CabrilloFromTheMenuAndCancelLeavesNoFile)
{
    // Given without an extension: the export adds ".cbr", the name read below.
    SaveAs = FDir.filePath("contest");
    WhenModalDialog<TExportCabrilloSetupForm>([](TExportCabrilloSetupForm& f) {
        f.CallEdit->setText("R3A");
        f.ContestEdit->setCurrentText("RDXC");
        WhenModalDialog<TExportForm>(AllQSOs);
        f.CreateButtonClick();
    });
    MainMenu()->Item("ExportCabrilloMenu")->trigger();
    EXPECT_EQ(Titles, QStringList({"Export to Cabrillo file"}));
    const QByteArray text = ReadAll(SaveAs + ".cbr");
    EXPECT_TRUE(text.startsWith("START-OF-LOG: 3.0\r\nCONTEST: RDXC\r\nCREATED-BY: Kavro ")) << text.toStdString();
    // The stored values change form on the way: 14.0255 MHz becomes 14025, 144.3 MHz becomes 144,
    // and SSB becomes PH. The end mark follows the last QSO directly, so no further line can hide
    // between them.
    EXPECT_TRUE(text.contains("\r\nQSO: 14025 CW 2024-03-05 0709 R3A           599 001    DL1ABC        599 123    0\r\n"
                              "QSO:   144 PH 2024-03-05 0800 R3A           59  2      OH1X          59  15     0\r\nEND-OF-LOG:\r\n"))
        << text.toStdString();

    // This name already has its extension, so the path checked is the one an export would write.
    SaveAs = FDir.filePath("cancelled.cbr");
    WhenModalDialog<TExportCabrilloSetupForm>([](TExportCabrilloSetupForm& f) { f.CancelButtonClick(); });
    MainMenu()->Item("ExportCabrilloMenu")->trigger();
    EXPECT_FALSE(QFile::exists(SaveAs));
    // Cancel in the selection: no file either.
    WhenModalDialog<TExportCabrilloSetupForm>([](TExportCabrilloSetupForm& f) {
        WhenModalDialog<TExportForm>([](TExportForm& s) { s.CancelButtonClick(); });
        f.CreateButtonClick();
    });
    MainMenu()->Item("ExportCabrilloMenu")->trigger();
    EXPECT_FALSE(QFile::exists(SaveAs));
    EXPECT_TRUE(FDir.isValid());
}

TEST_F(LogExportsFixture, RequestListMarksItsQSOsOnlyOnceSaved)
{
    // A list that cannot be saved marks nothing.
    SaveAs = FDir.filePath("no/such/folder/request.txt");
    WhenModalDialog<TExportForm>(AllQSOs);
    MainMenu()->Item("QSLRequestMenu")->trigger();
    EXPECT_EQ(Requested(), 0);
    bool reported = false;
    // Searches the whole record for the error, since its place among other messages does not
    // matter here.
    for (const TRecordedMsg& m : RecordedMessages())
        reported = reported || (m.Caption == "Error create file!" && m.Text.contains("request.txt"));
    EXPECT_TRUE(reported);

    SaveAs = FDir.filePath("request.txt");
    WhenModalDialog<TExportForm>(AllQSOs);
    MainMenu()->Item("QSLRequestMenu")->trigger();
    // The same choice with a writable path marks both QSOs.
    EXPECT_EQ(Requested(), 2);
    EXPECT_TRUE(ReadAll(SaveAs).contains("DL1ABC    05-Mar-2024 07:09 20M   CW    599\r\nOH1X      05-Mar-2024 08:00 2M    SSB   59\r\n"));
    EXPECT_EQ(Titles.last(), QString("Save QSL request to"));
}

TEST_F(LogExportsFixture, TheGridOpensThePictureScanAndMailWindows)
{
    // Sets the address on both QSOs, so the mail window finds it whichever row is current in the
    // grid. The data set is reopened to pick up the change.
    Form->LogDataModule->LogConnection().Execute("UPDATE MyLog SET EMail = 'dl1abc@example.org'");
    Form->LogDataModule->LogDataSetOpenAndSort(false);
    MainMenu()->Item("GridMenu")->trigger();
    ASSERT_TRUE(ProcessEventsUntil([] { return GridForm() && GridForm()->isVisible(); }));
    // Finds a grid action by its exact caption and gives nullptr if there is none, so each result
    // is checked before use.
    auto item = [](const QString& caption) -> QAction* {
        for (QAction* a : GridForm()->findChildren<QAction*>())
            if (a->text() == caption)
                return a;
        return nullptr;
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Checks that a window is visible, top-level and at least 300 by 200. Touching the available
    // screen area is enough; it need not fit inside.
    auto usable = [&](const QWidget* w) {
        EXPECT_TRUE(w->isWindow());
        EXPECT_TRUE(w->isVisible());
        EXPECT_GE(w->width(), 300);
        EXPECT_GE(w->height(), 200);
        EXPECT_TRUE(screen.intersects(w->frameGeometry()));
    };
    QAction* picture = item("Insert picture for QSO");
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->isEnabled());
    picture->trigger();
    ASSERT_NE(PhotoForm(), nullptr);
    usable(PhotoForm());
    EXPECT_TRUE(picture->isChecked());
    // The action works as a switch. The wait is for PhotoForm() to turn null, which may need the
    // event loop, and the tick must go with the window.
    picture->trigger();  // closes it again
    ASSERT_TRUE(ProcessEventsUntil([] { return PhotoForm() == nullptr; }));
    EXPECT_FALSE(picture->isChecked());

    QAction* mail = item("Send E-mail");
    ASSERT_NE(mail, nullptr);
    mail->trigger();
    // Filled by the search below, which stops at the first visible match; on success the pointer
    // therefore still holds the window found and not a later widget's failed cast.
    TSMTPForm* smtp = nullptr;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((smtp = qobject_cast<TSMTPForm*>(w)) && w->isVisible())
                return true;
        return false;
    }));
    usable(smtp);
    EXPECT_EQ(smtp->ToEdit->text(), QString("dl1abc@example.org"));
    smtp->close();

    QAction* scan = item("Scan QSL");
    ASSERT_NE(scan, nullptr);
    scan->trigger();
    TTwainForm* twain = nullptr;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((twain = qobject_cast<TTwainForm*>(w)) && w->isVisible())
                return true;
        return false;
    }));
    usable(twain);
    EXPECT_EQ(twain->windowTitle(), QString("QSL Scanning tool"));
    twain->close();
}

// Each export's count box appears only once its file on disk is whole: the
// box observer reads the file at that moment.
TEST_F(LogExportsFixture, CountIsReportedOnlyOnceTheFileIsWhole)
{
    // RecordMark is the text counted in the finished file to tell how many records it holds.
    struct TCase {
        const char* Item;
        const char* File;
        QByteArray RecordMark;
    };
    const TCase cases[] = {
        {"ExportADIFMenu", "whole.adi", "<EOR>"},
        {"QSLRequestMenu", "whole.txt", "DL1ABC"},
        {"ExportCabrilloMenu", "whole.cbr", "QSO: "},
    };
    for (const TCase& c : cases) {
        SaveAs = FDir.filePath(QLatin1String(c.File));
        QString report;
        // Stays -1 if the count box never came, which sets that case apart from a file with no
        // records.
        int onDisk = -1;
        // The observer refers to variables of this loop pass, so it is taken off again below
        // before they go out of scope.
        SetMsgObserver([&](const TRecordedMsg& m) {
            if (!m.Caption.startsWith("Export to file: "))
                return;
            report = m.Text;
            // Read while the count is being reported: records still waiting in a buffer would be
            // missing from this number.
            onDisk = int(ReadAll(SaveAs).count(c.RecordMark));
        });
        RunExport(c.Item, AllQSOs);
        SetMsgObserver({});
        EXPECT_TRUE(report.endsWith("Export records: 2")) << c.Item << " " << report.toStdString();
        // "DL1ABC" names one of the two QSOs and so occurs once; the other marks occur once for
        // each QSO.
        EXPECT_EQ(onDisk, c.RecordMark == "DL1ABC" ? 1 : 2) << c.Item;
    }
}

// The save dialog starts in the last folder used, the data folder before any.
TEST_F(LogExportsFixture, SaveDialogStartsInTheLastFolderUsed)
{
    QStringList folders;
    // Replaces the fixture's hook, so Titles is not filled in this test. The fourth argument is
    // the folder the dialog would start in.
    LogExportHooks().SaveFileName = [&](const QString&, const QString&, const QString&, const QString& folder) {
        folders << folder;
        return SaveAs;
    };
    QDir(FDir.path()).mkpath("exports");
    SaveAs = FDir.filePath("exports/first.adi");
    WhenModalDialog<TExportForm>(AllQSOs);
    MainMenu()->Item("ExportADIFMenu")->trigger();
    SaveAs = FDir.filePath("exports/second.adi");
    WhenModalDialog<TExportForm>(AllQSOs);
    MainMenu()->Item("ExportADIFMenu")->trigger();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0], Form->DataFolder());
    // The remembered folder is that of the first saved file, with a closing slash.
    EXPECT_EQ(folders[1], FDir.filePath("exports") + "/");
    EXPECT_TRUE(QFile::exists(FDir.filePath("exports/second.adi")));
}

// End to end through the running main window: a QSO received with a CR LF
// in its call is refused; one whose fields hold such characters already
// (stored by an earlier version) stays one line of each contest file, and
// the letters the ANSI code page lacks are named once in the messages
// window.
TEST_F(LogExportsFixture, ReceivedQSOsForgeNoLinesOfTheContestFiles)
{
    auto& c = Form->LogDataModule->LogConnection();
    auto rows = [&] { return c.ExecuteScalar("SELECT COUNT(*) FROM MyLog").toInt(); };
    const int before = rows();
    // The declared length of 25 covers the line break: "K1ABC", CR LF and "QSO: 14000 CW 2024" are
    // 5 + 2 + 18 characters. The whole text therefore arrives as the call.
    StoreReceivedADIF(*Form->LogDataModule,
                      "<CALL:25>K1ABC\r\nQSO: 14000 CW 2024<QSO_DATE:8>20240305<TIME_ON:4>1200<BAND:3>20M<MODE:2>CW<EOR>");
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(MessagesQueue().GetText().contains("the call holds a control character"));

    // Written straight to the table, past the check on received QSOs. The report holds a
    // semicolon, which divides the fields of an EDI record, and the received number holds letters
    // and a line break.
    c.Execute("UPDATE MyLog SET Call = :c, RSTR = :r, ContestNrReceive = :n WHERE Call = 'DL1ABC'",
              {{"c", QString("K1ABC\r\nQSO: 14000 CW 2024-03-05 0710 R3A 599 1 W1XX 599 1 0\r\nEND-OF-LOG:")},
               {"r", QString("5;9")},
               {"n", QString::fromUtf8("ŁÓDŹ\r\n")}});
    Form->LogDataModule->LogDataSetOpenAndSort(false);
    // Empties the queue so that the messages read after the export come from that export.
    MessagesQueue().GetTextAndDelete();
    // True when no CR or LF is left after the CR LF pairs are removed. A whole pair inside a field
    // would pass, so the line counts below are needed too.
    auto noControls = [](const QByteArray& data) {
        return !QByteArray(data).replace("\r\n", "").contains('\r') && !QByteArray(data).replace("\r\n", "").contains('\n');
    };

    SaveAs = FDir.filePath("hostile.cbr");
    WhenModalDialog<TExportCabrilloSetupForm>([](TExportCabrilloSetupForm& f) {
        f.CallEdit->setText("R3A");
        f.ContestEdit->setCurrentText("RDXC");
        f.NameEdit->setText(QString::fromUtf8("Hans Müller"));
        // The second line imitates a header. It must come out behind a "SOAPBOX: " of its own.
        f.SoapboxMemo->setPlainText("fine\r\nCLAIMED-SCORE: 99999999");
        WhenModalDialog<TExportForm>(AllQSOs);
        f.CreateButtonClick();
    });
    MainMenu()->Item("ExportCabrilloMenu")->trigger();
    const QByteArray cbr = ReadAll(SaveAs);
    EXPECT_TRUE(noControls(cbr)) << cbr.toStdString();
    // The leading CR LF ties each count to the start of a line, so the same words inside the
    // stored call do not count. Two QSO lines match the two stored QSOs.
    EXPECT_EQ(cbr.count("\r\nQSO: "), 2) << cbr.toStdString();
    EXPECT_EQ(cbr.count("\r\nEND-OF-LOG:"), 1);
    EXPECT_EQ(cbr.count("\r\nCLAIMED-SCORE:"), 1);
    // The code page in use here has no "ü", so the letter is replaced by a question mark.
    EXPECT_TRUE(cbr.contains("\r\nNAME: Hans M?ller\r\n"));
    EXPECT_TRUE(cbr.contains("\r\nSOAPBOX: fine\r\nSOAPBOX: CLAIMED-SCORE: 99999999\r\n"));
    // Each QSO line has the template's fields ("QSO:" and 11): the stored
    // call's blanks are written as "_".
    for (const QString& line : QString::fromLatin1(cbr).split("\r\n").filter(QRegularExpression("^QSO:")))
        EXPECT_EQ(line.split(u' ', Qt::SkipEmptyParts).size(), 12) << line.toStdString();
    // The stored call as one field: each blank and each CR LF pair has become a single "_".
    const QString forged = "K1ABC_QSO:_14000_CW_2024-03-05_0710_R3A_599_1_W1XX_599_1_0_END-OF-LOG:";
    // The semicolon in the report stays as it is, since Cabrillo fields are divided by blanks.
    EXPECT_TRUE(cbr.contains(" " + forged.toLatin1() + " 5;9 ")) << cbr.toStdString();
    const QStringList told = MessagesQueue().GetTextAndDelete().split('\n', Qt::SkipEmptyParts);
    // One message for the lost letters and one for the replaced blanks. The test stops here on
    // another count, because both entries are indexed below.
    ASSERT_EQ(told.size(), 2) << told.join('|').toStdString();
    EXPECT_TRUE(told[0].contains("The Cabrillo file " + SaveAs + ": the ANSI code page can not hold every letter")) << told[0].toStdString();
    // The places are listed once each: the NAME header, then the QSO by its date, time and call.
    EXPECT_TRUE(told[0].trimmed().endsWith(": NAME, QSO 2024-03-05 0709 " + forged)) << told[0].toStdString();
    EXPECT_TRUE(told[1].contains("The Cabrillo file " + SaveAs + ": blanks divide the fields of a QSO line")) << told[1].toStdString();
    EXPECT_TRUE(told[1].trimmed().endsWith(": QSO 2024-03-05 0709 " + forged + " (Call)")) << told[1].toStdString();

    SaveAs = FDir.filePath("hostile.edi");
    WhenModalDialog<TExportEDISetupForm>([](TExportEDISetupForm& f) {
        // A remark shaped like a section header; it must not show up among the sections gathered
        // below.
        f.RemarksMemo->setPlainText("[QSORecords;0]");
        f.Edit(1)->setText("Test");
        WhenModalDialog<TExportForm>(AllQSOs);
        f.OKButtonClick();
    });
    MainMenu()->Item("ExportEDIMenu")->trigger();
    const QByteArray edi = ReadAll(SaveAs);
    EXPECT_TRUE(noControls(edi)) << edi.toStdString();
    QStringList sections, records;
    for (const QString& line : QString::fromLatin1(edi).split("\r\n", Qt::SkipEmptyParts)) {
        // Sorts the lines by how they begin: a bracket opens a section, and the date 240305 opens
        // a QSO record.
        if (line.startsWith('['))
            sections << line;
        else if (line.startsWith("240305;"))
            records << line;
    }
    EXPECT_EQ(sections, QStringList({"[REG1TEST;1]", "[Remarks]", "[QSORecords;2]"})) << edi.toStdString();
    ASSERT_EQ(records.size(), 2) << edi.toStdString();
    // Fourteen semicolons make fifteen fields. The one in the stored report "5;9" would make it
    // fifteen semicolons, so it is written as a blank.
    for (const QString& r : records)
        EXPECT_EQ(r.count(';'), 14) << r.toStdString();
    // The line breaks in the call have become blanks too, and "5;9" appears as "5 9".
    EXPECT_TRUE(records[0].startsWith("240305;0709;K1ABC QSO: 14000 CW 2024-03-05 0710 R3A 599 1 W1XX 599 1 0 END-OF-LOG:;2;599;001;5 9;"))
        << records[0].toStdString();
    EXPECT_TRUE(MessagesQueue().GetText().contains("The EDI file " + SaveAs));
}

namespace {

// The operator's own SQL as the filter window sets it: cheap while no QSO
// has a name, seconds for each one that has.
const QString SlowForANamedQSO = QStringLiteral(
    "Name IS NULL OR EXISTS (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 30000000) "
    "SELECT 1 FROM c WHERE x < 0)");

// The export window with "Use log filer" ticked and every QSO; `cancel`
// closes it when OK did not.
void FilteredQSOs(TExportForm& f)
{
    f.SelectedQSOCheckBox->setChecked(false);
    // The filter box must be on offer in the window, or ticking it would not be something the
    // operator can do.
    EXPECT_TRUE(f.LogFilterCheckBox->isVisibleTo(&f));
    f.LogFilterCheckBox->setChecked(true);
    f.OKButtonClick();
    // After a failed export the window stays open. Without this Cancel its modal loop would keep
    // running and the menu trigger would not return.
    if (f.isVisible())
        f.CancelButtonClick();
}

}  // namespace

// Exports of the filtered QSOs run the log filter's own SQL under its
// bound: a filter grown slow since it was set (a QSO got a name) stops
// there, the export window says why, and no file is left; a filter that
// answers in time gives the file its QSOs and the request list marks them.
TEST_F(LogExportsFixture, ExportsOfTheFilteredLogStopAtTheFiltersBoundAndLeaveNoFile)
{
    TLogDataModule& m = *Form->LogDataModule;
    auto& c = m.LogConnection();
    // With no names set, the first half of the filter is true for both rows and the slow query is
    // not needed, so the log opens quickly.
    c.Execute("UPDATE MyLog SET Name = NULL");
    TFilterData& filter = m.Filter.MainFilter;
    filter.FilterStr = SlowForANamedQSO;
    // The bound is created first and then given its limit of 300 milliseconds, far less than the
    // slow query takes.
    filter.RunBound = TSqlRunBound{};
    filter.RunBound->TimeLimitMs = 300;
    m.LogDataSetOpenAndSort(false);
    ASSERT_EQ(m.LogDataSet->RecordCount(), 2);
    // The data set is not reopened here. The next run of the filter, made by the export, is the
    // first to meet a named QSO and has to count up to 30 million for it.
    c.Execute("UPDATE MyLog SET Name = 'Martti' WHERE Call = 'OH1X'");
    const std::pair<const char*, const char*> items[] = {
        {"ExportADIFMenu", "filtered.adi"}, {"ExportCabrilloMenu", "filtered.cbr"}, {"QSLRequestMenu", "filtered.txt"}};
    for (const auto& [item, file] : items) {
        SCOPED_TRACE(item);
        SaveAs = FDir.filePath(QLatin1String(file));
        // Cleared on each pass, so the one box expected below belongs to this export.
        ClearRecordedMessages();
        RunExport(item, FilteredQSOs);
        EXPECT_FALSE(QFile::exists(SaveAs));
        // The wildcard also finds files whose names go on after the chosen one, so a partly
        // written file left beside it would be noticed.
        EXPECT_EQ(QDir(FDir.path()).entryList({QLatin1String(file) + "*"}, QDir::Files), QStringList());
        const auto boxes = RecordedMessages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Caption, QStringLiteral("Error!"));
        EXPECT_TRUE(boxes[0].Text.contains("The log filter did not give its QSOs") && boxes[0].Text.contains("did not end"))
            << boxes[0].Text.toStdString();
        // A stopped request list must not mark its QSOs either; for the other two exports the
        // count is simply still zero.
        EXPECT_EQ(Requested(), 0);
    }

    // The same filter where it answers in time: the QSOs without a name.
    filter.FilterStr = QStringLiteral("Name IS NULL");
    ClearRecordedMessages();
    SaveAs = FDir.filePath("answered.adi");
    WhenModalDialog<TExportForm>(FilteredQSOs);
    MainMenu()->Item("ExportADIFMenu")->trigger();
    const QByteArray adi = ReadAll(SaveAs);
    EXPECT_EQ(adi.count("<EOR>"), 1) << adi.toStdString();
    EXPECT_TRUE(adi.contains("DL1ABC") && !adi.contains("OH1X")) << adi.toStdString();
    SaveAs = FDir.filePath("answered.txt");
    WhenModalDialog<TExportForm>(FilteredQSOs);
    MainMenu()->Item("QSLRequestMenu")->trigger();
    // One mark, not two: the request list marks the QSOs the filter let through, and the query
    // below confirms which one it was.
    EXPECT_EQ(Requested(), 1);
    EXPECT_EQ(c.ExecuteScalar("SELECT Call FROM MyLog WHERE QSLRequest = True").toString(), QStringLiteral("DL1ABC"));
}
