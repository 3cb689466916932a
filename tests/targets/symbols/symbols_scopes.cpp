// Nested blocks with locals of their own.
#include "symbols_api.h"

static int s_scope_hits;

static int leaf(int v) {
    int doubled = v * 2;
    return doubled;
}

// With depth 3: first is 4, second 8, the loop adds 8 through 15 (92) to s_scope_hits, outer
// becomes 7, then 7 + leaf(7) 14 + 4 = 25, so the first call returns 117.
int scopes_walk(int depth) {
    int outer = depth;
    if (depth > 0) {
        int first = outer + 1;
        {
            int second = first * 2;
            for (int k = 0; k < second; k++) {
                int third = k + second;
                s_scope_hits += third;
            }
        }
        outer += first;
    }
    {
        static int s_inner_static = 4;
        int again = leaf(outer);
        outer += again + s_inner_static;
    }
    return outer + s_scope_hits;
}
