// Known call chains for the call-stack tests. Modes (first argument):
//   chain     main thread: main > chain_start > recurse x4 > level_fp > optimized_param > level_nofp >
//             leaf_break (int3),
//             while a second thread spins in worker_spin < worker_middle < worker_entry;
//   deep      recurse 1500 levels deep, then leaf_break;
//   overflow  a thread with a 256 KB stack recurses without end until its stack overflows;
//   bad-unwind the chain with level_nofp's unwind information damaged.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "callstack_chain.h"

static volatile LONG g_release;
static volatile int g_depth;
static volatile LONG g_spinning; // set inside the loop, so the worker is there once it is seen
static int g_quiet; // the deep chain reports nothing
int mainCRTStartup(void); // the runtime's entry point, which has no debug information

void report_return(const char* function, void* address) {
    if (g_quiet) return;
    char text[128];
    snprintf(text, sizeof(text), "ret %s %llx", function, (unsigned long long)(ULONG_PTR)address);
    OutputDebugStringA(text);
}

void report_site(const char* function, int line) {
    if (g_quiet) return;
    char text[128];
    snprintf(text, sizeof(text), "site %s %d", function, line);
    OutputDebugStringA(text);
}

int level_fp(int a, int b) {
    report_return("level_fp", __builtin_return_address(0));
    report_site("level_fp", __LINE__); return optimized_param(a + 1) + b;
}

int recurse(int n) {
    report_return("recurse", __builtin_return_address(0));
    if (n == 0) {
        report_site("recurse-base", __LINE__); return level_fp(n, 7) + 1;
    }
    report_site("recurse", __LINE__); return recurse(n - 1) + 1;
}

int chain_start(int levels) {
    report_return("chain_start", __builtin_return_address(0));
    report_site("chain_start", __LINE__); return recurse(levels) + 1;
}

void worker_spin(void) {
    report_return("worker_spin", __builtin_return_address(0));
    report_site("worker_spin", __LINE__); for (;;) { g_spinning = 1; if (g_release) break; }
}

int worker_middle(int k) {
    report_return("worker_middle", __builtin_return_address(0));
    report_site("worker_middle", __LINE__); worker_spin(); return k + 1;
}

static DWORD WINAPI worker_entry(void* parameter) {
    (void)parameter;
    report_site("worker_entry", __LINE__); return (DWORD)worker_middle(5) + 1;
}

// The prologue lies on the opening line, the depth store and the call on the next one.
enum { kOverflowOpenLine = __LINE__ + 1 };
static int overflow_recurse(int depth) { volatile char pad[40];
    g_depth = depth; pad[0] = (char)depth; return overflow_recurse(depth + 1) + pad[0];
}

static DWORD WINAPI overflow_entry(void* parameter) {
    (void)parameter;
    report_site("overflow_recurse", kOverflowOpenLine);
    report_site("overflow_entry", __LINE__); return (DWORD)overflow_recurse(1);
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "chain";
    char text[64];
    snprintf(text, sizeof(text), "depth %llx", (unsigned long long)(ULONG_PTR)&g_depth);
    OutputDebugStringA(text);
    // The leaf has no debug information: its frame is named by its public symbol.
    snprintf(text, sizeof(text), "entry leaf_break %llx", (unsigned long long)(ULONG_PTR)leaf_break);
    OutputDebugStringA(text);
    snprintf(text, sizeof(text), "entry mainCRTStartup %llx", (unsigned long long)(ULONG_PTR)mainCRTStartup);
    OutputDebugStringA(text);
    report_return("main", __builtin_return_address(0));
    if (!strcmp(mode, "overflow")) {
        HANDLE thread = CreateThread(NULL, 256 * 1024, overflow_entry, NULL, STACK_SIZE_PARAM_IS_A_RESERVATION, NULL);
        WaitForSingleObject(thread, INFINITE);
        return 1;
    }
    if (!strcmp(mode, "bad-unwind")) {
        // level_nofp's first unwind code given operation 15, which no unwinder knows.
        DWORD64 base = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry((DWORD64)(ULONG_PTR)&level_nofp, &base, NULL);
        if (!function) return 2;
        unsigned char* info = (unsigned char*)(ULONG_PTR)(base + function->UnwindData);
        DWORD old = 0;
        if (info[2] == 0 || !VirtualProtect(info, 8, PAGE_READWRITE, &old)) return 2;
        info[5] |= 0x0F;
        VirtualProtect(info, 8, old, &old);
        g_quiet = 1;
        return chain_start(0) > 0 ? 0 : 1;
    }
    if (!strcmp(mode, "deep")) {
        g_quiet = 1;
        return chain_start(1500) > 0 ? 0 : 1;
    }
    HANDLE worker = CreateThread(NULL, 0, worker_entry, NULL, 0, NULL);
    while (!g_spinning) Sleep(1);
    // The call ends its line: its return address is the first instruction of the next line.
    report_site("main", __LINE__); chain_start(3);
    InterlockedExchange(&g_release, 1);
    WaitForSingleObject(worker, INFINITE);
    return 0;
}
