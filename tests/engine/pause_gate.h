#pragma once
// The engine's pause hook as a gate for the tests: the debug thread is held once at one point of its
// work (engine/state/engine_state.h, DebugPausePoint) while the test makes a race happen.
#include <windows.h>

#include <atomic>

#include "engine/state/engine_state.h"

// Bounds a hang only: a loaded machine can take seconds to reach the point.
constexpr DWORD kPauseGateWaitMs = 60000;

// Holds the debug thread once at one point of its work until the test lets it go.
struct PauseGate {
    std::atomic<u32> point{0};
    std::atomic<u32> armed{0};
    u32 thread_id = 0;
    HANDLE reached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);

    ~PauseGate() {
        SetEvent(go);
        CloseHandle(reached);
        CloseHandle(go);
    }
    static void hold(EngineState*, u32 at, u32 thread, void* user) {
        PauseGate* gate = static_cast<PauseGate*>(user);
        u32 one = 1;
        if (at != gate->point.load() || !gate->armed.compare_exchange_strong(one, 0)) return;
        gate->thread_id = thread;
        SetEvent(gate->reached);
        WaitForSingleObject(gate->go, kPauseGateWaitMs);
    }
    // First while the target is stopped (the hook is set then); again later also while it runs.
    void arm(EngineState* state, u32 at) {
        point.store(at);
        ResetEvent(reached);
        ResetEvent(go);
        if (state->pause_hook != hold) {
            state->pause_user = this;
            state->pause_hook = hold;
        }
        armed.store(1);
    }
    bool wait_reached() { return WaitForSingleObject(reached, kPauseGateWaitMs) == WAIT_OBJECT_0; }
    void release() { SetEvent(go); }
};
