// Compiled optimised: the parameter stays in registers and has no place in the frame.
#include "callstack_chain.h"

__attribute__((noinline)) int optimized_param(int x) {
    report_return("optimized_param", __builtin_return_address(0));
    int r = level_nofp(x, 3);
    return r * x;
}
