#pragma once
// Questions about the target's memory regions that never wait for good. Under Wine another process's
// region is described by one of that process's own threads; a target killed while it is being asked
// may never answer, and the asking thread (the debug thread, the UI) would wait forever.
#include <windows.h>

#include "foundation/types.h"

// True with out filled when the system described the region holding address; false when it refused,
// or when the process ended before it answered.
bool target_query_region(HANDLE process, u64 address, MEMORY_BASIC_INFORMATION* out);
