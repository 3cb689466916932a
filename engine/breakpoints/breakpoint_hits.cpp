#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/line_run.h"
#include "engine/breakpoints/stepping.h"
#include "engine/modules/module_lookup.h"
#include "engine/run/debug_loop.h"
#include "engine/run/stop_hooks.h"

constexpr u64 kConditionErrorSize = 256;

static void bp_hold_others(EngineState* state, ThreadRecord* runner) {
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (t == runner || t->held_for_rearm) continue;
        if (SuspendThread(t->handle) != static_cast<DWORD>(-1)) t->held_for_rearm = 1;
    }
}

void bp_release_held_threads(EngineState* state) {
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (!t->held_for_rearm) continue;
        ResumeThread(t->handle);
        t->held_for_rearm = 0;
    }
}

void bp_set_rearm_address(EngineState* state, ThreadRecord* thread, u64 address) {
    if (!thread->rearm_address && address) state->rearming_threads++;
    if (thread->rearm_address && !address) state->rearming_threads--;
    thread->rearm_address = address;
}

void bp_hold_new_thread(EngineState* state, ThreadRecord* thread) {
    if (!thread) return;
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    if (thread->held_for_rearm) return;
    // Counted, not looked for: a thread's start must not walk the other threads.
    bool stepping_over = state->rearming_threads > (thread->rearm_address ? 1u : 0u);
    // A thread that starts while another steps over a put-back byte waits with the rest, or it could
    // run over the real instruction unseen.
    if (stepping_over && SuspendThread(thread->handle) != static_cast<DWORD>(-1)) thread->held_for_rearm = 1;
}

static bool bp_hold_active(EngineState* state) {
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (t->held_for_rearm) return true;
    }
    return false;
}

// The real byte goes back under the thread, which is set to single-step over it.
static void bp_put_back_for_step(EngineState* state, ThreadRecord* thread, u64 address)
    REQUIRES(state->breakpoint_byte_lock) {
    BreakpointLocation* location = bp_find_at_address(state, address);
    LineRunPoint* step_point = line_run_point_at(state, address);
    if (location) bp_write_code_byte(state, address, location->saved_byte);
    else if (state->one_shot_address == address) bp_write_code_byte(state, address, state->one_shot_saved_byte);
    else if (step_point) bp_write_code_byte(state, address, step_point->saved_byte);
    bp_set_rearm_address(state, thread, address);
    ContextSlot* slot = thread_get_context(thread);
    if (slot->context) {
        slot->context->EFlags |= kEflagsTrap;
        thread_defer_commit(thread);
    }
}

void bp_begin_rearm(EngineState* state, ThreadRecord* thread, u64 address) {
    bp_put_back_for_step(state, thread, address);
    // While the real byte is in place no other thread may run over it unseen. A thread already
    // held waits for the running one, which hands the hold on when its step is done.
    if (!bp_hold_active(state)) bp_hold_others(state, thread);
}

// The first thread that has to step over a put-back byte runs alone: the others are held.
static void bp_hold_for_first_rearm(EngineState* state) REQUIRES(state->breakpoint_byte_lock) {
    if (state->rearming_threads == 0) return;
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (!t->rearm_address) continue;
        bp_hold_others(state, t);
        return;
    }
}

void bp_hold_for_resume(EngineState* state) {
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    if (!bp_hold_active(state)) bp_hold_for_first_rearm(state);
}

void bp_hand_hold_on(EngineState* state) {
    bp_release_held_threads(state);
    // Another thread still has to step over a put-back byte: it runs alone now.
    bp_hold_for_first_rearm(state);
}

bool bp_finish_rearm(EngineState* state, ThreadRecord* thread) {
    u64 address = thread->rearm_address;
    if (!address) return false;
    bp_set_rearm_address(state, thread, 0);
    bool other_pending = false;
    for (ThreadRecord* t = state->thread_head; t; t = t->next) other_pending = other_pending || t->rearm_address == address;
    if (!other_pending &&
        (bp_find_at_address(state, address) || state->one_shot_address == address || line_run_point_at(state, address)))
        bp_write_code_byte(state, address, kBreakpointByte);
    bp_hand_hold_on(state);
    return true;
}

void bp_plant_rearm_resume(EngineState* state, ThreadRecord* thread, u64 after) {
    MemoryView* view = engine_current_view(state);
    u8 byte = 0;
    if (!view->read(after, &byte, 1, nullptr, view->user)) return;
    if (byte != kBreakpointByte && bp_write_code_byte(state, after, kBreakpointByte)) {
        thread->rearm_resume_address = after;
        thread->rearm_resume_byte = byte;
    }
}

// Moves the thread back onto the breakpoint instruction, optionally with the trap flag.
static void bp_back_onto(ThreadRecord* thread, u64 address, bool trap) {
    if (!thread) return;
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return;
    slot->context->Rip = address;
    if (trap) slot->context->EFlags |= kEflagsTrap;
    thread_defer_commit(thread);
}

static u64 bp_thread_stack_pointer(ThreadRecord* thread) {
    if (!thread) return 0;
    ContextSlot* slot = thread_get_context(thread);
    return slot->context ? slot->context->Rsp : 0;
}

// The thread's int3 at address was the engine's (its 0xCC may be gone since): the thread goes back
// onto the instruction there, to run whatever the byte is now. False when its registers do not
// show that int3 (the instruction pointer is neither on the byte nor just after it).
static bool bp_back_onto_engines_int3(ThreadRecord* thread, u64 address) {
    if (!thread) return false;
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return false;
    if (slot->context->Rip == address + 1) {
        slot->context->Rip = address;
        thread_defer_commit(thread);
    }
    return slot->context->Rip == address;
}

// The program's own breakpoint instruction: the stop shows it and the resume steps over it. Only a
// one-byte int3 is gone back onto; after any other (int 3 in two bytes, a raised breakpoint
// exception) the thread stands where the system left it, on the instruction that follows.
static void bp_back_onto_own_int3(EngineState* state, ThreadRecord* thread, u64 address) {
    if (!thread) return;
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context || slot->context->Rip != address + 1) return;
    u8 byte = 0;
    SIZE_T got = 0;
    if (!ReadProcessMemory(state->process, reinterpret_cast<void*>(address), &byte, 1, &got) || got != 1 ||
        byte != kBreakpointByte)
        return;
    slot->context->Rip = address;
    thread_defer_commit(thread);
}

static u8 bp_on_user_location(EngineState* state, ThreadRecord* thread, BreakpointLocation* location, u64 address)
    REQUIRES(state->breakpoint_byte_lock) {
    char error[kConditionErrorSize];
    error[0] = 0;
    // The condition is looked at only under the lock of its replacement, which empties it for a moment.
    if (!bp_condition_says_stop(state, thread, &location->condition, &location->condition_scope, &location->hit_count,
                                error)) {
        // Not this time: the thread executes the real instruction and runs on. A step or run-to in
        // progress goes on too; its one-shot breakpoint stays.
        if (thread) {
            bp_back_onto(thread, address, true);
            bp_begin_rearm(state, thread, address);
        }
        return 0;
    }
    bp_release_one_shot(state);
    if (thread) {
        // From the stop the thread executes the real instruction whichever thread is continued. The
        // other threads are held only as the stop is left (bp_hold_for_resume): the stop holds them
        // all already, and a breakpoint removed meanwhile needs no step over it at all. Suspending
        // every thread at each hit and waking them all afterwards costs a program with thousands of
        // threads most of a second under Wine.
        bp_back_onto(thread, address, true);
        bp_put_back_for_step(state, thread, address);
    }
    if (!state->ending) {
        EngineEvent event = {};
        event.kind = kEventBreakpointHit;
        event.argument = reinterpret_cast<u64>(location);
        event.address = address;
        event.location = location->source;
        if (error[0]) event.second_argument = reinterpret_cast<u64>(dbg_text_ring_put(state, error, strlen(error)));
        dbg_post_event(state, &event);
    }
    bp_clear_step_state(state);
    return 1;
}

// The one-shot breakpoint is reached at the right depth: the byte goes back and it is dropped.
static void bp_take_one_shot(EngineState* state, ThreadRecord* thread, u64 address, bool trap)
    REQUIRES(state->breakpoint_byte_lock) {
    bp_back_onto(thread, address, trap);
    bp_release_one_shot(state);
}

// Another stack level (recursion) or another thread reached the one-shot address: it executes the
// real instruction alone and puts the 0xCC back after one step, as over a location's byte (the step's
// own thread must not run past the address meanwhile).
static u8 bp_rearm_one_shot_after_step(EngineState* state, ThreadRecord* thread, u64 address)
    REQUIRES(state->breakpoint_byte_lock) {
    bp_back_onto(thread, address, true);
    bp_begin_rearm(state, thread, address);
    return 0;
}

static u8 bp_on_one_shot(EngineState* state, ThreadRecord* thread, u64 address)
    REQUIRES(state->breakpoint_byte_lock) {
    u64 sp = bp_thread_stack_pointer(thread);
    bool step_thread = thread && thread->id == state->step_thread_id;
    switch (state->step_mode) {
    case 1:
        if (step_thread && sp == state->one_shot_stack_pointer) {
            bp_take_one_shot(state, thread, address, false);
            state->stepping_over_call = 0;
            return step_line_continue(state, address);
        }
        return bp_rearm_one_shot_after_step(state, thread, address);
    case 2:
        if (!step_thread) return bp_rearm_one_shot_after_step(state, thread, address);
        bp_take_one_shot(state, thread, address, false);
        state->stepping_over_call = 0;
        return step_into_continue(state, thread, address);
    case 3:
        if (step_thread && (state->one_shot_stack_pointer == 0 || state->one_shot_stack_pointer == sp)) {
            bp_take_one_shot(state, thread, address, false);
            bp_clear_step_state(state);
            dbg_post_stop(state, kStopStepOut, address, 0);
            return 1;
        }
        return bp_rearm_one_shot_after_step(state, thread, address);
    default:
        bp_take_one_shot(state, thread, address, false);
        if (!state->ending) dbg_post_stop(state, kStopRunToReached, address, 0);
        bp_clear_step_state(state);
        return 1;
    }
}

// True when an int3 of the thread at address was one of the engine's: a location's, the one-shot
// breakpoint's, the byte after the thread's repeated string instruction, or one taken back since the
// thread last ran on.
static bool bp_engines_int3(EngineState* state, ThreadRecord* thread, u64 address) {
    return bp_find_at_address(state, address) || (state->one_shot_address && state->one_shot_address == address) ||
           line_run_point_at(state, address) ||
           thread->rearm_resume_address == address || bp_released_since(state, thread, address);
}

u8 dbg_on_breakpoint(EngineState* state, ThreadRecord* thread, u64 address, u32 foreign_reason) {
    // A removal or a set on another thread waits until the hit is handled: the location found here
    // stays the one whose byte is put back, and a byte taken back is on record before it is gone.
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    bool resumed = false;
    if (thread && thread->rearm_resume_address == address) {
        // The repeated string instruction has run to its end.
        bp_write_code_byte(state, address, thread->rearm_resume_byte);
        bp_note_released(state, address);
        thread->rearm_resume_address = 0;
        bp_back_onto(thread, address, false);
        resumed = true;
    }
    if (thread && thread->rearm_address && thread->rearm_address != address) bp_finish_rearm(state, thread);
    if (!resumed) {
        // A line step's temporary breakpoint: the step's end, a look, or another thread passing.
        bool handled = false;
        u8 stop = line_run_on_hit(state, thread, address, &handled);
        if (handled) return stop;
    }
    BreakpointLocation* location = bp_find_at_address(state, address);
    if (resumed && !location && state->one_shot_address != address) return 0;
    if (location) return bp_on_user_location(state, thread, location, address);
    if (state->one_shot_address && state->one_shot_address == address) return bp_on_one_shot(state, thread, address);
    // The int3 fired on a byte of the engine that went back before the hit was handled here (a
    // location removed, the one-shot breakpoint dropped at another thread's event): nothing of the
    // user's or the program's is there to stop at, so the thread runs the program's instruction.
    if (thread && bp_released_since(state, thread, address) && bp_back_onto_engines_int3(thread, address)) return 0;
    bp_back_onto_own_int3(state, thread, address);
    if (!state->ending) dbg_post_stop(state, foreign_reason, address, 0);
    bp_clear_temp_breakpoint(state);
    return 1;
}

void bp_pass_hit(EngineState* state, ThreadRecord* thread, u64 address) {
    if (!thread) return;
    TicketLockGuard bytes(&state->breakpoint_byte_lock);
    if (bp_engines_int3(state, thread, address)) bp_back_onto_engines_int3(thread, address);
}
