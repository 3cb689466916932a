/* Optimised lines that run long: an always-inline function whose loops the line table gives to the
   calling line, and a one-line switch loop. Built with -O2. The first argument is the number of bytes
   to mix; the exit code counts the program's own failed checks. The markers name lines for the tests. */
#include <stdlib.h>

#include "inline_mix.h"

volatile unsigned g_hash;
volatile int g_after;
volatile int g_mode;
unsigned char g_bytes[1 << 20];

__attribute__((noinline)) unsigned shuffle(int n) {
    unsigned s = 1;
    for (int i = 0; i < n; i++) switch ((i ^ g_mode) & 7) { case 0: s += 3; break; case 1: s ^= 5u * s; break; case 2: s -= 7; break; case 3: s += (unsigned)i; break; case 4: s <<= 1; break; case 5: s >>= 1; break; case 6: s |= 9; break; default: s += 11; break; } // @opt_switch_line
    return s; // @opt_switch_after
}

int main(int argc, char** argv) {
    int n = argc > 1 ? atoi(argv[1]) : 4096;
    if (n < 1 || n > (1 << 20)) n = 1 << 20;
    for (int i = 0; i < n; i++) g_bytes[i] = (unsigned char)(i * 37 + 11);
    g_mode = argc;
    g_after = 0; // @opt_before
    g_hash = mix(g_bytes, n, (unsigned)argc); // @opt_inline_line
    g_after = 1; // @opt_after
    g_hash += shuffle(n); // @opt_switch_call
    return g_after == 1 ? 0 : 1; // @opt_exit
}
