// A loop of a thousand iterations with a call in each, for conditional breakpoints: the tests
// know every value the loop variable and the parameter take.
#include <windows.h>

#include <stdio.h>

volatile int g_iteration = -1;
volatile long long g_sum;
volatile int g_finished;

__attribute__((noinline)) static int visit(int n) { // @visit_entry
    g_sum += n; // @visit_body
    return n & 1;
}

int main(void) {
    int odd = 0;
    for (int i = 0; i < 1000; i++) {
        g_iteration = i;
        odd += visit(i); // @loop_call
    }
    g_finished = 1; // @after_loop
    char line[64];
    snprintf(line, sizeof(line), "odd %d sum %lld\n", odd, (long long)g_sum);
    OutputDebugStringA(line);
    return odd == 500 ? 0 : 1;
}
