/*
 * Checks the dialog that chooses logs, and the choice it stores, against a temporary log database
 * and view ini file. The fixture builds both, points the station hooks at them and puts the old
 * hooks back afterwards. The tests tick logs and press OK through Choose, then read the choice
 * back with ReadSelectedLogsList, so writing and reading are tested together. Changing Current
 * between two calls switches the current log, because the hook reads the member anew each time.
 * The last test measures the button layout of two dialogs.
 */
#include "AwardsTestSupport.h"
#include "awards/SelectLogsForm.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include "Utils/tests/support/TestSupport.h"
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct SelectLogsFixture : ::testing::Test {
    QTemporaryDir Dir;
    QString LogFile;
    std::unique_ptr<TZrIniFile> View;
    QString Current = "Main";
    TStationHooks Saved;
    TZrConnection Log;

    void SetUp() override
    {
        LogFile = Dir.path() + "/My Log.kvr2";
        MakeTestLogDatabase(LogFile, {"Main", "Second", "Contest 2024"});
        View = std::make_unique<TZrIniFile>(Dir.path() + "/kavro_view.ini");
        // The old hooks must be copied before the next lines replace them. The new ones capture
        // this fixture, so TearDown has to restore the copy before the members they read are
        // destroyed.
        Saved = StationHooks();
        StationHooks().ViewIni = [this] { return View.get(); };
        StationHooks().LogDatabaseFileName = [this] { return LogFile; };
        StationHooks().CurrentLogName = [this] { return Current; };
        Log.Open(LogFile);
    }
    void TearDown() override { StationHooks() = Saved; }

    static QStringList Items(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }

    // Ticks `logs` and presses OK.
    void Choose(const QStringList& logs)
    {
        TSelectLogsForm form(Log);
        // The section decides where OK stores the choice; the same log may hold different choices
        // in different sections.
        form.IniSection = "AwardLogs";
        form.SetCheckedLogs(logs);
        form.show();
        form.BottomPanel->OKButton->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
};

TEST_F(SelectLogsFixture, ListsTheLogTablesWithoutBandsAndModes)
{
    TSelectLogsForm form(Log);
    EXPECT_EQ(form.windowTitle(), "Select Logs");
    EXPECT_EQ(Items(form.CheckListBox), (QStringList{"Contest 2024", "Main", "Second"}));
    EXPECT_EQ(form.CheckListBox->property("Tag").toInt(), 555);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    // Names are matched without regard to case and come back as the table is spelled; a name
    // without a table is dropped.
    form.SetCheckedLogs({"second", "Gone"});
    EXPECT_EQ(form.CheckedLogs(), QStringList{"Second"});
}

TEST_F(SelectLogsFixture, OneStoredChoicePerCurrentLog)
{
    Choose({"Second", "Contest 2024"});
    EXPECT_EQ(SelectedLogsKey(), "Logs_My Log_Main");
    // The key itself holds the number of chosen logs, here 2. The key joins the base name of the
    // database file and the current log.
    EXPECT_EQ(View->ReadInteger("AwardLogs", "Logs_My Log_Main", -1), 2);
    QStringList logs;
    ReadSelectedLogsList("AwardLogs", logs);
    EXPECT_EQ(logs, (QStringList{"Contest 2024", "Second"}));

    // Another current log has its own choice, the first one stays.
    Current = "Second";
    // Nothing is stored for Second yet, so the list falls back to the current log itself.
    ReadSelectedLogsList("AwardLogs", logs);
    EXPECT_EQ(logs, QStringList{"Second"});
    Choose({"Main"});
    ReadSelectedLogsList("AwardLogs", logs);
    EXPECT_EQ(logs, QStringList{"Main"});
    Current = "Main";
    ReadSelectedLogsList("AwardLogs", logs);
    EXPECT_EQ(logs, (QStringList{"Contest 2024", "Second"}));
    // Another section is another purpose.
    ReadSelectedLogsList("PrevQSOLogs", logs);
    EXPECT_EQ(logs, QStringList{"Main"});
}

TEST_F(SelectLogsFixture, AnEmptyChoiceFallsBackToTheCurrentLogAndCancelWritesNothing)
{
    Choose({"Second"});
    Choose({});
    // An empty choice is stored as a count of 0, not left out; the earlier choice of Second must
    // not show through.
    EXPECT_EQ(View->ReadInteger("AwardLogs", "Logs_My Log_Main", -1), 0);
    QStringList logs;
    ReadSelectedLogsList("AwardLogs", logs);
    EXPECT_EQ(logs, QStringList{"Main"});

    Choose({"Second"});
    TSelectLogsForm form(Log);
    form.IniSection = "AwardLogs";
    form.SetCheckedLogs({"Main", "Contest 2024"});
    form.show();
    form.BottomPanel->CancelButton->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ReadSelectedLogsList("AwardLogs", logs);
    EXPECT_EQ(logs, QStringList{"Second"});
}

TEST_F(SelectLogsFixture, ButtonsStayCentred)
{
    TSelectLogsForm form(Log);
    TSelectLog_AwardForm award;
    EXPECT_EQ(award.windowTitle(), "Select");
    for (QDialog* d : {static_cast<QDialog*>(&form), static_cast<QDialog*>(&award)}) {
        TCentredButtonsPanel* panel = d == &form ? form.BottomPanel : award.BottomPanel;
        d->show();
        for (int width : {250, 400, 171, 160}) {
            d->resize(width, 300);
            // The panel gets its new width while events are processed, so the positions may be
            // read only after this wait.
            ProcessEventsUntil([&] { return panel->width() == width; }, 2000);
            ASSERT_EQ(panel->width(), width);
            const QPushButton* ok = panel->OKButton;
            const QPushButton* cancel = panel->CancelButton;
            // Both buttons and the gap of 3 are centred as one block. Two buttons of 75 in a width
            // of 250 give (250 - 75 - 75 - 3) / 2 = 48.5, which lround takes to 49.
            EXPECT_EQ(ok->x(), std::lround((width - ok->width() - cancel->width() - 3) / 2.0)) << width;
            EXPECT_EQ(cancel->x(), ok->x() + ok->width() + 3) << width;
        }
        d->hide();
    }
    award.BottomPanel->OKButton->click();
    EXPECT_EQ(award.result(), QDialog::Accepted);
    award.BottomPanel->CancelButton->click();
    EXPECT_EQ(award.result(), QDialog::Rejected);
}

}  // namespace
