// Stepping through one run of the stepping debuggee: over, into and out, by line and by
// instruction, landing where the line table and the calls say.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include "bp_test_support.h"
#include "engine/breakpoints/stepping.h"
#include "engine/disasm/disasm_decoder.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/memory_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/modules/module_lookup.h"

namespace {

u8 g_no_run_to = 0;

struct Stepper {
    DebugRun run;
    ListedLines listing = read_listed_lines("bp_steps", "bp_steps.c");
    ModuleRecord* module = nullptr;

    u64 line_start(const char* marker) {
        u64 s = 0, e = 0;
        listed_range(module, listing, marker_line("breakpoints/bp_steps.c", marker), &s, &e);
        return s;
    }
    u64 line_end(const char* marker) {
        u64 s = 0, e = 0;
        listed_range(module, listing, marker_line("breakpoints/bp_steps.c", marker), &s, &e);
        return e;
    }
    // Issues one step request and returns its stop event (kind 0 when none came).
    EngineEvent step(u32 (*request)(EngineState*), DWORD timeout_ms = kEngineWaitMs) {
        EngineEvent stop = {};
        if (request(run.state) != 0 || !next_stop(run, &stop, timeout_ms)) stop.kind = 0;
        return stop;
    }
    u64 ip() {
        u64 i = 0, s = 0;
        current_ip_sp(run, &i, &s);
        return i;
    }
    u64 sp() {
        u64 i = 0, s = 0;
        current_ip_sp(run, &i, &s);
        return s;
    }
    // Launches the stepping debuggee; false when it did not start.
    bool launch() {
        if (run.launch(bp_debuggee("bp_steps.exe").c_str()) != 0) return false;
        module = module_named(run.state, "bp_steps.exe");
        return module && !listing.lines.empty();
    }
    // Runs to the program's own breakpoint instruction, which the later lines lie beyond.
    bool past_own_trap() {
        EngineEvent stop = {};
        return engine_continue_execution(run.state) == 0 && next_stop(run, &stop) && stop.kind == kEventStopped &&
               stop.argument == kStopProgramBreakpoint;
    }
    // Runs to a breakpoint on the marked line and removes it.
    bool run_to_line(const char* marker) {
        BreakpointLocation* location = nullptr;
        if (engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(),
                                               marker_line("breakpoints/bp_steps.c", marker), &g_no_run_to,
                                               &location) != 0)
            return false;
        EngineEvent stop = {};
        bool ok = engine_continue_execution(run.state) == 0 && next_stop(run, &stop) &&
                  stop.kind == kEventBreakpointHit && stop.address == location->address;
        engine_remove_breakpoint(run.state, location);
        return ok;
    }
};

u64 parse_printed(const std::string& text, const char* name) {
    size_t at = text.find(std::string(name) + "=");
    if (at == std::string::npos) return 0;
    return strtoull(text.c_str() + at + strlen(name) + 1, nullptr, 16);
}

// Each test launches the stepping debuggee, runs to the line its behaviour starts from, steps, and
// lets the program finish: its exit code counts its own failed checks.

TEST(Stepping, ByInstructionEachStepEndsAfterExactlyOneInstruction) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    // A breakpoint stays on the line that the steps start from.
    BreakpointLocation* held = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_file_line(s.run.state, nullptr, s.listing.source_path.c_str(),
                                                 marker_line("breakpoints/bp_steps.c", "call_expr"), &g_no_run_to,
                                                 &held),
              0u);
    EngineEvent stop = {};
    ASSERT_EQ(engine_continue_execution(s.run.state), 0u);
    ASSERT_TRUE(next_stop(s.run, &stop));
    ASSERT_EQ(stop.kind, kEventBreakpointHit);
    // Over the line: each step ends after exactly one instruction, a call included.
    u64 end = s.line_end("call_expr");
    u32 steps = 0, calls = 0;
    while (s.ip() < end && steps < 16) {
        ZydisDecodedInstruction instruction;
        ASSERT_TRUE(disasm_decode_at(engine_current_view(s.run.state), s.ip(), &instruction));
        u64 expected = s.ip() + instruction.length;
        if (disasm_is_call(&instruction)) calls++;
        stop = s.step(engine_step_over_by_instruction);
        ASSERT_EQ(stop.kind, kEventStopped);
        EXPECT_EQ(stop.argument, kStopStepOver);
        EXPECT_EQ(stop.address, expected);
        EXPECT_EQ(s.ip(), expected);
        steps++;
    }
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(s.ip(), end);
    ASSERT_EQ(engine_remove_breakpoint(s.run.state, held), 0u);
    // By line from there: the next line with code.
    EXPECT_EQ(s.step(engine_step_over_by_line).address, s.line_start("call_only"));
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, OverALineStopsAtTheNextLineAfterItsCallReturned) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    ASSERT_TRUE(s.run_to_line("call_only"));
    EngineEvent stop = s.step(engine_step_over_by_line);
    EXPECT_EQ(stop.argument, kStopStepOver);
    EXPECT_EQ(stop.address, s.line_start("fact_outer"));
    EXPECT_EQ(stop.location.line, marker_line("breakpoints/bp_steps.c", "fact_outer"));
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, IntoACallStopsAtTheCalleesFirstLine) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    ASSERT_TRUE(s.run_to_line("fact_outer"));
    EngineEvent stop = s.step(engine_step_into_by_line);
    EXPECT_EQ(stop.argument, kStopStepInto);
    EXPECT_EQ(stop.address, s.line_start("fact_entry"));
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, OverARecursiveCallComesBackOnTheSameStackLevel) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    ASSERT_TRUE(s.run_to_line("fact_call"));
    u64 level = s.sp();
    EngineEvent stop = s.step(engine_step_over_by_line);
    EXPECT_EQ(stop.argument, kStopStepOver);
    EXPECT_EQ(stop.address, s.line_start("fact_return"));
    EXPECT_EQ(s.sp(), level);
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, OutStopsInsideTheCallingLineAfterTheCall) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    // In the outermost call, past its recursive call.
    ASSERT_TRUE(s.run_to_line("fact_call"));
    ASSERT_EQ(s.step(engine_step_over_by_line).address, s.line_start("fact_return"));
    EngineEvent stop = s.step(engine_step_out);
    EXPECT_EQ(stop.argument, kStopStepOut);
    EXPECT_GT(stop.address, s.line_start("fact_outer"));
    EXPECT_LT(stop.address, s.line_end("fact_outer"));
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, OverARepeatedStringLineStopsOnceAfterTheWholeInstruction) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    ASSERT_TRUE(s.run_to_line("rep_line"));
    // 256 KB single-stepped one repetition at a time would not finish in time.
    EngineEvent stop = s.step(engine_step_over_by_line, 5000);
    EXPECT_EQ(stop.kind, kEventStopped);
    EXPECT_EQ(stop.address, s.line_start("after_rep"));
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, IntoAndOutOfAFunctionTheLineCalls) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    ASSERT_TRUE(s.run_to_line("after_rep"));
    EngineEvent stop = s.step(engine_step_into_by_line);
    EXPECT_EQ(stop.address, s.line_start("add_two_entry"));
    stop = s.step(engine_step_out);
    EXPECT_EQ(stop.argument, kStopStepOut);
    EXPECT_GT(stop.address, s.line_start("after_rep"));
    EXPECT_LT(stop.address, s.line_end("after_rep"));
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, OutStopsThroughABreakpointThatHoldsTheReturnAddress) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    ASSERT_TRUE(s.run_to_line("add_two_entry")); // called from the call_expr line
    // At the function's first instruction the return address is on top of the stack.
    u64 return_address = 0, count = 0;
    ASSERT_EQ(engine_read_memory(s.run.state, s.sp(), &return_address, 8, &count), 0u);
    ASSERT_GT(return_address, s.line_start("call_expr"));
    ASSERT_LT(return_address, s.line_end("call_expr"));
    BreakpointLocation* there = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_address(s.run.state, return_address, &g_no_run_to, &there), 0u);
    // The step out plants nothing of its own there: the breakpoint stops the thread, and no step-out
    // stop follows.
    EngineEvent stop = s.step(engine_step_out);
    EXPECT_EQ(stop.kind, kEventBreakpointHit);
    EXPECT_EQ(stop.argument, reinterpret_cast<u64>(there));
    EXPECT_EQ(stop.address, return_address);
    EXPECT_EQ(s.ip(), return_address);
    ASSERT_EQ(engine_remove_breakpoint(s.run.state, there), 0u);
    // Nothing of the step is left: the program runs on to the next breakpoint, where the stop is the
    // breakpoint's.
    ASSERT_TRUE(s.run_to_line("call_only"));
    for (const CollectedEvent& e : s.run.events)
        EXPECT_FALSE(e.event.kind == kEventStopped && e.event.argument == kStopStepOut);
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, FromTheProgramsOwnBreakpointAStepEndsRightAfterIt) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    ASSERT_TRUE(s.run_to_line("after_rep"));
    EngineEvent stop = {};
    ASSERT_EQ(engine_continue_execution(s.run.state), 0u);
    ASSERT_TRUE(next_stop(s.run, &stop));
    EXPECT_EQ(stop.argument, kStopProgramBreakpoint);
    u64 trap = stop.address;
    EXPECT_EQ(trap, s.line_start("own_trap"));
    stop = s.step(engine_step_over_by_line);
    EXPECT_EQ(stop.argument, kStopStepOver);
    EXPECT_EQ(stop.address, trap + 1);
    EXPECT_EQ(s.ip(), trap + 1);
    EXPECT_EQ(trap + 1, s.line_start("dll_call"));
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, IntoACallThroughTheImportThunkStopsInTheDll) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    ASSERT_TRUE(s.past_own_trap());
    ASSERT_TRUE(s.run_to_line("dll_call"));
    ListedLines dll_lines = read_listed_lines("bp_dll", "bp_dll.c");
    ModuleRecord* dll = module_named(s.run.state, "bp_dll.dll");
    ASSERT_NE(dll, nullptr);
    u64 dll_start = 0, dll_end = 0;
    ASSERT_TRUE(listed_range(dll, dll_lines, marker_line("breakpoints/bp_dll.c", "dll_entry"), &dll_start, &dll_end));
    // The DLL function's first line, not the thunk.
    EngineEvent stop = s.step(engine_step_into_by_line);
    EXPECT_EQ(stop.argument, kStopStepInto);
    EXPECT_EQ(stop.address, dll_start);
    stop = s.step(engine_step_out);
    EXPECT_EQ(stop.argument, kStopStepOut);
    EXPECT_GT(stop.address, s.line_start("dll_call"));
    EXPECT_LT(stop.address, s.line_end("dll_call"));
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, IntoASystemFunctionWithoutSymbolsStopsAtItsFirstInstruction) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    ASSERT_TRUE(s.past_own_trap());
    ASSERT_TRUE(s.run_to_line("nosym_call"));
    // Its first instruction, past the thunks.
    EngineEvent stop = s.step(engine_step_into_by_line);
    EXPECT_EQ(stop.argument, kStopStepInto);
    EXPECT_EQ(stop.location.line, 0u);
    EXPECT_NE(module_named(s.run.state, "bp_steps.exe"), module_containing(s.run.state, stop.address));
    ZydisDecodedInstruction there;
    if (disasm_decode_at(engine_current_view(s.run.state), stop.address, &there))
        EXPECT_FALSE(disasm_is_unconditional_branch(&there));
    stop = s.step(engine_step_out);
    EXPECT_EQ(stop.argument, kStopStepOut);
    EXPECT_GT(stop.address, s.line_start("nosym_call"));
    EXPECT_LT(stop.address, s.line_end("nosym_call"));
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, IntoALeafWithoutUnwindDataAndOutByTheAddressOnTopOfTheStack) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    std::string printed;
    ASSERT_TRUE(s.past_own_trap());
    for (const CollectedEvent* e : s.run.of_kind(kEventOutputText)) printed += e->text;
    u64 leaf_sum = parse_printed(printed, "leaf_sum");
    ASSERT_NE(leaf_sum, 0u);
    ASSERT_TRUE(s.run_to_line("leaf_call"));
    EngineEvent stop = s.step(engine_step_into_by_line);
    EXPECT_EQ(stop.argument, kStopStepInto);
    EXPECT_EQ(stop.address, leaf_sum);
    u64 leaf_sp = s.sp();
    stop = s.step(engine_step_out);
    EXPECT_EQ(stop.argument, kStopStepOut);
    EXPECT_GT(stop.address, s.line_start("leaf_call"));
    EXPECT_LT(stop.address, s.line_end("leaf_call"));
    EXPECT_EQ(s.sp(), leaf_sp + 8);
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, IntoARepeatedStringLineRunsTheInstructionWhole) {
    Stepper s;
    ASSERT_TRUE(s.launch());
    ASSERT_TRUE(s.run_to_line("rep_line"));
    // 256 KB stepped one repetition at a time would not finish in time.
    EngineEvent stop = s.step(engine_step_into_by_line, 5000);
    EXPECT_EQ(stop.kind, kEventStopped);
    EXPECT_EQ(stop.argument, kStopStepInto);
    EXPECT_EQ(stop.address, s.line_start("after_rep"));
    EXPECT_EQ(s.run.run_to_exit(), 0u);
}

TEST(Stepping, StepRequestsWhileRunningDoNothing) {
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("engine_sleeper.exe").c_str()), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    for (int i = 0; i < 100 && run.is_stopped(); i++) Sleep(10);
    ASSERT_FALSE(run.is_stopped());
    EXPECT_EQ(engine_step_over_by_line(run.state), 0u);
    EXPECT_EQ(engine_step_out(run.state), 0u);
    EXPECT_EQ(engine_continue_execution(run.state), 26u);
    EXPECT_EQ(engine_step_over_by_line(nullptr), 1u);
}

} // namespace
