#include "engine/stop_hooks.h"

#include "engine/debug_loop.h"
#include "symbols/line_queries.h"
#include "symbols/module_lookup.h"

u8 dbg_on_breakpoint(EngineState* state, ThreadRecord* thread, u64 address) {
    // No location is planted yet, so every breakpoint instruction is the program's own: show the
    // instruction itself; the resume steps over it.
    ContextSlot* slot = thread ? thread_get_context(thread) : nullptr;
    if (slot && slot->context && slot->context->Rip == address + 1) {
        slot->context->Rip = address;
        thread_commit_context(thread);
    }
    if (!state->ending) dbg_post_stop(state, kStopProgramBreakpoint, address, 0);
    state->step_mode = 0;
    state->step_range_start = state->step_range_end = 0;
    state->stepping_over_call = state->last_instruction_was_call = 0;
    return 1;
}

u8 dbg_on_single_step(EngineState* state, ThreadRecord* thread, u64 address) {
    (void)state;
    (void)thread;
    (void)address;
    return 0; // no step and no processor breakpoint can be in progress yet
}

void bp_retry_pending(EngineState* state) { (void)state; }

bool bp_write_code_byte(HANDLE process, u64 address, u8 byte) {
    SIZE_T written = 0;
    if (!WriteProcessMemory(process, reinterpret_cast<void*>(address), &byte, 1, &written) || written != 1) return false;
    FlushInstructionCache(process, reinterpret_cast<void*>(address), 1);
    return true;
}

void bp_delete_location(EngineState* state, BreakpointLocation* location) {
    if (!location->pending && location->address) bp_write_code_byte(state->process, location->address, location->saved_byte);
    if (location->previous) location->previous->next = location->next;
    if (state->breakpoints == location) state->breakpoints = location->next;
    if (location->next) location->next->previous = location->previous;
    location->previous = nullptr;
    location->next = state->breakpoint_free;
    state->breakpoint_free = location;
}
