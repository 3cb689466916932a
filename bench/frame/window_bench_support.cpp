// What the benchmarks of the real window share.
#include "bench/frame/window_bench_support.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "app/app_main.h"
#include "foundation/fnv1a.h"
#include "session/breakpoints/breakpoint_operations.h"
#include "session/controller/debug_controller.h"
#include "session/headless/headless_loop.h"

double ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    // FILETIME counts 100-nanosecond units, so dividing by 1e4 gives milliseconds: 25,000,000
    // units of kernel and user time together make 2,500 ms.
    ULARGE_INTEGER k{{kernel.dwLowDateTime, kernel.dwHighDateTime}}, u{{user.dwLowDateTime, user.dwHighDateTime}};
    return (double)(k.QuadPart + u.QuadPart) / 1e4;
}

// The sum covers every thread of the process, so over a stretch it can exceed the wall time that
// passed.
double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    ULARGE_INTEGER k{{kernel.dwLowDateTime, kernel.dwHighDateTime}}, u{{user.dwLowDateTime, user.dwHighDateTime}};
    return (double)(k.QuadPart + u.QuadPart) / 1e4;
}

double WallMs() {
    LARGE_INTEGER f, t;
    // Ticks times 1000 over ticks per second: 30,000,000 ticks at 10,000,000 per second is 3,000
    // ms; only differences of two readings mean anything.
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)f.QuadPart;
}

// The line of the debuggee's source that holds the text; 0 when none does.
u32 LineOf(const char* path, const char* text) {
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    char line[512];
    // Lines count from 1 and the first line holding the text wins.
    for (u32 n = 1; fgets(line, sizeof(line), f); n++) {
        if (strstr(line, text)) {
            fclose(f);
            return n;
        }
    }
    fclose(f);
    return 0;
}

void WindowBenchSettingsFolder(const char* bench, char* folder) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    // The process id keeps two runs of the same benchmark apart; GetTempPathA's path already ends
    // in a backslash.
    snprintf(folder, MAX_PATH, "%skestrune-%s-%lu", temp, bench, GetCurrentProcessId());
    CreateDirectoryA(folder, nullptr);
    char path[MAX_PATH];
    snprintf(path, sizeof(path), "%s\\imgui180.ini", folder);
    FILE* f = fopen(path, "w");
    if (!f) return;
    fprintf(f, "[Kestrune][WindowPos]\nx=0\ny=0\nw=1280\nh=800\nM=0\n\n");
    const char* font = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSansMono.ttf";
    // The style section is written only when that font file exists, so without it the window keeps
    // its own fonts.
    if (GetFileAttributesA(font) != INVALID_FILE_ATTRIBUTES)
        fprintf(f, "[Kestrune][Style]\nUiFontName=%s\nUiFontSizePx=14\nTextFontName=%s\nTextFontSizePx=15\n\n", font,
                font);
    fclose(f);
}

void Passes(AppState* app, u32 count) {
    MSG msg = {};
    for (u32 i = 0; i < count; i++) AppMainLoopPass(app, &g_AppShell, &msg);
}

AppState* WindowBenchStartStopped(const char* bench, char* argv0, char* folder, char* program, const char* source,
                                  u32 line) {
    char settings[] = "--settings";
    // The window gets the four arguments its own command line would carry: the program's path, the
    // settings switch, the folder and the debuggee.
    char* app_argv[] = {argv0, settings, folder, program};
    int exit_code;
    if (!AppStartUp(GetModuleHandleW(nullptr), 4, app_argv, SW_SHOWNORMAL, &exit_code)) {
        printf("%s: the window did not start (%d)\n", bench, exit_code);
        return nullptr;
    }
    AppState* app = g_AppShell.app;
    // The breakpoint goes in before DebugStart so that the first run stops at it.
    BreakpointAddOrToggleAtLine(app, source, fnv1a_path(source, nullptr), line, 0);
    DebugStart(app, SessionConfigCurrent(app), 0, nullptr, 0, kRunStartMenu);
    // Unsigned DWORD subtraction keeps the minute's bound right even if the tick count wraps.
    DWORD started = GetTickCount();
    while (!HeadlessStopSettled(app) && GetTickCount() - started < 60000) Passes(app, 1);
    if (HeadlessStopSettled(app)) return app;
    printf("%s: the debuggee did not stop at %s:%u\n", bench, source, line);
    AppShutDown(GetModuleHandleW(nullptr));
    return nullptr;
}

void SendKeyPress(u16 virtual_key) {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = virtual_key;
    // Both events go in one SendInput call, so no other input lands between the press and the
    // release.
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}
