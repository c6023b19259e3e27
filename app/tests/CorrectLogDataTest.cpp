// The "Correct log data" dialog's own corrections on a real log: the
// locator fill keeps known locators, the HTML decode leaves the picture
// bytes alone, the mode replacement matches exactly (a NULL submode is
// empty) and rebuilds both statistics, and Cancel on the question changes
// nothing and leaves the dialog open.
#include "ModalAnswer.h"
#include "app/commands/CorrectLogDataForm.h"
#include "app/commands/LogMaintenance.h"
#include "log/LogDataModule.h"
#include "log/LogHooks.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/tests/support/TestSupport.h"
#include <QButtonGroup>
#include <QComboBox>
#include <gtest/gtest.h>

namespace {

struct CorrectLogDataFixture : ::testing::Test {
    TWorkedLog Log;
    QStringList Rebuilt;

    void SetUp() override
    {
        ASSERT_TRUE(LoadSystemCountryFile());
        LoadShippedBandModeTables();
        InitLogFieldTable();
        Log.Open();
        LogHooks().RecalculateStatistic = [this](const QString& name) { Rebuilt << name; };
        SetLogModule(Log.Module.get());
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        LogHooks().RecalculateStatistic = nullptr;
        SetLogModule(nullptr);
    }
    qint64 Insert(const QVariantMap& values) { return Log.Insert(values); }
    QVariant Field(qint64 key, const QString& field)
    {
        return Log.C().ExecuteScalar("SELECT " + field + " FROM Main WHERE KeyField = :k", {{"k", key}});
    }
    // The dialog with `item` chosen and OK pressed; the question answered with `answer`.
    bool Run(int item, int answer)
    {
        TCorrectLogDataForm form(*Log.Module);
        form.SelectAction(item);
        QueueMsgAnswer(answer);
        form.OKButtonClick();
        return form.result() == QDialog::Accepted;
    }
};

}  // namespace

TEST_F(CorrectLogDataFixture, LocatorFillNeverOverwritesALocator)
{
    const qint64 empty = Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"WWLoc", ""}});
    const qint64 null = Insert({{"Call", "JA1XYZ"}, {"DateQSO", 45000.0}});
    const qint64 known = Insert({{"Call", "DL2ABC"}, {"DateQSO", 45000.0}, {"WWLoc", "JO62QM"}, {"SelectField", true}});
    const qint64 special = Insert({{"Call", "4U1ITU"}, {"Spec", true}, {"Country", "DL"}, {"DateQSO", 45000.0}, {"SelectField", true}});
    EXPECT_TRUE(Run(6, IDNO));
    QString dl;
    GetCallCountryLocator("DL1ABC", 6, dl);
    ASSERT_EQ(dl.size(), 6);
    EXPECT_EQ(Field(empty, "WWLoc").toString(), dl);
    EXPECT_FALSE(Field(null, "WWLoc").toString().isEmpty());
    EXPECT_EQ(Field(known, "WWLoc").toString(), "JO62QM");
    EXPECT_EQ(Field(special, "WWLoc").toString(), dl);  // Spec: the Country's locator
    // Yes: the selected QSOs, still without overwriting.
    Log.C().Execute("UPDATE Main SET WWLoc = '' WHERE KeyField = :k", {{"k", special}});
    EXPECT_TRUE(Run(6, IDYES));
    EXPECT_EQ(Field(known, "WWLoc").toString(), "JO62QM");
    EXPECT_EQ(Field(special, "WWLoc").toString(), dl);
    EXPECT_TRUE(Rebuilt.isEmpty());
}

TEST_F(CorrectLogDataFixture, HtmlDecodeLeavesThePictureBytes)
{
    QByteArray photo("\xFF\xD8\xFF\xE0 &amp; &lt;jpeg&gt;\x00\x01", 22);
    const qint64 k = Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"Name", "Tom &amp; Jerry"}, {"QTH", "Plain text"},
                             {"Address", "Line &lt;1&gt;"}, {"Photo", photo}});
    EXPECT_TRUE(Run(7, IDNO));
    EXPECT_EQ(Field(k, "Name").toString(), "Tom & Jerry");
    EXPECT_EQ(Field(k, "QTH").toString(), "Plain text");
    EXPECT_EQ(Field(k, "Address").toString(), "Line <1>");
    EXPECT_EQ(Field(k, "Photo").toByteArray(), photo);
}

TEST_F(CorrectLogDataFixture, ModeReplacementIsExactAndRebuildsBothStatistics)
{
    const qint64 ssb = Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"Mode", "SSB"}, {"SubMode", ""}});
    const qint64 ssbNull = Insert({{"Call", "DL2ABC"}, {"DateQSO", 45000.0}, {"Mode", "SSB"}});
    const qint64 usb = Insert({{"Call", "DL3ABC"}, {"DateQSO", 45000.0}, {"Mode", "SSB"}, {"SubMode", "USB"}});
    const qint64 cw = Insert({{"Call", "DL4ABC"}, {"DateQSO", 45000.0}, {"Mode", "CW"}});
    WhenModalDialog<TEditModeSubModeForm>([](TEditModeSubModeForm& f) {
        f.OldModeComboBox->setCurrentText("SSB");
        f.OldSubModeComboBox->setCurrentText("");
        f.NewModeComboBox->setCurrentText("FM");
        f.NewSubModeComboBox->setCurrentText("");
        f.OKButtonClick();
    });
    EXPECT_TRUE(Run(8, IDNO));
    EXPECT_EQ(Field(ssb, "Mode").toString(), "FM");
    EXPECT_EQ(Field(ssbNull, "Mode").toString(), "FM");
    EXPECT_EQ(Field(usb, "Mode").toString(), "SSB");
    EXPECT_EQ(Field(cw, "Mode").toString(), "CW");
    EXPECT_TRUE(Rebuilt.contains("CountryStatistic") && Rebuilt.contains("DupeQSO")) << Rebuilt.join(",").toStdString();
    // Cancel in the mode dialog: nothing is asked and nothing runs.
    Rebuilt.clear();
    WhenModalDialog<TEditModeSubModeForm>([](TEditModeSubModeForm& f) { f.CancelButtonClick(); });
    ClearRecordedMessages();
    TCorrectLogDataForm form(*Log.Module);
    form.SelectAction(8);
    form.OKButtonClick();
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_TRUE(Rebuilt.isEmpty());
}

TEST_F(CorrectLogDataFixture, CancelOnTheQuestionChangesNothingAndKeepsTheDialog)
{
    const qint64 k = Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"Name", "A &amp; B"}});
    for (int item : {6, 7, 9}) {
        SCOPED_TRACE(item);
        ClearRecordedMessages();
        EXPECT_FALSE(Run(item, IDCANCEL));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("Only selected QSO?")) << RecordedMessages()[0].Text.toStdString();
        EXPECT_EQ(RecordedMessages()[0].Caption, TCorrectLogDataForm::ActionItems()[item]);
    }
    EXPECT_EQ(Field(k, "Name").toString(), "A &amp; B");
    EXPECT_TRUE(Field(k, "WWLoc").toString().isEmpty());
}

TEST(CorrectLogDataRules, ModeAndContestNumberRows)
{
    struct TCase {
        QVariant Mode, SubMode;
        const char *WantMode, *WantSubMode;
    };
    const TCase cases[] = {{"SSB", "", "FM", ""}, {"SSB", QVariant(), "FM", ""}, {"SSB", "USB", "SSB", "USB"}, {"ssb", "", "ssb", ""}};
    for (const TCase& c : cases) {
        std::vector<QVariant> v = {c.Mode, c.SubMode};
        ReplaceModeSubMode(v, "SSB", "", "FM", "");
        EXPECT_EQ(v[0].toString(), QString(c.WantMode));
        EXPECT_EQ(v[1].toString(), QString(c.WantSubMode));
    }
    InitLogFieldTable();
    EXPECT_FALSE(HtmlDecodeFields().contains("Photo"));
    EXPECT_TRUE(HtmlDecodeFields().contains("Name") && HtmlDecodeFields().contains("Address"));
    EXPECT_FALSE(HtmlDecodeFields().contains("DateQSO"));
}
