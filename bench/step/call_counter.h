#pragma once
// Counts this program's calls that cross into the debuggee or the system's server (reads and
// writes of the debuggee's memory, region queries, thread contexts, debug events, thread
// suspension and descriptions), by pointing the program's own import entries at counting
// wrappers. Both the engine, linked in, and the bare loop are counted the same way.
#include "foundation/types.h"

enum CountedCall : u32 {
    kCallReadMemory,
    kCallWriteMemory,
    kCallQueryRegion,
    kCallGetContext,
    kCallSetContext,
    kCallWaitEvent,
    kCallContinueEvent,
    kCallSuspendResume,
    kCallThreadPriority,
    kCallThreadDescription,
    kCountedCallKinds,
    // Not a call into the debuggee, but a Wine server request all the same: the engine's hand-offs
    // between its own threads (events set and waited for, handles duplicated and closed), counted
    // apart from the kinds above, on the engine's threads...
    kCallHandOff = kCountedCallKinds,
    // ...and on the thread that installed the counter: the engine's calls made there (a step's
    // request, the tests of the stopped state) and the benchmark's own wait for the engine's notice.
    kCallHandOffCaller,
    kCountedKindsWithHandOffs,
};

// The wrappers go in; false when the import table could not be changed.
bool call_counter_install();
// The calls of each kind since the program started, hand-offs last.
void call_counter_read(u64 out[kCountedKindsWithHandOffs]);
// A short name of a kind, for the report.
const char* call_counter_name(u32 kind);
