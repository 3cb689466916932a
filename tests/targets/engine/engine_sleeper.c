/* A long-running program to attach to: its main thread and a worker count for about the given
   milliseconds (default 3000); main waits for the worker and exits by itself with 42. With "debugger"
   as a second argument the count starts only once a debugger is present (at most a minute later), so
   that an attach slowed down by a loaded machine still finds the program running. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#ifdef SLOW_START
/* Built against a DLL whose start takes a while: the program is long in its loader. */
__declspec(dllimport) int slow_start_marker(void);
#endif

volatile unsigned g_ticks;
volatile unsigned g_worker_ticks;

__declspec(noinline) void tick(void) { g_ticks++; }

__declspec(noinline) void worker_tick(void) { g_worker_ticks++; }

static DWORD WINAPI worker(void* param) {
    DWORD total = (DWORD)(ULONG_PTR)param;
    DWORD start = GetTickCount();
    /* Tells a debugger that both threads now run. */
    OutputDebugStringA("worker running\n");
    while (GetTickCount() - start < total) {
        worker_tick();
        Sleep(10);
    }
    return 0;
}

int main(int argc, char** argv) {
    DWORD total = argc > 1 ? (DWORD)atoi(argv[1]) : 3000;
#ifdef SLOW_START
    if (!slow_start_marker()) return 1;
#endif
    if (argc > 2 && strcmp(argv[2], "debugger") == 0) {
        DWORD waited = GetTickCount();
        while (!IsDebuggerPresent() && GetTickCount() - waited < 60000) Sleep(1);
    }
    HANDLE thread = CreateThread(NULL, 0, worker, (void*)(ULONG_PTR)total, 0, NULL);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < total) {
        tick();
        Sleep(10);
    }
    WaitForSingleObject(thread, INFINITE);
    return 42;
}
