/* An always-inline function with two loops, whose code the line table gives to the line that calls it:
   the optimised long line of the line-run tests and benchmark (built with -O2). */
#pragma once

static inline __attribute__((always_inline)) unsigned mix(const unsigned char* p, int n, unsigned seed) {
    unsigned h = seed ^ 2166136261u;
    for (int i = 0; i < n; i++) {
        h ^= p[i];
        h *= 16777619u;
        if (h & 0x10) h ^= h >> 7;
        else h += (unsigned)i;
    }
    for (int i = n - 1; i >= 0; i -= 3) h = (h << 5) + h + p[i];
    return h;
}
