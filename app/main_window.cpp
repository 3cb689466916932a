// The main window's procedure, title and placement.
#include "app/main_window.h"

#include "app/app_frame.h"
#include "app/app_log.h"
#include "app/render_device.h"
#include "app/win32_platform.h"
#include "foundation/utf8.h"
#include "protocol/command_line.h"
#include "protocol/forward_transport.h"
#include "session/controller/debug_controller.h"
#include "session/files/session_file.h"

const char kMainWindowClass[] = "kstr_MainWindowClass";

static WindowPlacement g_last_placement = {kWindowPosDefault, kWindowPosDefault, kWindowPosDefault,
                                           kWindowPosDefault, 0};

void AppSetLastWindowPos(const WindowPlacement* placement) { g_last_placement = *placement; }

WindowPlacement* AppGetMainWindowPos(WindowPlacement* out, HWND window) {
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof(wp);
    bool known = GetWindowPlacement(window, &wp) != FALSE;
    if (known && wp.showCmd == SW_SHOWMINIMIZED) {
        // keep the placement seen before minimising
    } else if (known && wp.showCmd == SW_SHOWMAXIMIZED) {
        g_last_placement.maximized = 1;
    } else {
        RECT r;
        if (GetWindowRect(window, &r))
            g_last_placement = WindowPlacement{r.left, r.top, r.right - r.left, r.bottom - r.top, 0};
    }
    *out = g_last_placement;
    return out;
}

void AppSetWindowTitleText(HWND window, const char* title) {
    wchar_t wide[256];
    if (wide_from_utf8(title, wide, 256) <= 0) {
        // A title longer than the buffer is cut rather than dropped.
        MultiByteToWideChar(CP_UTF8, 0, title, -1, wide, 255);
        wide[255] = 0;
    }
    SetWindowTextW(window, wide);
}

void AppUpdateWindowTitle(AppState* app) {
    if (!g_AppShell.main_window) return;
    char title[4096];
    AppFormatWindowTitle(app, title, sizeof(title));
    AppSetWindowTitleText(g_AppShell.main_window, title);
}

void AppClampWindowRect(i32 screen_w, i32 screen_h, i32* x, i32* y, i32* w, i32* h) {
    if (*x < 0 || *x >= screen_w) *x = 0;
    if (*w > screen_w) *w = screen_w;
    if (*y < 0 || *y > screen_h) *y = 0;
    if (*h > screen_h) *h = screen_h;
}

bool AppConfirmClose(AppState* app) {
    if (app->target_state != kTargetNone && app->attached) DebugDetach(app);
    if (app->modified && SessionPromptSaveChanges(app)) return false;
    return true;
}

// Resizes the swap chain to the client area; the view on its buffer is released (and unbound) first.
static void resize_swap_chain(AppState* app, HWND window, UINT width, UINT height) {
    RenderReleaseMainTargetView();
    if (!g_render_device.swap_chain) return;
    HRESULT hr = g_render_seams.resize_buffers(g_render_device.swap_chain, 0, width, height, DXGI_FORMAT_UNKNOWN, 0);
    if (RenderIsDeviceLost(hr)) {
        AppLog("The Direct3D device was lost at ResizeBuffers (hr=%08X); creating it again.", (unsigned)hr);
        RenderDestroyDevice();
        RenderCreateDevice(window);
        return;
    }
    if (FAILED(hr)) {
        AppLog("IDXGISwapChain::ResizeBuffer failed with hr=%08X. BufferCount=0; Width=%u; Height=%u; "
               "NewFormat=DXGI_FORMAT_UNKNOWN; SwapChainFlags=0",
               (unsigned)hr, width, height);
        return;
    }
    if (FAILED(RenderCreateMainTargetView())) return;
    if (app) {
        AppGetMainWindowPos(&app->settings->WindowPos, window);
        AppFrame(app);
    }
}

// Taking the keyboard as the window came to the front. In a Wine virtual desktop the console of a program just
// launched can open a moment after the stop that raised the window (its host process starts late on a loaded
// machine), and take the display's keyboard as it opens; nothing this window can see tells when (the system
// still counts it as the active one, and the console's window may show before it takes the keyboard). So for a
// few seconds after the raise the window takes the keyboard again at a short interval while it is still the
// active one. Each take is a message of its own, whose time is recent (Win32TakeKeyboard).
static const UINT kTakeKeyboardMessage = WM_APP + 1;
static const UINT_PTR kTakeKeyboardTimer = 0x4B54;  // "KT"
static const UINT kTakeKeyboardEveryMs = 100;
static const u32 kTakeKeyboardTimes = 50;           // five seconds
static u32 g_take_keyboard_times;

void AppTakeKeyboardAfterRaise(HWND window) {
    PostMessageA(window, kTakeKeyboardMessage, 0, 0);
    g_take_keyboard_times = 0;
    SetTimer(window, kTakeKeyboardTimer, kTakeKeyboardEveryMs, nullptr);
}

bool AppIsKeyboardTake(const MSG* msg) { return msg->message == WM_TIMER && msg->wParam == kTakeKeyboardTimer; }

static void take_keyboard_again(HWND window) {
    Win32TakeKeyboard(window);
    if (++g_take_keyboard_times >= kTakeKeyboardTimes) KillTimer(window, kTakeKeyboardTimer);
}

LRESULT CALLBACK AppWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    AppState* app = (AppState*)GetWindowLongPtrA(window, GWLP_USERDATA);
    if (Win32WndProcHandler(window, message, wparam, lparam)) return 1;
    AppShell* shell = &g_AppShell;
    if (!shell->forward_message) shell->forward_message = ForwardMessageId();
    if (message == shell->forward_message && shell->forward_message != 0) {
        // Before the state is attached there is nothing to run it on.
        if (app) CmdRunForwardedCommand(app);
        PostMessageA(window, WM_USER, 0, 0);
        return DefWindowProcA(window, message, wparam, lparam);
    }
    bool main_window = window == shell->main_window;
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_MOVE:
        if (app && main_window) AppGetMainWindowPos(&app->settings->WindowPos, window);
        break;
    case WM_SIZE:
        // Messages of CreateWindowEx come before the state is attached and before the swap chain exists.
        if (wparam != SIZE_MINIMIZED && (!app || main_window)) resize_swap_chain(app, window, LOWORD(lparam), HIWORD(lparam));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_CLOSE:
        if (app && !AppConfirmClose(app)) return 0;
        break;
    case WM_ERASEBKGND: return 1;
    case WM_SYSCOMMAND:
        // Alt or F10 alone must not enter the system menu.
        if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
        break;
    case WM_DPICHANGED:
        if (app) app->settings->ui_font.rebuild = 1;
        break;
    case WM_USER:
        shell->redraw_request = 1;
        return 0;
    case WM_ACTIVATE:
        // Made the active window again by the system (another window closed or gave way): the keyboard comes with
        // it, asked for in a message of its own so that the request carries a recent time.
        if (main_window && LOWORD(wparam) != WA_INACTIVE) PostMessageA(window, kTakeKeyboardMessage, 0, 0);
        break;
    case kTakeKeyboardMessage:
        Win32TakeKeyboard(window);
        return 0;
    case WM_TIMER:
        if (wparam != kTakeKeyboardTimer) break;
        take_keyboard_again(window);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// Smaller than this a window shows no more than its title: a placement read back from such a window would
// bring it back so at every start.
constexpr i64 kWindowSideMin = 200;

// A coordinate is the default or leaves a window of the least size on [low, low + extent).
static bool position_fits(i32 value, i32 low, i32 extent) {
    return value == kWindowPosDefault || ((i64)value >= low && (i64)value + kWindowSideMin <= (i64)low + extent);
}

static bool side_fits(i32 value, i32 extent) {
    return value == kWindowPosDefault || (value >= kWindowSideMin && value <= extent);
}

bool AppPlacementFitsScreen(const WindowPlacement* placement, i32 left, i32 top, i32 width, i32 height) {
    return position_fits(placement->x, left, width) && position_fits(placement->y, top, height) &&
           side_fits(placement->width, width) && side_fits(placement->height, height);
}
