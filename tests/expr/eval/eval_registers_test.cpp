// Register names against a thread record whose context the test fills: every value is the
// context's own field, masked in C here.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <memory>

#include "engine/run/thread_record.h"
#include "eval_test_support.h"
#include "expr/expr_registers.h"

namespace {

// A thread whose current slot holds a context followed by the extended-state areas.
struct FakeThread {
    // Only slot 0 of this thread is filled. It is the slot that the evaluator reads for the
    // innermost frame.
    std::unique_ptr<ThreadRecord> thread{new ThreadRecord()};
    // A CONTEXT followed by 4096 bytes that hold the extended areas at the fixed distances set
    // below.
    std::vector<u8> buffer = std::vector<u8>(sizeof(CONTEXT) + 4096);
    CONTEXT* context = reinterpret_cast<CONTEXT*>(buffer.data());
    // The SSE area starts 64 bytes past the context. It holds 16 registers of 16 bytes, so xmmN
    // lies at sse + 16 * N.
    u8* sse = buffer.data() + sizeof(CONTEXT) + 64;
    // The AVX area holds the 16-byte upper halves of ymm0 to ymm15 (256 bytes). The 512-byte area
    // after it holds the 32-byte upper halves of zmm0 to zmm15.
    u8* avx = sse + 256;
    u8* upper = avx + 256;
    u8* high16 = upper + 512;
    // The two flags choose whether the AVX and AVX-512 areas exist. An absent area is null, and
    // ymm or zmm lookups then report the missing feature.
    explicit FakeThread(bool with_avx, bool with_avx512) {
        ContextSlot* slot = &thread->slots[0];
        slot->buffer = buffer.data();
        slot->buffer_length = static_cast<u32>(buffer.size());
        slot->context = context;
        slot->sse = sse;
        slot->avx = with_avx ? avx : nullptr;
        slot->avx512_upper_zmm = with_avx512 ? upper : nullptr;
        slot->avx512_zmm16_31 = with_avx512 ? high16 : nullptr;
        // Every byte of each register differs, so a wrong mask or shift gives a wrong value. For
        // example, ah of Rax is 0x77.
        context->Rax = 0x1122334455667788ull;
        context->Rbx = 0x0102030405060708ull;
        context->Rdi = 0xA0A1A2A3A4A5A6A7ull;
        context->Rbp = 0xB0B1B2B3B4B5B6B7ull;
        context->R8 = 0x8081828384858687ull;
        context->R9 = 0x9091929394959697ull;
        context->R15 = 0xF0F1F2F3F4F5F6F7ull;
        context->MxCsr = 0x1F80;
        context->Rsp = 0x7FFE1230;
        context->Rip = 0x140001000;
        // This id is what "$tid" reads back.
        thread->id = 4242;
        // The slot's pointers are copied after the slot is filled, so areas sees the same
        // addresses that the slot holds.
        areas = RegisterAreas{slot->context, slot->sse, slot->avx, slot->avx512_upper_zmm, slot->avx512_zmm16_31,
                              slot->opmask};
    }
    // What the engine hands the evaluator for this thread's slot.
    RegisterAreas areas = {};
    const RegisterAreas* registers() const { return &areas; }
    // The byte distance from the start of the buffer. The register lookups report locations in
    // this form.
    u16 offset_of(const u8* p) const { return static_cast<u16>(p - buffer.data()); }
};

// Names match in any letter case and may carry a single leading "$". A sub-register masks its part
// of the 64-bit field and gets the matching unsigned type: "ah" is bits 8 to 15, and "r8d" is the
// low 32 bits.
TEST(EvalRegisters, GeneralPurposeNamesWidthsAndCase) {
    FakeThread t(true, true);
    const CONTEXT& c = *t.context;
    struct GpCase {
        const char* name;
        u64 value;
        u32 type;
    };
    const GpCase cases[] = {
        {"rax", c.Rax, kCvUInt8},
        {"RAX", c.Rax, kCvUInt8},
        {"$rax", c.Rax, kCvUInt8},
        {"Rbx", c.Rbx, kCvUInt8},
        {"$EAX", c.Rax & 0xFFFFFFFFu, kCvUInt4},
        {"ax", c.Rax & 0xFFFF, kCvUInt2},
        {"al", c.Rax & 0xFF, kCvUInt1},
        {"ah", (c.Rax >> 8) & 0xFF, kCvUInt1},
        {"bh", (c.Rbx >> 8) & 0xFF, kCvUInt1},
        {"dil", c.Rdi & 0xFF, kCvUInt1},
        {"bpl", c.Rbp & 0xFF, kCvUInt1},
        {"ebp", c.Rbp & 0xFFFFFFFFu, kCvUInt4},
        {"r8", c.R8, kCvUInt8},
        {"r8d", c.R8 & 0xFFFFFFFFu, kCvUInt4},
        {"r8w", c.R8 & 0xFFFF, kCvUInt2},
        {"r8l", c.R8 & 0xFF, kCvUInt1},
        {"r9l", c.R9 & 0xFF, kCvUInt1},
        {"R15D", c.R15 & 0xFFFFFFFFu, kCvUInt4},
        {"mxcsr", c.MxCsr, kCvUInt4},
    };
    for (const GpCase& gc : cases) {
        u64 value = 0;
        u32 type = 0;
        ASSERT_TRUE(eval_lookup_gp_register(&c, gc.name, strlen(gc.name), &value, &type)) << gc.name;
        EXPECT_EQ(value, gc.value) << gc.name;
        EXPECT_EQ(type, gc.type) << gc.name;
    }
    // These names are rejected by the general-purpose lookup: flags and segment names, the frame
    // registers, a doubled "$", r16, the "b" byte suffix, extra characters, and an empty or bare
    // "$".
    for (const char* name : {"eflags", "cs", "rsp", "rip", "$$rax", "r16", "r8b", "raxx", "", "$"}) {
        u64 value = 0;
        u32 type = 0;
        EXPECT_FALSE(eval_lookup_gp_register(&c, name, strlen(name), &value, &type)) << name;
    }
}

// The frame lookup takes sp and ip as values rather than a context. With sp 0x123456789A, "$ESP"
// is 0x3456789A, "sp" is 0x789A and "spl" is 0x9A. Only the 64-bit form of the instruction pointer
// is accepted, not "ip" or "eip".
TEST(EvalRegisters, FrameRegisters) {
    const u64 sp = 0x000000123456789Aull, ip = 0x140002345ull;
    struct FrameCase {
        const char* name;
        u64 value;
        u32 type;
    };
    const FrameCase cases[] = {
        {"rsp", sp, kCvUInt8}, {"$ESP", sp & 0xFFFFFFFFu, kCvUInt4}, {"sp", sp & 0xFFFF, kCvUInt2},
        {"spl", sp & 0xFF, kCvUInt1}, {"RIP", ip, kCvUInt8},
    };
    for (const FrameCase& fc : cases) {
        u64 value = 0;
        u32 type = 0;
        ASSERT_TRUE(eval_lookup_frame_register(sp, ip, fc.name, strlen(fc.name), &value, &type)) << fc.name;
        EXPECT_EQ(value, fc.value) << fc.name;
        EXPECT_EQ(type, fc.type) << fc.name;
    }
    u64 value = 0;
    u32 type = 0;
    EXPECT_FALSE(eval_lookup_frame_register(sp, ip, "ip", 2, &value, &type));
    EXPECT_FALSE(eval_lookup_frame_register(sp, ip, "eip", 3, &value, &type));
}

// xmm15 lies at sse + 240. A number above 15, a leading zero, trailing characters or a missing
// number all fail.
TEST(EvalRegisters, VectorRegistersPointIntoTheAreas) {
    FakeThread t(true, true);
    EvalContext context = {};
    u16 offset = 0;
    ASSERT_TRUE(eval_lookup_xmm_register(t.registers(), "xmm15", 5, &offset));
    EXPECT_EQ(offset, t.offset_of(t.sse + 16 * 15));
    ASSERT_TRUE(eval_lookup_xmm_register(t.registers(), "$XMM0", 5, &offset));
    EXPECT_EQ(offset, t.offset_of(t.sse));
    for (const char* name : {"xmm16", "xmm7a", "xmm", "xmm01", "xmm1 "})
        EXPECT_FALSE(eval_lookup_xmm_register(t.registers(), name, strlen(name), &offset)) << name;
    u16 two[2] = {};
    // A ymm register gives two offsets: its AVX upper half first, then its SSE lower half. For
    // ymm3, both are 3 * 16 = 48 bytes into their areas.
    ASSERT_TRUE(eval_lookup_ymm_register(&context, t.registers(), "ymm3", 4, two));
    EXPECT_EQ(two[0], t.offset_of(t.avx + 48));
    EXPECT_EQ(two[1], t.offset_of(t.sse + 48));
    u16 four[4] = {};
    // A zmm register gives four 16-byte pieces from high to low. For zmm10, these are upper + 336,
    // upper + 320, avx + 160 and sse + 160.
    ASSERT_TRUE(eval_lookup_zmm_register(&context, t.registers(), "zmm10", 5, four));
    EXPECT_EQ(four[0], t.offset_of(t.upper + 32 * 10 + 16));
    EXPECT_EQ(four[1], t.offset_of(t.upper + 32 * 10));
    EXPECT_EQ(four[2], t.offset_of(t.avx + 160));
    EXPECT_EQ(four[3], t.offset_of(t.sse + 160));
    EXPECT_FALSE(context.error);
}

// With no AVX area, ymm3 fails with the feature message. ymm16 is not a register name at all, so
// it fails without setting an error.
TEST(EvalRegisters, MissingFeaturesAreReported) {
    FakeThread no_avx(false, false);
    EvalContext context = {};
    u16 two[2] = {};
    EXPECT_FALSE(eval_lookup_ymm_register(&context, no_avx.registers(), "ymm3", 4, two));
    EXPECT_STREQ(context.message, "AVX Feature Set not supported on this processor");
    // A name that is no vector register is simply not matched.
    EvalContext quiet = {};
    EXPECT_FALSE(eval_lookup_ymm_register(&quiet, no_avx.registers(), "ymm16", 5, two));
    EXPECT_FALSE(quiet.error);
    // AVX is present but AVX-512 is not, so only the zmm lookup reports a missing feature.
    FakeThread no_avx512(true, false);
    EvalContext context512 = {};
    u16 four[4] = {};
    EXPECT_FALSE(eval_lookup_zmm_register(&context512, no_avx512.registers(), "zmm0", 4, four));
    EXPECT_STREQ(context512.message, "AVX-512 Feature Set not supported on this processor");
}

// Number 335 always yields the third argument, even when a context is given, and 334 yields the
// fourth. Numbers 328 to 343 read context fields in order. A null context, or a number outside
// those cases, gives 0.
TEST(EvalRegisters, CodeViewRegisterNumbers) {
    FakeThread t(true, true);
    const CONTEXT& c = *t.context;
    EXPECT_EQ(eval_cv_register_value(335, nullptr, 0x1000, 0x2000), 0x1000u);
    EXPECT_EQ(eval_cv_register_value(334, nullptr, 0x1000, 0x2000), 0x2000u);
    EXPECT_EQ(eval_cv_register_value(335, &c, 0x1000, 0x2000), 0x1000u);
    EXPECT_EQ(eval_cv_register_value(328, &c, 0, 0), c.Rax);
    EXPECT_EQ(eval_cv_register_value(329, &c, 0, 0), c.Rbx);
    EXPECT_EQ(eval_cv_register_value(336, &c, 0, 0), c.R8);
    EXPECT_EQ(eval_cv_register_value(343, &c, 0, 0), c.R15);
    EXPECT_EQ(eval_cv_register_value(328, nullptr, 0, 0), 0u);
    EXPECT_EQ(eval_cv_register_value(17, &c, 0, 0), 0u);
    EXPECT_EQ(eval_cv_register_value(344, &c, 0, 0), 0u);
}

// Through name resolution: the innermost frame of a thread without a call stack, in the PDB's module.
TEST(EvalRegisters, ResolvedInExpressions) {
    EvalModule pdb;
    ASSERT_TRUE(pdb.open());
    FakeThread t(false, false);
    // Rip is placed at the start of the module's first section, so the innermost frame resolves
    // inside the PDB's module.
    t.context->Rip = pdb.module.base + pdb.module.sections[0].VirtualAddress;
    Evaluator ev;
    // The thread was built without AVX, so "ymm2" must fail with the AVX message.
    ev.thread = t.thread.get();
    ev.modules = &pdb.module;
    const CONTEXT& c = *t.context;
    // Register values keep their narrow types in arithmetic: "al + ah" is 0x88 + 0x77 = 0xFF as
    // u8, and "eax - 1" is 0x55667787 as u32.
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"rax", U(kCvUInt8, c.Rax)},
        {"al + ah", U(kCvUInt1, static_cast<unsigned char>((c.Rax & 0xFF) + ((c.Rax >> 8) & 0xFF)))},
        {"eax - 1", U(kCvUInt4, static_cast<unsigned int>(c.Rax) - 1u)},
        {"rsp", U(kCvUInt8, c.Rsp)},
        {"$rip", U(kCvUInt8, c.Rip)},
        {"$tid", U(kCvUInt4, 4242)},
        {"sizeof xmm2", U(kCvUInt8, 16)},
        {"ymm2", E("AVX Feature Set not supported on this processor")},
        {"xmm16", E("Identifier \"xmm16\" not found")},
        {"cs", E("Identifier \"cs\" not found")},
    };
    for (const auto& rc : cases) {
        ASSERT_TRUE(ev.eval(rc.text)) << rc.text;
        EXPECT_EQ(ev.outcome(), rc.expected) << rc.text;
    }
    // The xmm value carries its thread and offsets rather than bytes. Its last offset is xmm2's 16
    // bytes in the SSE area, 2 * 16 past the start.
    ASSERT_TRUE(ev.eval("xmm2"));
    EXPECT_EQ(ev.value.kind, kValueXmm);
    EXPECT_EQ(ev.value.simd.thread, t.thread.get());
    EXPECT_EQ(ev.value.simd.offsets[3], t.offset_of(t.sse + 32));
    EXPECT_FALSE(ev.value.not_current);
}

} // namespace
