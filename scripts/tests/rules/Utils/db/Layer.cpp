/*
 * Prepare compiles a constant query and returns SQLite's result code; the caller must finalize the
 * statement it receives.
 */
#include "Utils/core/Core.h"
#include "Utils/settings/Settings.h"
#include "Utils/net/Net.h"
#include "Utils/station/Station.h"
#include <sqlite3.h>

int Prepare(sqlite3* db, sqlite3_stmt** stmt) { return sqlite3_prepare_v2(db, "SELECT 1", -1, stmt, nullptr); }
