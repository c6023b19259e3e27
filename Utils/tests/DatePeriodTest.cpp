/*
 * Exercises a period with two optional date limits through the forms it takes: an SQL condition
 * with its parameters, a display text, settings entries and a dialog. The tests build a
 * TDatePeriod, pass it through one of these forms and compare the result with literal text or with
 * dates held as day numbers. Condition text and parameters come from separate calls and must get
 * the same suffix, or the names in the SQL would not match the bound ones. The dialog test drives
 * a modal form from a timer callback that is queued before the call that opens the form.
 */
#include "Utils/station/DatePeriod.h"
#include "Utils/station/SelectPeriodForm.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
const TDateTime Mar5 = EncodeDate(2021, 3, 5), Mar10 = EncodeDate(2021, 3, 10), Apr10 = EncodeDate(2021, 4, 10);
}

TEST(DatePeriod, ConditionTextsAndParameters)
{
    struct Case {
        bool UseFrom;
        TDateTime From;
        bool UseTo;
        TDateTime To;
        const char* Sql;
        QStringList Params;
    };
    // A limit that is switched off adds neither a condition nor a parameter, whatever its date, so
    // the table gives the unused limits real dates too.
    const Case cases[] = {
        {true, Mar5, true, Apr10, " AND (DateQSO >= :BeginDateQSO0) AND (DateQSO <= :EndDateQSO0) ", {"BeginDateQSO0", "EndDateQSO0"}},
        {true, Mar5, true, Mar5, " AND (DateQSO >= :BeginDateQSO0) AND (DateQSO <= :EndDateQSO0) ", {"BeginDateQSO0", "EndDateQSO0"}},
        {true, Apr10, true, Mar5, " AND (DateQSO >= :BeginDateQSO0)", {"BeginDateQSO0"}},  // upper before lower: only the lower
        {true, Mar5, false, Apr10, " AND (DateQSO >= :BeginDateQSO0)", {"BeginDateQSO0"}},
        {false, Mar5, true, Apr10, " AND (DateQSO <= :EndDateQSO0)", {"EndDateQSO0"}},
        {false, Mar5, false, Apr10, "", {}},
    };
    for (const Case& c : cases) {
        const TDatePeriod p(c.UseFrom, c.From, c.UseTo, c.To);
        EXPECT_EQ(p.AddDatePeriodSQL("AND", "0"), QString::fromLatin1(c.Sql));
        EXPECT_EQ(p.DatePeriodParameters("0").keys(), c.Params) << c.Sql;
    }
    // An empty suffix leaves the bare parameter name, and the first argument is the word put
    // before the condition, here WHERE in place of AND.
    EXPECT_EQ(TDatePeriod(true, Mar5, false, 0).AddDatePeriodSQL("WHERE", ""), " WHERE (DateQSO >= :BeginDateQSO)");
    EXPECT_DOUBLE_EQ(TDatePeriod(true, Mar5, true, Apr10).DatePeriodParameters("").value("EndDateQSO").toDouble(), Apr10);
}

TEST(DatePeriod, ConditionRunsOnALogTable)
{
    QTemporaryDir dir;
    QString error;
    const QString db = dir.filePath("log.kvr2");
    CreateAccessDatabase(db, error);
    ASSERT_TRUE(CreateTableWithCounterKey(db, "Log", "KeyField", "", "Call VARCHAR(20), DateQSO DATE"));
    auto c = CreateADOConnection(db);
    // Sixty rows, one a day from 5 March to 3 May 2021, so there are rows outside the period on
    // both sides.
    for (int i = 0; i < 60; ++i)
        c->Execute("INSERT INTO Log (Call, DateQSO) VALUES ('X', :D)", {{"D", Mar5 + i}});
    const TDatePeriod p(true, Mar10, true, Apr10);
    TZrQuery q(*c);
    q.SetSQL("SELECT COUNT(*) FROM Log" + p.AddDatePeriodSQL("WHERE", "1"));
    p.SetDatePeriodParameters(q, "1");
    q.Exec();
    ASSERT_TRUE(q.Next());
    // Both limits are inclusive: 22 days from 10 to 31 March plus 10 days in April give 32.
    EXPECT_EQ(q.Value(0).toInt(), 32);
}

TEST(DatePeriod, ChangeEvents)
{
    TDatePeriod p;
    int fired = 0;
    p.OnDatePeriodChanged = [&](TDatePeriod* sender) {
        EXPECT_EQ(sender, &p);
        ++fired;
    };
    p.ClearPeriod();  // no limit in use, flags unchanged: nothing
    EXPECT_EQ(fired, 0);
    p.SetPeriod(false, Mar5, false, Apr10);  // dates of unused limits
    EXPECT_EQ(fired, 0);
    // One call switches on both limits, and the handler runs once for the whole call, not once per
    // limit.
    p.SetPeriod(true, Mar5, true, Apr10);
    EXPECT_EQ(fired, 1);
    p.SetPeriod(true, Mar10, true, Apr10);
    EXPECT_EQ(fired, 2);
    p.SetPeriod(true, Mar10, true, Apr10);
    EXPECT_EQ(fired, 2);
    p.ClearPeriod();  // limits in use: once
    EXPECT_EQ(fired, 3);
    // Clearing also resets the date, to -1, so the setter below really changes a value.
    EXPECT_DOUBLE_EQ(p.FromDate(), -1);
    p.SetFromDate(Mar5);  // a setter fires even for an unused limit
    EXPECT_EQ(fired, 4);
    p.SetFromDate(Mar5);
    p.SetUseTo(false);
    EXPECT_EQ(fired, 4);
    p.SetUseTo(true);
    EXPECT_EQ(fired, 5);
}

TEST(DatePeriod, DisplayText)
{
    struct Case {
        bool UseFrom;
        TDateTime From;
        bool UseTo;
        TDateTime To;
        const char* Text;
    };
    // Parts shared by both ends are written once: the same month and year give "05-10 Mar 2021",
    // the same year alone gives "05 Mar-10 Apr 2021". Mar5 + 0.75 is 18:00 on the same day, so
    // that case collapses to a single date.
    const Case cases[] = {
        {true, Mar5, true, Apr10, "[05 Mar-10 Apr 2021]"},
        {true, Mar5, true, Mar10, "[05-10 Mar 2021]"},
        {true, Mar5, true, Mar5 + 0.75, "[05 Mar 2021]"},
        {true, EncodeDate(2020, 12, 31), true, EncodeDate(2021, 1, 2), "[31 Dec 2020-02 Jan 2021]"},
        {true, Mar5, false, Apr10, "[05 Mar 2021-..]"},
        {false, Mar5, true, Apr10, "[..-10 Apr 2021]"},
        {false, Mar5, false, Apr10, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDatePeriod(c.UseFrom, c.From, c.UseTo, c.To).GetString(), QString::fromLatin1(c.Text));
}

TEST(DatePeriod, SettingsEntries)
{
    QTemporaryDir dir;
    TZrIniFile ini(dir.filePath("kavro.ini"));
    // Both limits start switched on, so the checks below show that reading a section without
    // entries overwrites them with defaults instead of keeping them.
    TDatePeriod p(true, Apr10, true, Apr10);
    p.ReadDatePeriod(ini, "AwardTimePeriod");
    EXPECT_FALSE(p.UseFrom());
    EXPECT_FALSE(p.UseTo());
    EXPECT_DOUBLE_EQ(p.FromDate(), 46);  // 14 February 1900
    EXPECT_EQ(DateTimeToQDate(p.FromDate()), QDate(1900, 2, 14));
    EXPECT_EQ(DateTimeToQDate(p.ToDate()), QDate::currentDate());

    // The fraction of a day number is the time of day. Rounding 0.6 would give 6 March, so the
    // expected value shows that the fraction is cut off: 44260.6 is written as "44260".
    TDatePeriod(true, Mar5 + 0.6, false, Apr10 + 0.2).WriteDatePeriod(ini, "S");
    EXPECT_EQ(ini.ReadString("S", "FromDate", ""), QString::number(int(Mar5)));
    EXPECT_EQ(ini.ReadString("S", "ToDate", ""), QString::number(int(Apr10)));
    EXPECT_TRUE(ini.ReadBool("S", "FromDatePeriod", false));
    EXPECT_FALSE(ini.ReadBool("S", "ToDatePeriod", true));
    p.ReadDatePeriod(ini, "S");
    EXPECT_TRUE(p.UseFrom());
    EXPECT_DOUBLE_EQ(p.FromDate(), Mar5);
}

TEST(DatePeriod, DialogRefusesAReversedPeriod)
{
    QTemporaryDir dir;
    TZrIniFile ini(dir.filePath("kavro.ini"));
    ClearRecordedMessages();
    TDatePeriod p;
    bool stillOpen = false;
    // SelectDatePeriod returns after the form has closed, so this callback runs inside its event
    // loop and finds the form as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* f = qobject_cast<TSelectPeriodForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->windowTitle(), "Select Date period");
        EXPECT_FALSE(f->FromDateEdit->isEnabled());
        f->FromDateCheckBox->setChecked(true);
        EXPECT_TRUE(f->FromDateEdit->isEnabled());
        f->ToDateCheckBox->setChecked(true);
        f->FromDateEdit->setDate(QDate(2021, 4, 10));
        f->ToDateEdit->setDate(QDate(2021, 3, 5));
        f->OKButton->click();
        // Taken between the two clicks, because the second click closes the form and the state
        // could not be seen afterwards.
        stillOpen = f->isVisible();
        f->FromDateEdit->setDate(QDate(2021, 3, 1));
        f->OKButton->click();
    });
    EXPECT_TRUE(p.SelectDatePeriod(ini, "Period"));
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith("From date is older then to date!"));
    EXPECT_EQ(RecordedMessages()[0].Caption, "Error time period!");
    // The upper date is still 5 March from the refused attempt; before the second click the lower
    // date alone was corrected.
    EXPECT_EQ(p.GetString(), "[01-05 Mar 2021]");
    EXPECT_TRUE(ini.ReadBool("Period", "ToDatePeriod", false));

    QTimer::singleShot(0, [] {
        auto* f = qobject_cast<TSelectPeriodForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->FromDateCheckBox->isChecked());  // preset from the period
        f->FromDateCheckBox->setChecked(false);
        f->CancelButton->click();
    });
    EXPECT_FALSE(p.SelectDatePeriod(ini, "Period"));
    // Cancel discards the box unchecked in the form, so the period keeps its lower limit.
    EXPECT_TRUE(p.UseFrom());
}
