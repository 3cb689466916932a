/* Breakpoints and stepping: every kind of line the engine steps through. The program checks its own
   results; the exit code is the number of failed checks. The markers name lines for the tests. */
#include <stdio.h>
#include <windows.h>

int bp_dll_scale(int value); /* no dllimport: the call goes through the linker's import thunk */
int leaf_sum(int a, int b);  /* no unwind data, no line information */
__asm__(".text\n.globl leaf_sum\nleaf_sum:\n  leal (%rcx,%rdx), %eax\n  ret\n");

volatile int g_counter;
volatile long long g_wide;
volatile int g_sink;
static unsigned char g_block[256 * 1024];
int g_failures;

static void check(int ok) {
    if (!ok) g_failures++;
}

__attribute__((noinline)) int add_two(int v) { // @add_two_entry
    return v + 2; // @add_two_body
}

int fact(int n) { // @fact_entry
    if (n <= 1) return 1;
    int below;
    below = fact(n - 1); // @fact_call
    return n * below; // @fact_return
}

void hot(int i) { // @hot_entry
    g_sink += i; // @hot_body
}

int main(void) {
    char text[256];
    snprintf(text, sizeof(text), "leaf_sum=%p hot=%p g_counter=%p g_wide=%p\n", (void*)leaf_sum, (void*)hot,
             (void*)&g_counter, (void*)&g_wide);
    OutputDebugStringA(text);
    int x = 0;
    x = add_two(1) + 2; // @call_expr
    check(x == 5);
    add_two(7); // @call_only
    check(fact(5) == 120); // @fact_outer
    unsigned char* p = g_block;
    unsigned long long n = sizeof(g_block);
    __asm__ volatile("rep stosb" : "+D"(p), "+c"(n) : "a"(0x5A) : "memory"); // @rep_line
    check(add_two(x) == 7); // @after_rep
    __builtin_debugtrap(); // @own_trap
    check(bp_dll_scale(4) == 12); // @dll_call
    check(GetCurrentProcessId() != 0); // @nosym_call
    check(leaf_sum(3, 4) == 7); // @leaf_call
    g_counter = x + 1; // @write_one
    g_wide = 0x1122334455667788LL; // @write_wide
    g_counter = x + 2; // @write_two
    for (int i = 0; i < 3; i++) hot(i); // @hot_loop
    check(g_sink == 3);
    check(g_counter == 7 && g_wide == 0x1122334455667788LL);
    check(g_block[0] == 0x5A && g_block[sizeof(g_block) - 1] == 0x5A);
    return g_failures; // @exit
}
