#pragma once
// A file system layer over SQLite's own for connections that walk a large
// table in key order (the statistics' reads of a whole log). SQLite reads
// the database file a page at a time; a table's pages lie in the file in
// key order with other pages between them, so a walk costs a system call a
// page. Through this layer a read of the main database file that misses
// and goes on forward from the one before reads the next
// SqliteReadAheadBytes at once, and the reads that follow are served from
// them. Reads that jump (index look-ups) stay single pages. The bytes kept
// are dropped at every lock, shared-memory lock, write, truncation and file
// control: the file cannot change under SQLite's own read transaction, and
// a new one starts with nothing kept. The other files (write-ahead log,
// journals) and every other call pass through unchanged.

constexpr int SqliteReadAheadBytes = 128 * 1024;

// The layer's name for a database URI ("vfs=" it); registered on the first
// call, not as the default.
const char* SqliteReadAheadVfsName();

struct sqlite3;

// What the layer saw of a connection's main database file since it opened
// (tests).
struct TSqliteReadAheadCounts {
    long long Reads = 0;          // reads SQLite asked for
    long long FromKept = 0;       // of them served from the kept bytes
    long long AheadReads = 0;     // reads of SqliteReadAheadBytes made
};
// False when `db`'s main database does not go through the layer.
bool SqliteReadAheadCountsOf(sqlite3* db, TSqliteReadAheadCounts& counts);
