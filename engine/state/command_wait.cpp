#include "engine/state/engine_state.h"

// The words are waited on in the process itself (WaitOnAddress): a hand-off between the engine's
// threads costs no request to the system, where an event costs one per set, reset and wait.
static bool engine_wait_on_word(std::atomic<u32>* word, u32 seen, DWORD timeout_ms) {
    return WaitOnAddress(reinterpret_cast<volatile void*>(word), &seen, sizeof(seen), timeout_ms) != 0;
}

// Bits 1 to 8: the commands.
constexpr u32 kCommandBits = 0x1FEu;

static void engine_wake_word(std::atomic<u32>* word) { WakeByAddressAll(reinterpret_cast<void*>(word)); }

void dbg_set_stopped(EngineState* state, bool stopped) {
    if (stopped) state->stopped.fetch_or(kStoppedWordStopped);
    else state->stopped.fetch_and(~kStoppedWordStopped);
    engine_wake_word(&state->stopped);
}

void dbg_mark_run_over(EngineState* state) {
    state->stopped.fetch_or(kStoppedWordRunOver);
    engine_wake_word(&state->stopped);
}

bool engine_run_over(EngineState* state) { return (state->stopped.load() & kStoppedWordRunOver) != 0; }

void engine_post_command(EngineState* state, u32 command_bit) {
    state->commands.fetch_or(1u << command_bit);
    engine_wake_word(&state->commands);
}

bool dbg_take_command(EngineState* state, u32 command_bit) {
    u32 bit = 1u << command_bit;
    return (state->commands.fetch_and(~bit) & bit) != 0;
}

bool engine_wait_stopped_word(EngineState* state, u32 timeout_ms) {
    DWORD began = GetTickCount();
    for (;;) {
        u32 seen = state->stopped.load();
        if (seen & kStoppedWordStopped) return true;
        // The run is over: the stop waited for will never come. (The word changed from what a waiter
        // saw, so a waiter that went to sleep before is woken.)
        if (seen & kStoppedWordRunOver) return false;
        DWORD elapsed = GetTickCount() - began;
        if (timeout_ms != INFINITE && elapsed >= timeout_ms) return false;
        engine_wait_on_word(&state->stopped, seen, timeout_ms == INFINITE ? INFINITE : timeout_ms - elapsed);
    }
}

// The stop is left: its next wait is a new stop's first.
static void dbg_leave_stop(EngineState* state) {
    state->stop_waiting = 0;
    dbg_set_stopped(state, false);
}

u32 dbg_wait_for_command(EngineState* state, u32* continue_status) {
    // Only a stop's first wait sets the stopped word. Between its commands the UI may have asked for
    // the resume already (its continue clears the word before the command comes): set again, the word
    // would show the stop for a moment after it was left, and a break asked then would be taken for
    // one answered by that stop, and be lost.
    if (!state->stop_waiting) {
        state->stop_waiting = 1;
        dbg_set_stopped(state, true);
    }
    // Entered: from here on a break asked for finds the target stopped.
    state->stop_entering.store(0);
    // The caller hears of the stop's events once, with the stopped state already set.
    dbg_release_notices(state);
    // A terminate that came while this stop was being entered found the target running and asked
    // for no continue: the process is gone, and only a continue brings its exit event. (Both sides
    // write their word before they read the other's, so at least one of them sees the other.)
    if (__atomic_load_n(&state->terminate_requested, __ATOMIC_SEQ_CST)) {
        dbg_leave_stop(state);
        return kCommandContinue;
    }
    // The first pending command in this order wins, and only it is taken. A context set while
    // stopped is served as a change of the threads, and makes the pending exception continue as handled.
    static const struct {
        u32 bit;
        u32 command;
    } kOrder[] = {
        {kHandshakeContinue, kCommandContinue},
        {kHandshakeEndRun, kCommandEndRun},
        {kHandshakeReevaluateWatches, kCommandReevaluateWatches},
        {kHandshakeThreadsChanged, kCommandThreadsChanged},
        {kHandshakeFrameSelected, kCommandFrameSelected},
        {kHandshakeRegisterContextSet, kCommandThreadsChanged},
        {kHandshakeCallStackOption, kCommandCallStackOption},
        {kHandshakeThreadNames, kCommandThreadNames},
    };
    u32 command = kCommandWaitFailed;
    while (command == kCommandWaitFailed) {
        u32 pending = state->commands.load();
        // The process ended under the stop (killed from outside): nothing of it can be served any more,
        // and under Wine its exit event comes only once the held event is continued.
        if (pending & (1u << kHandshakeProcessGone)) {
            dbg_leave_stop(state);
            return kCommandProcessGone;
        }
        for (const auto& entry : kOrder) {
            if (!(pending & (1u << entry.bit)) || !dbg_take_command(state, entry.bit)) continue;
            command = entry.command;
            if (entry.bit == kHandshakeRegisterContextSet && continue_status) *continue_status = DBG_CONTINUE;
            break;
        }
        // Sleeps until the word changes from what was seen (a command arrives).
        if (command == kCommandWaitFailed && !(pending & kCommandBits))
            engine_wait_on_word(&state->commands, pending, INFINITE);
    }
    if (command == kCommandContinue || command == kCommandEndRun) dbg_leave_stop(state);
    return command;
}

void engine_request_resume(EngineState* state) {
    // The target counts as running from the request on: a test of the stopped state made before the
    // debug thread has taken the request must not see the stop that is being left, nor take it for one
    // still being entered (the debug thread clears that mark only after the stopped word is seen set).
    state->stop_entering.store(0);
    dbg_set_stopped(state, false);
    engine_post_command(state, kHandshakeContinue);
}
