// Built -O2 without frame pointers (see CMakeLists.txt).
#include <string.h>

#include "unwind_real_chain.h"

// Each level's REAL_RECORD_RETURN fills its own entry, and the test reads them after the chain's
// thread ends.
RealReturn g_real_returns[kRealLevels];

extern "C" __attribute__((noinline)) int real_level0_registers(int seed, RealCapture capture, void* user) {
    REAL_RECORD_RETURN(0);
    // Values live across the call keep the callee-saved registers busy.
    volatile int source[8];
    // Going through volatile stops the compiler from folding the values; with seed 11 they are 33,
    // 44 and so on up to 110.
    for (int k = 0; k < 8; k++) source[k] = seed * (k + 3);
    int a = source[0], b = source[1], c = source[2], d = source[3];
    int e = source[4], f = source[5], g = source[6], h = source[7];
    int r = real_level1_alloca(seed + 1, capture, user);
    // a through h are used after the call, so they must survive it in callee-saved registers that
    // the prologue pushes.
    return r + a * b + c * d + e * f + g * h + (a ^ h) + (b ^ g);
}

extern "C" __attribute__((noinline)) int real_level2_large(int seed, RealCapture capture, void* user) {
    REAL_RECORD_RETURN(2);
    volatile char big[8192];
    // With seed 13 this writes big[13].
    big[seed & 4095] = static_cast<char>(seed);
    // seed * 0.5 = 6.5 is passed as a double in an xmm register.
    double x = real_level3_xmm(seed * 0.5, capture, user);
    return static_cast<int>(x) + big[seed & 4095];
}

extern "C" __attribute__((noinline)) double real_level3_xmm(double seed, RealCapture capture, void* user) {
    REAL_RECORD_RETURN(3);
    volatile double source[6];
    // Six doubles computed before the call and used after it keep callee-saved xmm registers live
    // across it.
    for (int k = 0; k < 6; k++) source[k] = seed * (k + 1.25);
    double a = source[0], b = source[1], c = source[2], d = source[3], e = source[4], f = source[5];
    int r = real_level4_huge(static_cast<int>(seed) + 1, capture, user);
    return r + a * b + c * d + e * f + a / (b + 1.0) + c / (f + 2.0);
}

extern "C" __attribute__((noinline)) int real_level5_capture(int seed, RealCapture capture, void* user) {
    REAL_RECORD_RETURN(5);
    CONTEXT context;
    memset(&context, 0, sizeof(context));
    // The captured registers belong to level 5 itself, so the callback unwinds while all six
    // levels are still on the stack.
    RtlCaptureContext(&context);
    capture(&context, user);
    return seed + 1;
}
