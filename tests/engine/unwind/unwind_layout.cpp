#include "unwind_layout.h"

#include <string.h>

namespace {

enum : u8 { RAX = 0, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };
enum : u8 { PUSH = 0, ALLOC_LARGE, ALLOC_SMALL, SET_FPREG, SAVE_NONVOL, SAVE_NONVOL_FAR, EPILOG, SPARE, SAVE_XMM128,
            SAVE_XMM128_FAR, MACHFRAME };

u16 c(u8 offset, u8 op, u8 info) { return fixture_code(offset, op, info); }
u16 slot(u16 value) { return value; }

// A jump's rel32 from the instruction at `at` (5 bytes) to `to`.
std::vector<u8> jmp32(u64 at, u64 to) {
    i32 rel = static_cast<i32>(static_cast<i64>(to) - static_cast<i64>(at + 5));
    std::vector<u8> out = {0xE9};
    for (int k = 0; k < 4; k++) out.push_back(static_cast<u8>(static_cast<u32>(rel) >> (8 * k)));
    return out;
}

std::vector<u8> cat(std::vector<u8> a, const std::vector<u8>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

RUNTIME_FUNCTION entry(u32 begin, u32 end, u32 unwind) {
    RUNTIME_FUNCTION e;
    e.BeginAddress = begin;
    e.EndAddress = end;
    e.UnwindData = unwind;
    return e;
}

} // namespace

void layout_build(FixtureTarget* t) {
    // kFnPush: the epilogue "add rsp, 28h; pop rbx; pop rbp" in front of each kind of return or jump.
    fixture_add_function(t, kFnPush, 0x3100, 0x2000,
                         fixture_unwind_info(1, 0, 6, 0, 0, {c(6, ALLOC_SMALL, 4), c(2, PUSH, RBX), c(1, PUSH, RBP)}));
    fixture_put_bytes(t, kFnPush, {0x55, 0x53, 0x48, 0x83, 0xEC, 0x28});
    const std::vector<u8> add8_pops = {0x48, 0x83, 0xC4, 0x28, 0x5B, 0x5D};
    fixture_put_bytes(t, 0x3040, cat(add8_pops, {0xC3}));
    fixture_put_bytes(t, 0x3050, {0x48, 0x81, 0xC4, 0x28, 0x00, 0x00, 0x00, 0x5B, 0x5D, 0xC3});
    fixture_put_bytes(t, 0x3060, cat(add8_pops, {0xF3, 0xC3}));
    fixture_put_bytes(t, 0x3070, cat(add8_pops, {0xC2, 0x10, 0x00}));
    fixture_put_bytes(t, 0x3080, cat(add8_pops, {0xF2, 0xC3}));
    fixture_put_bytes(t, 0x3090, cat(add8_pops, {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00}));
    fixture_put_bytes(t, 0x30A0, cat(add8_pops, {0x48, 0xFF, 0xE0}));
    fixture_put_bytes(t, 0x30B0, cat(add8_pops, {0xFF, 0xE0}));   // jmp rax without REX: not an epilogue
    fixture_put_bytes(t, 0x30C0, cat(add8_pops, {0x90}));         // no return: not an epilogue
    fixture_put_bytes(t, 0x30D0, {0x48, 0x83, 0xC4, 0x28, 0x41, 0x5C, 0x5B, 0x5D, 0xC3}); // pop r12 too
    fixture_put_bytes(t, 0x30E0, cat({0x5B, 0x5D}, jmp32(t->base + 0x30E2, t->base + kLayoutOtherModule)));
    fixture_put_bytes(t, 0x30F0, jmp32(t->base + 0x30F0, t->base + kFnPrimary + 0x10));
    fixture_put_bytes(t, 0x30F8, jmp32(t->base + 0x30F8, t->base + kLayoutGap));

    // kFnFrame: at entry E, [E] = return address, [E-8] = saved RBP; RSP = E-38h, RBP = E-8 afterwards.
    fixture_add_function(t, kFnFrame, 0x3200, 0x2040,
                         fixture_unwind_info(1, 0, 10, RBP, 3,
                                             {c(10, SET_FPREG, 0), c(5, ALLOC_SMALL, 5), c(1, PUSH, RBP)}));
    fixture_put_bytes(t, kFnFrame, {0x55, 0x48, 0x83, 0xEC, 0x30, 0x48, 0x8D, 0x6C, 0x24, 0x30});
    fixture_put_bytes(t, 0x3140, {0x48, 0x8D, 0x65, 0x08, 0x5D, 0xC3});                   // lea rsp, [rbp+8]
    fixture_put_bytes(t, 0x3150, {0x48, 0x8D, 0xA5, 0x08, 0x00, 0x00, 0x00, 0x5D, 0xC3}); // lea rsp, [rbp+8] (disp32)
    fixture_put_bytes(t, 0x3160, {0x48, 0x83, 0xC4, 0x30, 0x5D, 0xC3});                   // add rsp, 30h
    fixture_put_bytes(t, 0x3170, {0x48, 0x8D, 0x63, 0x08, 0x5D, 0xC3});                   // lea rsp, [rbx+8]: not ours

    // kFnR12: at entry E, [E-8] = saved R12, RSP = E-28h, R12 = E-18h afterwards.
    fixture_add_function(t, kFnR12, 0x3280, 0x2080,
                         fixture_unwind_info(1, 0, 11, R12, 1,
                                             {c(11, SET_FPREG, 0), c(6, ALLOC_SMALL, 3), c(2, PUSH, R12)}));
    fixture_put_bytes(t, kFnR12, {0x41, 0x54, 0x48, 0x83, 0xEC, 0x20, 0x4C, 0x8D, 0x64, 0x24, 0x10});
    fixture_put_bytes(t, 0x3240, {0x49, 0x8D, 0x64, 0x24, 0x18, 0x41, 0x5C, 0xC3}); // lea rsp, [r12+18h] (SIB)

    // kFnSaves: push rbx (1); alloc 100h (3); alloc 10020h (10); rdi at +8 (15); rsi at +10008h (20);
    // xmm6 at +20h (25); xmm7 at +10010h (30).
    fixture_add_function(
        t, kFnSaves, 0x3300, 0x20C0,
        fixture_unwind_info(1, 0, 30, 0, 0,
                            {c(30, SAVE_XMM128_FAR, 7), slot(0x0010), slot(0x0001), c(25, SAVE_XMM128, 6), slot(2),
                             c(20, SAVE_NONVOL_FAR, RSI), slot(0x0008), slot(0x0001), c(15, SAVE_NONVOL, RDI), slot(1),
                             c(10, ALLOC_LARGE, 1), slot(0x0020), slot(0x0001), c(3, ALLOC_LARGE, 0), slot(0x20),
                             c(1, PUSH, RBX)}));

    fixture_add_function(t, kFnMach, 0x3340, 0x2140,
                         fixture_unwind_info(1, 0, 1, 0, 0, {c(1, PUSH, RBX), c(0, MACHFRAME, 0)}));
    fixture_add_function(t, kFnMachErr, 0x3380, 0x2180,
                         fixture_unwind_info(1, 0, 1, 0, 0, {c(1, PUSH, RBX), c(0, MACHFRAME, 1)}));

    // Hot and cold parts of one function.
    fixture_add_function(t, kFnPrimary, 0x3400, 0x21C0,
                         fixture_unwind_info(1, 0, 2, 0, 0, {c(2, PUSH, RBX), c(1, PUSH, RBP)}));
    fixture_put_bytes(t, kFnPrimary, {0x55, 0x53});
    fixture_put_bytes(t, 0x33C0, jmp32(t->base + 0x33C0, t->base + kFnCold + 0x10)); // into the cold part
    fixture_put_bytes(t, 0x33D0, jmp32(t->base + 0x33D0, t->base + kFnPrimary));     // to its own start
    fixture_put_bytes(t, 0x33E0, {0xEB, 0x0E});                                        // to 33F0h, inside
    RUNTIME_FUNCTION primary = entry(kFnPrimary, 0x3400, 0x21C0);
    fixture_add_function(t, kFnCold, 0x3440, 0x2200,
                         fixture_unwind_info(1, 4, 0, 0, 0, {c(0, ALLOC_SMALL, 3)}, &primary));
    fixture_put_bytes(t, 0x3420, jmp32(t->base + 0x3420, t->base + kFnPrimary));        // the primary's start
    fixture_put_bytes(t, 0x3430, jmp32(t->base + 0x3430, t->base + kFnPrimary + 0x10)); // inside the primary
    fixture_put_bytes(t, 0x3438, {0xEB, 0xC6});                                          // to its own start 3400h

    // Version 2. The code bytes of epilogues are nops: only the codes say where they are. A ret in the
    // body at 34A0h must not be taken for an epilogue.
    fixture_add_function(t, kFnV2, 0x3500, 0x2240,
                         fixture_unwind_info(2, 0, 7, 0, 0,
                                             {c(4, EPILOG, 1), c(0x40, EPILOG, 0), c(7, ALLOC_SMALL, 2),
                                              c(3, PUSH, R12), c(1, PUSH, RBP)}));
    fixture_put_bytes(t, 0x34A0, {0xC3});
    fixture_add_function(t, kFnV2Alloc8, 0x3540, 0x2280,
                         fixture_unwind_info(2, 0, 2, 0, 0,
                                             {c(2, EPILOG, 1), c(0, EPILOG, 0), c(2, PUSH, RBX), c(1, ALLOC_SMALL, 0)}));
    fixture_add_function(t, kFnV2Mach, 0x3580, 0x22C0,
                         fixture_unwind_info(2, 0, 1, 0, 0,
                                             {c(1, EPILOG, 1), c(0, EPILOG, 0), c(1, PUSH, RBX), c(0, MACHFRAME, 1)}));
    fixture_add_function(t, kFnV2Chain, 0x35C0, 0x2300,
                         fixture_unwind_info(2, 4, 0, 0, 0, {c(2, EPILOG, 1), c(0, EPILOG, 0)}, &primary));
    RUNTIME_FUNCTION v2_loop = entry(kFnV2Loop, 0x3600, 0x2340);
    fixture_add_function(t, kFnV2Loop, 0x3600, 0x2340,
                         fixture_unwind_info(2, 4, 0, 0, 0, {c(2, EPILOG, 1), c(0, EPILOG, 0)}, &v2_loop));
    fixture_add_function(t, kFnV2NotAtEnd, 0x3640, 0x2380,
                         fixture_unwind_info(2, 0, 1, 0, 0,
                                             {c(2, EPILOG, 0), c(0x10, EPILOG, 0), c(1, PUSH, RBX)}));

    // Damaged records.
    RUNTIME_FUNCTION loop = entry(kFnLoop, 0x3680, 0x23C0);
    fixture_add_function(t, kFnLoop, 0x3680, 0x23C0, fixture_unwind_info(1, 4, 0, 0, 0, {c(0, ALLOC_SMALL, 0)}, &loop));
    fixture_add_function(t, kFnBadOp11, 0x36C0, 0x2400,
                         fixture_unwind_info(1, 0, 2, 0, 0, {c(2, 11, 0), c(1, PUSH, RBX)}));
    fixture_add_function(t, kFnBadOp15, 0x3700, 0x2440,
                         fixture_unwind_info(1, 0, 0x30, 0, 0, {c(0x30, 15, 0), c(1, PUSH, RBX)}));
    fixture_add_function(t, kFnTruncated, 0x3740, 0x2480, fixture_unwind_info(1, 0, 4, 0, 0, {c(4, ALLOC_LARGE, 0)}));
    fixture_add_function(t, kFnInfoUnreadable, 0x3780, kFixtureImageSize + 0x100, {});
    fixture_add_function(t, kFnCodesUnreadable, 0x37C0, static_cast<u32>(kFixtureImageSize - 4), {});
    fixture_put_bytes(t, static_cast<u32>(kFixtureImageSize - 4), {0x01, 0x02, 0x02, 0x00}); // two codes, none readable

    // 40 chained records, 2500h, 2540h, ...: each ALLOC_SMALL 8 chained to the next; the last unchained.
    fixture_add_function(t, kFnLongChain, 0x3800, 0x2500, {});
    for (u32 k = 0; k < 40; k++) {
        u32 here = 0x2500 + k * 0x40;
        RUNTIME_FUNCTION next = entry(kFnLongChain, 0x3800, here + 0x40);
        fixture_put_bytes(t, here, fixture_unwind_info(1, 4, 0, 0, 0, {c(0, ALLOC_SMALL, 0)}, &next));
    }
    fixture_put_bytes(t, 0x2500 + 40 * 0x40, fixture_unwind_info(1, 0, 0, 0, 0, {}));

    // More pops than any epilogue has: the recogniser gives up after 32.
    fixture_add_function(t, kFnManyPops, 0x3900, 0x24C0, fixture_unwind_info(1, 0, 1, 0, 0, {c(1, PUSH, RBX)}));
    fixture_put_bytes(t, 0x38A0, cat(std::vector<u8>(32, 0x5B), {0xC3}));
    fixture_put_bytes(t, 0x38D0, cat(std::vector<u8>(33, 0x5B), {0xC3}));

    // Operations 6 and 7 describe nothing to undo; their slots (here SET_FPREG look-alikes) are skipped.
    fixture_add_function(t, kFnSkipped, 0x3940, 0x2100,
                         fixture_unwind_info(1, 0, 3, 0, 0,
                                             {c(3, SPARE, 0), slot(0x0300), slot(0x0300), c(2, EPILOG, 0),
                                              slot(0x0300), c(1, PUSH, RBX)}));
    fixture_finish(t);
}
