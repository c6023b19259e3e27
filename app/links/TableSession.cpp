// The table engine's session, made at start-up (kept apart: the table
// engine's field types and the database layer's share names).
#include "tables/VolgaSession.h"

void MakeTableSession() { Volga::VolgaSession(); }
