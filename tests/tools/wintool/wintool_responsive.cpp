// How long the main window's thread goes without taking a message: the longest answer to WM_NULL.
#include "wintool_responsive.h"

#include <stdio.h>

namespace {

volatile LONG g_input_closed = 0;

// Reads standard input to its end, then lets the measurement stop.
DWORD WINAPI watch_input(void*) {
    char line[256];
    while (fgets(line, sizeof(line), stdin)) {
    }
    InterlockedExchange(&g_input_closed, 1);
    return 0;
}

} // namespace

int wintool_responsive(HWND w, DWORD interval_ms) {
    HANDLE watcher = CreateThread(nullptr, 0, watch_input, nullptr, 0, nullptr);
    if (!watcher) return 1;
    printf("measuring\n");
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    double longest = 0.0;
    unsigned messages = 0, slow = 0;
    while (!g_input_closed) {
        QueryPerformanceCounter(&t0);
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(w, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &result)) {
            printf("failed error=%lu\n", (unsigned long)GetLastError());
            return 1;
        }
        QueryPerformanceCounter(&t1);
        double ms = (double)(t1.QuadPart - t0.QuadPart) * 1000.0 / (double)f.QuadPart;
        if (ms > longest) longest = ms;
        if (ms > 100.0) slow++;
        messages++;
        Sleep(interval_ms);
    }
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);
    printf("longest_ms=%.1f messages=%u over_100ms=%u\n", longest, messages, slow);
    return 0;
}
