/*
 * Clicks through the import window and the silent import as a user would, then checks what reached
 * the test log, the message boxes and the window's own state. Small files written by the tests go
 * in. The button's click runs the whole import before it returns, so the checks can follow on the
 * next line. Settings pass from one window to the next through the fixture's ini object. Message
 * records, hooks, the registered synchronize function and the field table outlive a window, so
 * tests clear or restore them around the steps that depend on them.
 */
#include "exchange/imports/ImportForm.h"
#include "exchange/imports/ImportRun.h"
#include "exchange/imports/NewImportForm.h"
#include "ImportTestSupport.h"
#include "Utils/station/MyData.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/ShowMessagesForm.h"
#include "controls/WaitForm.h"
#include "Utils/settings/ThreadsafeStringList.h"
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new fixture for each test, so settings kept in `Ini` carry over between
// windows of one test but not between tests.
struct ImportFormWindow : TImportTestLog {
    // The base set-up comes first; clearing afterwards also drops whatever it recorded, so a test
    // sees just its own messages.
    void SetUp() override
    {
        TImportTestLog::SetUp();
        ClearRecordedMessages();
    }
    // Every call passes the same name, form.adi, so finish one import before writing the body for
    // the next.
    QString FormFile(const QByteArray& body) { return WriteImportFile("form.adi", body); }
    TZrIniFile Ini;
};

// The number in an ADIF tag is the length of its value: `CALL:5` takes the five characters DL1AA.
// Change a value and its number must change too. The two QSOs differ in call and minute, so
// neither is a dupe of the other.
const QByteArray kTwoQSOs = "<CALL:5>DL1AA<QSO_DATE:8>20240305<TIME_ON:4>1200<BAND:3>20M<MODE:2>CW<EOR>"
                            "<CALL:5>DL1AB<QSO_DATE:8>20240305<TIME_ON:4>1201<BAND:3>20M<MODE:2>CW<EOR>";

}  // namespace

// The same two QSOs are imported twice with the dupe check on. The first run meets an empty log
// and stores both; the second finds both there, so the log stays at 2 rows and the dupe count is
// 2.
TEST_F(ImportFormWindow, ImportButtonStoresAndReportsAndTheSecondRunFindsDupes)
{
    TImportForm form(*Log->Module, &Ini, TImportType::importADIF);
    form.FilenameEdit->setText(FormFile(kTwoQSOs));
    form.CheckForDoubleQSOCheckBox->setChecked(true);
    // Saved before the import, because the second window below takes its ticks from `Ini`.
    form.SaveImportSetupButton->click();
    form.ImportButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Log->Rows("1=1"), 2);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().Caption, "Import result:");
    EXPECT_TRUE(RecordedMessages().back().Text.contains("Total records : 2\r\nImport records: 2"));
    EXPECT_TRUE(form.NewAreaRows.empty());  // no box ticked

    // The saved setup ticks "Check dupes" in the next window.
    TImportForm again(*Log->Module, &Ini, TImportType::importADIF);
    EXPECT_TRUE(again.CheckForDoubleQSOCheckBox->isChecked());
    EXPECT_TRUE(again.AddInfoForDupeQSOCheckBox->isEnabled());
    again.FilenameEdit->setText(FormFile(kTwoQSOs));
    again.ImportButton->click();
    EXPECT_EQ(Log->Rows("1=1"), 2);
    EXPECT_EQ(again.State.DupeRecords, 2);
}

// The result box stands over a window that says the import is done, not
// over the last progress caption.
TEST_F(ImportFormWindow, TheResultBoxStandsOverAFinishedCaption)
{
    TImportForm form(*Log->Module, &Ini, TImportType::importADIF);
    form.FilenameEdit->setText(FormFile(kTwoQSOs));
    form.setWindowTitle("58 %");  // as the progress of a long file leaves it
    QString titleUnderBox;
    // The observer reads the title at the moment the box is raised. Reading it after the click
    // would show just the final title and could not tell whether it was set before or after the
    // box.
    SetMsgObserver([&](const TRecordedMsg& m) {
        if (m.Caption == "Import result:")
            titleUnderBox = form.windowTitle();
    });
    form.ImportButton->click();
    // The observer holds references to `form` and `titleUnderBox`, so it is taken out before they
    // go out of scope.
    SetMsgObserver({});
    EXPECT_EQ(titleUnderBox, "100 %");
}

TEST_F(ImportFormWindow, SynchronisationDisablesCheckDupesAndTheProfile)
{
    // Written before the window is made: the setting has to be there when the window fills its
    // boxes.
    Ini.WriteBool("ConvertFromLoTW", "AddNonExistentQSO", true);
    TImportForm form(*Log->Module, &Ini, TImportType::synchLoTW);
    EXPECT_FALSE(form.CheckForDoubleQSOCheckBox->isEnabled());
    EXPECT_FALSE(form.CheckForDoubleQSOCheckBox->isChecked());
    EXPECT_FALSE(form.ProfileDataCheckBox->isEnabled());
    EXPECT_TRUE(form.AddQSOCheckBox->isEnabled());
    EXPECT_TRUE(form.AddQSOCheckBox->isChecked());
    EXPECT_FALSE(form.IgnoreDXCCCheckBox->isChecked());

    // A plain ADIF import shows the add box ticked but locked, while the synchronisation above
    // leaves the choice to the user. The box for dupe information is disabled here because the
    // dupe check is off; the first test sees it enabled with the check on.
    TImportForm adif(*Log->Module, &Ini, TImportType::importADIF);
    EXPECT_TRUE(adif.AddQSOCheckBox->isChecked());
    EXPECT_FALSE(adif.AddQSOCheckBox->isEnabled());
    EXPECT_FALSE(adif.AddInfoForDupeQSOCheckBox->isEnabled());
    EXPECT_FALSE(adif.OperatorEdit->isEnabled());
    adif.SetOperatorCheckBox->setChecked(true);
    EXPECT_TRUE(adif.OperatorEdit->isEnabled());
}

TEST_F(ImportFormWindow, SilentImportFromFileRefreshesAndRebuildsWhenAsked)
{
    int rebuilt = 0;
    // The comparison adds 1 for the country statistic and 0 for other names, so the counter holds
    // the number of rebuilds of that one statistic, however many others are asked for.
    LogHooks().RecalculateStatistic = [&](const QString& name) { rebuilt += name == "CountryStatistic"; };
    ImportFromFile(*Log->Module, &Ini, FormFile(kTwoQSOs), TImportType::importADIF, false, true);
    EXPECT_EQ(Log->Rows("1=1"), 2);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(WaitForm(), nullptr);
    // The same file without the rebuild flag: the counter must stay at 1 while the rows are still
    // added, 2 + 2 = 4.
    ImportFromFile(*Log->Module, &Ini, FormFile(kTwoQSOs), TImportType::importADIF, false, false);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(Log->Rows("1=1"), 4);  // "Check dupes" is off by default
}

TEST_F(ImportFormWindow, LineFormatsAndExcelThroughTheImportButton)
{
    // An unreadable Cabrillo file: the message, nothing else.
    TImportForm cabrillo(*Log->Module, &Ini, TImportType::importCabrillo);
    cabrillo.FilenameEdit->setText(Log->Dir.filePath("missing.cbr"));
    cabrillo.ImportButton->click();
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().Caption, "Error import from Cabrillo");
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("Error open file!\r\n" + Log->Dir.filePath("missing.cbr")));
    // A failed import must not accept the dialog, unlike the successful run in the first test.
    EXPECT_NE(cabrillo.result(), QDialog::Accepted);

    TImportForm text(*Log->Module, &Ini, TImportType::importText);
    // The first line is the layout and the second is read by its columns. DL1AA is one character
    // shorter than CCCCCC, so two spaces follow it to bring 14.025 under FFFFFF.
    text.FilenameEdit->setText(WriteImportFile("log.txt", "DD.MM.YY hh:mm CCCCCC FFFFFF OO\r\n05.03.07 12:03 DL1AA  14.025 CW\r\n"));
    text.ImportButton->click();
    EXPECT_EQ(Log->Rows("Call='DL1AA'"), 1);
    EXPECT_EQ(RecordedMessages().back().Caption, "Import result:");

    // Excel: Cancel in the mapping window reads nothing.
    TImportForm excel(*Log->Module, &Ini, TImportType::importExcel);
    // The content is no workbook. Going on to read it after Cancel would be likely to raise an
    // error box, which the message count below would catch.
    excel.FilenameEdit->setText(WriteImportFile("log.xlsx", "not read"));
    int asked = 0;
    // Stands in for showing the mapping window: false means Cancel, true means OK. The counter
    // proves that the window was asked for at all.
    excel.RunExcelSetup = [&](TImportExcelSetupForm&) {
        ++asked;
        return false;
    };
    const size_t messages = RecordedMessages().size();
    excel.ImportButton->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(RecordedMessages().size(), messages);
    // The one row is the QSO from the text import above.
    EXPECT_EQ(Log->Rows("1=1"), 1);
    // OK with a mapping line that has no column: the error, nothing read.
    Ini.WriteString("ConvertFromExcel", "FileName", WriteImportFile("map.txt", "Call;first\r\n"));
    // With OK the import goes on to the mapping file named in `Ini`, where `first` stands in place
    // of a column number.
    excel.RunExcelSetup = [](TImportExcelSetupForm&) { return true; };
    excel.ImportButton->click();
    EXPECT_EQ(RecordedMessages().back().Caption, "Import from Excel");
    EXPECT_EQ(Log->Rows("1=1"), 1);
}

namespace {

// Builds one record with tag lengths taken from the arguments, so F5AA on 20M gives `CALL:4` and
// `BAND:3`. Date, time and mode are fixed; the records differ just in call and band.
QByteArray FormAreaQSO(const char* call, const char* band)
{
    return QByteArray("<CALL:") + QByteArray::number(int(strlen(call))) + ">" + call +
           "<QSO_DATE:8>20240305<TIME_ON:4>1200<BAND:" + QByteArray::number(int(strlen(band))) + ">" + band + "<MODE:2>CW<EOR>\r\n";
}

}  // namespace

TEST_F(ImportFormWindow, NewAreasWindowAfterTheImport)
{
    // Without the country file the calls cannot be matched to countries, so the test is skipped
    // rather than failed.
    if (!LoadSystemCountryFile())
        GTEST_SKIP() << "no /usr/share/hamradio-files/cty.dat";
    // A country missing from the log on two bands: two rows; the same band once more: none.
    QPointer<TNewImportForm> areas;
    {
        TImportForm form(*Log->Module, &Ini, TImportType::importADIF);
        form.NewAreaCheckBoxes[0][0]->setChecked(true);
        form.findChild<QCheckBox*>("CheckNewBandCountryCheckBox")->setChecked(true);
        // F5AA on 20M is the first QSO with its country and gives a new-one row. F5AB on 40M meets
        // a country now known but on a new band. F5AC on 20M repeats both and gives no row, which
        // leaves 2.
        form.FilenameEdit->setText(FormFile(FormAreaQSO("F5AA", "20M") + FormAreaQSO("F5AB", "40M") + FormAreaQSO("F5AC", "20M")));
        form.ImportButton->click();
        ASSERT_EQ(form.NewAreaRows.size(), 2u);
        EXPECT_TRUE(form.NewAreaRows[0].NewOne);
        EXPECT_FALSE(form.NewAreaRows[1].NewOne);
        EXPECT_TRUE(form.NewAreaRows[1].NewBand);
        // A QPointer turns null when its window is destroyed, so it can be tested after the import
        // window has gone.
        areas = form.NewImportForm;
        ASSERT_FALSE(areas.isNull());
        EXPECT_TRUE(areas->isVisible());
        EXPECT_EQ(areas->windowTitle(), "Fount records = 2");
    }
    // The import window is gone; the new-areas window stays until closed.
    ASSERT_FALSE(areas.isNull());
    areas->close();
    // No event loop runs here, so the deletion that closing the window has posted must be
    // delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(areas.isNull());

    // Every box clear: no window at all.
    TImportForm none(*Log->Module, &Ini, TImportType::importADIF);
    none.FilenameEdit->setText(FormFile(FormAreaQSO("JA1AA", "20M")));
    none.ImportButton->click();
    EXPECT_TRUE(none.NewImportForm.isNull());
    // Boxes ticked but nothing new: the window is made and freed again.
    TImportForm nothingNew(*Log->Module, &Ini, TImportType::importADIF);
    nothingNew.NewAreaCheckBoxes[0][0]->setChecked(true);
    // The country already has a 20M QSO from the first import, so this record is new in no ticked
    // way.
    nothingNew.FilenameEdit->setText(FormFile(FormAreaQSO("F5AD", "20M")));
    nothingNew.ImportButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(nothingNew.NewImportForm.isNull());
    // 3 QSOs from the first import and 1 from each of the two later ones.
    EXPECT_EQ(Log->Rows("1=1"), 5);
}

TEST_F(ImportFormWindow, SynchronisationRunsTheRegisteredSynchronizeRecordOnly)
{
    const QByteArray report = "<CALL:5>DL1AA<QSO_DATE:8>20240305<TIME_ON:6>120000<BAND:3>20M<MODE:2>CW<QSL_RCVD:1>Y<EOR>";
    // Nothing registered: it says so and the report's records are not stored as QSOs.
    SetSynchronizeRecord(nullptr);
    ImportFromFile(*Log->Module, &Ini, FormFile(report), TImportType::synchLoTW, false, false);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("This import source is not available yet!"));
    EXPECT_EQ(Log->Rows("1=1"), 0);
    TImportWindowState state;
    // Called directly, the import throws when nothing is registered; the message box seen above
    // belongs to the `ImportFromFile` route.
    EXPECT_THROW(ImportFromADIF(*Log->Module, FormFile(report), state, TImportType::syncheQSL), std::exception);

    // Registered: each record goes to it with the run, the silent way too.
    struct {
        int Calls = 0;
        // Starts with a type this run does not use, so the check for synchLoTW below passes only
        // if the function was called and wrote it.
        TImportType Type = TImportType::importADIF;
        bool AddNonExistent = false, NotFoundFileOpen = false;
    } seen;
    // The run's values are copied out during the call, as the file for records not found need not
    // stay open once the run has ended.
    SetSynchronizeRecord([&](TSynchronizeRun& run, TADIFRecord& record) {
        ++seen.Calls;
        seen.Type = run.ImportType;
        seen.AddNonExistent = run.State.AddNonExistentQSO;
        seen.NotFoundFileOpen = run.State.BadRecordFile != nullptr;
        return run.Inserter.ImportRecordToLog(record);  // as "Add non-existent QSO in log" does
    });
    ClearRecordedMessages();
    Ini.WriteBool("ConvertFromLoTW", "AddNonExistentQSO", true);
    ImportFromFile(*Log->Module, &Ini, FormFile(report), TImportType::synchLoTW, false, false);
    // The registered function refers to the local `seen`, so it is removed as soon as the run is
    // over.
    SetSynchronizeRecord(nullptr);
    EXPECT_EQ(seen.Calls, 1);
    EXPECT_EQ(seen.Type, TImportType::synchLoTW);
    EXPECT_TRUE(seen.AddNonExistent);
    EXPECT_TRUE(seen.NotFoundFileOpen);
    EXPECT_TRUE(QFile::exists(ImportBadRecordFileName(TImportType::synchLoTW)));
    EXPECT_EQ(Log->Rows("1=1"), 1);
    EXPECT_TRUE(RecordedMessages().empty());  // no report box for a synchronisation
}

TEST_F(ImportFormWindow, FileDialogAndTheWindowsPlaceKept)
{
    TZrIniFile view;
    // The hook hands out the address of the local `view`, which is why it is cleared at the end of
    // the test.
    StationHooks().ViewIni = [&] { return &view; };
    {
        TImportForm form(*Log->Module, &Ini, TImportType::importCabrillo);
        QString askedFilter, askedProposed;
        form.FilenameEdit->setText("/tmp/old.cbr");
        form.OpenFileDialog = [&](const QString& proposed, const QString& filter) {
            askedProposed = proposed;
            askedFilter = filter;
            return QString("/tmp/new.log");
        };
        form.SelectFileButton->click();
        EXPECT_EQ(askedProposed, "/tmp/old.cbr");
        EXPECT_TRUE(askedFilter.startsWith("Cabrillo (*.cbr"));
        EXPECT_EQ(form.FilenameEdit->text(), "/tmp/new.log");
        // An empty name is what a cancelled dialog returns; the edit must keep the name it had.
        form.OpenFileDialog = [](const QString&, const QString&) { return QString(); };  // cancelled
        form.SelectFileButton->click();
        EXPECT_EQ(form.FilenameEdit->text(), "/tmp/new.log");
        // The place is checked after the block's end, when the window has been destroyed and has
        // written it to `view`.
        form.move(40, 50);
        form.resize(500, 600);
    }
    EXPECT_EQ(view.ReadInteger("ImportForm", "Left", 0), 40);
    EXPECT_EQ(view.ReadInteger("ImportForm", "Top", 0), 50);
    TImportForm again(*Log->Module, &Ini, TImportType::importADIF);
    // A window of another import type opens at the same place, since the position is kept under
    // one section, ImportForm, for both.
    EXPECT_EQ(again.pos(), QPoint(40, 50));
    EXPECT_EQ(again.size(), QSize(500, 600));
    EXPECT_TRUE(TImportForm::FileFilter(TImportType::synchClublog).startsWith("ADIF (*.adi"));
    StationHooks().ViewIni = nullptr;
}

// Fields of other programs' logs that no log field takes (tests/data/
// unstored_fields.adi: WSJT-X records with COMMENT, a SOTA and WWFF record,
// contest records with STX, SRX and APP_ fields, a USERDEF field) are named
// with their count in the import's result and its messages-window line; a
// field INI/ADIF.ini maps to a log field is stored and named no more.
TEST_F(ImportFormWindow, FieldsWithoutALogFieldAreNamedWithTheirCounts)
{
    const QString file = QStringLiteral(KAVRO_TEST_DATA "/unstored_fields.adi");
    // Runs one import of the file and returns the result box's text with the messages-window
    // lines. Both are emptied first, so a second run cannot pass on text left by the first. The
    // checks inside are EXPECT because ASSERT returns without a value, which a lambda returning a
    // pair cannot do; hence also the guard against an empty list.
    const auto import = [&] {
        ClearRecordedMessages();
        MessagesQueue().GetTextAndDelete();
        TImportForm form(*Log->Module, &Ini, TImportType::importADIF);
        form.FilenameEdit->setText(file);
        form.ImportButton->click();
        EXPECT_EQ(form.State.AddRecords, 5);
        EXPECT_FALSE(RecordedMessages().empty());
        return std::pair{RecordedMessages().empty() ? QString() : RecordedMessages().back().Text,
                         MessagesQueue().GetTextAndDelete()};
    };
    const QString named = QStringLiteral("COMMENT 2, SOTA_REF 1, MY_SOTA_REF 1, SIG 1, SIG_INFO 1, MY_SIG 1, SWEATERSIZE 1, "
                                         "STX 2, SRX 2, APP_N1MM_EXCHANGE1 1, APP_N1MM_ID 2");
    auto [result, lines] = import();
    EXPECT_TRUE(result.contains(QStringLiteral("Add records   : 5\r\nNot stored    : ") + named +
                                QStringLiteral("\r\n(ADIF fields that no log field takes; INI/ADIF.ini can map them)")))
        << result.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Import of ") + file +
                               QStringLiteral(": ADIF fields not stored, no log field takes them (INI/ADIF.ini can map them): ") +
                               named))
        << lines.toStdString();
    EXPECT_EQ(Log->Rows("Call='G4ABC/P' AND BandADIF='2M'"), 1);

    // COMMENT mapped to User1 in INI/ADIF.ini: stored there, named no more.
    Log->C().Execute(QStringLiteral("DELETE FROM Main"));
    const QString folder = StationHooks().DataFolder();
    TZrIniFile map(folder + QStringLiteral("INI/ADIF.ini"));
    // The section is the log field and the value the ADIF name it takes: COMMENT goes to User1.
    map.WriteString(QStringLiteral("User1"), QStringLiteral("FromADIFName"), QStringLiteral("COMMENT"));
    // The file must be on disk before `LoadADIFFieldMap` reads it.
    map.SaveAnyWay();
    {
        // Set up before the map is loaded, so the file is removed and the shared field table reset
        // even if the import throws. Otherwise later tests would store COMMENT in User1 as well.
        auto builtIn = qScopeGuard([&] {
            QFile::remove(folder + QStringLiteral("INI/ADIF.ini"));
            InitLogFieldTable();  // the built-in names again
        });
        LoadADIFFieldMap();
        std::tie(result, lines) = import();
    }
    EXPECT_EQ(Log->Rows("Call='W1AW' AND User1='tnx 73 GL'"), 1);
    // With COMMENT gone, the list begins with SOTA_REF directly after the label.
    EXPECT_TRUE(result.contains(QStringLiteral("Not stored    : SOTA_REF 1,"))) << result.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("COMMENT"))) << lines.toStdString();

    // Every field stored: neither says a word.
    ClearRecordedMessages();
    // The `import` helper is not used for this run, so the queue is emptied by hand; a leftover
    // line would fail the last check.
    MessagesQueue().GetTextAndDelete();
    TImportForm form(*Log->Module, &Ini, TImportType::importADIF);
    form.FilenameEdit->setText(FormFile(kTwoQSOs));
    form.ImportButton->click();
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_FALSE(RecordedMessages().back().Text.contains(QStringLiteral("Not stored"))) << RecordedMessages().back().Text.toStdString();
    EXPECT_EQ(MessagesQueue().GetTextAndDelete(), QString());
}
