#pragma once
// The main loop of a program without a window (the tests, the script driver): the engine's notifier
// sets an event where the window's loop gets WM_USER, and each pass runs the same drain and the same
// refresh of the target state as the window's loop and frame driver.
#include <windows.h>

#include "foundation/types.h"

struct AppState;

struct HeadlessLoop {
    HANDLE wake;  // auto-reset; set by the wake_main_loop hook of the host's table
};

// False when the event cannot be made.
bool HeadlessLoopInit(HeadlessLoop* loop);
void HeadlessLoopDestroy(HeadlessLoop* loop);
// The wake_main_loop hook's work; any thread may call it.
void HeadlessLoopWake(HeadlessLoop* loop);
// One pass: waits at most timeout_ms for a wake-up, drains the engine's events and refreshes the
// target state.
void HeadlessLoopPass(AppState* app, HeadlessLoop* loop, u32 timeout_ms);
// True when the target is stopped, the engine has entered its stopped state and nothing deferred to
// the stop is left to do.
bool HeadlessStopSettled(AppState* app);
// Passes until done(app, user) holds (true) or timeout_ms has passed (false).
bool HeadlessLoopRunUntil(AppState* app, HeadlessLoop* loop, bool (*done)(AppState* app, void* user), void* user,
                          u32 timeout_ms);
