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
#include "engine/modules/program_preload.h"
#include "symbols/module_record.h"
#include "symbols/pe_image.h"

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
    // The PDB was opened while the process was made, main's hash bucket of the global symbols and its
    // compiland read.
    EXPECT_EQ(module->pdb_status, kPdbStatusLoaded);
    EXPECT_EQ(module->pdb.global_index_state, 1u) << "the program's PDB was not read while its process was made";
    EXPECT_EQ(module->pdb.globals_built, 0) << "the global tables were built";
    u32 pieces_read = 0;
    for (u32 m = 0; m < module->pdb.head.module_count; m++) pieces_read += module->pdb.piece_results[m] != 0xFFFFFFFFu;
    EXPECT_EQ(pieces_read, 1u);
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
    // Nothing built the whole tables beside the run: the stop read what it needed.
    EXPECT_EQ(module->pdb.built, 0);
    EXPECT_EQ(module->pdb.globals_built, 0);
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

// The PDB read while the process is made goes to the program's module only when the image the
// process maps names the same PDB: another RSDS record or another path, and the module opens its own.
TEST(ProgramPreload, TheModuleTakesThePdbOnlyWhenItsImageNamesTheSameOne) {
    std::string exe = bp_debuggee("bp_steps.exe");
    HANDLE file = CreateFileA(exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    RsdsRecord named = {};
    char named_path[kPdbPathBufferSize] = "";
    ASSERT_EQ(pe_read_named_pdb(file, &named, named_path), 0u);
    CloseHandle(file);
    ASSERT_NE(named_path[0], 0);

    RsdsRecord other_guid = named;
    other_guid.guid[3] ^= 0x5A;
    std::string other_path = std::string(named_path) + "x";
    struct Case {
        const char* what;
        const RsdsRecord* rsds;
        const char* path;
        bool taken;
    };
    const Case cases[] = {
        {"another GUID", &other_guid, named_path, false},
        {"another path", &named, other_path.c_str(), false},
        {"the same PDB", &named, named_path, true},
    };
    for (const Case& c : cases) {
        EngineState* state = new EngineState();
        engine_begin_program_preload(state, exe.c_str());
        ASSERT_NE(state->program_preload, nullptr) << c.what;
        ModuleRecord* module = new ModuleRecord();
        arena_init(&module->arena);
        EXPECT_EQ(engine_take_program_preload(state, module, c.rsds, c.path), c.taken) << c.what;
        EXPECT_EQ(state->program_preload, nullptr) << c.what;
        if (c.taken) {
            EXPECT_EQ(module->pdb_status, kPdbStatusLoaded);
            EXPECT_EQ(module->pdb.arena, &module->symbol_arena);
            EXPECT_EQ(memcmp(&module->rsds, &named, sizeof(named)), 0);
            EXPECT_NE(module_find_procedure(module, "main"), nullptr);
            // Tables built after the move land in the module's arena and answer as the full tables do.
            const ProcedureEntry* main_entry = sym_find_procedure(module_symbols(module), "main");
            ASSERT_NE(main_entry, nullptr);
            EXPECT_EQ(main_entry->record, module_find_procedure(module, "main"));
        } else {
            EXPECT_EQ(module->pdb.arena, nullptr) << c.what;
            EXPECT_EQ(module->pdb_status, 0) << c.what;
        }
        module_release(module);
        delete module;
        delete state;
    }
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
