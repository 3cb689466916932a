#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/run/stop_hooks.h"
#include "expr/expr_parser.h"

// Breakpoints are set and removed under breakpoint_byte_lock, also while the target runs: a hit the
// debug thread handles meanwhile finds a location whole or not at all, with its byte on record.

// Outputs the new location (0, and 19 for a pending one) or the existing one (20).
static u32 bp_output(u32 result, BreakpointLocation* fresh, BreakpointLocation* existing, u8* run_to,
                     BreakpointLocation** out_location) {
    if (!out_location) return result;
    *out_location = nullptr;
    if (result == kResultBreakpointExists) *out_location = existing;
    else if ((result == 0 || result == kResultLocationNotFound) && !(run_to && *run_to)) *out_location = fresh;
    return result;
}

u32 engine_add_breakpoint_at_address(EngineState* state, u64 address, u8* run_to, BreakpointLocation** out_location) {
    if (!state) return kResultBadArgument;
    BreakpointLocation* fresh = nullptr;
    BreakpointLocation* existing = nullptr;
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    u32 result = bp_resolve_address(state, address, run_to, &fresh, &existing);
    return bp_output(result, fresh, existing, run_to, out_location);
}

u32 engine_add_breakpoint_at_function(EngineState* state, void* reserved, const char* name, u32 overload_key,
                                      u8* run_to, BreakpointLocation** out_location) {
    (void)reserved;
    if (!state || !name) return kResultBadArgument;
    BreakpointLocation* fresh = nullptr;
    BreakpointLocation* existing = nullptr;
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    u32 result = bp_resolve_function(state, name, overload_key, run_to, &fresh, &existing);
    return bp_output(result, fresh, existing, run_to, out_location);
}

u32 engine_add_breakpoint_at_file_line(EngineState* state, void* reserved, const char* path, u32 line, u8* run_to,
                                       BreakpointLocation** out_location) {
    (void)reserved;
    if (!state || !path) return kResultBadArgument;
    BreakpointLocation* fresh = nullptr;
    BreakpointLocation* existing = nullptr;
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    u32 result = bp_resolve_file_line(state, path, line, run_to, &fresh, &existing);
    return bp_output(result, fresh, existing, run_to, out_location);
}

u32 engine_cancel_run_to(EngineState* state) {
    if (!state) return kResultBadArgument;
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    // A run-to's one-shot breakpoint is the only one without a step mode.
    if (state->step_mode == 0) bp_release_one_shot(state);
    return kResultOk;
}

u32 engine_remove_breakpoint(EngineState* state, BreakpointLocation* location) {
    if (!state) return kResultBadArgument;
    if (!location) return kResultBreakpointNotFound;
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    if (!bp_is_active(state, location)) return kResultBreakpointNotFound;
    bp_delete_location_held(state, location);
    return kResultOk;
}

u32 engine_set_breakpoint_condition(EngineState* state, BreakpointLocation* location, const char* text) {
    if (!state || !location) return kResultBadArgument;
    location->hit_count = 0;
    // Not while the debug thread evaluates the old tree at a hit.
    TicketLockGuard guard(&state->watch_lock);
    return expr_parse_condition(&state->expr_nodes, text, &location->condition, &location->condition_scope);
}

u32 engine_get_breakpoint_location(EngineState* state, BreakpointLocation* location, u64* out_address,
                                   SourceLocation* out_source) {
    (void)state;
    if (!location) return kResultBadArgument;
    if (out_address) *out_address = location->address;
    if (out_source) *out_source = location->source;
    return kResultOk;
}

u32 engine_get_breakpoint_module(EngineState* state, BreakpointLocation* location, char* out, u32 capacity) {
    if (!state || !location || !out || capacity == 0) return kResultBadArgument;
    out[0] = 0;
    // A module's unload takes the location's module under this lock (the record itself lives on until the
    // UI thread releases it).
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    const ModuleRecord* module = location->module;
    if (!module || !module->file_name) return kResultOk;
    u32 length = static_cast<u32>(strlen(module->file_name));
    if (length >= capacity) length = capacity - 1;
    memcpy(out, module->file_name, length);
    out[length] = 0;
    return kResultOk;
}
