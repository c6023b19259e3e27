/*
 * Turns row positions of an ordered SQL view into sort keys and back, so that a page is read near
 * its place and not by stepping over every row before it. A built index cuts the order into
 * segments, each with a first key, a row count and, in row-list mode, the integer key-field values
 * of its rows. Before a build, provisional mode works from a row count and a few remembered key
 * positions. Setup comes first, then Build, Adopt or StartProvisional; Inserted and Removed then
 * keep the segments in step with single rows. Values compared in memory must sort exactly as
 * SQLite sorts them, since the binary searches mix both.
 */
#include "LogPositionIndex.h"
#include "LogIndexScan.h"
#include "Utils/db/SqliteStatement.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/Utils_JetSql.h"
#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <algorithm>

namespace {

// Ranks a value by SQLite's storage-class order: nulls, numbers, text, blobs. Integers and reals
// share rank 1 because SQLite compares them with each other by value.
int NumericRank(const QVariant& v)
{
    // A null variant can still carry a type, so null is tested before the type is looked at.
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::QString:
        return 2;
    case QMetaType::QByteArray:
        return 3;
    default:
        return 1;
    }
}

// Meaningful only for values NumericRank puts at 1: whatever is not floating point there counts as
// an integer.
bool IsIntegral(const QVariant& v)
{
    const int t = v.typeId();
    return t != QMetaType::Double && t != QMetaType::Float;
}

// Byte order as in memcmp, with noCase folding only ASCII A to Z, as SQLite's NOCASE does. Other
// letters keep their bytes, so an accented capital and its small letter stay different.
int CompareBytes(const QByteArray& a, const QByteArray& b, bool noCase)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Unsigned, because UTF-8 bytes from 0x80 up would turn negative as signed chars and sort
        // before ASCII.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (noCase) {
            if (x >= 'A' && x <= 'Z')
                x = x - 'A' + 'a';
            if (y >= 'A' && y <= 'Z')
                y = y - 'A' + 'a';
        }
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With a common prefix the shorter value comes first: "ab" before "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::vector<std::vector<QVariant>> AllRows(TSqliteStatement& q, const QVariantMap& params)
{
    std::vector<std::vector<QVariant>> rows;
    q.Bind(params);
    const int columns = q.ColumnCount();
    while (q.Step()) {
        std::vector<QVariant> row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.push_back(q.Value(i));
        rows.push_back(std::move(row));
    }
    // A stepped SQLite statement must be reset before it can be bound again, and until then it can
    // hold its read open.
    q.Reset();
    return rows;
}

}  // namespace

// Returns -1, 0 or 1 in ascending terms; Compare applies the direction of the column. Different
// storage classes are settled by rank alone, so any number comes before any text.
int CompareStoredValues(const QVariant& a, const QVariant& b, bool noCase)
{
    const int ra = NumericRank(a), rb = NumericRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1:
        // Two integers are compared as 64-bit values: as doubles, 9007199254740992 and
        // 9007199254740993 would come out equal.
        if (IsIntegral(a) && IsIntegral(b)) {
            const qint64 x = a.toLongLong(), y = b.toLongLong();
            return x == y ? 0 : (x < y ? -1 : 1);
        } else {
            const double x = a.toDouble(), y = b.toDouble();
            return x == y ? 0 : (x < y ? -1 : 1);
        }
    case 2:
        // Text is compared as UTF-8 and not as QString's UTF-16 units, where surrogate pairs sort
        // differently: U+1F600 comes after U+FF5E in UTF-8 but before it in UTF-16.
        return CompareBytes(a.toString().toUtf8(), b.toString().toUtf8(), noCase);
    default:
        return CompareBytes(a.toByteArray(), b.toByteArray(), false);
    }
}

TLogPositionIndex::TLogPositionIndex(TSqliteStatementCache& statements) : FStatements(statements) {}

// Drops all state of the former view without reading the database; positions can be asked for only
// after Build, Adopt or StartProvisional. The last key must be the key field: it tells rows with
// equal sort values apart, and KeyOfKeyField and the row lists look rows up by it.
void TLogPositionIndex::Setup(const QString& selectText, const QString& tableName, const QString& where,
                              const QVariantMap& params, const std::vector<TLogKeyColumn>& keys)
{
    if (keys.empty())
        throw EZrException(QStringLiteral("An ordered view needs its key field as the last key"));
    FSelect = selectText;
    FTable = tableName;
    FWhere = where.trimmed();
    FKeyedWhere.clear();
    FParams = params;
    FKeys = keys;
    // These caches are derived from the select text, filter and keys, so they go whenever those
    // change.
    FKeyColumns.clear();
    FListedRowsSql.clear();
    FKeyOfKeyFieldSql.clear();
    FKeyHasNull.assign(keys.size(), true);  // unknown until the pass
    FSegments.clear();
    FStartsValid = false;
    FCount = 0;
    FBuilt = false;
    FProvisional = false;
    FRowLists = false;
    FAnchors.clear();
}

// The condition stands in for the view's filter when ReadListedRows fetches rows by their
// key-field values. Setup clears it, so it has to be set after Setup.
void TLogPositionIndex::SetKeyedWhere(const QString& condition)
{
    FKeyedWhere = condition.trimmed();
    FListedRowsSql.clear();
}

// The order of the names matters: FirstKey takes column i of such a select as key i.
QString TLogPositionIndex::KeyList() const
{
    QStringList names;
    for (const TLogKeyColumn& k : FKeys)
        names << BracketJetName(k.Name);
    return names.join(QStringLiteral(", "));
}

// Reversing flips every column, which gives the exact mirror, nulls included: "D DESC, Id ASC"
// becomes "D ASC, Id DESC".
QString TLogPositionIndex::OrderBy(bool reversed) const
{
    QStringList parts;
    for (const TLogKeyColumn& k : FKeys)
        parts << BracketJetName(k.Name) + (k.Ascending != reversed ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

// Each condition gets its own brackets, because filters and key conditions may contain OR, which
// binds weaker than the AND joining them.
QString TLogPositionIndex::WherePart(const QStringList& conditions) const
{
    QStringList all;
    if (!FWhere.isEmpty())
        all << u'(' + FWhere + u')';
    for (const QString& c : conditions)
        all << u'(' + c + u')';
    return all.isEmpty() ? QString() : QStringLiteral(" WHERE ") + all.join(QStringLiteral(" AND "));
}

// With `after` set, the condition holds for the key's own row and those behind it; otherwise for
// the rows strictly before it. The two are complements, so every row is on one side. Values go
// into params under the prefix, and two conditions in one statement therefore need different
// prefixes.
QString TLogPositionIndex::KeyCondition(const TLogKey& key, bool after, const QString& prefix, QVariantMap& params) const
{
    const size_t n = FKeys.size();
    auto param = [&](size_t i) {
        const QString name = prefix + QString::number(i);
        params.insert(name, key[i]);
        return u':' + name;
    };
    const bool keyHasNull = std::any_of(key.begin(), key.end(), [](const QVariant& v) { return v.isNull(); });
    const bool ascending = std::all_of(FKeys.begin(), FKeys.end(), [](const TLogKeyColumn& k) { return k.Ascending; });
    const bool descending = std::none_of(FKeys.begin(), FKeys.end(), [](const TLogKeyColumn& k) { return k.Ascending; });
    const bool viewHasNull = std::find(FKeyHasNull.begin(), FKeyHasNull.end(), true) != FKeyHasNull.end();
    // A row-value comparison is lexicographic in one direction, so it fits only when all columns
    // run the same way. A null in the key would make comparisons null. In a descending order nulls
    // come last, and "<=" would lose those rows, so that form also needs columns known to hold
    // none.
    if (!keyHasNull && (ascending || (descending && !viewHasNull))) {  // a row-value range the order's index serves
        QStringList values;
        for (size_t i = 0; i < n; ++i)
            values << param(i);
        const QString rowValue = u'(' + KeyList() + u')';
        const QString keyValue = u'(' + values.join(QStringLiteral(", ")) + u')';
        // Descending, the later rows have the smaller values: behind key (5, 9) come (5, 8) and
        // then (4, 20).
        if (descending)
            return rowValue + (after ? QStringLiteral(" <= ") : QStringLiteral(" > ")) + keyValue;
        // A comparison is null only where a row's null decides it, and an
        // ascending order puts that row first: before the key.
        const QString atOrAfter = rowValue + QStringLiteral(" >= ") + keyValue;
        // For key (5, 9) a row (NULL, 3) compares as null; IFNULL makes that 0 and NOT makes it 1,
        // so the row counts as before the key. A plain "<" would drop it.
        return after ? atOrAfter : QStringLiteral("NOT IFNULL(") + atOrAfter + QStringLiteral(", 0)");
    }
    // Spelled out with SQLite's place of nulls: first ascending, last descending.
    QStringList terms;
    // Collects the equalities on the columns left of i: a row differs from the key first in column
    // i. For D ascending, Id descending and key (5, 7), the rows from the key on are "D > 5", or
    // "D = 5 AND (Id < 7 OR Id IS NULL)", or "D = 5 AND Id = 7".
    QStringList equal;
    for (size_t i = 0; i < n; ++i) {
        const QString col = BracketJetName(FKeys[i].Name);
        const bool null = key[i].isNull();
        // Larger values lie behind the key in an ascending column and before it in a descending
        // one.
        const bool greater = (after == FKeys[i].Ascending);  // the side of the order wanted, in value terms
        QString strict;
        // SQLite treats null as smaller than any value. So everything non-null is greater than a
        // null key, a smaller value includes null, and below a null key there is nothing and no
        // term is added.
        if (greater)
            strict = null ? col + QStringLiteral(" IS NOT NULL") : col + QStringLiteral(" > ") + param(i);
        else if (!null)
            strict = u'(' + col + QStringLiteral(" < ") + param(i) + QStringLiteral(" OR ") + col + QStringLiteral(" IS NULL)");
        if (!strict.isEmpty())
            terms << (equal.isEmpty() ? strict : equal.join(QStringLiteral(" AND ")) + QStringLiteral(" AND ") + strict);
        equal << (null ? col + QStringLiteral(" IS NULL") : col + QStringLiteral(" = ") + param(i));
    }
    if (after)
        terms << equal.join(QStringLiteral(" AND "));
    // No term is left when nothing can precede the key, as with an all-null key in ascending
    // order; the condition must then match no row.
    return terms.isEmpty() ? QStringLiteral("0 = 1") : u'(' + terms.join(QStringLiteral(") OR (")) + u')';
}

// Lets SQLite's query plan tell whether an index yields the order or a temporary B-tree sorts it.
// A partial sort, reported for the right part of the ORDER BY, counts too. The plan does not
// depend on parameter values here, so none are bound.
bool TLogPositionIndex::OrderNeedsSort()
{
    const QString sql = QStringLiteral("SELECT ") + KeyList() + QStringLiteral(" FROM ") + BracketJetName(FTable) + WherePart({}) +
                        OrderBy();
    TSqliteStatement plan(FStatements.Handle(), QStringLiteral("EXPLAIN QUERY PLAN ") + FStatements.Connection().Translate(sql));
    while (plan.Step()) {
        const QString detail = plan.Value(3).toString();
        if (detail.contains(QStringLiteral("TEMP B-TREE")) && detail.contains(QStringLiteral("ORDER BY")))
            return true;
    }
    return false;
}

// Fills the segments from one pass over the keys in order. Returns false only when cancelled, and
// the index is then not built.
bool TLogPositionIndex::Build(const std::atomic<bool>* cancel)
{
    FSegments.clear();
    FAnchors.clear();
    FCount = 0;
    FRowLists = false;
    // The index scan takes no filter, so it is tried only for a whole table.
    if (FWhere.isEmpty()) {
        // A whole-table order on an indexed column: two index reads, no sort of the rows.
        TLogIndexImage image;
        bool cancelled = false;
        if (ScanLogOrderFromIndexes(FStatements.Handle(), FTable, FKeys, SegmentLength, cancel, image, cancelled)) {
            Adopt(std::move(image));
            return true;
        }
        // The scan also returns false when no index serves the order; only a real cancel ends the
        // build, otherwise the ordinary pass follows.
        if (cancelled) {
            FStartsValid = false;
            FBuilt = false;
            return false;
        }
    }
    // If the order needs a sort, each later page would sort again, so the pass keeps the key-field
    // value of every row and pages are read by key.
    FRowLists = OrderNeedsSort();
    TSqliteStatement& q = FStatements.Get(QStringLiteral("SELECT ") + KeyList() + QStringLiteral(" FROM ") +
                                          BracketJetName(FTable) + WherePart({}) + OrderBy());
    q.Bind(FParams);
    const int n = int(FKeys.size());
    // The pass meets every row, so a flag still false at its end proves that the column has no
    // null. KeyCondition relies on that for descending orders.
    FKeyHasNull.assign(FKeys.size(), false);
    while (q.Step()) {
        for (int i = 0; i < n; ++i)
            if (q.ColumnType(i) == SQLITE_NULL)
                FKeyHasNull[size_t(i)] = true;
        // Rows 0, SegmentLength, 2 * SegmentLength and so on each open a segment and give it its
        // first key.
        if (FCount % SegmentLength == 0) {
            TSegment s;
            s.First.reserve(n);
            for (int i = 0; i < n; ++i)
                s.First.push_back(q.Value(i));
            FSegments.push_back(std::move(s));
        }
        if (FRowLists) {
            // The type is checked row by row, since an SQLite column may hold mixed types and a
            // list entry must be an integer.
            if (q.ColumnType(n - 1) == SQLITE_INTEGER) {
                FSegments.back().Rows.push_back(q.Int64(n - 1));
            } else {  // a key field that is no integer: pages by keyset reads
                FRowLists = false;
                // Swapping with an empty vector gives the memory back, which clear() would not do.
                // A list covering only some rows would be useless, so all go.
                for (TSegment& segment : FSegments)
                    std::vector<qint64>().swap(segment.Rows);
            }
        }
        ++FSegments.back().Count;
        ++FCount;
        // Polled once per 4096 rows to keep the loop cheap. Relaxed order is enough, as the flag
        // guards no other data.
        if (cancel && FCount % 4096 == 0 && cancel->load(std::memory_order_relaxed)) {
            q.Reset();
            FSegments.clear();
            FStartsValid = false;
            FBuilt = false;
            return false;
        }
    }
    q.Reset();
    FStartsValid = false;
    FBuilt = true;
    FProvisional = false;
    return true;
}

// Moves the segments out and leaves this index unbuilt, so it has to be built or filled again
// before its next use.
TLogIndexImage TLogPositionIndex::TakeImage()
{
    TLogIndexImage image;
    image.Segments = std::move(FSegments);
    image.KeyHasNull = FKeyHasNull;
    image.Count = FCount;
    image.RowLists = FRowLists;
    FSegments.clear();
    FStartsValid = false;
    FBuilt = false;
    return image;
}

// Takes over a finished image instead of a pass. It must come from the same table, filter and keys
// as the current Setup, because nothing here checks that its keys fit.
void TLogPositionIndex::Adopt(TLogIndexImage image)
{
    FSegments = std::move(image.Segments);
    FKeyHasNull = std::move(image.KeyHasNull);
    // Missing null flags are filled with true, meaning "may hold nulls"; that costs at most the
    // shorter row-value form.
    FKeyHasNull.resize(FKeys.size(), true);
    FCount = image.Count;
    FRowLists = image.RowLists;
    FStartsValid = false;
    FBuilt = true;
    FProvisional = false;
    FAnchors.clear();
}

// Makes positions usable after a single count(*), without a pass over the keys. Pages then come
// from ProvisionalKeyAt, and keys are placed by ProvisionalPositionOf.
void TLogPositionIndex::StartProvisional()
{
    FSegments.clear();
    FStartsValid = false;
    FBuilt = false;
    FProvisional = true;
    FRowLists = false;
    FKeyHasNull.assign(FKeys.size(), true);  // unknown: the conditions spell nulls out where it matters
    FAnchors.clear();
    FCount = ProvisionalCount();
}

// Anchors hold positions counted in the former state of the table, so a change invalidates them
// along with the count.
void TLogPositionIndex::ProvisionalChanged()
{
    FAnchors.clear();
    FCount = ProvisionalCount();
}

// One row more or less adjusts the count without another count(*). The anchors still go, because
// the row may have shifted the positions behind it.
void TLogPositionIndex::ProvisionalJoinedOrLeft(bool joined)
{
    FAnchors.clear();
    FCount = std::max<int64_t>(FCount + (joined ? 1 : -1), 0);
}

int64_t TLogPositionIndex::ProvisionalCount()
{
    TSqliteStatement& q = FStatements.Get(QStringLiteral("SELECT count(*) FROM ") + BracketJetName(FTable) + WherePart({}));
    q.Bind(FParams);
    const int64_t n = q.Step() ? q.Value(0).toLongLong() : 0;
    q.Reset();
    return n;
}

// Splits the rows before the key into disjoint conditions, nearest to the key first, so their
// counts add up to its position. For D and Id ascending and key (5, 9): "D = 5 AND Id < 9", "D = 5
// AND Id IS NULL", "D < 5", "D IS NULL". ProvisionalKeyAt relies on this order and on getting the
// same terms again for the same key.
QStringList TLogPositionIndex::BeforeTerms(const TLogKey& key, const QString& prefix, QVariantMap& params) const
{
    auto param = [&](size_t i) {
        const QString name = prefix + QString::number(i);
        params.insert(name, key[i]);
        return u':' + name;
    };
    QStringList terms;
    for (size_t i = FKeys.size(); i-- > 0;) {
        QStringList equal;
        for (size_t j = 0; j < i; ++j) {
            const QString col = BracketJetName(FKeys[j].Name);
            equal << (key[j].isNull() ? col + QStringLiteral(" IS NULL") : col + QStringLiteral(" = ") + param(j));
        }
        const QString col = BracketJetName(FKeys[i].Name);
        QStringList strict;  // nearest to the key first
        if (FKeys[i].Ascending) {
            // Nulls come first ascending, so a null key has nothing before it in this column and
            // adds no term.
            if (!key[i].isNull())
                strict << col + QStringLiteral(" < ") + param(i) << col + QStringLiteral(" IS NULL");
        } else {
            strict << (key[i].isNull() ? col + QStringLiteral(" IS NOT NULL") : col + QStringLiteral(" > ") + param(i));
        }
        for (const QString& s : strict)
            terms << QStringList(equal + QStringList{s}).join(QStringLiteral(" AND "));
    }
    return terms;
}

// Keeps one anchor per position and at most 32, dropping the oldest. Both the erase and the push
// can move the elements, so pointers into FAnchors do not outlive this call.
void TLogPositionIndex::AddAnchor(TAnchor anchor)
{
    FAnchors.erase(std::remove_if(FAnchors.begin(), FAnchors.end(), [&](const TAnchor& a) { return a.Position == anchor.Position; }),
                   FAnchors.end());
    FAnchors.push_back(std::move(anchor));
    if (FAnchors.size() > 32)
        FAnchors.erase(FAnchors.begin());
}

// The counterpart of BeforeTerms: disjoint conditions for the key's own row and those behind it.
// For D descending, Id ascending and key (5, 9): "D = 5 AND Id = 9", "D = 5 AND Id > 9", "D < 5",
// "D IS NULL".
QStringList TLogPositionIndex::AtOrAfterTerms(const TLogKey& key, const QString& prefix, QVariantMap& params) const
{
    auto param = [&](size_t i) {
        const QString name = prefix + QString::number(i);
        params.insert(name, key[i]);
        return u':' + name;
    };
    auto equalTo = [&](size_t j) {
        const QString col = BracketJetName(FKeys[j].Name);
        return key[j].isNull() ? col + QStringLiteral(" IS NULL") : col + QStringLiteral(" = ") + param(j);
    };
    QStringList equalAll;
    for (size_t j = 0; j < FKeys.size(); ++j)
        equalAll << equalTo(j);
    QStringList terms{equalAll.join(QStringLiteral(" AND "))};  // the key's own row
    for (size_t i = FKeys.size(); i-- > 0;) {
        QStringList equal;
        for (size_t j = 0; j < i; ++j)
            equal << equalTo(j);
        const QString col = BracketJetName(FKeys[i].Name);
        QStringList strict;  // after the key in this column, nulls where SQLite puts them
        if (FKeys[i].Ascending) {
            strict << (key[i].isNull() ? col + QStringLiteral(" IS NOT NULL") : col + QStringLiteral(" > ") + param(i));
        } else if (!key[i].isNull()) {
            strict << col + QStringLiteral(" < ") + param(i) << col + QStringLiteral(" IS NULL");
        }
        for (const QString& t : strict)
            terms << QStringList(equal + QStringList{t}).join(QStringLiteral(" AND "));
    }
    return terms;
}

// True means the counts are exact. A negative cap sets no bound, since SQLite reads a negative
// LIMIT as none. The parameters are taken by value, so the added cap stays out of the caller's
// map.
bool TLogPositionIndex::CappedTermCounts(const QStringList& terms, QVariantMap params, int64_t cap, std::vector<int64_t>& counts)
{
    counts.clear();
    if (terms.isEmpty())
        return true;
    // One statement: the rows of each term over its own range, each read
    // no further than the cap.
    QStringList parts;
    for (const QString& t : terms)
        parts << QStringLiteral("(SELECT count(*) FROM (SELECT 1 FROM ") + BracketJetName(FTable) + WherePart({t}) +
                     QStringLiteral(" LIMIT :zcap))");
    params.insert(QStringLiteral("zcap"), qint64(cap));
    TSqliteStatement& q = FStatements.Get(QStringLiteral("SELECT ") + parts.join(QStringLiteral(", ")));
    q.Bind(params);
    int64_t sum = 0;
    if (q.Step())
        for (int i = 0; i < terms.size(); ++i) {
            counts.push_back(q.Value(i).toLongLong());
            sum += counts.back();
        }
    q.Reset();
    // A sum below the cap proves that no single count was cut off. The test is on the strict side:
    // 40 and 30 under a cap of 64 fail though both are exact, and the next larger cap settles it.
    return cap < 0 || sum < cap;
}

int64_t TLogPositionIndex::ProvisionalPositionOf(const TLogKey& key)
{
    // Counted from the nearer end: the rows before the key, and those at or
    // after it taken from the count, each read up to a bound that grows
    // eightfold, so the cost follows the shorter side (a new QSO at the end
    // of a date order reads a few rows, not the log).
    QVariantMap beforeParams = FParams, afterParams = FParams;
    const QStringList before = BeforeTerms(key, QStringLiteral("zb"), beforeParams);
    const QStringList after = AtOrAfterTerms(key, QStringLiteral("za"), afterParams);
    std::vector<int64_t> counts;
    for (int64_t cap = 64;; cap *= 8) {
        // This also ends the loop: with 1000 rows the caps are 64 and 512, then 4096 exceeds the
        // count and the terms are counted without a bound.
        const int64_t limit = cap > FCount ? -1 : cap;  // past the count: exact at once
        if (CappedTermCounts(before, beforeParams, limit, counts)) {
            // The exact count of each term is kept with the anchor; ProvisionalKeyAt needs them to
            // walk backward from it.
            TAnchor anchor{key, 0, counts};
            for (int64_t c : counts)
                anchor.Position += c;
            const int64_t pos = anchor.Position;
            AddAnchor(std::move(anchor));
            return pos;
        }
        if (CappedTermCounts(after, afterParams, limit, counts)) {
            int64_t atOrAfter = 0;
            for (int64_t c : counts)
                atOrAfter += c;
            // With 1000 rows and 3 at or after the key, its position is 997. The clamp covers a
            // count that has fallen behind the table. This anchor has no term counts, so it serves
            // only forward reads.
            const int64_t pos = std::max<int64_t>(FCount - atOrAfter, 0);
            AddAnchor({key, pos, {}});
            return pos;
        }
    }
}

// Expects a position from 0 to FCount - 1, as ReadRows ensures. The cost compared is the number of
// rows OFFSET would have to skip.
bool TLogPositionIndex::ProvisionalKeyAt(int64_t pos, TLogKey& key)
{
    // The cheapest start: the top, the end, or a known key before or after.
    enum { FromTop, FromEnd, Forward, Backward } how = FromTop;
    int64_t cost = pos;
    const TAnchor* from = nullptr;
    // From the end, the last row has cost 0: of 100 rows, position 97 costs 2 this way against 97
    // from the top.
    if (FCount - 1 - pos < cost) {
        how = FromEnd;
        cost = FCount - 1 - pos;
    }
    for (const TAnchor& a : FAnchors) {
        if (a.Position <= pos && pos - a.Position < cost) {
            how = Forward;
            cost = pos - a.Position;
            from = &a;
        } else if (a.Position > pos && !a.TermCounts.empty() && a.Position - pos < cost) {
            how = Backward;
            cost = a.Position - pos;
            from = &a;
        }
    }
    if (how == Forward && cost == 0) {
        key = from->Key;
        return true;
    }
    QVariantMap params = FParams;
    QString sql = QStringLiteral("SELECT ") + KeyList() + QStringLiteral(" FROM ") + BracketJetName(FTable);
    int64_t offset = cost;
    switch (how) {
    case FromTop: sql += WherePart({}) + OrderBy(false); break;
    case FromEnd: sql += WherePart({}) + OrderBy(true); break;
    case Forward: sql += WherePart({KeyCondition(from->Key, true, QStringLiteral("zk"), params)}) + OrderBy(false); break;
    case Backward: {
        // Walk the terms before the anchor, nearest first, to the one
        // holding the row; inside it the reverse order from its end.
        const QStringList terms = BeforeTerms(from->Key, QStringLiteral("zb"), params);
        // With the anchor at 50 and position 43 wanted, 6 rows are skipped going back. If the
        // nearest term holds 4 and the next 10, the row is in the second term with 2 left to skip.
        offset = from->Position - 1 - pos;
        int t = 0;
        while (t < terms.size() && offset >= from->TermCounts.at(size_t(t)))
            offset -= from->TermCounts.at(size_t(t++));
        if (t >= terms.size())
            return false;
        sql += WherePart({terms[t]}) + OrderBy(true);
        break;
    }
    }
    params.insert(QStringLiteral("zoffset"), qint64(offset));
    TSqliteStatement& q = FStatements.Get(sql + QStringLiteral(" LIMIT 1 OFFSET :zoffset"));
    if (!FirstKey(q, params, key))
        return false;
    // Remembering the key makes a nearby later page cheap. It is added only now, after the last
    // use of `from`, which points into FAnchors.
    AddAnchor({key, pos, {}});
    return true;
}

// Counts 3, 4, 2 give starts 0, 3, 7. Whatever changes a segment's count or the list of segments
// must clear FStartsValid, or positions are resolved against old starts.
void TLogPositionIndex::UpdateStarts()
{
    if (FStartsValid)
        return;
    FStarts.resize(FSegments.size());
    int64_t at = 0;
    for (size_t i = 0; i < FSegments.size(); ++i) {
        FStarts[i] = at;
        at += FSegments[i].Count;
    }
    FStartsValid = true;
}

// Takes the last segment starting at or before pos, which must not be negative. With starts 0, 3,
// 7, position 5 finds 7 as the first larger start and steps back to segment 1.
size_t TLogPositionIndex::SegmentOfPosition(int64_t pos)
{
    UpdateStarts();
    if (FStarts.empty())
        return 0;
    const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), pos);
    size_t s = size_t(it - FStarts.begin()) - 1;
    while (s > 0 && FSegments[s].Count == 0)  // an empty segment holds no position
        --s;
    return s;
}

// Segment 0 also takes keys before every first key, so its own First is not read, here or in the
// key conditions. Inserted and Removed depend on this when they leave that First empty or
// outdated.
size_t TLogPositionIndex::SegmentOfKey(const TLogKey& key) const
{
    size_t lo = 1, hi = FSegments.size();  // the last segment whose first key <= key; 0 when none
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (Compare(FSegments[mid].First, key) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

// Negating the result for a descending column also moves nulls to the end, where SQLite puts them
// in that order.
int TLogPositionIndex::Compare(const TLogKey& a, const TLogKey& b) const
{
    for (size_t i = 0; i < FKeys.size(); ++i) {
        int c = CompareStoredValues(a.at(i), b.at(i), FKeys[i].NoCase);
        if (c != 0)
            return FKeys[i].Ascending ? c : -c;
    }
    return 0;
}

// The names are known once the statement is prepared, so no row is stepped. WHERE is appended
// straight to the select text here and in the page reads, so that text must not bring its own.
QStringList TLogPositionIndex::ColumnNames()
{
    TSqliteStatement& q = FStatements.Get(FSelect + QStringLiteral(" WHERE 0 = 1"));
    QStringList out;
    for (int i = 0; i < q.ColumnCount(); ++i)
        out << q.ColumnName(i);
    return out;
}

// Finds each key among the columns of the select, ignoring case as SQLite does for column names,
// and keeps the result until the next Setup. Every sort key must be selected, or this throws.
const std::vector<int>& TLogPositionIndex::KeyColumnIndexes()
{
    if (FKeyColumns.empty()) {
        const QStringList names = ColumnNames();
        for (const TLogKeyColumn& k : FKeys) {
            const int i = int(std::find_if(names.begin(), names.end(),
                                           [&](const QString& n) { return n.compare(k.Name, Qt::CaseInsensitive) == 0; }) -
                              names.begin());
            if (i >= names.size())
                throw EZrException(QStringLiteral("The sort key ") + k.Name + QStringLiteral(" is not a column of the data set"));
            FKeyColumns.push_back(i);
        }
    }
    return FKeyColumns;
}

TLogKey TLogPositionIndex::KeyOfRow(const std::vector<QVariant>& row)
{
    TLogKey key;
    for (int i : KeyColumnIndexes())
        key.push_back(row.at(i));
    return key;
}

// Three ways to a page: from a key located on the spot, from the row lists, or from the first key
// of the segment plus an offset. The result is shorter than count at the end of the view.
std::vector<std::vector<QVariant>> TLogPositionIndex::ReadRows(int64_t pos, int count)
{
    std::vector<std::vector<QVariant>> rows;
    if (pos < 0 || pos >= FCount || count <= 0)
        return rows;
    if (Provisional()) {
        TLogKey first;
        if (!ProvisionalKeyAt(pos, first))
            return rows;
        QVariantMap params = FParams;
        const QString condition = KeyCondition(first, true, QStringLiteral("zk"), params);
        params.insert(QStringLiteral("zlimit"), count);
        TSqliteStatement& q = FStatements.Get(FSelect + WherePart({condition}) + OrderBy() + QStringLiteral(" LIMIT :zlimit"));
        return AllRows(q, params);
    }
    if (RowLists())
        return ReadListedRows(pos, count);
    const size_t s = SegmentOfPosition(pos);
    QVariantMap params = FParams;
    QStringList conditions;
    // Segment 0 is read from the top of the order. A later segment starts at its first key, so
    // OFFSET skips only rows inside it: with starts 0, 3, 7, position 5 skips 2. The page may run
    // on into the next segments.
    if (s > 0)
        conditions << KeyCondition(FSegments[s].First, true, QStringLiteral("zk"), params);
    params.insert(QStringLiteral("zlimit"), count);
    params.insert(QStringLiteral("zoffset"), qint64(pos - FStarts[s]));
    TSqliteStatement& q = FStatements.Get(FSelect + WherePart(conditions) + OrderBy() +
                                          QStringLiteral(" LIMIT :zlimit OFFSET :zoffset"));
    return AllRows(q, params);
}

std::vector<std::vector<QVariant>> TLogPositionIndex::ReadListedRows(int64_t pos, int count)
{
    std::vector<qint64> wanted;
    size_t s = SegmentOfPosition(pos);
    // Collects keys across segment borders; only the first segment is entered in the middle, later
    // ones from 0.
    for (int64_t at = pos - FStarts[s]; s < FSegments.size() && int(wanted.size()) < count; ++s, at = 0) {
        const std::vector<qint64>& rows = FSegments[s].Rows;
        for (; at < int64_t(rows.size()) && int(wanted.size()) < count; ++at)
            wanted.push_back(rows[size_t(at)]);
    }
    // Primary-key reads, a fixed number of keys a statement (unused ones
    // null, which matches nothing), put back into the order of the list.
    constexpr int Batch = 64;
    static const QStringList names = [] {
        QStringList n;
        for (int i = 0; i < Batch; ++i)
            n << QStringLiteral(":zr%1").arg(i);
        return n;
    }();
    if (FListedRowsSql.isEmpty()) {
        // The last key is the key field, the one whose values the lists hold. The text has a
        // constant number of placeholders, so one statement serves every batch.
        const QString listed = BracketJetName(FKeys.back().Name) + QStringLiteral(" IN (") + names.join(QStringLiteral(", ")) + u')';
        FListedRowsSql = FSelect + (FKeyedWhere.isEmpty() ? WherePart({listed})
                                                          : QStringLiteral(" WHERE (") + FKeyedWhere + QStringLiteral(") AND (") + listed + u')');
    }
    TSqliteStatement& q = FStatements.Get(FListedRowsSql);
    const int keyColumn = KeyColumnIndexes().back();
    const int columns = q.ColumnCount();
    QHash<qint64, std::vector<QVariant>> found;
    for (size_t from = 0; from < wanted.size(); from += Batch) {
        q.Bind(FParams);
        // All 64 names are bound each time, because SQLite keeps bindings over a reset and a short
        // last batch would otherwise fetch rows of the batch before.
        for (int i = 0; i < Batch; ++i)
            q.Bind(names[i], from + size_t(i) < wanted.size() ? QVariant(wanted[from + size_t(i)]) : QVariant());
        while (q.Step()) {
            std::vector<QVariant> row;
            row.reserve(size_t(columns));
            for (int i = 0; i < columns; ++i)
                row.push_back(q.Value(i));
            const qint64 id = row.at(size_t(keyColumn)).toLongLong();
            found.insert(id, std::move(row));
        }
        q.Reset();
    }
    std::vector<std::vector<QVariant>> rows;
    rows.reserve(wanted.size());
    // An IN list promises no row order, so the page is put together from the hash in the order of
    // the lists.
    for (qint64 id : wanted) {
        auto it = found.find(id);
        if (it != found.end())  // else the row went behind the index; the next build mends it
            rows.push_back(std::move(it.value()));
    }
    return rows;
}

// Gives the number of listed rows before the key, which is also where the key would be inserted.
// Each probe reads one row's key from the table, about 10 reads for 1000 rows.
size_t TLogPositionIndex::PlaceInSegment(size_t s, const TLogKey& key)
{
    const std::vector<qint64>& rows = FSegments[s].Rows;
    size_t lo = 0, hi = rows.size();
    TLogKey at;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        // A row that went behind the index counts as before the key.
        if (!KeyOfKeyField(rows[mid], at) || Compare(at, key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The key need not be in the view: the result is the number of rows before it, the position it
// would take.
int64_t TLogPositionIndex::PositionOf(const TLogKey& key)
{
    if (Provisional())
        return ProvisionalPositionOf(key);
    if (FSegments.empty())
        return 0;
    const size_t s = SegmentOfKey(key);
    UpdateStarts();
    if (RowLists())
        return FStarts[s] + int64_t(PlaceInSegment(s, key));
    QVariantMap params = FParams;
    QStringList conditions;
    if (s > 0)
        conditions << KeyCondition(FSegments[s].First, true, QStringLiteral("zk"), params);
    // The segment's rows in order, then those of them before the key: the
    // walk ends with the segment, wherever the key lies.
    params.insert(QStringLiteral("zlimit"), qint64(FSegments[s].Count));
    // Both key conditions land in one statement, hence the prefixes zk for the segment's start and
    // zb for the key sought. The inner select names the key columns so that the outer condition
    // can test them.
    TSqliteStatement& q = FStatements.Get(QStringLiteral("SELECT count(*) FROM (SELECT ") + KeyList() + QStringLiteral(" FROM ") +
                                          BracketJetName(FTable) + WherePart(conditions) + OrderBy() +
                                          QStringLiteral(" LIMIT :zlimit) WHERE ") + KeyCondition(key, false, QStringLiteral("zb"), params));
    q.Bind(params);
    const int64_t before = q.Step() ? q.Value(0).toLongLong() : 0;
    q.Reset();
    return FStarts[s] + before;
}

// Reads the key from a statement selecting KeyList; without a row the caller's key stays as it
// was.
bool TLogPositionIndex::FirstKey(TSqliteStatement& q, const QVariantMap& params, TLogKey& key)
{
    q.Bind(params);
    const bool found = q.Step();
    if (found) {
        key.clear();
        for (int i = 0; i < int(FKeys.size()); ++i)
            key.push_back(q.Value(i));
    }
    q.Reset();
    return found;
}

// Looks under the view's filter, so a row that still exists but has left the view is not found
// either.
bool TLogPositionIndex::KeyOfKeyField(const QVariant& keyValue, TLogKey& key)
{
    if (FKeyOfKeyFieldSql.isEmpty())
        FKeyOfKeyFieldSql = QStringLiteral("SELECT ") + KeyList() + QStringLiteral(" FROM ") + BracketJetName(FTable) +
                            WherePart({BracketJetName(FKeys.back().Name) + QStringLiteral(" = :zid")});
    TSqliteStatement& q = FStatements.Get(FKeyOfKeyFieldSql);
    q.Bind(FParams);
    q.Bind(QStringLiteral(":zid"), keyValue);
    return FirstKey(q, {}, key);
}

// Finds the first row from position `from` on, that row included, that meets the condition.
bool TLogPositionIndex::FindFrom(int64_t from, const QString& condition, const QVariantMap& conditionParams, TLogKey& key)
{
    if (from < 0)
        from = 0;
    if (from >= FCount)
        return false;
    const TLogKey start = KeyOfRow(ReadRows(from, 1).at(0));
    QVariantMap params = FParams;
    // Parameter names are stored without the colon, like the others in the map. Names of the form
    // zk0, zk1 belong to the key condition added next, which would overwrite them.
    for (auto it = conditionParams.begin(); it != conditionParams.end(); ++it)
        params.insert(it.key().startsWith(u':') ? it.key().mid(1) : it.key(), it.value());
    QStringList conditions{condition, KeyCondition(start, true, QStringLiteral("zk"), params)};
    TSqliteStatement& q = FStatements.Get(QStringLiteral("SELECT ") + KeyList() + QStringLiteral(" FROM ") + BracketJetName(FTable) +
                                          WherePart(conditions) + OrderBy() + QStringLiteral(" LIMIT 1"));
    return FirstKey(q, params, key);
}

// Halves a segment: 2001 rows become 1000 and 1001. The first key of the new half is looked up
// before anything is changed, so a failed lookup leaves the segment whole.
void TLogPositionIndex::SplitSegment(size_t s)
{
    UpdateStarts();
    const int64_t half = FSegments[s].Count / 2;
    if (RowLists()) {
        std::vector<qint64>& rows = FSegments[s].Rows;
        TSegment next;
        if (!KeyOfKeyField(rows[size_t(half)], next.First))
            return;  // the table changed behind the index; the next build mends it
        next.Rows.assign(rows.begin() + half, rows.end());
        rows.resize(size_t(half));
        next.Count = int64_t(next.Rows.size());
        FSegments[s].Count = half;
        FSegments.insert(FSegments.begin() + s + 1, std::move(next));
        FStartsValid = false;
        return;
    }
    QVariantMap params = FParams;
    QStringList conditions;
    if (s > 0)
        conditions << KeyCondition(FSegments[s].First, true, QStringLiteral("zk"), params);
    params.insert(QStringLiteral("zoffset"), qint64(half));
    TSqliteStatement& q = FStatements.Get(QStringLiteral("SELECT ") + KeyList() + QStringLiteral(" FROM ") + BracketJetName(FTable) +
                                          WherePart(conditions) + OrderBy() + QStringLiteral(" LIMIT 1 OFFSET :zoffset"));
    TSegment next;
    if (!FirstKey(q, params, next.First))
        return;  // the table changed behind the index; the next build mends it
    next.Count = FSegments[s].Count - half;
    FSegments[s].Count = half;
    FSegments.insert(FSegments.begin() + s + 1, std::move(next));
    FStartsValid = false;
}

// Call it once the table holds the row: a split reads its middle key from the table, and the
// halves match only if the new row is there.
void TLogPositionIndex::Inserted(const TLogKey& key)
{
    // Flags are only switched on here, and Removed leaves them on; that costs at most the shorter
    // form of the key condition.
    for (size_t i = 0; i < key.size() && i < FKeyHasNull.size(); ++i)
        if (key[i].isNull())
            FKeyHasNull[i] = true;
    // The first row of an empty index gets a segment without a first key, which is allowed because
    // it is segment 0.
    if (FSegments.empty())
        FSegments.push_back(TSegment{});
    const size_t s = SegmentOfKey(key);
    if (RowLists()) {
        std::vector<qint64>& rows = FSegments[s].Rows;
        rows.insert(rows.begin() + ptrdiff_t(PlaceInSegment(s, key)), key.back().toLongLong());
    }
    ++FSegments[s].Count;
    ++FCount;
    FStartsValid = false;
    // Splitting only above twice the length leaves both halves at about SegmentLength, so many
    // inserts pass before the next split.
    if (FSegments[s].Count > 2 * SegmentLength)
        SplitSegment(s);
}

// Takes the key the row had while it was in the index, since that key leads to its segment.
void TLogPositionIndex::Removed(const TLogKey& key)
{
    if (FSegments.empty())
        return;
    size_t s = SegmentOfKey(key);
    if (RowLists()) {
        // The row by its key field: in the segment of its key, else (the
        // key changed behind the index) wherever it is listed.
        const qint64 id = key.back().toLongLong();
        auto listed = [&](size_t t) { return std::find(FSegments[t].Rows.begin(), FSegments[t].Rows.end(), id); };
        if (listed(s) == FSegments[s].Rows.end()) {
            s = 0;
            while (s < FSegments.size() && listed(s) == FSegments[s].Rows.end())
                ++s;
            if (s == FSegments.size())
                return;
        }
        FSegments[s].Rows.erase(listed(s));
    }
    if (FSegments[s].Count == 0)
        return;
    --FSegments[s].Count;
    --FCount;
    FStartsValid = false;
    if (FSegments[s].Count > 0)
        return;
    // An emptied segment is dropped so that its outdated first key no longer draws keys. Segment 0
    // has to stay, so it takes over the count and rows of segment 1; the first key need not move
    // along. A sole segment remains, with count 0.
    if (s > 0)
        FSegments.erase(FSegments.begin() + s);
    else if (FSegments.size() > 1) {
        FSegments[0].Count = FSegments[1].Count;
        FSegments[0].Rows = std::move(FSegments[1].Rows);
        FSegments.erase(FSegments.begin() + 1);
    }
}
