// A program that rewrites its own code (its page made writable, written, its protection put back,
// so that only the bytes tell) is shown and stepped as it is at each stop, although the engine
// keeps read-only image pages across stops.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/disasm_interface.h"
#include "engine/interface/memory_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine_test_support.h"

namespace {

u8 g_no_run_to = 0;

std::string target(const char* file_name) { return std::string(KESTRUNE_STEPBENCH_TARGETS_DIR "/") + file_name; }

struct Listed {
    u64 address;
    std::vector<u8> bytes;
    std::string text;
};

void collect(u64 address, const u8* bytes, u32 length, const char* text, void* user) {
    static_cast<std::vector<Listed>*>(user)->push_back(Listed{address, std::vector<u8>(bytes, bytes + length), text});
}

std::vector<Listed> listing(EngineState* state, u64 start, u64 size) {
    std::vector<Listed> rows;
    EXPECT_EQ(engine_disassemble_range(state, start, start + size, collect, &rows), kResultOk);
    return rows;
}

CONTEXT* current_context(EngineState* state) {
    ThreadRecord* thread = nullptr;
    if (engine_get_current_thread(state, &thread) != kResultOk) return nullptr;
    return thread_get_context(thread)->context;
}

const std::vector<u8> kPatch = {0xB8, 0x02, 0x00, 0x00, 0x00, 0xC3}; // mov eax, 2; ret

TEST(SelfRewritingTarget, IsDisassembledAndSteppedAsItIsNow) {
    DebugRun run;
    ASSERT_EQ(run.launch(target("engine_self_rewrite.exe").c_str()), 0u);
    ASSERT_TRUE(run.is_stopped());
    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "rewritten", 0, &g_no_run_to, &location), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_GE(run.wait_stopped(), 0);
    u64 code = 0;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) {
        if (e->text.rfind("code ", 0) == 0) code = strtoull(e->text.c_str() + 5, nullptr, 16);
    }
    ASSERT_NE(code, 0u);

    // First call: the original code, read while the page is read-only.
    std::vector<Listed> before = listing(run.state, code, kPatch.size());
    ASSERT_FALSE(before.empty());
    EXPECT_NE(before[0].bytes, std::vector<u8>(kPatch.begin(), kPatch.begin() + 5));
    ASSERT_EQ(engine_remove_breakpoint(run.state, location), 0u);

    // After the rewrite: the listing and a memory read show the new bytes.
    ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "rewrite_done", 0, &g_no_run_to, &location), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_GE(run.wait_stopped(), 0);
    std::vector<Listed> after = listing(run.state, code, kPatch.size());
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].bytes, std::vector<u8>(kPatch.begin(), kPatch.begin() + 5));
    EXPECT_EQ(after[0].text.rfind("mov", 0), 0u) << after[0].text;
    EXPECT_EQ(after[1].bytes, std::vector<u8>(1, 0xC3));
    u8 bytes[6] = {};
    ASSERT_EQ(engine_read_memory(run.state, code, bytes, sizeof(bytes), nullptr), 0u);
    EXPECT_EQ(std::vector<u8>(bytes, bytes + 6), kPatch);
    ASSERT_EQ(engine_remove_breakpoint(run.state, location), 0u);

    // Back in main and into the second call, line by line: it stops on the new first instruction.
    ASSERT_EQ(engine_step_out(run.state), 0u);
    ASSERT_GE(run.wait_stopped(), 0);
    CONTEXT* context = nullptr;
    for (int step = 0; step < 4; step++) {
        ASSERT_EQ(engine_step_into_by_line(run.state), 0u);
        ASSERT_GE(run.wait_stopped(), 0);
        context = current_context(run.state);
        ASSERT_NE(context, nullptr);
        if (context->Rip == code) break;
    }
    ASSERT_EQ(context->Rip, code);
    std::vector<Listed> at_stop = listing(run.state, code, 5);
    ASSERT_EQ(at_stop.size(), 1u);
    EXPECT_EQ(at_stop[0].text.rfind("mov", 0), 0u) << at_stop[0].text;

    // One instruction: the new one ran.
    ASSERT_EQ(engine_step_into_by_instruction(run.state), 0u);
    ASSERT_GE(run.wait_stopped(), 0);
    context = current_context(run.state);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->Rip, code + 5);
    EXPECT_EQ(context->Rax & 0xFFFFFFFFu, 2u);
    EXPECT_EQ(run.run_to_exit(), 12u);
}

} // namespace
