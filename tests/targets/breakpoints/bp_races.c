/* The debuggee of the breakpoint race tests. It prints "quit <address> rounds <address>" first: the
   test ends a loop by writing 1 at the first, and reads the pair's finished rounds (two LONGs) at the
   second. Modes, by the first argument:
   ticks    the main thread calls tick() about every millisecond;
   pair     two threads meet at a gate in every round and call pair_tick() together;
   steps    two threads call outer(), which calls inner(), over and over;
   foreign  runs breakpoint instructions of its own (the two-byte int 3, a raised breakpoint
            exception, then a one-byte int3) and goes on after each, then loops as ticks.
   The exit code is 0 when every call counted and every step after a breakpoint of its own ran. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

/* The quit flag has its 64 bytes to itself: Wine may write another process's memory a word at a
   time, reading and writing back the bytes around the ones written, which would undo an increment
   that a running thread made to a counter beside it in between. */
static struct {
    volatile LONG flag;
    char rest[60];
} g_quit_line __attribute__((aligned(64)));
#define g_quit g_quit_line.flag
static volatile LONG g_ticks;
static volatile LONG g_pair_calls[2];
static volatile LONG g_gate;
static volatile LONG g_past_own_breakpoints;
static volatile LONG g_rounds[2];

__declspec(noinline) void tick(void) { g_ticks++; }

__declspec(noinline) void tock(void) { g_ticks++; }

__declspec(noinline) void pair_tick(int id) { g_pair_calls[id]++; }

static int tick_until_quit(void) {
    LONG calls = 0;
    while (!g_quit) {
        tick();
        calls++;
        if (calls % 2 == 0) tock(), calls++;
        Sleep(1);
    }
    return g_ticks == calls ? 0 : 1;
}


static DWORD WINAPI pair_worker(void* param) {
    int id = (int)(INT_PTR)param;
    for (LONG round = 1; !g_quit; round++) {
        InterlockedIncrement(&g_gate);
        /* Spun, so that both leave the gate at once; the processor is given up only while the other
           thread is long held (by the debugger). */
        for (int spins = 0; g_gate < 2 * round && !g_quit; spins++) {
            if (spins < 200000) YieldProcessor();
            else Sleep(0);
        }
        if (g_quit) break;
        pair_tick(id);
        g_rounds[id]++;
    }
    return 0;
}

static int pair_until_quit(void) {
    HANDLE threads[2];
    for (int i = 0; i < 2; i++) threads[i] = CreateThread(NULL, 0, pair_worker, (void*)(INT_PTR)i, 0, NULL);
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    char text[96];
    snprintf(text, sizeof(text), "calls %ld %ld rounds %ld %ld\n", g_pair_calls[0], g_pair_calls[1], g_rounds[0], g_rounds[1]);
    OutputDebugStringA(text);
    return g_pair_calls[0] == g_rounds[0] && g_pair_calls[1] == g_rounds[1] ? 0 : 1;
}

static volatile LONG g_outer_calls[2];

/* Takes a while, so that the other thread often runs through outer() while one is inside. */
__declspec(noinline) int inner(int id) {
    volatile int spin = 0;
    for (int i = 0; i < 20000; i++) spin += i;
    return id * 3 + 1;
}

__declspec(noinline) void outer(int id) {
    int value = inner(id);
    g_outer_calls[id] += value == id * 3 + 1;
}

static DWORD WINAPI steps_worker(void* param) {
    int id = (int)(INT_PTR)param;
    LONG calls = 0;
    while (!g_quit) {
        outer(id);
        calls++;
    }
    return g_outer_calls[id] == calls ? 0 : 1;
}

static int steps_until_quit(void) {
    HANDLE threads[2];
    for (int i = 0; i < 2; i++) threads[i] = CreateThread(NULL, 0, steps_worker, (void*)(INT_PTR)i, 0, NULL);
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    DWORD codes[2] = {1, 1};
    for (int i = 0; i < 2; i++) GetExitCodeThread(threads[i], &codes[i]);
    return (int)(codes[0] | codes[1]);
}

static int own_breakpoints(void) {
    __asm__ volatile(".byte 0xCD, 0x03"); /* int 3 in its two-byte form */
    g_past_own_breakpoints++;
    RaiseException(EXCEPTION_BREAKPOINT, 0, 0, NULL);
    g_past_own_breakpoints++;
    __asm__ volatile("int3");
    g_past_own_breakpoints++;
    return g_past_own_breakpoints == 3 ? 0 : 1;
}

int main(int argc, char** argv) {
    char text[96];
    snprintf(text, sizeof(text), "quit %llx rounds %llx\n", (unsigned long long)(ULONG_PTR)&g_quit_line.flag,
             (unsigned long long)(ULONG_PTR)g_rounds);
    OutputDebugStringA(text);
    const char* mode = argc > 1 ? argv[1] : "ticks";
    if (strcmp(mode, "pair") == 0) return pair_until_quit();
    if (strcmp(mode, "steps") == 0) return steps_until_quit();
    if (strcmp(mode, "foreign") == 0) return own_breakpoints() | tick_until_quit();
    return tick_until_quit();
}
