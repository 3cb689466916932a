/*
 * Entry points that let a caller read and change thread, frame and register state of the debugged
 * program. Each changing call first asks engine_stopped_state: a negative answer is an error, zero
 * means the target runs and the call returns without change, and only a stopped target is edited.
 * After an edit, a handshake command is posted so the debug thread rebuilds its view. Register
 * calls work on a thread's current or previous context slot, with byte ranges bounded by the
 * slot's buffer. A register write restores the old bytes when the commit to the thread fails.
 */
#include <string.h>

#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"

// Succeeds only when stopped (state 1) and a current thread is set; out_thread is left untouched
// on every failure.
u32 engine_get_current_thread(EngineState* state, ThreadRecord** out_thread) {
    if (!state || !out_thread) return kResultBadArgument;
    // The debug thread also names the thread of exceptions it passes on without stopping:
    // while the target runs there is no current thread to hand out.
    if (engine_stopped_state(state) != 1 || !state->current_thread) return kResultNoCurrentThread;
    *out_thread = state->current_thread;
    return kResultOk;
}

u32 engine_set_current_thread(EngineState* state, u32 thread_id) {
    if (!state) return kResultBadArgument;
    int stopped = engine_stopped_state(state);
    if (stopped < 0) return kResultStoppedTestFailed;
    // While running, success is reported but nothing changes and no command is posted.
    if (stopped == 0) return kResultOk;
    ThreadRecord* thread = thread_find_by_id(state, thread_id);
    // An unknown id keeps the old current thread, yet the threads-changed command is still posted.
    if (thread) state->current_thread = thread;
    engine_post_command(state, kHandshakeThreadsChanged);
    return kResultOk;
}

u32 engine_toggle_thread_frozen(EngineState* state, u32 thread_id) {
    if (!state) return kResultBadArgument;
    int stopped = engine_stopped_state(state);
    if (stopped < 0) return kResultStoppedTestFailed;
    if (stopped == 0) return kResultOk;
    // While any thread is soloed, freezing is refused quietly: Ok is returned with no change and
    // no command.
    for (ThreadRecord* t = state->thread_head; t; t = t->next) {
        if (t->solo) return kResultOk;
    }
    ThreadRecord* thread = thread_find_by_id(state, thread_id);
    if (thread) {
        thread->frozen ^= 1;
        // Freezing the current thread hands current to thread_pick_current's choice.
        if (thread->frozen && thread == state->current_thread) {
            ThreadRecord* next = thread_pick_current(state);
            if (next)
                state->current_thread = next;
            else
                thread->frozen = 0; // the only runnable thread stays current and runnable
        }
    }
    engine_post_command(state, kHandshakeThreadsChanged);
    return kResultOk;
}

u32 engine_toggle_thread_solo(EngineState* state, u32 thread_id) {
    if (!state) return kResultBadArgument;
    int stopped = engine_stopped_state(state);
    if (stopped < 0) return kResultStoppedTestFailed;
    if (stopped == 0) return kResultOk;
    ThreadRecord* thread = thread_find_by_id(state, thread_id);
    if (thread) {
        thread->solo ^= 1;
        bool other_solo = false;
        // Counts only soloed threads other than the toggled one.
        for (ThreadRecord* t = state->thread_head; t; t = t->next) other_solo = other_solo || (t != thread && t->solo);
        // Example: A is current and soloed, B soloed; toggling A clears its solo, other_solo is
        // true, so current moves to the picked thread; a frozen current thread also moves.
        if (thread == state->current_thread && ((!thread->solo && other_solo) || thread->frozen))
            state->current_thread = thread_pick_current(state);
    }
    engine_post_command(state, kHandshakeThreadsChanged);
    return kResultOk;
}

u32 engine_request_thread_names(EngineState* state) {
    if (!state) return 0;
    u32 stale = kThreadNamesStale;
    // The mark is stale only while stopped, so a running target costs no system call here.
    if (!state->thread_names.compare_exchange_strong(stale, kThreadNamesAsked)) return 0;
    engine_post_command(state, kHandshakeThreadNames);
    return 1;
}

u32 engine_refresh_thread_names(EngineState* state) {
    // Reads the names on the caller's thread, skipping when they are current or the target is not
    // stopped.
    if (!state || state->thread_names.load() == kThreadNamesCurrent || engine_stopped_state(state) != 1) return 0;
    thread_read_names(state);
    return 1;
}

u32 engine_set_current_frame(EngineState* state, u32 index) {
    if (!state || engine_stopped_state(state) != 1) return kResultOk;
    // Indices above the i32 range turn negative here.
    state->requested_frame = static_cast<i32>(index);
    engine_post_command(state, kHandshakeFrameSelected);
    return kResultOk;
}

u32 engine_set_collapse_repeated_frames(EngineState* state, u8 on) {
    // Ignored without error while running, like frame selection.
    if (!state || engine_stopped_state(state) != 1) return kResultOk;
    state->collapse_repeated_frames = on;
    engine_post_command(state, kHandshakeCallStackOption);
    return kResultOk;
}

// Shared by the current and previous register reads, so both return the same set of areas.
static void engine_fill_areas(const ContextSlot* slot, RegisterAreas* out) {
    out->context = slot->context;
    out->sse = slot->sse;
    out->avx = slot->avx;
    out->avx512_upper_zmm = slot->avx512_upper_zmm;
    out->avx512_zmm16_31 = slot->avx512_zmm16_31;
    out->opmask = slot->opmask;
}

u32 engine_get_registers(EngineState* state, ThreadRecord* thread, RegisterAreas* out) {
    if (!state || !thread || !out) return kResultBadArgument;
    ContextSlot* slot = thread_get_context(thread);
    // A slot whose context was never fetched gives NotCached.
    if (!slot->context) return kResultNotCached;
    engine_fill_areas(slot, out);
    return kResultOk;
}

u32 engine_get_previous_registers(EngineState* state, ThreadRecord* thread, RegisterAreas* out) {
    if (!state || !thread || !out) return kResultBadArgument;
    ContextSlot* slot = thread_previous_slot(thread);
    if (!slot->context) return kResultNotCached;
    engine_fill_areas(slot, out);
    return kResultOk;
}

// Copies bytes of a fetched context, refusing a range outside the slot's buffer.
static u32 engine_copy_context_bytes(const ContextSlot* slot, u16 offset, u64 size, void* out) {
    if (!slot->context) return kResultNotCached;
    // start is where the context sits in the buffer; available counts bytes from there to the
    // buffer end, or 0 past it.
    u64 start = static_cast<u64>(reinterpret_cast<const u8*>(slot->context) - slot->buffer);
    u64 available = slot->buffer_length > start ? slot->buffer_length - start : 0;
    // Testing size against available - offset avoids overflowing offset + size. Example: length
    // 100, start 16, available 84: offset 80, size 4 passes; size 5 is refused.
    if (offset > available || size > available - offset) return kResultBadArgument;
    memcpy(out, reinterpret_cast<const u8*>(slot->context) + offset, size);
    return kResultOk;
}

u32 engine_read_register_bytes(EngineState* state, ThreadRecord* thread, u16 offset, u64 size, void* out) {
    if (!state || !thread || !out) return kResultBadArgument;
    return engine_copy_context_bytes(thread_get_context(thread), offset, size, out);
}

u32 engine_read_previous_register_bytes(EngineState* state, ThreadRecord* thread, u16 offset, u64 size, void* out) {
    if (!state || !thread || !out) return kResultBadArgument;
    return engine_copy_context_bytes(thread_previous_slot(thread), offset, size, out);
}

u32 engine_write_register_bytes(EngineState* state, ThreadRecord* thread, u16 offset, u64 size, const void* bytes) {
    // The 64-byte cap also keeps the saved copy within old[64].
    if (!state || !thread || !bytes || size > 64) return 1;  // no register is wider than 64 bytes
    int stopped = engine_stopped_state(state);
    if (stopped < 0) return 37;
    if (stopped == 0) return 26;
    ContextSlot* slot = thread_get_context(thread);
    if (!slot->context) return 35;
    u64 start = static_cast<u64>(reinterpret_cast<const u8*>(slot->context) - slot->buffer);
    u64 available = slot->buffer_length > start ? slot->buffer_length - start : 0;
    if (offset > available || size > available - offset) return 1;
    u8* at = reinterpret_cast<u8*>(slot->context) + offset;
    // The old bytes are kept so a failed commit can put them back.
    u8 old[64];
    memcpy(old, at, size);
    memcpy(at, bytes, size);
    if (!thread_commit_context(thread)) {
        memcpy(at, old, size);  // the slot goes on showing what the thread really holds
        return 37;
    }
    // The debug thread rebuilds the thread's frames and publishes the stop again, as after a thread change.
    engine_post_command(state, kHandshakeThreadsChanged);
    return 0;
}
