// Register contexts and memory views of a stopped debuggee that put known values in place.
#include <gtest/gtest.h>

#include <string.h>

#include "engine/interface/memory_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine_test_support.h"

static const u8 kXmm1[16] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                             0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
static const u8 kYmm2High[16] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
                                 0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f};

// The end of a readable committed region that free address space follows, found by asking the
// system directly (Wine reads through page protections and reservations, so only unmapped
// addresses are unreadable there).
static u64 find_end_of_readable_region(HANDLE process) {
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE;
    MEMORY_BASIC_INFORMATION info;
    u64 at = 0x10000;
    while (at < 0x7FFFFFFF0000ull && VirtualQueryEx(process, reinterpret_cast<void*>(at), &info, sizeof(info))) {
        u64 end = reinterpret_cast<u64>(info.BaseAddress) + info.RegionSize;
        MEMORY_BASIC_INFORMATION next;
        if (info.State == MEM_COMMIT && (info.Protect & readable) && !(info.Protect & PAGE_GUARD) &&
            VirtualQueryEx(process, reinterpret_cast<void*>(end), &next, sizeof(next)) && next.State == MEM_FREE) {
            u8 probe[2];
            SIZE_T got = 0;
            u8 last = 0;
            if (ReadProcessMemory(process, reinterpret_cast<void*>(end - 1), &last, 1, &got) &&
                !ReadProcessMemory(process, reinterpret_cast<void*>(end - 1), probe, 2, &got))
                return end;
        }
        if (end <= at) break;
        at = end;
    }
    return 0;
}

static int next_stop(DebugRun& run) {
    if (engine_continue_execution(run.state) != 0) return -1;
    int at = run.wait_for(kEventStopped);
    if (at < 0 || run.wait_stopped() < 0) return -1;
    return at;
}

// An 80-bit x87 value: 64-bit mantissa then 16-bit sign and exponent.
static void expect_x87(const M128A& reg, u64 mantissa, u16 exponent, const char* what) {
    u64 m = 0;
    u16 e = 0;
    memcpy(&m, &reg, 8);
    memcpy(&e, reinterpret_cast<const u8*>(&reg) + 8, 2);
    EXPECT_EQ(m, mantissa) << what;
    EXPECT_EQ(e, exponent) << what;
}

TEST(EngineRegisters, ValuesAtStopsPreviousStopAndWriteBack) {
    DebugRun run;
    std::string exe = debuggee_path("engine_registers.exe");
    ASSERT_EQ(run.launch(exe.c_str()), 0u);
    ASSERT_GE(next_stop(run), 0);
    ThreadRecord* thread = nullptr;
    RegisterAreas r = {};
    ASSERT_TRUE(run.current_registers(&thread, &r));
    const CONTEXT* c = r.context;
    struct {
        const char* name;
        u64 value;
        u64 expected;
    } general[] = {
        {"rax", c->Rax, 0x1111111111111111}, {"rcx", c->Rcx, 0x2222222222222222},
        {"rdx", c->Rdx, 0x3333333333333333}, {"rsi", c->Rsi, 0x4444444444444444},
        {"rdi", c->Rdi, 0x5555555555555555}, {"rbp", c->Rbp, 0x6666666666666666},
        {"r8", c->R8, 0x0808080808080808},   {"r9", c->R9, 0x0909090909090909},
        {"r10", c->R10, 0x0a0a0a0a0a0a0a0a}, {"r11", c->R11, 0x0b0b0b0b0b0b0b0b},
        {"r13", c->R13, 0x0d0d0d0d0d0d0d0d}, {"r14", c->R14, 0x0e0e0e0e0e0e0e0e},
        {"r15", c->R15, 0x0f0f0f0f0f0f0f0f},
    };
    for (auto& g : general) EXPECT_EQ(g.value, g.expected) << g.name;
    EXPECT_EQ(c->EFlags & 0x8D5u, 0x8D5u);
    EXPECT_EQ(c->MxCsr, 0x7F80u);
    EXPECT_EQ(memcmp(&c->Xmm1, kXmm1, 16), 0);
    expect_x87(c->FltSave.FloatRegisters[0], 0x8000000000000000ull, 0x3FFF, "st0 = 1");
    expect_x87(c->FltSave.FloatRegisters[1], 0xC90FDAA22168C235ull, 0x4000, "st1 = pi");
    // The segments the program read itself (R12 points at them).
    u16 segments[6] = {};
    ASSERT_EQ(engine_read_memory(run.state, c->R12, segments, sizeof(segments), nullptr), 0u);
    u16 seen[6] = {c->SegCs, c->SegDs, c->SegEs, c->SegFs, c->SegGs, c->SegSs};
    for (int i = 0; i < 6; i++) EXPECT_EQ(seen[i], segments[i]) << "segment " << i;
    // The upper halves of the YMM registers where the system provides them.
    int has_avx = 0;
    u64 has_avx_address = 0;
    (void)has_avx_address;
    if (r.avx) {
        EXPECT_EQ(memcmp(static_cast<const u8*>(r.avx) + 2 * 16, kYmm2High, 16), 0);
        has_avx = 1;
    }
    printf("extended state: initialize_context %s, avx area %s\n", run.state->initialize_context ? "yes" : "no",
           has_avx ? "yes" : "no");
    // Register bytes by offset agree with the record, and a range past the context is refused.
    u64 rax = 0;
    ASSERT_EQ(engine_read_register_bytes(run.state, thread, offsetof(CONTEXT, Rax), 8, &rax), 0u);
    EXPECT_EQ(rax, c->Rax);
    u8 big[64];
    EXPECT_EQ(engine_read_register_bytes(run.state, thread, 0xFFF0, sizeof(big), big), 1u);
    // Nothing of a previous stop yet.
    RegisterAreas previous = {};
    EXPECT_EQ(engine_get_previous_registers(run.state, thread, &previous), 35u);

    // Memory: across a page boundary, and from readable into unmapped memory.
    u64 pages = c->Rbx;
    u8 buffer[16];
    u64 count = 0;
    ASSERT_EQ(engine_read_memory(run.state, pages + 4090, buffer, 12, &count), 0u);
    EXPECT_EQ(count, 12u);
    for (int i = 0; i < 12; i++) EXPECT_EQ(buffer[i], static_cast<u8>((4090 + i) * 7));
    u64 edge = find_end_of_readable_region(run.state->process);
    ASSERT_NE(edge, 0u);
    count = 5;
    EXPECT_EQ(engine_read_memory(run.state, edge - 4, buffer, 8, &count), 37u);
    EXPECT_EQ(count, 5u); // left unchanged
    EXPECT_EQ(engine_read_memory(run.state, edge - 4, buffer, 4, &count), 0u); // the readable part alone
    u8 byte10 = 0;
    ASSERT_EQ(engine_read_memory(run.state, pages + 10, &byte10, 1, nullptr), 0u);
    EXPECT_EQ(byte10, 70);

    // Second stop: the program changed its memory and RAX.
    int second = next_stop(run);
    ASSERT_GE(second, 0);
    ASSERT_EQ(engine_get_current_thread(run.state, &thread), 0u);
    ASSERT_EQ(engine_get_registers(run.state, thread, &r), 0u);
    EXPECT_EQ(r.context->Rax, 0x2222u);
    ASSERT_EQ(engine_get_previous_registers(run.state, thread, &previous), 0u);
    EXPECT_EQ(previous.context->Rax, 0x1111111111111111u);
    u64 previous_rax = 0;
    ASSERT_EQ(engine_read_previous_register_bytes(run.state, thread, offsetof(CONTEXT, Rax), 8, &previous_rax), 0u);
    EXPECT_EQ(previous_rax, 0x1111111111111111u);

    ASSERT_EQ(engine_read_memory(run.state, pages + 10, &byte10, 1, nullptr), 0u);
    EXPECT_EQ(byte10, 0x5C);
    u8 old10 = 0, old_second = 0;
    ASSERT_EQ(engine_read_previous_memory(run.state, pages + 10, &old10, 1, nullptr), 0u);
    EXPECT_EQ(old10, 70);
    ASSERT_EQ(engine_read_previous_memory(run.state, pages + 4096 + 10, &old_second, 1, nullptr), 0u);
    EXPECT_EQ(old_second, static_cast<u8>((4096 + 10) * 7));
    // A page nobody read at the previous stop.
    u8 header[2];
    EXPECT_EQ(engine_read_previous_memory(run.state, run.state->module_head->base, header, 2, nullptr), 35u);

    // Writes go to the target and the cached page; a context edit is committed at the continue.
    ASSERT_EQ(engine_write_memory(run.state, pages + 20, 0x77, 1), 0u);
    u8 written = 0;
    ASSERT_EQ(engine_read_memory(run.state, pages + 20, &written, 1, nullptr), 0u);
    EXPECT_EQ(written, 0x77);
    EXPECT_EQ(engine_write_memory(run.state, edge, 1, 1), 37u);
    r.context->Rax = 0x1234;
    EXPECT_EQ(run.run_to_exit(), 0x1234u);
}

TEST(EngineRegisters, BitfieldWriteChangesOnlyItsBits) {
    DebugRun run;
    std::string exe = debuggee_path("engine_registers.exe");
    ASSERT_EQ(run.launch(exe.c_str()), 0u);
    ASSERT_GE(next_stop(run), 0);
    ThreadRecord* thread = nullptr;
    RegisterAreas r = {};
    ASSERT_TRUE(run.current_registers(&thread, &r));
    u64 at = r.context->Rbx + 32;
    u64 before = 0, after = 0;
    ASSERT_EQ(engine_read_memory(run.state, at, &before, 8, nullptr), 0u);
    ASSERT_EQ(engine_write_bitfield(run.state, at, 1, 8, 1, 63), 0u);
    ASSERT_EQ(engine_read_memory(run.state, at, &after, 8, nullptr), 0u);
    EXPECT_EQ(after, before | (1ull << 63));
    ASSERT_EQ(engine_write_bitfield(run.state, at, 0x5, 8, 3, 4), 0u);
    ASSERT_EQ(engine_read_memory(run.state, at, &after, 8, nullptr), 0u);
    EXPECT_EQ(after, ((before | (1ull << 63)) & ~0x70ull) | 0x50ull);
}
