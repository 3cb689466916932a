// A program that rewrites its own code (its page made writable, written, its protection put back,
// so that only the bytes tell) is shown and stepped as it is at each stop, although the engine
// keeps read-only image pages across stops.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/disasm_interface.h"
#include "engine/interface/memory_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/state/engine_state.h"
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

// Launches the target and runs it to a breakpoint at the function, which is removed again; false when
// any of it failed.
bool run_to_function(DebugRun& run, const char* exe, const char* function) {
    if (run.launch(target(exe).c_str()) != 0 || !run.is_stopped()) return false;
    BreakpointLocation* location = nullptr;
    if (engine_add_breakpoint_at_function(run.state, nullptr, function, 0, &g_no_run_to, &location) != 0) return false;
    if (engine_continue_execution(run.state) != 0 || run.wait_stopped() < 0) return false;
    return engine_remove_breakpoint(run.state, location) == 0;
}

// The address of the code the target said it rewrites; 0 when it said none.
u64 printed_code_address(DebugRun& run) {
    u64 code = 0;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) {
        if (e->text.rfind("code ", 0) == 0) code = strtoull(e->text.c_str() + 5, nullptr, 16);
    }
    return code;
}

// Stopped at the rewritten function's entry: it is listed as stored, one instruction runs the stored
// one, and the program ends as the stored code makes it end.
void expect_stored_code_runs(DebugRun& run, u64 code) {
    std::vector<Listed> at_stop = listing(run.state, code, 5);
    ASSERT_EQ(at_stop.size(), 1u);
    EXPECT_EQ(at_stop[0].text.rfind("mov", 0), 0u) << at_stop[0].text;
    ASSERT_EQ(engine_step_into_by_instruction(run.state), 0u);
    ASSERT_GE(run.wait_stopped(), 0);
    CONTEXT* context = current_context(run.state);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->Rip, code + 5);
    EXPECT_EQ(context->Rax & 0xFFFFFFFFu, 2u);
    EXPECT_EQ(run.run_to_exit(), 12u);
}

TEST(SelfRewritingTarget, IsDisassembledAndSteppedAsItIsNow) {
    DebugRun run;
    ASSERT_TRUE(run_to_function(run, "engine_self_rewrite.exe", "rewritten"));
    u64 code = printed_code_address(run);
    ASSERT_NE(code, 0u);

    // First call: the original code, read while the page is read-only.
    std::vector<Listed> before = listing(run.state, code, kPatch.size());
    ASSERT_FALSE(before.empty());
    EXPECT_NE(before[0].bytes, std::vector<u8>(kPatch.begin(), kPatch.begin() + 5));
    BreakpointLocation* location = nullptr;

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
    expect_stored_code_runs(run, code);
}

// The bytes of the target itself, past every copy the engine keeps.
std::vector<u8> target_bytes(EngineState* state, u64 address, u64 size) {
    std::vector<u8> bytes(size);
    SIZE_T got = 0;
    if (!ReadProcessMemory(state->process, reinterpret_cast<LPCVOID>(address), bytes.data(), size, &got) || got != size)
        bytes.clear();
    return bytes;
}

std::vector<u8> listed_bytes(const std::vector<Listed>& rows, u64 size) {
    std::vector<u8> bytes;
    for (const Listed& row : rows) bytes.insert(bytes.end(), row.bytes.begin(), row.bytes.end());
    if (bytes.size() > size) bytes.resize(size);
    return bytes;
}

// Runs the target to its first call of the function it rewrites, where the page is read-only and is
// kept from then on; then on to the function that says the page is writable now, and out of it. The
// address of the rewritten code, or 0 when any of it failed.
u64 keep_code_and_step_out_of(DebugRun& run, const char* exe, const char* writable_function) {
    if (!run_to_function(run, exe, "patched")) return 0;
    u64 code = printed_code_address(run);
    if (!code) return 0;
    EXPECT_EQ(listed_bytes(listing(run.state, code, kPatch.size()), kPatch.size()), target_bytes(run.state, code, kPatch.size()));
    BreakpointLocation* location = nullptr;
    if (engine_add_breakpoint_at_function(run.state, nullptr, writable_function, 0, &g_no_run_to, &location) != 0 ||
        engine_continue_execution(run.state) != 0 || run.wait_stopped() < 0 ||
        engine_remove_breakpoint(run.state, location) != 0 || engine_step_out(run.state) != 0 || run.wait_stopped() < 0)
        return 0;
    return code;
}

// Instruction steps of a lone thread may take the code pages as the last stop compared them; a step
// that stores into such a page (made writable earlier, while the program ran freely) must not.
TEST(SelfRewritingTarget, StoresSteppedOneByOneShowAtEachStop) {
    DebugRun run;
    u64 code = keep_code_and_step_out_of(run, "engine_step_rewrite.exe", "writable_now");
    ASSERT_NE(code, 0u);

    u32 kept_comparisons = 0, renewed_comparisons = 0;
    CONTEXT* context = current_context(run.state);
    ASSERT_NE(context, nullptr);
    for (int step = 0; step < 200 && context->Rip != code; step++) {
        u32 serial = run.state->kept_pages.stop_serial;
        ASSERT_EQ(engine_step_into_by_instruction(run.state), 0u);
        ASSERT_GE(run.wait_stopped(), 0);
        (run.state->kept_pages.stop_serial == serial ? kept_comparisons : renewed_comparisons)++;
        std::vector<u8> truth = target_bytes(run.state, code, kPatch.size());
        ASSERT_EQ(truth.size(), kPatch.size());
        ASSERT_EQ(listed_bytes(listing(run.state, code, kPatch.size()), kPatch.size()), truth) << "step " << step;
        context = current_context(run.state);
        ASSERT_NE(context, nullptr);
    }
    ASSERT_EQ(context->Rip, code);
    EXPECT_EQ(target_bytes(run.state, code, kPatch.size()), kPatch);
    // Both kinds of step happened: plain instructions kept the comparisons, the stores renewed them.
    EXPECT_GT(kept_comparisons, 0u);
    EXPECT_GE(renewed_comparisons, kPatch.size());


    expect_stored_code_runs(run, code);
}

// While the main thread is stepped one instruction at a time, another thread of the program runs
// and rewrites the code: no step may take the last stop's comparisons then.
TEST(SelfRewritingTarget, AnotherThreadsRewriteShowsAtTheNextStep) {
    DebugRun run;
    u64 code = keep_code_and_step_out_of(run, "engine_thread_rewrite.exe", "ready");
    ASSERT_NE(code, 0u);

    bool rewritten = false;
    for (int step = 0; step < 2000 && !rewritten; step++) {
        // The listing first: it compares the page at this serial, as a disassembly window would.
        std::vector<u8> truth = target_bytes(run.state, code, kPatch.size());
        ASSERT_EQ(listed_bytes(listing(run.state, code, kPatch.size()), kPatch.size()), truth) << "step " << step;
        rewritten = truth == kPatch;
        ASSERT_EQ(engine_step_into_by_instruction(run.state), 0u);
        ASSERT_GE(run.wait_stopped(), 0) << "step " << step;
    }
    EXPECT_TRUE(rewritten);
    std::vector<u8> truth = target_bytes(run.state, code, kPatch.size());
    EXPECT_EQ(listed_bytes(listing(run.state, code, kPatch.size()), kPatch.size()), truth);
    EXPECT_EQ(run.run_to_exit(), 12u);
}

// Instruction steps through library code of every kind (calls, returns, pushes, string stores,
// calls into the system): at each stop the stack and the code at the instruction pointer read as the
// target holds them, although steps that store nowhere near take the last stop's pages.
TEST(SelfRewritingTarget, InstructionStepsShowTheStackAndCodeAsTheyAre) {
    DebugRun run;
    ASSERT_TRUE(run_to_function(run, "engine_step_rewrite.exe", "main"));
    u32 kept_comparisons = 0;
    for (int step = 0; step < 600; step++) {
        u32 serial = run.state->kept_pages.stop_serial;
        ASSERT_EQ(engine_step_into_by_instruction(run.state), 0u);
        ASSERT_GE(run.wait_stopped(), 0) << "step " << step;
        if (run.state->kept_pages.stop_serial == serial) kept_comparisons++;
        ThreadRecord* thread = nullptr;
        ASSERT_EQ(engine_get_current_thread(run.state, &thread), kResultOk);
        CONTEXT* context = thread_get_context(thread)->context;
        ASSERT_NE(context, nullptr);
        u64 start = context->Rsp & ~0xFFFull;
        u64 end = start + 0x3000;
        if (thread->stack_base && thread->stack_base != ~0ull && end > thread->stack_base) end = thread->stack_base;
        std::vector<u8> shown(end - start);
        ASSERT_EQ(engine_read_memory(run.state, start, shown.data(), shown.size(), nullptr), kResultOk);
        ASSERT_EQ(shown, target_bytes(run.state, start, end - start)) << "stack at step " << step;
        u8 code[16] = {};
        ASSERT_EQ(engine_read_memory(run.state, context->Rip, code, sizeof(code), nullptr), kResultOk);
        ASSERT_EQ(std::vector<u8>(code, code + sizeof(code)), target_bytes(run.state, context->Rip, sizeof(code)))
            << "code at step " << step;
    }
    EXPECT_GT(kept_comparisons, 0u);
}

} // namespace
