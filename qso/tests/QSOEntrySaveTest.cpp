// Saving from the real QSO entry window into a real SQLite log, with the
// log data set's own follow-up and the no-radio back end at 14.025 CW.
#include "Utils/station/ProgramServices.h"
#include "qso/save/QSOEntrySave.h"
#include "qso/save/SetQSOEntryDateTimeForm.h"
#include "qso/entry/EntryFieldRules.h"
#include "qso/entry/QSOEntryForm.h"
#include "qso/call/ActiveCall.h"
#include "log/LogHost.h"
#include "log/CallStatus.h"
#include "log/LogDataModule.h"
#include "log/LogDataSetEvents.h"
#include "log/LogFields.h"
#include "log/LogHooks.h"
#include "log/Statistic.h"
#include "log/StatisticRebuild.h"
#include "exchange/ExchangeHooks.h"
#include "exchange/StateCountyAreas.h"
#include "radio/TrxData.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/DataBaseModule.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include "Utils/tests/support/TestSupport.h"
#include "CountryLogFixture.h"
#include "log/tests/SqliteWorkScaling.h"
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QTimeEdit>
#include <QToolButton>
#include <sqlite3.h>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The radio pair on the no-radio back end, and the new row's radio data
// taken from it as the program's radio link gives it.
struct TSaveRadio : TLogHost {
    // Reads the active radio at the moment of the call, so a Tune between two saves shows in the
    // second row.
    bool NewQSORadioData(TNewQSORadioData& r) override
    {
        r.TxHz = Trx()->Active().TrxFreqTx();
        r.RxHz = Trx()->Active().TrxFreqRx();
        r.Mode = Trx()->Active().TrxModeName();
        return true;
    }
    // The radio is opened and tuned before SetTrx and SetLogHost publish it, so nobody sees it
    // half set up.
    TSaveRadio()
    {
        Pair.TrxData(1).OpenRadio(catNoRadio);
        Pair.TrxData(1).SetModeFrom(TModeFrom::mfManual);
        Tune(14025000, "CW");
        SetTrx(&Pair);
        SetLogHost(this);
    }
    // Both globals point into this object and are cleared before Pair is destroyed.
    ~TSaveRadio()
    {
        SetLogHost(nullptr);
        SetTrx(nullptr);
    }
    // Sets receive and transmit to the same frequency, so there is no split and the stored
    // frequency is unambiguous.
    void Tune(uint64_t hz, const char* mode)
    {
        Pair.TrxData(1).SetTrxFreqRx(hz);
        Pair.TrxData(1).SetTrxFreqTx(hz);
        Pair.TrxData(1).SetModeName(QLatin1String(mode), hz);
    }
    TTrx Pair;
};

// Joins the log of the base fixture, a radio and the save hooks. A test calls Make for the window,
// saves by key or through the hook, and then looks at the rows of Main.
struct QSOSaveFixture : TCountryLogFixture {
    std::unique_ptr<TZrIniFile> View;
    std::unique_ptr<TSaveRadio> Radio;
    std::unique_ptr<TQSOEntryForm> Form;
    // The value the save hook returned last: the row's key, or -1 when nothing was stored.
    // TypeAndEnter sets it to 0 first, so 0 means that Enter did not reach the hook.
    int LastResult = 0;
    // The edit mode switches in the order they were announced, true for on.
    QList<bool> Captions;

    void SetUp() override
    {
        TCountryLogFixture::SetUp();
        // A skip in the base set-up does not leave this function by itself. Going on would use a
        // log that may not be there.
        if (IsSkipped())
            return;
        LoadShippedBandModeTables();
        CreateStatistics(nullptr);
        // The statistics are global; calls left from an earlier test would count as worked before.
        CountryStatistic()->Clear();
        DupeQSOStatistic()->Clear();
        View = std::make_unique<TZrIniFile>(Log.Dir.filePath("kavro_view.ini"));
        StationHooks().ViewIni = [this] { return View.get(); };
        Radio = std::make_unique<TSaveRadio>();
        CreateActiveCall();
        InstallLogDataSetEvents(*Log.Module);
        SetLogModule(Log.Module.get());
        // This has to come before the hook is copied below: the wrapper calls the copy, and
        // installing later would replace the wrapper.
        InstallQSOEntrySave();
        // The result of the window's own save call.
        auto save = QSOEntryHooks().SaveQSO;
        // The installed function is held by value, so the wrapper can take its place in the hook
        // without calling itself.
        QSOEntryHooks().SaveQSO = [this, save] { return LastResult = save(); };
        QSOEntryHooks().EditModeCaption = [this](bool on) { Captions << on; };
    }
    void TearDown() override
    {
        // The window goes first, while the hooks, the log module and the radio it works with still
        // exist.
        Form.reset();
        UninstallQSOEntrySave();
        SetLogModule(nullptr);
        // The module can be null when the set-up was skipped.
        if (Log.Module)
            UninstallLogDataSetEvents(*Log.Module);
        FreeActiveCall();
        Radio.reset();
        StationHooks().ViewIni = nullptr;
        // Clears the remaining hooks too, among them the caption lambda that holds a pointer to
        // this fixture.
        QSOEntryHooks() = TQSOEntryHooks();
    }
    // Shows a new window with fixed menu settings: Enter saves, and the spot, callbook and date
    // dialog options are off. A test switches on what it is about. The reference is valid until
    // Form is reset or Make is called again.
    TQSOEntryForm& Make()
    {
        Form = std::make_unique<TQSOEntryForm>();
        Form->resize(420, 360);
        Form->show();
        Form->activateWindow();
        Form->CallEdit->setFocus();
        Form->EnterSaveQSOMenu->setChecked(true);
        Form->AutoInsertCallToSpotMenu->setChecked(false);
        Form->SaveToInternalCallbookWhenSaveMenu->setChecked(false);
        Form->SetDateTimeQSOMenu->setChecked(false);
        return *Form;
    }
    // Call and name typed, then Enter in the call edit.
    int TypeAndEnter(const QString& call, const QString& name)
    {
        TQSOEntryForm& f = *Form;
        f.CallEdit->setFocus();
        QTest::keyClicks(f.CallEdit, call);
        // The name is set after the call has been typed, so nothing that the typing sets off can
        // overwrite it.
        f.SetTextForEditForLogField(lfName, name, false, false);
        LastResult = 0;
        f.CallEdit->setFocus();
        QTest::keyClick(f.CallEdit, Qt::Key_Return);
        return LastResult;
    }
    QVariant Stored(const QString& field, int key)
    {
        // The column name goes into the SQL text as it is, so it must be a literal of the test;
        // the key is bound as a parameter.
        return Log.C().ExecuteScalar("SELECT " + field + " FROM Main WHERE KeyField = :k", {{"k", key}});
    }
    int Count() { return Log.Rows("1=1"); }
    bool Asked(const QString& start)
    {
        // Matches the text anywhere in a recorded message, not just at its start.
        for (const TRecordedMsg& m : RecordedMessages())
            if (m.Text.contains(start))
                return true;
        return false;
    }
};

// A reference database whose only known state of DL is "NW".
struct TSaveAreaDataBase {
    // Puts its own reference database into the global pointer for the object's lifetime. With one
    // row in PrimaryArea, "NW" passes for DL and any other state is unknown.
    explicit TSaveAreaDataBase(const QString& folder)
    {
        Module = std::make_unique<TDataBaseModule>(folder);
        DataBaseModule = Module.get();
        Module->DataBaseConnection.Execute("INSERT INTO PrimaryArea (Country, Code, Description) VALUES ('DL', 'NW', '')");
    }
    ~TSaveAreaDataBase() { DataBaseModule = Saved; }
    // Initialised before the constructor body replaces the global, so it holds the previous
    // database for the destructor to put back.
    TDataBaseModule* Saved = DataBaseModule;
    std::unique_ptr<TDataBaseModule> Module;
};

// Closes the modal dialog that the next save opens, once it is shown.
void AnswerSaveDialog(std::function<void(TSetQSOEntryDateTimeForm&)> fill, bool ok)
{
    // Has to be called before the save. The save blocks in the dialog's own event loop, and the
    // zero timer fires there, when the dialog is the active modal widget. The callback is copied
    // into the lambda because this function has returned by then.
    QTimer::singleShot(0, [fill, ok] {
        auto* d = dynamic_cast<TSetQSOEntryDateTimeForm*>(QApplication::activeModalWidget());
        if (!d)
            return;
        // An empty callback is allowed and leaves the dialog's values as they were offered.
        if (fill)
            fill(*d);
        ok ? d->accept() : d->reject();
    });
}

}  // namespace

TEST_F(QSOSaveFixture, EnterSavesOneRowWithTheRadioValues)
{
    TQSOEntryForm& f = Make();
    const int key = TypeAndEnter("DL1XYZ", "Fritz");
    // On failure the last recorded message is printed, which tells why the save was refused.
    ASSERT_GT(key, 0) << (RecordedMessages().empty() ? "" : RecordedMessages().back().Text.toStdString());
    EXPECT_EQ(Count(), 1);
    // The returned number is the KeyField of the new row, not a row count.
    EXPECT_EQ(key, Log.C().ExecuteScalar("SELECT max(KeyField) FROM Main").toInt());
    EXPECT_EQ(Stored("Call", key).toString(), "DL1XYZ");
    EXPECT_EQ(Stored("Name", key).toString(), "Fritz");
    // The radio gives 14025000 Hz; the log stores MHz.
    EXPECT_DOUBLE_EQ(Stored("Freq", key).toDouble(), 14.025);
    EXPECT_EQ(Stored("BandADIF", key).toString(), "20M");
    EXPECT_EQ(Stored("Mode", key).toString(), "CW");
    EXPECT_EQ(Stored("Country", key).toString(), "DL");  // the before-post handler's country data
    EXPECT_TRUE(f.CallEdit->Text().isEmpty());
    EXPECT_TRUE(f.GetTextFromEditForLogField(lfName).isEmpty());
    EXPECT_TRUE(f.AutoInsertData());
    // The status comes from the statistics, not from the table, so this shows that the save also
    // updated them.
    EXPECT_TRUE(GetCallCountryStatus("DL1XYZ", "20M", "CW") & sbDupeQSO);
    EXPECT_TRUE(RecordedMessages().empty());

    // Enter on an empty call stores nothing; the hook then gives -1.
    EXPECT_EQ(QSOEntryHooks().SaveQSO(), -1);
    EXPECT_EQ(Count(), 1);
}

TEST_F(QSOSaveFixture, UnknownStateAsksAndNoKeepsEverything)
{
    // "XX" is unknown here because "NW" is the one state entered for DL.
    TSaveAreaDataBase areas(Log.Dir.path());
    TQSOEntryForm& f = Make();
    f.CheckStateCountyMenu->setChecked(true);
    f.CallEdit->setFocus();
    QTest::keyClicks(f.CallEdit, "DL1XYZ");
    f.SetTextForEditForLogField(lfName, "Fritz", false, false);
    f.SetTextForEditForLogField(lfState, "XX", false, false);
    // The answer has to be queued before the save, which asks its question while it runs.
    QueueMsgAnswer(IDNO);
    EXPECT_EQ(QSOEntryHooks().SaveQSO(), -1);
    EXPECT_TRUE(Asked("Field \"State\" is not finding for this country!"));
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(f.CallEdit->Text(), "DL1XYZ");
    EXPECT_EQ(f.GetTextFromEditForLogField(lfName), "Fritz");
    EXPECT_EQ(f.GetTextFromEditForLogField(lfState), "XX");

    // The same lines are saved again without retyping. Yes stores the doubtful state as it was
    // typed.
    QueueMsgAnswer(IDYES);
    const int key = QSOEntryHooks().SaveQSO();
    ASSERT_GT(key, 0);
    EXPECT_EQ(Stored("State", key).toString(), "XX");
    EXPECT_TRUE(f.CallEdit->Text().isEmpty());

    // A known state is not asked about; an invalid IOTA is, even with the check off.
    ClearRecordedMessages();
    // "ZZ" is not in the table either, but with the check off it raises no question. The single
    // message expected below is therefore the one about the IOTA.
    f.CheckStateCountyMenu->setChecked(false);
    QTest::keyClicks(f.CallEdit, "DL2XYZ");
    f.SetTextForEditForLogField(lfState, "ZZ", false, false);
    f.SetTextForEditForLogField(lfIOTA, "XY-123", false, false);
    QueueMsgAnswer(IDNO);
    EXPECT_EQ(QSOEntryHooks().SaveQSO(), -1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Field \"IOTA\" not valid!\r\nSave anyway?"));
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error!");
    // With a valid IOTA no answer is queued and none is needed, although the state is still "ZZ".
    f.SetTextForEditForLogField(lfIOTA, "EU-005", false, false);
    EXPECT_GT(QSOEntryHooks().SaveQSO(), 0);
    EXPECT_EQ(Count(), 2);
}

TEST_F(QSOSaveFixture, DateTimeDialogCancelledStoresNothingAndOKTakesItsValues)
{
    TQSOEntryForm& f = Make();
    f.SetDateTimeQSOMenu->setChecked(true);
    f.CallEdit->setFocus();
    QTest::keyClicks(f.CallEdit, "DL1XYZ");
    // For a new QSO, cancelling the dialog cancels the save: -1, no row, and the call stays in the
    // window.
    AnswerSaveDialog({}, false);
    EXPECT_EQ(QSOEntryHooks().SaveQSO(), -1);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(f.CallEdit->Text(), "DL1XYZ");
    // The data set must not be left in insert state, or the next save would start on a half-filled
    // row.
    EXPECT_EQ(Log.Module->LogDataSet->State(), TDataSetState::dsBrowse);

    AnswerSaveDialog(
        [](TSetQSOEntryDateTimeForm& d) {
            // The dialog opens with the radio's values, the frequency in MHz with four decimals.
            EXPECT_EQ(d.FreqEdit->text(), "14.0250");
            EXPECT_EQ(d.Band(), "20M");
            EXPECT_EQ(d.Mode(), "CW");
            d.BeginDateEdit->setDate(QDate(2019, 6, 1));
            d.BeginTimeEdit->setTime(QTime(12, 34));
            d.EndDateEdit->setDate(QDate(2019, 6, 1));
            d.EndTimeEdit->setTime(QTime(12, 40));
            d.FreqEdit->setText("7.074");  // the band follows the frequency
            d.ModeComboBox->setCurrentText("FT8");
        },
        true);
    const int key = QSOEntryHooks().SaveQSO();
    ASSERT_GT(key, 0);
    EXPECT_DOUBLE_EQ(Stored("DateQSO", key).toDouble(), WorkedDay(2019, 6, 1));
    // A time is stored as a fraction of a day: 12:34 is 754 minutes, and 754 / 1440 is about
    // 0.5236. Such fractions are not exact in binary, hence the tolerance.
    EXPECT_NEAR(Stored("TimeQSO", key).toDouble(), (12 * 60 + 34) / 1440.0, 1e-9);
    EXPECT_NEAR(Stored("TimeQSO_Off", key).toDouble(), (12 * 60 + 40) / 1440.0, 1e-9);
    EXPECT_DOUBLE_EQ(Stored("Freq", key).toDouble(), 7.074);
    EXPECT_EQ(Stored("BandADIF", key).toString(), "40M");
    EXPECT_EQ(Stored("Mode", key).toString(), "FT8");
}

TEST_F(QSOSaveFixture, LockedLogReportsKeepsTheQSOAndTheNextSaveStores)
{
    TQSOEntryForm& f = Make();
    // Another connection holds the write lock past the busy time-out.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(Log.Path.toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, and the open transaction keeps it. The LOCK1
    // row is never committed, so it must not appear in the count later.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO Main (Call) VALUES ('LOCK1')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    f.CallEdit->setFocus();
    QTest::keyClicks(f.CallEdit, "DL1XYZ");
    f.SetTextForEditForLogField(lfName, "Fritz", false, false);
    f.SetTextForEditForLogField(lfQTH, "Bonn", false, false);
    QTest::keyClick(f.CallEdit, Qt::Key_Return, Qt::ShiftModifier);  // Shift+Enter: saves and closes when stored
    // With -1 the window must stay open in spite of Shift, or the typed QSO would be lost.
    EXPECT_EQ(LastResult, -1);
    EXPECT_TRUE(f.isVisible());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.contains("locked")) << RecordedMessages()[0].Text.toStdString();
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error!");
    EXPECT_EQ(f.CallEdit->Text(), "DL1XYZ");
    EXPECT_EQ(f.GetTextFromEditForLogField(lfName), "Fritz");
    EXPECT_EQ(f.GetTextFromEditForLogField(lfQTH), "Bonn");
    // The report was not typed by the test; a failed save has to keep the filled-in values as
    // well.
    EXPECT_EQ(f.GetTextFromEditForLogField(lfRSTS), "599");
    // Back in browse state, the failed row is given up and the next save can insert afresh.
    EXPECT_EQ(Log.Module->LogDataSet->State(), TDataSetState::dsBrowse);
    // Releases the lock and drops LOCK1, so the row counted below can only come from the second
    // save.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    ClearRecordedMessages();
    const int key = QSOEntryHooks().SaveQSO();
    ASSERT_GT(key, 0);
    // One row shows that the failed attempt left nothing behind.
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Stored("QTH", key).toString(), "Bonn");
    EXPECT_TRUE(RecordedMessages().empty());
    // The Call field's change handler is attached again.
    TZrDataSet& ds = *Log.Module->LogDataSet;
    // Setting the call fills Country through the change handler. If the failed save had left the
    // handler detached, Country would not become "JA". Cancel then drops this trial row.
    ds.Insert();
    ds.SetValue("Call", "JA1ABC");
    EXPECT_EQ(ds.Value("Country").toString(), "JA");
    ds.Cancel();
}

TEST_F(QSOSaveFixture, EditModeKeepsTheStoredFrequencyBandAndMode)
{
    Log.C().Execute("INSERT INTO Main (Call, Name, Freq, BandADIF, Mode, RSTS, DateQSO, TimeQSO) "
                    "VALUES ('DL1XYZ', 'Frtz', 14.025, '20M', 'CW', '599', :d, 0.5)",
                    {{"d", WorkedDay(2019, 3, 4)}});
    // The row was written by plain SQL past the data set, which has to be opened again to see it.
    Log.Module->LogDataSetOpenAndSort(false);
    // The radio is on another band and mode than the row, so a value wrongly taken from it would
    // show.
    Radio->Tune(7074000, "USB");
    TQSOEntryForm& f = Make();
    // Ctrl+Q loads the stored row into the window and switches edit mode on.
    QTest::keyClick(f.CallEdit, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(f.EditMode);
    EXPECT_EQ(Captions, QList<bool>{true});
    EXPECT_EQ(f.InfoPanel()->palette().color(QPalette::Window), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_EQ(f.CallEdit->Text(), "DL1XYZ");
    EXPECT_EQ(f.GetTextFromEditForLogField(lfName), "Frtz");
    f.SetTextForEditForLogField(lfName, "Fritz", false, false);
    f.CallEdit->setFocus();
    QTest::keyClick(f.CallEdit, Qt::Key_Return);
    const int key = LastResult;
    ASSERT_GT(key, 0);
    // The count stays 1: saving in edit mode changes the loaded row and adds none.
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Stored("Name", key).toString(), "Fritz");
    EXPECT_DOUBLE_EQ(Stored("Freq", key).toDouble(), 14.025);
    EXPECT_EQ(Stored("BandADIF", key).toString(), "20M");
    EXPECT_EQ(Stored("Mode", key).toString(), "CW");
    EXPECT_EQ(f.CallEdit->Text(), "DL1XYZ");  // the row stays in the window

    // A cancelled dialog keeps them too.
    f.SetDateTimeQSOMenu->setChecked(true);
    // Unlike with a new QSO, cancelling here does not stop the save: the key comes back and the
    // row keeps its frequency and mode.
    AnswerSaveDialog({}, false);
    EXPECT_EQ(QSOEntryHooks().SaveQSO(), key);
    EXPECT_EQ(Stored("Mode", key).toString(), "CW");
    EXPECT_DOUBLE_EQ(Stored("Freq", key).toDouble(), 14.025);

    // A row with no frequency and mode takes the radio's.
    f.SetDateTimeQSOMenu->setChecked(false);
    Log.C().Execute("UPDATE Main SET Freq = NULL, BandADIF = '', Mode = '' WHERE KeyField = :k", {{"k", key}});
    Log.Module->LogDataSetOpenAndSort(true);
    // Edit mode is left and entered again so that the window loads the emptied row instead of
    // keeping the old values.
    QTest::keyClick(f.CallEdit, Qt::Key_Escape);
    EXPECT_FALSE(f.EditMode);
    QTest::keyClick(f.CallEdit, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(f.EditMode);
    EXPECT_EQ(QSOEntryHooks().SaveQSO(), key);
    // The radio still stands at 7074000 Hz in USB, which gives 7.074, 40M and USB for the empty
    // fields.
    EXPECT_DOUBLE_EQ(Stored("Freq", key).toDouble(), 7.074);
    EXPECT_EQ(Stored("BandADIF", key).toString(), "40M");
    EXPECT_EQ(Stored("Mode", key).toString(), "USB");

    // Escape leaves edit mode: the panel's colour back, the call edit empty.
    QTest::keyClick(f.CallEdit, Qt::Key_Escape);
    EXPECT_FALSE(f.EditMode);
    // Two entries into edit mode and two exits, each announced once and in order.
    EXPECT_EQ(Captions, (QList<bool>{true, false, true, false}));
    EXPECT_TRUE(f.CallEdit->Text().isEmpty());
    EXPECT_EQ(f.InfoPanel()->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
}

TEST_F(QSOSaveFixture, SaveToPrintQueueMarksOnlyTheStoredRow)
{
    TQSOEntryForm& f = Make();
    const int first = TypeAndEnter("DL1XYZ", "Fritz");
    ASSERT_GT(first, 0);
    QTest::keyClicks(f.CallEdit, "DL2XYZ");
    f.SavePrintQueueButton->click();
    // The click returns no key, so the newest row is looked up in the table.
    const int second = Log.C().ExecuteScalar("SELECT max(KeyField) FROM Main").toInt();
    // If the click had stored nothing, the newest row would still be the first one and the checks
    // below would test the wrong row.
    ASSERT_NE(second, first);
    EXPECT_EQ(Stored("PrintQueue", second).toString(), "Q");
    EXPECT_NE(Stored("PrintQueue", first).toString(), "Q");
    // A refused save marks nothing.
    f.SavePrintQueueButton->click();
    // The save before emptied the call edit, so the second click had no call to store. The row
    // marked earlier must remain the one marked row.
    EXPECT_EQ(Log.Rows("PrintQueue = 'Q'"), 1);
}

TEST_F(QSOSaveFixture, InternalCallbookIsMadeAndNeverBlankedByAnEmptyLine)
{
    const QString file = InternalCallbookFile();
    // The file must not exist yet, so that finding it later proves that the program made it.
    ASSERT_FALSE(QFile::exists(file));
    TQSOEntryForm& f = Make();
    f.CallEdit->setFocus();
    QTest::keyClicks(f.CallEdit, "DL1XYZ");
    // The apostrophe would end an SQL string early if the text were pasted into the statement.
    f.SetTextForEditForLogField(lfName, "O'Brien", false, false);
    f.SetTextForEditForLogField(lfQTH, "Bonn", false, false);
    f.SetTextForEditForLogField(lfWWLoc, "JO30", false, false);
    // Alt+Enter writes the window's lines to the internal callbook.
    QTest::keyClick(f.CallEdit, Qt::Key_Return, Qt::AltModifier);
    ASSERT_TRUE(QFile::exists(file));
    TZrConnection c;
    c.Open(file);
    // Runs a new query at every call, so the same lambda shows the values before and after an
    // update.
    auto value = [&c](const char* column) {
        return c.ExecuteScalar(QStringLiteral("SELECT ") + column + " FROM Calls WHERE Call = 'DL1XYZ'").toString();
    };
    EXPECT_EQ(value("Name"), "O'Brien");
    EXPECT_EQ(value("QTH"), "Bonn");
    EXPECT_EQ(value("WWLoc"), "JO30");
    // Every column of the table.
    for (const char* column : {"[Key]", "Call", "Name", "QTH", "Via", "State", "County", "WWLoc"})
        EXPECT_NO_THROW(c.ExecuteScalar(QStringLiteral("SELECT ") + column + " FROM Calls")) << column;

    // Again with an empty Name and a new QTH: the name stays, one row.
    f.SetTextForEditForLogField(lfName, "", false, false);
    f.SetTextForEditForLogField(lfQTH, "Köln", false, false);
    f.SetTextForEditForLogField(lfWWLoc, "", false, false);
    // Only QTH has text this time. It replaces "Bonn", while the empty name and locator leave the
    // stored ones as they are.
    AddCallDataToInternalCallbookButtonClick(f);
    EXPECT_EQ(value("Name"), "O'Brien");
    EXPECT_EQ(value("QTH"), "Köln");
    EXPECT_EQ(value("WWLoc"), "JO30");
    EXPECT_EQ(c.ExecuteScalar("SELECT count(*) FROM Calls").toInt(), 1);
    // A text longer than its column is cut to it.
    AddCallToInternalCallbook(file, "DL1XYZ", {}, {}, {}, {}, {}, "JO30AB12CD34");
    // The 12 characters of "JO30AB12CD34" are cut to the column's 10. The empty arguments of the
    // same call blank nothing.
    EXPECT_EQ(value("WWLoc"), "JO30AB12CD");
    EXPECT_TRUE(RecordedMessages().empty());
}

// Enter in the call edit ends in the log's one call: one new row and one
// post (the log's own follow-up) with the Call handler off, the lines in
// the row, the band of the radio's frequency, and no spot pause (a pause
// waits for the reader; the save never asked for one).
TEST_F(QSOSaveFixture, EnterEndsInTheLogsOneCall)
{
    TQSOEntryForm& f = Make();
    QStringList events;
    ProgramServices().SetShowSpotOnWindows = [&](bool on) { events << QStringLiteral("spots %1").arg(on); };
    TLogDataSetHandlers& h = Log.Module->DataSetHandlers;
    // The original handlers are copied first; the wrappers note the event and then call them, so
    // the real follow-up still runs.
    const auto newRecord = h.LogDataSetNewRecord, afterPost = h.LogDataSetAfterPost;
    const auto callChange = h.LogDataSetCallChange;
    h.LogDataSetCallChange = [&](TZrDataSet& d, int field) {
        events << "call change";
        callChange(d, field);
    };
    h.LogDataSetNewRecord = [&](TZrDataSet& d) {
        events << "new record";
        newRecord(d);
    };
    h.LogDataSetAfterPost = [&](TZrDataSet& d) {
        events << "post";
        afterPost(d);
    };
    // Differs from the fixture's 14.025, so the 40M expected below must come from the radio's
    // current frequency.
    Radio->Tune(7025000, "CW");
    const int key = TypeAndEnter("DL1XYZ", "Fritz");
    // The wrappers refer to local variables, so the originals go back before the first ASSERT,
    // which can leave the function early.
    h.LogDataSetNewRecord = newRecord;
    h.LogDataSetAfterPost = afterPost;
    h.LogDataSetCallChange = callChange;
    StatisticRebuildHooks() = TStatisticRebuildHooks();
    ProgramServices() = TProgramServices();
    ASSERT_GT(key, 0) << (RecordedMessages().empty() ? "" : RecordedMessages().back().Text.toStdString());
    // Typing may cause events of its own, so the list is compared from the new record on. A "call
    // change" between the two entries would mean that the handler was still attached during the
    // save.
    EXPECT_EQ(events.mid(events.indexOf("new record")), QStringList({"new record", "post"}));
    EXPECT_FALSE(events.contains("spots 0"));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Stored("Name", key).toString(), "Fritz");
    EXPECT_EQ(Stored("BandADIF", key).toString(), "40M");
    // The band number is derived from the frequency in MHz, here 7.025.
    EXPECT_DOUBLE_EQ(Stored("BandType", key).toDouble(), GetBandFromFreq(7.025));
    EXPECT_TRUE(f.CallEdit->Text().isEmpty());
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(QSOSaveFixture, ExchangeHookCopiesTheLinesOnlyForTheWindowsCall)
{
    TQSOEntryForm& f = Make();
    QTest::keyClicks(f.CallEdit, "DL1XYZ");
    f.SetTextForEditForLogField(lfName, "Fritz", false, false);
    ASSERT_TRUE(ExchangeHooks().FromQSOEntryToGridForm);
    TZrDataSet& ds = *Log.Module->LogDataSet;
    ds.Insert();
    TQSOValues other, own;
    // The window holds DL1XYZ, so for K1ABC the values stay empty and applying them leaves Name
    // blank.
    ExchangeHooks().FromQSOEntryToGridForm("K1ABC", other);
    ApplyQSOValues(ds, other);
    EXPECT_EQ(ds.Value("Name").toString(), "");
    ExchangeHooks().FromQSOEntryToGridForm("DL1XYZ", own);
    ApplyQSOValues(ds, own);
    EXPECT_EQ(ds.Value("Name").toString(), "Fritz");
    EXPECT_EQ(ds.Value("Call").toString(), "DL1XYZ");
    // The links detach the Call handler while they fill a row, and attach it again.
    Log.Module->WithoutCallChange([&] {
        // Inside this block the handler is off: the call changes, but Country does not follow.
        ds.SetValue("Call", "JA1ABC");
        EXPECT_NE(ds.Value("Country").toString(), "JA");
    });
    // Another call than the one above, so the value really changes and the attached handler has
    // something to react to.
    ds.SetValue("Call", "JA1ABD");
    EXPECT_EQ(ds.Value("Country").toString(), "JA");
    ds.Cancel();
    EXPECT_TRUE(ExchangeHooks().QSOEntryExists());
    // QSOEntryExists follows the window itself: once it is destroyed the hook answers false.
    Form.reset();
    EXPECT_FALSE(ExchangeHooks().QSOEntryExists());
}

namespace {
// A suite name of its own lets the parent start the child test alone through the test filter.
struct QSOSaveKill : QSOSaveFixture {};
}  // namespace

// The saving process of QSOSaveKill: saves QSOs in a loop and prints the
// key of each save that returned one.
TEST_F(QSOSaveKill, Child)
{
    // The variable carries the path of the log to write. In an ordinary run it is empty and the
    // test is skipped.
    const QString path = qEnvironmentVariable("KAVRO_SAVE_CHILD_LOG");
    if (path.isEmpty())
        GTEST_SKIP() << "the saving process of KilledWhileSaving";
    // The handlers are taken off the old module before it is replaced, then put on the new one,
    // which opens the parent's log and becomes the current module.
    UninstallLogDataSetEvents(*Log.Module);
    Log.Module = TWorkedLog::NewModule();
    Log.Module->LogBase.OpenDataBase(path);
    Log.Module->SetLogName("Main");
    InstallLogDataSetEvents(*Log.Module);
    TLogDataModule* module = Log.Module.get();
    SetLogModule(module);
    TQSOEntryForm& f = Make();
    // The bound is far above the 60 saves that the parent waits for; the loop is meant to be ended
    // by the kill.
    for (int i = 0; i < 1000000; ++i) {
        const QString call = QStringLiteral("K%1X").arg(i);
        f.CallEdit->SetText(call);
        const int key = QSOEntrySaveQSO(f, *module);
        // Printed after the save has returned, so a line claims a stored row. The parent splits it
        // at the blanks and expects exactly three parts.
        std::printf("SAVED %d %s\n", key, call.toLatin1().constData());
        // Output to a pipe is buffered, and lines still in the buffer would be lost with the
        // killed process.
        std::fflush(stdout);
    }
}

TEST_F(QSOSaveKill, KilledWhileSavingKeepsEverySavedQSO)
{
    // Keeps a process that was itself started as the child from starting another one.
    if (!qEnvironmentVariable("KAVRO_SAVE_CHILD_LOG").isEmpty())
        GTEST_SKIP();
    // The child is to be the one process writing to the file, so this side closes its log first.
    Log.Module->CloseForShutDown();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KAVRO_SAVE_CHILD_LOG", Log.Path);
    // The child shows a real window; the offscreen platform lets it do so without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=QSOSaveKill.Child"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    // Ends with 60 reported saves, when the child exits, or after 30 seconds without output.
    while (out.count("SAVED") < 60 && child.state() == QProcess::Running && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    ASSERT_GE(out.count("SAVED"), 60) << out.toStdString() << child.readAllStandardError().toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    // Fetches what was still in the pipe at the kill, so the last reported saves are checked as
    // well.
    out += child.readAllStandardOutput();

    TZrConnection check;
    check.Open(Log.Path);
    EXPECT_EQ(check.ExecuteScalar("PRAGMA integrity_check").toString(), "ok");
    int saved = 0;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Skips the test framework's own output and a last line without its three parts.
        if (parts.size() != 3 || parts[0] != "SAVED")
            continue;
        ++saved;
        ASSERT_GT(parts[1].toInt(), 0) << line.toStdString();
        // Checks one direction: a reported key must lead to its call. A row stored just before the
        // kill but not yet reported is no error.
        EXPECT_EQ(check.ExecuteScalar("SELECT Call FROM Main WHERE KeyField = :k", {{"k", parts[1].toInt()}}).toString(),
                  QString::fromLatin1(parts[2]))
            << line.toStdString();
    }
    EXPECT_GE(saved, 60);
}

namespace {
struct QSOSaveScaling : QSOSaveFixture {};
}  // namespace

// One save from the QSO entry window (call typed, checks, insert, the data
// set's follow-up, commit) runs the same SQLite work on a log of 2,000 and
// of 50,000 QSOs, the log just opened (its index still being built) and
// once the index is taken over.
TEST_F(QSOSaveScaling, SQLiteWorkOfASaveDoesNotGrowWithTheLog)
{
    TQSOEntryForm& f = Make();
    // Index 0 holds the work on the small log, index 1 that on the large one.
    TSqliteWorkCount::TWork building[2], built[2];
    int n = 0, saved = 0;
    // Saves five different calls and counts those that returned a key. The start numbers 0, 50,
    // 100 and 150 keep the four rounds apart, so no call is repeated.
    auto saves = [&](int from) {
        for (int i = from; i < from + 5; ++i) {
            f.CallEdit->SetText(QStringLiteral("DL%1ABC").arg(i));
            saved += QSOEntrySaveQSO(f, *Log.Module) > 0;
        }
    };
    for (const int size : {SmallScalingLog, LargeScalingLog}) {
        GrowScalingLog(Log.C(), QStringLiteral("Main"), size);
        Log.Module->LogDataSetOpenAndSort(false);
        TZrDataSet& ds = *Log.Module->LogDataSet;
        // The first measurement is meaningless if the index is already finished, so this is
        // checked before it.
        ASSERT_FALSE(ds.IndexReady());
        building[n] = ScalingWorkOf(Log.C().Handle(), 5, [&] { saves(n * 100); });
        QDeadlineTimer deadline(30000);
        // The finished index is taken over in the event loop, so events must run while waiting.
        // The 50 ms limit lets the deadline be checked even when none arrive.
        while (!ds.IndexReady() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(ds.IndexReady());
        built[n] = ScalingWorkOf(Log.C().Handle(), 5, [&] { saves(n * 100 + 50); });
        // Two rounds of five saves have been added to the log of this size.
        EXPECT_EQ(ds.RecordCount(), size + 10);
        // Removes the ten saved rows, so the next log is grown from the plain one.
        Log.C().Execute(QStringLiteral("DELETE FROM Main WHERE Call LIKE 'DL%ABC'"));
        ++n;
    }
    // Two sizes, two rounds and five saves make 20. A refused save would do less work and spoil
    // the comparison.
    EXPECT_EQ(saved, 20);
    // Compares small with large for the same index state, never one state with the other, whose
    // work may differ.
    ExpectScalingWorkKept("a save while the index is built", building[0], building[1]);
    ExpectScalingWorkKept("a save", built[0], built[1]);
}
