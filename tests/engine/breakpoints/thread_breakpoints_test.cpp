// Several threads hitting the same and different breakpoints at once: one stop per hit, none lost
// and none doubled, and the program's checksum intact. A processor breakpoint set before the
// threads exist reaches them at their creation.
#include <gtest/gtest.h>

#include <map>

#include "bp_test_support.h"
#include "engine/breakpoints/processor_breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "symbols/global_symbols.h"

namespace {

u8 g_no_run_to = 0;

TEST(ThreadBreakpoints, SimultaneousHitsAreEachReportedOnce) {
    SKIP_UNLESS_PROCESSOR_BREAKPOINTS_FIRE();
    ListedLines listing = read_listed_lines("bp_threads", "bp_threads.c");
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_threads.exe").c_str()), 0u);
    ModuleRecord* module = module_named(run.state, "bp_threads.exe");
    ASSERT_NE(module, nullptr);
    BreakpointLocation* shared = nullptr;
    BreakpointLocation* odd = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(),
                                                 marker_line("breakpoints/bp_threads.c", "shared_tick"), &g_no_run_to,
                                                 &shared),
              0u);
    ASSERT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(),
                                                 marker_line("breakpoints/bp_threads.c", "odd_tick"), &g_no_run_to, &odd),
              0u);
    // The global written by the last worker, found through the PDB's global symbols.
    GlobalDataEntry* global = nullptr;
    const char* name = "g_late_written";
    ASSERT_TRUE(sym_find_global_data(module_globals(module), name, strlen(name), &global) && global);
    u64 late = module->base + module->sections[global->section_index].VirtualAddress + global->offset;
    HardwareSlot* slot = nullptr;
    ASSERT_EQ(engine_add_processor_breakpoint(run.state, late, 4, 0, &slot), 0u);

    std::map<u32, u32> shared_hits, odd_hits, late_writes;
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    EngineEvent stop = {};
    u32 stops = 0;
    while (next_stop(run, &stop, 20000) && stops < 1000) {
        stops++;
        ThreadRecord* thread = nullptr;
        ASSERT_EQ(engine_get_current_thread(run.state, &thread), 0u);
        u64 ip = 0, sp = 0;
        ASSERT_TRUE(current_ip_sp(run, &ip, &sp));
        if (stop.kind == kEventBreakpointHit) {
            BreakpointLocation* l = reinterpret_cast<BreakpointLocation*>(stop.argument);
            EXPECT_EQ(ip, l->address);
            if (l == shared) shared_hits[thread->id]++;
            else if (l == odd) odd_hits[thread->id]++;
            else ADD_FAILURE() << "unknown location";
        } else if (stop.kind == kEventProcessorBreakpointHit) {
            EXPECT_EQ(reinterpret_cast<HardwareSlot*>(stop.argument), slot);
            late_writes[thread->id]++;
        } else {
            ADD_FAILURE() << "stop of kind " << stop.kind << " reason " << stop.argument;
        }
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
    }
    EXPECT_EQ(run.run_to_exit(), 0u); // every count and the checksum as the program expects
    // Four workers call the shared function 25 times each, the two odd ones the other as often.
    ASSERT_EQ(shared_hits.size(), 4u);
    for (const auto& h : shared_hits) EXPECT_EQ(h.second, 25u);
    ASSERT_EQ(odd_hits.size(), 2u);
    for (const auto& h : odd_hits) {
        EXPECT_EQ(h.second, 25u);
        EXPECT_EQ(shared_hits.count(h.first), 1u);
    }
    ASSERT_EQ(late_writes.size(), 1u);
    EXPECT_EQ(late_writes.begin()->second, 1u);
}

} // namespace
