// The main window's procedure, title and placement.
#include "app/main_window.h"

#include "app/app_frame.h"
#include "app/app_log.h"
#include "app/render_device.h"
#include "app/win32_platform.h"
#include "foundation/utf8.h"

const char kMainWindowClass[] = "kstr_MainWindowClass";

static WindowPlacement g_last_placement = {(i32)CW_USEDEFAULT, (i32)CW_USEDEFAULT, (i32)CW_USEDEFAULT,
                                           (i32)CW_USEDEFAULT, 0};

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

void AppClampWindowRect(i32 screen_w, i32 screen_h, i32* x, i32* y, i32* w, i32* h) {
    if (*x < 0 || *x >= screen_w) *x = 0;
    if (*w > screen_w) *w = screen_w;
    if (*y < 0 || *y > screen_h) *y = 0;
    if (*h > screen_h) *h = screen_h;
}

// Resizes the swap chain to the client area; the view on its buffer is released (and unbound) first.
static void resize_swap_chain(AppShell* shell, HWND window, UINT width, UINT height) {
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
    if (shell) {
        AppGetMainWindowPos(&shell->settings.window_pos, window);
        AppFrame(shell);
    }
}

LRESULT CALLBACK AppWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    AppShell* shell = (AppShell*)GetWindowLongPtrW(window, GWLP_USERDATA);
    if (Win32WndProcHandler(window, message, wparam, lparam)) return 1;
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_MOVE:
        if (shell && window == shell->main_window) AppGetMainWindowPos(&shell->settings.window_pos, window);
        break;
    case WM_SIZE:
        // Messages of CreateWindowEx come before the shell is attached and before the swap chain exists.
        if (wparam != SIZE_MINIMIZED && (!shell || window == shell->main_window))
            resize_swap_chain(shell, window, LOWORD(lparam), HIWORD(lparam));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SYSCOMMAND:
        // Alt or F10 alone must not enter the system menu.
        if ((wparam & 0xFFF0) == SC_KEYMENU) return 0;
        break;
    case WM_DPICHANGED:
        if (shell) shell->settings.ui_font.rebuild = 1;
        break;
    case WM_USER:
        if (shell) shell->redraw_request = 1;
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
