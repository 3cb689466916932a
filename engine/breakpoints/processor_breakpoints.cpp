#include "engine/breakpoints/processor_breakpoints.h"

#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/modules/module_lookup.h"
#include "engine/run/break_in_gate.h"
#include "engine/run/debug_loop.h"
#include "expr/expr_parser.h"

// While the target runs, a slot change breaks in so that the debug thread can write the threads'
// registers; that stop is not reported. True when the caller is to resume it: a stop of the program's
// that came instead (being entered as the break was asked, or a hit that answered it) is the user's,
// and the change is applied when that stop is left.
static bool hwbp_break_in_if_running(EngineState* state) {
    if (engine_stopped_state(state) != 0) return false;
    if (break_in_ask(state, true) == kBreakInAnsweredByStop) return false;
    if (!engine_wait_stopped_word(state, kBreakInForSlotMs)) return true; // its stop is resumed when it comes
    return state->stop_silent != 0;
}

static void hwbp_queue(EngineState* state, u32 kind, u32 k) {
    TicketLockGuard guard(&state->lock);
    ByteRing* ring = &state->command_ring;
    if (!ring->start) return;
    EngineCommand* command = reinterpret_cast<EngineCommand*>(ring->write);
    // A record never straddles the end: the drain wraps at the same place.
    u64 w = static_cast<u64>(ring->write - ring->start);
    u8* next = w + 2 * sizeof(EngineCommand) >= ring->size ? ring->start : ring->write + sizeof(EngineCommand);
    if (reinterpret_cast<EngineCommand*>(next)->kind != 0) return; // full: the drain is far behind
    command->slot = static_cast<u8>(k);
    command->kind = kind;
    ring->write = next;
}

u32 hwbp_add(EngineState* state, u64 address, u32 size, u32 access, HardwareSlot** out_slot) {
    u32 k = 0;
    while (k < kHardwareSlotCount && state->hardware_slots[k].address) k++;
    if (k == kHardwareSlotCount) return kResultNoFreeSlot;
    HardwareSlot* slot = &state->hardware_slots[k];
    *slot = HardwareSlot{};
    slot->address = address;
    slot->size = size;
    slot->access = access;
    bool broke_in = hwbp_break_in_if_running(state);
    hwbp_queue(state, 1, k);
    if (broke_in) engine_request_resume(state);
    if (out_slot) *out_slot = slot;
    return kResultOk;
}

u32 hwbp_clear_slot(EngineState* state, HardwareSlot* slot) {
    if (!slot || slot < state->hardware_slots || slot >= state->hardware_slots + kHardwareSlotCount)
        return kResultBadArgument;
    u32 k = static_cast<u32>(slot - state->hardware_slots);
    bool broke_in = hwbp_break_in_if_running(state);
    hwbp_queue(state, 2, k);
    slot->address = 0;
    {
        // Never under an evaluation of the tree at a hit, which holds the same lock.
        TicketLockGuard conditions(&state->watch_lock);
        if (slot->condition) expr_free_tree(&state->expr_nodes, slot->condition);
        slot->condition = nullptr;
        slot->condition_scope = ConditionScope{};
    }
    if (broke_in) engine_request_resume(state);
    return kResultOk;
}

static void hwbp_resume_past(ThreadRecord* thread, CONTEXT* context) {
    // The resume flag lets an execute breakpoint's instruction run once without firing again.
    context->EFlags |= kEflagsResume;
    context->Dr6 = 0;
    thread_commit_context(thread);
}

u8 hwbp_check_hit(EngineState* state, ThreadRecord* thread, u64 address, u8* out_matched) {
    *out_matched = 0;
    // Without a processor breakpoint set no single step can be one of theirs: the thread's context
    // (a round trip to the system) is not fetched for every step.
    bool any_slot = false;
    for (u32 k = 0; k < kHardwareSlotCount; k++) any_slot = any_slot || state->hardware_slots[k].address;
    if (!any_slot) return 0;
    ContextSlot* cs = thread_get_context(thread);
    if (!cs->context) return 0;
    CONTEXT* context = cs->context;
    if ((context->Dr6 & 0xF) == 0) return 0;
    *out_matched = 1;
    u32 k = 0;
    while (k < kHardwareSlotCount && !((context->Dr6 >> k) & 1 && state->hardware_slots[k].address)) k++;
    if (k == kHardwareSlotCount) {
        context->Dr6 = 0;
        thread_commit_context(thread);
        return 0;
    }
    HardwareSlot* slot = &state->hardware_slots[k];
    char error[256];
    if (!bp_condition_says_stop(state, thread, &slot->condition, &slot->condition_scope, &slot->hit_count, error)) {
        hwbp_resume_past(thread, context);
        return 0;
    }
    bp_clear_temp_breakpoint(state);
    EngineEvent event = {};
    event.kind = kEventProcessorBreakpointHit;
    event.argument = reinterpret_cast<u64>(slot);
    event.address = address;
    sym_source_location(&event.location, state, address);
    if (error[0]) event.second_argument = reinterpret_cast<u64>(dbg_text_ring_put(state, error, strlen(error)));
    dbg_post_event(state, &event);
    hwbp_resume_past(thread, context);
    return 1;
}

u32 engine_add_processor_breakpoint(EngineState* state, u64 address, u32 size, u32 access, HardwareSlot** out_slot) {
    if (!state) return kResultBadArgument;
    if ((size != 1 && size != 2 && size != 4 && size != 8) || address == 0 || access > 2 || (access == 2 && size != 1))
        return kResultBadArgument;
    return hwbp_add(state, address, size, access, out_slot);
}

u32 engine_clear_processor_breakpoint(EngineState* state, HardwareSlot* slot) {
    if (!state) return kResultBadArgument;
    return hwbp_clear_slot(state, slot);
}

u32 engine_set_processor_breakpoint_condition(EngineState* state, HardwareSlot* slot, const char* text) {
    if (!state || !slot) return kResultBadArgument;
    slot->hit_count = 0;
    // Not while the debug thread evaluates the old tree at a hit.
    TicketLockGuard guard(&state->watch_lock);
    return expr_parse_condition(&state->expr_nodes, text, &slot->condition, &slot->condition_scope);
}
