#include <stdio.h>
#include <string.h>

#include "engine/interface/event_interface.h"
#include "engine/state/engine_state.h"
#include "foundation/scratch_arena.h"
#include "foundation/utf8.h"

// The slot the next record of size n goes to, without moving the write position.
static u8* ring_peek_write(const ByteRing* ring, u64 n) {
    if (static_cast<u64>(ring->write - ring->start) + n >= ring->size) return ring->start;
    return ring->write;
}

static void ring_advance_read(ByteRing* ring, u64 n) {
    u64 r = static_cast<u64>(ring->read - ring->start);
    ring->read = r + 2 * n >= ring->size ? ring->start : ring->read + n;
}

bool engine_event_is_quiet(u32 kind) { return kind == kEventThreadExited; }

bool engine_event_is_vital(u32 kind) {
    switch (kind) {
    case kEventStopped:
    case kEventSnapshotReady:
    case kEventException:
    case kEventBreakpointHit:
    case kEventProcessorBreakpointHit:
    case kEventRunDetached:
    case kEventProcessExited: return true;
    default: return false;
    }
}

// Whether the ring takes one more event of the kind: the others leave the reserve free.
static bool event_ring_has_room(const EngineState* state, u32 kind) REQUIRES(state->lock) {
    u32 limit = engine_event_is_vital(kind) ? kEventRingSlots : kEventRingSlots - kEventRingVitalReserve;
    if (state->event_unread >= limit) return false;
    // A slot that still holds an unread record is never overwritten.
    const EngineEvent* slot =
        reinterpret_cast<const EngineEvent*>(ring_peek_write(&state->event_ring, sizeof(EngineEvent)));
    return slot->kind == kEventNone;
}

bool dbg_post_event(EngineState* state, const EngineEvent* event) {
    if (!state) return false;
    bool posted = false;
    bool held = state->notices_held_by.load() == GetCurrentThreadId();
    bool announce = false;
    {
        TicketLockGuard guard(&state->lock);
        if (!state->event_ring.start) return false; // the run's memory is released
        if (event_ring_has_room(state, event->kind)) {
            EngineEvent* slot = reinterpret_cast<EngineEvent*>(ring_reserve(&state->event_ring, sizeof(EngineEvent)));
            memcpy(static_cast<void*>(slot), event, sizeof(EngineEvent));
            state->event_unread++;
            posted = true;
            // The UI takes every event once it hears of one (it pops until the ring is empty): an event
            // posted behind others it was told of needs no notice of its own. A quiet one waits for the
            // UI's next look (it looks every few milliseconds while the target runs) unless many wait.
            bool quiet = engine_event_is_quiet(event->kind) && state->event_unread < kEventRingQuietNoticeAt;
            announce = !held && !state->unread_announced && !quiet;
            if (announce) state->unread_announced = 1;
        } else if (event->kind < kEngineEventKindCount) {
            state->events_lost[event->kind]++;
        }
    }
    // A stop's events are announced together once the stop is complete (one notice, not one each).
    if (held) {
        state->notice_pending = 1;
        return posted;
    }
    if (announce && state->notifier.callback) state->notifier.callback(state, state->notifier.user_data);
    return posted;
}

void dbg_hold_notices(EngineState* state) { state->notices_held_by.store(GetCurrentThreadId()); }

void dbg_release_notices(EngineState* state) {
    if (state->notices_held_by.load() != GetCurrentThreadId()) return;
    state->notices_held_by.store(0);
    if (!state->notice_pending) return;
    state->notice_pending = 0;
    {
        // The UI is told of everything unread now.
        TicketLockGuard guard(&state->lock);
        if (state->event_unread) state->unread_announced = 1;
    }
    if (state->notifier.callback) state->notifier.callback(state, state->notifier.user_data);
}

bool dbg_wait_for_output_room(EngineState* state, u64 n) {
    ByteRing* texts = &state->text_ring;
    if (!texts->start || n >= texts->size) return false;
    // The UI takes the texts when it hears of them: events held back now would never make room.
    dbg_release_notices(state);
    for (;;) {
        if (state->ending) return false;
        bool slot_free = false;
        {
            TicketLockGuard guard(&state->lock);
            slot_free = event_ring_has_room(state, kEventOutputText);
        }
        u64 taken = __atomic_load_n(&state->output_taken_end, __ATOMIC_ACQUIRE);
        // Nothing unread, or the reservation (with the tail it may skip) stays a ring's length
        // ahead of the oldest unread text.
        bool text_room = taken == state->output_posted_end || texts->reserved_total + 2 * n <= taken + texts->size;
        if (slot_free && text_room) return true;
        Sleep(1);
    }
}

u32 engine_pop_event(EngineState* state, EngineEvent* out) {
    if (!state) return kResultBadArgument;
    if (out) out->kind = kEventNone;
    if (!out) return kResultOk;
    // The text of the output event handed out by the previous pop has been copied by now: the UI
    // applies each event before it pops the next.
    if (state->output_popped) {
        __atomic_store_n(&state->output_taken_end, state->output_popped_end, __ATOMIC_RELEASE);
        state->output_popped = 0;
    }
    {
        TicketLockGuard guard(&state->lock);
        if (!state->event_ring.start) return kResultOk;
        // An unread record is told by its kind, so a ring that filled up completely is not taken for empty.
        EngineEvent* slot = reinterpret_cast<EngineEvent*>(state->event_ring.read);
        if (slot->kind != kEventNone) {
            memcpy(static_cast<void*>(out), slot, sizeof(EngineEvent));
            slot->kind = kEventNone;
            ring_advance_read(&state->event_ring, sizeof(EngineEvent));
            if (state->event_unread) state->event_unread--;
            if (state->event_unread == 0) state->unread_announced = 0;
            if (out->kind == kEventOutputText) {
                state->output_popped_end = out->extra[0];
                state->output_popped = 1;
            }
            return kResultOk;
        }
    }
    TicketLockGuard notices(&state->notice_lock);
    if (state->symbol_notice_count) {
        // A symbol notice's text is the state's own, not the text ring's: nothing to hand back.
        memcpy(state->symbol_notice_out, state->symbol_notices[0], kSymbolNoticeSize);
        state->symbol_notice_count--;
        memmove(state->symbol_notices[0], state->symbol_notices[1],
                static_cast<u64>(state->symbol_notice_count) * kSymbolNoticeSize);
        memset(static_cast<void*>(out), 0, sizeof(*out));
        out->kind = kEventOutputText;
        out->argument = reinterpret_cast<u64>(state->symbol_notice_out);
    }
    return kResultOk;
}

void engine_post_symbol_notice(ModuleRecord*, const char* text, void* user) {
    EngineState* state = static_cast<EngineState*>(user);
    {
        // Never the engine lock: the first read of a damaged table may come while it is held.
        TicketLockGuard guard(&state->notice_lock);
        if (state->symbol_notice_count >= kSymbolNoticeSlots) return;
        snprintf(state->symbol_notices[state->symbol_notice_count++], kSymbolNoticeSize, "%s\n", text);
    }
    if (state->notifier.callback) state->notifier.callback(state, state->notifier.user_data);
}

u32 engine_take_lost_events(EngineState* state, u32 out_counts[kEngineEventKindCount]) {
    for (u32 k = 0; k < kEngineEventKindCount; k++) out_counts[k] = 0;
    if (!state) return 0;
    u32 total = 0;
    TicketLockGuard guard(&state->lock);
    for (u32 k = 0; k < kEngineEventKindCount; k++) {
        out_counts[k] = state->events_lost[k];
        total += state->events_lost[k];
        state->events_lost[k] = 0;
    }
    return total;
}

char* dbg_text_ring_put(EngineState* state, const char* text, u64 n) {
    char* at = reinterpret_cast<char*>(ring_reserve(&state->text_ring, n + 1));
    if (!at) return nullptr;
    if (n) memcpy(at, text, n);
    at[n] = 0;
    return at;
}

char* dbg_text_ring_put_utf16(EngineState* state, const wchar_t* wide, u32 units) {
    while (units > 0 && wide[units - 1] == 0) units--; // the terminating NUL is added below
    i32 size = units ? utf8_length_of_wide(wide, units) : 0;
    if (size <= 0) return nullptr;
    ScratchScope scope;
    wchar_t* copy = static_cast<wchar_t*>(scratch_alloc(static_cast<u64>(units) * sizeof(wchar_t)));
    if (!copy) return nullptr;
    memcpy(copy, wide, static_cast<u64>(units) * sizeof(wchar_t));
    char* converted = reinterpret_cast<char*>(ring_reserve(&state->text_ring, static_cast<u64>(size) + 1));
    if (!converted) return nullptr;
    i32 written = utf8_from_wide(copy, units, converted, size);
    converted[written > 0 ? written : 0] = 0;
    return written > 0 ? converted : nullptr;
}
