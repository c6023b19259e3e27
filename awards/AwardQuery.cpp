/*
 * Builds an award crosstab from a log database and turns its cells into texts and statuses.
 * OpenAwardQuery reads the award definition, gives criteria values and pivot names small numeric
 * ids, counts the QSOs of the selected logs in a flat array of cells, and then joins those sums to
 * the rows to be shown. The flag bits chosen by BuildTransformClause decide which flag columns are
 * read, which make a QSO confirmed and which AwardCellText and GetCfmWkd sum up. A cell must
 * therefore be decoded with the spec it was counted with.
 */
#include "AwardQuery.h"
#include "AwardsBase.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include <QHash>
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

// --- Cells -------------------------------------------------------------------------

TAwardCellSpec BuildTransformClause(uint32_t sentFlags, uint32_t receivedFlags, uint8_t kind)
{
    TAwardCellSpec spec;
    spec.Kind = kind;
    // The masks come before the zero tests, so bits outside the six sent and sixteen received
    // flags count as none set: sent flags 0x40 become 0 and then 0x3F, all six.
    spec.Sent = sentFlags & 0x3Fu;
    spec.Received = receivedFlags & 0xFFFFu;
    if (spec.Sent == 0)
        spec.Sent = 0x3Fu;
    if (spec.Received == 0)
        spec.Received = 0xFFFFu;
    return spec;
}

void ConfirmationBoxesToFlags(uint32_t boxes, uint32_t& sentFlags, uint32_t& receivedFlags)
{
    receivedFlags = boxes & 0xFFFFu;
    // Boxes 6 to 15 have no sent flag and drop out here: boxes 0x41 give received flags 0x41 but
    // sent flags 0x01.
    sentFlags = boxes & 0x3Fu;
}

namespace {

// Jet's Str of a whole number: a leading blank unless negative.
QString JetStr(int64_t n) { return n < 0 ? QString::number(n) : u' ' + QString::number(n); }

// The sum of the counts whose bit is set.
template <size_t N>
int64_t FlagSum(const std::array<int32_t, N>& counts, uint32_t flags)
{
    // The sum is 64 bits wide, so adding up to sixteen 32-bit counts cannot overflow it.
    int64_t s = 0;
    for (size_t i = 0; i < N; ++i)
        if (flags & (1u << i))
            s += counts[i];
    return s;
}

int64_t SentSum(const TAwardCell& cell, uint32_t flags) { return FlagSum(cell.Sent, flags); }
int64_t ReceivedSum(const TAwardCell& cell, uint32_t flags) { return FlagSum(cell.Received, flags); }

// A number of a cell text, leading blanks allowed; not a number counts as zero.
bool NotZero(const QString& item)
{
    // An empty or unreadable item leaves ok false and so counts as zero, which the decoders take
    // as "flag not set".
    bool ok = false;
    const double v = item.trimmed().toDouble(&ok);
    return ok && v != 0;
}

}  // namespace

QString AwardCellText(const TAwardCell& cell, const TAwardCellSpec& spec)
{
    if (cell.Empty())
        return {};
    // The counts are held as positive numbers and negated here where flags are written. With kind
    // 2, three sent and no received flags give "-3/ 0"; with kind 1, five QSOs of which two are
    // confirmed give " 5/ 2", not negated.
    switch (spec.Kind) {
    // This form writes every count whatever flags the spec names, because the position of an item
    // tells GetCfmWkd which box it belongs to.
    case 0: {
        QStringList sent, received;
        for (int32_t v : cell.Sent)
            sent << JetStr(-int64_t(v));
        for (int32_t v : cell.Received)
            received << JetStr(-int64_t(v));
        return sent.join(u'_') + u'/' + received.join(u'_');
    }
    case 1:
        return JetStr(cell.Qsos) + u'/' + JetStr(cell.Confirmed);
    default:
        return JetStr(-SentSum(cell, spec.Sent)) + u'/' + JetStr(-ReceivedSum(cell, spec.Received));
    }
}

namespace {

// The per-method status: the letters of the checked boxes whose received
// item is set, else those whose sent item is set, else "Wkd".
template <class TReceived, class TSent>
TCfmWkd DecodeMethod(uint32_t checkedBoxes, TReceived receivedSet, TSent sentSet)
{
    // The empty CfmWkdValue is the test for "nothing found yet" in the steps below, so received
    // letters win over sent ones and the two kinds are not mixed in one status.
    TCfmWkd r;
    const TConfirmationKind* kinds = ConfirmationKinds();
    for (int i = 0; i < AwardReceivedFlagCount; ++i)
        if ((checkedBoxes & (1u << i)) && receivedSet(i)) {
            r.CfmWkdType = TCfmWkdType::cwCfm;
            r.CfmWkdValue += QLatin1String(kinds[i].ReceivedLetter);
        }
    // Only the first six boxes have a sent flag, hence the shorter loop; a checked box above them
    // can contribute a received letter alone.
    if (r.CfmWkdValue.isEmpty())
        for (int i = 0; i < AwardSentFlagCount; ++i)
            if ((checkedBoxes & (1u << i)) && sentSet(i)) {
                r.CfmWkdType = TCfmWkdType::cwSnt;
                r.CfmWkdValue += QLatin1String(kinds[i].SentLetter);
            }
    if (r.CfmWkdValue.isEmpty()) {
        r.CfmWkdType = TCfmWkdType::cwWkd;
        r.CfmWkdValue = QStringLiteral("Wkd");
    }
    return r;
}

TCfmWkd DecodeSums(bool received, bool sent)
{
    // Received is tested first because it outranks sent. This function has no result for an empty
    // cell, so callers must deal with that case beforehand.
    if (received)
        return {TCfmWkdType::cwCfm, QStringLiteral("Cfm")};
    if (sent)
        return {TCfmWkdType::cwSnt, QStringLiteral("Snt")};
    return {TCfmWkdType::cwWkd, QStringLiteral("Wkd")};
}

}  // namespace

TCfmWkd GetCfmWkd(const QString& cellText, bool showMethod, uint32_t checkedBoxes)
{
    // The default TCfmWkd is cwNone with no text, which keeps "no QSO" apart from "Wkd", a QSO
    // without a matching flag.
    if (cellText.isEmpty())
        return {};
    // A text without a slash is taken as the sent part alone. For "-3/ 0" without methods the
    // received part " 0" is zero and the sent part is not, so the result is "Snt".
    const int slash = cellText.indexOf(u'/');
    const QString sentPart = slash < 0 ? cellText : cellText.left(slash);
    const QString receivedPart = slash < 0 ? QString() : cellText.mid(slash + 1);
    if (!showMethod)
        return DecodeSums(NotZero(receivedPart), NotZero(sentPart));
    const QStringList received = receivedPart.split(u'_');
    const QStringList sent = sentPart.split(u'_');
    // The size checks make items that a shorter text lacks count as not set, instead of reading
    // past the end of the lists.
    return DecodeMethod(
        checkedBoxes, [&](int i) { return i < received.size() && NotZero(received[i]); },
        [&](int i) { return i < sent.size() && NotZero(sent[i]); });
}

TCfmWkd GetCfmWkd(const TAwardCell& cell, const TAwardCellSpec& spec, bool showMethod, uint32_t checkedBoxes)
{
    // A cell read in the other form than it was made decodes as its text does.
    if (cell.Empty() || spec.Kind != (showMethod ? 0 : 2))
        return GetCfmWkd(AwardCellText(cell, spec), showMethod, checkedBoxes);
    // The counts are not negative, so a sum is zero exactly when none of the chosen flags was
    // counted; the minus sign of the text form makes no difference here.
    if (!showMethod)
        return DecodeSums(ReceivedSum(cell, spec.Received) != 0, SentSum(cell, spec.Sent) != 0);
    return DecodeMethod(
        checkedBoxes, [&](int i) { return cell.Received[i] != 0; }, [&](int i) { return cell.Sent[i] != 0; });
}

QString GetCfmCondition(uint32_t checkedBoxes)
{
    QStringList terms;
    const TConfirmationKind* kinds = ConfirmationKinds();
    for (int i = 0; i < AwardReceivedFlagCount; ++i)
        if (checkedBoxes & (1u << i))
            terms << QLatin1String(kinds[i].ReceivedField) + QStringLiteral("=TRUE");
    // The parentheses hold the OR terms together when the result is appended to other conditions,
    // and the empty result can be appended without changing them.
    return terms.isEmpty() ? QString() : QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + u')';
}

// --- The query ------------------------------------------------------------------------

namespace {

// Marks a failed look-up and a row without QSOs. Real ids count up from zero.
constexpr uint32_t NoId = 0xFFFFFFFFu;

// ASCII letters folded to lower case, as SQLite's NOCASE compares them.
void FoldInto(std::string& out, const unsigned char* text, int bytes)
{
    // Resizing in place lets the row loop reuse one string as its key. Bytes from 0x80 up pass
    // unchanged, so UTF-8 sequences stay whole and letters outside ASCII still differ by case.
    out.resize(bytes);
    for (int i = 0; i < bytes; ++i) {
        const unsigned char c = text[i];
        out[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
    }
}

std::string Fold(const QString& text)
{
    const QByteArray u = text.toUtf8();
    std::string out;
    FoldInto(out, reinterpret_cast<const unsigned char*>(u.constData()), int(u.size()));
    return out;
}

// The bytes of the first `chars` characters of UTF-8 text (Jet's LEFT).
int Utf8Prefix(const unsigned char* text, int bytes, int chars)
{
    // Bytes of the form 10xxxxxx continue a character and are not counted; the loop stops at the
    // start of character number chars + 1. "JO62qm" with 4 characters gives 4 bytes, and a text
    // that is too short gives its full length.
    int i = 0;
    for (int n = 0; i < bytes; ++i)
        if ((text[i] & 0xC0) != 0x80 && n++ == chars)
            break;
    return i;
}

// Jet's Int of a criteria text ("07" is 7); false when it is no number.
bool CriteriaInteger(const QString& text, int64_t& value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = int64_t(std::floor(v));
    return true;
}

std::string IntegerKey(int64_t v) { return std::to_string(v); }

// Interned values of one criteria level: the folded text (or the number)
// as key, the first value met for showing.
struct TInterned {
    // An id is the index into Shown and Number, so the three members must grow together; Add is
    // the place that does this.
    std::unordered_map<std::string, uint32_t> Ids;
    std::vector<QString> Shown;
    std::vector<double> Number;  // for numeric fields

    uint32_t Find(const std::string& key) const
    {
        auto it = Ids.find(key);
        return it == Ids.end() ? NoId : it->second;
    }
    uint32_t Add(const std::string& key, const QString& shown, double number = 0)
    {
        // The id offered is the current size, and try_emplace ignores it for a known key. Adding
        // "dl" after "DL" under the same folded key returns the old id and leaves the shown text
        // as "DL".
        auto [it, added] = Ids.try_emplace(key, uint32_t(Shown.size()));
        if (added) {
            Shown.push_back(shown);
            Number.push_back(number);
        }
        return it->second;
    }
};

QStringList UniqueNoCase(const QStringList& list)
{
    // Order and first spelling are kept. The pivot list depends on this, since a repeated name
    // would put its ids out of step with its columns.
    QStringList out;
    for (const QString& s : list)
        if (!out.contains(s, Qt::CaseInsensitive))
            out << s;
    return out;
}

QString Placeholders(int count)
{
    QStringList q;
    for (int i = 0; i < count; ++i)
        q << QStringLiteral("?");
    return q.join(u',');
}

int CompareNoCase(const QString& a, const QString& b)
{
    // Units are compared after folding ASCII capitals; when one text is the beginning of the
    // other, the shorter comes first, so "K" sorts before "ka".
    const int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'A' && x <= 'Z')
            x += 32;
        if (y >= 'A' && y <= 'Z')
            y += 32;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// A null flag means the query cannot be cancelled. Relaxed order is enough because no other data
// is read on the strength of the flag.
bool Cancelled(const TAwardQueryInput& input) { return input.Cancel && input.Cancel->load(std::memory_order_relaxed); }

}  // namespace

TAwardQueryResult OpenAwardQuery(const TAwardQueryInput& input)
{
    TAwardQueryResult r;
    // Checked before a database is opened. The errors of this function are thrown, whereas a
    // cancel returns a result whose Cancelled is set and whose Rows and Cells are still empty.
    if (input.SelectedLogs.isEmpty())
        throw EZrException(QStringLiteral("No log selected"));

    // 1. The award.
    TZrConnection awards;
    awards.Open(input.AwardsBaseFile);
    TAwardDef def;
    if (!ReadAwardDef(awards, input.AwardName, def))
        throw EZrException(QStringLiteral("Award not found: ") + input.AwardName);
    // The code below keeps three slots for values and ids, so the count must be from 1 to 3; zero
    // is refused here.
    const int count = def.CriteriaCount();
    if (count == 0)
        throw EZrException(QStringLiteral("Award without criteria: ") + input.AwardName);
    const TAwardMatch firstMatch = AwardFirstMatch(def.FirstField);
    r.BigWWLoc = firstMatch == TAwardMatch::amLeft2;
    r.FirstField = AwardLogColumn(def.FirstField);
    r.SecondField = def.SecondField;
    r.ThridField = def.ThridField;
    r.InputCountFieldsParam = count;
    r.FirstFieldVisible = def.FirstFieldVisible;
    r.VisibleCountFieldsParam = AwardVisibleCount(count, def.SecondFieldVisible, r.FirstFieldVisible);
    const QStringList fields = QStringList{r.FirstField, r.SecondField, r.ThridField}.mid(0, count);
    for (const QString& f : fields)
        (void)QuoteJetName(f);

    // 2. Sort group.
    if (input.SortChanged) {
        r.SortItems = input.SortItems;
        r.SortIndex = input.SortIndex;
    } else {
        r.SortItems = QStringList{QStringLiteral("First criteria")};
        if (count > 1)
            r.SortItems << QStringLiteral("Second criteria");
        if (count > 2)
            r.SortItems << QStringLiteral("Thrid criteria");
        r.SortIndex = 0;
    }
    r.SortVisible = r.SortItems.size() > 1;
    {
        QStringList quoted;
        for (const QString& c : input.CheckedContinents)
            quoted << QuotedSQLText(c);
        // This text is for the caller. The query itself does not use it and binds the checked
        // continents as parameters.
        r.ContinentSelected = quoted.join(u',');
    }

    // 3./4. Bands, modes, the award's rows; a free award clears four filters.
    const QStringList bands = UniqueNoCase(input.CheckedBands.isEmpty() ? input.BandItems : input.CheckedBands);
    QStringList modes = input.CheckedModes.isEmpty() ? input.ModeItems : input.CheckedModes;
    if (input.DXCCMode) {
        // One mode group expands to several log modes, separated by line breaks in the converted
        // text.
        QStringList expanded;
        for (const QString& group : modes)
            expanded << ConvertModeByType(group, TModeType::mtLogModeFromDXCCMode, false).split(u'\n', Qt::SkipEmptyParts);
        modes = expanded;
    }
    // Must follow the expansion, because two groups may contribute the same mode.
    modes = UniqueNoCase(modes);
    const std::vector<TAwardRow> awardRows = ReadAwardRowsOn(awards, def.AwardName);
    r.FreeAward = awardRows.empty();
    // Later steps read r.Filter and not input.Filter, so the reset for a free award reaches both
    // the WHERE clause and the choice of rows.
    r.Filter = input.Filter;
    if (r.FreeAward && r.Filter != TAwardFilter::afOnlyNotCfm)
        r.Filter = TAwardFilter::afNone;

    // 5. What a cell counts.
    uint32_t sent = 0, received = 0;
    ConfirmationBoxesToFlags(input.ConfirmationBoxes, sent, received);
    // With no box checked the spec stands for all flags, so a QSO with any received flag then
    // counts as confirmed.
    r.Spec = BuildTransformClause(sent, received, input.ShowCfmWkdMethod ? 0 : 2);
    // Limits the flag columns to those the cell form needs: all 22 for kind 0, the chosen ones for
    // kind 2.
    const uint32_t readSent = r.Spec.Kind == 0 ? 0x3Fu : r.Spec.Kind == 1 ? 0u : r.Spec.Sent;
    const uint32_t readReceived = r.Spec.Kind == 0 ? 0xFFFFu : r.Spec.Received;

    r.PivotColumns = input.ByBands ? bands : modes;
    r.FieldNames = fields + r.PivotColumns;
    const int pivots = int(r.PivotColumns.size());

    // Interned values; a listed award's values are known before any QSO.
    TInterned levels[3];
    TInterned pivotIds;
    // A pivot id has to equal the column's position in PivotColumns, because it is used directly
    // as the offset within a block of cells. This holds as the list has no duplicates.
    for (int p = 0; p < pivots; ++p)
        pivotIds.Add(Fold(r.PivotColumns[p]), r.PivotColumns[p]);
    // Makes the key of an award value, which must have the same form as the key the row loop makes
    // from a QSO. For integer matching "07" and "7" both give "7"; a first value that is no number
    // gives false and can match no QSO.
    auto awardKey = [&](int level, const QString& value, std::string& key) {
        if (level == 0 && firstMatch == TAwardMatch::amInteger) {
            int64_t v = 0;
            if (!CriteriaInteger(value, v))
                return false;
            key = IntegerKey(v);
        } else
            key = Fold(value);
        return true;
    };
    if (!r.FreeAward) {
        std::string key;
        // Interning these values first lets the row loop reject a QSO whose value the award does
        // not list with one look-up.
        for (const TAwardRow& row : awardRows) {
            const QString values[3] = {row.FirstCriteria, row.SecondCriteria, row.ThridCriteria};
            for (int l = 0; l < count; ++l)
                if (awardKey(l, values[l], key))
                    levels[l].Add(key, values[l]);
        }
    }

    // 6.-8. One pass over the chosen logs: the criteria, the pivot and the
    // flags of every QSO that passes the filters, summed per combination.
    // The pivot column's list is applied by the pivot look-up, the other
    // list (modes by bands, bands by modes) by a look-up of its own: both
    // compare as the database does, without ASCII case.
    const QString pivotColumn = input.ByBands ? QStringLiteral("BandADIF") : QStringLiteral("Mode");
    const QString listColumn = input.ByBands ? QStringLiteral("Mode") : QStringLiteral("BandADIF");
    TInterned listIds;
    for (const QString& item : input.ByBands ? modes : bands)
        listIds.Add(Fold(item), item);
    // The column order is a contract with the row loop: the criteria, the pivot at index count,
    // the other list at count + 1, then the sent and the received flags in ascending order.
    QStringList columns = fields;
    columns << pivotColumn << listColumn;
    std::vector<int> sentColumns, receivedColumns;  // flag index per read column
    const TConfirmationKind* kinds = ConfirmationKinds();
    for (int i = 0; i < AwardSentFlagCount; ++i)
        if (readSent & (1u << i)) {
            columns << QLatin1String(kinds[i].SentField);
            sentColumns.push_back(i);
        }
    for (int i = 0; i < AwardReceivedFlagCount; ++i)
        if (readReceived & (1u << i)) {
            columns << QLatin1String(kinds[i].ReceivedField);
            receivedColumns.push_back(i);
        }
    QStringList quotedColumns;
    for (const QString& c : columns)
        quotedColumns << QuoteJetName(c);

    // Maps the packed ids of a combination to its number, which indexes comboIds and, times the
    // pivot count, cells. The three live outside the log loop, so equal combinations from several
    // logs add up.
    std::unordered_map<uint64_t, uint32_t> combos;
    std::vector<std::array<uint32_t, 3>> comboIds;
    std::vector<TAwardCell> cells;  // combo * pivots + pivot

    TZrConnection log;
    log.Open(input.LogDatabaseFile);
    sqlite3* db = log.Handle();
    if (!db)
        throw EZrException(QStringLiteral("No SQLite handle"));
    const TSqliteProgressStop progressStop(db, 1000, input.Cancel);

    // Without a checked box there would be no terms and the condition would be an empty pair of
    // parentheses, so the filter is then left out of the SQL.
    const bool onlyCfm = r.Filter == TAwardFilter::afOnlyCfm && input.ConfirmationBoxes != 0;
    std::string key;
    for (int logIndex = 0; logIndex < input.SelectedLogs.size(); ++logIndex) {
        if (Cancelled(input)) {
            r.Cancelled = true;
            return r;
        }
        QStringList where;
        std::vector<QByteArray> values;
        // The comparison is not true for NULL either, so both empty and missing criteria values
        // are left out of a free award.
        if (r.FreeAward)
            for (const QString& f : fields)
                where << QuoteJetName(f) + QStringLiteral(" <> ''");
        // Adds the placeholders and their texts in one step, which keeps values in the order of
        // the question marks.
        auto inList = [&](const QString& column, const QStringList& items) {
            where << QuoteJetName(column) + QStringLiteral(" IN (") + Placeholders(int(items.size())) + u')';
            for (const QString& s : items)
                values.push_back(s.toUtf8());
        };
        if (r.PivotColumns.isEmpty() || listIds.Shown.empty())
            where << QStringLiteral("0");  // an empty list: no QSO
        if (!input.Operators.isEmpty())
            inList(QStringLiteral("Operator"), input.Operators);
        if (!input.CheckedPropagationModes.isEmpty())
            inList(QStringLiteral("PropagationMode"), input.CheckedPropagationModes);
        if (!input.CheckedContinents.isEmpty())
            inList(QStringLiteral("Continent"), input.CheckedContinents);
        if (onlyCfm) {
            QStringList terms;
            for (int i = 0; i < AwardReceivedFlagCount; ++i)
                if (input.ConfirmationBoxes & (1u << i))
                    terms << QLatin1String(kinds[i].ReceivedField) + QStringLiteral(" <> 0");
            where << u'(' + terms.join(QStringLiteral(" OR ")) + u')';
        }
        // Gives WHERE a condition when no filter applies, since the date condition is appended
        // behind it.
        if (where.isEmpty())
            where << QStringLiteral("1");
        // The same suffix must go into the date SQL and into the date parameters, as the
        // parameters are found by name further down.
        const QString suffix = QString::number(logIndex);
        const QString sql = QStringLiteral("SELECT ") + quotedColumns.join(u',') + QStringLiteral(" FROM ") +
                            QuoteJetName(input.SelectedLogs[logIndex]) + QStringLiteral(" WHERE ") +
                            where.join(QStringLiteral(" AND ")) + input.DatePeriod.AddDatePeriodSQL(QStringLiteral("AND"), suffix);
        TSqliteStatement st(db, sql);
        // The date terms stand behind the question marks, so SQLite numbers the marks from 1: two
        // operators and one continent are parameters 1, 2 and 3. The vector is complete before the
        // first bind and outlives the statement, so the pointers stay valid while it steps.
        for (size_t i = 0; i < values.size(); ++i)
            st.BindUtf8Static(int(i + 1), values[i].constData(), int(values[i].size()));
        const QVariantMap dates = input.DatePeriod.DatePeriodParameters(suffix);
        for (auto it = dates.cbegin(); it != dates.cend(); ++it) {
            const int index = st.ParameterIndex((u':' + it.key()).toUtf8().constData());
            if (index > 0)
                st.BindDouble(index, it.value().toDouble());
        }

        const int pivotCol = count;
        const int listCol = count + 1;
        const int firstFlagCol = count + 2;
        int rc;
        // The cancel flag is polled once per 1024 rows, which keeps the check cheap in a long log.
        uint32_t rowsRead = 0;
        while ((rc = st.StepCode()) == SQLITE_ROW) {
            if ((++rowsRead & 1023u) == 0 && Cancelled(input))
                break;
            // The pivot value.
            const unsigned char* pv = st.Utf8(pivotCol);
            if (!pv)
                continue;
            FoldInto(key, pv, st.Bytes(pivotCol));
            // The look-up has to come before key is overwritten with the other list's value.
            const uint32_t pivot = pivotIds.Find(key);
            if (pivot == NoId)
                continue;
            const unsigned char* lv = st.Utf8(listCol);
            if (!lv)
                continue;
            FoldInto(key, lv, st.Bytes(listCol));
            if (listIds.Find(key) == NoId)
                continue;
            // The criteria values as match keys.
            std::array<uint32_t, 3> ids{0, 0, 0};
            bool matched = true;
            for (int l = 0; l < count && matched; ++l) {
                // The stored type is taken before the value is read as text, because SQLite may
                // convert the value on that read and the type is then no longer reliable.
                const int type = st.ColumnType(l);
                if (type == SQLITE_NULL) {
                    matched = false;
                    break;
                }
                if (l == 0 && firstMatch == TAwardMatch::amInteger && !r.FreeAward) {
                    if (type == SQLITE_INTEGER)
                        key = IntegerKey(st.Int64(l));
                    else {
                        // A real number matches when it is whole: 14.0 gives the key "14", while
                        // 14.5 and a value stored as text are passed over.
                        const double d = st.Double(l);
                        if (type != SQLITE_FLOAT || d != std::floor(d)) {
                            matched = false;
                            break;
                        }
                        key = IntegerKey(int64_t(d));
                    }
                } else {
                    const unsigned char* t = st.Utf8(l);
                    int bytes = st.Bytes(l);
                    // Cuts the QSO's value, not the award's: with amLeft2 "JO62qm" becomes "jo"
                    // and meets the award value "JO". A free award keeps the full value, as it has
                    // no list to match.
                    if (l == 0 && !r.FreeAward && firstMatch != TAwardMatch::amEqual && firstMatch != TAwardMatch::amInteger)
                        bytes = Utf8Prefix(t, bytes, firstMatch == TAwardMatch::amLeft4 ? 4 : 2);
                    FoldInto(key, t, bytes);
                }
                if (r.FreeAward) {
                    const bool numeric = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
                    // Looking up first avoids building a QString for values already known. NaN in
                    // Number marks a text, which the sort below relies on.
                    ids[l] = levels[l].Find(key);
                    if (ids[l] == NoId)
                        ids[l] = levels[l].Add(key,
                                               QString::fromUtf8(reinterpret_cast<const char*>(st.Utf8(l)),
                                                                 st.Bytes(l)),
                                               numeric ? st.Double(l) : std::nan(""));
                    // Each id gets 21 bits in the combined key, so ids must stay below 2097152; a
                    // larger one would run into its neighbour and merge different combinations.
                    if (ids[l] >= (1u << 21))
                        throw EZrException(QStringLiteral("Too many values for an award"));
                } else {
                    ids[l] = levels[l].Find(key);
                    // A value that is not on the award's list ends the loop, and the QSO is not
                    // counted.
                    matched = ids[l] != NoId;
                }
            }
            if (!matched)
                continue;
            // Packs the ids into one number: 2, 3, 0 gives 2 * 2^42 + 3 * 2^21. Criteria the award
            // does not have keep id 0. The row join below must pack in the same way.
            const uint64_t comboKey = (uint64_t(ids[0]) << 42) | (uint64_t(ids[1]) << 21) | uint64_t(ids[2]);
            auto [it, added] = combos.try_emplace(comboKey, uint32_t(comboIds.size()));
            if (added) {
                comboIds.push_back(ids);
                // A new combination gets one block of zeroed cells, one per pivot column. Growing
                // may move the array, so the cell reference is taken afterwards.
                cells.resize(cells.size() + size_t(pivots));
            }
            // With 10 pivot columns, combination 3 and pivot 4 use cell 34.
            TAwardCell& cell = cells[size_t(it->second) * size_t(pivots) + pivot];
            ++cell.Qsos;
            // Walks the flag columns in the order they were added to the SELECT, so a change to
            // one side needs the same change to the other.
            int col = firstFlagCol;
            for (int f : sentColumns)
                if (st.Int(col++) != 0)
                    ++cell.Sent[f];
            bool confirmed = false;
            for (int f : receivedColumns)
                if (st.Int(col++) != 0) {
                    ++cell.Received[f];
                    // Kind 0 reads all sixteen flags, but only those in the spec confirm a QSO. A
                    // QSO with several of them still adds one to Confirmed.
                    confirmed = confirmed || (r.Spec.Received & (1u << f));
                }
            if (confirmed)
                ++cell.Confirmed;
        }
        // Tested before rc, because leaving the loop on a cancel leaves rc at SQLITE_ROW and would
        // otherwise be reported as a database error.
        if (Cancelled(input)) {
            r.Cancelled = true;
            return r;
        }
        if (rc != SQLITE_DONE)
            throw EZrException(SqliteError(db));
    }

    // 11. Rows: a listed award's own rows (grouped as the database groups
    // text), joined with the sums; a free award's combinations.
    struct TBuilt {
        // Combo links the row to its block of cells; NoId means that no counted QSO belongs to it.
        QStringList Criteria;
        uint32_t Combo = NoId;
        std::array<uint32_t, 3> Ids{NoId, NoId, NoId};  // free award: for numeric order
    };
    std::vector<TBuilt> built;
    if (r.FreeAward) {
        built.reserve(comboIds.size());
        // Each combination found becomes one row, shown with the spelling met first for its
        // values.
        for (uint32_t c = 0; c < comboIds.size(); ++c) {
            TBuilt b;
            for (int l = 0; l < count; ++l)
                b.Criteria << levels[l].Shown[comboIds[c][l]];
            b.Combo = c;
            b.Ids = comboIds[c];
            built.push_back(std::move(b));
        }
    } else {
        // These filters keep the rows that found a combination, while notWorked keeps those that
        // did not. Only cfm with checked boxes has also narrowed the QSOs in the SQL.
        const bool inner = r.Filter == TAwardFilter::afOnlyWkdCfm || r.Filter == TAwardFilter::afOnlyCfm ||
                           r.Filter == TAwardFilter::afOnlyNotCfm || r.Filter == TAwardFilter::afOnlyNotCfmAtAll;
        const bool notWorked = r.Filter == TAwardFilter::afOnlyNotWkd;
        std::unordered_map<std::string, bool> seen;
        for (const TAwardRow& row : awardRows) {
            const QString values[3] = {row.FirstCriteria, row.SecondCriteria, row.ThridCriteria};
            // The zero byte after each value keeps "AB", "C" apart from "A", "BC". The grouping
            // goes by text, so "07" and "7" stay two rows even with integer matching, and both
            // then point to the same cells.
            std::string group;
            for (int l = 0; l < count; ++l)
                group += Fold(values[l]) + '\0';
            if (!seen.try_emplace(group, true).second)
                continue;
            TBuilt b;
            std::array<uint32_t, 3> ids{0, 0, 0};
            bool all = true;
            for (int l = 0; l < count; ++l) {
                b.Criteria << values[l];
                // The values were interned above, so an id is missing here just when an integer
                // criteria is no number; such a row stays without QSOs.
                ids[l] = awardKey(l, values[l], key) ? levels[l].Find(key) : NoId;
                all = all && ids[l] != NoId;
            }
            if (all) {
                auto it = combos.find((uint64_t(ids[0]) << 42) | (uint64_t(ids[1]) << 21) | uint64_t(ids[2]));
                if (it != combos.end())
                    b.Combo = it->second;
            }
            if ((inner && b.Combo == NoId) || (notWorked && b.Combo != NoId))
                continue;
            built.push_back(std::move(b));
        }
    }

    // 12. Order.
    std::vector<int> orderLevels;
    const int sortIndex = r.SortIndex;
    // A free award ignores the chosen sort item and sorts by its visible first criteria, then by
    // the others.
    if (r.FreeAward) {
        if (r.FirstFieldVisible)
            orderLevels.push_back(0);
        for (int l = 1; l < count; ++l)
            orderLevels.push_back(l);
    } else {
        // With three criteria and the first one visible, index 0 sorts by levels 0, 1, 2. Index 1
        // starts with 1, 2 and index 2 with 2; the loop below appends the levels left out, giving
        // 1, 2, 0 and 2, 0, 1.
        if (r.FirstFieldVisible && sortIndex == 0)
            orderLevels.push_back(0);
        if (count > 1 && sortIndex <= 1)
            orderLevels.push_back(1);
        if (count > 2)
            orderLevels.push_back(2);
    }
    for (int l = 0; l < count; ++l)
        if (std::find(orderLevels.begin(), orderLevels.end(), l) == orderLevels.end())
            orderLevels.push_back(l);
    auto compareLevel = [&](const TBuilt& a, const TBuilt& b, int l) {
        // SQLite's order: numbers by value before texts.
        if (r.FreeAward) {
            const double x = levels[l].Number[a.Ids[l]], y = levels[l].Number[b.Ids[l]];
            // Two numbers compare by value, so 2 comes before 10, which a text comparison would
            // reverse. Two texts fall through to CompareNoCase.
            if (!std::isnan(x) || !std::isnan(y)) {
                if (std::isnan(x) != std::isnan(y))
                    return std::isnan(x) ? 1 : -1;
                return x < y ? -1 : x > y ? 1 : 0;
            }
        }
        return CompareNoCase(a.Criteria[l], b.Criteria[l]);
    };
    // The first level that differs decides. Rows equal on every level keep the order in which they
    // were built.
    std::stable_sort(built.begin(), built.end(), [&](const TBuilt& a, const TBuilt& b) {
        for (int l : orderLevels)
            if (const int c = compareLevel(a, b, l))
                return c < 0;
        return false;
    });

    // The old size is the start of the shared empty block, so it must be taken before the resize.
    const size_t emptyCells = cells.size();
    cells.resize(cells.size() + size_t(pivots));
    r.Cells = std::move(cells);
    r.Rows.reserve(built.size());
    // Rows hold an offset into Cells and not a pointer, so they stay valid when the result is
    // moved or copied.
    for (TBuilt& b : built)
        r.Rows.push_back({std::move(b.Criteria), b.Combo != NoId ? size_t(b.Combo) * size_t(pivots) : emptyCells});
    return r;
}

void AddCell(TAwardCell& into, const TAwardCell& cell)
{
    // Confirmed depends on the spec's received flags, so both cells should come from the same spec
    // for the sum to have a meaning. Adding an empty cell changes nothing.
    into.Qsos += cell.Qsos;
    into.Confirmed += cell.Confirmed;
    for (size_t i = 0; i < into.Sent.size(); ++i)
        into.Sent[i] += cell.Sent[i];
    for (size_t i = 0; i < into.Received.size(); ++i)
        into.Received[i] += cell.Received[i];
}
