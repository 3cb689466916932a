// Interface requests that rest on code breakpoints.
#include <gtest/gtest.h>

#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/memory_interface.h"
#include "engine/interface/run_interface.h"
#include "engine_test_support.h"

// At the session debuggee's own breakpoint instruction, line 29 begins on the next byte with
// "mov ecx, 3" (b9 03 00 00 00, as llvm-objdump lists it).
TEST(EngineStoppedRequests, UnpatchedPageShowsTheInstructionUnderABreakpoint) {
    DebugRun run;
    std::string exe = debuggee_path("kdrive_session.exe");
    ASSERT_EQ(run.launch(exe.c_str()), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int stop = run.wait_for(kEventStopped);
    ASSERT_GE(stop, 0);
    ASSERT_GE(run.wait_stopped(), 0);
    u64 at = run.events[stop].event.address;
    u8 run_to = 0;
    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_address(run.state, at + 1, &run_to, &location), 0u);
    static u8 page[4096];
    u64 page_start = (at + 1) & ~0xFFFull;
    ASSERT_EQ(engine_read_page_unpatched(run.state, at + 1, page), 0u);
    EXPECT_EQ(page[at + 1 - page_start], 0xB9);
    // The target itself holds the breakpoint byte (read past the engine's page cache).
    u8 planted = 0;
    SIZE_T got = 0;
    ASSERT_TRUE(ReadProcessMemory(run.state->process, reinterpret_cast<void*>(at + 1), &planted, 1, &got));
    EXPECT_EQ(planted, 0xCC);
    ASSERT_EQ(engine_remove_breakpoint(run.state, location), 0u);
    EXPECT_EQ(run.run_to_exit(), 14u);
}
