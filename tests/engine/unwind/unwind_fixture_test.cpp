// The unwinder on a hand-made image (unwind_layout.cpp). Expectations follow from the layout's
// documented stack shapes; where the system's own unwinder implements the same rules, its answer
// for the same bytes is compared too.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "unwind_layout.h"

namespace {

enum : u8 { RAX = 0, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15, NONE = 0xFF };

constexpr i64 kMiddle = kFixtureStackSize / 2;

struct PopAt {
    u8 reg;
    i64 at; // stack offset from the middle M
};

// A frame stopped at `ip` with RSP = M + rsp (and the frame register = M + frame_value).
struct FrameCase {
    const char* name;
    u32 function;
    u32 ip;
    i64 rsp;
    u8 frame_register;
    i64 frame_value;
    std::vector<PopAt> pops; // registers restored, and from where
    i64 rip_at;              // the return address's slot
    i64 rsp_after;
    i64 establisher;
    bool system_too;         // compare with the system's unwinder
};

const std::vector<PopAt> kPushBody = {{RBX, 0x28}, {RBP, 0x30}};

const FrameCase kFrameCases[] = {
    // push rbp; push rbx; sub rsp, 28h: at M the locals, rbx at 28h, rbp at 30h, return at 38h.
    {"body", kFnPush, 0x3010, 0, NONE, 0, kPushBody, 0x38, 0x40, 0, true},
    {"prologue, nothing executed", kFnPush, 0x3000, 0, NONE, 0, {}, 0, 8, 0, true},
    {"prologue after push rbp", kFnPush, 0x3001, 0, NONE, 0, {{RBP, 0}}, 8, 0x10, 0, true},
    {"prologue after push rbx", kFnPush, 0x3002, 0, NONE, 0, {{RBX, 0}, {RBP, 8}}, 0x10, 0x18, 0, true},
    {"prologue complete", kFnPush, 0x3006, 0, NONE, 0, kPushBody, 0x38, 0x40, 0, true},
    {"epilogue add imm8", kFnPush, 0x3040, 0, NONE, 0, kPushBody, 0x38, 0x40, 0, true},
    {"epilogue at pop rbx", kFnPush, 0x3044, 0, NONE, 0, {{RBX, 0}, {RBP, 8}}, 0x10, 0x18, 0, true},
    {"epilogue at pop rbp", kFnPush, 0x3045, 0, NONE, 0, {{RBP, 0}}, 8, 0x10, 0, true},
    {"epilogue at ret", kFnPush, 0x3046, 0, NONE, 0, {}, 0, 8, 0, true},
    {"epilogue add imm32", kFnPush, 0x3050, 0, NONE, 0, kPushBody, 0x38, 0x40, 0, true},
    {"epilogue add imm32 at pop rbx", kFnPush, 0x3057, 0, NONE, 0, {{RBX, 0}, {RBP, 8}}, 0x10, 0x18, 0, true},
    {"epilogue rep ret", kFnPush, 0x3060, 0, NONE, 0, kPushBody, 0x38, 0x40, 0, true},
    {"epilogue at rep ret", kFnPush, 0x3066, 0, NONE, 0, {}, 0, 8, 0, true},
    // ret 10h releases 16 bytes above the return address, as the processor does.
    {"epilogue ret imm16", kFnPush, 0x3070, 0, NONE, 0, kPushBody, 0x38, 0x50, 0, true},
    {"epilogue at ret imm16", kFnPush, 0x3076, 0, NONE, 0, {}, 0, 0x18, 0, true},
    {"epilogue bnd ret", kFnPush, 0x3080, 0, NONE, 0, kPushBody, 0x38, 0x40, 0, true},
    // The system's unwinder knows neither the bnd prefix nor tail jumps as epilogues, takes a lea rsp
    // from any register for one but not one with a SIB byte, and does not read version-2 epilogue
    // codes: those cases are checked against the layout only.
    {"epilogue at bnd ret", kFnPush, 0x3086, 0, NONE, 0, {}, 0, 8, 0, false},
    {"epilogue jmp [rip]", kFnPush, 0x3090, 0, NONE, 0, kPushBody, 0x38, 0x40, 0, true},
    {"epilogue at jmp [rip]", kFnPush, 0x3096, 0, NONE, 0, {}, 0, 8, 0, false},
    {"epilogue rex jmp rax", kFnPush, 0x30A0, 0, NONE, 0, kPushBody, 0x38, 0x40, 0, true},
    {"epilogue at rex jmp rax", kFnPush, 0x30A6, 0, NONE, 0, {}, 0, 8, 0, false},
    // Not epilogues: the codes are undone as in the body.
    {"jmp rax without rex", kFnPush, 0x30B6, 0, NONE, 0, kPushBody, 0x38, 0x40, 0, true},
    {"pops without a return", kFnPush, 0x30C4, 0, NONE, 0, kPushBody, 0x38, 0x40, 0, true},
    // The emulation follows the bytes: pop r12 as well.
    {"epilogue with rex pop", kFnPush, 0x30D0, 0, NONE, 0, {{R12, 0x28}, {RBX, 0x30}, {RBP, 0x38}}, 0x40, 0x48, 0,
     true},
    {"epilogue at rex pop", kFnPush, 0x30D4, 0, NONE, 0, {{R12, 0}, {RBX, 8}, {RBP, 0x10}}, 0x18, 0x20, 0, true},
    {"tail call to another module, at pop", kFnPush, 0x30E0, 0, NONE, 0, {{RBX, 0}, {RBP, 8}}, 0x10, 0x18, 0, false},
    {"tail call to another module, at jmp", kFnPush, 0x30E2, 0, NONE, 0, {}, 0, 8, 0, false},
    {"tail call to another function", kFnPush, 0x30F0, 0, NONE, 0, {}, 0, 8, 0, false},
    {"tail call into no function", kFnPush, 0x30F8, 0, NONE, 0, {}, 0, 8, 0, false},

    // Frame register RBP: after the prologue RSP = M, RBP = M+30h, rbp saved at 30h, return at 38h.
    {"frame body after alloca", kFnFrame, 0x3120, -0x200, RBP, 0x30, {{RBP, 0x30}}, 0x38, 0x40, 0, true},
    {"frame prologue before SET_FPREG", kFnFrame, 0x3105, 0, NONE, 0, {{RBP, 0x30}}, 0x38, 0x40, 0, true},
    {"frame prologue after push", kFnFrame, 0x3101, 0x30, NONE, 0, {{RBP, 0x30}}, 0x38, 0x40, 0x30, true},
    {"frame prologue at entry", kFnFrame, 0x3100, 0x38, NONE, 0, {}, 0x38, 0x40, 0x38, true},
    // lea rsp, [rbp+8] puts RSP 8 bytes above the saved RBP: the emulation must follow the bytes.
    {"epilogue lea disp8", kFnFrame, 0x3140, -0x200, RBP, 0x30, {{RBP, 0x38}}, 0x40, 0x48, 0, true},
    {"epilogue lea disp32", kFnFrame, 0x3150, -0x200, RBP, 0x30, {{RBP, 0x38}}, 0x40, 0x48, 0, true},
    {"epilogue add with frame", kFnFrame, 0x3160, 0, RBP, 0x30, {{RBP, 0x30}}, 0x38, 0x40, 0, true},
    {"lea from another register", kFnFrame, 0x3170, -0x200, RBP, 0x30, {{RBP, 0x30}}, 0x38, 0x40, 0, false},

    // Frame register R12 (offset 10h): RSP = M, R12 = M+10h, r12 saved at 20h, return at 28h. Its
    // lea rsp has a SIB byte; taking the displacement for the next instruction would misread it.
    {"r12 body", kFnR12, 0x3260, -0x100, R12, 0x10, {{R12, 0x20}}, 0x28, 0x30, 0, true},
    {"epilogue lea [r12+18h] with SIB", kFnR12, 0x3240, -0x100, R12, 0x10, {{R12, 0x28}}, 0x30, 0x38, 0, false},
    {"r12 epilogue at pop", kFnR12, 0x3245, 0x20, R12, 0x10, {{R12, 0x20}}, 0x28, 0x30, 0, true},

    // Hot and cold parts: the cold part's sub rsp, 20h, then the hot part's pushes.
    {"cold part", kFnCold, 0x3410, 0, NONE, 0, {{RBX, 0x20}, {RBP, 0x28}}, 0x30, 0x38, 0, true},
    {"cold part jumps to the primary's start", kFnCold, 0x3420, 0, NONE, 0, {}, 0, 8, 0, false},
    {"cold part jumps inside the primary", kFnCold, 0x3430, 0, NONE, 0, {{RBX, 0x20}, {RBP, 0x28}}, 0x30, 0x38, 0,
     true},
    {"cold part jumps to its own start", kFnCold, 0x3438, 0, NONE, 0, {{RBX, 0x20}, {RBP, 0x28}}, 0x30, 0x38, 0,
     true},
    {"hot part", kFnPrimary, 0x33A0, 0, NONE, 0, {{RBX, 0}, {RBP, 8}}, 0x10, 0x18, 0, true},
    {"hot part jumps into the cold part", kFnPrimary, 0x33C0, 0, NONE, 0, {{RBX, 0}, {RBP, 8}}, 0x10, 0x18, 0, true},
    {"hot part jumps to its own start", kFnPrimary, 0x33D0, 0, NONE, 0, {}, 0, 8, 0, false},
    {"hot part jumps inside itself", kFnPrimary, 0x33E0, 0, NONE, 0, {{RBX, 0}, {RBP, 8}}, 0x10, 0x18, 0, true},

    // Version 2: push rbp; push r12; sub rsp, 18h; epilogues "pop r12; pop rbp; ret" at 34FCh and 34C0h.
    {"v2 body", kFnV2, 0x3490, 0, NONE, 0, {{R12, 0x18}, {RBP, 0x20}}, 0x28, 0x30, 0, true},
    {"v2 ret byte in the body", kFnV2, 0x34A0, 0, NONE, 0, {{R12, 0x18}, {RBP, 0x20}}, 0x28, 0x30, 0, false},
    {"v2 epilogue at the end", kFnV2, 0x34FC, 0, NONE, 0, {{R12, 0}, {RBP, 8}}, 0x10, 0x18, 0, false},
    {"v2 epilogue at the end, second pop", kFnV2, 0x34FE, 0, NONE, 0, {{RBP, 0}}, 8, 0x10, 0, false},
    {"v2 epilogue at the end, return", kFnV2, 0x34FF, 0, NONE, 0, {}, 0, 8, 0, false},
    {"v2 epilogue at end-40h", kFnV2, 0x34C0, 0, NONE, 0, {{R12, 0}, {RBP, 8}}, 0x10, 0x18, 0, false},
    {"v2 epilogue at end-40h, second pop", kFnV2, 0x34C2, 0, NONE, 0, {{RBP, 0}}, 8, 0x10, 0, false},
    {"v2 after the epilogue at end-40h", kFnV2, 0x34C4, 0, NONE, 0, {{R12, 0x18}, {RBP, 0x20}}, 0x28, 0x30, 0, true},
    // Pushes then ALLOC_SMALL 8: the epilogue "pop rbx; (8 bytes)"; the body undoes both.
    {"v2 alloc8 body", kFnV2Alloc8, 0x3510, 0, NONE, 0, {{RBX, 0}}, 0x10, 0x18, 0, true},
    {"v2 alloc8 epilogue start", kFnV2Alloc8, 0x353E, 0, NONE, 0, {{RBX, 0}}, 0x10, 0x18, 0, false},
    {"v2 alloc8 epilogue offset 1", kFnV2Alloc8, 0x353F, 0, NONE, 0, {}, 8, 0x10, 0, false},
    // No pushes of its own: the chained record's pushes are popped.
    {"v2 chained body", kFnV2Chain, 0x3590, 0, NONE, 0, {{RBX, 0}, {RBP, 8}}, 0x10, 0x18, 0, true},
    {"v2 chained epilogue", kFnV2Chain, 0x35BE, 0, NONE, 0, {{RBX, 0}, {RBP, 8}}, 0x10, 0x18, 0, false},
    {"v2 chained epilogue offset 1", kFnV2Chain, 0x35BF, 0, NONE, 0, {{RBP, 0}}, 8, 0x10, 0, false},
    // First EPILOG code without bit 0: no epilogue at the end, one at end-10h.
    {"v2 no epilogue at the end", kFnV2NotAtEnd, 0x363F, 0, NONE, 0, {{RBX, 0}}, 8, 0x10, 0, true},
    {"v2 epilogue at end-10h", kFnV2NotAtEnd, 0x3630, 0, NONE, 0, {{RBX, 0}}, 8, 0x10, 0, false},
    {"v2 epilogue at end-10h, return", kFnV2NotAtEnd, 0x3631, 0, NONE, 0, {}, 0, 8, 0, false},

    // 32 pops of rbx and a ret: rbx ends with the last word popped. 33 are no epilogue (the codes apply).
    {"epilogue of 32 pops", kFnManyPops, 0x38A0, 0, NONE, 0, {{RBX, 0xF8}}, 0x100, 0x108, 0, true},
    {"33 pops are no epilogue", kFnManyPops, 0x38D0, 0, NONE, 0, {{RBX, 0}}, 8, 0x10, 0, false},
    {"operations 6 and 7 skipped with their slots", kFnSkipped, 0x3910, 0, NONE, 0, {{RBX, 0}}, 8, 0x10, 0, true},
};

class UnwindFixture : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        fixture_create(&target_);
        layout_build(&target_);
        fixture_set_cache(&target_, GetParam());
    }
    void TearDown() override { fixture_destroy(&target_); }

    u64 at(i64 offset) { return target_.stack_base + static_cast<u64>(kMiddle + offset); }
    u64 word(i64 offset) { return fixture_stack_value(fixture_stack_index(&target_, at(offset))); }

    CONTEXT start_context(const FrameCase& c) {
        CONTEXT context;
        fixture_context(&target_, &context, static_cast<u64>(c.rsp));
        if (c.frame_register != NONE) *unwind_context_register(&context, c.frame_register) = at(c.frame_value);
        return context;
    }

    FixtureTarget target_;
};

TEST_P(UnwindFixture, FramesRestoreWhatTheLayoutSays) {
    for (const FrameCase& c : kFrameCases) {
        SCOPED_TRACE(c.name);
        CONTEXT start = start_context(c);
        UnwindOutcome ours = fixture_unwind(&target_, c.function, target_.base + c.ip, start);
        ASSERT_EQ(ours.result, 0u);
        EXPECT_EQ(ours.context.Rip, word(c.rip_at));
        EXPECT_EQ(ours.context.Rsp, at(c.rsp_after));
        EXPECT_EQ(ours.establisher, at(c.establisher));
        for (u8 r = 0; r < 16; r++) {
            if (r == RSP) continue;
            const PopAt* pop = nullptr;
            for (const PopAt& p : c.pops) {
                if (p.reg == r) pop = &p;
            }
            u64 value = *unwind_context_register(&ours.context, r);
            if (pop) {
                EXPECT_EQ(value, word(pop->at)) << "register " << int(r);
                EXPECT_EQ(ours.pointers.integer[r], at(pop->at)) << "register " << int(r);
            } else {
                EXPECT_EQ(value, *unwind_context_register(&start, r)) << "register " << int(r);
                EXPECT_EQ(ours.pointers.integer[r], 0u) << "register " << int(r);
            }
        }
        if (c.system_too) {
            UnwindOutcome reference = system_unwind(&target_, c.function, target_.base + c.ip, start);
            expect_same_unwind(ours, reference, "against the system's unwinder");
        }
    }
}

TEST_P(UnwindFixture, SavedRegistersAndLargeAllocations) {
    // push rbx (1); alloc 100h (3); alloc 10020h (10); rdi at +8 (15); rsi at +10008h (20);
    // xmm6 at +20h (25); xmm7 at +10010h (30). RSP = M after the prologue.
    struct Case {
        u32 offset;
        bool rdi, rsi, xmm6, xmm7;
    };
    const Case cases[] = {{0x40, true, true, true, true}, {30, true, true, true, true}, {29, true, true, true, false},
                          {16, true, false, false, false}, {12, false, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        CONTEXT start;
        fixture_context(&target_, &start, 0);
        UnwindOutcome ours = fixture_unwind(&target_, kFnSaves, target_.base + kFnSaves + c.offset, start);
        ASSERT_EQ(ours.result, 0u);
        EXPECT_EQ(ours.context.Rbx, word(0x10120));
        EXPECT_EQ(ours.context.Rip, word(0x10128));
        EXPECT_EQ(ours.context.Rsp, at(0x10130));
        EXPECT_EQ(ours.context.Rdi, c.rdi ? word(8) : start.Rdi);
        EXPECT_EQ(ours.pointers.integer[RDI], c.rdi ? at(8) : 0u);
        EXPECT_EQ(ours.context.Rsi, c.rsi ? word(0x10008) : start.Rsi);
        EXPECT_EQ(ours.pointers.integer[RSI], c.rsi ? at(0x10008) : 0u);
        EXPECT_EQ(ours.context.Xmm6.Low, c.xmm6 ? word(0x20) : start.Xmm6.Low);
        EXPECT_EQ(ours.context.Xmm6.High, c.xmm6 ? word(0x28) : start.Xmm6.High);
        EXPECT_EQ(ours.pointers.xmm[6], c.xmm6 ? at(0x20) : 0u);
        EXPECT_EQ(ours.context.Xmm7.Low, c.xmm7 ? word(0x10010) : start.Xmm7.Low);
        EXPECT_EQ(ours.context.Xmm7.High, c.xmm7 ? word(0x10018) : start.Xmm7.High);
        EXPECT_EQ(ours.pointers.xmm[7], c.xmm7 ? at(0x10010) : 0u);
        UnwindOutcome reference = system_unwind(&target_, kFnSaves, target_.base + kFnSaves + c.offset, start);
        expect_same_unwind(ours, reference, "against the system's unwinder");
    }
}

TEST_P(UnwindFixture, MachineFrames) {
    // push rbx at M; the machine frame above it: [error code], RIP, CS, EFLAGS, RSP, SS.
    struct Case {
        const char* name;
        u32 function;
        u32 ip;
        i64 rip_at;
        i64 rsp_at;
        bool system_too;
    };
    const Case cases[] = {
        {"without error code", kFnMach, 0x3310, 8, 0x20, true},
        {"with error code", kFnMachErr, 0x3350, 0x10, 0x28, true},
        {"version 2 body, with error code", kFnV2Mach, 0x3550, 0x10, 0x28, true},
        {"version 2 epilogue, with error code", kFnV2Mach, 0x357F, 0x10, 0x28, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CONTEXT start;
        fixture_context(&target_, &start, 0);
        UnwindOutcome ours = fixture_unwind(&target_, c.function, target_.base + c.ip, start);
        ASSERT_EQ(ours.result, 0u);
        EXPECT_EQ(ours.context.Rbx, word(0));
        EXPECT_EQ(ours.context.Rip, word(c.rip_at));
        EXPECT_EQ(ours.context.Rsp, word(c.rsp_at));
        if (c.system_too) {
            UnwindOutcome reference = system_unwind(&target_, c.function, target_.base + c.ip, start);
            expect_same_unwind(ours, reference, "against the system's unwinder");
        }
    }
}

TEST_P(UnwindFixture, DamagedDataGivesErrorsAndLeavesTheContext) {
    struct Case {
        const char* name;
        u32 function;
        u32 ip;
        u32 result;
    };
    const Case cases[] = {
        {"chain that loops", kFnLoop, 0x3690, kUnwindChainTooLong},
        {"chain longer than 32", kFnLongChain, 0x3810, kUnwindChainTooLong},
        {"version 2 epilogue in a chain that loops", kFnV2Loop, 0x35FE, kUnwindChainTooLong},
        {"operation 11", kFnBadOp11, 0x36D0, kUnwindBadOperation},
        {"operation 15 not yet executed", kFnBadOp15, 0x3710, kUnwindBadOperation},
        {"last code's slot missing", kFnTruncated, 0x3750, kUnwindDataUnreadable},
        {"unwind information unreadable", kFnInfoUnreadable, 0x3790, kUnwindDataUnreadable},
        {"codes unreadable", kFnCodesUnreadable, 0x37D0, kUnwindDataUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CONTEXT start;
        fixture_context(&target_, &start, 0);
        UnwindOutcome ours = fixture_unwind(&target_, c.function, target_.base + c.ip, start);
        EXPECT_EQ(ours.result, c.result);
        EXPECT_EQ(memcmp(&ours.context, &start, sizeof(start)), 0);
        UnwindContextPointers none;
        memset(&none, 0, sizeof(none));
        EXPECT_EQ(memcmp(&ours.pointers, &none, sizeof(none)), 0);
    }
    // Null inputs are refused the same way.
    CONTEXT context;
    fixture_context(&target_, &context, 0);
    void* handler = &context;
    EXPECT_EQ(unwind_virtual_unwind(target_.state, target_.base, target_.base + 0x3010, nullptr, &context, nullptr,
                                    nullptr, nullptr, &handler, &target_.reader),
              kUnwindDataUnreadable);
    EXPECT_EQ(handler, nullptr);
}

TEST_P(UnwindFixture, UnreadableStackRestoresZero) {
    CONTEXT start;
    fixture_context(&target_, &start, 0);
    start.Rsp = target_.base + kFixtureImageSize + 0x1000; // readable by nobody
    UnwindOutcome ours = fixture_unwind(&target_, kFnPush, target_.base + 0x3010, start);
    ASSERT_EQ(ours.result, 0u);
    EXPECT_EQ(ours.context.Rbx, 0u);
    EXPECT_EQ(ours.context.Rbp, 0u);
    EXPECT_EQ(ours.context.Rip, 0u);
    EXPECT_EQ(ours.context.Rsp, start.Rsp + 0x40);
    EXPECT_EQ(ours.pointers.integer[RBX], start.Rsp + 0x28);
}

INSTANTIATE_TEST_SUITE_P(Cache, UnwindFixture, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "cached" : "uncached"; });

// A call that is its function's last instruction (to a function that does not return) leaves a
// return address equal to the function's end, where the next function begins: there a lone ret,
// which read as an epilogue would take the locals' slot for the return address. As a caller's
// frame the prologue's codes are undone; at the same address as the stopped instruction the ret
// is the next function's own and the epilogue reading stands.
TEST(UnwindReturnAddress, ACallThatEndsItsFunctionIsNotReadAsTheNextFunctionsEpilogue) {
    FixtureTarget target;
    fixture_create(&target);
    // sub rsp, 28h; ...; call rel32 at 300Bh, the function's last instruction.
    fixture_add_function(&target, 0x3000, 0x3010, 0x2000,
                         fixture_unwind_info(1, 0, 4, 0, 0, {fixture_code(4, 2 /* ALLOC_SMALL */, 4)}));
    fixture_put_bytes(&target, 0x3000, {0x48, 0x83, 0xEC, 0x28});
    fixture_put_bytes(&target, 0x300B, {0xE8, 0x00, 0x00, 0x00, 0x00});
    fixture_add_function(&target, 0x3010, 0x3011, 0x2040, fixture_unwind_info(1, 0, 0, 0, 0, {}));
    fixture_put_bytes(&target, 0x3010, {0xC3});
    fixture_finish(&target);
    CONTEXT start;
    fixture_context(&target, &start, 0);
    const u64 middle = fixture_stack_index(&target, start.Rsp);
    // The table's lookup takes an address equal to a function's end, as a return address needs.
    const RUNTIME_FUNCTION* found = unwind_find_runtime_function(&target.view, target.module, target.base + 0x3010);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->BeginAddress, 0x3000u);

    target.reader.at_return_address = 1;
    UnwindOutcome caller = fixture_unwind(&target, 0x3000, target.base + 0x3010, start);
    EXPECT_EQ(caller.result, kUnwindOk);
    EXPECT_EQ(caller.context.Rsp, start.Rsp + 0x30);
    EXPECT_EQ(caller.context.Rip, fixture_stack_value(middle + 5));

    target.reader.at_return_address = 0;
    UnwindOutcome stopped = fixture_unwind(&target, 0x3000, target.base + 0x3010, start);
    EXPECT_EQ(stopped.result, kUnwindOk);
    EXPECT_EQ(stopped.context.Rsp, start.Rsp + 8);
    EXPECT_EQ(stopped.context.Rip, fixture_stack_value(middle));
    fixture_destroy(&target);
}

class UnwindLookup : public testing::Test {
protected:
    void SetUp() override {
        fixture_create(&target_);
        layout_build(&target_);
    }
    void TearDown() override { fixture_destroy(&target_); }
    FixtureTarget target_;
};

TEST_F(UnwindLookup, FindsTheFunctionOfEveryAddressInclusiveOfItsEnd) {
    for (u32 rva = 0x2F00; rva < 0x3900; rva++) {
        std::vector<u32> containing;
        for (const FixtureFunction& f : target_.functions) {
            if (f.begin <= rva && rva <= f.end) containing.push_back(f.begin);
        }
        RUNTIME_FUNCTION* found = unwind_find_runtime_function(&target_.view, target_.module, target_.base + rva);
        if (containing.empty()) {
            EXPECT_EQ(found, nullptr) << std::hex << rva;
        } else {
            ASSERT_NE(found, nullptr) << std::hex << rva;
            bool listed = false;
            for (u32 begin : containing) listed = listed || found->BeginAddress == begin;
            EXPECT_TRUE(listed) << std::hex << rva;
        }
    }
    EXPECT_EQ(unwind_find_runtime_function(&target_.view, target_.module, target_.base - 1), nullptr);
    EXPECT_EQ(unwind_find_runtime_function(&target_.view, target_.module, target_.base + 0x100003000ull), nullptr);
}

TEST_F(UnwindLookup, TableIsCopiedOnceIntoTheModule) {
    target_.read_calls = 0;
    RUNTIME_FUNCTION* first = unwind_get_pdata(&target_.view, target_.module);
    ASSERT_NE(first, nullptr);
    u32 calls = target_.read_calls;
    EXPECT_GT(calls, 0u);
    EXPECT_EQ(unwind_get_pdata(&target_.view, target_.module), first);
    EXPECT_EQ(target_.read_calls, calls);
    EXPECT_NE(reinterpret_cast<u64>(first), target_.base + kFixturePdataRva); // a copy, not the target's bytes
    EXPECT_EQ(memcmp(first, target_.image + kFixturePdataRva, target_.functions.size() * sizeof(RUNTIME_FUNCTION)), 0);
}

TEST_F(UnwindLookup, UnreadableTableFindsNothing) {
    target_.hole_start = target_.base + kFixturePdataRva;
    target_.hole_end = target_.hole_start + 0x1000;
    EXPECT_NE(unwind_get_pdata(&target_.view, target_.module), nullptr);
    EXPECT_EQ(unwind_find_runtime_function(&target_.view, target_.module, target_.base + 0x3010), nullptr);
    EXPECT_EQ(unwind_find_runtime_function(&target_.view, target_.module, target_.base), nullptr);
}

TEST_F(UnwindLookup, DirectoryOutsideTheImageOrOversizedIsBounded) {
    // A directory size far beyond the image is cut at the image's end.
    target_.module->unwind_entry_count = 0xFFFFFFFFu;
    ASSERT_NE(unwind_get_pdata(&target_.view, target_.module), nullptr);
    EXPECT_EQ(target_.module->unwind_entry_count, (kFixtureImageSize - kFixturePdataRva) / sizeof(RUNTIME_FUNCTION));
    RUNTIME_FUNCTION* found = unwind_find_runtime_function(&target_.view, target_.module, target_.base + 0x3410);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->BeginAddress, static_cast<u32>(kFnCold));

    ModuleRecord outside;
    memset(&outside, 0, sizeof(outside));
    outside.base = target_.base;
    outside.end = target_.base + kFixtureImageSize;
    outside.unwind_directory_address = target_.base + kFixtureImageSize;
    outside.unwind_entry_count = 4;
    EXPECT_EQ(unwind_get_pdata(&target_.view, &outside), nullptr);
    EXPECT_EQ(unwind_find_runtime_function(&target_.view, &outside, target_.base + 0x3010), nullptr);
}

TEST_F(UnwindLookup, UnwindInformationAndChains) {
    UnwindInfo read;
    ASSERT_TRUE(unwind_read_unwind_info(&target_.view, target_.base + 0x2200, &read)); // the cold part's
    const UnwindInfo* info = &read;
    EXPECT_TRUE(unwind_info_chained(info));
    EXPECT_EQ(info->code_count, 1);
    RUNTIME_FUNCTION chained = unwind_info_chained_entry(info);
    EXPECT_EQ(chained.BeginAddress, static_cast<u32>(kFnPrimary));
    EXPECT_EQ(chained.UnwindData, 0x21C0u);
    EXPECT_FALSE(unwind_read_unwind_info(&target_.view, target_.base + kFixtureImageSize - 4, &read));
    EXPECT_FALSE(unwind_read_unwind_info(&target_.view, target_.base + kFixtureImageSize, &read));

    struct Case {
        u32 function;
        u32 primary_unwind;
    };
    const Case cases[] = {
        {kFnCold, 0x21C0},                 // cold to hot
        {kFnPrimary, 0x21C0},              // already primary
        {kFnV2Chain, 0x21C0},
        {kFnLoop, 0x23C0},                 // a loop ends at the bound, on itself
        {kFnLongChain, 0x2500 + 32 * 0x40}, // the entry reached after 32 hops
        {kFnInfoUnreadable, kFixtureImageSize + 0x100},
    };
    for (const Case& c : cases) {
        RUNTIME_FUNCTION primary = unwind_primary_unwind_info(&target_.view, fixture_entry(&target_, c.function), target_.base);
        EXPECT_EQ(primary.UnwindData, c.primary_unwind) << std::hex << c.function;
    }
}

TEST_F(UnwindLookup, ApplyingCodesReportsTheLastEntryOfTheChain) {
    // The cold part's codes, then the hot part's: the last entry is the primary.
    CONTEXT context;
    fixture_context(&target_, &context, 0);
    u64 rsp = context.Rsp;
    RUNTIME_FUNCTION last;
    memset(&last, 0, sizeof(last));
    EXPECT_EQ(unwind_apply_codes(&target_.view, target_.base, target_.base + 0x3410, rsp, fixture_entry(&target_, kFnCold),
                                 &context, nullptr, &last),
              0u);
    EXPECT_EQ(last.BeginAddress, static_cast<u32>(kFnPrimary));
    EXPECT_EQ(last.UnwindData, 0x21C0u);
    EXPECT_EQ(context.Rsp, rsp + 0x38);
}

TEST_F(UnwindLookup, ReadsThatFailGiveZero) {
    EXPECT_EQ(unwind_read_u64(&target_.view, target_.stack_base), fixture_stack_value(0));
    EXPECT_EQ(unwind_read_u64(&target_.view, target_.stack_base + kFixtureStackSize - 4), 0u);
    UnwindCodeReader reader = {&target_.view, target_.base + 0x3040};
    EXPECT_EQ(unwind_peek_code_byte(&reader, 0), 0x48);
    EXPECT_EQ(unwind_peek_code_byte(&reader, 6), 0xC3);
    reader.address = target_.base + kFixtureImageSize;
    EXPECT_EQ(unwind_peek_code_byte(&reader, 0), 0);
}

TEST_F(UnwindLookup, SeededDamageGivesResultsNeverCrashes) {
    // Random bytes written over the function table, the unwind information and the code, a few at a
    // time and restored now and then; every unwind must end with one of the four results.
    std::vector<u8> pristine(target_.image, target_.image + kFixtureImageSize);
    const u32 original_count = target_.module->unwind_entry_count;
    std::mt19937 rng(20261212);
    u32 outcomes[4] = {0, 0, 0, 0};
    for (u32 round = 0; round < 40000; round++) {
        if (round % 64 == 0) {
            memcpy(target_.image, pristine.data(), pristine.size());
            target_.module->unwind_entries = nullptr; // copied again, damaged or not
            target_.module->unwind_entry_count = original_count;
        }
        for (u32 k = rng() % 4; k > 0; k--) target_.image[kFixturePdataRva + rng() % (0x3A00 - kFixturePdataRva)] = static_cast<u8>(rng());
        u64 address = target_.base + 0x2F00 + rng() % 0xB00;
        RUNTIME_FUNCTION* entry = unwind_find_runtime_function(&target_.view, target_.module, address);
        if (!entry) continue;
        unwind_primary_unwind_info(&target_.view, entry, target_.base);
        CONTEXT context;
        fixture_context(&target_, &context, (rng() % 0x100) * 8);
        if (rng() % 8 == 0) context.Rsp = target_.stack_base + kFixtureStackSize - 8; // reads run off the stack
        u64* regs = &context.Rax;
        regs[rng() % 16] = target_.stack_base + (rng() % kFixtureStackSize);
        UnwindContextPointers pointers;
        memset(&pointers, 0, sizeof(pointers));
        void* handler = nullptr;
        u64 establisher = 0;
        u32 result = unwind_virtual_unwind(target_.state, target_.base, address, entry, &context, nullptr, &establisher,
                                           &pointers, &handler, &target_.reader);
        switch (result) {
        case kUnwindOk: outcomes[0]++; break;
        case kUnwindDataUnreadable: outcomes[1]++; break;
        case kUnwindChainTooLong: outcomes[2]++; break;
        case kUnwindBadOperation: outcomes[3]++; break;
        default: ADD_FAILURE() << "result " << std::hex << result; break;
        }
    }
    RecordProperty("ok", static_cast<int>(outcomes[0]));
    RecordProperty("unreadable", static_cast<int>(outcomes[1]));
    RecordProperty("chain", static_cast<int>(outcomes[2]));
    RecordProperty("bad_operation", static_cast<int>(outcomes[3]));
    // The damage reached the code paths that refuse it, and most unwinds still worked.
    EXPECT_GT(outcomes[0], 1000u);
    EXPECT_GT(outcomes[1], 0u);
    EXPECT_GT(outcomes[2], 0u);
    EXPECT_GT(outcomes[3], 0u);
}

TEST(UnwindCodes, SlotsPerOperation) {
    // Slots of each operation, the code itself included; ALLOC_LARGE takes 3 with info set.
    const u32 expected[16] = {1, 2, 1, 1, 2, 3, 2, 3, 2, 3, 1, 0, 0, 0, 0, 0};
    for (u8 op = 0; op < 16; op++) EXPECT_EQ(unwind_code_slots(fixture_code(0, op, 0)), expected[op]) << int(op);
    EXPECT_EQ(unwind_code_slots(fixture_code(0, 1, 1)), 3u);
    EXPECT_EQ(unwind_code_slots(fixture_code(0, 1, 15)), 3u);
}

} // namespace
