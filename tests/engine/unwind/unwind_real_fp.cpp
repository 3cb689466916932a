// Built -O2 with frame pointers (see CMakeLists.txt).
#include <malloc.h>

#include "unwind_real_chain.h"

extern "C" __attribute__((noinline)) int real_level1_alloca(int seed, RealCapture capture, void* user) {
    REAL_RECORD_RETURN(1);
    // The size depends on seed: level 0 gets 11 and passes 12, so this allocates 64 + 12 = 76
    // bytes.
    volatile char* dynamic = static_cast<volatile char*>(alloca(64 + (seed & 255)));
    dynamic[0] = static_cast<char>(seed);
    int r = real_level2_large(seed + 1, capture, user);
    return r + dynamic[0];
}

extern "C" __attribute__((noinline)) int real_level4_huge(int seed, RealCapture capture, void* user) {
    REAL_RECORD_RETURN(4);
    // Level 3 gets 6.5 and passes int(6.5) + 1 = 7, so the write below lands at huge[7]; the
    // thread's 8 MB reservation leaves room for this array.
    volatile char huge[1200 * 1024];
    huge[seed & 0xFFFF] = static_cast<char>(seed);
    volatile double source[4];
    for (int k = 0; k < 4; k++) source[k] = seed * (k + 0.75);
    double a = source[0], b = source[1], c = source[2], d = source[3];
    int r = real_level5_capture(seed + 1, capture, user);
    return r + huge[seed & 0xFFFF] + static_cast<int>(a * b + c * d + a / (d + 1.0));
}
