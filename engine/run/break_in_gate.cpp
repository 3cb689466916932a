#include "engine/run/break_in_gate.h"

#include "engine/run/debug_loop.h"
#include "engine/run/event_log.h"

bool break_in_request(EngineState* state) {
    // One break-in answers every request before it.
    state->break_in_gate.store(kBreakInGateRequested);
    return true;
}

static DWORD WINAPI break_in_thread_proc(void* process) {
    DebugBreakProcess(static_cast<HANDLE>(process));
    CloseHandle(static_cast<HANDLE>(process));
    return 0;
}

// Starts the break-in thread in the program, from a thread of its own with a handle of its own: under
// Wine DebugBreakProcess can wait for good on a program killed (SIGKILL) as it is asked, and the debug
// thread must go on to see the program's end. While the program lives the debug thread waits for it,
// so that no event of the program is taken and continued while the break-in thread is being made.
static void break_in_start_thread(DebugLoop* loop) {
    EngineState* state = loop->state;
    HANDLE process = nullptr;
    HANDLE maker = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), state->process, GetCurrentProcess(), &process, 0, FALSE,
                        DUPLICATE_SAME_ACCESS))
        maker = CreateThread(nullptr, kBreakInMakerStackBytes, break_in_thread_proc, process,
                             STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!maker) {
        if (process) CloseHandle(process);
        DebugBreakProcess(state->process);
        return;
    }
    HANDLE ends[2] = {maker, state->process};
    if (WaitForMultipleObjects(2, ends, FALSE, INFINITE) == WAIT_OBJECT_0 + 1 &&
        WaitForSingleObject(maker, 0) != WAIT_OBJECT_0)
        dbg_event_log_note(loop->event_log, state->process_id, "the program ended as its break-in thread was made");
    CloseHandle(maker);
}

// Makes the break-in asked for unless a reason to wait remains. True when it made one.
static bool break_in_make_owed(DebugLoop* loop) {
    EngineState* state = loop->state;
    if (loop->break_in_waits_loader || loop->break_in_held_until) return false;
    if (state->break_in_gate.exchange(kBreakInGateOpen) != kBreakInGateRequested) return false;
    loop->break_in_owed_since = 0;
    break_in_start_thread(loop);
    return true;
}

void break_in_wait_for_loader(DebugLoop* loop) { loop->break_in_waits_loader = 1; }

void break_in_loader_reached(DebugLoop* loop) { loop->break_in_waits_loader = 0; }

// Notes when a break-in held back was first found asked for (none asked for: forgets it); true once
// it has waited kBreakInOwedMaxMs.
static bool break_in_owed_for_long(DebugLoop* loop, u64 now) {
    if (loop->state->break_in_gate.load() != kBreakInGateRequested) {
        loop->break_in_owed_since = 0;
        return false;
    }
    if (!loop->break_in_owed_since) loop->break_in_owed_since = now;
    return now - loop->break_in_owed_since >= kBreakInOwedMaxMs;
}

// A program that never reaches its loader's breakpoint (a library whose start hangs) still gets
// the break-in, once it has been owed while its start gave no event for long.
static bool break_in_loader_wait_over(DebugLoop* loop) {
    if (!loop->break_in_waits_loader) return true;
    if (loop->state->break_in_gate.load() != kBreakInGateRequested) {
        loop->break_in_owed_since = 0;
        return false;
    }
    u64 now = GetTickCount64();
    if (!loop->break_in_owed_since) loop->break_in_owed_since = now;
    if (now - loop->break_in_owed_since < kBreakInLoaderSilentMs) return false;
    loop->break_in_waits_loader = 0;
    return true;
}

// Events that a thread of the program waits for inside its exception dispatch.
static bool break_in_is_exception_event(u32 event_code) {
    return event_code == EXCEPTION_DEBUG_EVENT || event_code == OUTPUT_DEBUG_STRING_EVENT;
}

void break_in_note_event(DebugLoop* loop, u32 event_code) {
    // A start that gives events is not hung: the silence a break owed waits out begins again.
    if (loop->break_in_waits_loader && loop->break_in_owed_since) loop->break_in_owed_since = GetTickCount64();
    if (!break_in_is_exception_event(event_code)) return;
    loop->break_in_held_until = ~0ull; // until the continue
}

void break_in_note_continue(DebugLoop* loop, u32 event_code) {
    if (!break_in_is_exception_event(event_code)) return;
    u64 now = GetTickCount64();
    loop->break_in_held_until = now + kBreakInSettleMs;
    break_in_owed_for_long(loop, now);
}

bool break_in_after_continue(DebugLoop* loop) {
    if (!loop->break_in_owed_since || GetTickCount64() - loop->break_in_owed_since < kBreakInOwedMaxMs) return false;
    loop->break_in_held_until = 0;
    return break_in_make_owed(loop);
}

bool break_in_owed(const DebugLoop* loop) {
    const EngineState* state = loop->state;
    return state->break_in_gate.load() == kBreakInGateRequested && (state->user_break || state->internal_break);
}

BreakInAsk break_in_ask(EngineState* state, bool internal) {
    if (internal) state->internal_break = 1;
    else state->user_break = 1;
    break_in_request(state);
    // Read after the request is written, as the debug thread marks a stop entering before it settles
    // the gate: one of the two sees the other. A stop being entered (or entered since) is the break's
    // answer, and the request is taken back: left in place, it would break in after the next continue.
    if (!state->stop_entering.load() && !(state->stopped.load() & kStoppedWordStopped)) return kBreakInAsked;
    u32 requested = kBreakInGateRequested;
    state->break_in_gate.compare_exchange_strong(requested, kBreakInGateOpen);
    state->user_break = state->internal_break = 0;
    return kBreakInAnsweredByStop;
}

void break_in_settle_at_stop(DebugLoop* loop) {
    // A break asked for is answered, whichever stop this is; one asked for once the stop is over (the
    // UI flips the state before this thread continues the event) waits for the continue.
    loop->state->user_break = loop->state->internal_break = 0;
    loop->state->break_in_gate.store(kBreakInGateOpen);
    loop->break_in_held_until = ~0ull;
    loop->break_in_owed_since = 0;
}

DWORD break_in_event_wait_ms(const DebugLoop* loop) {
    if (!loop->break_in_held_until) return kBreakInPollMs;
    if (loop->break_in_held_until == ~0ull) return kBreakInSettleMs; // an event continued elsewhere
    u64 now = GetTickCount64();
    if (now >= loop->break_in_held_until) return 0;
    u64 left = loop->break_in_held_until - now;
    return left < kBreakInPollMs ? static_cast<DWORD>(left) : kBreakInPollMs;
}

bool break_in_wait_timed_out(DebugLoop* loop) {
    if (loop->break_in_held_until == ~0ull) loop->break_in_held_until = GetTickCount64();
    if (loop->break_in_held_until && GetTickCount64() < loop->break_in_held_until) return false;
    loop->break_in_held_until = 0;
    if (!break_in_loader_wait_over(loop)) return false;
    // No event waits now: no thread of the program is in or just back from one.
    return break_in_make_owed(loop);
}
