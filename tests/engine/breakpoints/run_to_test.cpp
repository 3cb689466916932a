// Run to a location: the one-shot breakpoint stops with reason 5, is dropped by any other stop
// (break-in, the program's own breakpoint instruction), and leaves no pending location behind when
// the place is not loaded yet. A run to a function by name (the start's stop at `main`) reads the
// one compiland that holds it, not the module's whole tables, which are built beside the run.
#include <gtest/gtest.h>

#include <fstream>

#include "bp_test_support.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "symbols/codeview.h"
#include "symbols/line_queries.h"
#include "symbols/module_record.h"

namespace {

u8 byte_at(EngineState* state, u64 address) {
    u8 byte = 0;
    SIZE_T got = 0;
    ReadProcessMemory(state->process, reinterpret_cast<void*>(address), &byte, 1, &got);
    return byte;
}

u32 count_run_to_stops(const DebugRun& run) {
    u32 n = 0;
    for (const CollectedEvent* e : run.of_kind(kEventStopped)) n += e->event.argument == kStopRunToReached;
    return n;
}

TEST(RunTo, StopsThereAndAnyOtherStopDropsIt) {
    ListedLines listing = read_listed_lines("bp_steps", "bp_steps.c");
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_steps.exe").c_str()), 0u);
    ModuleRecord* module = module_named(run.state, "bp_steps.exe");
    u64 call_expr = 0, write_one = 0, end = 0;
    ASSERT_TRUE(listed_range(module, listing, marker_line("breakpoints/bp_steps.c", "call_expr"), &call_expr, &end));
    ASSERT_TRUE(listed_range(module, listing, marker_line("breakpoints/bp_steps.c", "write_one"), &write_one, &end));
    u8 original = byte_at(run.state, call_expr);

    u8 run_to = 1;
    BreakpointLocation* none = reinterpret_cast<BreakpointLocation*>(1);
    ASSERT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(),
                                                 marker_line("breakpoints/bp_steps.c", "call_expr"), &run_to, &none),
              0u);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(run.state->breakpoints, nullptr); // no location of the user's
    EXPECT_EQ(byte_at(run.state, call_expr), kBreakpointByte);
    EngineEvent stop = {};
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_TRUE(next_stop(run, &stop));
    EXPECT_EQ(stop.kind, kEventStopped);
    EXPECT_EQ(stop.argument, kStopRunToReached);
    EXPECT_EQ(stop.address, call_expr);
    u64 ip = 0, sp = 0;
    ASSERT_TRUE(current_ip_sp(run, &ip, &sp));
    EXPECT_EQ(ip, call_expr);
    EXPECT_EQ(byte_at(run.state, call_expr), original);

    // The program's own breakpoint instruction comes before the second target: that stop ends the run-to.
    ASSERT_EQ(engine_add_breakpoint_at_address(run.state, write_one, &run_to, &none), 0u);
    EXPECT_EQ(byte_at(run.state, write_one), kBreakpointByte);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_TRUE(next_stop(run, &stop));
    EXPECT_EQ(stop.argument, kStopProgramBreakpoint);
    EXPECT_NE(byte_at(run.state, write_one), kBreakpointByte);
    EXPECT_EQ(run.run_to_exit(), 0u);
    EXPECT_EQ(count_run_to_stops(run), 1u);
}

TEST(RunTo, ABreakInDropsIt) {
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("engine_sleeper.exe").c_str(), "1500"), 0u);
    std::string source = std::string(KESTRUNE_BP_SOURCE_DIR) + "/engine/engine_sleeper.c";
    std::ifstream in(source);
    std::string text;
    u32 line = 0;
    for (u32 n = 1; std::getline(in, text); n++) {
        if (text.find("return 42;") != std::string::npos) line = n;
    }
    ASSERT_NE(line, 0u);
    u8 run_to = 1;
    BreakpointLocation* none = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, source.c_str(), line, &run_to, &none), 0u);
    u64 target = run.state->one_shot_address;
    ASSERT_NE(target, 0u);
    EXPECT_EQ(byte_at(run.state, target), kBreakpointByte);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    Sleep(200);
    ASSERT_EQ(engine_break_execution(run.state), 0u);
    EngineEvent stop = {};
    ASSERT_TRUE(next_stop(run, &stop));
    EXPECT_EQ(stop.argument, kStopBreakIn);
    EXPECT_NE(byte_at(run.state, target), kBreakpointByte);
    EXPECT_EQ(run.run_to_exit(), 42u);
    EXPECT_EQ(count_run_to_stops(run), 0u);
}

TEST(RunTo, AFunctionByNameIsFoundWithoutTheModulesWholeTables) {
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_steps.exe").c_str()), 0u);
    ModuleRecord* module = module_named(run.state, "bp_steps.exe");
    ASSERT_NE(module, nullptr);
    u8 run_to = 1;
    BreakpointLocation* none = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "main", 0, &run_to, &none), 0u);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(module->pdb.built, 0) << "the procedure and line tables were built";
    EXPECT_EQ(module->pdb.types_built, 0) << "the types were built";
    u64 target = run.state->one_shot_address;
    EngineEvent stop = {};
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_TRUE(next_stop(run, &stop));
    EXPECT_EQ(stop.argument, kStopRunToReached);
    // The program's whole tables were built beside the run, with no one asking for them.
    for (DWORD began = GetTickCount(); !(module->pdb.built && module->pdb.types_built) && GetTickCount() - began < 20000;)
        Sleep(10);
    EXPECT_EQ(module->pdb.built, 1);
    EXPECT_EQ(module->pdb.types_built, 1);
    // Where the whole procedure table puts main.
    const ProcedureEntry* main_entry = sym_find_procedure(module_symbols(module), "main");
    ASSERT_NE(main_entry, nullptr);
    u16 section = cv_read_u16(main_entry->record + kProcSection);
    ASSERT_GT(section, 0u);
    u64 expected = module->base + module->sections[section - 1].VirtualAddress + cv_read_u32(main_entry->record + kProcOffset);
    EXPECT_EQ(target, expected);
    EXPECT_EQ(stop.address, expected);
    EXPECT_EQ(run.run_to_exit(), 0u);
}

TEST(RunTo, ANotYetLoadedPlaceLeavesNoPendingLocation) {
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("engine_dll_host.exe").c_str()), 0u);
    u8 run_to = 1;
    BreakpointLocation* none = nullptr;
    EXPECT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "engine_testdll_twice", 0, &run_to, &none),
              kResultLocationNotFound);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(run.state->breakpoints, nullptr);
    EXPECT_EQ(run.run_to_exit(), 42u);
    EXPECT_TRUE(run.of_kind(kEventPendingBreakpointBound).empty());
    EXPECT_TRUE(run.of_kind(kEventBreakpointHit).empty());
}

TEST(BreakpointConditions, ParsedWithTheExpressionLanguage) {
    ListedLines listing = read_listed_lines("bp_steps", "bp_steps.c");
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_steps.exe").c_str()), 0u);
    u8 run_to = 0;
    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(),
                                                 marker_line("breakpoints/bp_steps.c", "hot_body"), &run_to, &location),
              0u);
    EXPECT_EQ(engine_set_breakpoint_condition(run.state, location, "i +"), 24u);
    EXPECT_EQ(location->condition, nullptr);
    EXPECT_EQ(engine_set_breakpoint_condition(run.state, location, "i == 2"), 0u);
    EXPECT_NE(location->condition, nullptr);
    EXPECT_EQ(engine_set_breakpoint_condition(run.state, nullptr, "i == 2"), 1u);
    EXPECT_EQ(run.run_to_exit(), 0u);
    // Counted at every evaluation.
    EXPECT_EQ(location->hit_count, 3u);
}

} // namespace
