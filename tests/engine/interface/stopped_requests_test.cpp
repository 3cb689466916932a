// Requests served while the target is stopped at the session debuggee's own breakpoint
// instruction (line 28 of kdrive_session.c; line 29 begins on the next byte, as llvm-pdbutil's
// line table of the debuggee shows).
#include <gtest/gtest.h>

#include <string.h>

#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/memory_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine_test_support.h"

constexpr u32 kNextLine = 29;

// The debuggee's source as the test was given it, written with forward slashes as a script would.
static std::string session_source_path() {
    std::string here = __FILE__; // <source>/tests/engine/interface/this file
    for (int i = 0; i < 3; i++) here = here.substr(0, here.find_last_of("\\/"));
    return "Z:" + here + "/targets/kdrive/kdrive_session.c";
}

// Launches the debuggee and runs it to its breakpoint instruction; returns that address (0 on failure).
static u64 stop_at_break(DebugRun& run) {
    std::string exe = debuggee_path("kdrive_session.exe");
    if (run.launch(exe.c_str()) != 0 || engine_continue_execution(run.state) != 0) return 0;
    int stop = run.wait_for(kEventStopped);
    if (stop < 0 || run.wait_stopped() < 0) return 0;
    if (run.events[stop].event.argument != kStopProgramBreakpoint) return 0;
    return run.events[stop].event.address;
}

// After a context change the debug thread reports the new place, with the frames rebuilt there.
static void expect_moved_to(DebugRun& run, u64 address) {
    int applied = run.wait_for(kEventStopped);
    ASSERT_GE(applied, 0);
    EXPECT_EQ(run.events[applied].event.argument, static_cast<u64>(kStopThreadStateApplied));
    EXPECT_EQ(run.events[applied].event.address, address);
    ASSERT_GE(run.wait_stopped(), 0);
    ThreadRecord* thread = nullptr;
    ASSERT_EQ(engine_get_current_thread(run.state, &thread), 0u);
    ASSERT_GE(thread->frame_count, 1u);
    EXPECT_EQ(thread->frames[0].instruction_pointer, address);
    EXPECT_EQ(thread->frames[0].line, kNextLine);
}

TEST(EngineStoppedRequests, NextStatementMovesToTheLineWithFreshFrames) {
    DebugRun run;
    u64 at = stop_at_break(run);
    ASSERT_NE(at, 0u);
    std::string path = session_source_path();
    EXPECT_EQ(engine_address_of_file_line(run.state, path.c_str(), kNextLine), at + 1);
    // A file no module knows, and a line of the file without code within reach.
    EXPECT_EQ(engine_set_next_statement_at_file_line(run.state, "Z:\\nowhere\\kdrive_session.c", kNextLine), 23u);
    EXPECT_EQ(engine_set_next_statement_at_file_line(run.state, path.c_str(), 5000), 23u);
    ASSERT_EQ(engine_set_next_statement_at_file_line(run.state, path.c_str(), kNextLine), 0u);
    expect_moved_to(run, at + 1);
    // The program goes on from line 29 as if it had passed its breakpoint: it exits with 1+4+9.
    EXPECT_EQ(run.run_to_exit(), 14u);
}

TEST(EngineStoppedRequests, InstructionPointerRequestRebuildsTheFrames) {
    DebugRun run;
    u64 at = stop_at_break(run);
    ASSERT_NE(at, 0u);
    ASSERT_EQ(engine_set_instruction_pointer(run.state, at + 1), 0u);
    expect_moved_to(run, at + 1);
    EXPECT_EQ(run.run_to_exit(), 14u);
}

TEST(EngineStoppedRequests, UnpatchedPageIsTheWholePageAroundTheAddress) {
    DebugRun run;
    u64 at = stop_at_break(run);
    ASSERT_NE(at, 0u);
    static u8 page[4096], direct[4096];
    u64 page_start = at & ~0xFFFull;
    ASSERT_EQ(engine_read_page_unpatched(run.state, at, page), 0u);
    u64 count = 0;
    ASSERT_EQ(engine_read_memory(run.state, page_start, direct, sizeof(direct), &count), 0u);
    EXPECT_EQ(memcmp(page, direct, sizeof(page)), 0);
    // The program's own breakpoint instruction is no engine breakpoint: it shows as it is.
    EXPECT_EQ(page[at - page_start], 0xCC);
    EXPECT_EQ(engine_read_page_unpatched(run.state, 0, page), 37u);
    EXPECT_EQ(engine_read_page_unpatched(run.state, at, nullptr), 1u);
}

TEST(EngineStoppedRequests, FunctionOverloadsNameTheirDeclaration) {
    DebugRun run;
    ASSERT_NE(stop_at_break(run), 0u);
    FunctionOverloadEntry entries[4] = {};
    u32 count = 99;
    // llvm-pdbutil lists square's type as "int (int)".
    ASSERT_EQ(engine_get_function_overloads(run.state, nullptr, "square", entries, 4, &count), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(entries[0].text, "int square(int)");
    EXPECT_NE(entries[0].argument_list, 0u);
    EXPECT_EQ(engine_get_function_overloads(run.state, nullptr, "square", entries, 0, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(engine_get_function_overloads(run.state, nullptr, "no_such_function", entries, 4, &count), 17u);
}

TEST(EngineStoppedRequests, BitFieldsOfTheWholeUnitAndBeyondIt) {
    DebugRun run;
    ASSERT_NE(stop_at_break(run), 0u);
    ThreadRecord* thread = nullptr;
    RegisterAreas r = {};
    ASSERT_TRUE(run.current_registers(&thread, &r));
    u64 at = r.context->Rsp - 0x100; // stack the stopped program does not use
    ASSERT_EQ(engine_write_memory(run.state, at, 0x1111111111111111ull, 8), 0u);
    // A 64-bit field fills the whole unit.
    ASSERT_EQ(engine_write_bitfield(run.state, at, 0x8877665544332211ull, 8, 64, 0), 0u);
    u64 value = 0;
    ASSERT_EQ(engine_read_memory(run.state, at, &value, 8, nullptr), 0u);
    EXPECT_EQ(value, 0x8877665544332211ull);
    // Fields that do not lie inside the bytes written are refused, and nothing changes.
    struct Case {
        u64 size;
        u32 width, offset;
    } refused[] = {{4, 1, 32}, {4, 33, 0}, {1, 4, 6}, {8, 65, 0}, {8, 0, 3}, {0, 1, 0}};
    for (const Case& c : refused) {
        EXPECT_EQ(engine_write_bitfield(run.state, at, ~0ull, c.size, c.width, c.offset), 1u)
            << c.size << " " << c.width << " " << c.offset;
    }
    ASSERT_EQ(engine_read_memory(run.state, at, &value, 8, nullptr), 0u);
    EXPECT_EQ(value, 0x8877665544332211ull);
}

TEST(EngineStoppedRequests, NoPreviousStopAtTheFirstStop) {
    DebugRun run;
    u64 at = stop_at_break(run);
    ASSERT_NE(at, 0u);
    ThreadRecord* thread = nullptr;
    RegisterAreas r = {};
    ASSERT_TRUE(run.current_registers(&thread, &r));
    u8 bytes[8] = {};
    u64 count = 0;
    ASSERT_EQ(engine_read_memory(run.state, at, bytes, sizeof(bytes), &count), 0u);
    EXPECT_EQ(engine_read_previous_memory(run.state, at, bytes, sizeof(bytes), &count), 35u);
    EXPECT_EQ(engine_get_previous_registers(run.state, thread, &r), 35u);
    u64 rip = 0;
    EXPECT_EQ(engine_read_previous_register_bytes(run.state, thread, offsetof(CONTEXT, Rip), 8, &rip), 35u);
    EXPECT_EQ(engine_read_register_bytes(run.state, thread, offsetof(CONTEXT, Rip), 8, &rip), 0u);
    EXPECT_EQ(rip, at);
}
