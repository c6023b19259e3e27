/*
 * Audit removes the connection's authorizer, as a null callback switches it off.
 */
#include <sqlite3.h>
void Audit(sqlite3* db) { sqlite3_set_authorizer(db, nullptr, nullptr); }
