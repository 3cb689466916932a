// wintool: what the window tests cannot do from Linux under Wine. Works on the main window of Kestrune
// (class "kstr_MainWindowClass") and on its message boxes.
//   find [timeout_ms]          waits for the main window; prints hwnd, pid, title and the client rectangle
//   close                      asks the main window to close (WM_CLOSE)
//   resize <width> <height>    gives the main window that outer size; prints the new client rectangle
//   click <x> <y> [right|double|ctrl]  a left click at client coordinates, through SendInput; a right click,
//                              two left clicks within the double-click time, or a left click with Ctrl held
//                              (the mouse stays there)
//   drag <x0> <y0> <x1> <y1>   presses the left button at the first point, moves it in steps to the second and
//                              lets it go there
//   move <x> <y>               moves the mouse to client coordinates and leaves it there (to rest on an item)
//   hover <x> <y>              the same without bringing the main window to the front; prints active=1 when it is
//                              the foreground window then, else active=0
//   type <text>                the text's characters as Unicode key events, whatever the keyboard layout
//   keys <key> ...             key presses through SendInput: a, f5, escape, ctrl+l, shift+f5 ...
//   cputime <seconds> [--deactivate]  the main window's process CPU use over that time, in percent of one
//                              core; --deactivate first brings a window of this program to the front
//   responsive <interval_ms>   sends the main window WM_NULL every interval_ms until standard input closes, then
//                              prints the longest time one took to be answered (how long the window's thread took
//                              no message) and how many were sent: "longest_ms=<ms> messages=<n> over_100ms=<n>"
//   title <text> [timeout_ms]  waits for a visible top-level window of any program whose title holds the text;
//                              prints its title and closes it (the read-me's viewer, say)
//   dismiss [timeout_ms] [ok|yes|no|cancel]  waits for a "Kestrune" message box, prints its text and process,
//                              presses that button (OK by default) and waits until the box is gone
//   count                      the number of visible main windows (of every running Kestrune)
//   process-stats              the handle count and committed bytes of Kestrune's process
//   process <pid>              prints the process's parent and executable as "parent=<pid> exe=<name>"; 1 when
//                              no such process runs
//   end-process <pid>          ends that process (exit code 9)
//   processes <exe>            lists the running processes of that executable's name as "pid=<pid> parent=<pid>"
//   end-parent-of <parent exe> <child exe> [delay_ms] [timeout_ms]  prints "waiting", waits for a process of the
//                              child's name started by a process of the parent's name and ends that parent
//                              (exit code 9) once the child is there, after the delay: the moment a process is
//                              killed while it makes a child; prints "parent=<pid> child=<pid>"
//   close-all                  asks every main window to close
//   hide-consoles              hides the console windows of debuggees, which cover the main window on a display
//                              without a window manager; prints their number
//   front-consoles <x> <y>     shows the console windows of debuggees (hidden or not) at that screen position, in
//                              front and active; prints their number and the foreground window's class
//   clipboard                  prints the clipboard's text as clipboard=<text>, line feeds as \n and carriage
//                              returns as \r (backslashes as \\), on one line
//   deactivate <seconds>       keeps a window of this program in front for that long, so that the main window
//                              is inactive; prints whether it still is active once the window is in front
//   wait-box [timeout_ms]      waits for a "Kestrune" message box and prints its text and process, pressing nothing
//   jit <timeout_ms> <debugger.exe> <target.exe> [args]  the just-in-time start of a debugger: starts the target,
//                              then the debugger with "attach-to-process-by-id <pid> --jit-event-handle <event>" and
//                              the event inherited; prints "target=<pid> debugger=<pid> signalled=<0|1>" once the
//                              event is set or the time is up, then ends the target when standard input closes
//   squat-pipe <name>          takes the pipe names \\.\pipe\<name> (any number of instances, each client answered
//                              with the two bytes 51 51 to every message) and \\.\pipe\<name>-events (one instance,
//                              never connected) before anyone else; prints "squatting", holds them until standard
//                              input closes
//   burst <key> ...            the keys' presses (as keys) in one SendInput call: all of them reach the window
//                              between two of its frames, however fast it draws
//   dialog <timeout_ms> <title>  waits for a visible window of that title ('~' first: holding the rest), a dialog
//                              of Kestrune or a program it started; prints its handle, class and process, or
//                              "none"
//   windows                    lists the visible top-level windows (title, class, process)
//   dialog-choose <title> <text>  writes the text into the file-name field of the file dialog of that title
//                              and presses its default button
//   dialog-cancel <title>      closes the dialog of that title as Cancel does
//   close-title <text>         asks every visible top-level window whose title holds the text to close; prints
//                              their number
//   controls <title>           lists the child windows of the window of that title (class, id, text)
//   serve                      reads commands from standard input, one a line with tab-separated words, and
//                              prints "done" after each one's output: one process for a whole check
//   press <key> ...            key presses through SendInput, as keys: wherever the system sends the keyboard's
//                              input, no window brought to the front first (keys of a person at the keyboard)
//   keyboard                   prints which window has the keyboard: "foreground=<class> pid=<pid> focus=<class>
//                              focus_pid=<pid>" (the focus of the foreground window's thread; "none" for none)
// A window command may be preceded by --pid <pid>: the main window of that process.
// Any command may be preceded by --desktop <name>: wintool works on that desktop (a Wine virtual desktop that
// "explorer /desktop=<name>,<size>" made), its windows and its input, instead of the one it was started on.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "wintool_processes.h"
#include "wintool_responsive.h"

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
struct ConsolePlace {
    int x, y;   // screen position of the consoles' top left corner
    int shown;  // consoles shown and brought to the front
};

// A console window (visible or hidden) shown at the place, in front and active, as a debuggee's console is
// when it opens on a display without a window manager.
static BOOL CALLBACK front_console(HWND w, LPARAM param) {
    char cls[64];
    GetClassNameA(w, cls, sizeof(cls));
    if (!strstr(cls, "Console")) return TRUE;
    ConsolePlace* place = (ConsolePlace*)param;
    SetWindowPos(w, HWND_TOP, place->x, place->y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(w);
    place->shown++;
    return TRUE;
}

static BOOL CALLBACK hide_console(HWND w, LPARAM param) {
    char cls[64];
    GetClassNameA(w, cls, sizeof(cls));
    if (IsWindowVisible(w) && strstr(cls, "Console")) {
        ShowWindow(w, SW_HIDE);
        (*(int*)param)++;
    }
    return TRUE;
}

// The process whose main window the window commands act on; 0 for the first one found.
static DWORD g_pid;

struct MainSearch {
    HWND found;
};

static BOOL CALLBACK find_main(HWND w, LPARAM param) {
    char cls[64];
    GetClassNameA(w, cls, sizeof(cls));
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (strcmp(cls, kMainClass) == 0 && IsWindowVisible(w) && (!g_pid || pid == g_pid)) {
        ((MainSearch*)param)->found = w;
        return FALSE;
    }
    return TRUE;
}

static HWND find_main_window(DWORD timeout_ms) {
    DWORD start = GetTickCount();
    for (;;) {
        MainSearch search = {};
        EnumWindows(find_main, (LPARAM)&search);
        HWND w = search.found;
        if (w) return w;
        if (GetTickCount() - start >= timeout_ms) return nullptr;
        Sleep(50);
    }
}

// The main window in front with the keyboard, to take the keys (a moment for the system to hand it the
// keyboard). A debuggee's console that came up and was hidden may leave the window in front without it.
static void bring_to_front(HWND w) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    DWORD thread = GetWindowThreadProcessId(w, nullptr);
    if (GetForegroundWindow() == w && GetGUIThreadInfo(thread, &info) && info.hwndFocus == w) return;
    SetForegroundWindow(w);
    Sleep(200);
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

// Client coordinates as the absolute mouse coordinates of SendInput.
static void client_to_absolute(HWND w, int x, int y, LONG* ax, LONG* ay) {
    POINT p = {x, y};
    ClientToScreen(w, &p);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    *ax = (LONG)((p.x * 65535) / (sw - 1));
    *ay = (LONG)((p.y * 65535) / (sh - 1));
}

// The mouse to client coordinates, where it stays.
static int move_mouse(HWND w, int x, int y) {
    SetForegroundWindow(w);
    Sleep(200);
    LONG ax, ay;
    client_to_absolute(w, x, y, &ax, &ay);
    send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, ax, ay);
    Sleep(150);
    return 0;
}

// The mouse to client coordinates without bringing any window to the front (a window behind another one gets
// the mouse as it is); prints whether the window is the foreground window then.
static int hover(HWND w, int x, int y) {
    LONG ax, ay;
    client_to_absolute(w, x, y, &ax, &ay);
    send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, ax, ay);
    Sleep(150);
    printf("active=%d\n", GetForegroundWindow() == w ? 1 : 0);
    return 0;
}

static int click(HWND w, int x, int y) {
    move_mouse(w, x, y);
    LONG ax, ay;
    client_to_absolute(w, x, y, &ax, &ay);
    send_mouse(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE, ax, ay);
    Sleep(150);
    send_mouse(MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE, ax, ay);
    Sleep(150);
    // Away from the clicked item, so that it is not drawn hovered.
    RECT r;
    GetClientRect(w, &r);
    client_to_absolute(w, r.right - 4, r.bottom - 4, &ax, &ay);
    send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, ax, ay);
    Sleep(150);
    return 0;
}

// A drag with the left button, in twelve steps a few frames apart.
static int drag(HWND w, int x0, int y0, int x1, int y1) {
    move_mouse(w, x0, y0);
    LONG ax, ay;
    client_to_absolute(w, x0, y0, &ax, &ay);
    send_mouse(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE, ax, ay);
    Sleep(150);
    const int steps = 12;
    for (int i = 1; i <= steps; i++) {
        client_to_absolute(w, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, &ax, &ay);
        send_mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, ax, ay);
        Sleep(60);
    }
    Sleep(150);
    send_mouse(MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE, ax, ay);
    Sleep(150);
    return 0;
}

static void send_key(WORD vk, bool up);

// Presses of the mouse button at client coordinates: right for a context menu, double for two clicks
// within the double-click time, ctrl for a left click with Ctrl held.
static int click_with(HWND w, int x, int y, const char* how) {
    move_mouse(w, x, y);
    LONG ax, ay;
    client_to_absolute(w, x, y, &ax, &ay);
    bool right = !_stricmp(how, "right");
    DWORD down = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    DWORD up = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    int presses = !_stricmp(how, "double") ? 2 : 1;
    bool ctrl = !_stricmp(how, "ctrl");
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
    bring_to_front(w);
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
    if (!_stricmp(name, "space")) return VK_SPACE;
    if (!_stricmp(name, "tab")) return VK_TAB;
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

// Presses of keys that go where the keyboard's input goes, whichever window has it.
static int press_as_they_come(int count, char** chords) {
    for (int i = 0; i < count; i++)
        if (press(chords[i])) return 1;
    return 0;
}

static void print_window_class(const char* name, HWND w) {
    char cls[64] = "none";
    DWORD pid = 0;
    if (w) {
        GetClassNameA(w, cls, sizeof(cls));
        GetWindowThreadProcessId(w, &pid);
    }
    printf("%s=%s %s_pid=%lu", name, cls, name, (unsigned long)pid);
}

// Which window has the keyboard: the foreground window, and the focus of its thread.
static int print_keyboard() {
    HWND front = GetForegroundWindow();
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    HWND focus = front && GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info) ? info.hwndFocus : nullptr;
    print_window_class("foreground", front);
    printf(" ");
    print_window_class("focus", focus);
    printf("\n");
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

// The handles the process holds, from the system's handle list (information class 16).
struct SystemHandleEntry {
    ULONG owner_pid;
    BYTE object_type;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};

static BOOL count_process_handles(DWORD pid, DWORD* out) {
    typedef LONG(WINAPI * QuerySystemInformation)(ULONG, PVOID, ULONG, PULONG);
    QuerySystemInformation query =
        (QuerySystemInformation)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation");
    if (!query) return FALSE;
    ULONG size = 1 << 20;
    for (int attempt = 0; attempt < 6; attempt++, size *= 2) {
        BYTE* buffer = (BYTE*)malloc(size);
        if (!buffer) return FALSE;
        ULONG needed = 0;
        LONG status = query(16, buffer, size, &needed);
        if (status == 0) {
            ULONG count = *(ULONG*)buffer;
            const SystemHandleEntry* entries = (const SystemHandleEntry*)(buffer + sizeof(ULONG_PTR));
            DWORD mine = 0;
            for (ULONG i = 0; i < count; i++) {
                if (entries[i].owner_pid == pid) mine++;
            }
            free(buffer);
            *out = mine;
            return TRUE;
        }
        free(buffer);
        if (status != (LONG)0xC0000004) return FALSE; // anything but "the buffer is too small"
    }
    return FALSE;
}

// The handle count and the committed bytes of the window's process.
static int process_stats(HWND w) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) {
        fprintf(stderr, "wintool: cannot open process %lu\n", (unsigned long)pid);
        return 1;
    }
    // Wine does not count another process's handles (GetProcessHandleCount gives 0): they are taken from the
    // system's handle list.
    DWORD handles = 0;
    BOOL counted = count_process_handles(pid, &handles);
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof(memory);
    BOOL measured = K32GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS*)&memory, sizeof(memory));
    CloseHandle(process);
    if (!counted || !measured) {
        fprintf(stderr, "wintool: no figures for process %lu\n", (unsigned long)pid);
        return 1;
    }
    // Wine fills the page-file usage (the committed bytes), not the private usage.
    SIZE_T committed = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
    printf("pid=%lu handles=%lu committed=%llu\n", (unsigned long)pid, (unsigned long)handles,
           (unsigned long long)committed);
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

// Waits for a "Kestrune" message box, prints its text and process; null when none came in time.
static HWND wait_box(DWORD timeout_ms) {
    DWORD start = GetTickCount();
    BoxSearch search = {};
    while (!search.box) {
        EnumWindows(find_box, (LPARAM)&search);
        if (search.box) break;
        if (GetTickCount() - start >= timeout_ms) {
            fprintf(stderr, "wintool: no Kestrune message box\n");
            return nullptr;
        }
        Sleep(50);
    }
    EnumChildWindows(search.box, print_static, 0);
    DWORD pid = 0;
    GetWindowThreadProcessId(search.box, &pid);
    printf("pid=%lu\n", (unsigned long)pid);
    fflush(stdout);
    return search.box;
}

static int dismiss(DWORD timeout_ms, int button) {
    HWND box = wait_box(timeout_ms);
    if (!box) return 1;
    PostMessageA(box, WM_COMMAND, button, 0);
    // Gone before this returns, so that a box that follows it is not taken for it.
    for (DWORD start = GetTickCount(); IsWindow(box) && GetTickCount() - start < 10000;) Sleep(20);
    return 0;
}

// Blocks until standard input reaches its end.
static void wait_for_stdin_end() {
    char buffer[256];
    DWORD got;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(in, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    }
}

static bool start_process(const char* command_line, bool inherit, PROCESS_INFORMATION* out) {
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    char line[4096];
    snprintf(line, sizeof(line), "%s", command_line);
    return CreateProcessA(nullptr, line, nullptr, nullptr, inherit, 0, nullptr, nullptr, &si, out) != 0;
}

static int jit(DWORD timeout_ms, const char* debugger, int target_argc, char** target_argv) {
    char line[4096];
    int n = snprintf(line, sizeof(line), "\"%s\"", target_argv[0]);
    for (int i = 1; i < target_argc && n < (int)sizeof(line); i++)
        n += snprintf(line + n, sizeof(line) - n, " \"%s\"", target_argv[i]);
    PROCESS_INFORMATION target = {};
    if (!start_process(line, false, &target)) {
        fprintf(stderr, "wintool: cannot start the target\n");
        return 1;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE event = CreateEventA(&inherit, TRUE, FALSE, nullptr);
    snprintf(line, sizeof(line), "\"%s\" attach-to-process-by-id %lu --jit-event-handle %llu", debugger,
             (unsigned long)target.dwProcessId, (unsigned long long)(uintptr_t)event);
    PROCESS_INFORMATION debugger_process = {};
    if (!event || !start_process(line, true, &debugger_process)) {
        fprintf(stderr, "wintool: cannot start the debugger\n");
        TerminateProcess(target.hProcess, 1);
        return 1;
    }
    DWORD waited = WaitForSingleObject(event, timeout_ms);
    printf("target=%lu debugger=%lu signalled=%d\n", (unsigned long)target.dwProcessId,
           (unsigned long)debugger_process.dwProcessId, waited == WAIT_OBJECT_0 ? 1 : 0);
    fflush(stdout);
    wait_for_stdin_end();
    TerminateProcess(target.hProcess, 0);
    return 0;
}

// Answers every message of a client with 51 51 until the client leaves.
static DWORD WINAPI serve_squatted(void* pipe) {
    unsigned char request[8192];
    DWORD got;
    while (ReadFile(pipe, request, sizeof(request), &got, nullptr)) {
        const unsigned char reply[2] = {0x51, 0x51};
        DWORD done;
        if (!WriteFile(pipe, reply, sizeof(reply), &done, nullptr)) break;
    }
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    return 0;
}

static HANDLE squat_instance(const char* name, DWORD max_instances, bool first) {
    DWORD mode = PIPE_ACCESS_DUPLEX | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return CreateNamedPipeA(name, mode, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, max_instances, 8192,
                            8192, 0, nullptr);
}

static DWORD WINAPI squat_listen(void* name) {
    for (bool first = true;; first = false) {
        HANDLE pipe = squat_instance((const char*)name, PIPE_UNLIMITED_INSTANCES, first);
        if (pipe == INVALID_HANDLE_VALUE) return 1;
        if (first) {
            printf("squatting\n");
            fflush(stdout);
        }
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            HANDLE thread = CreateThread(nullptr, 0, serve_squatted, pipe, 0, nullptr);
            if (thread) CloseHandle(thread);
        } else {
            CloseHandle(pipe);
        }
    }
}

static int print_process(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 2;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    int status = 1;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID != pid) continue;
        printf("parent=%lu exe=%ls\n", entry.th32ParentProcessID, entry.szExeFile);
        status = 0;
        break;
    }
    CloseHandle(snapshot);
    return status;
}

static int end_process(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
    if (!process) return 1;
    bool ended = TerminateProcess(process, 9) && WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended ? 0 : 1;
}

static int squat_pipe(const char* server) {
    static char name[300], events[300];
    snprintf(name, sizeof(name), "\\\\.\\pipe\\%s", server);
    snprintf(events, sizeof(events), "%s-events", name);
    HANDLE held_events = squat_instance(events, 1, true);
    if (held_events == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "wintool: cannot take %s\n", events);
        return 1;
    }
    HANDLE listener = CreateThread(nullptr, 0, squat_listen, name, 0, nullptr);
    if (!listener) return 1;
    wait_for_stdin_end();
    CloseHandle(held_events);
    return 0;
}

static void key_input(INPUT* in, WORD vk, bool up) {
    memset(in, 0, sizeof(*in));
    in->type = INPUT_KEYBOARD;
    in->ki.wVk = vk;
    in->ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
}

// The chords' key events (modifiers down, key down and up, modifiers up, for each chord in turn) in one
// SendInput call.
static int burst(int count, char** chords) {
    INPUT inputs[256];
    int n = 0;
    for (int c = 0; c < count; c++) {
        WORD mods[3];
        int m = 0;
        char buf[64];
        snprintf(buf, sizeof(buf), "%s", chords[c]);
        char* key = buf;
        for (;;) {
            char* plus = strchr(key, '+');
            if (!plus || m == 3) break;
            *plus = 0;
            if (!_stricmp(key, "ctrl")) mods[m++] = VK_CONTROL;
            else if (!_stricmp(key, "shift")) mods[m++] = VK_SHIFT;
            else if (!_stricmp(key, "alt")) mods[m++] = VK_MENU;
            key = plus + 1;
        }
        WORD vk = key_code(key);
        if (!vk || n + 2 * m + 2 > 256) {
            fprintf(stderr, "wintool: unknown key or too many keys: %s\n", chords[c]);
            return 1;
        }
        for (int i = 0; i < m; i++) key_input(&inputs[n++], mods[i], false);
        key_input(&inputs[n++], vk, false);
        key_input(&inputs[n++], vk, true);
        for (int i = m - 1; i >= 0; i--) key_input(&inputs[n++], mods[i], true);
    }
    UINT sent = SendInput((UINT)n, inputs, sizeof(INPUT));
    printf("sent=%u\n", sent);
    Sleep(100);
    return sent == (UINT)n ? 0 : 1;
}

struct TitleSearch {
    const char* title;
    HWND found;
    int count;
    bool close;
    bool contains;
};

static BOOL CALLBACK find_title(HWND w, LPARAM param) {
    TitleSearch* search = (TitleSearch*)param;
    char title[512];
    if (!IsWindowVisible(w) || GetWindowTextA(w, title, sizeof(title)) <= 0) return TRUE;
    // A title asked for with '~' first matches any title holding the rest.
    bool contains = search->contains || search->title[0] == '~';
    const char* wanted = search->title[0] == '~' ? search->title + 1 : search->title;
    bool match = contains ? strstr(title, wanted) != nullptr : strcmp(title, wanted) == 0;
    if (!match) return TRUE;
    search->count++;
    if (!search->found) search->found = w;
    if (search->close) PostMessageA(w, WM_CLOSE, 0, 0);
    return TRUE;
}

static HWND window_titled(const char* title, DWORD timeout_ms) {
    DWORD start = GetTickCount();
    for (;;) {
        TitleSearch search = {title, nullptr, 0, false, false};
        EnumWindows(find_title, (LPARAM)&search);
        if (search.found || GetTickCount() - start >= timeout_ms) return search.found;
        Sleep(50);
    }
}

static int dialog(DWORD timeout_ms, const char* title) {
    HWND w = window_titled(title, timeout_ms);
    if (!w) {
        printf("none\n");
        return 1;
    }
    char cls[64];
    GetClassNameA(w, cls, sizeof(cls));
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    printf("dialog hwnd=%p class=%s pid=%lu\n", (void*)w, cls, (unsigned long)pid);
    return 0;
}

static BOOL CALLBACK print_control(HWND child, LPARAM) {
    char cls[64], text[256];
    GetClassNameA(child, cls, sizeof(cls));
    GetWindowTextA(child, text, sizeof(text));
    printf("control class=%s id=%d visible=%d text=%s\n", cls, GetDlgCtrlID(child), IsWindowVisible(child) ? 1 : 0,
           text);
    return TRUE;
}

static BOOL CALLBACK print_window(HWND w, LPARAM) {
    char cls[64], title[256];
    if (!IsWindowVisible(w)) return TRUE;
    GetClassNameA(w, cls, sizeof(cls));
    GetWindowTextA(w, title, sizeof(title));
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    printf("window class=%s pid=%lu title=%s\n", cls, (unsigned long)pid, title);
    return TRUE;
}

static int controls(const char* title) {
    HWND w = window_titled(title, 5000);
    if (!w) {
        printf("none\n");
        return 1;
    }
    EnumChildWindows(w, print_control, 0);
    return 0;
}

// The file dialogs' file-name field: the visible edit control with the id the common dialogs give it
// (edt1 or cmb13's edit), else the first visible edit control.
static const int kFileNameIds[] = {0x480, 0x47c};

struct EditSearch {
    HWND by_id;
    HWND first;
};

static BOOL CALLBACK find_edit(HWND child, LPARAM param) {
    EditSearch* search = (EditSearch*)param;
    char cls[64];
    GetClassNameA(child, cls, sizeof(cls));
    if (_stricmp(cls, "Edit") != 0 || !IsWindowVisible(child)) return TRUE;
    if (!search->first) search->first = child;
    HWND parent = GetParent(child);
    for (int id : kFileNameIds)
        if (GetDlgCtrlID(child) == id || (parent && GetDlgCtrlID(parent) == id)) search->by_id = child;
    return TRUE;
}

static int dialog_choose(const char* title, const char* text) {
    HWND w = window_titled(title, 10000);
    if (!w) {
        printf("none\n");
        return 1;
    }
    EditSearch search = {};
    EnumChildWindows(w, find_edit, (LPARAM)&search);
    HWND edit = search.by_id ? search.by_id : search.first;
    if (!edit) {
        printf("no field\n");
        return 1;
    }
    wchar_t wide[1024];
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 1024);
    SendMessageW(edit, WM_SETTEXT, 0, (LPARAM)wide);
    HWND ok = GetDlgItem(w, IDOK);
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)ok);
    printf("chosen\n");
    return 0;
}

static int dialog_cancel(const char* title) {
    HWND w = window_titled(title, 10000);
    if (!w) {
        printf("none\n");
        return 1;
    }
    PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(w, IDCANCEL));
    printf("cancelled\n");
    return 0;
}

static int close_titled(const char* text) {
    TitleSearch search = {text, nullptr, 0, true, true};
    EnumWindows(find_title, (LPARAM)&search);
    printf("closed=%d\n", search.count);
    return 0;
}

// Waits for a visible window whose title holds the text, prints its title and asks it to close.
static int close_window_holding(const char* text, DWORD timeout_ms) {
    char wanted[512];
    snprintf(wanted, sizeof(wanted), "~%s", text);
    HWND w = window_titled(wanted, timeout_ms);
    if (!w) {
        fprintf(stderr, "wintool: no window titled with %s\n", text);
        return 1;
    }
    wchar_t title[512];
    GetWindowTextW(w, title, 512);
    char utf8[1536];
    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof(utf8), nullptr, nullptr);
    printf("title=%s\n", utf8);
    PostMessageA(w, WM_CLOSE, 0, 0);
    return 0;
}

// The window's own commands, for one command line or one line of serve.
static int run_window_command(HWND w, int argc, char** argv);

// Reads commands, one a line with tab-separated words, until the end of the input.
static int serve() {
    char line[4096];
    while (fgets(line, sizeof(line), stdin)) {
        line[strcspn(line, "\r\n")] = 0;
        char* words[64];
        int n = 1;
        words[0] = (char*)"wintool";
        for (char* word = strtok(line, "\t"); word && n < 64; word = strtok(nullptr, "\t")) words[n++] = word;
        if (n < 2) {
            printf("done 2\n");
            continue;
        }
        int status = 2;
        const char* cmd = words[1];
        if (!strcmp(cmd, "dialog") && n == 4) status = dialog((DWORD)atoi(words[2]), words[3]);
        else if (!strcmp(cmd, "dialog-choose") && n == 4) status = dialog_choose(words[2], words[3]);
        else if (!strcmp(cmd, "dialog-cancel") && n == 3) status = dialog_cancel(words[2]);
        else if (!strcmp(cmd, "close-title") && n == 3) status = close_titled(words[2]);
        else if (!strcmp(cmd, "controls") && n == 3) status = controls(words[2]);
        else if (!strcmp(cmd, "windows")) status = EnumWindows(print_window, 0) ? 0 : 1;
        else if (!strcmp(cmd, "press")) status = press_as_they_come(n - 2, words + 2);
        else if (!strcmp(cmd, "keyboard")) status = print_keyboard();
        else {
            HWND w = find_main_window(10000);
            if (!w) {
                fprintf(stderr, "wintool: no Kestrune window\n");
                status = 1;
            } else {
                status = run_window_command(w, n, words);
            }
        }
        printf("done %d\n", status);
    }
    return 0;
}

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) {
        fprintf(stderr, "usage: wintool [--desktop <name>] [--pid <pid>] find|close|close-all|count|clipboard|title|resize|click|drag|type|keys|"
                        "burst|cputime|responsive|deactivate|dismiss|wait-box|jit|squat-pipe|dialog|dialog-choose|"
                        "dialog-cancel|close-title|controls|process|end-process|processes|end-parent-of|serve|hover|"
                        "front-consoles|press|keyboard ...\n");
        return 2;
    }
    if (!strcmp(argv[1], "--desktop") && argc > 3) {
        // Before this thread has any window or hook: only then may it change its desktop.
        HDESK desktop = OpenDesktopA(argv[2], 0, FALSE, GENERIC_ALL);
        if (!desktop || !SetThreadDesktop(desktop)) {
            fprintf(stderr, "wintool: cannot work on the desktop %s (%lu)\n", argv[2], GetLastError());
            return 1;
        }
        argv += 2;
        argc -= 2;
    }
    if (!strcmp(argv[1], "--pid") && argc > 3) {
        g_pid = (DWORD)strtoul(argv[2], nullptr, 10);
        argv += 2;
        argc -= 2;
    }
    const char* cmd = argv[1];
    if (!strcmp(cmd, "wait-box")) return wait_box(argc > 2 ? (DWORD)atoi(argv[2]) : 10000) ? 0 : 1;
    if (!strcmp(cmd, "jit") && argc >= 5) return jit((DWORD)atoi(argv[2]), argv[3], argc - 4, argv + 4);
    if (!strcmp(cmd, "squat-pipe") && argc == 3) return squat_pipe(argv[2]);
    if (!strcmp(cmd, "process") && argc == 3) return print_process((DWORD)strtoul(argv[2], nullptr, 10));
    if (!strcmp(cmd, "end-process") && argc == 3) return end_process((DWORD)strtoul(argv[2], nullptr, 10));
    if (!strcmp(cmd, "processes") && argc == 3) return wintool_list_processes(argv[2]);
    if (!strcmp(cmd, "end-parent-of") && argc >= 4 && argc <= 6)
        return wintool_end_parent_of(argv[2], argv[3], argc > 4 ? (DWORD)atoi(argv[4]) : 0,
                                     argc > 5 ? (DWORD)atoi(argv[5]) : 30000);
    if (!strcmp(cmd, "dismiss")) {
        int button = IDOK;
        if (argc > 3) button = !_stricmp(argv[3], "yes") ? IDYES : !_stricmp(argv[3], "no") ? IDNO
                              : !_stricmp(argv[3], "cancel") ? IDCANCEL : IDOK;
        return dismiss(argc > 2 ? (DWORD)atoi(argv[2]) : 10000, button);
    }
    if (!strcmp(cmd, "clipboard")) return print_clipboard();
    if (!strcmp(cmd, "press")) return press_as_they_come(argc - 2, argv + 2);
    if (!strcmp(cmd, "keyboard")) return print_keyboard();
    if (!strcmp(cmd, "title") && argc >= 3) return close_window_holding(argv[2], argc > 3 ? (DWORD)atoi(argv[3]) : 10000);
    if (!strcmp(cmd, "count")) {
        int n = 0;
        EnumWindows(count_main, (LPARAM)&n);
        printf("windows=%d\n", n);
        return 0;
    }
    if (!strcmp(cmd, "close-all")) return EnumWindows(close_main, 0) ? 0 : 1;
    if (!strcmp(cmd, "serve")) return serve();
    if (!strcmp(cmd, "dialog") && argc == 4) return dialog((DWORD)atoi(argv[2]), argv[3]);
    if (!strcmp(cmd, "dialog-choose") && argc == 4) return dialog_choose(argv[2], argv[3]);
    if (!strcmp(cmd, "dialog-cancel") && argc == 3) return dialog_cancel(argv[2]);
    if (!strcmp(cmd, "close-title") && argc == 3) return close_titled(argv[2]);
    if (!strcmp(cmd, "controls") && argc == 3) return controls(argv[2]);
    if (!strcmp(cmd, "windows")) return EnumWindows(print_window, 0) ? 0 : 1;
    if (!strcmp(cmd, "front-consoles") && argc == 4) {
        ConsolePlace place = {atoi(argv[2]), atoi(argv[3]), 0};
        EnumWindows(front_console, (LPARAM)&place);
        Sleep(300);
        char cls[64] = "";
        HWND front = GetForegroundWindow();
        if (front) GetClassNameA(front, cls, sizeof(cls));
        printf("shown=%d front=%s\n", place.shown, cls);
        return place.shown ? 0 : 1;
    }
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
    return run_window_command(w, argc, argv);
}

static int run_window_command(HWND w, int argc, char** argv) {
    const char* cmd = argv[1];
    if (!strcmp(cmd, "find")) {
        print_client(w);
        return 0;
    }
    if (!strcmp(cmd, "close")) return PostMessageA(w, WM_CLOSE, 0, 0) ? 0 : 1;
    if (!strcmp(cmd, "process-stats")) return process_stats(w);
    if (!strcmp(cmd, "resize") && argc == 4) {
        SetWindowPos(w, nullptr, 0, 0, atoi(argv[2]), atoi(argv[3]),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        Sleep(300);
        print_client(w);
        return 0;
    }
    if (!strcmp(cmd, "click") && argc == 4) return click(w, atoi(argv[2]), atoi(argv[3]));
    if (!strcmp(cmd, "click") && argc == 5) return click_with(w, atoi(argv[2]), atoi(argv[3]), argv[4]);
    if (!strcmp(cmd, "move") && argc == 4) return move_mouse(w, atoi(argv[2]), atoi(argv[3]));
    if (!strcmp(cmd, "drag") && argc == 6) return drag(w, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    if (!strcmp(cmd, "hover") && argc == 4) return hover(w, atoi(argv[2]), atoi(argv[3]));
    if (!strcmp(cmd, "type") && argc == 3) return type_text(w, argv[2]);
    if (!strcmp(cmd, "burst")) {
        bring_to_front(w);
        return burst(argc - 2, argv + 2);
    }
    if (!strcmp(cmd, "keys")) {
        bring_to_front(w);
        for (int i = 2; i < argc; i++)
            if (press(argv[i])) return 1;
        return 0;
    }
    if (!strcmp(cmd, "deactivate") && argc == 3) return hold_inactive(w, atof(argv[2]));
    if (!strcmp(cmd, "cputime") && argc >= 3)
        return cputime(w, atof(argv[2]), argc > 3 && !strcmp(argv[3], "--deactivate"));
    if (!strcmp(cmd, "responsive") && argc == 3) return wintool_responsive(w, (DWORD)atoi(argv[2]));
    fprintf(stderr, "wintool: bad command\n");
    return 2;
}
