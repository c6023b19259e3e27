/*
 * Runs the colour dialog against a real log holding two QSOs, one with a NULL colour and one with
 * 255. The fixture counts the data set's AfterPost calls, which separates the two ways OK can
 * store a colour: posted to the current QSO, or handed as field and value to the
 * UpdateSelectedField hook when the box for selected QSOs is checked.
 */
#include "qso/dialogs/ColorQSOForm.h"
#include "log/LogFields.h"
#include "log/tests/WorkedTestSupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

struct ColorQSOFixture : ::testing::Test {
    TWorkedLog Log;
    int AfterPosts = 0;
    void SetUp() override
    {
        InitLogFieldTable();
        Log.Open();
        Log.C().Execute("INSERT INTO Main (Call, BandADIF, Mode, DateQSO, TimeQSO, Color) VALUES ('W1AW', '20M', 'CW', 45000, 0.5, NULL)");
        Log.C().Execute("INSERT INTO Main (Call, BandADIF, Mode, DateQSO, TimeQSO, Color) VALUES ('K1AA', '20M', 'CW', 45001, 0.5, 255)");
        DataSet().Refresh();
        DataSet().First();
        DataSet().AfterPost = [this](TZrDataSet&) { ++AfterPosts; };
    }
    // The hook set by the test captures its local variables by reference, so it must be gone
    // before the next test runs.
    void TearDown() override { ColorQSOHooks() = TColorQSOHooks(); }
    TZrDataSet& DataSet() { return *Log.Module->LogDataSet; }
};

}  // namespace

TEST_F(ColorQSOFixture, CurrentQSOThroughTheDataSetSelectedThroughTheGrid)
{
    {
        TColorQSOForm form(DataSet());
        form.show();  // a QSO without colour shows white
        EXPECT_EQ(form.SelectedColor(), clWhite);
        form.SelectColor(TColor(0x00FF00));
        form.OKButton->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_EQ(AfterPosts, 1);  // posted through the data set: its follow-up ran
    // 0x00FF00 is 65280; the next check shows that the other QSO kept its colour.
    EXPECT_EQ(Log.Rows("Call = 'W1AW' AND Color = 65280"), 1);
    EXPECT_EQ(Log.Rows("Call = 'K1AA' AND Color = 255"), 1);

    DataSet().Last();
    QString field, value;
    ColorQSOHooks().UpdateSelectedField = [&](const QString& f, const QString& v) {
        field = f;
        value = v;
    };
    TColorQSOForm form(DataSet());
    form.show();
    EXPECT_EQ(form.SelectedColor(), TColor(255));  // the QSO's own colour, listed when not a standard one
    form.SelectedQSOCheckBox->setChecked(true);
    form.SelectColor(TColor(0x0000FF));
    form.OKButton->click();
    EXPECT_EQ(field, "Color");
    EXPECT_EQ(value, QString::number(0x0000FF));
    // The count still stands at 1 from the first dialog.
    EXPECT_EQ(AfterPosts, 1);  // nothing posted for the current QSO
}
