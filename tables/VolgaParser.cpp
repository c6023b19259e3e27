/*
 * Turns a SELECT statement or a filter expression into tokens, then into lists of columns, tables
 * and conditions, and matches texts against wildcard masks. ParseText fills TokenList;
 * PrepareFilterExpr and PrepareSQLText then walk that list by index. PrepareSQLText runs the whole
 * sequence itself, whereas PrepareFilterExpr needs ParseText called before it. Rejected syntax is
 * thrown as EVolgaError and leaves the lists as far as they were filled. The mask class stands
 * apart: its constructor compiles the pattern once, and Matches runs it on a text.
 */
#include "VolgaParser.h"
#include "VolgaTypes.h"
#include <cstring>

namespace Volga {

namespace {

// Compared with the upper-cased word, so entries must be in capitals. A word listed here can name
// a field or table only in quotes, since unquoted it never becomes an identifier token.
const char* const ReservedWords[] = {"SELECT", "FROM", "WHERE", "AS", "AND", "OR", "NOT", "NULL", "JOIN", "LEFT", "ON",
                                     "LIKE", "GROUP", "BY", "SUM", "MAX", "MIN", "AVG", "TRUE", "FALSE", "DISTINCT", "COUNT"};

// The number token always reads "." as its decimal separator, so a filter
// means the same on every machine.
constexpr char DecimalSeparator = '.';
constexpr int MaxRunWildcards = 30;

[[noreturn]] void Fail(const QString& text) { throw EVolgaError(text); }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '$'; }
bool IsSymbol(char c) { return c && std::strchr("()*+,-./<=>", c) != nullptr; }

// Stricter than IsWordChar: A$B is collected as one word and then refused here, so the error names
// the whole word.
bool IsValidIdent(const QByteArray& w)
{
    if (w.isEmpty() || !(IsLetter(w[0]) || w[0] == '_'))
        return false;
    for (char c : w)
        if (!(IsLetter(c) || IsDigit(c) || c == '_'))
            return false;
    return true;
}

QString Text(const QByteArray& b) { return QString::fromLatin1(b); }

}  // namespace

// ---------------------------------------------------------------- mask

TVolgaMask::TVolgaMask(const QString& maskValue)
{
    // Each entry holds one character to match and whether a run wildcard stood before it, so
    // adjacent wildcards collapse into one flag. "a%b" becomes A, then B with RunBefore, then an
    // end entry with a null Ch.
    bool run = false;
    int runs = 0;
    for (int i = 0; i < maskValue.size(); ++i) {
        const QChar c = maskValue[i];
        if (c == QLatin1Char('%') || c == QLatin1Char('*')) {
            if (++runs > MaxRunWildcards)
                Fail(QStringLiteral("'%1' is an invalid mask at (%2)").arg(maskValue).arg(i + 1));
            run = true;
        } else if (c == QLatin1Char('?') || c == QLatin1Char('_')) {
            if (!run)  // one character right after a run adds nothing
                FMask.push_back({false, true, QChar()});
        } else {
            FMask.push_back({run, false, c.toUpper()});
            run = false;
        }
    }
    // The end entry is always present. With run set it accepts whatever is left, otherwise it
    // demands that the text ends here. Matches relies on it to stop before the index leaves FMask.
    FMask.push_back({run, false, QChar()});
}

// Greedy search with a single point to go back to. Only the last run needs retrying: each earlier
// one took the leftmost fit, which leaves the most text for the rest. Both sides are upper-cased,
// so case is ignored.
bool TVolgaMask::Matches(const QString& text) const
{
    const int len = int(text.size());
    int ti = 0;
    int lastRun = -1, resumeAt = 0;
    size_t i = 0;
    for (;;) {
        const TEntry& e = FMask[i];
        if (e.RunBefore) {
            if (e.Ch.isNull())
                return true;  // a run at the end takes the rest
            int p = ti;
            while (p < len && text[p].toUpper() != e.Ch)
                ++p;
            if (p >= len)
                return false;
            // Remembers where to go on if the entries after this one fail. For "%ab" on "aab", A
            // is hit at 0 and B fails at 1; the search resumes at 1, hits A there and B at 2, and
            // the end entry finds ti equal to len.
            lastRun = int(i);
            resumeAt = p + 1;
            ti = p + 1;
            ++i;
            continue;
        }
        bool ok;
        if (e.Ch.isNull() && !e.Single) {
            if (ti == len)
                return true;
            ok = false;
        } else if (e.Single) {
            ok = ti < len;
        } else {
            ok = ti < len && text[ti].toUpper() == e.Ch;
        }
        if (ok) {
            ++ti;
            ++i;
            continue;
        }
        // Without a run there is nothing to shift, so the first mismatch decides. With one,
        // resumeAt grows at each retry, so the loop must end.
        if (lastRun < 0)
            return false;
        i = size_t(lastRun);
        ti = resumeAt;
    }
}

// ---------------------------------------------------------------- tokenizer

void TVolgaParser::Clear()
{
    TokenList.clear();
    SourceList.clear();
    ColumnList.clear();
    JoinList.clear();
    WhereList.clear();
    StartToken = 0;
}

void TVolgaParser::ParseText(const QByteArray& stxt)
{
    TokenList.clear();
    int from = 0, to = int(stxt.size());
    while (from < to && uint8_t(stxt[from]) <= 32)
        ++from;
    while (to > from && uint8_t(stxt[to - 1]) <= 32)
        --to;
    const QByteArray s = stxt.mid(from, to - from);
    const int n = int(s.size());
    // Counts only the brackets that become tokens. Those of an aggregate call are left out, and
    // inAggregate is set between them.
    int depth = 0;
    bool inAggregate = false;
    auto add = [&](const QByteArray& token, TVolgaTokenType type) { TokenList.push_back({token, type}); };
    int i = 0;
    while (i < n) {
        const char c = s[i];
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
            ++i;
            continue;
        }
        // Either quote character may open a text, and only the same one closes it. Doubled, it
        // stands for itself: 'it''s' yields it's. The token loses its quotes, so only vttQuoted
        // still tells it from a name.
        if (c == '"' || c == '\'') {
            QByteArray text;
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    Fail(QStringLiteral("Unmatched quote"));
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        text += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += s[j++];
            }
            add(text, vttQuoted);
            i = j + 1;
            continue;
        }
        // "-" is accepted inside a number, so 2024-01-15 stays one token, and so does 5-3, while 5
        // - 3 gives three. A leading minus is a token of its own, which PrepareFilterExpr joins to
        // the number.
        if (IsDigit(c)) {
            int j = i + 1;
            while (j < n && (IsDigit(s[j]) || s[j] == '-' || s[j] == DecimalSeparator))
                ++j;
            add(s.mid(i, j - i), vttNumber);
            i = j;
            continue;
        }
        if (IsSymbol(c)) {
            // Within an argument the point of alias.field passes and the closing bracket ends it;
            // a comma, an operator or another "(" throws.
            if (inAggregate && c != '.' && c != ')')
                Fail(QStringLiteral("Symbol %1 is not supported in aggregate function argument").arg(QLatin1Char(c)));
            const char next = i + 1 < n ? s[i + 1] : '\0';
            // The two-character operators are tried first, otherwise ">=" would come out as ">"
            // and "=", and "*=" as an asterisk and "=".
            if ((c == '>' && next == '=') || (c == '<' && (next == '=' || next == '>')) || (c == '*' && next == '=')) {
                add(s.mid(i, 2), vttCOper);
                i += 2;
                continue;
            }
            ++i;
            switch (c) {
            case '<':
            case '=':
            case '>': add(QByteArray(1, c), vttCOper); break;
            case '+':
            case '-':
            case '/': add(QByteArray(1, c), vttAOper); break;
            case '*': add("*", vttAster); break;
            case ',': add(",", vttComma); break;
            case '.': add(".", vttPoint); break;
            case '(':
                ++depth;
                add("(", vttLBracket);
                break;
            case ')':
                if (inAggregate) {  // ends the argument; no token
                    inAggregate = false;
                    break;
                }
                --depth;
                add(")", vttRBracket);
                break;
            }
            continue;
        }
        // A word.
        int j = i;
        while (j < n && IsWordChar(s[j]))
            ++j;
        if (j == i)
            Fail(QStringLiteral("Invalid symbol in parameter/identificator/reserved word"));
        const QByteArray word = s.mid(i, j - i);
        const QByteArray upper = word.toUpper();
        i = j;
        // Only a bracket that touches the word makes a call: SUM(x) is an aggregate, while in SUM
        // (x) the word becomes plain vttReserved. Other reserved words that touch a bracket, such
        // as AND(, throw.
        const bool call = i < n && s[i] == '(';
        bool reserved = false;
        for (const char* r : ReservedWords)
            if (upper == r) {
                reserved = true;
                break;
            }
        if (!reserved) {
            if (!IsValidIdent(word))
                Fail(QStringLiteral("Parameter %1 is not valid identifier").arg(Text(word)));
            add(word, vttIdent);
            continue;
        }
        TVolgaTokenType aggregate = vttUnknown;
        if (upper == "SUM")
            aggregate = vttSum;
        else if (upper == "MAX")
            aggregate = vttMax;
        else if (upper == "MIN")
            aggregate = vttMin;
        else if (upper == "AVG")
            aggregate = vttAvg;
        else if (upper == "COUNT")
            aggregate = vttCount;
        if (call) {
            if (aggregate == vttUnknown)
                Fail(QStringLiteral("Unsupported function %1 in query").arg(Text(upper)));
            add(upper, aggregate);
            ++i;  // the "(" belongs to the function
            inAggregate = true;
            continue;
        }
        // Stored in capitals whatever the case in the source, which lets IsWord and the parsers
        // compare with plain literals.
        if (upper == "OR" || upper == "AND" || upper == "NOT")
            add(upper, vttLOper);
        else if (upper == "NULL")
            add(upper, vttNull);
        else if (upper == "TRUE")
            add(upper, vttTrue);
        else if (upper == "FALSE")
            add(upper, vttFalse);
        else
            add(upper, vttReserved);
    }
    if (depth != 0)
        Fail(QStringLiteral("Unmatched parentheses"));
}

// An index outside the list gives false, so callers can look ahead with i + 1 without testing for
// the end.
bool TVolgaParser::Is(int i, TVolgaTokenType type) const
{
    return i >= 0 && i < int(TokenList.size()) && TokenList[size_t(i)].TokenType == type;
}

bool TVolgaParser::IsWord(int i, const char* word) const
{
    return i >= 0 && i < int(TokenList.size()) && TokenList[size_t(i)].TokenType == vttReserved && TokenList[size_t(i)].Token == word;
}

// ---------------------------------------------------------------- filter

int TVolgaParser::PrepareFilterExpr(TVolgaCFieldList& filtFields, int start)
{
    // Reads conditions joined by AND and appends each finished one to filtFields. The result is
    // the index of BY when GROUP BY follows, or 0 when the tokens run out; 0 cannot be a real
    // position, as GROUP precedes BY. If they run out inside a condition, that condition is
    // dropped without an error. OR, NOT and brackets throw.
    const int n = int(TokenList.size());
    auto bad = [] { Fail(QStringLiteral("Error in comparison expression")); };
    int i = start;
    while (i < n) {
        auto cond = std::make_unique<TVolgaCField>();
        // Left side: [alias "."] field.
        if (!Is(i, vttIdent) && !Is(i, vttQuoted))
            bad();
        if (Is(i + 1, vttPoint)) {
            cond->Alias = TokenList[size_t(i)].Token;
            i += 2;
            if (i >= n)
                return 0;
            if (!Is(i, vttIdent) && !Is(i, vttQuoted))
                bad();
        }
        cond->Name = TokenList[size_t(i)].Token;
        cond->TokenType = TokenList[size_t(i)].TokenType;
        if (++i >= n)
            return 0;
        // Operator.
        const TVolgaToken& op = TokenList[size_t(i)];
        if (op.TokenType == vttCOper) {
            static const struct { const char* text; TVolgaClause clause; } ops[] = {
                {"=", vcEqual}, {">", vcGreat}, {"<", vcLess}, {">=", vcGreatEqual},
                {"<=", vcLessEqual}, {"<>", vcNotEqual}, {"*=", vcLeftEqual}};
            for (const auto& o : ops)
                if (op.Token == o.text)
                    cond->Clause = o.clause;
        } else if (IsWord(i, "LIKE")) {
            cond->Clause = vcLike;
        } else {
            bad();
        }
        if (++i >= n)
            return 0;
        // Right side.
        const TVolgaToken& r = TokenList[size_t(i)];
        // An unquoted name on the right is a field and a quoted one a text constant, whereas on
        // the left both name a field. So a = b compares two fields, and a = 'b' a field with a
        // text.
        switch (r.TokenType) {
        case vttIdent:
            if (Is(i + 1, vttPoint)) {
                cond->Alias2 = r.Token;
                i += 2;
                if (i >= n)
                    return 0;
                if (!Is(i, vttIdent))
                    bad();
            }
            cond->Name2 = TokenList[size_t(i)].Token;
            cond->TokenType2 = vttIdent;
            break;
        case vttQuoted:
        case vttNumber:
        case vttNull:
        case vttTrue:
        case vttFalse:
            cond->Name2 = r.Token;
            cond->TokenType2 = r.TokenType;
            break;
        // The tokenizer splits -5 into "-" and 5; they are put back together here as the number
        // "-5".
        case vttAOper:
            if (r.Token != "-")
                bad();
            if (i + 1 >= n)
                return 0;
            if (!Is(i + 1, vttNumber))
                bad();
            ++i;
            cond->Name2 = "-" + TokenList[size_t(i)].Token;
            cond->TokenType2 = vttNumber;
            break;
        default: bad();
        }
        ++i;
        filtFields.push_back(std::move(cond));
        if (i >= n)
            return 0;
        if (Is(i, vttLOper) && TokenList[size_t(i)].Token == "AND") {
            ++i;
            continue;
        }
        // For "a = 1 GROUP BY b" read from 0, GROUP is token 3 and 4 is returned; PrepareSQLText
        // goes on from there.
        if (IsWord(i, "GROUP") && IsWord(i + 1, "BY"))
            return i + 1;
        bad();
    }
    return 0;
}

// ---------------------------------------------------------------- SELECT

bool TVolgaParser::PrepareSQLText(const QByteArray& text)
{
    // ParseText resets only the tokens, so without Clear this statement would be appended to the
    // lists of the previous one.
    Clear();
    ParseText(text);
    const int n = int(TokenList.size());
    auto tok = [&](int i) -> const TVolgaToken& { return TokenList[size_t(i)]; };
    auto notFound = [] { Fail(QStringLiteral("SELECT or FROM part of select statement is not found")); };
    auto badGroup = [] { Fail(QStringLiteral("Invalid GROUP BY clause in SELECT statement")); };
    if (n < 4)
        Fail(QStringLiteral("Fewer than 4 tokens in Select statement"));
    if (!IsWord(0, "SELECT"))
        Fail(QStringLiteral("SELECT reserved word is not found"));
    int i = 1;
    const bool distinct = IsWord(1, "DISTINCT");
    if (distinct)
        ++i;
    StartToken = i;

    // Columns up to FROM.
    for (;;) {
        if (i >= n)
            notFound();
        if (IsWord(i, "FROM"))
            break;
        // Opening brackets and NULL before a column are passed over and leave no entry in
        // ColumnList.
        if (Is(i, vttLBracket) || Is(i, vttNull)) {
            ++i;
            continue;
        }
        TVolgaQColumn col;
        const TVolgaTokenType kind = tok(i).TokenType;
        // SELECT SUM(t.x) AS total FROM tab t gives one column: TokenType vttSum, Alias t, Name x,
        // AsName total. Without a call the column takes the type of its own token, and without AS
        // its AsName equals Name.
        if (kind == vttSum || kind == vttMax || kind == vttMin || kind == vttAvg || kind == vttCount) {
            col.TokenType = kind;
            if (++i >= n)
                notFound();
        } else if (kind != vttIdent && kind != vttQuoted && kind != vttNumber && kind != vttAster) {
            Fail(QStringLiteral("Invalid token %1 in column part of SELECT statement").arg(Text(tok(i).Token)));
        }
        if (Is(i, vttIdent) && Is(i + 1, vttPoint)) {
            col.Alias = tok(i).Token;
            i += 2;
            if (i >= n)
                notFound();
        }
        const TVolgaToken& item = tok(i);
        if (item.TokenType != vttIdent && item.TokenType != vttQuoted && item.TokenType != vttNumber && item.TokenType != vttAster)
            Fail(QStringLiteral("Invalid token %1 in column part of SELECT statement").arg(Text(item.Token)));
        col.Name = item.Token;
        col.AsName = item.Token;
        if (col.TokenType == vttUnknown)
            col.TokenType = item.TokenType;
        if (++i >= n)
            notFound();
        if (IsWord(i, "AS")) {
            if (++i >= n)
                notFound();
            col.AsName = tok(i).Token;
            if (++i >= n)
                notFound();
        }
        ColumnList.push_back(col);
        if (Is(i, vttComma)) {
            ++i;
            continue;
        }
        if (IsWord(i, "FROM"))
            break;
        Fail(QStringLiteral("After %1 , invalid token %2 is found").arg(Text(item.Token), Text(tok(i).Token)));
    }

    // Tables after FROM.
    ++i;
    bool joined = false;
    while (i < n) {
        if (!Is(i, vttIdent) && !Is(i, vttQuoted))
            Fail(QStringLiteral("Invalid token %1 in FROM part of SELECT statement").arg(Text(tok(i).Token)));
        // The table name serves as alias until an identifier after it replaces it. With "FROM
        // orders o" alone, o.id is accepted and orders.id is refused by the check below.
        TVolgaQSource src{tok(i).Token, tok(i).Token};
        ++i;
        if (Is(i, vttIdent))
            src.Alias = tok(i++).Token;
        SourceList.push_back(src);
        if (i >= n)
            break;
        if (Is(i, vttComma)) {
            ++i;
            continue;
        }
        if (IsWord(i, "WHERE") || IsWord(i, "GROUP"))
            break;
        if (IsWord(i, "JOIN")) {  // joins are not read: the statement ends here
            joined = true;
            break;
        }
        Fail(QStringLiteral("Invalid token %1 in FROM part of SELECT statement").arg(Text(tok(i).Token)));
    }
    // Catches what the loops let through: "SELECT FROM a, b" has tokens enough but no column, and
    // "SELECT a, b FROM" has no table.
    if (SourceList.empty() || ColumnList.empty())
        notFound();

    int groupBy = 0;  // index of BY
    if (!joined && IsWord(i, "WHERE")) {
        groupBy = PrepareFilterExpr(WhereList, i + 1);
    } else if (!joined && IsWord(i, "GROUP")) {
        if (!IsWord(i + 1, "BY"))
            badGroup();
        groupBy = i + 1;
    }

    // Aliases: the first table's by default; every alias must name a table.
    const QByteArray first = SourceList.front().Alias;
    // Fills an empty alias in place, otherwise requires a table alias that matches it, ignoring
    // case. It must run before GROUP BY is read, because that part compares with the completed
    // column aliases.
    auto check = [&](QByteArray& alias, const QByteArray& name) {
        if (alias.isEmpty()) {
            alias = first;
            return;
        }
        for (const TVolgaQSource& s : SourceList)
            if (QString::fromLatin1(s.Alias).compare(QString::fromLatin1(alias), Qt::CaseInsensitive) == 0)
                return;
        Fail(QStringLiteral("Field %1.%2 is not belong to any table in FROM part").arg(Text(alias), Text(name)));
    };
    for (TVolgaQColumn& c : ColumnList)
        check(c.Alias, c.Name);
    for (auto& w : WhereList) {
        check(w->Alias, w->Name);
        // A constant on the right belongs to no table, so its empty alias is left alone.
        if (w->TokenType2 == vttIdent)
            check(w->Alias2, w->Name2);
    }

    if (groupBy > 0) {
        i = groupBy + 1;
        if (i >= n)
            badGroup();
        // Each name turns the first matching column that is not an aggregate into vttGroup. It is
        // compared with Name, case included, and not with AsName. Without an alias the table does
        // not matter: with t.a, u.a selected, GROUP BY a marks t.a. A name given twice finds the
        // same column again and passes.
        while (i < n) {
            QByteArray alias;
            if (Is(i, vttIdent) && Is(i + 1, vttPoint)) {
                alias = tok(i).Token;
                i += 2;
            }
            if (!Is(i, vttIdent) && !Is(i, vttQuoted))
                badGroup();
            const QByteArray name = tok(i).Token;
            bool found = false;
            for (TVolgaQColumn& c : ColumnList) {
                const bool aggregate = c.TokenType == vttSum || c.TokenType == vttMax || c.TokenType == vttMin
                                       || c.TokenType == vttAvg || c.TokenType == vttCount;
                if (!aggregate && c.Name == name
                    && (alias.isEmpty() || QString::fromLatin1(alias).compare(QString::fromLatin1(c.Alias), Qt::CaseInsensitive) == 0)) {
                    c.TokenType = vttGroup;
                    found = true;
                    break;
                }
            }
            if (!found)
                Fail(QStringLiteral("Invalid field %1 in GROUP BY clause").arg(Text(alias.isEmpty() ? name : alias + "." + name)));
            ++i;
            if (i >= n)
                break;
            // Nothing may follow the list: a token other than a comma, or a comma at the very end,
            // throws.
            if (!Is(i, vttComma) || i + 1 >= n)
                badGroup();
            ++i;
        }
    }
    return distinct;
}

}  // namespace Volga
