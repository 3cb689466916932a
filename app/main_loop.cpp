// The main loop: window messages, frames, and an alertable idle wait while the window is in the background.
#include "app/app_frame.h"
#include "app/app_main.h"

static const DWORD kIdleWaitMs = 2000;
// QS_ALLINPUT as Windows 8 and later define it (raw input, touch and pointer input included).
static const DWORD kAllInput = 0x1CFF;

static bool dispatch_one(MSG* msg) {
    if (!PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE)) return false;
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return true;
}

int AppMainLoop(AppShell* shell) {
    MSG msg = {};
    // The pipes' listening events join this list when the control pipes exist.
    HANDLE wait_list[2] = {};
    DWORD wait_count = 0;
    while (msg.message != WM_QUIT) {
        if (dispatch_one(&msg)) continue;
        AppFrame(shell);
        if (IsIconic(shell->main_window) || !GetActiveWindow()) {
            if (shell->redraw_request) {
                AppFrame(shell);
                shell->redraw_request = 0;
            } else {
                DWORD result = MsgWaitForMultipleObjectsEx(wait_count, wait_list, kIdleWaitMs, kAllInput,
                                                           MWMO_ALERTABLE | MWMO_INPUTAVAILABLE);
                if (result == WAIT_OBJECT_0 + wait_count && dispatch_one(&msg)) {
                    AppFrame(shell);
                    AppFrame(shell);
                } else if (result == WAIT_FAILED) {
                    // A system that refuses the wait must not make the idle loop spin.
                    Sleep(50);
                }
            }
        }
    }
    return (int)msg.wParam;
}
