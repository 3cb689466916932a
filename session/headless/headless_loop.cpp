/*
 * Drives a program without a window from an auto-reset event. HeadlessLoopInit makes the event,
 * and HeadlessLoopWake sets it from any thread. Each HeadlessLoopPass waits on the event for at
 * most its timeout, then drains the engine's events and refreshes the target state.
 * HeadlessLoopRunUntil repeats 50 ms passes until its predicate holds or its time runs out, and
 * HeadlessStopSettled is one such predicate.
 */
#include "session/headless/headless_loop.h"

#include "engine/interface/run_interface.h"
#include "session/model/app_state.h"
#include "session/controller/debug_controller.h"
#include "session/controller/event_drain.h"

// A pass also runs without a wake-up, as the window's loop does after its wait times out.
constexpr u32 kPassSliceMs = 50;

bool HeadlessLoopInit(HeadlessLoop* loop) {
    loop->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return loop->wake != nullptr;
}

void HeadlessLoopDestroy(HeadlessLoop* loop) {
    if (loop->wake) CloseHandle(loop->wake);
    loop->wake = nullptr;
}

void HeadlessLoopWake(HeadlessLoop* loop) {
    if (loop->wake) SetEvent(loop->wake);
}

void HeadlessLoopPass(AppState* app, HeadlessLoop* loop, u32 timeout_ms) {
    // The wait is skipped when the last drain stopped at its budget, so leftover events are
    // drained at once. Without an event the pass does not wait at all.
    if (loop->wake && !app->engine_events_waiting) WaitForSingleObject(loop->wake, timeout_ms);
    DebugProcessEngineEvents(app);
    DebugRefreshTargetState(app);
}

bool HeadlessStopSettled(AppState* app) {
    if (app->target_state != kTargetStopped || !app->engine || app->stop_work_due) return false;
    return engine_wait_until_stopped(app->engine, 0) == 0;
}

bool HeadlessLoopRunUntil(AppState* app, HeadlessLoop* loop, bool (*done)(AppState* app, void* user), void* user,
                          u32 timeout_ms) {
    DWORD start = GetTickCount();
    for (;;) {
        if (done(app, user)) return true;
        // Unsigned DWORD subtraction keeps the elapsed time right even when the tick count wraps.
        if (GetTickCount() - start >= timeout_ms) return false;
        HeadlessLoopPass(app, loop, kPassSliceMs);
    }
}
