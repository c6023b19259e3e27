#pragma once
#include "LogPositionIndex.h"
#include <atomic>
#include <cstdint>
#include <vector>

struct sqlite3;

// The order of a whole table by (C, K1..Kn, rowid key) from two index-only
// reads instead of a sort of the rows: the index on (K1..Kn) gives every row
// its rank in the order of the other keys, the index on C gives the rows in
// runs of equal C, and each run is sorted by that rank. Without an index
// on C, (C, rank) of every row is sorted in memory instead, and the image
// keeps row lists (no index would serve its pages). Serves an unfiltered
// title sort; the order is exactly the one ORDER BY gives (values compared
// under the column's collation as SQLite's BINARY and NOCASE compare).
// Fills the image as a pass in SQL order would (each segment's first key as
// stored). False when the table's indexes do not serve the order (the
// caller then sorts in SQL). Throws EZrException on an SQLite error, an interrupted step
// included. `cancel` is polled between rows; set, the scan returns false.
bool ScanLogOrderFromIndexes(sqlite3* db, const QString& table, const std::vector<TLogKeyColumn>& keys, int64_t segmentLength,
                             const std::atomic<bool>* cancel, TLogIndexImage& image, bool& cancelled);
