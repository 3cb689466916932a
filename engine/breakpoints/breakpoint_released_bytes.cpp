// The engine's breakpoint bytes taken back while a thread may already have executed them: an int3
// that fired on one is reported after the byte went back, and must not pass for the program's own.
#include "engine/breakpoints/breakpoints.h"

void bp_note_released(EngineState* state, u64 address) {
    TicketLockGuard guard(&state->lock);
    state->released_bytes[state->released_count % kReleasedBytesKept] = address;
    state->released_count++;
}

void bp_note_ran_on(EngineState* state, ThreadRecord* thread) {
    TicketLockGuard guard(&state->lock);
    thread->released_seen = state->released_count;
}

bool bp_released_since(EngineState* state, const ThreadRecord* thread, u64 address) {
    bool lost = false;
    {
        TicketLockGuard guard(&state->lock);
        u64 count = state->released_count;
        u64 first = thread->released_seen;
        if (count - first > kReleasedBytesKept) {
            lost = true;
            first = count - kReleasedBytesKept;
        }
        for (u64 n = first; n < count; n++) {
            if (state->released_bytes[n % kReleasedBytesKept] == address) return true;
        }
    }
    if (!lost) return false;
    // More bytes went back since the thread last ran on than are kept: an int3 whose 0xCC is gone
    // from the target is taken for one of them.
    u8 now = 0;
    SIZE_T got = 0;
    return ReadProcessMemory(state->process, reinterpret_cast<void*>(address), &now, 1, &got) && got == 1 &&
           now != kBreakpointByte;
}
