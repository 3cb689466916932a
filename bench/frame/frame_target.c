/* The frame benchmark's debuggee: globals for watches and a memory window, stopped at the breakpoint in
   its loop. */
#include <stdio.h>

int g_values[256];
double g_weights[64];
const char* g_names[8] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};

int main(void) {
    int total = 0;
    for (int i = 0; i < 256; i++) {
        g_values[i] = i * 3;
        total += g_values[i];
    }
    for (int i = 0; i < 64; i++) g_weights[i] = i * 0.5;
    printf("total=%d\n", total);
    return total > 0 ? 0 : 1;
}
