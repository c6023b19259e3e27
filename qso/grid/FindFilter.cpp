/*
 * Turns the state of the find dialog into a WHERE condition with named parameters, tests such a
 * condition against the log, and stores the state in filter files. BuildFindFilter joins one piece
 * for each criterion in use; typed values travel as parameters, while field names are first looked
 * up in the log's field list. The operator's own SQL is the one free text that is spliced in,
 * after a check of its form and, through the caller's callback, of what it reads.
 * CheckFilterCompiles and TryFilterRun then take the finished filter, the first only compiling it
 * and the second running it within a bound. The writer and the reader of the files share their key
 * names and must change together.
 */
#include "FindFilter.h"
#include "log/LogFields.h"
#include "log/dataset/ZrDataSet.h"
#include "Utils/core/Utils_DateTime.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/SqlFilterGuard.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/DatePeriod.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <memory>

namespace {

const QString FileSection;  // filter files keep every entry in the section without a name

// Memo fields count as text in the tests for empty and not empty, but BuildFindFilter leaves them
// out of its LIKE comparison.
bool IsTextType(TFieldType type)
{
    return type == TFieldType::ftWideString || type == TFieldType::ftString || type == TFieldType::ftMemo;
}

// Fields of these types are compared with "=" against a value converted to the field's type. A
// type that is neither here nor a non-memo text type gets no value condition.
bool IsValueType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftBoolean:
    case TFieldType::ftFloat:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return true;
    default: return false;
    }
}

// Packs a list into one JSON text, so that a single parameter carries it and the SQL stays the
// same for a list of any length; json_each unpacks it again. The items "3" and " 14" become [3,14]
// as numbers, while "20M" and "40M" become ["20M","40M"] as text. Text that is not a number
// becomes 0 in a number list.
QString JsonList(const QStringList& items, bool asNumbers)
{
    QJsonArray a;
    for (const QString& s : items) {
        if (asNumbers)
            a.append(s.trimmed().toInt());
        else
            a.append(s);
    }
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// The confirmation boxes in the order of the condition, with their field and value.
struct TConfirmCheck {
    const char* Box;
    const char* Field;
    bool Value;
};
const std::vector<TConfirmCheck>& ConfirmChecks()
{
    static const std::vector<TConfirmCheck> checks{
        {"OnlySelectedQSOCheckBox", "SelectField", true}, {"QSOVerifiedCheckBox", "QSOVerified", true},
        {"Not_QSOVerifiedCheckBox", "QSOVerified", false}, {"QSLRCheckBox", "QSLR", true},
        {"Not_QSLRCheckBox", "QSLR", false},              {"QSLSCheckBox", "QSLS", true},
        {"Not_QSLSCheckBox", "QSLS", false},              {"LoTWQSLRCheckBox", "LoTWR", true},
        {"Not_LoTWQSLRCheckBox", "LoTWR", false},         {"LoTWQSLSCheckBox", "LoTWS", true},
        {"Not_LoTWQSLSCheckBox", "LoTWS", false},         {"eQSLRCheckBox", "eQSLR", true},
        {"Not_eQSLRCheckBox", "eQSLR", false},            {"eQSLSCheckBox", "eQSLS", true},
        {"Not_eQSLSCheckBox", "eQSLS", false},            {"ClublogRCheckBox", "ClublogR", true},
        {"Not_ClublogRCheckBox", "ClublogR", false},      {"ClublogSCheckBox", "ClublogS", true},
        {"Not_ClublogSCheckBox", "ClublogS", false},      {"HamlogRCheckBox", "HamlogR", true},
        {"Not_HamlogRCheckBox", "HamlogR", false},        {"HamlogSCheckBox", "HamlogS", true},
        {"Not_HamlogSCheckBox", "HamlogS", false}};
    return checks;
}

// Free SQL of a filter row is spliced as "(" + text + ")": it must stay one
// closed expression there (no statement end, no comment that hides what
// follows, no bracket that closes what it did not open).
bool IsClosedExpression(const QString& text, QString& error)
{
    // The count of round brackets open outside quotes. It may not fall below zero on the way, and
    // must end at zero: "A = 1) OR (B = 2" has as many of each, but its first bracket takes the
    // count to -1 and is refused, since it would close the bracket put around the text.
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes, and inside the square brackets of a name, the characters tested below are
        // plain text: 'a;b' and 'x--y' both pass.
        if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
            const QChar end = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            for (;;) {
                if (j >= text.size()) {
                    error = QStringLiteral("Unclosed quote");
                    return false;
                }
                if (text.at(j) == end) {
                    // A doubled quote stands for one quote character and does not end the string,
                    // as in 'it''s', so both are stepped over. A square bracket has no such form:
                    // the first "]" ends the name.
                    if (end != u']' && j + 1 < text.size() && text.at(j + 1) == end) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Continues from the closing quote; the loop's own step then moves past it.
            i = j;
        } else if (c == u';') {
            error = QStringLiteral("Only one condition is allowed (\";\")");
            return false;
        } else if ((c == u'-' && text.mid(i, 2) == QLatin1String("--")) || (c == u'/' && text.mid(i, 2) == QLatin1String("/*"))) {
            error = QStringLiteral("Comments are not allowed");
            return false;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            if (--depth < 0) {
                error = QStringLiteral("Unbalanced brackets");
                return false;
            }
        }
    }
    if (depth != 0) {
        error = QStringLiteral("Unbalanced brackets");
        return false;
    }
    return true;
}

// Reads of the one table `Table` of the main database only: no write,
// schema change, ATTACH, PRAGMA, transaction or other table.
struct TReadOnlyGuard {
    QString Table;
    // The first refusal in words, empty while there is none. Compiles() reports it in place of
    // SQLite's own error text.
    QString Refused;
};

// SQLite calls this while it compiles a statement, once for each action the statement would need.
// The meaning of the two names depends on the action: for a read the first is the table, for a
// function the second is its name. SQLITE_DENY makes the compilation fail, so a refused statement
// does not get as far as running. The data pointer is the guard given at registration.
int ReadOnlyAuthorizer(void* data, int action, const char* a, const char* b, const char* db, const char*)
{
    auto* guard = static_cast<TReadOnlyGuard*>(data);
    auto refuse = [&](const QString& what) {
        if (guard->Refused.isEmpty())
            guard->Refused = what;
        return SQLITE_DENY;
    };
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE: return SQLITE_OK;
    // The table name is compared without regard to case, as SQLite does. Besides the log table,
    // only the table functions accepted by IsFilterTableFunction may be read.
    case SQLITE_READ:
        // A read without a column (a count, the row key) comes without its schema.
        if ((db && QLatin1String(db) != QLatin1String("main")) ||
            (QString::fromUtf8(a ? a : "").compare(guard->Table, Qt::CaseInsensitive) != 0 && !IsFilterTableFunction(QString::fromUtf8(a ? a : ""))))
            return refuse(QStringLiteral("Reading ") + QString::fromUtf8(a ? a : "") + QStringLiteral(" is not allowed"));
        return SQLITE_OK;
    case SQLITE_FUNCTION: {
        const QString name = QString::fromUtf8(b ? b : "");
        // Functions are allowed by name, so one that is not on the list is refused even if it only
        // computes a value.
        if (!IsFilterFunction(name))
            return refuse(QStringLiteral("The function ") + name + QStringLiteral(" is not allowed"));
        return SQLITE_OK;
    }
    // Every action not named above ends here, including codes this switch does not know.
    default: return refuse(QStringLiteral("Only a reading condition is allowed"));
    }
}

// Prepares the SQLite text, under the guard when one is given; nothing runs.
bool Compiles(TZrConnection& connection, const QString& sqliteText, TReadOnlyGuard* guard, QString& error)
{
    sqlite3* db = connection.Handle();
    if (!db) {
        error = QStringLiteral("The log is not open");
        return false;
    }
    // Held until the function returns, so that the guard is in place for the whole compilation
    // below.
    std::unique_ptr<TSqliteAuthorizer> authorizer;
    if (guard) {
        // Done before the guard is installed, so that this preparation is not itself judged by it.
        PrepareFilterTableFunctions(db);
        authorizer = std::make_unique<TSqliteAuthorizer>(db, ReadOnlyAuthorizer, guard);
    }
    if (!SqliteCompiles(db, sqliteText, error)) {
        if (guard && !guard->Refused.isEmpty())
            error = guard->Refused;
        return false;
    }
    return true;
}

}  // namespace

namespace {

// Gives the GROUP BY list for canonical field names. Country with BandADIF stays "Country,
// BandADIF"; Call with Mode becomes "+Call, +Mode". Country with Mode also gets the plus signs,
// because it skips the band and so is no beginning of the ordered list. A single field is left as
// it is.
QString DupesGroupByTerms(const QStringList& fields)
{
    // Country, band and mode lead the log's statistic index, which walks
    // such groups in order. Any other group of several fields would walk an
    // index of its first field alone (Call_ind) and read the table row of
    // every QSO for the rest: "+" keeps the columns (and their collation)
    // but not the index, so SQLite sorts a covering scan instead.
    static const QStringList ordered{QStringLiteral("Country"), QStringLiteral("BandADIF"), QStringLiteral("Mode")};
    bool prefix = fields.size() <= ordered.size();
    for (int i = 0; prefix && i < fields.size(); ++i)
        prefix = fields[i].compare(ordered[i], Qt::CaseInsensitive) == 0;
    if (fields.size() < 2 || prefix)
        return fields.join(QStringLiteral(", "));
    QStringList terms;
    for (const QString& f : fields)
        terms << u'+' + f;
    return terms.join(QStringLiteral(", "));
}

}  // namespace

// Runs parallel to DupesGroupFields: both use the same index. The texts are also what a filter
// file stores, and they are found again by exact comparison, so a changed text, even a dropped
// space at its end, makes stored files fall back to the first item.
const QStringList& DupesItemTexts()
{
    static const QStringList items{QStringLiteral("All QSO"),
                                   QStringLiteral("Only ONE QSO to Call"),
                                   QStringLiteral("Only ONE QSO to Call on Band"),
                                   QStringLiteral("Only ONE QSO to Call this Mode"),
                                   QStringLiteral("Only ONE QSO for Call on Band this Mode "),
                                   QStringLiteral("Only ONE QSO to Country"),
                                   QStringLiteral("Only ONE QSO to Country on Band"),
                                   QStringLiteral("Only ONE QSO to Country this Mode"),
                                   QStringLiteral("Only ONE QSO for Country on Band this Mode ")};
    return items;
}

// An index out of range gives the first entry, which is empty and means no grouping.
const QStringList& DupesGroupFields(int index)
{
    static const std::vector<QStringList> groups{{},
                                                 {QStringLiteral("Call")},
                                                 {QStringLiteral("Call"), QStringLiteral("BandADIF")},
                                                 {QStringLiteral("Call"), QStringLiteral("Mode")},
                                                 {QStringLiteral("Call"), QStringLiteral("BandADIF"), QStringLiteral("Mode")},
                                                 {QStringLiteral("Country")},
                                                 {QStringLiteral("Country"), QStringLiteral("BandADIF")},
                                                 {QStringLiteral("Country"), QStringLiteral("Mode")},
                                                 {QStringLiteral("Country"), QStringLiteral("BandADIF"), QStringLiteral("Mode")}};
    return index >= 0 && size_t(index) < groups.size() ? groups[size_t(index)] : groups.front();
}

// These names are both the keys of state.Checks and the keys in the filter file. The writer and
// the reader walk this list, so a box that is missing here is neither stored nor restored.
const QStringList& FindCheckBoxNames()
{
    static const QStringList names = [] {
        QStringList n{QStringLiteral("FromDateCheckBox"), QStringLiteral("ToDateCheckBox"), QStringLiteral("UseCountryCheckBox"),
                      QStringLiteral("UseEUCheckBox"),    QStringLiteral("UseASCheckBox"),  QStringLiteral("UseAFCheckBox"),
                      QStringLiteral("UseNACheckBox"),    QStringLiteral("UseSACheckBox"),  QStringLiteral("UseOCCheckBox")};
        for (const TConfirmCheck& c : ConfirmChecks())
            n << QLatin1String(c.Box);
        n << QStringLiteral("OR_AND_CheckBox");
        return n;
    }();
    return names;
}

// Finds a field whatever the case and outer spaces: " call " gives "Call" if the log has that
// field. What is returned is the log's own spelling and not the typed text, so the result can be
// put into SQL as a name. An empty string means that there is no such field, and callers test for
// it.
QString CanonicalLogFieldName(const QString& name)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return QString();
    // Starts at 1, so the field at index 0 is not found by its name.
    for (int i = 1; i < LogFieldCount(); ++i) {
        const QString f = GetLogFieldName(i);
        if (f.compare(n, Qt::CaseInsensitive) == 0)
            return f;
    }
    return QString();
}

// Collects the conditions in w, the parameters in filter.Params and the grouping fields apart, and
// puts them together at the end. The first error ends the build and returns at once with Error set
// and FilterStr still empty; a warning leaves out the condition of that row and the build goes on.
// With nothing filled in, FilterStr stays empty, which CheckFilterCompiles and TryFilterRun accept
// without touching the log.
TFindFilterResult BuildFindFilter(const TFindFilterState& state, const QString& logTableName, const QString& userDataBase,
                                  const std::function<bool(const QString& where, QString& error)>& checkWhere)
{
    TFindFilterResult result;
    TFilterData& filter = result.Filter;
    QString w;
    QStringList grouping;
    // Pieces are joined with AND, so each must bring its own brackets if it contains an OR.
    auto add = [&](const QString& piece) {
        w += (w.isEmpty() ? QString() : QStringLiteral(" AND ")) + piece;
    };
    // Registers the value and returns its placeholder, so that the text and the parameter list
    // cannot drift apart. Names must differ within a filter; the rows put their number into
    // theirs.
    auto param = [&](const QString& name, TFieldType type, const QVariant& value) {
        filter.Params.emplace_back(name, type, value);
        return u':' + name;
    };

    // The time of day is cut off: 45000.75 becomes 45000.
    const TDatePeriod period(state.Check("FromDateCheckBox"), std::floor(state.FromDate), state.Check("ToDateCheckBox"),
                             std::floor(state.ToDate));
    // Adds the date parameters now; the text that uses them is added further down by the same
    // period object.
    filter.CreateFilterParamDataFromDatePeriod(period);

    const QString call = state.Call.trimmed();
    // The star is the wildcard the user types: "UA*" becomes "UA%". Without a star the whole call
    // has to match.
    if (!call.isEmpty())
        add(QStringLiteral("(Call LIKE ") + param(QStringLiteral("FilterCall"), TFieldType::ftWideString, QString(call).replace(u'*', u'%')) +
            u')');
    if (!state.Calls.isEmpty())
        add(QStringLiteral("Call IN (SELECT value FROM json_each(") +
            param(QStringLiteral("FilterCalls"), TFieldType::ftWideString, JsonList(state.Calls, false)) + QStringLiteral("))"));
    // Items refers to the caller's lists without copying them, which is fine because the table
    // below lives no longer than this call.
    struct TListPiece {
        const QStringList& Items;
        const char* Field;
        const char* Param;
        bool Numbers;
        bool Used;
    };
    const TListPiece lists[] = {{state.Bands, "BandADIF", "FilterBands", false, true},
                                {state.Modes, "Mode", "FilterModes", false, true},
                                {state.WAZ, "WAZ", "FilterWAZ", true, true},
                                {state.ITU, "ITU", "FilterITU", true, true},
                                {state.Countries, "Country", "FilterCountries", false, state.Check("UseCountryCheckBox")}};
    for (const TListPiece& l : lists) {
        // An empty list means no restriction. Without this test it would become IN over an empty
        // set and match no QSO at all.
        if (l.Used && !l.Items.isEmpty())
            add(QLatin1String(l.Field) + QStringLiteral(" IN (SELECT value FROM json_each(") +
                param(QLatin1String(l.Param), TFieldType::ftWideString, JsonList(l.Items, l.Numbers)) + QStringLiteral("))"));
    }
    QStringList continents;
    for (const char* c : {"EU", "AS", "AF", "NA", "SA", "OC"}) {
        if (state.Check((QByteArray("Use") + c + "CheckBox").constData()))
            continents << QLatin1String(c);
    }
    if (!continents.isEmpty())
        add(QStringLiteral("Continent IN (SELECT value FROM json_each(") +
            param(QStringLiteral("FilterContinents"), TFieldType::ftWideString, JsonList(continents, false)) + QStringLiteral("))"));

    // With QSLR and LoTWR ticked, the AND form adds (QSLR = True) and (LoTWR = True) as two
    // pieces, and the OR form adds the one piece (QSLR = True OR LoTWR = True). That piece is
    // still joined to the other criteria with AND. A field ticked both for yes and for no matches
    // nothing in the AND form.
    const bool orMode = state.Check("OR_AND_CheckBox");
    QString orText;
    for (const TConfirmCheck& c : ConfirmChecks()) {
        if (!state.Check(c.Box))
            continue;
        const QString test = QLatin1String(c.Field) + (c.Value ? QStringLiteral(" = True") : QStringLiteral(" = False"));
        if (!orMode)
            add(u'(' + test + u')');
        else
            orText += orText.isEmpty() ? u'(' + test : QStringLiteral(" OR ") + test;
    }
    // The bracket closed here was opened with the first test in the loop.
    if (!orText.isEmpty())
        add(orText + u')');

    // The period takes the joining word as an argument, so its text is appended directly; going
    // through add() would put a second AND in front of it.
    const QString dates = period.AddDatePeriodSQL(w.isEmpty() ? QString() : QStringLiteral(" AND "), QString());
    if (!dates.trimmed().isEmpty())
        w += dates;

    // A row yields at most one condition, and the order of the branches settles conflicts: not
    // empty comes before empty, both come before custom SQL, and the plain value comes last.
    for (size_t r = 0; r < state.Rows.size(); ++r) {
        const TFindFrameState& row = state.Rows[r];
        if (!row.Use)
            continue;
        const QString name = CanonicalLogFieldName(row.FieldName);
        const TFieldType type = name.isEmpty() ? TFieldType::ftUnknown : GetLogFieldType(name);
        if (row.NotEmpty || row.Empty) {
            if (row.FieldName.trimmed().isEmpty()) {
                if (row.NotEmpty)
                    result.Warnings << QStringLiteral("Field name for Custum field1 is empty!");
            } else if (!name.isEmpty()) {
                // A text field counts as empty when it is null or a string of no length; for other
                // types only null counts.
                if (row.NotEmpty)
                    add(IsTextType(type) ? u'(' + name + QStringLiteral(" IS NOT NULL AND ") + name + QStringLiteral(" <> '')")
                                         : u'(' + name + QStringLiteral(" IS NOT NULL)"));
                else
                    add(IsTextType(type) ? u'(' + name + QStringLiteral(" IS NULL OR ") + name + QStringLiteral(" = '')")
                                         : u'(' + name + QStringLiteral(" IS NULL)"));
            }
        } else if (row.Custom) {
            const QString where = row.Where.trimmed();
            if (where.isEmpty()) {
                result.Warnings << QStringLiteral("Field name or/and custom WHERE value for Custum field1 is empty!");
            } else {
                QString error;
                // The form is tested first, so the callback gets only text that is closed in
                // itself. The callback may be left out, and then the form alone is tested.
                if (!IsClosedExpression(where, error) || (checkWhere && !checkWhere(where, error))) {
                    result.Error = QStringLiteral("Custom SQL command ") + QString::number(r + 1) + QStringLiteral(": ") + error;
                    return result;
                }
                // The brackets keep an OR in the user's text to itself; without them "A = 1 OR B =
                // 2" would bind to the neighbouring AND and let in QSOs that fail the other
                // criteria.
                add(u'(' + where + u')');
            }
        } else if (row.FieldName.trimmed().isEmpty() || row.Value.isEmpty()) {
            result.Warnings << QStringLiteral("Field name or/and field value for Custum field1 is empty!");
        } else if (IsTextType(type) && type != TFieldType::ftMemo) {
            add(u'(' + name + QStringLiteral(" LIKE ") +
                param(QStringLiteral("FilterValue%1").arg(r + 1), TFieldType::ftWideString, QString(row.Value).replace(u'*', u'%')) + u')');
        } else if (IsValueType(type)) {
            // The text is converted to the field's type, and text that does not convert throws,
            // which becomes the error of the whole build.
            QVariant value;
            try {
                value = LogFieldValueOfText(name, row.Value);
            } catch (const std::exception& e) {
                result.Error = QString::fromUtf8(e.what());
                return result;
            }
            add(u'(' + name + QStringLiteral(" = ") + param(QStringLiteral("FilterValue%1").arg(r + 1), type, value) + u')');
        }
        // The row's grouping: field names only.
        if (row.Custom && !row.GroupBy.trimmed().isEmpty()) {
            // Each item must be a log field, so "Call, mode" gives Call and Mode. An empty item is
            // refused as well, which makes "Call," with its trailing comma an error. The grouping
            // is read whichever condition branch the row took above.
            for (const QString& item : row.GroupBy.split(u',')) {
                const QString field = CanonicalLogFieldName(item);
                if (field.isEmpty()) {
                    result.Error = QStringLiteral("GROUP BY of custom field ") + QString::number(r + 1) +
                                   QStringLiteral(" takes log field names only: ") + item.trimmed();
                    return result;
                }
                grouping << field;
            }
        } else if (!row.Custom && row.Unique && !name.isEmpty()) {
            grouping << name;
        }
    }

    const QString club = state.Club.trimmed();
    // The members come from a table in another database file, named with Jet's IN 'file' form. The
    // connection's Translate has to resolve it; the path is quoted as SQL text because it is not a
    // parameter.
    if (!club.isEmpty())
        add(QStringLiteral("Call IN (SELECT Call FROM ClubMembers IN ") + QuotedSQLText(userDataBase) + QStringLiteral(" WHERE Club = ") +
            param(QStringLiteral("FilterClub"), TFieldType::ftWideString, club) + u')');

    // The fields of the duplicate choice come first, then those of the rows. All are in the log's
    // spelling, so a plain comparison finds repeats: Call and BandADIF followed by BandADIF and
    // Mode gives Call, BandADIF, Mode.
    grouping = DupesGroupFields(state.DupesIndex) + grouping;
    grouping.removeDuplicates();
    if (!grouping.isEmpty()) {
        // Each group keeps its QSO entered last (the highest KeyField) among those that match.
        filter.FilterStr = QStringLiteral("KeyField IN (SELECT MAX(KeyField) FROM ") + BracketJetName(logTableName) +
                           (w.isEmpty() ? QString() : QStringLiteral(" WHERE ") + w) + QStringLiteral(" GROUP BY ") +
                           DupesGroupByTerms(grouping) + u')';
        // Keeps the parts beside the finished text: the table, the inner condition and the field
        // names without the plus signs.
        filter.LastOfGroups = {filter.FilterStr, logTableName, w, grouping};
    } else {
        // Without grouping the conditions are the filter themselves, with no subquery.
        filter.FilterStr = w;
    }
    return result;
}

// Tests a custom condition by itself, without the other criteria: first its form, then its
// translation from Jet SQL, then a compilation under the read-only guard. No row is read. False
// comes with the reason in error.
bool CheckCustomWhere(TZrConnection& connection, const QString& logTableName, const QString& where, QString& error)
{
    // Repeated here although BuildFindFilter tests it too, because the text is put between
    // brackets below and this function can be called directly.
    if (!IsClosedExpression(where, error))
        return false;
    QString sql;
    try {
        // No attach resolver: "IN 'file'" is refused here.
        sql = TranslateJetSQL(QStringLiteral("SELECT KeyField FROM ") + BracketJetName(logTableName) + QStringLiteral(" WHERE (") + where +
                              u')');
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
    TReadOnlyGuard guard{logTableName, {}};
    return Compiles(connection, sql, &guard, error);
}

bool CheckFilterCompiles(TZrConnection& connection, const QString& logTableName, const TFilterData& filter, QString& error)
{
    // No condition means the whole log, so there is nothing to compile.
    if (filter.FilterStr.trimmed().isEmpty())
        return true;
    QString sql;
    try {
        sql = connection.Translate(QStringLiteral("SELECT KeyField FROM ") + BracketJetName(logTableName) + QStringLiteral(" WHERE ") +
                                   filter.FilterStr);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
    // The operator's free SQL in it passed CheckCustomWhere alone; the rest is ours.
    return Compiles(connection, sql, nullptr, error);
}

// Runs the filter once to bring out errors that appear only while rows are evaluated, and not at
// compilation. COUNT(*) makes SQLite test the condition on the rows without returning them; the
// number itself is not used.
bool TryFilterRun(TZrConnection& connection, const QString& logTableName, const TFilterData& filter, const TSqlRunBound& bound,
                  QString& error)
{
    if (filter.FilterStr.trimmed().isEmpty())
        return true;
    sqlite3* db = connection.Handle();
    if (!db) {
        error = QStringLiteral("The log is not open");
        return false;
    }
    try {
        TSqliteStatement count(db, connection.Translate(QStringLiteral("SELECT COUNT(*) FROM ") + BracketJetName(logTableName) +
                                                        QStringLiteral(" WHERE ") + filter.FilterStr));
        // A parameter left unbound would count as null, and the trial would not test the real
        // condition.
        for (const TFilterParamData& p : filter.Params)
            count.Bind(p.Name, TypedParamValue(p.DataType, p.Value));
        // Set up after the statement is compiled and bound, so that the bound applies to the step
        // below.
        TSqliteRunGuard guard(db, bound);
        // A count gives its single row only once the scan is done, so one step runs the whole
        // query.
        const int rc = count.StepCode();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            // The guard words the failure, as it knows the bound under which the step ran.
            error = guard.Failure(rc);
            return false;
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Ticks are stored as "1" or "0", dates as whole day numbers and lists through WriteList. The keys
// of a row are the control's name followed by the frame's, as in ValueEditFindFrame_1, with rows
// counted from 1.
void WriteFindFilterFile(const TFindFilterState& state, TZrIniFile& file)
{
    // A box that is missing from Checks is written as "0", so the file names every box of the
    // list.
    for (const QString& box : FindCheckBoxNames())
        file.WriteString(FileSection, box, state.Checks.value(box) ? QStringLiteral("1") : QStringLiteral("0"));
    file.WriteInteger(FileSection, QStringLiteral("FromDateEdit"), int32_t(std::floor(state.FromDate)));
    file.WriteInteger(FileSection, QStringLiteral("ToDateEdit"), int32_t(std::floor(state.ToDate)));
    file.WriteString(FileSection, QStringLiteral("CallEdit"), state.Call);
    file.WriteString(FileSection, QStringLiteral("ClubNameEdit"), state.Club);
    // The choice is stored as its text and not as its index; an index out of range is written as
    // the first item.
    file.WriteString(FileSection, QStringLiteral("DupesQSOCheckComboBox"), DupesItemTexts().value(state.DupesIndex, DupesItemTexts().front()));
    file.WriteList(FileSection, QStringLiteral("CallsListBox"), state.Calls);
    file.WriteList(FileSection, QStringLiteral("BandEdit"), state.Bands);
    file.WriteList(FileSection, QStringLiteral("ModeEdit"), state.Modes);
    file.WriteList(FileSection, QStringLiteral("WAZEdit"), state.WAZ);
    file.WriteList(FileSection, QStringLiteral("ITUEdit"), state.ITU);
    file.WriteList(FileSection, QStringLiteral("CountryEdit"), state.Countries);
    for (size_t r = 0; r < state.Rows.size(); ++r) {
        const TFindFrameState& row = state.Rows[r];
        const QString frame = QStringLiteral("FindFrame_") + QString::number(r + 1);
        auto flag = [&](const char* name, bool value) {
            file.WriteString(FileSection, QLatin1String(name) + frame, value ? QStringLiteral("1") : QStringLiteral("0"));
        };
        flag("CustomFieldCheckBox", row.Use);
        flag("NotEmptyCheckbox", row.NotEmpty);
        flag("EmptyCheckbox", row.Empty);
        flag("CustomCommandCheckBox", row.Custom);
        flag("UniqueCheckBox", row.Unique);
        file.WriteString(FileSection, QStringLiteral("CustomWHERECommandEdit") + frame, row.Where);
        file.WriteString(FileSection, QStringLiteral("FieldNameComboBox") + frame, row.FieldName);
        file.WriteString(FileSection, QStringLiteral("ValueEdit") + frame, row.Value);
        file.WriteString(FileSection, QStringLiteral("CustomORDERBYCommandEdit") + frame, row.GroupBy);
    }
}

// Ticks, dates, texts and row values in the state are overwritten, with a default where the file
// lacks a key: unticked, today in UTC, or empty. Only the lists are merged into what the state
// already holds.
void ReadFindFilterFile(const TZrIniFile& file, TFindFilterState& state)
{
    // Only "1" counts as ticked, spaces around it aside; any other text, "true" included, reads as
    // unticked.
    auto flag = [&](const QString& key) { return file.ReadString(FileSection, key, QStringLiteral("0")).trimmed() == QLatin1String("1"); };
    for (const QString& box : FindCheckBoxNames())
        state.Checks[box] = flag(box);
    const int32_t today = int32_t(std::floor(NowUTCDateTime()));
    state.FromDate = file.ReadInteger(FileSection, QStringLiteral("FromDateEdit"), today);
    state.ToDate = file.ReadInteger(FileSection, QStringLiteral("ToDateEdit"), today);
    state.Call = file.ReadString(FileSection, QStringLiteral("CallEdit"), QString());
    state.Club = file.ReadString(FileSection, QStringLiteral("ClubNameEdit"), QString());
    // A text that is not found gives -1, which is raised to 0, the item without grouping.
    state.DupesIndex = std::max<int>(0, int(DupesItemTexts().indexOf(file.ReadString(FileSection, QStringLiteral("DupesQSOCheckComboBox"), QString()))));
    // Calls and ticks add to those already there.
    auto merge = [&](const char* key, QStringList& list) {
        QStringList stored;
        file.ReadList(FileSection, QLatin1String(key), stored);
        for (const QString& s : stored) {
            if (!s.isEmpty() && !list.contains(s))
                list << s;
        }
    };
    merge("CallsListBox", state.Calls);
    merge("BandEdit", state.Bands);
    merge("ModeEdit", state.Modes);
    merge("WAZEdit", state.WAZ);
    merge("ITUEdit", state.ITU);
    merge("CountryEdit", state.Countries);
    // The state decides how many rows are read, so rows in the file beyond that number are left
    // alone.
    for (size_t r = 0; r < state.Rows.size(); ++r) {
        TFindFrameState& row = state.Rows[r];
        const QString frame = QStringLiteral("FindFrame_") + QString::number(r + 1);
        row.Use = flag(QStringLiteral("CustomFieldCheckBox") + frame);
        row.NotEmpty = flag(QStringLiteral("NotEmptyCheckbox") + frame);
        row.Empty = flag(QStringLiteral("EmptyCheckbox") + frame);
        row.Custom = flag(QStringLiteral("CustomCommandCheckBox") + frame);
        row.Unique = flag(QStringLiteral("UniqueCheckBox") + frame);
        row.Where = file.ReadString(FileSection, QStringLiteral("CustomWHERECommandEdit") + frame, QString());
        row.FieldName = file.ReadString(FileSection, QStringLiteral("FieldNameComboBox") + frame, QString());
        row.Value = file.ReadString(FileSection, QStringLiteral("ValueEdit") + frame, QString());
        row.GroupBy = file.ReadString(FileSection, QStringLiteral("CustomORDERBYCommandEdit") + frame, QString());
    }
}
