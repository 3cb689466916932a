/*
 * Tracks which of an attach's two breakpoints, the loader's and the break-in thread's, stops the
 * run. Whichever arrives first stops it, and a later loader breakpoint only runs on. A launch
 * starts with both flags clear, so every breakpoint is treated as not the attach.
 */
#include "engine/run/attach_break_in.h"

AttachBreakIn attach_break_in_start(u8 attached) {
    AttachBreakIn attach = {};
    attach.stop_pending = attached ? 1 : 0;
    attach.loader_pending = attached ? 1 : 0;
    return attach;
}

AttachBreakpointAction attach_breakpoint_action(AttachBreakIn* attach, AttachBreakpointSource source) {
    switch (source) {
    case kBreakpointOfLoader:
        // It comes at most once: a later one is a breakpoint of the program's.
        if (!attach->loader_pending) return kAttachBreakpointNotTheAttach;
        attach->loader_pending = 0;
        // The break-in thread's breakpoint, or attach_note_stop, has already given the stop.
        if (!attach->stop_pending) return kAttachBreakpointRunOn;
        attach->stop_pending = 0;
        return kAttachBreakpointStop;
    case kBreakpointOfBreakInThread:
        if (!attach->stop_pending) return kAttachBreakpointNotTheAttach;
        attach->stop_pending = 0;
        return kAttachBreakpointStop;
    case kBreakpointOfProgram:
    default: return kAttachBreakpointNotTheAttach;
    }
}

// Only stop_pending is cleared: the loader's breakpoint may still come and must then run on.
void attach_note_stop(AttachBreakIn* attach) { attach->stop_pending = 0; }
