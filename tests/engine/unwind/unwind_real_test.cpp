// The unwinder on real code: this test program's own stack and functions, read through a memory
// view of its own memory, checked against the system's RtlVirtualUnwind and against the return
// addresses and return slots that each function of the chain recorded itself.
#include <Zydis/Zydis.h>
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <vector>

#include "engine/modules/module_lookup.h"
#include "unwind_process.h"
#include "unwind_real_chain.h"

namespace {

constexpr u32 kMaxWalk = 64;

struct CaptureResult {
    ProcessImage* image;
    CONTEXT captured;
    std::vector<WalkFrame> ours;
    std::vector<WalkFrame> system;
};

void capture_and_walk(CONTEXT* context, void* user) {
    CaptureResult* result = static_cast<CaptureResult*>(user);
    result->captured = *context;
    memview_invalidate(&result->image->view); // the stack changed since the last walk
    result->ours = walk_with_ours(result->image, *context, kMaxWalk);
    result->system = walk_with_system(*context, kMaxWalk);
}

DWORD WINAPI run_chain(void* user) {
    real_level0_registers(11, capture_and_walk, user);
    return 0;
}

class UnwindRealCode : public testing::Test {
protected:
    void SetUp() override { process_image_create(&image_); }
    void TearDown() override { process_image_destroy(&image_); }
    ProcessImage image_;
};

TEST_F(UnwindRealCode, OwnStackMatchesTheSystemAndTheRecordedReturns) {
    CaptureResult result;
    result.image = &image_;
    // The chain needs more than a megabyte of stack.
    HANDLE thread = CreateThread(nullptr, 8u << 20, run_chain, &result, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);

    // Frame k is the caller of level 5 - k: its RIP is what that level saw as its return address and its
    // RSP lies just above the slot that held it.
    ASSERT_GE(result.ours.size(), static_cast<size_t>(kRealLevels + 1));
    for (int k = 0; k < kRealLevels; k++) {
        SCOPED_TRACE(k);
        const RealReturn& known = g_real_returns[kRealLevels - 1 - k];
        EXPECT_EQ(result.ours[k].result, 0u);
        EXPECT_FALSE(result.ours[k].leaf);
        EXPECT_EQ(result.ours[k].context.Rip, known.address);
        EXPECT_EQ(result.ours[k].context.Rsp, known.slot + 8);
    }
    // The walk goes on through the thread's start into the system's modules; the system's walk must
    // give the same frames all the way.
    ASSERT_GE(result.system.size(), static_cast<size_t>(kRealLevels + 1));
    EXPECT_EQ(result.ours.size(), result.system.size());
    size_t n = result.ours.size() < result.system.size() ? result.ours.size() : result.system.size();
    for (size_t k = 0; k < n; k++) {
        std::string diff = walk_frame_difference(result.ours[k], result.system[k]);
        EXPECT_TRUE(diff.empty()) << "frame " << k << ":" << diff;
    }
}

// Operations (and ALLOC_LARGE's two forms, as 11 and 12) in a function's unwind codes, chain included.
std::set<u32> operations_of(ProcessImage* image, u64 function) {
    std::set<u32> ops;
    ModuleRecord* module = module_containing(image->state, function);
    if (!module) return ops;
    RUNTIME_FUNCTION* entry = unwind_find_runtime_function(&image->view, module, function);
    if (!entry) return ops;
    UnwindInfo read;
    const UnwindInfo* info = unwind_read_unwind_info(&image->view, module->base + entry->UnwindData, &read) ? &read
                                                                                                            : nullptr;
    for (u32 i = 0; info && i < info->code_count;) {
        u16 code = info->codes[i];
        u32 op = unwind_code_operation(code);
        if (op == kUnwindOpAllocLarge) op = unwind_code_info(code) ? 12 : 11;
        ops.insert(op);
        u32 slots = unwind_code_slots(code);
        if (!slots) break;
        i += slots;
    }
    return ops;
}

TEST_F(UnwindRealCode, ChainCoversTheOperationsItClaims) {
    struct Level {
        const char* name;
        u64 address;
        std::vector<u32> needs;
    };
    const Level levels[] = {
        {"registers", reinterpret_cast<u64>(&real_level0_registers), {kUnwindOpPushNonvol}},
        {"alloca", reinterpret_cast<u64>(&real_level1_alloca), {kUnwindOpPushNonvol, kUnwindOpSetFpreg}},
        {"large", reinterpret_cast<u64>(&real_level2_large), {11}},
        {"xmm", reinterpret_cast<u64>(&real_level3_xmm), {kUnwindOpSaveXmm128}},
        {"huge", reinterpret_cast<u64>(&real_level4_huge), {12, kUnwindOpSetFpreg, kUnwindOpSaveXmm128Far}},
    };
    for (const Level& level : levels) {
        SCOPED_TRACE(level.name);
        // Our lookup finds the entry the system finds.
        DWORD64 base = 0;
        PRUNTIME_FUNCTION reference = RtlLookupFunctionEntry(level.address, &base, nullptr);
        ASSERT_NE(reference, nullptr);
        ModuleRecord* module = module_containing(image_.state, level.address);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->base, base);
        RUNTIME_FUNCTION* entry = unwind_find_runtime_function(&image_.view, module, level.address);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->BeginAddress, reference->BeginAddress);
        EXPECT_EQ(entry->UnwindData, reference->UnwindData);
        std::set<u32> ops = operations_of(&image_, level.address);
        for (u32 op : level.needs) EXPECT_TRUE(ops.count(op)) << "operation " << op;
    }
}

// The system's unwinder does not take a tail jump for an epilogue. Where the code at ip is an
// optional stack adjustment, pops and a jump that leaves the function, the expected unwind is
// computed here instead: the instructions, decoded by Zydis, are run on the context.
enum TailJump { kNoTailJump, kTailJumpLeaves, kTailJumpStays };

u32 zydis_register_index(ZydisRegister reg) { return static_cast<u32>(reg - ZYDIS_REGISTER_RAX); }

TailJump emulate_tail_jump(ZydisDecoder* decoder, const RUNTIME_FUNCTION* entry, u64 image_base, u64 ip,
                           u64 available, WalkFrame* frame) {
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    const u8* code = reinterpret_cast<const u8*>(ip);
    u64* regs = &frame->context.Rax;
    bool first = true;
    for (u64 at = 0; at < available; at += instruction.length) {
        if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(decoder, code + at, available - at, &instruction, operands))) {
            return kNoTailJump;
        }
        bool to_rsp = instruction.operand_count_visible > 0 && operands[0].type == ZYDIS_OPERAND_TYPE_REGISTER &&
                      operands[0].reg.value == ZYDIS_REGISTER_RSP;
        if (instruction.mnemonic == ZYDIS_MNEMONIC_POP && operands[0].type == ZYDIS_OPERAND_TYPE_REGISTER &&
            operands[0].reg.value >= ZYDIS_REGISTER_RAX && operands[0].reg.value <= ZYDIS_REGISTER_R15) {
            u32 r = zydis_register_index(operands[0].reg.value);
            u64 slot = frame->context.Rsp;
            frame->context.Rsp += 8;
            regs[r] = *reinterpret_cast<const u64*>(slot);
            frame->pointers.integer[r] = slot;
            first = false;
        } else if (first && to_rsp && instruction.mnemonic == ZYDIS_MNEMONIC_ADD &&
                   operands[1].type == ZYDIS_OPERAND_TYPE_IMMEDIATE) {
            frame->context.Rsp += static_cast<u64>(operands[1].imm.value.s);
            first = false;
        } else if (first && to_rsp && instruction.mnemonic == ZYDIS_MNEMONIC_LEA &&
                   operands[1].mem.base >= ZYDIS_REGISTER_RAX && operands[1].mem.base <= ZYDIS_REGISTER_R15 &&
                   operands[1].mem.index == ZYDIS_REGISTER_NONE) {
            frame->context.Rsp = regs[zydis_register_index(operands[1].mem.base)] +
                                 static_cast<u64>(operands[1].mem.disp.value);
            first = false;
        } else if (instruction.mnemonic == ZYDIS_MNEMONIC_JMP) {
            u64 jump = ip + at;
            if (operands[0].type == ZYDIS_OPERAND_TYPE_IMMEDIATE) {
                u64 target = jump + instruction.length + static_cast<u64>(operands[0].imm.value.s);
                u64 relative = target - image_base;
                // A jump inside its own function (except to its start) is no epilogue.
                if (relative >= entry->BeginAddress && relative < entry->EndAddress && relative != entry->BeginAddress) {
                    return kTailJumpStays;
                }
            } else {
                // An indirect tail jump carries a REX prefix or goes through a RIP-relative slot.
                bool rex = (code[at] & 0xF8) == 0x48;
                bool rip_slot = operands[0].type == ZYDIS_OPERAND_TYPE_MEMORY && operands[0].mem.base == ZYDIS_REGISTER_RIP;
                if (!rex && !rip_slot) return kTailJumpStays;
            }
            frame->context.Rip = *reinterpret_cast<const u64*>(frame->context.Rsp);
            frame->context.Rsp += 8;
            return kTailJumpLeaves;
        } else {
            return kNoTailJump;
        }
    }
    return kNoTailJump;
}

TEST_F(UnwindRealCode, EveryInstructionOfEveryFunctionMatchesTheSystem) {
    // Each function of this program, stopped at each of its instruction boundaries, over a made-up
    // stack that both unwinders read: prologues partly done, bodies and epilogues alike.
    ModuleRecord* module = module_containing(image_.state, reinterpret_cast<u64>(&real_level0_registers));
    ASSERT_NE(module, nullptr);
    RUNTIME_FUNCTION* table = unwind_get_pdata(&image_.view, module);
    ASSERT_NE(table, nullptr);
    ASSERT_GT(module->unwind_entry_count, 100u);

    const u64 stack_size = 4u << 20;
    u8* stack = static_cast<u8*>(VirtualAlloc(nullptr, stack_size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(stack, nullptr);
    u64* words = reinterpret_cast<u64*>(stack);
    for (u64 k = 0; k < stack_size / 8; k++) words[k] = 0x5A5A000000000000ull + k;
    const u64 middle = reinterpret_cast<u64>(stack) + 0x80000;

    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    u64 compared = 0;
    u64 tail_jumps = 0;
    u32 failures = 0;
    for (u32 f = 0; f < module->unwind_entry_count && failures < 20; f++) {
        RUNTIME_FUNCTION* entry = &table[f];
        if (entry->BeginAddress >= entry->EndAddress) continue;
        const u8* code = reinterpret_cast<const u8*>(module->base + entry->BeginAddress);
        u64 size = entry->EndAddress - entry->BeginAddress;
        ZydisDecodedInstruction instruction;
        for (u64 at = 0; at < size && failures < 20; at += instruction.length) {
            if (!ZYAN_SUCCESS(ZydisDecoderDecodeInstruction(&decoder, nullptr, code + at, size - at, &instruction))) {
                break;
            }
            CONTEXT start;
            memset(&start, 0, sizeof(start));
            start.ContextFlags = CONTEXT_FULL;
            u64* regs = &start.Rax;
            for (u32 r = 0; r < 16; r++) regs[r] = middle + r * 0x800;
            start.Rip = reinterpret_cast<u64>(code + at);

            WalkFrame ours;
            memset(&ours, 0, sizeof(ours));
            ours.context = start;
            void* handler = nullptr;
            ours.result = unwind_virtual_unwind(image_.state, module->base, start.Rip, entry, &ours.context, nullptr,
                                                &ours.establisher, &ours.pointers, &handler, &image_.reader);
            WalkFrame system;
            memset(&system, 0, sizeof(system));
            system.context = start;
            WalkFrame emulated = system;
            emulated.establisher = ours.establisher; // not what this comparison is about
            if (emulate_tail_jump(&decoder, entry, module->base, start.Rip, size - at, &emulated) == kTailJumpLeaves) {
                std::string diff = walk_frame_difference(ours, emulated);
                if (!diff.empty()) {
                    failures++;
                    ADD_FAILURE() << "tail jump in function at +" << std::hex << entry->BeginAddress << ", offset "
                                  << at << ":" << diff;
                }
                tail_jumps++;
                continue;
            }
            KNONVOLATILE_CONTEXT_POINTERS pointers;
            memset(&pointers, 0, sizeof(pointers));
            void* handler_data = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, module->base, start.Rip, entry, &system.context, &handler_data,
                             &establisher, &pointers);
            system.establisher = establisher;
            for (u32 r = 0; r < 16; r++) {
                system.pointers.integer[r] = reinterpret_cast<u64>(pointers.IntegerContext[r]);
                system.pointers.xmm[r] = reinterpret_cast<u64>(pointers.FloatingContext[r]);
            }
            std::string diff = walk_frame_difference(ours, system);
            if (!diff.empty()) {
                failures++;
                ADD_FAILURE() << "function at +" << std::hex << entry->BeginAddress << ", offset " << at << ":"
                              << diff;
            }
            compared++;
        }
    }
    VirtualFree(stack, 0, MEM_RELEASE);
    EXPECT_GT(compared, 10000u);
    RecordProperty("compared", static_cast<int>(compared));
    RecordProperty("tail_jumps", static_cast<int>(tail_jumps));
}

} // namespace
