#include "exchange/ImportForm.h"
#include "ImportTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include "controls/WaitForm.h"
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct ImportFormWindow : TImportTestLog {
    void SetUp() override
    {
        TImportTestLog::SetUp();
        ClearRecordedMessages();
    }
    QString FormFile(const QByteArray& body) { return WriteImportFile("form.adi", body); }
    TZrIniFile Ini;
};

const QByteArray kTwoQSOs = "<CALL:5>DL1AA<QSO_DATE:8>20240305<TIME_ON:4>1200<BAND:3>20M<MODE:2>CW<EOR>"
                            "<CALL:5>DL1AB<QSO_DATE:8>20240305<TIME_ON:4>1201<BAND:3>20M<MODE:2>CW<EOR>";

}  // namespace

TEST_F(ImportFormWindow, ImportButtonStoresAndReportsAndTheSecondRunFindsDupes)
{
    TImportForm form(*Log->Module, &Ini, TImportType::importADIF);
    form.FilenameEdit->setText(FormFile(kTwoQSOs));
    form.CheckForDoubleQSOCheckBox->setChecked(true);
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

TEST_F(ImportFormWindow, SynchronisationDisablesCheckDupesAndTheProfile)
{
    Ini.WriteBool("ConvertFromLoTW", "AddNonExistentQSO", true);
    TImportForm form(*Log->Module, &Ini, TImportType::synchLoTW);
    EXPECT_FALSE(form.CheckForDoubleQSOCheckBox->isEnabled());
    EXPECT_FALSE(form.CheckForDoubleQSOCheckBox->isChecked());
    EXPECT_FALSE(form.ProfileDataCheckBox->isEnabled());
    EXPECT_TRUE(form.AddQSOCheckBox->isEnabled());
    EXPECT_TRUE(form.AddQSOCheckBox->isChecked());
    EXPECT_FALSE(form.IgnoreDXCCCheckBox->isChecked());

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
    LogHooks().RecalculateStatistic = [&](const QString& name) { rebuilt += name == "CountryStatistic"; };
    ImportFromFile(*Log->Module, &Ini, FormFile(kTwoQSOs), TImportType::importADIF, false, true);
    EXPECT_EQ(Log->Rows("1=1"), 2);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(WaitForm(), nullptr);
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
    EXPECT_NE(cabrillo.result(), QDialog::Accepted);

    TImportForm text(*Log->Module, &Ini, TImportType::importText);
    text.FilenameEdit->setText(WriteImportFile("log.txt", "DD.MM.YY hh:mm CCCCCC FFFFFF OO\r\n05.03.07 12:03 DL1AA  14.025 CW\r\n"));
    text.ImportButton->click();
    EXPECT_EQ(Log->Rows("Call='DL1AA'"), 1);
    EXPECT_EQ(RecordedMessages().back().Caption, "Import result:");

    // Excel: Cancel in the mapping window reads nothing.
    TImportForm excel(*Log->Module, &Ini, TImportType::importExcel);
    excel.FilenameEdit->setText(WriteImportFile("log.xlsx", "not read"));
    int asked = 0;
    excel.RunExcelSetup = [&](TImportExcelSetupForm&) {
        ++asked;
        return false;
    };
    const size_t messages = RecordedMessages().size();
    excel.ImportButton->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(RecordedMessages().size(), messages);
    EXPECT_EQ(Log->Rows("1=1"), 1);
    // OK with a mapping line that has no column: the error, nothing read.
    Ini.WriteString("ConvertFromExcel", "FileName", WriteImportFile("map.txt", "Call;first\r\n"));
    excel.RunExcelSetup = [](TImportExcelSetupForm&) { return true; };
    excel.ImportButton->click();
    EXPECT_EQ(RecordedMessages().back().Caption, "Import from Excel");
    EXPECT_EQ(Log->Rows("1=1"), 1);
}
