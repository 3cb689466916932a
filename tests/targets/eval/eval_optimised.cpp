// Built with optimisation: its variables live in registers (S_DEFRANGE_REGISTER), where the
// debugger has to read them from the register rather than take the register as an address.
#include "eval_print.h"

// A file-static global whose name the other file uses too.
static volatile int g_twice = 2;

__attribute__((noinline)) int optimised_sum(int n) {
    volatile int sink = n + g_twice;
    int total = n * 3 + 1;
    long long wide = (long long)total * 1000003;
    SHOW_I("n", n);
    SHOW_I("total", total);
    SHOW_I("wide", wide);
    STOP("optimised", 9);
    return total + sink + (int)(wide & 0xFF);
}
