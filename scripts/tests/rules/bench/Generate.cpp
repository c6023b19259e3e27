/*
 * Generate begins a transaction on the given connection and leaves it open.
 */
#include <sqlite3.h>
void Generate(sqlite3* db) { sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr); }
