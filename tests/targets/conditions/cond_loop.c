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

typedef struct Triple {
    long long a, b, c;
} Triple;

// Parameters of every kind of place at the function's entry: a floating register, general registers,
// an aggregate passed by address and stack slots.
__attribute__((noinline)) static double weigh(double scale, int k, Triple t, long long a4, int fifth) {
    return scale * k + (double)(t.c + a4 + fifth);
}

// A function returning an aggregate through a hidden address: its parameters move one place on.
__attribute__((noinline)) static Triple make_triple(int k, long long base) {
    Triple t = {base, base + k, base + 2 * k};
    return t;
}

int main(void) {
    int odd = 0;
    for (int i = 0; i < 1000; i++) {
        g_iteration = i;
        odd += visit(i); // @loop_call
    }
    g_finished = 1; // @after_loop
    double weights = 0;
    for (int k = 0; k < 5; k++) {
        Triple t = make_triple(k, 10 * k);
        weights += weigh(k * 0.5, k, t, -k, k * 3);
    }
    char line[64];
    snprintf(line, sizeof(line), "odd %d sum %lld\n", odd, (long long)g_sum);
    OutputDebugStringA(line);
    // weights: the sum over k < 5 of k * k / 2 + 12k - k + 3k, 15 + 140.
    return odd == 500 && weights == 155.0 ? 0 : 1;
}
