// The control protocol tests' debuggee. The first argument chooses what it does:
//   session <code>      a few calls with debug output lines ("line 1" to "line 5"), then exits with the code
//   stepper             calls step_body() in an endless loop (steps and breakpoints under load)
//   sleeper <file>      every 50 ms prints "tick <n>" as debug output and appends it to the file
//   nomodule            runs a breakpoint instruction in memory of its own making (in no module: no return
//                       address can be found there), then sleeps
// Lines that tests name carry a marker comment.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

volatile int g_total;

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

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "session";
    if (strcmp(mode, "stepper") == 0) return run_stepper();
    if (strcmp(mode, "sleeper") == 0) return run_sleeper(argc > 2 ? argv[2] : NULL);
    if (strcmp(mode, "nomodule") == 0) return run_nomodule();
    if (strcmp(mode, "flood") == 0) return run_flood(argc > 2 ? atoi(argv[2]) : 1000, argc > 3 ? atoi(argv[3]) : 100);
    return run_session(argc > 2 ? atoi(argv[2]) : 0);
}
