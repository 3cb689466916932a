// Registers written at a stop: the target runs on with the new values.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include "edits_debuggee.h"
#include "engine/interface/thread_interface.h"

TEST(RegisterEdits, WrittenRegistersAreWhatTheTargetRunsOnWith) {
    DebugRun run;
    EditSites sites;
    ASSERT_TRUE(start_edits_debuggee(run, &sites));
    ASSERT_GE(continue_to_stop(run), 0);  // register_probe: eax = 5 at its breakpoint
    ThreadRecord* thread = nullptr;
    RegisterAreas areas = {};
    ASSERT_TRUE(run.current_registers(&thread, &areas));
    // Only the low 32 bits are checked, since the probe sets eax and not the whole of rax.
    EXPECT_EQ(areas.context->Rax & 0xFFFFFFFFu, 5u);
    u64 rax = 1234;
    // Register writes are addressed by byte offset into the thread's CONTEXT; here all 8 bytes of
    // Rax are replaced.
    ASSERT_EQ(engine_write_register_bytes(run.state, thread, offsetof(CONTEXT, Rax), 8, &rax), 0u);
    EXPECT_EQ(areas.context->Rax, 1234u) << "the stop's registers show the new value";
    // The write has the stop published again, as a change of thread does.
    ASSERT_GE(run.wait_for(kEventStopped), 0);
    ASSERT_GE(run.wait_stopped(), 0);

    ASSERT_GE(continue_to_stop(run), 0);  // vector_probe
    ASSERT_TRUE(run.current_registers(&thread, &areas));
    ASSERT_NE(areas.sse, nullptr);
    u8* context_start = reinterpret_cast<u8*>(areas.context);
    u32 xmm1 = 77;
    // Each xmm register is 16 bytes, so sse + 16 is xmm1; subtracting the context's start turns
    // that pointer into the offset the write takes.
    u16 xmm1_offset = static_cast<u16>(static_cast<u8*>(areas.sse) + 16 - context_start);
    ASSERT_EQ(engine_write_register_bytes(run.state, thread, xmm1_offset, 4, &xmm1), 0u);
    // The AVX area exists only on machines that save it, so the ymm1 write and its check are made
    // only then.
    bool has_avx = areas.avx != nullptr;
    if (has_avx) {
        u32 upper = 88;  // the low dword of ymm1's upper half
        // The avx area holds the upper halves, 16 bytes per register, so + 16 is ymm1's upper
        // half.
        u16 ymm1_offset = static_cast<u16>(static_cast<u8*>(areas.avx) + 16 - context_start);
        ASSERT_EQ(engine_write_register_bytes(run.state, thread, ymm1_offset, 4, &upper), 0u);
    }
    // ~0u means the target never exited, so no result line can be read.
    ASSERT_NE(run.run_to_exit(), ~0u);
    std::string result = edits_result_line(run);
    EXPECT_NE(result.find("rax=1234"), std::string::npos) << result;
    EXPECT_NE(result.find("xmm1=77"), std::string::npos) << result;
    if (has_avx) EXPECT_NE(result.find("ymm1=88"), std::string::npos) << result;
}

TEST(RegisterEdits, RefusedOutsideTheContext) {
    DebugRun run;
    EditSites sites;
    ASSERT_TRUE(start_edits_debuggee(run, &sites));
    ThreadRecord* thread = nullptr;
    RegisterAreas areas = {};
    ASSERT_TRUE(run.current_registers(&thread, &areas));
    u8 bytes[65] = {};
    // Each of these three is refused with result 1: a 65-byte write, a range from 0xFFF0 that runs
    // past the context, and a null thread.
    EXPECT_EQ(engine_write_register_bytes(run.state, thread, 0, 65, bytes), 1u);
    EXPECT_EQ(engine_write_register_bytes(run.state, thread, 0xFFF0, 32, bytes), 1u);
    EXPECT_EQ(engine_write_register_bytes(run.state, nullptr, 0, 8, bytes), 1u);
}
