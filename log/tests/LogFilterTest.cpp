/*
 * Checks how the log's filter and sort settings become SQL text, and that a data set opened from
 * the same settings returns rows in the order that text gives. Filters yield the WHERE part and
 * its parameters; the sort part then needs that text to know whether to begin with WHERE or AND.
 * The sort functions also correct the caller's field list, so some tests look at the list
 * afterwards. Most cases work on plain strings, and the last test runs against a real table.
 */
#include "LogTestTable.h"
#include "Utils/tests/support/TestSupport.h"
#include "Utils/station/DatePeriod.h"
#include "log/LogFilter.h"
#include <map>

namespace {

// Answers for the table's structure. A name that is not listed gives ftUnknown, which is how the
// sort code learns that a field does not exist.
TFieldType TestFieldType(const QString& name)
{
    static const std::map<QString, TFieldType> types = {
        {"KeyField", TFieldType::ftAutoInc}, {"Call", TFieldType::ftWideString}, {"DateQSO", TFieldType::ftDate},
        {"TimeQSO", TFieldType::ftTime},     {"Freq", TFieldType::ftFloat},      {"Mode", TFieldType::ftWideString},
        {"Photo", TFieldType::ftMemo},       {"QSLR", TFieldType::ftBoolean},    {"WAZ", TFieldType::ftInteger},
        {"QSLR_Date", TFieldType::ftDate}};
    const auto it = types.find(name);
    return it == types.end() ? TFieldType::ftUnknown : it->second;
}

// Returned as a unique_ptr because AddAdditionalFilters() takes the condition over when it accepts
// it.
std::unique_ptr<TFilterData> Condition(const QString& text)
{
    auto f = std::make_unique<TFilterData>();
    f->FilterStr = text;
    return f;
}

}  // namespace

TEST(LogFilter, WhereClauseJoinsMainAndAdditionalFilters)
{
    struct Case {
        QString Main;
        QStringList Additional;
        QString Expected;
    };
    // The text has a blank at both ends, so it can be put straight between other SQL parts. Empty
    // conditions add no AND, and when nothing is left there is no WHERE either.
    const Case cases[] = {
        {"", {}, ""},
        {"Call = :Call", {}, " WHERE Call = :Call "},
        {"", {"Mode = 'CW'", "QSLR = True"}, " WHERE Mode = 'CW' AND QSLR = True "},
        {"Call = :Call", {"", "Mode = 'CW'"}, " WHERE Call = :Call AND Mode = 'CW' "},
        {"", {""}, ""},
    };
    for (const Case& c : cases) {
        TFilter filter;
        filter.MainFilter.FilterStr = c.Main;
        for (const QString& a : c.Additional) {
            auto record = Condition(a);
            // The pointer is passed by reference: an accepted condition moves into the filter and
            // leaves it null, a refused one stays.
            EXPECT_EQ(filter.AddAdditionalFilters(record), !a.isEmpty());
            EXPECT_EQ(record == nullptr, !a.isEmpty()) << "an empty condition stays with the caller";
        }
        EXPECT_EQ(filter.TotalFilterString(), c.Expected) << c.Main.toStdString();
    }

    TFilter filter;
    filter.MainFilter.FilterStr = "Call = :Call";
    filter.MainFilter.Params.emplace_back("Call", TFieldType::ftWideString, "UA3AAA");
    auto extra = Condition("DateQSO >= :BeginDateQSO");
    extra->Params.emplace_back("BeginDateQSO", TFieldType::ftDate, 45000);
    filter.AddAdditionalFilters(extra);
    // Main parameters come before additional ones, in the same order as their conditions in the
    // text.
    const std::vector<TZrParam> params = filter.Parameters();
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].Name, "Call");
    EXPECT_EQ(params[1].Name, "BeginDateQSO");
    // Clearing the main filter has to drop its parameters as well, or :Call would be passed
    // without a place in the text.
    filter.ClearMainFilter();
    EXPECT_EQ(filter.TotalFilterString(), " WHERE DateQSO >= :BeginDateQSO ");
    EXPECT_TRUE(filter.MainFilter.Params.empty());
    filter.ClearAdditionalFilterStrings();
    EXPECT_EQ(filter.TotalFilterString(), "");
}

TEST(LogFilter, SortTextsAsTheLogWritesThem)
{
    struct Case {
        QStringList Fields;
        bool Ascending;
        bool Filtered;
        QString Expected;
    };
    // Dates are wrapped in CLng, times and floats in CDbl, and other types are written as they
    // are. A memo field is not sorted by but becomes a "not empty" condition, with WHERE or AND
    // depending on the filter. Unknown names are left out, and a list with nothing but unknown
    // names does not fall back to the default.
    const Case cases[] = {
        {{}, true, false, " ORDER BY CLng(DateQSO) ASC, CDbl(TimeQSO) ASC"},
        {{"DateQSO", "TimeQSO"}, true, false, " ORDER BY CLng(DateQSO) ASC, CDbl(TimeQSO) ASC"},
        {{"DateQSO", "TimeQSO"}, false, true, " ORDER BY CLng(DateQSO) DESC, CDbl(TimeQSO) DESC"},
        {{"Photo"}, true, false, " WHERE Photo <> ''"},
        {{"Photo"}, true, true, " AND Photo <> ''"},
        {{"Call", "Photo", "Freq"}, false, true, " AND Photo <> '' ORDER BY Call DESC, CDbl(Freq) DESC"},
        {{"", "NoSuchField", "Mode"}, true, false, " ORDER BY Mode ASC"},
        {{"NoSuchField"}, true, true, ""},
        {{"WAZ", "QSLR", "QSLR_Date"}, true, false, " ORDER BY WAZ ASC, QSLR ASC, CLng(QSLR_Date) ASC"},
    };
    for (const Case& c : cases) {
        TSort sort;
        sort.Fields = c.Fields;
        sort.Ascending = c.Ascending;
        EXPECT_EQ(sort.GetSortString(TestFieldType, c.Filtered ? " WHERE Call = :Call " : ""), c.Expected)
            << c.Fields.join(',').toStdString();
    }
    TSort sort;
    // Called for its side effect: an empty field list is filled with the default keys.
    sort.GetSortString(TestFieldType, {});
    EXPECT_EQ(sort.Fields, (QStringList{"DateQSO", "TimeQSO"})) << "the default keys stay in the list";

    // No filters: the select text is followed directly by the ORDER BY part.
    TFilter none;
    TSort plain;
    EXPECT_EQ("SELECT Call FROM Log" + none.TotalFilterString() + plain.GetSortString(TestFieldType, none.TotalFilterString()),
              "SELECT Call FROM Log ORDER BY CLng(DateQSO) ASC, CDbl(TimeQSO) ASC");
}

TEST(LogFilter, SortFieldIsCheckedAndStored)
{
    struct Case {
        QStringList Fields;
        QString Expected;
        QStringList After;
    };
    // The first field decides. TimeQSO, an empty name or an unknown one is replaced by DateQSO in
    // the list itself, so {TimeQSO, Call} becomes {DateQSO, Call}; later fields are not touched.
    const Case cases[] = {
        {{}, "DateQSO", {"DateQSO", "TimeQSO"}},
        {{"TimeQSO", "Call"}, "DateQSO", {"DateQSO", "Call"}},
        {{"NoSuchField"}, "DateQSO", {"DateQSO"}},
        {{""}, "DateQSO", {"DateQSO"}},
        {{"Call", "TimeQSO"}, "Call", {"Call", "TimeQSO"}},
    };
    for (const Case& c : cases) {
        TSort sort;
        sort.Fields = c.Fields;
        EXPECT_EQ(sort.SortField(TestFieldType), c.Expected);
        EXPECT_EQ(sort.Fields, c.After);
    }
    EXPECT_EQ(ValidSortFieldName(TestFieldType, "Freq"), "Freq");
    EXPECT_EQ(ValidSortFieldName(TestFieldType, "TimeQSO"), "DateQSO");
}

TEST(LogFilter, DatePeriodGivesItsParameters)
{
    struct Case {
        bool UseFrom;
        double From;
        bool UseTo;
        double To;
        QStringList Names;
    };
    // Equal dates keep both limits, while an end before the start (45010 to 45000) drops the end.
    // With both switches off the dates are ignored although they are set.
    const Case cases[] = {
        {true, 45000, true, 45010, {"BeginDateQSO", "EndDateQSO"}},
        {true, 45000, true, 45000, {"BeginDateQSO", "EndDateQSO"}},
        {true, 45010, true, 45000, {"BeginDateQSO"}},
        {true, 45000, false, 0, {"BeginDateQSO"}},
        {false, 0, true, 45010, {"EndDateQSO"}},
        {false, 45000, false, 45010, {}},
    };
    for (const Case& c : cases) {
        TFilterData data;
        // A leftover parameter that the call has to remove; otherwise "Old" would show up among
        // the names.
        data.Params.emplace_back("Old", TFieldType::ftInteger, 1);
        data.CreateFilterParamDataFromDatePeriod(TDatePeriod(c.UseFrom, c.From, c.UseTo, c.To));
        QStringList names;
        for (const TFilterParamData& p : data.Params) {
            names << p.Name;
            EXPECT_EQ(p.DataType, TFieldType::ftDate);
            EXPECT_EQ(p.Value.toDouble(), p.Name == "BeginDateQSO" ? c.From : c.To);
        }
        EXPECT_EQ(names, c.Names);
    }
}

TEST(LogFilter, DataSetOrdersAsTheSortTextDoes)
{
    TLogTestTable log;
    const double times[] = {0.75, 0.1, 0.5, 0.1};
    for (int i = 0; i < 40; ++i)
        log.AddRow(i % 5 == 0 ? QStringLiteral("UA3X%1").arg(i) : QStringLiteral("DL%1").arg(i), 45000 + (i * 7) % 4, times[i % 4]);
    // The size is given explicitly because the picture bytes contain a zero, at which a plain C
    // string would end.
    log.Connection->Execute("UPDATE Log SET Photo = :p WHERE KeyField % 3 = 0", {{"p", QByteArray("\x89PNG\0", 5)}});
    for (bool ascending : {true, false}) {
        TFilter filter;
        filter.MainFilter.FilterStr = "Call LIKE :Pattern";
        filter.MainFilter.Params.emplace_back("Pattern", TFieldType::ftWideString, "UA3%");
        TSort sort;
        sort.Ascending = ascending;
        sort.Fields = {"DateQSO", "TimeQSO", "Photo"};
        TZrDataSet dataSet(*log.Connection);
        const TZrDataSetParts parts = LogDataSetParts(TLogTestTable::Select(), filter, sort, TestFieldType);
        // The data set wants the condition without the WHERE keyword and outer blanks. Photo moves
        // into it, which leaves two order keys from the three sort fields.
        EXPECT_EQ(parts.Where, "Call LIKE :Pattern AND Photo <> ''");
        ASSERT_EQ(parts.OrderKeys.size(), 2u);
        EXPECT_EQ(parts.OrderKeys[0].FieldName, "DateQSO");
        EXPECT_EQ(parts.OrderKeys[1].Ascending, ascending);
        dataSet.Open(parts);

        // The log's own text, with the key field last.
        TZrQuery q(*log.Connection);
        // The key field settles the order of rows with equal date and time, and it has to follow
        // the sort direction to match the data set.
        q.SetSQL("SELECT KeyField FROM Log" + filter.TotalFilterString() + sort.GetSortString(TestFieldType, filter.TotalFilterString()) +
                 (ascending ? ", KeyField ASC" : ", KeyField DESC"));
        q.Bind("Pattern", "UA3%");
        q.Exec();
        QVariantList expected, got;
        while (q.Next())
            expected << q.Value(0).toLongLong();
        // The limit of 100 lies above the 40 rows in the table, so the result is complete.
        for (const TZrRecord& r : dataSet.ReadRecords(0, 100))
            got << r[dataSet.FieldIndex("KeyField")].toLongLong();
        EXPECT_EQ(got, expected);
        // Two empty lists would also be equal, so this makes sure that rows were really compared.
        EXPECT_FALSE(got.isEmpty());
    }
}
