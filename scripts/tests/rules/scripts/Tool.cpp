// Tool makes a single sqlite3_exec call with neither connection nor SQL.
void Tool() { sqlite3_exec(nullptr, nullptr, nullptr, nullptr, nullptr); }
