/*
 * Drives the dialog that changes the country data of the current QSO and checks the row it writes
 * to a real log. The fixture stores one QSO marked as manual and makes it the current record
 * before a dialog opens. The tests then take the three ways through OK: recompute from the call,
 * keep the values set by hand, and refuse bad input before anything is written.
 */
#include "qso/ChangeDataForCallForm.h"
#include "qso/CountryCorrection.h"
#include "CountryLogFixture.h"
#include "Utils/core/Utils_Msg.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

namespace {

struct ChangeDataForCallFixture : TCountryLogFixture {
    void SetUp() override
    {
        TCountryLogFixture::SetUp();
        if (IsSkipped())
            return;
        // The data contradict the call on purpose: W2XYZ is stored as DL with the manual flag set.
        // A recomputation is then visible as a change to K and NA.
        Log.C().Execute("INSERT INTO Main (Call, DateQSO, TimeQSO, BandADIF, Mode, Country, P150C, Continent, Prefix, WAZ, ITU, Spec) "
                        "VALUES ('W2XYZ', :d, 0.5, '20M', 'CW', 'DL', '', 'EU', 'DA0', 14, 28, -1)",
                        {{"d", WorkedDay(2022, 6, 1)}});
        // The row was inserted past the data set, which has to be read again and placed on it for
        // the dialog to show it.
        Log.Module->LogDataSet->Refresh();
        Log.Module->LogDataSet->First();
    }
};

// Finds the row by the text in column 1 and gives -1 when there is none, so callers check it
// before they build an index.
int CountryRow(const TChangeDataForCallForm& f, const QString& dxcc)
{
    const auto* m = f.CountriesGrid->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 1).data().toString() == dxcc)
            return r;
    return -1;
}

}  // namespace

TEST_F(ChangeDataForCallFixture, ShowsTheQSOAndOKRecomputesWhenNotManual)
{
    TChangeDataForCallForm f(*Log.Module);
    f.show();
    EXPECT_TRUE(f.SpecCheckBox->isChecked());
    EXPECT_EQ(f.DXCCEdit->currentText(), "DL");
    EXPECT_EQ(f.PrefixEdit->text(), "DA0");
    EXPECT_TRUE(f.WAZEdit->isEnabled());
    EXPECT_EQ(f.CountriesGrid->currentIndex().row(), CountryRow(f, "DL"));

    f.SpecCheckBox->click();  // unticked: the edits are off, OK recomputes from the call
    EXPECT_FALSE(f.WAZEdit->isEnabled());
    // The answer decides about the rebuild: yes gives one here, and no in the next test gives
    // none.
    QueueMsgAnswer(IDYES);
    f.OKButtonClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(Log.Rows("Country = 'K' AND Continent = 'NA' AND Spec = 0"), 1);
    EXPECT_EQ(Rebuilds, 1);
}

TEST_F(ChangeDataForCallFixture, GridMoveTicksManualAndKeepsThePrefix)
{
    TChangeDataForCallForm f(*Log.Module);
    f.show();
    f.SpecCheckBox->setChecked(false);
    f.PrefixEdit->setText("XX9");
    const int row = CountryRow(f, "JA");
    ASSERT_GE(row, 0);
    f.CountriesGrid->setCurrentIndex(f.CountriesGrid->model()->index(row, 0));
    EXPECT_TRUE(f.SpecCheckBox->isChecked());
    EXPECT_EQ(f.DXCCEdit->currentText(), "JA");
    EXPECT_EQ(f.ContinentComboBox->currentText(), "AS");
    EXPECT_EQ(f.PrefixEdit->text(), "XX9");
    QueueMsgAnswer(IDNO);
    f.OKButtonClick();
    EXPECT_EQ(Log.Rows("Country = 'JA' AND Prefix = 'XX9' AND Continent = 'AS' AND Spec <> 0"), 1);
    EXPECT_EQ(Rebuilds, 0);
    EXPECT_EQ(ChangeDataForCallValues().Country, "JA");
}

TEST_F(ChangeDataForCallFixture, BadWAZFailsBeforeAnyChange)
{
    TChangeDataForCallForm f(*Log.Module);
    f.show();
    f.WAZEdit->setText("1x");
    f.DXCCEdit->setEditText("JA");  // typing moves the grid and copies its row
    // Changing the country has copied a valid zone over the bad one, so it is entered again for OK
    // to find.
    f.WAZEdit->setText("1x");
    f.OKButtonClick();
    EXPECT_NE(f.result(), QDialog::Accepted);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error!");
    EXPECT_EQ(Log.Rows("Country = 'DL' AND WAZ = 14 AND Spec <> 0"), 1);
}
