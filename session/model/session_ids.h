#pragma once
// The one process-wide id counter: breakpoints, session configurations, watch entries and open
// source files all draw from it, so an id names at most one live thing of any of these kinds.
#include "foundation/types.h"

// The next id: the counter is incremented before use and skips 0, so ids are never 0 and wrap to 1
// after 4294967295. UI thread only.
u32 SessionNewId();
// Sets the counter (the next id is value + 1, or 1 after 0xFFFFFFFF); for tests and nothing else.
void SessionIdCounterSet(u32 value);
