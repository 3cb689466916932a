// Compiled without frame pointers.
#include "callstack_chain.h"

int level_nofp(int a, int b) {
    report_return("level_nofp", __builtin_return_address(0));
    // The report gives this line, where the leaf_break call returns before a * b + 1 runs.
    report_site("level_nofp", __LINE__); leaf_break(); return a * b + 1;
}
