/*
 * Calls the SQLite C API directly, on a connection of its own or on the handle of a TLog.
 */
#include <sqlite3.h>

void RawSecondConnection(const char* path)
{
    sqlite3* other = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error and is not created.
    sqlite3_open_v2(path, &other, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(other, "SELECT 1", -1, &read, nullptr);
    sqlite3_step(read);
    // An unfinalized statement would make sqlite3_close fail with SQLITE_BUSY.
    sqlite3_finalize(read);
    // Asks for the write lock at once; closing the connection rolls the transaction back.
    sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

int Statistics(TLog& log)
{
    int steps = 0;
    // A null statement starts the walk at the connection's first one; the final 0 leaves the
    // counters unreset.
    for (sqlite3_stmt* s = sqlite3_next_stmt(log.Handle(), nullptr); s; s = sqlite3_next_stmt(log.Handle(), s))
        steps += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0);
    return steps;
}

void AroundTheLayer(TLog& log)
{
    sqlite3_exec(log.Handle(), "DELETE FROM Log", nullptr, nullptr, nullptr);
}
