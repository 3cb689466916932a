#pragma once
// When the debugger may start its break-in thread in a launched target. Under Wine a thread started
// in a process whose first thread has not yet entered the loader can run the program's start-up
// itself (1 launch in 100 or so when Break follows the first continue at once), and every later
// DebugBreakProcess then waits for good, freezing whoever asked. A break asked for that early is made
// by the debug thread at the loader's first own event, the first thread then holding the loader's lock
// (the break-in thread waits for it, as on Windows). A thread started just after the loader's
// breakpoint instead could end the program's first thread: the gate opens before that.
#include "engine/state/engine_state.h"

enum BreakInGate : u32 {
    kBreakInGateOpen = 0,      // an attached process, or a launched one whose loader runs
    kBreakInGateClosed = 1,    // a launched process whose first thread has not entered its loader
    kBreakInGateRequested = 2, // closed, and a break-in is owed once it opens
};

// Breaks into the running target now, or as soon as the gate opens; false when DebugBreakProcess
// refused.
bool break_in_request(EngineState* state);
// The debug thread, held at the loader's first event: opens the gate and makes the break-in asked for
// meanwhile. Returns true when it made one.
bool break_in_open_gate(EngineState* state);
