#pragma once
// The hand-made image the fixture tests unwind. Every function's bytes and unwind codes are written
// out in unwind_layout.cpp with the stack layout they imply; the tests' expectations follow from it.
#include "unwind_fixture.h"

// Function start addresses (relative to the image base).
enum LayoutFunction : u32 {
    kFnPush = 0x3000,     // push rbp; push rbx; sub rsp, 28h; epilogue variants at 3040h..30F8h
    kFnFrame = 0x3100,    // push rbp; sub rsp, 30h; lea rbp, [rsp+30h] (frame register RBP, offset 30h)
    kFnR12 = 0x3200,      // push r12; sub rsp, 20h; lea r12, [rsp+10h] (frame register R12, offset 10h)
    kFnSaves = 0x3280,    // push rbx; two ALLOC_LARGE; SAVE_NONVOL(_FAR); SAVE_XMM128(_FAR)
    kFnMach = 0x3300,     // machine frame, then push rbx
    kFnMachErr = 0x3340,  // machine frame with error code, then push rbx
    kFnPrimary = 0x3380,  // push rbp; push rbx (the hot part)
    kFnCold = 0x3400,     // sub rsp, 20h, chained to kFnPrimary (the cold part)
    kFnV2 = 0x3480,       // version 2: push rbp; push r12; sub rsp, 18h; epilogues (4 bytes) at end-4 and end-40h
    kFnV2Alloc8 = 0x3500, // version 2: epilogue of 2 bytes at the end; pushes followed by ALLOC_SMALL 8
    kFnV2Mach = 0x3540,   // version 2: epilogue of 1 byte at the end; push, then machine frame with error code
    kFnV2Chain = 0x3580,  // version 2: no pushes of its own, chained to kFnPrimary
    kFnV2Loop = 0x35C0,   // version 2, chained to itself
    kFnV2NotAtEnd = 0x3600, // version 2: no epilogue at the end, one (2 bytes) at end-10h; push rbx
    kFnLoop = 0x3640,     // version 1, chained to itself
    kFnBadOp11 = 0x3680,  // operation 11
    kFnBadOp15 = 0x36C0,  // operation 15 (not yet executed at the test's address: still refused)
    kFnTruncated = 0x3700, // ALLOC_LARGE as the last code, its slot missing
    kFnInfoUnreadable = 0x3740, // UnwindData outside the image
    kFnCodesUnreadable = 0x3780, // header readable, codes run past the image's end
    kFnLongChain = 0x37C0, // chained through 40 records (each ALLOC_SMALL 8) before an unchained one
    kFnManyPops = 0x3880,  // push rbx; at 38A0h 32 pops and a ret, at 38D0h 33 pops and a ret
    kFnSkipped = 0x3900,   // version 1 with operation 7 (3 slots) and 6 (2 slots), skipped, then push rbx
};

constexpr u32 kLayoutGap = 0x3F00;           // in the image, in no function
constexpr u32 kLayoutOtherModule = 0x18000;  // in the guard after the image, in no module

// Builds the layout into a created fixture and finishes it.
void layout_build(FixtureTarget* target);
