/* The controller tests' debuggee. The first argument chooses what it does:
     exit <code>          a few calls, then exits with the code (default: exit 0)
     loop <ms>            runs a loop for about ms milliseconds, then exits with 7 (attach, break-in, detach)
     threads <n> <ms>     n worker threads count for about ms milliseconds, then exits with 0
     int3                 its own breakpoint instruction, then exits with 0
     fault                a write to address 16 that its handler passes on: first chance, then second chance
     env                  writes the variables CTL_ONE, CTL_TWO and CTL_EMPTY as debug output, exits with 0
     interrupt            a worker calls tick() every 50 ms from 300 ms on while main spins on one line
   Lines that tests name carry a marker comment; the kdrive session scripts name lines by number:
   keep them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

volatile int g_counter;
volatile LONG g_worker_ticks[64];

__declspec(noinline) int square(int x) {
    int result = x * x; // @square_body
    return result;
}

__declspec(noinline) int compute(int n) {
    int total = 0; // @compute_first
    for (int i = 1; i <= n; i++)
        total += square(i); // @compute_call
    g_counter += total; // @compute_after_loop
    return total;
}

__declspec(noinline) void tick(void) { g_counter++; }

static DWORD WINAPI worker(void* parameter) {
    DWORD index = (DWORD)(ULONG_PTR)parameter & 63;
    DWORD total = (DWORD)((ULONG_PTR)parameter >> 8);
    DWORD start = GetTickCount();
    while (GetTickCount() - start < total) {
        InterlockedIncrement(&g_worker_ticks[index]);
        Sleep(5);
    }
    return 0;
}

static int run_threads(int count, DWORD total) {
    HANDLE threads[64];
    if (count > 64) count = 64;
    for (int i = 0; i < count; i++)
        threads[i] = CreateThread(NULL, 0, worker, (void*)(ULONG_PTR)(i | (total << 8)), 0, NULL);
    for (int i = 0; i < count; i++) {
        WaitForSingleObject(threads[i], INFINITE);
        CloseHandle(threads[i]);
    }
    return 0;
}

static DWORD WINAPI ticker(void* parameter) {
    (void)parameter;
    Sleep(300);
    for (int i = 0; i < 200; i++) {
        tick();
        Sleep(50);
    }
    return 0;
}

static LONG CALLBACK pass_on(EXCEPTION_POINTERS* info) {
    (void)info;
    return EXCEPTION_CONTINUE_SEARCH; /* seen first, handled by nobody */
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "exit"; // @main_first
    OutputDebugStringA("controller debuggee\n");
    int value = compute(3); // @main_compute
    DWORD ticks = GetTickCount(); // @main_system_call
    if (!strcmp(mode, "loop")) {
        DWORD total = argc > 2 ? (DWORD)atoi(argv[2]) : 3000;
        DWORD start = GetTickCount();
        while (GetTickCount() - start < total) {
            tick(); // @loop_tick
            Sleep(10);
        }
        return 7;
    }
    if (!strcmp(mode, "threads")) return run_threads(argc > 2 ? atoi(argv[2]) : 8, argc > 3 ? (DWORD)atoi(argv[3]) : 3000);
    if (!strcmp(mode, "int3")) {
        __debugbreak(); // @program_break
        return 0;
    }
    if (!strcmp(mode, "fault")) {
        AddVectoredExceptionHandler(1, pass_on);
        *(volatile int*)16 = value; // @fault_write
        return 1;
    }
    if (!strcmp(mode, "env")) {
        char text[256];
        const char* one = getenv("CTL_ONE");
        const char* two = getenv("CTL_TWO");
        const char* empty = getenv("CTL_EMPTY");
        snprintf(text, sizeof(text), "env CTL_ONE=%s CTL_TWO=%s CTL_EMPTY=%s\n", one ? one : "<none>",
                 two ? two : "<none>", empty ? empty : "<none>");
        OutputDebugStringA(text);
        return 0;
    }
    if (!strcmp(mode, "interrupt")) {
        CloseHandle(CreateThread(NULL, 0, ticker, NULL, 0, NULL));
        for (volatile long long i = 0; i < 4000000000LL; i++) {} // @busy_line
        return 0;
    }
    (void)ticks;
    return argc > 2 ? atoi(argv[2]) : 0; // @main_return
}
