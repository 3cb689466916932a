// Requests that meet a stop the debug thread is entering: the stop's events are posted, the stopped state
// not yet set, so the target still counts as running. The engine's pause hook holds the debug thread there
// while the test makes the request, so the race happens every time. The stop is the request's answer and
// stays the user's: a break asks for no break-in that would stop the program after the next continue, and a
// processor breakpoint set meanwhile does not resume the stop it found.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/modules/module_lookup.h"
#include "engine/run/break_in_gate.h"
#include "engine_test_support.h"
#include "pause_gate.h"
#include "symbols/global_symbols.h"

namespace {

u64 global_address(DebugRun& run, const char* name) {
    ModuleRecord* main_module = module_containing(run.state, run.state->thread_head->start_address);
    GlobalDataEntry* entry = nullptr;
    if (!main_module || !sym_find_global_data(module_globals(main_module), name, strlen(name), &entry)) return 0;
    return main_module->base + main_module->sections[entry->section_index].VirtualAddress + entry->offset;
}

enum RequestKind { kBreak, kProcessorBreakpoint };

}  // namespace

TEST(EngineStopRaces, ARequestMadeWhileAStopIsEnteredLeavesThatStopTheUsers) {
    struct Case {
        const char* name;
        RequestKind request;
    } cases[] = {{"break", kBreak}, {"processor breakpoint", kProcessorBreakpoint}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PauseGate gate;
        DebugRun run;
        // main calls tick every 10 ms for 4 s from its start, then the program ends with 42.
        ASSERT_EQ(run.launch(debuggee_path("engine_sleeper.exe").c_str(), "4000"), 0u);
        BreakpointLocation* at_tick = nullptr;
        u8 no_run_to = 0;
        ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "tick", 0, &no_run_to, &at_tick), 0u);
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        ASSERT_GE(run.wait_stopped(), 0);
        u64 ticks = global_address(run, "g_ticks");
        ASSERT_NE(ticks, 0u);

        // The next hit is held after its event is posted, before the stopped state.
        gate.arm(run.state, kPauseStopEntering);
        size_t before = run.events.size();
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
        ASSERT_TRUE(gate.wait_reached());
        u8 running = 0;
        ASSERT_EQ(engine_is_target_running(run.state, &running), 0u);
        ASSERT_EQ(running, 1);
        HardwareSlot* slot = nullptr;
        if (c.request == kBreak) {
            // Waits its 2.5 s for the stop, which is held meanwhile.
            EXPECT_EQ(engine_break_execution(run.state), 0u);
        } else {
            ASSERT_EQ(engine_add_processor_breakpoint(run.state, ticks, 4, 0, &slot), 0u);
        }
        gate.release();
        ASSERT_GE(run.wait_stopped(), 0);
        // Still stopped a while later: nothing resumed the stop behind the user's back.
        Sleep(300);
        EXPECT_TRUE(run.is_stopped());
        std::vector<std::string> stops = stops_since(run, before);
        char hit[64];
        snprintf(hit, sizeof(hit), "kind %u argument %llx ", static_cast<u32>(kEventBreakpointHit),
                 static_cast<unsigned long long>(reinterpret_cast<u64>(at_tick)));
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_EQ(stops[0].rfind(hit, 0), 0u) << stops[0]; // the breakpoint's hit, and no stop of the break's
        EXPECT_EQ(run.state->break_in_gate.load(), static_cast<u32>(kBreakInGateOpen));

        ASSERT_EQ(engine_remove_breakpoint(run.state, at_tick), 0u);
        before = run.events.size();
        if (c.request == kBreak) {
            // No break-in is owed: the program runs on to its own end without another stop.
            EXPECT_EQ(run.run_to_exit(), 42u);
            EXPECT_EQ(stops_since(run, before), std::vector<std::string>{});
        } else {
            // The slot goes into the threads' registers at the stop's next command (a thread-state request here).
            ThreadRecord* thread = run.state->current_thread;
            ASSERT_NE(thread, nullptr);
            ASSERT_EQ(engine_set_current_thread(run.state, thread->id), 0u);
            int applied = run.wait_for(kEventStopped);
            ASSERT_GE(applied, 0);
            EXPECT_EQ(run.events[applied].event.argument, static_cast<u64>(kStopThreadStateApplied));
            CONTEXT registers = {};
            registers.ContextFlags = CONTEXT_DEBUG_REGISTERS;
            ASSERT_TRUE(GetThreadContext(thread->handle, &registers));
            ASSERT_EQ(slot, &run.state->hardware_slots[0]);
            EXPECT_EQ(registers.Dr0, ticks);
            EXPECT_NE(registers.Dr7 & 1, 0u);
        }
        run.state->pause_hook = nullptr;
    }
}
