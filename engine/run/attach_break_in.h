#pragma once
// The stop of an attach. Wine asks the process to start a thread at DbgUiRemoteBreakin, whose
// breakpoint is the break-in; a process caught before its loader has finished also meets the loader's
// breakpoint on its first thread, before or after the break-in thread's. Whatever their order, the
// attach stops once, as a break-in, and the other breakpoint runs on. Pure, so that every order can
// be checked without a process.
#include "foundation/types.h"

// Where a breakpoint that is not the debugger's own comes from.
enum AttachBreakpointSource : u8 {
    kBreakpointOfBreakInThread, // a thread started at DbgUiRemoteBreakin, or one the run never recorded
    kBreakpointOfLoader,        // ntdll's DbgBreakPoint called by ntdll on the process's first thread
    kBreakpointOfProgram,       // any other: the program's own
};

enum AttachBreakpointAction : u8 {
    kAttachBreakpointNotTheAttach, // handled as without an attach (a break request, the program's stop)
    kAttachBreakpointStop,         // the attach's stop, shown as a break-in
    kAttachBreakpointRunOn,        // the loader's breakpoint once the attach has stopped: no stop
};

struct AttachBreakIn {
    u8 stop_pending;   // the attach has not stopped the run yet
    u8 loader_pending; // the loader's breakpoint may still come
};

// The state of a run that starts with an attach (attached != 0) or a launch.
AttachBreakIn attach_break_in_start(u8 attached);
// What the breakpoint from source does to the attach; updates what is still to come.
AttachBreakpointAction attach_breakpoint_action(AttachBreakIn* attach, AttachBreakpointSource source);
// Any stop of the run answers the attach's break request: its break-in thread then runs on.
void attach_note_stop(AttachBreakIn* attach);
