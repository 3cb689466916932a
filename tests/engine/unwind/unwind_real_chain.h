#pragma once
// A chain of nested calls through functions built with and without frame pointers, with alloca,
// large and very large locals, many saved registers and saved xmm registers. The innermost level
// captures its context and hands it to a callback while every frame of the chain is live.
#include <windows.h>

#include "foundation/types.h"

constexpr int kRealLevels = 6;

// What each level knows of its own return: the return address and the slot that holds it.
struct RealReturn {
    u64 address;
    u64 slot;
};
extern RealReturn g_real_returns[kRealLevels];

// The compiler's own view of the return address and its slot (the chain is built -fms-extensions).
extern "C" void* _AddressOfReturnAddress(void);
#define REAL_RECORD_RETURN(level)                                                                   \
    g_real_returns[level].address = reinterpret_cast<u64>(__builtin_return_address(0));            \
    g_real_returns[level].slot = reinterpret_cast<u64>(_AddressOfReturnAddress())

typedef void (*RealCapture)(CONTEXT* context, void* user);

// The levels, outermost first; each calls the next. The result keeps the calls from being tail calls.
extern "C" {
int real_level0_registers(int seed, RealCapture capture, void* user);   // no frame pointer, many pushes
int real_level1_alloca(int seed, RealCapture capture, void* user);      // frame pointer, alloca
int real_level2_large(int seed, RealCapture capture, void* user);       // 8 KB of locals
double real_level3_xmm(double seed, RealCapture capture, void* user);   // xmm registers live across the call
int real_level4_huge(int seed, RealCapture capture, void* user);        // frame pointer, 1.2 MB of locals, xmm
int real_level5_capture(int seed, RealCapture capture, void* user);     // captures the context
}
