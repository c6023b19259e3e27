/*
 * Turns Jet SQL text into the SQL that SQLite runs, and supplies as SQL functions the Jet
 * functions that such text calls. TranslateJetSQL cuts the text into tokens; TTranslator walks
 * them once, copies or rewrites them into an output list and joins that list at the end. What a
 * word means depends on state carried along the walk: parenthesis depth, the open SELECTs and
 * whether a column definition is due. The Fn routines run inside SQLite and treat dates as day
 * numbers. RegisterJetFunctions must have run on a connection before it executes text naming them,
 * such as jet_left. Constructs the translator refuses raise EZrException.
 */
#include "Utils_JetSql.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/ZrException.h"
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>
#include <vector>

namespace {

// Word is a bare word, which may be a keyword or a name; Ident is a bracketed name and is
// therefore not taken for a keyword. Spaces are tokens too, so text that needs no change comes out
// with its spacing kept.
enum class TK { Space, Word, Number, String, Ident, Param, Punct };

// Text and Raw differ for quoted things: [My Log] has Raw My Log and Text "My Log" in double
// quotes. Code that builds a new name from a token must start from Raw, or the quotes end up
// inside the name.
struct Tok {
    TK Kind;
    QString Text;  // as written to SQLite
    QString Raw;   // the name of a word or bracketed name, the value of a string
};

// The @ counts as a word character so that @@IDENTITY arrives as a single word, which Word() then
// recognises.
bool IsWordStart(QChar c) { return c.isLetter() || c == u'_' || c == u'@'; }
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'$'; }

// Cuts the whole statement into tokens before any translation, so the translator can look ahead
// freely. Text literals, bracketed names and #dates# are already converted to SQLite's form here;
// an unterminated one throws.
std::vector<Tok> Tokenize(const QString& s)
{
    std::vector<Tok> out;
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        const int start = i;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            out.push_back({TK::Space, s.mid(start, i - start), {}});
        } else if (c == u'\'' || c == u'"') {
            // Jet takes both quotes as text delimiters, a doubled quote as one.
            QString value;
            ++i;
            for (;;) {
                if (i >= n)
                    throw EZrException(QStringLiteral("Unterminated text literal in SQL: ") + s);
                // A delimiter followed by itself is one character of the text; a single one ends
                // it. 'O''Brien' gives the value O'Brien, and the other kind of quote inside a
                // literal is an ordinary character.
                if (s[i] == c) {
                    if (i + 1 < n && s[i + 1] == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            // The literal is written again in single quotes whichever delimiter it had, because
            // SQLite reads double quotes as an identifier first. The bare value stays in Raw for
            // LIKE patterns and for IN 'file'.
            out.push_back({TK::String, QuotedSQLText(value), value});
        } else if (c == u'[') {
            const int close = s.indexOf(u']', i + 1);
            if (close < 0)
                throw EZrException(QStringLiteral("Unterminated [name] in SQL: ") + s);
            const QString name = s.mid(i + 1, close - i - 1);
            i = close + 1;
            // QuoteJetName throws for a name that Jet does not allow, so an invalid bracketed name
            // ends the translation here.
            out.push_back({TK::Ident, QuoteJetName(name), name});
        } else if (c == u'#') {
            const int close = s.indexOf(u'#', i + 1);
            double value = 0;
            if (close < 0 || !ParseJetDateLiteral(s.mid(i + 1, close - i - 1), value))
                throw EZrException(QStringLiteral("Bad #date# literal in SQL: ") + s);
            i = close + 1;
            // A date literal becomes a plain number, the form in which dates are stored. Seventeen
            // significant digits are enough to give back the same double, so a comparison with a
            // stored value is exact.
            out.push_back({TK::Number, QString::number(value, 'g', 17), {}});
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            while (i < n && (s[i].isDigit() || s[i] == u'.'))
                ++i;
            // The exponent is taken only when a digit follows the e and its optional sign.
            // Otherwise the number ends before the e, which then starts a word of its own.
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                int j = i + 1;
                if (j < n && (s[j] == u'+' || s[j] == u'-'))
                    ++j;
                if (j < n && s[j].isDigit()) {
                    i = j;
                    while (i < n && s[i].isDigit())
                        ++i;
                }
            }
            out.push_back({TK::Number, s.mid(start, i - start), {}});
        } else if (IsWordStart(c)) {
            while (i < n && IsWordChar(s[i]))
                ++i;
            const QString w = s.mid(start, i - start);
            out.push_back({TK::Word, w, w});
        } else if (c == u':' && i + 1 < n && IsWordStart(s[i + 1])) {
            // The colon stays in the token's text, so the parameter reaches SQLite as it was
            // written. A colon without a word after it falls through to punctuation.
            ++i;
            while (i < n && IsWordChar(s[i]))
                ++i;
            out.push_back({TK::Param, s.mid(start, i - start), {}});
        } else if (c == u'?') {
            ++i;
            out.push_back({TK::Param, QStringLiteral("?"), {}});
        } else {
            // These operators must stay in one token: cut apart, they could not be told from two
            // single characters. Whatever is not listed comes out one character at a time.
            static const char* const two[] = {"<>", "<=", ">=", "!=", "||", "=="};
            QString p(c);
            if (i + 1 < n)
                for (const char* t : two)
                    if (s[i] == QLatin1Char(t[0]) && s[i + 1] == QLatin1Char(t[1]))
                        p = QString::fromLatin1(t, 2);
            i += p.size();
            out.push_back({TK::Punct, p, {}});
        }
    }
    return out;
}

// Takes a null token and answers false, so the result of a look-ahead past the end can be passed
// straight in. A bracketed name does not match, which keeps a field called [Select] from acting as
// a keyword.
bool IsWord(const Tok* t, const char* upper)
{
    return t && t->Kind == TK::Word && t->Text.compare(QLatin1String(upper), Qt::CaseInsensitive) == 0;
}
bool IsPunct(const Tok* t, const char* p) { return t && t->Kind == TK::Punct && t->Text == QLatin1String(p); }
bool IsName(const Tok* t) { return t && (t->Kind == TK::Word || t->Kind == TK::Ident); }

// Whether a token can end an operand (so that a following Mod is the operator).
bool IsOperandEnd(const Tok* t)
{
    if (!t)
        return false;
    if (t->Kind == TK::Number || t->Kind == TK::Ident || t->Kind == TK::String || t->Kind == TK::Param || IsPunct(t, ")"))
        return true;
    // After one of these keywords an operand is still to come, so a following Mod is a name: in
    // "SELECT Mod FROM t" it is a field, in "a Mod 2" the operator.
    static const char* const keywords[] = {"SELECT", "WHERE", "AND", "OR", "NOT", "ON", "BY", "SET", "FROM", "DISTINCT",
                                           "AS", "WHEN", "THEN", "ELSE", "CASE", "IN", "LIKE", "IS", "BETWEEN", "HAVING"};
    return t->Kind == TK::Word && std::none_of(std::begin(keywords), std::end(keywords), [&](const char* k) { return IsWord(t, k); });
}

QString LikePattern(const QString& jet)
{
    // Jet's * ? # become SQLite's % and _; ANSI % and _ stay wildcards; a
    // one-character class [*], [?] or [#] is that character itself.
    QString out;
    // For example "[#]5?" gives "#5_": the class yields its own character and i jumps to the
    // closing bracket, the 5 is copied and the question mark becomes an underscore.
    for (int i = 0; i < jet.size(); ++i) {
        const QChar c = jet[i];
        if (c == u'[' && i + 2 < jet.size() && jet[i + 2] == u']' &&
            (jet[i + 1] == u'*' || jet[i + 1] == u'?' || jet[i + 1] == u'#')) {
            out += jet[i + 1];
            i += 2;
        } else if (c == u'*')
            out += u'%';
        else if (c == u'?' || c == u'#')
            out += u'_';
        else
            out += c;
    }
    return out;
}

// Walks the tokens of one statement and builds the translated text. Step handles the token at FPos
// and leaves FPos on the last token it consumed, since the loop in Run moves on by one. FSql and
// FAttach are references, so an object must not outlive the arguments it was made with.
class TTranslator {
public:
    TTranslator(const QString& sql, const TJetAttachResolver& attach) : FSql(sql), FAttach(attach), FToks(Tokenize(sql)) {}

    QString Run()
    {
        for (FPos = 0; FPos < int(FToks.size()); ++FPos)
            Step();
        // A statement without a closing semicolon still has its outer SELECT open here, and the
        // row limit of that SELECT has yet to be written.
        CloseSelects(-1);
        QString result;
        for (const Tok& t : FOut)
            result += t.Text;
        return result;
    }

private:
    // An open SELECT: the parenthesis depth it stands at and the number of its TOP, empty when it
    // has none. Jet puts the count at the front and SQLite at the end, so it waits here until the
    // SELECT is over.
    struct TSelect {
        int Depth;
        QString Limit;
    };

    const QString& FSql;
    const TJetAttachResolver& FAttach;
    // Not changed once the constructor has filled it. Pointers from Peek stay valid for that
    // reason, and IndexOf can turn them back into positions.
    std::vector<Tok> FToks;
    std::vector<Tok> FOut;
    std::vector<TSelect> FSelects;
    int FPos = 0;
    int FDepth = 0;
    // Set by CREATE TABLE and cleared by the next opening parenthesis, which is the one that
    // starts the column list.
    bool FPendingCreateTable = false;
    int FColumnDepth = -1;   // paren depth of the column list being defined
    // True at the start of the column list and after each comma at its depth: the next name there
    // begins a column definition.
    bool FExpectColumn = false;

    // Gives null when the tokens run out. Callers chain their look-aheads, so each result has to
    // be tested before IndexOf is used on it.
    const Tok* Peek(int from, int skip = 0) const  // the skip-th significant token at or after `from`
    {
        for (int i = from; i < int(FToks.size()); ++i) {
            if (FToks[i].Kind == TK::Space)
                continue;
            if (skip-- == 0)
                return &FToks[i];
        }
        return nullptr;
    }
    int IndexOf(const Tok* t) const { return int(t - FToks.data()); }
    void Emit(const QString& text, TK kind = TK::Punct) { FOut.push_back({kind, text, {}}); }
    // The last output token that is not a space. The pointer goes stale as soon as something is
    // added to FOut, so use it at once.
    Tok* LastOut()
    {
        for (auto it = FOut.rbegin(); it != FOut.rend(); ++it)
            if (it->Kind != TK::Space)
                return &*it;
        return nullptr;
    }
    [[noreturn]] void Fail(const QString& what) const
    {
        throw EZrException(what + QStringLiteral(" in SQL: ") + FSql);
    }

    void CloseSelects(int depth)  // ends the SELECTs at this depth (all for -1)
    {
        // Inner SELECTs lie on top of the stack, so they are closed before the ones around them.
        // LIMIT is written at the moment of closing because SQLite wants it after WHERE and ORDER
        // BY.
        while (!FSelects.empty() && (depth < 0 || FSelects.back().Depth >= depth)) {
            if (!FSelects.back().Limit.isEmpty())
                Emit(QStringLiteral(" LIMIT ") + FSelects.back().Limit);
            FSelects.pop_back();
        }
    }

    // Column definition: name, Jet type with optional size, COUNTER's own
    // PRIMARY KEY. Leaves FPos on the last token it consumed.
    void ColumnDefinition()
    {
        // For example Name TEXT(20) becomes "Name" VARCHAR(20) COLLATE NOCASE, and ID COUNTER
        // PRIMARY KEY becomes "ID" INTEGER PRIMARY KEY AUTOINCREMENT. What follows the type, such
        // as NOT NULL, is left to the normal walk.
        const Tok& name = FToks[FPos];
        FOut.push_back({TK::Ident, QuoteJetName(name.Raw), {}});
        const Tok* type = Peek(FPos + 1);
        // Without a type word only the name is consumed. FPos still stands on it, so the walk goes
        // on with the token after it.
        if (!type || type->Kind != TK::Word)
            return;
        int last = IndexOf(type);
        int size = 0;
        bool hasSize = false;
        const Tok* open = Peek(last + 1);
        if (IsPunct(open, "(")) {
            const Tok* num = Peek(IndexOf(open) + 1);
            const Tok* close = num ? Peek(IndexOf(num) + 1) : nullptr;
            if (num && num->Kind == TK::Number && IsPunct(close, ")")) {
                size = num->Text.toInt();
                hasSize = true;
                last = IndexOf(close);
            } else if (num && num->Kind == TK::Number && IsPunct(close, ",")) {
                // A pair in parentheses is consumed but not passed on: DECIMAL(10,2) comes out as
                // DECIMAL.
                const Tok* num2 = Peek(IndexOf(close) + 1);
                const Tok* close2 = num2 ? Peek(IndexOf(num2) + 1) : nullptr;
                if (IsPunct(close2, ")"))
                    last = IndexOf(close2);  // precision and scale, or a counter's seed and step
            }
        }
        const QString upper = type->Text.toUpper();
        QString mapped;
        if (upper == u"COUNTER" || upper == u"AUTOINCREMENT" || upper == u"AUTONUMBER" || upper == u"IDENTITY") {
            // SQLite accepts AUTOINCREMENT only on a column declared INTEGER PRIMARY KEY, so a
            // counter always becomes the table's key. A PRIMARY KEY written behind it is swallowed
            // below, as a second one would be a syntax error or a second key.
            mapped = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
            const Tok* p = Peek(last + 1);
            const Tok* k = p ? Peek(IndexOf(p) + 1) : nullptr;
            if (IsWord(p, "PRIMARY") && IsWord(k, "KEY"))
                last = IndexOf(k);
        } else {
            mapped = JetTypeToSQLite(type->Text, size, hasSize);
            if (mapped.isEmpty())
                return;  // not a type name: leave the rest as written
        }
        // Jet's WITH COMPRESSION has no counterpart in SQLite and is dropped. Leaving it in would
        // make the statement fail.
        const Tok* with = Peek(last + 1);
        const Tok* comp = with ? Peek(IndexOf(with) + 1) : nullptr;
        if (IsWord(with, "WITH") && (IsWord(comp, "COMPRESSION") || IsWord(comp, "COMP")))
            last = IndexOf(comp);
        Emit(QStringLiteral(" ") + mapped);
        FPos = last;
    }

    // CREATE [UNIQUE] INDEX name ON table (columns) [WITH PRIMARY|DISALLOW NULL|IGNORE NULL].
    // Jet names indexes per table, SQLite per file: the index becomes
    // "table.name".
    void CreateIndex(const Tok* unique, const Tok* index)
    {
        // Each look-ahead is made only when the one before found a token. A missing part therefore
        // shows up as null in the check below and gives the error message.
        const Tok* name = Peek(IndexOf(index) + 1);
        const Tok* on = name ? Peek(IndexOf(name) + 1) : nullptr;
        const Tok* table = on ? Peek(IndexOf(on) + 1) : nullptr;
        const Tok* open = table ? Peek(IndexOf(table) + 1) : nullptr;
        if (!IsName(name) || !IsWord(on, "ON") || !IsName(table) || !IsPunct(open, "("))
            Fail(QStringLiteral("Bad CREATE INDEX"));
        int i = IndexOf(open) + 1;
        int depth = 1;
        QString columns = QStringLiteral("(");
        for (; i < int(FToks.size()) && depth > 0; ++i) {
            const Tok& t = FToks[i];
            if (IsPunct(&t, "("))
                ++depth;
            if (IsPunct(&t, ")"))
                --depth;
            // Bare column names get quoted, so one that is a keyword in SQLite still works. ASC
            // and DESC must stay bare to keep their meaning, and bracketed names already carry
            // their quotes.
            columns += (t.Kind == TK::Word && !IsWord(&t, "ASC") && !IsWord(&t, "DESC")) ? QuoteJetName(t.Raw) : t.Text;
        }
        if (depth > 0)
            Fail(QStringLiteral("Bad CREATE INDEX"));
        bool primary = false;
        // The loop above stops one past the closing parenthesis, so i - 1 is that parenthesis and
        // the options are looked for behind it.
        int last = i - 1;
        for (;;) {
            const Tok* w = Peek(last + 1);
            const Tok* a = w ? Peek(IndexOf(w) + 1) : nullptr;
            if (!IsWord(w, "WITH") || !a)
                break;
            if (IsWord(a, "PRIMARY")) {
                // SQLite cannot add a primary key to a table that exists, so WITH PRIMARY is
                // expressed as a unique index.
                primary = true;
                last = IndexOf(a);
            } else if (IsWord(a, "DISALLOW") || IsWord(a, "IGNORE")) {
                const Tok* nul = Peek(IndexOf(a) + 1);
                // DISALLOW NULL and IGNORE NULL are consumed and leave no trace in the statement
                // written. Left in, SQLite would reject them.
                last = IsWord(nul, "NULL") ? IndexOf(nul) : IndexOf(a);
            } else
                break;
        }
        // The joined name goes through QuoteSQLIdentifier and not QuoteJetName, because the latter
        // refuses a dot. An index PK on the table Log becomes "Log.PK"; the same spelling is
        // needed to drop it.
        Emit(QStringLiteral("CREATE ") + ((unique || primary) ? QStringLiteral("UNIQUE ") : QString()) + QStringLiteral("INDEX ") +
             QuoteSQLIdentifier(table->Raw + u'.' + name->Raw) + QStringLiteral(" ON ") + QuoteJetName(table->Raw) + u' ' + columns);
        FPos = last;
    }

    // Handles one token, or several when a construct is rewritten as a whole. Tokens with no
    // special meaning are copied as they are.
    void Step()
    {
        const Tok& t = FToks[FPos];
        switch (t.Kind) {
        case TK::Space:
        case TK::Number:
        case TK::Param:
        case TK::Ident:
            // A bracketed name starts a column here; a bare one is handled in Word(), which first
            // has to rule out table constraints.
            if (FExpectColumn && FDepth == FColumnDepth && t.Kind == TK::Ident) {
                FExpectColumn = false;
                ColumnDefinition();
                return;
            }
            FOut.push_back(t);
            return;
        case TK::String:
            FOut.push_back(t);
            return;
        case TK::Punct:
            Punct(t);
            return;
        case TK::Word:
            Word(t);
            return;
        }
    }

    void Punct(const Tok& t)
    {
        if (t.Text == u"(") {
            ++FDepth;
            // Only the first parenthesis after CREATE TABLE opens the column list. Its depth is
            // remembered, so deeper commas, such as those in a CHECK expression, do not count as
            // column separators.
            if (FPendingCreateTable) {
                FPendingCreateTable = false;
                FColumnDepth = FDepth;
                FExpectColumn = true;
            }
        } else if (t.Text == u")") {
            // This has to happen before the parenthesis is written and the depth reduced, so that
            // the limit stays inside: (SELECT TOP 1 a FROM t) becomes (SELECT a FROM t LIMIT 1). A
            // function's parenthesis closes nothing, as its SELECT lies at a smaller depth.
            CloseSelects(FDepth);
            if (FDepth == FColumnDepth) {
                FColumnDepth = -1;
                FExpectColumn = false;
            }
            --FDepth;
        } else if (t.Text == u",") {
            if (FDepth == FColumnDepth)
                FExpectColumn = true;
        } else if (t.Text == u";") {
            // Any pending LIMIT must come before the semicolon.
            CloseSelects(-1);
        } else if (t.Text == u"&") {
            // Jet joins texts with &, which in SQLite is the bitwise AND.
            Emit(QStringLiteral("||"));
            return;
        }
        FOut.push_back(t);
    }

    // Decides by the neighbouring tokens whether a word is a keyword, a function or a plain name.
    // Branches that write their own output return; the others fall to the end, where the word is
    // copied.
    void Word(const Tok& t)
    {
        const QString u = t.Text.toUpper();
        const Tok* next = Peek(FPos + 1);
        const Tok* prev = nullptr;
        for (int i = FPos - 1; i >= 0; --i)
            if (FToks[i].Kind != TK::Space) {
                prev = &FToks[i];
                break;
            }
        // A word after a dot is a field of a table, so t.Date or t.Left must not be taken for the
        // function.
        const bool qualified = IsPunct(prev, ".");

        if (FExpectColumn && FDepth == FColumnDepth) {
            FExpectColumn = false;
            // These words begin a table constraint and not a column, so they go on as ordinary
            // words. A column with such a name has to be written in brackets.
            if (u != u"CONSTRAINT" && u != u"PRIMARY" && u != u"UNIQUE" && u != u"FOREIGN" && u != u"CHECK") {
                ColumnDefinition();
                return;
            }
        }
        if (u == u"SELECT") {
            FOut.push_back(t);
            // Every SELECT is recorded, with or without TOP. "SELECT TOP 5 a FROM t ORDER BY a"
            // has its limit 5 noted here, and the end of the walk adds it: "SELECT a FROM t ORDER
            // BY a LIMIT 5".
            FSelects.push_back({FDepth, {}});
            int i = FPos;
            const Tok* w = next;
            if (IsWord(w, "DISTINCT") || IsWord(w, "DISTINCTROW") || IsWord(w, "ALL")) {
                // The spaces in front of the word are copied by hand because the walk continues
                // behind it. DISTINCTROW is written as DISTINCT, which SQLite knows.
                for (int k = FPos + 1; k <= IndexOf(w); ++k)
                    if (FToks[k].Kind == TK::Space)
                        FOut.push_back(FToks[k]);
                Emit(IsWord(w, "ALL") ? QStringLiteral("ALL") : QStringLiteral("DISTINCT"), TK::Word);
                i = IndexOf(w);
                w = Peek(i + 1);
            }
            if (IsWord(w, "TOP")) {
                const Tok* num = Peek(IndexOf(w) + 1);
                if (!num || num->Kind != TK::Number)
                    Fail(QStringLiteral("TOP without a number"));
                if (IsWord(Peek(IndexOf(num) + 1), "PERCENT"))
                    Fail(QStringLiteral("TOP n PERCENT is not supported"));
                FSelects.back().Limit = num->Text;
                i = IndexOf(num);
            }
            // Continues behind TOP and its number, so neither reaches the output.
            FPos = i;
            return;
        }
        if (u == u"UNION") {
            // SQLite allows one LIMIT at the end of a whole compound select, so a limit for an
            // earlier part cannot be written in this form.
            if (!FSelects.empty() && FSelects.back().Depth == FDepth && !FSelects.back().Limit.isEmpty())
                Fail(QStringLiteral("TOP before UNION is not supported"));
            // The finished SELECT is taken off here, and the one after UNION gets an entry of its
            // own at the same depth.
            while (!FSelects.empty() && FSelects.back().Depth >= FDepth)
                FSelects.pop_back();
        } else if ((u == u"TRUE" || u == u"FALSE") && !qualified && !IsPunct(next, ".") && !IsPunct(next, "(")) {
            // Jet's True is -1, and Booleans are stored so.
            Emit(u == u"TRUE" ? QStringLiteral("-1") : QStringLiteral("0"), TK::Number);
            return;
        } else if (u == u"@@IDENTITY") {
            // SQLite's function gives the rowid of the last insert on the same connection. A
            // counter column is an INTEGER PRIMARY KEY and so is that rowid.
            Emit(QStringLiteral("last_insert_rowid()"));
            return;
        } else if (u == u"DELETE") {
            // SQLite's DELETE takes no field list. The star, or the name with its star, is skipped
            // by moving FPos onto it: "DELETE * FROM t" becomes "DELETE FROM t".
            FOut.push_back(t);
            // DELETE * FROM t and DELETE t.* FROM t
            if (IsPunct(next, "*")) {
                FPos = IndexOf(next);
            } else if (IsName(next) && IsPunct(Peek(IndexOf(next) + 1), ".") && IsPunct(Peek(IndexOf(next) + 2), "*") &&
                       IsWord(Peek(IndexOf(next) + 3), "FROM")) {
                FPos = IndexOf(Peek(IndexOf(next) + 2));
            }
            return;
        } else if (u == u"LIKE") {
            FOut.push_back(t);
            // Only a literal pattern is converted. One that comes from a parameter or an
            // expression is copied as written, with whatever wildcards it holds.
            if (next && next->Kind == TK::String) {
                for (int k = FPos + 1; k < IndexOf(next); ++k)
                    FOut.push_back(FToks[k]);
                FOut.push_back({TK::String, QuotedSQLText(LikePattern(next->Raw)), {}});
                FPos = IndexOf(next);
            }
            return;
        } else if ((u == u"LEFT" || u == u"RIGHT") && IsPunct(next, "(") && !qualified) {
            // The parenthesis tells the function from the join: LEFT JOIN has none behind the word
            // and is copied. The new names are those in the table of jetFunctions.
            Emit(u == u"LEFT" ? QStringLiteral("jet_left") : QStringLiteral("jet_right"), TK::Word);
            return;
        } else if ((u == u"DATE" || u == u"NOW" || u == u"TIME") && IsPunct(next, "(") && IsPunct(Peek(IndexOf(next) + 1), ")") &&
                   !qualified) {
            // SQLite's own date() and time() return text, while the stored values are day numbers,
            // hence functions of our own. Only calls with empty parentheses are changed.
            Emit(QStringLiteral("jet_") + u.toLower() + QStringLiteral("()"), TK::Word);
            // Both parentheses are skipped together, so Punct sees neither and the depth stays
            // balanced.
            FPos = IndexOf(Peek(IndexOf(next) + 1));
            return;
        } else if (u == u"MOD" && !qualified && IsOperandEnd(prev) && next && !IsPunct(next, ",") && !IsPunct(next, ")") &&
                   !IsWord(next, "FROM") && !IsWord(next, "AS")) {
            Emit(QStringLiteral("%"));
            return;
        } else if (u == u"IN" && prev && IsName(prev) && next && next->Kind == TK::String && !qualified) {
            // FROM t IN 'file': the table of another database file.
            if (!FAttach)
                Fail(QStringLiteral("IN 'file' needs a connection"));
            // The resolver is given the path as written in the literal and returns the schema name
            // under which the file's tables can be reached.
            const QString schema = FAttach(next->Raw);
            Tok* table = LastOut();
            if (!table)
                Fail(QStringLiteral("IN 'file' without a table"));
            const QString name = prev->Raw;
            // The table name has already been written, so its output token is changed in place:
            // "FROM t IN 'file'" ends as the schema, a dot and "t". The name comes from prev
            // because only the source token has the unquoted form.
            table->Text = schema + u'.' + QuoteJetName(name);
            table->Kind = TK::Ident;
            FPos = IndexOf(next);
            return;
        } else if (u == u"CREATE") {
            const Tok* a = next;
            const Tok* b = a ? Peek(IndexOf(a) + 1) : nullptr;
            if (IsWord(a, "TABLE")) {
                FPendingCreateTable = true;
            } else if (IsWord(a, "INDEX")) {
                CreateIndex(nullptr, a);
                return;
            } else if (IsWord(a, "UNIQUE") && IsWord(b, "INDEX")) {
                CreateIndex(a, b);
                return;
            }
        } else if (u == u"DROP" && IsWord(next, "INDEX")) {
            const Tok* name = Peek(IndexOf(next) + 1);
            const Tok* on = name ? Peek(IndexOf(name) + 1) : nullptr;
            const Tok* table = on ? Peek(IndexOf(on) + 1) : nullptr;
            if (IsName(name) && IsWord(on, "ON") && IsName(table)) {
                // Matches the name that CreateIndex gives. A DROP INDEX without ON is copied
                // unchanged and so must already name the index as SQLite knows it.
                Emit(QStringLiteral("DROP INDEX ") + QuoteSQLIdentifier(table->Raw + u'.' + name->Raw));
                FPos = IndexOf(table);
                return;
            }
        } else if (u == u"ALTER" && IsWord(next, "TABLE")) {
            const Tok* table = Peek(IndexOf(next) + 1);
            const Tok* op = table ? Peek(IndexOf(table) + 1) : nullptr;
            const Tok* col = op ? Peek(IndexOf(op) + 1) : nullptr;
            if (IsWord(op, "ALTER"))
                Fail(QStringLiteral("ALTER COLUMN is run by TZrConnection::Execute alone"));
            if (IsWord(op, "ADD") && col) {
                // ALTER TABLE t ADD [COLUMN] name type
                FOut.push_back(t);
                // Copies ALTER TABLE t ADD, quoting a bare table name on the way. "ALTER TABLE t
                // ADD n LONG" becomes ALTER TABLE "t" ADD COLUMN "n" INTEGER.
                for (int k = FPos + 1; k <= IndexOf(op); ++k)
                    FOut.push_back(FToks[k].Kind == TK::Word && &FToks[k] == table ? Tok{TK::Ident, QuoteJetName(table->Raw), {}}
                                                                                      : FToks[k]);
                Emit(QStringLiteral(" COLUMN "), TK::Space);
                // ColumnDefinition reads the name at FPos, so FPos is first moved to it, past an
                // optional COLUMN.
                FPos = IsWord(col, "COLUMN") ? IndexOf(Peek(IndexOf(col) + 1)) : IndexOf(col);
                if (FPos < 0 || FPos >= int(FToks.size()) || !IsName(&FToks[FPos]))
                    Fail(QStringLiteral("Bad ADD COLUMN"));
                ColumnDefinition();
                return;
            }
        } else if (u == u"DISTINCTROW") {
            Emit(QStringLiteral("DISTINCT"), TK::Word);
            return;
        } else if (u == u"TRANSFORM" || u == u"PIVOT") {
            Fail(QStringLiteral("Crosstab queries are not translated"));
        }
        FOut.push_back(t);
    }
};

// --- Jet functions -------------------------------------------------------

bool IsNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

QString TextArg(sqlite3_value* v)
{
    // The text has to be fetched before its size is asked for: this call converts the value to
    // UTF-16, and the byte count is then that of the converted text. Two bytes make one QChar.
    const auto* p = reinterpret_cast<const char16_t*>(sqlite3_value_text16(v));
    return p ? QString::fromUtf16(p, sqlite3_value_bytes16(v) / 2) : QString();
}

void ResultText(sqlite3_context* ctx, const QString& s)
{
    // SQLITE_TRANSIENT makes SQLite take a copy at once; the string is gone when the function
    // returns.
    sqlite3_result_text16(ctx, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
}

// A number of a value: text that is not a number is an error, as in Jet.
bool NumberArg(sqlite3_context* ctx, sqlite3_value* v, double& out)
{
    // On false the error is already set on the context, so callers just return. Null falls under
    // the error as well, which is why they test for it first.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        out = sqlite3_value_double(v);
        return true;
    case SQLITE_TEXT: {
        bool ok = false;
        out = TextArg(v).trimmed().toDouble(&ok);
        if (ok)
            return true;
        break;
    }
    default:
        break;
    }
    sqlite3_result_error(ctx, "Data type mismatch in criteria expression", -1);
    return false;
}

// Round half to even, as Jet's CLng and CInt.
double RoundBanker(double x) { return std::nearbyint(x); }

// Halves go to the even neighbour: CLng(2.5) is 2 and CLng(3.5) is 4. An integer is passed through
// without becoming a double, which would lose digits beyond 2^53.
void FnCLng(sqlite3_context* ctx, int, sqlite3_value** a)
{
    double d;
    if (IsNull(a[0]))
        return sqlite3_result_null(ctx);
    if (sqlite3_value_type(a[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(a[0]));
    if (!NumberArg(ctx, a[0], d))
        return;
    // Outside the 64-bit range (or not a number) the cast would be undefined:
    // Jet's overflow error instead.
    const double whole = RoundBanker(d);
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
        return sqlite3_result_error(ctx, "Overflow", -1);
    sqlite3_result_int64(ctx, int64_t(whole));
}

void FnCDbl(sqlite3_context* ctx, int, sqlite3_value** a)
{
    double d;
    if (IsNull(a[0]))
        return sqlite3_result_null(ctx);
    if (NumberArg(ctx, a[0], d))
        sqlite3_result_double(ctx, d);
}

// Gives an integer while the cast surely fits into 64 bits; a larger value stays a double, as
// casting it would be undefined.
void ResultWhole(sqlite3_context* ctx, double d)
{
    if (std::fabs(d) < 9.0e18)
        sqlite3_result_int64(ctx, int64_t(d));
    else
        sqlite3_result_double(ctx, d);
}

// Rounds down, so Int(-2.5) is -3, whereas FnFix cuts off the fraction and gives -2.
void FnInt(sqlite3_context* ctx, int, sqlite3_value** a)
{
    double d;
    if (IsNull(a[0]))
        return sqlite3_result_null(ctx);
    if (sqlite3_value_type(a[0]) == SQLITE_INTEGER)
        return sqlite3_result_int64(ctx, sqlite3_value_int64(a[0]));
    if (NumberArg(ctx, a[0], d))
        ResultWhole(ctx, std::floor(d));
}

void FnFix(sqlite3_context* ctx, int, sqlite3_value** a)
{
    double d;
    if (IsNull(a[0]))
        return sqlite3_result_null(ctx);
    if (NumberArg(ctx, a[0], d))
        ResultWhole(ctx, std::trunc(d));
}

// Writes a whole double without a fraction, so 5.0 reads "5", where SQLite's own conversion gives
// "5.0". Fifteen digits hide binary rounding: 0.1 + 0.2 reads "0.3".
QString NumberText(sqlite3_value* v)
{
    if (sqlite3_value_type(v) == SQLITE_INTEGER)
        return QString::number(sqlite3_value_int64(v));
    const double d = sqlite3_value_double(v);
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(int64_t(d));
    return QString::number(d, 'g', 15);
}

// Str: a number as text with a leading blank for the sign of a positive one.
void FnStr(sqlite3_context* ctx, int, sqlite3_value** a)
{
    double d;
    if (IsNull(a[0]))
        return sqlite3_result_null(ctx);
    if (!NumberArg(ctx, a[0], d))
        return;
    // NumberText reads the value itself, so for a text argument the number already parsed is
    // formatted instead.
    QString s = sqlite3_value_type(a[0]) == SQLITE_TEXT ? QString::number(d, 'g', 15) : NumberText(a[0]);
    if (d >= 0)
        s.prepend(u' ');
    ResultText(ctx, s);
}

// Reads the number at the start of the text and ignores the rest: "12abc" gives 12, "1.5e3x" gives
// 1500 and "abc" gives 0. Unlike CDbl it raises no error for text that is no number.
void FnVal(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (IsNull(a[0]))
        return sqlite3_result_null(ctx);
    static const QRegularExpression re(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    const auto m = re.match(TextArg(a[0]));
    sqlite3_result_double(ctx, m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0);
}

// The text that Jet's text functions see. Numbers take NumberText's form, so Len(12.0) is 2.
QString ValueText(sqlite3_value* v)
{
    return (sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT) ? NumberText(v) : TextArg(v);
}

// A text value of plain ASCII: its bytes are its characters, so Len and
// LEFT need no conversion (they run per row over whole logs).
bool AsciiText(sqlite3_value* v, const unsigned char*& bytes, int& size)
{
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return false;
    // The text must be asked for before its length, so that the length counts UTF-8 bytes. If
    // SQLite cannot provide the text the pointer is null, and the last line sends the caller down
    // the general path.
    bytes = sqlite3_value_text(v);
    size = sqlite3_value_bytes(v);
    for (int i = 0; i < size; ++i)
        if (bytes[i] >= 0x80)
            return false;
    return bytes != nullptr;
}

void FnLen(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (IsNull(a[0]))
        return sqlite3_result_null(ctx);
    const unsigned char* bytes = nullptr;
    int size = 0;
    if (AsciiText(a[0], bytes, size))
        return sqlite3_result_int64(ctx, size);
    // Counts UTF-16 units, not bytes: a single accented letter that takes two bytes in UTF-8 has
    // length 1.
    sqlite3_result_int64(ctx, ValueText(a[0]).size());
}

// A text function of its first argument: Null in, Null out.
template <class F>
void TextFunction(sqlite3_context* ctx, sqlite3_value* text, F f)
{
    if (IsNull(text))
        return sqlite3_result_null(ctx);
    ResultText(ctx, f(ValueText(text)));
}

// A negative count becomes 0, since QString's left, right and mid take a negative length to mean
// everything. A Null count reads as 0 too.
int64_t CountArg(sqlite3_value* v) { return std::max<int64_t>(0, sqlite3_value_int64(v)); }

void FnLeft(sqlite3_context* ctx, int, sqlite3_value** a)
{
    const unsigned char* bytes = nullptr;
    int size = 0;
    // Null and numbers are not ASCII text to this test, so they reach TextFunction, which deals
    // with both.
    if (AsciiText(a[0], bytes, size))
        return sqlite3_result_text(ctx, reinterpret_cast<const char*>(bytes), int(std::min<int64_t>(size, CountArg(a[1]))),
                                   SQLITE_TRANSIENT);
    TextFunction(ctx, a[0], [&](const QString& s) { return s.left(CountArg(a[1])); });
}

void FnRight(sqlite3_context* ctx, int, sqlite3_value** a)
{
    TextFunction(ctx, a[0], [&](const QString& s) { return s.right(CountArg(a[1])); });
}

void FnMid(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    // Positions start at 1 in Jet and at 0 in QString: Mid('ABCDE', 2, 3) takes mid(1, 3) and
    // gives BCD. A start below 1 is an error unless the text is Null, which gives Null.
    const int64_t start = sqlite3_value_int64(a[1]);
    if (start < 1 && !IsNull(a[0]))
        return sqlite3_result_error(ctx, "Invalid procedure call", -1);
    TextFunction(ctx, a[0], [&](const QString& s) { return argc > 2 ? s.mid(start - 1, CountArg(a[2])) : s.mid(start - 1); });
}

void FnUCase(sqlite3_context* ctx, int, sqlite3_value** a)
{
    TextFunction(ctx, a[0], [](const QString& s) { return s.toUpper(); });
}

void FnLCase(sqlite3_context* ctx, int, sqlite3_value** a)
{
    TextFunction(ctx, a[0], [](const QString& s) { return s.toLower(); });
}

// Passes on a value that is not Null with its type unchanged. With Null it gives the second
// argument, or an empty text when there is none.
void FnNz(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    if (!IsNull(a[0]))
        return sqlite3_result_value(ctx, a[0]);
    if (argc > 1)
        return sqlite3_result_value(ctx, a[1]);
    ResultText(ctx, QString());
}

// A number that is no date (beyond 9999 or before year 1, not finite):
// Jet's overflow, as a conversion to a date gives it.
void ResultNoDate(sqlite3_context* ctx, double d)
{
    sqlite3_result_error(ctx, QStringLiteral("Overflow: %1 is no date").arg(d, 0, 'g', 17).toUtf8().constData(), -1);
}

// The date and time of a day number; false, with the error set, when it is no date.
bool DateTimeArg(sqlite3_context* ctx, sqlite3_value* v, QDateTime& out)
{
    double d;
    if (!NumberArg(ctx, v, d))
        return false;
    out = DateTimeToQDateTime(d);
    if (!out.isValid()) {
        ResultNoDate(ctx, d);
        return false;
    }
    return true;
}

// Part 0 is the hour, 1 the minute and 2 the second. The argument must be a day number or text
// holding one; a date written out as text fails in NumberArg with the type mismatch error.
template <int Part>
void FnTimePart(sqlite3_context* ctx, int, sqlite3_value** a)
{
    QDateTime dt;
    if (IsNull(a[0]))
        return sqlite3_result_null(ctx);
    if (!DateTimeArg(ctx, a[0], dt))
        return;
    const QTime t = dt.time();
    sqlite3_result_int(ctx, Part == 0 ? t.hour() : Part == 1 ? t.minute() : t.second());
}

template <int Part>
void FnDatePart(sqlite3_context* ctx, int, sqlite3_value** a)
{
    QDateTime dt;
    if (IsNull(a[0]))
        return sqlite3_result_null(ctx);
    if (!DateTimeArg(ctx, a[0], dt))
        return;
    const QDate day = dt.date();
    sqlite3_result_int(ctx, Part == 0 ? day.year() : Part == 1 ? day.month() : day.day());
}

TDateTime LocalNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The local clock's reading is relabelled as UTC without being converted, so the day number is
    // built from the time shown on the clock and not from one shifted by the time zone.
    return QDateTimeToDateTime(QDateTime(now.date(), now.time(), Qt::UTC));
}

void FnNow(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_double(ctx, LocalNow()); }
// The whole part of a day number is the date and the fraction is the time of day, which FnTime
// keeps.
void FnDate(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_double(ctx, std::floor(LocalNow())); }
void FnTime(sqlite3_context* ctx, int, sqlite3_value**)
{
    const double n = LocalNow();
    sqlite3_result_double(ctx, n - std::floor(n));
}

// Format: date patterns (yyyy yy mm mmm dd hh nn ss) on a day number, and
// fixed decimals ("0.00") on a number; other patterns give the value's text.
void FnFormat(sqlite3_context* ctx, int argc, sqlite3_value** a)
{
    if (IsNull(a[0]))
        return sqlite3_result_null(ctx);
    const QString fmt = argc > 1 ? TextArg(a[1]) : QString();
    // Text is returned unformatted, even when it looks like a number or a date.
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT || fmt.isEmpty())
        return ResultText(ctx, ValueText(a[0]));
    const double d = sqlite3_value_double(a[0]);
    // The second group holds the zeros after the point, and their number is the number of
    // decimals: "0.00" turns 2.5 into "2.50", and "0" gives none.
    static const QRegularExpression fixed(QStringLiteral("^0(\\.(0+))?$"));
    if (const auto m = fixed.match(fmt); m.hasMatch())
        return ResultText(ctx, QString::number(d, 'f', int(m.captured(2).size())));
    const QDateTime dt = DateTimeToQDateTime(d);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QString out;
    const QString lower = fmt.toLower();
    struct TPart {
        const char* Pattern;
        int Width;  // digits, or 0 for the month's abbreviation
        int Value;
    };
    const QDate day = dt.date();
    const QTime time = dt.time();
    // The first match wins, so a longer pattern has to stand before its own beginning: yyyy before
    // yy, mmm before mm. Minutes are nn; mm is always the month.
    const TPart parts[] = {
        {"yyyy", 4, day.year()},  {"yy", 2, day.year() % 100}, {"mmm", 0, day.month()},  {"mm", 2, day.month()},
        {"dd", 2, day.day()},     {"hh", 2, time.hour()},      {"nn", 2, time.minute()}, {"ss", 2, time.second()},
    };
    for (qsizetype i = 0; i < fmt.size();) {
        const TPart* found = nullptr;
        const QStringView rest = QStringView(lower).mid(i);
        for (const TPart& p : parts)
            if (rest.startsWith(QLatin1String(p.Pattern))) {
                found = &p;
                break;
            }
        if (!found) {
            out += fmt[i++];
            continue;
        }
        // A number that is no date has no date parts (an invalid date's are 0 or -1).
        if (!dt.isValid())
            return ResultNoDate(ctx, d);
        // Numbers are padded with zeros, so "hhnn" at five past nine gives "0905". The month index
        // is in range because an invalid date has already left the function above.
        out += found->Width ? QString::number(found->Value).rightJustified(found->Width, u'0') : QLatin1String(months[found->Value - 1]);
        i += qsizetype(qstrlen(found->Pattern));
    }
    ResultText(ctx, out);
}

// Any other number of arguments: an error. Registered over SQLite's own
// format, the printf of SQL, which would otherwise take these calls: its
// "%.*c" makes a value of any size in one step.
void FnFormatArgCount(sqlite3_context* ctx, int, sqlite3_value**)
{
    sqlite3_result_error(ctx, "wrong number of arguments to function Format()", -1);
}

}  // namespace

// Each call uses a translator of its own, so nothing carries over between statements. An empty
// resolver is accepted as long as the text has no IN 'file'.
QString TranslateJetSQL(const QString& jetSql, const TJetAttachResolver& attach)
{
    return TTranslator(jetSql, attach).Run();
}

// Takes a date, a time or both, without the # signs. A date with slashes is month first unless it
// starts with a four-digit year. On false, value is left untouched.
bool ParseJetDateLiteral(const QString& text, double& value)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(?:(?:(\\d{1,2})/(\\d{1,2})/(\\d{2,4}))|(?:(\\d{4})[-/](\\d{1,2})[-/](\\d{1,2})))?"
        "\\s*(?:(\\d{1,2}):(\\d{2})(?::(\\d{2}))?\\s*([AaPp][Mm])?)?\\s*$"));
    const auto m = re.match(text);
    // Both halves of the pattern are optional, so blank text matches too and has to be refused
    // separately.
    if (!m.hasMatch() || text.trimmed().isEmpty())
        return false;
    double result = 0;
    if (m.capturedLength(1) || m.capturedLength(4)) {
        int y, mo, d;
        if (m.capturedLength(1)) {
            mo = m.captured(1).toInt();
            d = m.captured(2).toInt();
            y = m.captured(3).toInt();
            // Two-digit years from 00 to 29 fall in 2000 to 2029, those from 30 to 99 in 1930 to
            // 1999.
            if (m.capturedLength(3) <= 2)
                y += y < 30 ? 2000 : 1900;
        } else {
            y = m.captured(4).toInt();
            mo = m.captured(5).toInt();
            d = m.captured(6).toInt();
        }
        if (!TryEncodeDate(y, mo, d, result))
            return false;
    }
    if (m.capturedLength(7)) {
        int h = m.captured(7).toInt();
        const QString ampm = m.captured(10).toUpper();
        if (!ampm.isEmpty()) {
            if (h < 1 || h > 12)
                return false;
            // The remainder turns 12 into 0 before the half day is added: 12 AM is hour 0, 12 PM
            // is 12 and 1 PM is 13.
            h = (h % 12) + (ampm == u"PM" ? 12 : 0);
        }
        TDateTime t;
        if (!TryEncodeTime(h, m.captured(8).toInt(), m.captured(9).toInt(), 0, t))
            return false;
        // In a negative day number the fraction still counts forward from midnight but carries the
        // sign of the whole: day -1 at six in the morning is -1.25, not -0.75.
        result = result < 0 ? result - t : result + t;
    }
    value = result;
    return true;
}

// Gives the declared type for a Jet type name, or an empty string when the word is none;
// ColumnDefinition then leaves the word as written. SQLite derives how a column converts its
// values from this text, so a changed spelling can change what is stored.
QString JetTypeToSQLite(const QString& jetType, int size, bool hasSize)
{
    const QString u = jetType.toUpper();
    static const QStringList text = {"VARCHAR", "TEXT", "CHAR", "CHARACTER", "NVARCHAR", "NCHAR", "STRING", "ALPHANUMERIC", "VARCHAR2"};
    static const QStringList memo = {"MEMO", "LONGTEXT", "LONGCHAR", "NOTE", "NTEXT"};
    if (text.contains(u)) {
        if (u == u"TEXT" && !hasSize)
            return QStringLiteral("TEXT COLLATE NOCASE");  // Jet SQL's TEXT without a size is a memo
        // NOCASE makes comparisons and indexes on the column ignore the case of ASCII letters. The
        // size is only part of the declaration: SQLite does not enforce it.
        return QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(hasSize ? size : 255);
    }
    if (memo.contains(u))
        return QStringLiteral("TEXT COLLATE NOCASE");
    // The default gives False to a row inserted without a value for the field; otherwise it would
    // hold Null.
    if (u == u"YESNO" || u == u"BIT" || u == u"LOGICAL" || u == u"LOGICAL1" || u == u"BOOLEAN")
        return QStringLiteral("YESNO DEFAULT 0");
    if (u == u"BYTE" || u == u"INTEGER1" || u == u"TINYINT")
        return QStringLiteral("TINYINT");
    if (u == u"SMALLINT" || u == u"SHORT" || u == u"INTEGER2")
        return QStringLiteral("SMALLINT");
    // SQLite looks for INT in the declared type to treat a column as integer, which WORD alone
    // would not contain.
    if (u == u"WORD")
        return QStringLiteral("WORDINT");
    if (u == u"INTEGER" || u == u"INT" || u == u"LONG" || u == u"INTEGER4" || u == u"BIGINT")
        return QStringLiteral("INTEGER");
    if (u == u"FLOAT" || u == u"DOUBLE" || u == u"FLOAT8" || u == u"NUMBER" || u == u"IEEEDOUBLE")
        return QStringLiteral("FLOAT");
    if (u == u"REAL" || u == u"SINGLE" || u == u"FLOAT4" || u == u"IEEESINGLE")
        return QStringLiteral("REAL");
    if (u == u"CURRENCY" || u == u"MONEY")
        return QStringLiteral("CURRENCY");
    if (u == u"DECIMAL" || u == u"NUMERIC" || u == u"DEC")
        return QStringLiteral("DECIMAL");
    if (u == u"DATETIME" || u == u"TIMESTAMP")
        return QStringLiteral("DATETIME");
    if (u == u"DATE" || u == u"TIME")
        return u;
    if (u == u"LONGBINARY" || u == u"BINARY" || u == u"VARBINARY" || u == u"OLEOBJECT" || u == u"GENERAL" || u == u"IMAGE" ||
        u == u"BLOB")
        return QStringLiteral("BLOB");
    if (u == u"GUID" || u == u"UNIQUEIDENTIFIER")
        return QStringLiteral("TEXT");
    return {};
}

namespace {
// One SQL function for one number of arguments; -1 stands for any number. Deterministic tells
// SQLite that equal arguments give equal results, so it may reuse one, which would be wrong for
// the clock functions.
struct TJetFn {
    const char* Name;
    int Args;
    void (*Call)(sqlite3_context*, int, sqlite3_value**);
    bool Deterministic;
};
const std::vector<TJetFn>& jetFunctions()
{
    // A name with several argument counts has an entry for each. SQLite prefers the entry with the
    // exact count, so the -1 entry of Format only gets the calls that neither of the other two
    // takes.
    static const std::vector<TJetFn> fns{
        {"CLng", 1, FnCLng, true},    {"CInt", 1, FnCLng, true},       {"CDbl", 1, FnCDbl, true},
        {"Int", 1, FnInt, true},      {"Fix", 1, FnFix, true},         {"Str", 1, FnStr, true},
        {"Val", 1, FnVal, true},      {"Len", 1, FnLen, true},         {"jet_left", 2, FnLeft, true},
        {"jet_right", 2, FnRight, true}, {"Mid", 2, FnMid, true},      {"Mid", 3, FnMid, true},
        {"UCase", 1, FnUCase, true},  {"LCase", 1, FnLCase, true},     {"Nz", 1, FnNz, true},
        {"Nz", 2, FnNz, true},        {"Hour", 1, FnTimePart<0>, true}, {"Minute", 1, FnTimePart<1>, true},
        {"Second", 1, FnTimePart<2>, true}, {"Year", 1, FnDatePart<0>, true}, {"Month", 1, FnDatePart<1>, true},
        {"Day", 1, FnDatePart<2>, true}, {"Format", 1, FnFormat, true}, {"Format", 2, FnFormat, true},
        {"Format", -1, FnFormatArgCount, true},
        {"jet_now", 0, FnNow, false}, {"jet_date", 0, FnDate, false},  {"jet_time", 0, FnTime, false},
    };
    return fns;
}
}  // namespace

QStringList JetFunctionNames()
{
    QStringList names;
    // Mid, Nz and Format occur more than once in the table but are listed once here.
    for (const TJetFn& f : jetFunctions())
        if (!names.contains(QLatin1String(f.Name)))
            names << QLatin1String(f.Name);
    return names;
}

// Functions belong to a single SQLite connection, so this is needed for every connection that runs
// translated SQL.
void RegisterJetFunctions(sqlite3* db)
{
    for (const TJetFn& f : jetFunctions())
        sqlite3_create_function_v2(db, f.Name, f.Args, SQLITE_UTF8 | (f.Deterministic ? SQLITE_DETERMINISTIC : 0), nullptr, f.Call,
                                   nullptr, nullptr, nullptr);
}

// One to 64 characters, no leading blank, no control characters and none of . ! ` [ ]. A double
// quote is allowed, so quoting still has to double it.
bool IsValidJetName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64 || name.front() == u' ')
        return false;
    for (QChar c : name)
        if (c.unicode() < 32 || c == u'.' || c == u'!' || c == u'`' || c == u'[' || c == u']')
            return false;
    return true;
}

QString QuoteJetName(const QString& name)
{
    if (!IsValidJetName(name))
        throw EZrException(QStringLiteral("Invalid name: <") + name + u'>');
    return QuoteSQLIdentifier(name);
}

// Needs no escaping: the check has already refused names that contain a bracket.
QString BracketJetName(const QString& name)
{
    if (!IsValidJetName(name))
        throw EZrException(QStringLiteral("Invalid name: <") + name + u'>');
    return u'[' + name + u']';
}

// Does not check the name, which the "table.index" names need because of their dot. A double quote
// inside is doubled so that it cannot end the identifier.
QString QuoteSQLIdentifier(const QString& name)
{
    QString q = name;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QString QuotedSQLText(const QString& value)
{
    QString q = value;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}
