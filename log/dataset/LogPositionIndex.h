#pragma once
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <atomic>
#include <cstdint>
#include <vector>

class TSqliteStatement;
class TSqliteStatementCache;

// The position index of an ordered, filtered view of a table: the sort
// values of every 1024th row, built in one pass over the order's index, and
// the row count. A position becomes a keyset condition on its segment's
// first key plus an OFFSET inside that segment, so a page anywhere costs the
// same and nothing counts more than one segment. Inserts and deletes adjust
// the segment they fall into (a segment grown past two lengths is split, an
// empty one merged), so a post refreshes only what it touches.
//
// The order is total: its last key is the table's unique key field. Text
// keys compare as the layer's text columns do (ASCII letters without case);
// nulls sort first in ascending order, last in descending, as SQLite's.
// Ascending orders, and descending ones without nulls in their key columns,
// use row-value ranges the order's index serves; otherwise the conditions
// spell the nulls out and the index only orders the scan.
//
// An order that no index serves (Mode, Freq, several fields) would make
// every keyset read sort the view again. A built index of such an order
// keeps each segment's rows as their key field values in order (8 bytes a
// row), so a page is a set of primary-key reads, and positions are found by
// comparing the keys of a few rows of one segment.

struct TLogKeyColumn {
    QString Name;
    bool Ascending = true;
    bool NoCase = false;  // a text column
};

using TLogKey = std::vector<QVariant>;  // one stored value per key column

// What a build finds: the first key and row count of each segment, which
// key columns hold a null, the row count. Made on any connection to the
// file (a worker's) and taken over by the index of the data set.
struct TLogIndexImage {
    struct TSegment {
        TLogKey First;  // unused for segment 0, which starts at the top
        int64_t Count = 0;
        std::vector<qint64> Rows;  // the key field of each row in order, with RowLists
    };
    std::vector<TSegment> Segments;
    std::vector<bool> KeyHasNull;
    int64_t Count = 0;
    bool RowLists = false;  // the order has no index: rows are kept per segment
};

class TLogPositionIndex {
public:
    static constexpr int64_t SegmentLength = 1024;

    explicit TLogPositionIndex(TSqliteStatementCache& statements);

    // selectText: "SELECT ... FROM table" (Jet SQL) with every key column
    // among its columns; where: a condition (Jet SQL, ":Name" parameters)
    // or empty; params: its values as stored.
    void Setup(const QString& selectText, const QString& tableName, const QString& where, const QVariantMap& params,
               const std::vector<TLogKeyColumn>& keys);
    // A view whose keys are kept in a table of their own (the data set's
    // filtered views): rows read by a list of keys meet `condition`, a
    // probe of that table for each row, instead of the where, from which
    // SQLite would drive the read over every kept key. Setup clears it.
    void SetKeyedWhere(const QString& condition);
    // One pass over the rows in order; false when `cancel` was set meanwhile
    // (the index is then not built).
    bool Build(const std::atomic<bool>* cancel = nullptr);
    bool Built() const { return FBuilt; }
    // A built index that reads pages from its row lists (see above).
    bool RowLists() const { return FBuilt && FRowLists; }
    void Invalidate() { FBuilt = false; }
    // The built index, moved out (the index is then not built), and taken
    // over from another index of the same view.
    TLogIndexImage TakeImage();
    void Adopt(TLogIndexImage image);

    // Provisional positions while no index is built: the count from one
    // COUNT, rows found by LIMIT/OFFSET queries from the nearest known key
    // (the top, the end, or a key whose position was asked), so the first
    // page of a new order costs a few indexed queries, not a pass. Every
    // answer is exact; only their cost grows with the distance.
    void StartProvisional();
    bool Provisional() const { return FProvisional && !FBuilt; }
    // Rows changed under a provisional index: counts and known keys anew.
    void ProvisionalChanged();
    // A row joined (true) or left the view under a provisional index: the
    // count follows without a new COUNT; the known keys go.
    void ProvisionalJoinedOrLeft(bool joined);

    int64_t Count() const { return FCount; }
    const std::vector<TLogKeyColumn>& Keys() const { return FKeys; }

    // Rows of the select text from position `pos` (0-based), at most `count`.
    // The statement's columns are those of the select text.
    std::vector<std::vector<QVariant>> ReadRows(int64_t pos, int count);
    // The select text's column names.
    QStringList ColumnNames();
    // Positions of the key columns among the select text's columns.
    const std::vector<int>& KeyColumnIndexes();
    TLogKey KeyOfRow(const std::vector<QVariant>& row);

    // The number of rows of the view that sort before `key`: the position
    // of a row with that key.
    int64_t PositionOf(const TLogKey& key);
    // The key of the row whose unique key field is `keyValue`, when the row
    // is in the view.
    bool KeyOfKeyField(const QVariant& keyValue, TLogKey& key);
    // The first row at or after position `from` in order that meets
    // `condition` (Jet SQL, its own parameters); its key, or false.
    bool FindFrom(int64_t from, const QString& condition, const QVariantMap& params, TLogKey& key);

    // Adjusts the index to a row that joined or left the view.
    void Inserted(const TLogKey& key);
    void Removed(const TLogKey& key);

    // -1, 0 or 1 as the view orders the two keys.
    int Compare(const TLogKey& a, const TLogKey& b) const;

private:
    using TSegment = TLogIndexImage::TSegment;
    struct TAnchor {
        TLogKey Key;
        int64_t Position = 0;
        // Rows in each term of BeforeTerms(Key), when counted.
        std::vector<int64_t> TermCounts;
    };
    // Disjoint conditions, each a plain conjunction an index can range
    // over, whose union is "sorts before key"; the nearest to the key first.
    QStringList BeforeTerms(const TLogKey& key, const QString& prefix, QVariantMap& params) const;
    // The same for "sorts at or after key" (the key's own row included).
    QStringList AtOrAfterTerms(const TLogKey& key, const QString& prefix, QVariantMap& params) const;
    // The rows of each term, each counted up to `cap` (-1: all); true when
    // their sum stays below the cap, so that every count is exact.
    bool CappedTermCounts(const QStringList& terms, QVariantMap params, int64_t cap, std::vector<int64_t>& counts);
    int64_t ProvisionalCount();
    int64_t ProvisionalPositionOf(const TLogKey& key);
    bool ProvisionalKeyAt(int64_t pos, TLogKey& key);
    void AddAnchor(TAnchor anchor);
    QString OrderBy(bool reversed) const;
    size_t SegmentOfKey(const TLogKey& key) const;
    size_t SegmentOfPosition(int64_t pos);
    void UpdateStarts();
    // Condition that a row sorts at or after (after = true) or strictly
    // before `key`; fills its parameters under names with `prefix`.
    QString KeyCondition(const TLogKey& key, bool after, const QString& prefix, QVariantMap& params) const;
    QString WherePart(const QStringList& conditions) const;
    QString OrderBy() const { return OrderBy(false); }
    QString KeyList() const;
    void SplitSegment(size_t s);
    // Whether a read in the view's order needs a sort of its own.
    bool OrderNeedsSort();
    // With row lists: the place of `key` among segment `s`'s rows.
    size_t PlaceInSegment(size_t s, const TLogKey& key);
    std::vector<std::vector<QVariant>> ReadListedRows(int64_t pos, int count);
    // Runs a statement whose columns are the keys; the first row's key.
    bool FirstKey(TSqliteStatement& q, const QVariantMap& params, TLogKey& key);

    TSqliteStatementCache& FStatements;
    QString FSelect, FTable, FWhere, FKeyedWhere;
    QVariantMap FParams;
    std::vector<TLogKeyColumn> FKeys;
    std::vector<int> FKeyColumns;
    QString FListedRowsSql, FKeyOfKeyFieldSql;  // made once a view
    std::vector<bool> FKeyHasNull;  // a key column holds a null somewhere in the view
    std::vector<TSegment> FSegments;
    std::vector<int64_t> FStarts;  // first position of each segment
    bool FStartsValid = false;
    int64_t FCount = 0;
    bool FBuilt = false;
    bool FProvisional = false;
    bool FRowLists = false;
    std::vector<TAnchor> FAnchors;
};

// SQLite's order of two stored values (nulls, numbers, texts, blobs).
int CompareStoredValues(const QVariant& a, const QVariant& b, bool noCase);
