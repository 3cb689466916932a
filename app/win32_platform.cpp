// Win32 platform layer of the user interface.
#include "app/win32_platform.h"

#include <float.h>
#include <string.h>
#include <windowsx.h>

#include "imgui.h"
#include "imgui_internal.h"

Win32PlatformState g_win32_platform = {nullptr, 0, 0, ImGuiMouseCursor_COUNT};

static BOOL is_windows_8_or_later() { return Win32IsWindowsVersionOrGreater(6, 2, 0); }

Win32PlatformSeams g_win32_seams = {QueryPerformanceFrequency, QueryPerformanceCounter, LoadCursorA,
                                    SetCursor, is_windows_8_or_later, GetMessageTime, GetTickCount};

bool Win32PlatformInit(HWND main_window) {
    Win32PlatformState& s = g_win32_platform;
    LARGE_INTEGER frequency, counter;
    if (!g_win32_seams.query_performance_frequency(&frequency) || !g_win32_seams.query_performance_counter(&counter))
        return false;
    s = Win32PlatformState{};
    s.main_window = main_window;
    s.ticks_per_second = frequency.QuadPart;
    s.time = counter.QuadPart;
    s.last_cursor = ImGuiMouseCursor_COUNT;

    ImGuiIO& io = ImGui::GetIO();
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors | ImGuiBackendFlags_HasSetMousePos;
    io.BackendPlatformName = "imgui_impl_win32";
    io.ImeWindowHandle = main_window;

    // Virtual-key codes; keypad Enter arrives as VK_RETURN and has no slot of its own.
    io.KeyMap[ImGuiKey_Tab] = VK_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = VK_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = VK_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = VK_UP;
    io.KeyMap[ImGuiKey_DownArrow] = VK_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = VK_PRIOR;
    io.KeyMap[ImGuiKey_PageDown] = VK_NEXT;
    io.KeyMap[ImGuiKey_Home] = VK_HOME;
    io.KeyMap[ImGuiKey_End] = VK_END;
    io.KeyMap[ImGuiKey_Insert] = VK_INSERT;
    io.KeyMap[ImGuiKey_Delete] = VK_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = VK_BACK;
    io.KeyMap[ImGuiKey_Space] = VK_SPACE;
    io.KeyMap[ImGuiKey_Enter] = VK_RETURN;
    io.KeyMap[ImGuiKey_Escape] = VK_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = -1;
    io.KeyMap[ImGuiKey_A] = 'A';
    io.KeyMap[ImGuiKey_C] = 'C';
    io.KeyMap[ImGuiKey_V] = 'V';
    io.KeyMap[ImGuiKey_X] = 'X';
    io.KeyMap[ImGuiKey_Y] = 'Y';
    io.KeyMap[ImGuiKey_Z] = 'Z';
    io.KeyMap[ImGuiKey_H] = 'H';
    io.KeyMap[ImGuiKey_J] = 'J';
    io.KeyMap[ImGuiKey_K] = 'K';
    io.KeyMap[ImGuiKey_L] = 'L';
    return true;
}

u32 Win32KeyDownTime(int virtual_key) {
    return virtual_key >= 0 && virtual_key < 256 ? g_win32_platform.keyboard.key_down_ms[virtual_key] : 0;
}

bool Win32InputPending() {
    for (const MouseButtonQueue& q : g_win32_platform.buttons)
        if (q.count > 0) return true;
    return KeyboardQueuePending(&g_win32_platform.keyboard);
}

bool Win32FrameTookInput() { return g_win32_platform.frame_took_input != 0; }

u32 Win32TickNow() { return (u32)g_win32_seams.get_tick_count(); }

u32 Win32InputTime() {
    u32 oldest = KeyboardQueueOldestTime(&g_win32_platform.keyboard);
    return oldest ? oldest : Win32TickNow();
}

void Win32PlatformShutdown() { g_win32_platform.main_window = nullptr; }

static bool any_mouse_button_down(const ImGuiIO& io) {
    for (bool down : io.MouseDown)
        if (down) return true;
    return false;
}

// Applies the oldest queued transition of each button: at most one per button and frame, so a click whose
// down and up both came between two frames is seen down in one frame and up in the next. Returns whether one
// was applied; *at then holds where the mouse was when it happened (the first button's, when several were).
static bool apply_mouse_buttons(ImGuiIO& io, POINT* at) {
    Win32PlatformState& s = g_win32_platform;
    bool applied = false;
    for (int b = 0; b < 3; b++) {
        MouseButtonQueue& q = s.buttons[b];
        if (q.count == 0) continue;
        if (q.transition[0] == 0) {
            if (!any_mouse_button_down(io) && !GetCapture() && s.main_window) SetCapture(s.main_window);
            io.MouseDown[b] = true;
        } else {
            io.MouseDown[b] = false;
            if (!any_mouse_button_down(io) && GetCapture() == s.main_window && s.main_window) ReleaseCapture();
        }
        if (!applied) *at = POINT{q.x[0], q.y[0]};
        q.transition[0] = q.transition[1];
        q.x[0] = q.x[1];
        q.y[0] = q.y[1];
        q.count--;
        applied = true;
    }
    return applied;
}

// A press where the library has not seen the mouse yet (a touch tap, a driving tool: the move and the press
// reach the window between two frames) waits a frame, in which the mouse stands where it pressed: what it
// lands on is hovered before the press comes, as the library's items ask (a tab takes a press only when it
// was hovered in the frame before). True, with *at the place, for such a frame. Only the transition whose
// place the next frame takes counts (the first button's), so that presses of two buttons in two places
// cannot hold each other back.
static bool press_lands_unseen(const ImGuiIO& io, POINT* at) {
    for (const MouseButtonQueue& q : g_win32_platform.buttons) {
        if (q.count == 0) continue;
        if (q.transition[0] != 0 || ((float)q.x[0] == io.MousePos.x && (float)q.y[0] == io.MousePos.y)) return false;
        *at = POINT{q.x[0], q.y[0]};
        return true;
    }
    return false;
}

// Whether the mouse stands over the window itself, not over a window in front of it: a window that is not
// the active one still hovers, as every window does (another program, such as a debuggee's console on a
// display without a window manager, may hold the activation). A window disabled by a modal dialog does not.
static bool mouse_over_window(HWND window, POINT screen) {
    HWND under = WindowFromPoint(screen);
    return under && (under == window || IsChild(window, under)) && IsWindowEnabled(window);
}

// The mouse position the library sees: in the window's client coordinates while the window is the active one
// (also outside it, as a drag goes on there), has the capture, or is under the mouse; else none. A frame that
// takes a button's transition sees the mouse where it was then (at): taken frames later, after the mouse moved
// on, a click would land elsewhere (a menu opened by a click where the mouse went next, an item released away
// from it).
static void update_mouse_position(ImGuiIO& io, const POINT* at) {
    HWND main_window = g_win32_platform.main_window;
    if (io.WantSetMousePos) {
        POINT p = {(LONG)io.MousePos.x, (LONG)io.MousePos.y};
        if (ClientToScreen(main_window, &p)) SetCursorPos(p.x, p.y);
    }
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    if (at) {
        io.MousePos = ImVec2((float)at->x, (float)at->y);
        return;
    }
    POINT p;
    if (!main_window || !GetCursorPos(&p)) return;
    HWND active = GetActiveWindow();
    bool ours = (active && active == main_window) || GetCapture() == main_window || mouse_over_window(main_window, p);
    if (ours && ScreenToClient(main_window, &p)) io.MousePos = ImVec2((float)p.x, (float)p.y);
}

// Whether a text field has the keyboard, and whether a focus request resolved in the last frame takes it
// to another item now: a field that takes the keyboard by such a request drops the characters of that
// frame, so they wait for the frame after.
static TextFieldState text_field_state() {
    ImGuiContext& g = *GImGui;
    TextFieldState state = {g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID, false};
    if (g.NavMoveSubmitted) {
        ImGuiID targets[3] = {g.NavMoveResultLocal.ID, g.NavMoveResultOther.ID, g.NavTabbingResultFirst.ID};
        for (ImGuiID id : targets) state.focus_moving = state.focus_moving || (id != 0 && id != g.ActiveId);
    }
    return state;
}

void Win32PlatformNewFrame() {
    Win32PlatformState& s = g_win32_platform;
    ImGuiIO& io = ImGui::GetIO();
    RECT client = {};
    if (s.main_window && GetClientRect(s.main_window, &client))
        io.DisplaySize = ImVec2((float)(client.right - client.left), (float)(client.bottom - client.top));

    LARGE_INTEGER now;
    g_win32_seams.query_performance_counter(&now);
    // The library refuses a zero step; two frames within one tick count as the smallest step.
    float step = s.ticks_per_second > 0 ? (float)(now.QuadPart - s.time) / (float)s.ticks_per_second : 0.0f;
    io.DeltaTime = step > 0.0f ? step : 1e-6f;
    s.time = now.QuadPart;

    u32 keyboard_events = KeyboardQueueTake(&s.keyboard, io, text_field_state());
    POINT clicked_at = {};
    bool button_changed = press_lands_unseen(io, &clicked_at) || apply_mouse_buttons(io, &clicked_at);
    s.frame_took_input = keyboard_events > 0 || button_changed ? 1 : 0;
    update_mouse_position(io, button_changed ? &clicked_at : nullptr);

    int cursor = io.MouseDrawCursor ? ImGuiMouseCursor_None : ImGui::GetMouseCursor();
    if (cursor != s.last_cursor) {
        s.last_cursor = cursor;
        Win32UpdateMouseCursor();
    }
}

// Shift, Ctrl and Alt by their side: the right Shift by its scan code, the right Ctrl and Alt by the
// extended-key flag.
static u32 key_of_message(WPARAM wparam, LPARAM lparam) {
    u32 scan_code = (u32)(lparam >> 16) & 0xFF;
    bool extended = (lparam & (1 << 24)) != 0;
    switch (wparam) {
    case VK_SHIFT: return scan_code == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL: return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU: return extended ? VK_RMENU : VK_LMENU;
    default: return (u32)wparam;
    }
}

static void queue_button(int button, i32 transition, LPARAM lparam) {
    MouseButtonQueue& q = g_win32_platform.buttons[button];
    if (q.count >= 2) return;
    q.transition[q.count] = transition;
    q.x[q.count] = GET_X_LPARAM(lparam);
    q.y[q.count] = GET_Y_LPARAM(lparam);
    q.count++;
}

void Win32TakeKeyboard(HWND window) {
    // In a Wine virtual desktop a window of another program (a debuggee's console that opens or prints) can
    // take the display's keyboard focus while the system still counts this one as active and focused; a click
    // or a SetForegroundWindow then changes nothing, and the keys go to the console behind. The display's
    // focus is asked for again only when the window's focus changes, with the time of the thread's last
    // message: a stale time is refused by the display when the console asked for it later.
    if (!window || GetForegroundWindow() != window) return;
    g_win32_platform.taking_keyboard = 1;
    SetFocus(nullptr);
    SetFocus(window);
    g_win32_platform.taking_keyboard = 0;
}

LRESULT Win32WndProcHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!ImGui::GetCurrentContext()) return 0;
    ImGuiIO& io = ImGui::GetIO();
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // A click in the window brings the keyboard with it, as it brings the window to the front.
        if (window == g_win32_platform.main_window) Win32TakeKeyboard(window);
        queue_button(message == WM_LBUTTONDOWN ? 0 : message == WM_RBUTTONDOWN ? 1 : 2, 0, lparam);
        return 0;
    case WM_LBUTTONDBLCLK: queue_button(0, 0, lparam); return 0;
    case WM_RBUTTONDBLCLK: queue_button(1, 0, lparam); return 0;
    case WM_MBUTTONDBLCLK: queue_button(2, 0, lparam); return 0;
    case WM_LBUTTONUP: queue_button(0, 1, lparam); return 0;
    case WM_RBUTTONUP: queue_button(1, 1, lparam); return 0;
    case WM_MBUTTONUP: queue_button(2, 1, lparam); return 0;
    case WM_MOUSEMOVE:
        // The loop draws only on messages: the mouse leaving the window must send one.
        if (!g_win32_platform.mouse_leave_tracked) {
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, window, 0};
            g_win32_platform.mouse_leave_tracked = TrackMouseEvent(&track) != FALSE;
        }
        return 0;
    case WM_MOUSELEAVE: g_win32_platform.mouse_leave_tracked = 0; return 0;
    case WM_MOUSEWHEEL: io.MouseWheel += (float)GET_WHEEL_DELTA_WPARAM(wparam) / (float)WHEEL_DELTA; return 0;
    case WM_MOUSEHWHEEL: io.MouseWheelH += (float)GET_WHEEL_DELTA_WPARAM(wparam) / (float)WHEEL_DELTA; return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        if (wparam < 256)
            KeyboardQueueKey(&g_win32_platform.keyboard, io, key_of_message(wparam, lparam), down,
                             (u32)g_win32_seams.get_message_time());
        return 0;
    }
    case WM_CHAR:
        // UTF-16 units; the library pairs surrogates.
        if (wparam > 0 && wparam < 0x10000)
            KeyboardQueueCharacter(&g_win32_platform.keyboard, io, (u16)wparam, (u32)g_win32_seams.get_message_time());
        return 0;
    case WM_KILLFOCUS:
        // The keys still held go up in another window (a dialog, another program): they are released here.
        // Not while the window takes the keyboard back from itself: they stay held in it.
        if (!g_win32_platform.taking_keyboard)
            KeyboardQueueReleaseAll(&g_win32_platform.keyboard, io, (u32)g_win32_seams.get_message_time());
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lparam) == HTCLIENT && Win32UpdateMouseCursor()) return 1;
        return 0;
    }
    return 0;
}

// The narrow form of a system cursor id (the program is built with UNICODE on).
static LPCSTR cursor_shape(WORD id) { return MAKEINTRESOURCEA(id); }

bool Win32UpdateMouseCursor() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) return false;
    ImGuiMouseCursor cursor = ImGui::GetMouseCursor();
    if (cursor == ImGuiMouseCursor_None || io.MouseDrawCursor) {
        g_win32_seams.set_cursor(nullptr);
        return true;
    }
    LPCSTR shape = cursor_shape(32512);  // IDC_ARROW
    switch (cursor) {
    case ImGuiMouseCursor_TextInput: shape = cursor_shape(32513); break;  // IDC_IBEAM
    case ImGuiMouseCursor_ResizeAll: shape = cursor_shape(32646); break;  // IDC_SIZEALL
    case ImGuiMouseCursor_ResizeNS: shape = cursor_shape(32645); break;  // IDC_SIZENS
    case ImGuiMouseCursor_ResizeEW: shape = cursor_shape(32644); break;  // IDC_SIZEWE
    case ImGuiMouseCursor_ResizeNESW: shape = cursor_shape(32643); break;  // IDC_SIZENESW
    case ImGuiMouseCursor_ResizeNWSE: shape = cursor_shape(32642); break;  // IDC_SIZENWSE
    case ImGuiMouseCursor_Hand: shape = cursor_shape(32649); break;  // IDC_HAND
    default: shape = cursor_shape(32512); break;  // IDC_ARROW, also for NotAllowed
    }
    g_win32_seams.set_cursor(g_win32_seams.load_cursor(nullptr, shape));
    return true;
}

bool Win32IsWindowsVersionOrGreater(u16 major, u16 minor, u16 service_pack_major) {
    OSVERSIONINFOEXW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = major;
    info.dwMinorVersion = minor;
    info.wServicePackMajor = service_pack_major;
    ULONGLONG mask = 0;
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

typedef HRESULT(WINAPI* GetDpiForMonitorFn)(HMONITOR, int, UINT*, UINT*);

float Win32GetDpiScaleForMonitor(HMONITOR monitor) {
    Win32PlatformState& s = g_win32_platform;
    UINT dpi_x = 96, dpi_y = 96;
    if (g_win32_seams.is_windows_8_or_later()) {
        if (!s.shcore_looked_up) {
            s.shcore = LoadLibraryA("shcore.dll");
            s.shcore_looked_up = 1;
        }
        GetDpiForMonitorFn get_dpi =
            s.shcore ? (GetDpiForMonitorFn)(void*)GetProcAddress(s.shcore, "GetDpiForMonitor") : nullptr;
        const int effective_dpi = 0;  // MDT_EFFECTIVE_DPI
        if (get_dpi && FAILED(get_dpi(monitor, effective_dpi, &dpi_x, &dpi_y))) dpi_x = dpi_y = 96;
    } else {
        HDC dc = GetDC(nullptr);
        if (dc) {
            dpi_x = (UINT)GetDeviceCaps(dc, LOGPIXELSX);
            dpi_y = (UINT)GetDeviceCaps(dc, LOGPIXELSY);
            ReleaseDC(nullptr, dc);
        }
    }
    return (float)dpi_x / 96.0f;
}

float Win32GetDpiScaleForHwnd(HWND window) {
    return Win32GetDpiScaleForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}
