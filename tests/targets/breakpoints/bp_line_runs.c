/* Lines that run long: one-line loops and every way out of them, for steps that run through a line.
   The first argument names the scenario; the second, when given, the number of passes of its loops.
   The exit code counts the program's own failed checks. The markers name lines for the tests. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

volatile int g_sink;
volatile int g_stop_worker;
volatile int g_worker_ready;
volatile int g_release_mark;
volatile int g_worker_marked;
int g_data[8192];
int g_divisors[8192];
int g_failures;

static void check(int ok) {
    if (!ok) g_failures++;
}

__attribute__((noinline)) int scale(int v) { // @scale_entry
    return v * 3 + 1; // @scale_body
}

__attribute__((noinline)) void worker_mark(int v) { // @worker_mark_entry
    g_sink += v; // @worker_mark_body
}

/* The whole function on one line: its loop, and the return that leaves the line for the caller. */
__attribute__((noinline)) int sum_to(int n) { int s = 0; for (int i = 0; i < n; i++) s += g_data[i]; return s; } // @sum_to_line

/* A dense switch on one line: the compiler's jump table makes an indirect jump inside the line. */
__attribute__((noinline)) int classify(int n) {
    int s = 0;
    for (int i = 0; i < n; i++) switch (i & 7) { case 0: s += 3; break; case 1: s ^= 5; break; case 2: s -= 7; break; case 3: s += i; break; case 4: s <<= 1; break; case 5: s >>= 1; break; case 6: s |= 9; break; default: s += 11; break; } // @switch_line
    return s; // @switch_after
}

/* A call through a pointer on a line that loops. */
__attribute__((noinline)) int through_pointer(int (*f)(int), int n) {
    int s = 0;
    for (int i = 0; i < n; i++) s += (i % 64 == 63) ? f(i) : i; // @pointer_line
    return s; // @pointer_after
}

/* The same line met again in a deeper call of its function. */
__attribute__((noinline)) int nested(int depth, int n) { // @nested_entry
    int s = 0;
    for (int i = 0; i < n; i++) s += (depth > 0 && i == n / 2) ? nested(depth - 1, n) : i; // @recurse_line
    return s; // @recurse_after
}

/* A loop that leaves its line by a jump to a later line, or falls through its end. */
__attribute__((noinline)) int find_key(int n, int key) {
    int i;
    for (i = 0; i < n; i++) if (g_data[i] == key) goto found; // @branch_line
    g_sink = -1; // @not_found
    return -1; // @not_found_return
found:
    g_sink = i; // @found
    return i; // @found_return
}

__attribute__((noinline)) int count_down(int n) {
    int s = 0;
    do { s += n; n--; } while (n > 0); // @fall_line
    return s; // @fall_after
}

/* Divides by every divisor: one of them is zero. */
__attribute__((noinline)) int divide_all(int n) {
    int s = 0;
    for (int i = 0; i < n; i++) s += 1000 / g_divisors[i]; // @divide_line
    return s; // @divide_after
}

/* Made writable by the program (see main): on its 100th pass the loop turns the five-byte nop in its own code
   into a jump to a later line, a way out of the line that no decoding of the line before that pass can see. */
extern char rewrite_patch[];
__attribute__((noinline)) int rewrite_loop(int n) {
    volatile int passes = 0;
    __asm__ goto("1: incl (%0)\n\tcmpl $100, (%0)\n\tjne 2f\n\tmovb $0xE9, rewrite_patch(%%rip)\n\tmovl $(%l[out] - rewrite_patch - 5), rewrite_patch+1(%%rip)\n2: cmpl %1, (%0)\n\trewrite_patch: .byte 0x0f, 0x1f, 0x44, 0x00, 0x00\n\tjl 1b\n" : : "r"(&passes), "r"(n) : "cc", "memory" : out); // @rewrite_line
    g_sink = -1; // @rewrite_missed
out:
    return passes; // @rewrite_after
}

static DWORD WINAPI worker(void* unused) {
    (void)unused;
    g_worker_ready = 1;
    while (!g_stop_worker) {
        g_sink += sum_to(64); // @worker_sum
        if (g_release_mark && !g_worker_marked) {
            worker_mark(1); // @worker_call
            g_worker_marked = 1;
        }
    }
    return 0;
}

int main(int argc, char** argv) {
    const char* scenario = argc > 1 ? argv[1] : "";
    int n = argc > 2 ? atoi(argv[2]) : 300;
    if (n < 1 || n > 8192) n = 8192;
    for (int i = 0; i < 8192; i++) {
        g_data[i] = i + 1;
        g_divisors[i] = (i % 7) + 1;
    }
    g_divisors[n / 2] = 0;
    if (strcmp(scenario, "spin") == 0) {
        /* The second argument is the passes of a one-line loop, uncapped. */
        long long passes = argc > 2 ? atoll(argv[2]) : 1;
        long long total = 0;
        for (long long i = 0; i < passes; i++) total += i & 3; // @spin_line
        check(total == (passes / 4) * 6 + (passes % 4) * (passes % 4 - 1) / 2); // @spin_after
    } else if (strcmp(scenario, "fall") == 0) {
        check(count_down(n) == n * (n + 1) / 2); // @fall_call
    } else if (strcmp(scenario, "branch") == 0) {
        check(find_key(n, n / 2) == n / 2 - 1); // @branch_call_found
        check(find_key(n, -5) == -1); // @branch_call_missing
    } else if (strcmp(scenario, "return") == 0) {
        int s = sum_to(n); // @return_call
        check(s == n * (n + 1) / 2); // @return_after
    } else if (strcmp(scenario, "switch") == 0) {
        g_sink = classify(n); // @switch_call
    } else if (strcmp(scenario, "pointer") == 0) {
        g_sink = through_pointer(scale, n); // @pointer_call
    } else if (strcmp(scenario, "recurse") == 0) {
        g_sink = nested(3, n); // @recurse_call
    } else if (strcmp(scenario, "divide") == 0) {
        g_sink = divide_all(n); // @divide_call
    } else if (strcmp(scenario, "rewrite") == 0) {
        DWORD was = 0;
        check(VirtualProtect(rewrite_patch, 16, PAGE_EXECUTE_READWRITE, &was));
        check(rewrite_loop(n) == (n > 100 ? 100 : n)); // @rewrite_call
    } else if (strcmp(scenario, "threads") == 0) {
        HANDLE thread = CreateThread(NULL, 0, worker, NULL, 0, NULL);
        while (!g_worker_ready) Sleep(1);
        int s = sum_to(n); // @threads_call
        check(s == n * (n + 1) / 2); // @threads_after
        while (!g_worker_marked) g_release_mark++; // @threads_wait
        g_stop_worker = 1; // @threads_stop
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return g_failures; // @exit
}
