// wintool: what the window tests cannot do from Linux under Wine. Works on the main window of Kestrune
// (class "kstr_MainWindowClass") and on its message boxes.
//   find [timeout_ms]          waits for the main window; prints hwnd, pid, title and the client rectangle
//   close                      asks the main window to close (WM_CLOSE)
//   resize <width> <height>    gives the main window that outer size; prints the new client rectangle
//   click <x> <y> [right|double|ctrl]  a left click at client coordinates, through SendInput; a right click,
//                              two left clicks within the double-click time, or a left click with Ctrl held
//                              (the mouse stays there)
//   type <text>                the text's characters as Unicode key events, whatever the keyboard layout
//   keys <key> ...             key presses through SendInput: a, f5, escape, ctrl+l, shift+f5 ...
//   cputime <seconds> [--deactivate]  the main window's process CPU use over that time, in percent of one
//                              core; --deactivate first brings a window of this program to the front
//   dismiss [timeout_ms] [ok|yes|no|cancel]  waits for a "Kestrune" message box, prints its text and presses
//                              that button (OK by default)
//   count                      the number of visible main windows (of every running Kestrune)
//   close-all                  asks every main window to close
//   hide-consoles              hides the console windows of debuggees, which cover the main window on a display
//                              without a window manager; prints their number
//   clipboard                  prints the clipboard's text as clipboard=<text>, line feeds as \n and carriage
//                              returns as \r (backslashes as \\), on one line
//   deactivate <seconds>       keeps a window of this program in front for that long, so that the main window
//                              is inactive; prints whether it still is active once the window is in front
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kMainClass[] = "kstr_MainWindowClass";

static BOOL CALLBACK count_main(HWND w, LPARAM param) {
    char cls[64];
    GetClassNameA(w, cls, sizeof(cls));
    if (strcmp(cls, kMainClass) == 0 && IsWindowVisible(w)) {
        int* n = (int*)param;
        (*n)++;
    }
    return TRUE;
}

static BOOL CALLBACK close_main(HWND w, LPARAM) {
    char cls[64];
    GetClassNameA(w, cls, sizeof(cls));
    if (strcmp(cls, kMainClass) == 0) PostMessageA(w, WM_CLOSE, 0, 0);
    return TRUE;
}

// A visible top-level window of a console (a debuggee's own console), which is no window of Kestrune.
static BOOL CALLBACK hide_console(HWND w, LPARAM param) {
    char cls[64];
    GetClassNameA(w, cls, sizeof(cls));
    if (IsWindowVisible(w) && strstr(cls, "Console")) {
        ShowWindow(w, SW_HIDE);
        (*(int*)param)++;
    }
    return TRUE;
}

static HWND find_main_window(DWORD timeout_ms) {
    DWORD start = GetTickCount();
    for (;;) {
        HWND w = FindWindowA(kMainClass, nullptr);
        if (w && IsWindowVisible(w)) return w;
        if (GetTickCount() - start >= timeout_ms) return nullptr;
        Sleep(50);
    }
}

static void print_client(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    char title[512];
    GetWindowTextA(w, title, sizeof(title));
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    printf("hwnd=%p pid=%lu client=%ld,%ld,%ld,%ld title=%s\n", (void*)w, (unsigned long)pid, origin.x, origin.y,
           r.right - r.left, r.bottom - r.top, title);
}

static void send_mouse(DWORD flags, LONG x, LONG y) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dx = x;
    in.mi.dy = y;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof(in));
}

static int click(HWND w, int x, int y) {
    SetForegroundWindow(w);
    Sleep(200);
    POINT p = {x, y};
    ClientToScreen(w, &p);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    LONG ax = (LONG)((p.x * 65535) / (sw - 1)), ay = (LONG)((p.y * 65535) / (sh - 1));
    send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, ax, ay);
    Sleep(150);
    send_mouse(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE, ax, ay);
    Sleep(150);
    send_mouse(MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE, ax, ay);
    Sleep(150);
    // Away from the clicked item, so that it is not drawn hovered.
    RECT r;
    GetClientRect(w, &r);
    POINT corner = {r.right - 4, r.bottom - 4};
    ClientToScreen(w, &corner);
    send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, (LONG)((corner.x * 65535) / (sw - 1)),
               (LONG)((corner.y * 65535) / (sh - 1)));
    Sleep(150);
    return 0;
}

static void send_key(WORD vk, bool up);

// Presses of the mouse button at client coordinates: right for a context menu, double for two clicks
// within the double-click time, ctrl for a left click with Ctrl held.
static int click_with(HWND w, int x, int y, const char* how) {
    SetForegroundWindow(w);
    Sleep(200);
    POINT p = {x, y};
    ClientToScreen(w, &p);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    LONG ax = (LONG)((p.x * 65535) / (sw - 1)), ay = (LONG)((p.y * 65535) / (sh - 1));
    bool right = !_stricmp(how, "right");
    DWORD down = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    DWORD up = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    int presses = !_stricmp(how, "double") ? 2 : 1;
    bool ctrl = !_stricmp(how, "ctrl");
    send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, ax, ay);
    Sleep(150);
    if (ctrl) {
        send_key(VK_CONTROL, false);
        Sleep(60);
    }
    for (int i = 0; i < presses; i++) {
        send_mouse(down | MOUSEEVENTF_ABSOLUTE, ax, ay);
        Sleep(60);
        send_mouse(up | MOUSEEVENTF_ABSOLUTE, ax, ay);
        Sleep(60);
    }
    if (ctrl) {
        Sleep(60);
        send_key(VK_CONTROL, true);
    }
    Sleep(150);
    return 0;
}

// The clipboard's Unicode text on one line.
static int print_clipboard() {
    for (int attempt = 0; attempt < 20 && !OpenClipboard(nullptr); attempt++) Sleep(50);
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* wide = data ? (const wchar_t*)GlobalLock(data) : nullptr;
    if (!wide) {
        CloseClipboard();
        fprintf(stderr, "wintool: no text on the clipboard\n");
        return 1;
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char* text = (char*)malloc(n > 0 ? (size_t)n : 1);
    if (text && n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, n, nullptr, nullptr);
    GlobalUnlock(data);
    CloseClipboard();
    printf("clipboard=");
    for (const char* c = text && n > 0 ? text : ""; *c; c++) {
        if (*c == '\n') printf("\\n");
        else if (*c == '\r') printf("\\r");
        else if (*c == '\\') printf("\\\\");
        else putchar(*c);
    }
    printf("\n");
    free(text);
    return 0;
}

// Types text as characters (UTF-8 on the command line, sent as UTF-16 units), whatever the keyboard layout.
static int type_text(HWND w, const char* text) {
    SetForegroundWindow(w);
    Sleep(200);
    wchar_t wide[512];
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 512);
    for (int i = 0; i + 1 < n; i++) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wScan = in[1].ki.wScan = wide[i];
        in[0].ki.dwFlags = KEYEVENTF_UNICODE;
        in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
        Sleep(30);
    }
    Sleep(100);
    return 0;
}

static WORD key_code(const char* name) {
    if (strlen(name) == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') return (WORD)(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return (WORD)c;
    }
    if ((name[0] == 'f' || name[0] == 'F') && atoi(name + 1) >= 1 && atoi(name + 1) <= 24)
        return (WORD)(VK_F1 + atoi(name + 1) - 1);
    if (!_stricmp(name, "escape")) return VK_ESCAPE;
    if (!_stricmp(name, "enter")) return VK_RETURN;
    if (!_stricmp(name, "alt")) return VK_MENU;
    if (!_stricmp(name, "up")) return VK_UP;
    if (!_stricmp(name, "down")) return VK_DOWN;
    if (!_stricmp(name, "left")) return VK_LEFT;
    if (!_stricmp(name, "right")) return VK_RIGHT;
    if (!_stricmp(name, "home")) return VK_HOME;
    if (!_stricmp(name, "end")) return VK_END;
    if (!_stricmp(name, "delete")) return VK_DELETE;
    if (!_stricmp(name, "backspace")) return VK_BACK;
    return 0;
}

static void send_key(WORD vk, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof(in));
}

// One chord such as "ctrl+shift+f5": modifiers down, the key down and up, modifiers up.
static int press(const char* chord) {
    WORD mods[3];
    int n = 0;
    char buf[64];
    snprintf(buf, sizeof(buf), "%s", chord);
    char* key = buf;
    for (;;) {
        char* plus = strchr(key, '+');
        if (!plus) break;
        *plus = 0;
        if (!_stricmp(key, "ctrl")) mods[n++] = VK_CONTROL;
        else if (!_stricmp(key, "shift")) mods[n++] = VK_SHIFT;
        else if (!_stricmp(key, "alt")) mods[n++] = VK_MENU;
        key = plus + 1;
        if (n == 3) break;
    }
    WORD vk = key_code(key);
    if (!vk) {
        fprintf(stderr, "wintool: unknown key %s\n", chord);
        return 1;
    }
    for (int i = 0; i < n; i++) send_key(mods[i], false);
    send_key(vk, false);
    Sleep(60);
    send_key(vk, true);
    for (int i = n - 1; i >= 0; i--) send_key(mods[i], true);
    Sleep(100);
    return 0;
}

static LRESULT CALLBACK plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A small window of our own in front, so that the main window is inactive.
static void bring_own_window_to_front() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = plain_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "wintool_front";
    RegisterClassA(&wc);
    HWND w = CreateWindowA("wintool_front", "wintool", WS_POPUP | WS_VISIBLE, 0, 0, 8, 8, nullptr, nullptr,
                           wc.hInstance, nullptr);
    SetForegroundWindow(w);
    SetActiveWindow(w);
    MSG msg;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 500) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(20);
    }
}

static ULONGLONG process_cpu_100ns(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    ULARGE_INTEGER k, u;
    k.LowPart = kernel.dwLowDateTime;
    k.HighPart = kernel.dwHighDateTime;
    u.LowPart = user.dwLowDateTime;
    u.HighPart = user.dwHighDateTime;
    return k.QuadPart + u.QuadPart;
}

static void pump_for(double seconds) {
    MSG msg;
    DWORD end = GetTickCount() + (DWORD)(seconds * 1000.0);
    while ((LONG)(end - GetTickCount()) > 0) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(50);
    }
}

static int hold_inactive(HWND w, double seconds) {
    bring_own_window_to_front();
    printf("active=%d\n", GetForegroundWindow() == w ? 1 : 0);
    pump_for(seconds);
    return 0;
}

static int cputime(HWND w, double seconds, bool deactivate) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        fprintf(stderr, "wintool: cannot open process %lu\n", (unsigned long)pid);
        return 1;
    }
    if (deactivate) bring_own_window_to_front();
    printf("active=%d\n", GetForegroundWindow() == w ? 1 : 0);
    ULONGLONG before = process_cpu_100ns(process);
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    MSG msg;
    DWORD end = GetTickCount() + (DWORD)(seconds * 1000.0);
    while ((LONG)(end - GetTickCount()) > 0) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(50);
    }
    QueryPerformanceCounter(&t1);
    ULONGLONG after = process_cpu_100ns(process);
    double wall = (double)(t1.QuadPart - t0.QuadPart) / (double)f.QuadPart;
    printf("cpu_percent=%.2f\n", (double)(after - before) / 1e7 / wall * 100.0);
    CloseHandle(process);
    return 0;
}

struct BoxSearch {
    HWND box;
};

static BOOL CALLBACK find_box(HWND w, LPARAM param) {
    char cls[64], title[128];
    GetClassNameA(w, cls, sizeof(cls));
    GetWindowTextA(w, title, sizeof(title));
    if (strcmp(cls, "#32770") == 0 && strcmp(title, "Kestrune") == 0) {
        ((BoxSearch*)param)->box = w;
        return FALSE;
    }
    return TRUE;
}

static BOOL CALLBACK print_static(HWND child, LPARAM) {
    char cls[64], text[1024];
    GetClassNameA(child, cls, sizeof(cls));
    if (_stricmp(cls, "Static") == 0 && GetWindowTextA(child, text, sizeof(text)) > 0) {
        // Line breaks shown as \n so that the test reads one line.
        printf("text=");
        for (const char* c = text; *c; c++) {
            if (*c == '\n') printf("\\n");
            else if (*c != '\r') putchar(*c);
        }
        printf("\n");
    }
    return TRUE;
}

static int dismiss(DWORD timeout_ms, int button) {
    DWORD start = GetTickCount();
    BoxSearch search = {};
    while (!search.box) {
        EnumWindows(find_box, (LPARAM)&search);
        if (search.box) break;
        if (GetTickCount() - start >= timeout_ms) {
            fprintf(stderr, "wintool: no Kestrune message box\n");
            return 1;
        }
        Sleep(50);
    }
    EnumChildWindows(search.box, print_static, 0);
    fflush(stdout);
    PostMessageA(search.box, WM_COMMAND, button, 0);
    return 0;
}

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) {
        fprintf(stderr, "usage: wintool find|close|close-all|count|resize|click|type|keys|clipboard|cputime|deactivate|dismiss ...\n");
        return 2;
    }
    const char* cmd = argv[1];
    if (!strcmp(cmd, "dismiss")) {
        int button = IDOK;
        if (argc > 3) button = !_stricmp(argv[3], "yes") ? IDYES : !_stricmp(argv[3], "no") ? IDNO
                              : !_stricmp(argv[3], "cancel") ? IDCANCEL : IDOK;
        return dismiss(argc > 2 ? (DWORD)atoi(argv[2]) : 10000, button);
    }
    if (!strcmp(cmd, "count")) {
        int n = 0;
        EnumWindows(count_main, (LPARAM)&n);
        printf("windows=%d\n", n);
        return 0;
    }
    if (!strcmp(cmd, "close-all")) return EnumWindows(close_main, 0) ? 0 : 1;
    if (!strcmp(cmd, "clipboard")) return print_clipboard();
    if (!strcmp(cmd, "hide-consoles")) {
        int n = 0;
        EnumWindows(hide_console, (LPARAM)&n);
        printf("hidden=%d\n", n);
        return 0;
    }
    DWORD timeout = !strcmp(cmd, "find") && argc > 2 ? (DWORD)atoi(argv[2]) : 10000;
    HWND w = find_main_window(timeout);
    if (!w) {
        fprintf(stderr, "wintool: no Kestrune window\n");
        return 1;
    }
    if (!strcmp(cmd, "find")) {
        print_client(w);
        return 0;
    }
    if (!strcmp(cmd, "close")) return PostMessageA(w, WM_CLOSE, 0, 0) ? 0 : 1;
    if (!strcmp(cmd, "resize") && argc == 4) {
        SetWindowPos(w, nullptr, 0, 0, atoi(argv[2]), atoi(argv[3]),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        Sleep(300);
        print_client(w);
        return 0;
    }
    if (!strcmp(cmd, "click") && argc == 4) return click(w, atoi(argv[2]), atoi(argv[3]));
    if (!strcmp(cmd, "click") && argc == 5) return click_with(w, atoi(argv[2]), atoi(argv[3]), argv[4]);
    if (!strcmp(cmd, "type") && argc == 3) return type_text(w, argv[2]);
    if (!strcmp(cmd, "keys")) {
        SetForegroundWindow(w);
        Sleep(200);
        for (int i = 2; i < argc; i++)
            if (press(argv[i])) return 1;
        return 0;
    }
    if (!strcmp(cmd, "deactivate") && argc == 3) return hold_inactive(w, atof(argv[2]));
    if (!strcmp(cmd, "cputime") && argc >= 3)
        return cputime(w, atof(argv[2]), argc > 3 && !strcmp(argv[3], "--deactivate"));
    fprintf(stderr, "wintool: bad command\n");
    return 2;
}
