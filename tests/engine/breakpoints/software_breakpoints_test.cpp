// Software breakpoints on real debuggees: binding by file and line, function and address against
// llvm-pdbutil's line tables, pending locations in a DLL, hits, and the program running on correctly.
#include <gtest/gtest.h>

#include <stdio.h>

#include <set>

#include "bp_test_support.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/memory_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/watch_interface.h"

namespace {

u8 g_no_run_to = 0;

TEST(SoftwareBreakpoints, EveryCodeLineBindsWhereTheLineTableSays) {
    ListedLines listing = read_listed_lines("bp_steps", "bp_steps.c");
    ASSERT_GT(listing.lines.size(), 20u);
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_steps.exe").c_str()), 0u);
    ModuleRecord* module = module_named(run.state, "bp_steps.exe");
    ASSERT_NE(module, nullptr);
    std::vector<BreakpointLocation*> made;
    for (const auto& entry : listing.lines) {
        u32 line = entry.first;
        BreakpointLocation* location = nullptr;
        ASSERT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(), line, &g_no_run_to,
                                                     &location),
                  0u)
            << "line " << line;
        ASSERT_NE(location, nullptr);
        EXPECT_EQ(location->pending, 0);
        EXPECT_EQ(location->source.line, line);
        std::set<u64> expected;
        for (const ListedLine& l : entry.second)
            expected.insert(module->base + module->sections[l.section - 1].VirtualAddress + l.start);
        EXPECT_TRUE(expected.count(location->address)) << "line " << line << " bound at " << std::hex << location->address;
        // The same line again, and its address, give the first location.
        BreakpointLocation* again = nullptr;
        EXPECT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(), line, &g_no_run_to,
                                                     &again),
                  kResultBreakpointExists);
        EXPECT_EQ(again, location);
        again = nullptr;
        EXPECT_EQ(engine_add_breakpoint_at_address(run.state, location->address, &g_no_run_to, &again),
                  kResultBreakpointExists);
        EXPECT_EQ(again, location);
        u8 byte = 0;
        SIZE_T got = 0;
        EXPECT_TRUE(ReadProcessMemory(run.state->process, reinterpret_cast<void*>(location->address), &byte, 1, &got));
        EXPECT_EQ(byte, kBreakpointByte);
        made.push_back(location);
    }
    // By function: the procedure's first line.
    u64 start = 0, end = 0;
    ASSERT_TRUE(listed_range(module, listing, marker_line("breakpoints/bp_steps.c", "add_two_entry"), &start, &end));
    BreakpointLocation* by_name = nullptr;
    EXPECT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "add_two", 0, &g_no_run_to, &by_name),
              kResultBreakpointExists);
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(by_name->address, start);
    // Unknown names and files stay pending; an address outside every module makes nothing.
    BreakpointLocation* pending = nullptr;
    EXPECT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "no_such_function", 0, &g_no_run_to, &pending),
              kResultLocationNotFound);
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->pending, 1);
    BreakpointLocation* outside = nullptr;
    EXPECT_EQ(engine_add_breakpoint_at_address(run.state, 0x10, &g_no_run_to, &outside), kResultOutsideModules);
    EXPECT_EQ(outside, nullptr);
    // Removal restores every byte: the program then runs as without a debugger.
    EXPECT_EQ(engine_remove_breakpoint(run.state, pending), 0u);
    EXPECT_EQ(engine_remove_breakpoint(run.state, pending), 18u);
    for (BreakpointLocation* l : made) EXPECT_EQ(engine_remove_breakpoint(run.state, l), 0u);
    EXPECT_EQ(run.run_to_exit(), 0u);
}

TEST(SoftwareBreakpoints, HitsStopAtTheAddressAndTheProgramRunsOn) {
    ListedLines listing = read_listed_lines("bp_steps", "bp_steps.c");
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_steps.exe").c_str()), 0u);
    ModuleRecord* module = module_named(run.state, "bp_steps.exe");
    struct Case {
        const char* marker;
        u32 hits; // from the program's own calls
        BreakpointLocation* location;
        u32 seen;
    } cases[] = {{"call_expr", 1, nullptr, 0}, {"add_two_body", 3, nullptr, 0}, {"hot_body", 3, nullptr, 0},
                 {"fact_call", 4, nullptr, 0}};
    for (Case& c : cases) {
        u32 line = marker_line("breakpoints/bp_steps.c", c.marker);
        ASSERT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(), line, &g_no_run_to,
                                                     &c.location),
                  0u);
    }
    // The repeated string instruction itself: one stop, not one per repetition.
    u64 rep_start = 0, rep_end = 0;
    ASSERT_TRUE(listed_range(module, listing, marker_line("breakpoints/bp_steps.c", "rep_line"), &rep_start, &rep_end));
    std::vector<u8> code(rep_end - rep_start);
    SIZE_T got = 0;
    ASSERT_TRUE(ReadProcessMemory(run.state->process, reinterpret_cast<void*>(rep_start), code.data(), code.size(), &got));
    u64 rep_stos = 0;
    for (size_t i = 0; i + 1 < code.size() && !rep_stos; i++) {
        if (code[i] == 0xF3 && code[i + 1] == 0xAA) rep_stos = rep_start + i;
    }
    ASSERT_NE(rep_stos, 0u);
    BreakpointLocation* rep_location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_address(run.state, rep_stos, &g_no_run_to, &rep_location), 0u);
    u32 rep_hits = 0;
    u64 trap_start = 0, trap_end = 0;
    ASSERT_TRUE(listed_range(module, listing, marker_line("breakpoints/bp_steps.c", "own_trap"), &trap_start, &trap_end));
    u32 own_traps = 0;
    EXPECT_EQ(engine_continue_execution(run.state), 0u);
    EngineEvent stop;
    while (next_stop(run, &stop) && rep_hits < 10) {
        u64 ip = 0, sp = 0;
        ASSERT_TRUE(current_ip_sp(run, &ip, &sp));
        if (stop.kind == kEventBreakpointHit) {
            bool known = reinterpret_cast<BreakpointLocation*>(stop.argument) == rep_location;
            if (known) {
                rep_hits++;
                EXPECT_EQ(ip, rep_stos);
            }
            for (Case& c : cases) {
                if (reinterpret_cast<BreakpointLocation*>(stop.argument) != c.location) continue;
                known = true;
                c.seen++;
                EXPECT_EQ(stop.address, c.location->address);
                EXPECT_EQ(ip, c.location->address);
                EXPECT_EQ(stop.location.line, marker_line("breakpoints/bp_steps.c", c.marker));
            }
            EXPECT_TRUE(known);
        } else {
            // The program's own breakpoint instruction: shown where it stands.
            ASSERT_EQ(stop.kind, kEventStopped);
            EXPECT_EQ(stop.argument, kStopProgramBreakpoint);
            EXPECT_GE(stop.address, trap_start);
            EXPECT_LT(stop.address, trap_end);
            EXPECT_EQ(ip, stop.address);
            own_traps++;
        }
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
    }
    for (const Case& c : cases) EXPECT_EQ(c.seen, c.hits) << c.marker;
    EXPECT_EQ(own_traps, 1u);
    EXPECT_EQ(rep_hits, 1u);
    EXPECT_EQ(run.run_to_exit(), 0u); // the program's own checks
}

TEST(SoftwareBreakpoints, ADllBreakpointIsPendingUntilTheDllLoadsAndUnbindsAtItsUnload) {
    ListedLines listing = read_listed_lines("engine_testdll", "engine_testdll.c");
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("engine_dll_host.exe").c_str()), 0u);
    BreakpointLocation* by_name = nullptr;
    BreakpointLocation* by_line = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "engine_testdll_twice", 0, &g_no_run_to, &by_name),
              kResultLocationNotFound);
    ASSERT_FALSE(listing.lines.empty());
    u32 first_line = listing.lines.begin()->first;
    ASSERT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(), first_line,
                                                 &g_no_run_to, &by_line),
              kResultLocationNotFound);
    ASSERT_TRUE(by_name && by_line && by_name->pending && by_line->pending);
    EXPECT_EQ(engine_continue_execution(run.state), 0u);
    EngineEvent stop;
    u32 hits = 0;
    while (next_stop(run, &stop)) {
        EXPECT_EQ(stop.kind, kEventBreakpointHit);
        if (stop.kind == kEventBreakpointHit) hits++;
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
    }
    EXPECT_EQ(run.run_to_exit(), 42u);
    // Both bound at the load (the second to the same address: it stays pending, 20 is not an error
    // the program sees), one stop, and unbound at the unload.
    u32 bound = 0, unbound = 0;
    u64 bound_address = 0;
    for (const CollectedEvent* e : run.of_kind(kEventPendingBreakpointBound)) {
        bound++;
        bound_address = e->event.address;
        EXPECT_NE(e->event.address, 0u);
    }
    for (const CollectedEvent* e : run.of_kind(kEventBreakpointUnbound)) {
        unbound++;
        EXPECT_TRUE(reinterpret_cast<BreakpointLocation*>(e->event.argument) == by_name ||
                    reinterpret_cast<BreakpointLocation*>(e->event.argument) == by_line);
    }
    EXPECT_EQ(bound, 1u);
    EXPECT_EQ(unbound, bound);
    EXPECT_EQ(hits, 1u);
    EXPECT_NE(bound_address, 0u);
}

} // namespace

// Every read a user sees shows the program's own byte under a planted breakpoint (the memory window's
// page, a read, a watch of the byte), before and at a stop on it; a write there changes the byte the
// breakpoint keeps while the breakpoint stays planted and goes on firing.
TEST(SoftwareBreakpoints, ReadsShowTheProgramsByteAndWritesChangeTheKeptByte) {
    ListedLines listing = read_listed_lines("bp_steps", "bp_steps.c");
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_steps.exe").c_str()), 0u);
    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(),
                                                 marker_line("breakpoints/bp_steps.c", "add_two_body"), &g_no_run_to,
                                                 &location),
              0u);
    u64 at = location->address;
    u8 program_byte = location->saved_byte;
    ASSERT_NE(program_byte, kBreakpointByte);
    // The 0xCC stands in the target, except while the thread stopped on it has the program's byte put back.
    auto check_reads = [&](const char* when, u8 expected) {
        u8 around[16] = {};
        u64 count = 0;
        ASSERT_EQ(engine_read_memory(run.state, at - 4, around, sizeof(around), &count), 0u) << when;
        EXPECT_EQ(count, sizeof(around)) << when;
        EXPECT_EQ(around[4], expected) << when;
        static u8 page[kMemoryViewPageSize];
        ASSERT_EQ(engine_read_page_unpatched(run.state, at, page), 0u) << when;
        EXPECT_EQ(page[at & (kMemoryViewPageSize - 1)], expected) << when;
        char text[64];
        snprintf(text, sizeof(text), "*(unsigned char*)0x%llx", static_cast<unsigned long long>(at));
        u8 watched = 0;
        u32 size = 0;
        char error[128] = {};
        ASSERT_EQ(engine_evaluate_as_type(run.state, text, 0x20, &watched, &size, error, sizeof(error)), 0u)
            << when << " " << error;
        EXPECT_EQ(watched, expected) << when;
    };
    u8 in_target = 0;
    SIZE_T got = 0;
    ASSERT_TRUE(ReadProcessMemory(run.state->process, reinterpret_cast<void*>(at), &in_target, 1, &got));
    EXPECT_EQ(in_target, kBreakpointByte);
    check_reads("at the start", program_byte);
    EXPECT_EQ(engine_continue_execution(run.state), 0u);
    EngineEvent stop;
    ASSERT_TRUE(next_stop(run, &stop));
    ASSERT_EQ(stop.kind, kEventBreakpointHit);
    ASSERT_EQ(stop.address, at);
    check_reads("at the stop on it", program_byte);
    // The same byte written back through the write path: the breakpoint keeps it and stays planted.
    ASSERT_EQ(engine_write_memory(run.state, at, program_byte, 1), 0u);
    EXPECT_EQ(location->saved_byte, program_byte);
    check_reads("after a write", program_byte);
    // A bigger write around it: the neighbours change in the target, the breakpoint's byte in its record.
    u8 before[3] = {};
    ASSERT_EQ(engine_read_memory(run.state, at - 1, before, 3, nullptr), 0u);
    u64 value = before[0] | (static_cast<u64>(0x90) << 8) | (static_cast<u64>(before[2]) << 16);
    ASSERT_EQ(engine_write_memory(run.state, at - 1, value, 3), 0u);
    EXPECT_EQ(location->saved_byte, 0x90);
    check_reads("after a write of another byte", 0x90);
    ASSERT_EQ(engine_write_memory(run.state, at, program_byte, 1), 0u);
    check_reads("after writing the program's byte back", program_byte);
    // The breakpoint still fires: add_two runs three times.
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_TRUE(next_stop(run, &stop));
    EXPECT_EQ(stop.kind, kEventBreakpointHit);
    EXPECT_EQ(stop.address, at);
    ASSERT_EQ(engine_remove_breakpoint(run.state, location), 0u);
    // The thread standing on the breakpoint has no step over it to make once it is gone: no trap flag is
    // left for one (it would single-step for nothing, one more debug event).
    ThreadRecord* thread = nullptr;
    RegisterAreas registers = {};
    ASSERT_TRUE(run.current_registers(&thread, &registers));
    ASSERT_NE(registers.context, nullptr);
    EXPECT_EQ(registers.context->EFlags & kEflagsTrap, 0u);
    EXPECT_EQ(thread->rearm_address, 0u);
    EXPECT_EQ(run.run_to_exit(), 0u);
}
