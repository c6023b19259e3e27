/*
 * Checks how the choices of the export dialog become an SQL selection, and that the dialog then
 * delivers the right QSOs. The ExportCondition tests call BuildExportCondition alone and compare
 * its text and parameters. The ExportForm tests run the dialog on a temporary log from
 * TFullLogFile, first by calling its handlers directly, then through the export functions that
 * open it as a modal window. In that last case a timer set beforehand operates the form from
 * inside its own event loop.
 */
#include "ExchangeTestSupport.h"
#include "exchange/exports/ExportForm.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/ExchangeHooks.h"
#include "log/LogFilter.h"
#include "Utils/core/Utils_DateTime.h"
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Select and sort are kept apart because BuildExportCondition puts the WHERE between them. The
// sort text brings its own leading blank, and KeyField settles the order of QSOs with equal date
// and time.
const QString GSelect = QStringLiteral("SELECT * FROM Log");
const QString GSort = QStringLiteral(" ORDER BY DateQSO, TimeQSO, KeyField");

// Turns the parameters into "name=value" so that one comparison covers names, values and order.
// Null and empty text look the same here.
QStringList ParamTexts(const std::vector<TZrParam>& params)
{
    QStringList out;
    for (const TZrParam& p : params)
        out << p.Name + "=" + p.Value.toString();
    return out;
}

// Starts with First, so it can read a cursor from the top whatever row it stood on, and it leaves
// the cursor behind the last row.
QStringList CallsOf(TExportCursor& rows)
{
    QStringList calls;
    const int c = rows.ColumnIndex("Call");
    for (bool on = rows.First(); on; on = rows.Next())
        calls << rows.Value(c).toString();
    return calls;
}

}  // namespace

TEST(ExportCondition, Defaults)
{
    // An untouched TExportChoice exports the selected QSOs of all operators, without a period. The
    // null pointer stands for a log without a filter.
    const TExportCondition c = BuildExportCondition(TExportChoice(), GSelect, GSort, nullptr);
    EXPECT_EQ(c.Condition, "(SelectField = True)");
    EXPECT_EQ(c.CommandText, "SELECT * FROM Log WHERE (SelectField = True) ORDER BY DateQSO, TimeQSO, KeyField");
    EXPECT_TRUE(c.Params.empty());
}

TEST(ExportCondition, NothingTickedIsTheWholeLog)
{
    TExportChoice choice;
    choice.OnlySelected = false;
    const TExportCondition c = BuildExportCondition(choice, GSelect, GSort, nullptr);
    EXPECT_EQ(c.Condition, "");
    EXPECT_EQ(c.CommandText, "SELECT * FROM Log ORDER BY DateQSO, TimeQSO, KeyField");
}

TEST(ExportCondition, OperatorsAreBound)
{
    TExportChoice choice;
    choice.OnlySelected = false;
    choice.AllOperators = false;
    TExportCondition c = BuildExportCondition(choice, GSelect, GSort, nullptr);
    // With no operator chosen, the QSOs without one are meant. That takes two tests, as the field
    // may hold an empty text or NULL, and NULL never equals a parameter.
    EXPECT_EQ(c.Condition, "((Operator = :ExportOperator1) OR (Operator IS NULL))");
    EXPECT_EQ(ParamTexts(c.Params), QStringList({"ExportOperator1="}));

    choice.OnlySelected = true;
    // The quote in O'X would end an SQL literal; bound as a parameter it stays out of the command
    // text.
    choice.Operators = {"K1ABC", "O'X"};
    c = BuildExportCondition(choice, GSelect, GSort, nullptr);
    EXPECT_EQ(c.Condition, "(SelectField = True) AND (Operator IN (:ExportOperator1, :ExportOperator2))");
    EXPECT_EQ(ParamTexts(c.Params), QStringList({"ExportOperator1=K1ABC", "ExportOperator2=O'X"}));
}

TEST(ExportCondition, PeriodAndMainFilter)
{
    TFilterData filter;
    // The filter contains an OR, so it must come out in brackets of its own. AND binds tighter,
    // and without them the other conditions would apply only to the second call.
    filter.FilterStr = "(Call = :C1) OR (Call = :C2)";
    filter.Params = {{"C1", TFieldType::ftWideString, "K1A"}, {"C2", TFieldType::ftWideString, "K1B"}};
    TExportChoice choice;
    choice.UseTimeStamp = true;
    choice.FromDate = QDate(2024, 3, 1);
    choice.ToDate = QDate(2024, 3, 2);
    choice.UseLogFilter = true;
    const TExportCondition c = BuildExportCondition(choice, GSelect, GSort, &filter);
    EXPECT_EQ(c.Condition, "((Call = :C1) OR (Call = :C2)) AND (SelectField = True) AND "
                           "(DateQSO >= :ExportBeginDateQSO) AND (DateQSO <= :ExportEndDateQSO)");
    // The filter's parameters come first and the period's follow, in the order of their names in
    // the condition. Index 2 below is therefore the begin date.
    EXPECT_EQ(ParamTexts(c.Params),
              QStringList({"C1=K1A", "C2=K1B", "ExportBeginDateQSO=2024-03-01", "ExportEndDateQSO=2024-03-02"}));
    EXPECT_EQ(c.Params[2].DataType, TFieldType::ftDate);

    choice.OnlySelected = false;
    choice.UseTimeStamp = false;
    EXPECT_EQ(BuildExportCondition(choice, GSelect, GSort, &filter).Condition, "((Call = :C1) OR (Call = :C2))");
    // The filter is still passed but no longer ticked, so it must have no effect.
    choice.UseLogFilter = false;
    EXPECT_EQ(BuildExportCondition(choice, GSelect, GSort, &filter).Condition, "");
}

TEST(ExportForm, OkOpensTheSelection)
{
    TFullLogFile log;
    // The rows surround the period of d1 to d2: A1 lies a day before it, A5 a day after, A2 at its
    // first midnight, A3 near the end of its last day. A3 is the only one not selected. A4 has no
    // operator at all and A5 an empty one.
    const double d1 = EncodeDate(2024, 3, 1), d2 = EncodeDate(2024, 3, 2);
    log.AddRow({{"Call", "A1"}, {"DateQSO", d1 - 1}, {"SelectField", true}, {"Operator", "K1X"}});
    log.AddRow({{"Call", "A2"}, {"DateQSO", d1}, {"TimeQSO", 0.0}, {"SelectField", true}, {"Operator", "K1X"}});
    log.AddRow({{"Call", "A3"}, {"DateQSO", d2}, {"TimeQSO", 0.99}, {"SelectField", false}, {"Operator", "O'X"}});
    log.AddRow({{"Call", "A4"}, {"DateQSO", d2}, {"TimeQSO", 0.5}, {"SelectField", true}});
    log.AddRow({{"Call", "A5"}, {"DateQSO", d2 + 1}, {"SelectField", true}, {"Operator", ""}});
    TExportLogSource source;
    // The source holds a plain pointer. The log owns the connection and is declared before the
    // form, so it outlives it.
    source.Connection = log.Connection.get();
    source.SelectText = GSelect;
    source.SortClause = GSort;

    TExportForm form(source);
    EXPECT_EQ(form.windowTitle(), "Options:");
    EXPECT_FALSE(form.OperatorsEdit->isEnabled());
    EXPECT_FALSE(form.FromTimeStamp->isEnabled());
    EXPECT_TRUE(form.LogFilterCheckBox->isHidden());
    form.OKButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Stops the test if OK opened no selection, because the pointer is dereferenced right below.
    ASSERT_TRUE(form.ExportDataSet);
    EXPECT_EQ(CallsOf(*form.ExportDataSet), QStringList({"A1", "A2", "A4", "A5"}));

    // The period takes both end days whole.
    form.SelectedQSOCheckBox->setChecked(false);
    form.TimeStampCheckBox->setChecked(true);
    // setChecked does not emit clicked, so the handler is called by hand.
    form.TimeStampCheckBoxClick();
    form.FromTimeStamp->setDate(QDate(2024, 3, 1));
    form.ToTimeStamp->setDate(QDate(2024, 3, 2));
    form.OKButtonClick();
    // A3 is in now that the selection tick is off. At 0.99 of the last day it shows that the end
    // date covers that whole day, and by time it comes after A4 at 0.5.
    EXPECT_EQ(CallsOf(*form.ExportDataSet), QStringList({"A2", "A4", "A3"}));
    EXPECT_EQ(form.ExportDataSet->RecordCount(), 3);

    // Operators typed into the list; an empty list is the QSOs without one.
    form.TimeStampCheckBox->setChecked(false);
    form.AllOperatorsCheckBox->setChecked(false);
    form.AllOperatorsCheckBoxClick();
    form.OKButtonClick();
    EXPECT_EQ(CallsOf(*form.ExportDataSet), QStringList({"A4", "A5"}));
    form.OperatorsEdit->setText("O'X");
    // Return moves the typed operator into the list and empties the edit; the list is what the
    // export uses.
    QTest::keyClick(form.OperatorsEdit, Qt::Key_Return);
    EXPECT_EQ(form.OperarorsListBox->count(), 1);
    EXPECT_EQ(form.OperatorsEdit->text(), "");
    form.OKButtonClick();
    EXPECT_EQ(CallsOf(*form.ExportDataSet), QStringList({"A3"}));
}

TEST(ExportForm, TextExportHidesConvertToUtf8)
{
    TFullLogFile log;
    log.AddRow({{"Call", "A1"}, {"SelectField", true}});
    TExportLogSource source;
    source.Connection = log.Connection.get();
    source.SelectText = GSelect;
    source.SortClause = GSort;
    bool utf8Hidden = false;
    QString title;
    // Must be queued before the export call, which blocks in the dialog until it is closed. The
    // timer fires inside that dialog's event loop, finds the form as the active modal window and
    // presses OK; what it saw is kept in locals for the checks after the call.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TExportForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        utf8Hidden = form->UTF8CheckBox->isHidden();
        title = form->windowTitle();
        form->OKButtonClick();
    });
    QStringList written;
    EXPECT_TRUE(SelectAndExportQSOs(
        log.Dir.filePath("x.txt"),
        [&](TExportCursor& rows) { written << rows.Value(rows.ColumnIndex("Call")).toString(); }, {}, false, source));
    EXPECT_TRUE(utf8Hidden);
    EXPECT_EQ(title, "Select QSO for export");
    EXPECT_EQ(written, QStringList({"A1"}));
}

TEST(ExportForm, AdifExportTakesConvertToUtf8AndTranslatesTypedCalls)
{
    TFullLogFile log;
    log.AddRow({{"Call", "UA3A"}, {"Name", QString::fromUtf8("Иван")}, {"SelectField", true}});
    TExportLogSource source;
    source.Connection = log.Connection.get();
    source.SelectText = GSelect;
    source.SortClause = GSort;
    // The hook is global and is cleared again after the export, before the checks. It returns a
    // null character for other keys, so the B typed below must leave nothing in the edit.
    ExchangeHooks().CallSignKeyTranslation = [](int key, int, QChar) {
        return key == Qt::Key_A ? QChar(u'A') : QChar();  // a Cyrillic layout's key A types a Latin A
    };
    QString typed, title;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TExportForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        title = form->windowTitle();
        form->AllOperatorsCheckBox->setChecked(false);
        form->AllOperatorsCheckBoxClick();
        QTest::keyClick(form->OperatorsEdit, Qt::Key_A, Qt::NoModifier);
        QTest::keyClick(form->OperatorsEdit, Qt::Key_B, Qt::NoModifier);
        typed = form->OperatorsEdit->text();
        // Ticked again so that the typed text does not limit the export; the one QSO in the log
        // has no operator.
        form->AllOperatorsCheckBox->setChecked(true);
        form->UTF8CheckBox->setChecked(true);
        form->OKButtonClick();
    });
    const QString file = log.Dir.filePath("utf8.adi");
    EXPECT_TRUE(SelectAndExportToADIF(file, false, ADIFDestFile, source));
    ExchangeHooks().CallSignKeyTranslation = nullptr;
    EXPECT_EQ(title, "Select QSO for export to ADIF");
    EXPECT_EQ(typed, "A");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The ADIF length counts bytes, not letters: the name has four Cyrillic letters of two bytes
    // each in UTF-8, hence 8.
    EXPECT_TRUE(f.readAll().contains("<NAME:8>\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD "));
}
