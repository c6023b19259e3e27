#include "Utils/db/Layer.h"
#include <sqlite3.h>

// A comment may name sqlite3_step( and a text "sqlite3_exec(" too;
// a type is no call:
void Take(sqlite3_stmt* stmt, sqlite3* db);

void Register(sqlite3* db)
{
    const char* note = "sqlite3_free(";
    sqlite3_create_function_v2(db, "f", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}
