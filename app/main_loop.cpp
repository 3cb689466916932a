// The main loop: window messages, frames, an alertable idle wait while the window is in the background,
// the engine's events, the watch windows' expand and collapse requests, the control pipes and the title.
#include "app/app_frame.h"
#include "app/app_main.h"
#include "app/main_window.h"
#include "app/render_device.h"
#include "app/win32_platform.h"
#include "protocol/pipe_driver.h"
#include "session/event_drain.h"
#include "ui/watch/watch_row_tree.h"

static const DWORD kIdleWaitMs = 2000;
// QS_ALLINPUT as Windows 8 and later define it (raw input, touch and pointer input included).
static const DWORD kAllInput = 0x1CFF;

static bool dispatch_one(MSG* msg) {
    if (!PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE)) return false;
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return true;
}

bool AppMainLoopPass(AppState* app, AppShell* shell, MSG* msg) {
    if (dispatch_one(msg)) return msg->message != WM_QUIT;
    u8 modified = app->modified;
    AppFrame(app);
    u8 signalled[2] = {0, 0};
    // Without a device nothing is drawn: the loop waits, as in the background, until the next try to make it.
    bool no_device = !g_render_device.device;
    if (IsIconic(shell->main_window) || !GetActiveWindow() || no_device) {
        if (!no_device && (shell->redraw_request || Win32InputPending())) {
            // Keys still queued (the window lost the keyboard with keys held) are taken by frames of their own.
            AppFrame(app);
            shell->redraw_request = 0;
        } else {
            DWORD wait_ms = kIdleWaitMs;
            if (no_device && AppDeviceRetryWaitMs(shell) < wait_ms) wait_ms = AppDeviceRetryWaitMs(shell);
            shell->redraw_request = 0;
            DWORD result = MsgWaitForMultipleObjectsEx(shell->wait_count, shell->wait_list, wait_ms, kAllInput,
                                                       MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
            if (result == WAIT_OBJECT_0 + shell->wait_count) {
                if (dispatch_one(msg)) {
                    if (msg->message == WM_QUIT) return false;
                    AppFrame(app);
                    AppFrame(app);
                }
            } else if (result < WAIT_OBJECT_0 + shell->wait_count) {
                signalled[result - WAIT_OBJECT_0] = 1;
            } else if (result == WAIT_FAILED) {
                // A system that refuses the wait must not make the idle loop spin.
                Sleep(50);
            }
        }
    }
    DebugProcessEngineEvents(app);
    WatchServiceTreeRequests(app);
    if (shell->pipes) PipeServerPoll(shell->pipes, app, signalled);
    if (app->modified != modified) AppUpdateWindowTitle(app);
    return true;
}

int AppMainLoop(AppState* app, AppShell* shell) {
    MSG msg = {};
    while (AppMainLoopPass(app, shell, &msg)) {
    }
    return (int)msg.wParam;
}
