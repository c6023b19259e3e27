// The group edit window on the real grid: the editor each field gets and
// what "Edit" writes to the selected QSOs.
#include "GridOpsTestSupport.h"
#include "qso/grid/GroupEditForm.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Opens the window through its menu item, as a user does, so each test starts with the single row
// the window creates for itself.
struct GroupEditFixture : TGridOpsFixture {
    TGroupEditForm* Edit = nullptr;
    void SetUp() override
    {
        TGridOpsFixture::SetUp();
        if (IsSkipped())
            return;
        OpenGrid();
        Item("GroupEditMenu")->trigger();
        Edit = GroupEditForm;
        ASSERT_TRUE(Edit);
    }
    void TearDown() override
    {
        // The window was opened from the grid, so it goes before the base fixture takes the grid
        // down.
        if (GroupEditForm)
            delete GroupEditForm.data();
        TGridOpsFixture::TearDown();
    }
    // Rows are numbered from 0 in the order they were added. at() throws for a row that does not
    // exist instead of reading past the end.
    TGroupEditFrame* Row(int i) { return Edit->GroupEditFrame.at(size_t(i)); }
};

TEST_F(GroupEditFixture, FieldsAndTheirEditors)
{
    EXPECT_TRUE(Edit->isWindow());
    EXPECT_EQ(Edit->windowTitle(), QStringLiteral("Group edit"));
    ASSERT_EQ(Edit->GroupEditFrame.size(), 1u);
    EXPECT_EQ(Row(0)->objectName(), QStringLiteral("GroupEditFrame_0"));
    const QStringList fields = GroupEditFieldNames();
    EXPECT_EQ(fields.front(), QStringLiteral("Call"));
    for (const char* left : {"Address", "Photo", "TimeQSO", "KeyField"})
        EXPECT_FALSE(fields.contains(QLatin1String(left))) << left;
    EXPECT_LT(fields.indexOf("DateQSO"), fields.indexOf("Freq"));
    struct Case {
        const char* field;
        const char* editor;  // the one visible
        bool add;
        // Compared only where the combo box is the editor; for the other editors the value is not
        // used.
        bool editable;
        // Null skips the check, while "" demands that the list begins with an empty entry, as for
        // QSLR_Legend.
        const char* firstItem;
    } const cases[] = {
        {"BandADIF", "FieldValueEdit", true, false, "2190M"}, {"Mode", "FieldValueEdit", true, false, nullptr},
        {"QSLR_Legend", "FieldValueEdit", true, true, ""},    {"Call", "FieldValueEdit", true, true, nullptr},
        {"QSLR", "FieldValueCheckBox", false, false, nullptr}, {"QSLR_Date", "FieldValueDateEdit", false, false, nullptr},
        {"Freq_Rx", "FieldValueFloat", false, false, nullptr},
    };
    // One row goes through all the cases, so each change of field must also hide the editor of the
    // field before.
    TGroupEditFrame* r = Row(0);
    for (const Case& c : cases) {
        ASSERT_TRUE(r->SetField(QLatin1String(c.field))) << c.field;
        for (QWidget* w : std::initializer_list<QWidget*>{r->FieldValueEdit, r->FieldValueCheckBox, r->FieldValueDateEdit, r->FieldValueFloat})
            EXPECT_EQ(w->isVisible(), w->objectName() == QLatin1String(c.editor)) << c.field << " " << w->objectName().toStdString();
        EXPECT_EQ(r->AddCheckBox->isVisible(), c.add) << c.field;
        if (QLatin1String(c.editor) == QLatin1String("FieldValueEdit")) {
            EXPECT_EQ(r->FieldValueEdit->isEditable(), c.editable) << c.field;
        }
        if (c.firstItem) {
            EXPECT_EQ(r->FieldValueEdit->itemText(0), QLatin1String(c.firstItem)) << c.field;
        }
    }
    // The loop ended on Freq_Rx, whose label carries the frequency hint; a plain field must bring
    // the usual label back.
    EXPECT_TRUE(r->FieldValueLabel->text().startsWith("Set freq like 14"));
    r->SetField("Name");
    EXPECT_EQ(r->FieldValueLabel->text(), QStringLiteral("Field value:"));
    // Call-like fields go through the key translation, upper case.
    r->SetField("Call");
    r->FieldValueEdit->lineEdit()->setFocus();
    // Real key clicks are needed here, because the translation works on typed keys: "dl1a" becomes
    // "DL1A".
    QTest::keyClicks(r->FieldValueEdit->lineEdit(), "dl1a");
    EXPECT_EQ(r->FieldValueEdit->currentText(), QStringLiteral("DL1A"));
    // The frequency list takes a band's frequency into the number editor.
    r->SetField("Freq");
    r->FreqButton->click();
    ASSERT_TRUE(r->FreqListBox->isVisible());
    ASSERT_GT(r->FreqListBox->count(), 5);
    // Any entry will do, so the middle one is taken. Return accepts it and closes the list.
    r->FreqListBox->setCurrentRow(r->FreqListBox->count() / 2);
    QTest::keyClick(r->FreqListBox, Qt::Key_Return);
    EXPECT_FALSE(r->FreqListBox->isVisible());
    EXPECT_FALSE(r->FieldValueFloat->text().isEmpty());
    // Adding rows stacks them.
    Edit->AddFieldButton->click();
    ASSERT_EQ(Edit->GroupEditFrame.size(), 2u);
    EXPECT_EQ(Row(1)->objectName(), QStringLiteral("GroupEditFrame_1"));
    EXPECT_GT(Row(1)->y(), Row(0)->y());
}

TEST_F(GroupEditFixture, EditWritesEveryRowInOrderToTheSelectedQSOs)
{
    // Gives every QSO known values, so that a cleared field, an added text and an untouched QSO
    // can be told apart later.
    C().Execute("UPDATE Main SET Name = 'Al', QSLR_Date = 45000, Freq_Rx = 7.01, BandADIF_Rx = '40M'");
    Select({1, 3, 5});
    // The selection decides what is written and not the filter: 3 and 5 must change although they
    // are out of sight, and 2 must not although it is shown.
    FilterUpToKey(2);  // 3 and 5 are hidden
    // Adds rows until row i exists, then sets its field. The returned row lets the caller fill in
    // the editor that belongs to the field.
    auto row = [&](int i, const char* field) {
        while (int(Edit->GroupEditFrame.size()) <= i)
            Edit->AddField();
        EXPECT_TRUE(Row(i)->SetField(QLatin1String(field)));
        return Row(i);
    };
    // The decimal comma is accepted and gives 14.2. Writing Freq also sets the band, which is
    // checked as 20M below.
    row(0, "Freq")->FieldValueFloat->setText(QStringLiteral("14,2"));
    row(1, "Freq_Rx")->FieldValueFloat->setText(QStringLiteral("21.3"));
    // An empty date is written as null, so the 45000 set above must disappear.
    row(2, "QSLR_Date");  // no date: empty
    TGroupEditFrame* name = row(3, "Name");
    // With "Add" ticked the text goes behind the old value unchanged, leading space included: "Al"
    // and " /P" give "Al /P".
    name->FieldValueEdit->setEditText(QStringLiteral(" /P"));
    name->AddCheckBox->setChecked(true);
    row(4, "QSLS")->FieldValueCheckBox->setChecked(true);
    // Two rows of one field: the last wins.
    row(5, "Operator")->FieldValueEdit->setEditText(QStringLiteral("ua3dx"));
    row(6, "Operator")->FieldValueEdit->setEditText(QStringLiteral("RA3DX"));
    row(7, "DateQSO_Off")->FieldValueDateEdit->setDate(QDate(2024, 5, 1));
    // One click writes all eight rows to the three selected QSOs.
    Edit->EditButton->click();
    EXPECT_TRUE(RecordedMessages().empty());
    for (int key : {1, 3, 5}) {
        EXPECT_DOUBLE_EQ(Field(key, "Freq").toDouble(), 14.2) << key;
        EXPECT_EQ(Field(key, "BandADIF").toString(), QStringLiteral("20M")) << key;
        EXPECT_DOUBLE_EQ(Field(key, "Freq_Rx").toDouble(), 21.3) << key;
        EXPECT_EQ(Field(key, "BandADIF_Rx").toString(), QStringLiteral("40M")) << key;  // no band from Freq_Rx
        EXPECT_TRUE(Field(key, "QSLR_Date").isNull()) << key;
        EXPECT_EQ(Field(key, "Name").toString(), QStringLiteral("Al /P")) << key;
        // A ticked box is stored as -1, not 1.
        EXPECT_EQ(Field(key, "QSLS").toInt(), -1) << key;
        EXPECT_EQ(Field(key, "Operator").toString(), QStringLiteral("RA3DX")) << key;
        EXPECT_DOUBLE_EQ(Field(key, "DateQSO_Off").toDouble(), WorkedDay(2024, 5, 1)) << key;
    }
    // Neither is selected; 2 passes the filter and 4 does not, so both kinds of unselected QSO are
    // covered.
    for (int key : {2, 4}) {
        EXPECT_EQ(Field(key, "Name").toString(), QStringLiteral("Al")) << key;
        EXPECT_DOUBLE_EQ(Field(key, "QSLR_Date").toDouble(), 45000) << key;
        EXPECT_TRUE(Field(key, "Operator").isNull()) << key;
    }
    EXPECT_TRUE(Edit->isVisible());  // the window stays open
    // Nothing selected: nothing changes.
    C().Execute("UPDATE Main SET SelectField = False");
    // The rows are still filled in and "Add" is still ticked, so a write that ignored the empty
    // selection would show up as a second " /P".
    Edit->EditButton->click();
    EXPECT_EQ(Log->Rows("Name = 'Al /P /P'"), 0);
    // Ten QSOs less the three edited ones.
    EXPECT_EQ(Log->Rows("Name = 'Al'"), 7);
}

TEST_F(GroupEditFixture, AFailingRowStopsWithItsErrorAndKeepsTheRowsBefore)
{
    Select({2});
    Row(0)->SetField("Name");
    Row(0)->FieldValueEdit->setEditText(QStringLiteral("Bo"));
    Edit->AddField()->SetField("Distance");
    // Not a number, so the second of three rows fails. The first is already written by then and is
    // not taken back.
    Row(1)->FieldValueFloat->setText(QStringLiteral("far"));
    Edit->AddField()->SetField("QTH");
    Row(2)->FieldValueEdit->setEditText(QStringLiteral("Oslo"));
    Edit->EditButton->click();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(Field(2, "Name").toString(), QStringLiteral("Bo"));
    // The third row is valid, so an empty QTH proves that the run stopped at the error and did not
    // just skip the bad row.
    EXPECT_TRUE(Field(2, "QTH").isNull());
}

}  // namespace
