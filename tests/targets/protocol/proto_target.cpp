// The control protocol tests' debuggee. The first argument chooses what it does:
//   session <code>      a few calls with debug output lines ("line 1" to "line 5"), then exits with the code
//   stepper             calls step_body() in an endless loop (steps and breakpoints under load)
//   sleeper <file>      every 50 ms prints "tick <n>" as debug output and appends it to the file
//   nomodule            runs a breakpoint instruction in memory of its own making (in no module: no return
//                       address can be found there), then sleeps
//   faults <n>          n access violations on one line, each passed over by its own handler, then exits with 0
//   threads <n>         n threads that wait, each a few calls deep, while the main thread runs the stepper's loop
//   ends <code> [ms]    calls end_now(), which waits ms milliseconds (none by default) and ends the process by its
//                       own hand (no library is told) with the code
// Lines that tests name carry a marker comment.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

volatile int g_total;
// Values for watch windows to show (the benchmarks fill every watch window with them).
volatile int g_values[256];
volatile double g_weights[256];

__declspec(noinline) int twice(int value) {
    return value * 2; // @twice_int
}

__declspec(noinline) double twice(double value) {
    return value * 2.0; // @twice_double
}

__declspec(noinline) int add_up(int count) {
    int sum = 0; // @add_up_first
    for (int i = 1; i <= count; i++)
        sum += twice(i); // @add_up_call
    return sum; // @add_up_return
}

__declspec(noinline) void say(int number) {
    char text[32];
    snprintf(text, sizeof(text), "line %d\n", number);
    OutputDebugStringA(text); // @say_output
}

static int run_session(int code) {
    say(1);
    // the line below holds no code // @session_blank

    int sum = add_up(3); // @session_add_up
    say(2);
    g_total = sum + (int)twice(1.5); // @session_after
    say(3);
    say(4);
    say(5); // @session_last_say
    return code; // @session_return
}

__declspec(noinline) void step_body(int i) {
    g_total += i; // @step_body
}

static int run_stepper(void) {
    for (int i = 0;; i++) {
        step_body(i); // @stepper_call
        if ((i & 0xFFF) == 0) Sleep(1);
    }
}

static int run_sleeper(const char* path) {
    for (int n = 0;; n++) {
        char text[32];
        snprintf(text, sizeof(text), "tick %d\n", n);
        OutputDebugStringA(text);
        if (path) {
            FILE* file = fopen(path, "a");
            if (file) {
                fputs(text, file);
                fclose(file);
            }
        }
        Sleep(50);
    }
}

// count lines of debug output of length bytes (16 to 4000) as fast as they go, each with its number; then
// ends with 7.
static int run_flood(int count, int length) {
    static char text[4001];
    if (length < 16) length = 16;
    if (length > 4000) length = 4000;
    for (int n = 0; n < count; n++) {
        snprintf(text, sizeof(text), "flood %07d ", n);
        memset(text + 14, 'x', (size_t)(length - 15));
        text[length - 1] = '\n';
        text[length] = 0;
        OutputDebugStringA(text);
    }
    return 7;
}

static int run_nomodule(void) {
    // int3; ret
    unsigned char* code = (unsigned char*)VirtualAlloc(NULL, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (!code) return 2;
    code[0] = 0xCC;
    code[1] = 0xC3;
    FlushInstructionCache(GetCurrentProcess(), code, 2);
    ((void (*)(void))code)();
    for (;;) Sleep(50); // @nomodule_after
}

extern "C" void proto_fault_site();

// Reads address 0 at proto_fault_site, a two-byte instruction that the handler below passes over.
__declspec(noinline) int read_at_null() {
    int value;
    __asm__ volatile("xor %%ecx, %%ecx\n.globl proto_fault_site\nproto_fault_site:\nmovl (%%rcx), %0\n" : "=a"(value) : : "rcx", "memory"); // @fault_site
    return value;
}

static LONG CALLBACK pass_over_fault(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION &&
        info->ContextRecord->Rip == (DWORD64)&proto_fault_site) {
        info->ContextRecord->Rip += 2;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

static int run_faults(int count) {
    AddVectoredExceptionHandler(1, pass_over_fault);
    for (int i = 0; i < count; i++) g_total += read_at_null();
    return 0;
}

static HANDLE g_threads_go;

__declspec(noinline) static void wait_deep(int depth) {
    if (depth > 0) {
        wait_deep(depth - 1);
        g_values[depth & 0xFF]++;
        return;
    }
    WaitForSingleObject(g_threads_go, INFINITE); // @thread_wait
}

static DWORD WINAPI waiting_thread(void* parameter) {
    wait_deep(4 + (int)(INT_PTR)parameter % 8);
    return 0;
}

static int run_threads(int count) {
    g_threads_go = CreateEventA(NULL, TRUE, FALSE, NULL);
    for (int i = 0; i < count; i++) {
        g_weights[i & 0xFF] = i * 0.5;
        HANDLE thread = CreateThread(NULL, 0, waiting_thread, (void*)(INT_PTR)i, 0, NULL);
        if (thread) CloseHandle(thread);
    }
    return run_stepper();
}

__declspec(noinline) void end_now(int code, int wait_ms) {
    if (wait_ms > 0) Sleep((DWORD)wait_ms); // @end_now
    TerminateProcess(GetCurrentProcess(), (UINT)code);
}

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "session";
    if (strcmp(mode, "stepper") == 0) return run_stepper();
    if (strcmp(mode, "sleeper") == 0) return run_sleeper(argc > 2 ? argv[2] : NULL);
    if (strcmp(mode, "nomodule") == 0) return run_nomodule();
    if (strcmp(mode, "faults") == 0) return run_faults(argc > 2 ? atoi(argv[2]) : 10);
    if (strcmp(mode, "threads") == 0) return run_threads(argc > 2 ? atoi(argv[2]) : 200);
    if (strcmp(mode, "ends") == 0) {
        end_now(argc > 2 ? atoi(argv[2]) : 0, argc > 3 ? atoi(argv[3]) : 0);
        return 1;
    }
    if (strcmp(mode, "flood") == 0) return run_flood(argc > 2 ? atoi(argv[2]) : 1000, argc > 3 ? atoi(argv[3]) : 100);
    return run_session(argc > 2 ? atoi(argv[2]) : 0);
}
