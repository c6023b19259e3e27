/*
 * Checks the query parser from the bottom up: splitting text into tokens, turning filter
 * conditions into a list, and taking apart whole SELECT statements, with wildcard masks tested on
 * their own. A filter needs two calls, ParseText to fill the token list and PrepareFilterExpr to
 * read it, whereas PrepareSQLText takes the statement text directly. Most cases are tables of
 * input and expected result, and the error helpers turn a thrown message into a string to compare.
 */
#include "TablesTestSupport.h"
#include "tables/VolgaParser.h"
#include "tables/VolgaTypes.h"
#include <gtest/gtest.h>

using namespace Volga;

namespace {

// Writes each token as type number and text, so the expected strings also fix the numeric values
// of the token types. Renumbering the enumeration breaks these tests.
QString Tokens(const QByteArray& text)
{
    TVolgaParser p;
    p.ParseText(text);
    QStringList out;
    for (const TVolgaToken& t : p.TokenList)
        out << QStringLiteral("%1:%2").arg(int(t.TokenType)).arg(QString::fromLatin1(t.Token));
    return out.join(QLatin1Char(' '));
}

QString ParseError(const QByteArray& text)
{
    return ErrorOf([&] {
        TVolgaParser p;
        p.ParseText(text);
    });
}

// ParseText has to succeed first, because the condition list is built from the tokens it leaves in
// the parser. An error from either step is returned.
QString FilterError(const QByteArray& text)
{
    return ErrorOf([&] {
        TVolgaParser p;
        TVolgaCFieldList list;
        p.ParseText(text);
        p.PrepareFilterExpr(list, 0);
    });
}

QString SelectError(const QByteArray& text)
{
    return ErrorOf([&] {
        TVolgaParser p;
        p.PrepareSQLText(text);
    });
}

}  // namespace

TEST(TableQuery, Tokens)
{
    // Reserved words come out in upper case, while identifiers keep their spelling. A date such as
    // 2024-01-02 is one number token, but the minus of -3 stays a separate operator. An aggregate
    // name counts as one only before a parenthesis: sum(a) gives type 15 and drops the
    // parentheses, a bare count gives type 5.
    struct Case {
        QByteArray text;
        QString tokens;
    } cases[] = {
        {"  a>=1 ", "1:a 10:>= 6:1"},
        {"x<>y <= z *= w < v = u > t", "1:x 10:<> 1:y 10:<= 1:z 10:*= 1:w 10:< 1:v 10:= 1:u 10:> 1:t"},
        {"a+b-c/d*e,f.g(h)", "1:a 8:+ 1:b 8:- 1:c 8:/ 1:d 7:* 1:e 3:, 1:f 4:. 1:g 11:( 1:h 12:)"},
        {"'it''s' \"say \"\"hi\"\"\"", "2:it's 2:say \"hi\""},
        {"12.5 2024-01-02 -3", "6:12.5 6:2024-01-02 8:- 6:3"},
        {"select Null true False and Or not like", "5:SELECT 13:NULL 20:TRUE 21:FALSE 9:AND 9:OR 9:NOT 5:LIKE"},
        {"sum(a) Max(t.b) count", "15:SUM 1:a 16:MAX 1:t 4:. 1:b 5:COUNT"},
        {"\tUse\r\n=\t1", "1:Use 10:= 6:1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text.constData();
}

TEST(TableQuery, TokenizerErrors)
{
    struct Case {
        QByteArray text;
        QString error;
    } cases[] = {
        {"a = @b", "Invalid symbol in parameter/identificator/reserved word"},
        {"a$b = 1", "Parameter a$b is not valid identifier"},
        {"$x", "Parameter $x is not valid identifier"},
        {"COUNT(*)", "Symbol * is not supported in aggregate function argument"},
        {"SUM(a+b)", "Symbol + is not supported in aggregate function argument"},
        {"LIKE(a)", "Unsupported function LIKE in query"},
        {"a = 'open", "Unmatched quote"},
        {"(a = 1", "Unmatched parentheses"},
        {"a = 1)", "Unmatched parentheses"},
        {"SUM(a) = 1", "no error"},  // the aggregate's parentheses are not counted
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseError(c.text), c.error) << c.text.constData();
}

TEST(TableQuery, FilterConditions)
{
    TVolgaParser p;
    TVolgaCFieldList list;
    p.ParseText("Freq >= 14000 AND t.Call LIKE '%K%' and Pwr = -5 AND Use = TRUE AND 'My field' <> Other.Name AND X = NULL");
    EXPECT_EQ(p.PrepareFilterExpr(list, 0), 0);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0]->Name, "Freq");
    EXPECT_EQ(list[0]->Clause, vcGreatEqual);
    EXPECT_EQ(list[0]->Name2, "14000");
    EXPECT_EQ(list[0]->TokenType2, vttNumber);
    EXPECT_EQ(list[1]->Alias, "t");
    EXPECT_EQ(list[1]->Name, "Call");
    EXPECT_EQ(list[1]->Clause, vcLike);
    EXPECT_EQ(list[1]->Name2, "%K%");
    EXPECT_EQ(list[1]->TokenType2, vttQuoted);
    EXPECT_EQ(list[2]->Name2, "-5");  // the minus joins the number
    EXPECT_EQ(list[2]->TokenType2, vttNumber);
    EXPECT_EQ(list[3]->TokenType2, vttTrue);
    EXPECT_EQ(list[4]->Name, "My field");
    EXPECT_EQ(list[4]->TokenType, vttQuoted);
    EXPECT_EQ(list[4]->Clause, vcNotEqual);
    EXPECT_EQ(list[4]->Alias2, "Other");
    EXPECT_EQ(list[4]->Name2, "Name");
    EXPECT_EQ(list[5]->TokenType2, vttNull);

    // The program's own filters; "*=" parses; a condition cut short is left out.
    for (const char* text : {"Use = 1", "Visible = 1", "A *= 3"}) {
        TVolgaCFieldList one;
        // The same parser is used again for each text. A list of one condition shows that
        // ParseText drops the tokens of the text before.
        p.ParseText(text);
        p.PrepareFilterExpr(one, 0);
        EXPECT_EQ(one.size(), 1u) << text;
    }
    TVolgaCFieldList cut;
    p.ParseText("A = 1 AND B >");
    EXPECT_EQ(p.PrepareFilterExpr(cut, 0), 0);
    EXPECT_EQ(cut.size(), 1u);

    TVolgaCFieldList grouped;
    p.ParseText("A = 1 GROUP BY A");
    // The result is a token index: A, =, 1 and GROUP are 0 to 3, so BY is 4. A filter read to its
    // end returns 0 instead.
    EXPECT_EQ(p.PrepareFilterExpr(grouped, 0), 4);  // the token after GROUP
}

TEST(TableQuery, FilterErrors)
{
    // Filters are plain comparisons joined by AND, with a field on the left. OR, NOT, parentheses,
    // a leading number and GROUP without BY all end in the same message.
    for (const char* text : {"A OR B = 1", "A = 1 OR B = 2", "NOT A = 1", "(A = 1)", "A FROM 1", "A = + 1", "A = SELECT",
                             "1 = A", "A = 1 B = 2", "A = 1 GROUP A"})
        EXPECT_EQ(FilterError(text), "Error in comparison expression") << text;
    EXPECT_EQ(FilterError("A LIKE 'x%' AND B<=2"), "no error");
}

TEST(TableQuery, SelectStatement)
{
    TVolgaParser p;
    // Call has an alias of its own, while Band has none and takes t from the first table, in the
    // column list and in WHERE alike. Being named in GROUP BY also changes Band's token type to
    // vttGroup. A table without an alias, like Other, uses its name as one.
    EXPECT_TRUE(p.PrepareSQLText("SELECT DISTINCT t.Call AS C, Band, SUM(Pts), * FROM Log t, Other WHERE Band = 20 GROUP BY Band"));
    ASSERT_EQ(p.ColumnList.size(), 4u);
    EXPECT_EQ(p.ColumnList[0].Alias, "t");
    EXPECT_EQ(p.ColumnList[0].Name, "Call");
    EXPECT_EQ(p.ColumnList[0].AsName, "C");
    EXPECT_EQ(p.ColumnList[1].Alias, "t");  // first table's alias
    EXPECT_EQ(p.ColumnList[1].TokenType, vttGroup);
    EXPECT_EQ(p.ColumnList[2].TokenType, vttSum);
    EXPECT_EQ(p.ColumnList[2].Name, "Pts");
    EXPECT_EQ(p.ColumnList[3].TokenType, vttAster);
    ASSERT_EQ(p.SourceList.size(), 2u);
    EXPECT_EQ(p.SourceList[0].Origin, "Log");
    EXPECT_EQ(p.SourceList[0].Alias, "t");
    EXPECT_EQ(p.SourceList[1].Alias, "Other");
    ASSERT_EQ(p.WhereList.size(), 1u);
    EXPECT_EQ(p.WhereList[0]->Alias, "t");

    // A join is refused by the return value, not by an exception. The counts also show that the
    // lists of the earlier statement are gone: two sources became one, and the WHERE condition was
    // dropped.
    EXPECT_FALSE(p.PrepareSQLText("SELECT a FROM T1 JOIN T2 ON x = y"));
    EXPECT_EQ(p.SourceList.size(), 1u);
    EXPECT_TRUE(p.WhereList.empty());
}

TEST(TableQuery, SelectErrors)
{
    // A GROUP BY field must be a plain column of the SELECT part. So b fails because it is not
    // selected, and a fails where it appears only inside SUM.
    struct Case {
        QByteArray text;
        QString error;
    } cases[] = {
        {"SELECT a FROM", "Fewer than 4 tokens in Select statement"},
        {"UPDATE a FROM b", "SELECT reserved word is not found"},
        {"SELECT WHERE a FROM b", "Invalid token WHERE in column part of SELECT statement"},
        {"SELECT a b FROM c", "After a , invalid token b is found"},
        {"SELECT a , b", "SELECT or FROM part of select statement is not found"},
        {"SELECT a FROM WHERE b = 1", "Invalid token WHERE in FROM part of SELECT statement"},
        {"SELECT a FROM t x y", "Invalid token y in FROM part of SELECT statement"},
        {"SELECT a FROM t GROUP BY", "Invalid GROUP BY clause in SELECT statement"},
        {"SELECT a FROM t WHERE a = 1 GROUP BY", "Invalid GROUP BY clause in SELECT statement"},
        {"SELECT a FROM t GROUP BY b", "Invalid field b in GROUP BY clause"},
        {"SELECT SUM(a) FROM t GROUP BY a", "Invalid field a in GROUP BY clause"},
        {"SELECT a FROM t GROUP BY a b", "Invalid GROUP BY clause in SELECT statement"},
        {"SELECT q.a FROM t", "Field q.a is not belong to any table in FROM part"},
        {"SELECT a FROM t WHERE a = z.b", "Field z.b is not belong to any table in FROM part"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectError(c.text), c.error) << c.text.constData();
}

TEST(TableQuery, Masks)
{
    // '*' and '%' stand for a run of characters, '?' and '_' for one, and the whole text must
    // match without regard to case. After a '*' a '?' may also match nothing, so "*?" accepts an
    // empty text that "?" alone refuses. For "*b?d" the first b in "abxbcd" leads nowhere, and the
    // matcher has to go back and try the second one.
    struct Case {
        const char* mask;
        const char* text;
        bool matches;
    } cases[] = {
        {"*", "", true},         {"*", "anything", true},  {"%", "x", true},          {"?", "", false},
        {"?", "a", true},        {"_", "ab", false},       {"%k%", "dk1xx", true},    {"%k%", "DK1XX", true},
        {"%k%", "dl1xx", false}, {"dl*", "DL1ABC", true},  {"dl*", "xdl1", false},    {"*abc", "ababc", true},
        {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false}, {"*?", "", true},       {"a?c", "abc", true},
        {"a?c", "ac", false},    {"ABC", "abc", true},     {"ab", "abc", false},      {"*b?d", "abxbcd", true},
        {"%ая%", "МАЯК", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TVolgaMask(QString::fromUtf8(c.mask)).Matches(QString::fromUtf8(c.text)), c.matches) << c.mask << " " << c.text;

    EXPECT_NO_THROW(TVolgaMask(QString(30, QLatin1Char('*'))));
    // Thirty wildcards are accepted, and the 31st is refused. With the leading a, that one is
    // character 32, the position the message gives.
    EXPECT_EQ(ErrorOf([] { TVolgaMask(QStringLiteral("a") + QString(31, QLatin1Char('%'))); }),
              QStringLiteral("'a%1' is an invalid mask at (32)").arg(QString(31, QLatin1Char('%'))));
}
