// Generated makes one sqlite3_exec call with null arguments, then one MSG call.
void Generated() { sqlite3_exec(nullptr, nullptr, nullptr, nullptr, nullptr); MSG(1); }
