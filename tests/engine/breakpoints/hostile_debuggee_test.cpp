// Programs that do what debuggers stumble over: code rewritten under a breakpoint, single steps the
// program raises itself, debug-output texts longer than the event's 16-bit length can say.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "bp_test_support.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "symbols/global_symbols.h"

namespace {

u8 g_no_run_to = 0;

std::string hostile_path() { return bp_debuggee("bp_hostile.exe"); }

// The program overwrites the start of patched() while a breakpoint's 0xCC sits there; deleting the
// breakpoint afterwards must leave the new code alone, and patched() returns what its new code says.
TEST(HostileDebuggee, DeletingABreakpointKeepsCodeTheProgramRewrote) {
    DebugRun run;
    ASSERT_EQ(run.launch(hostile_path().c_str(), "rewrite"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    EngineEvent stop = {};
    ASSERT_TRUE(next_stop(run, &stop));
    u64 patched = 0;
    for (const CollectedEvent& e : run.events) {
        if (e.event.kind == kEventOutputText && e.text.compare(0, 8, "patched ") == 0)
            patched = strtoull(e.text.c_str() + 8, nullptr, 16);
    }
    ASSERT_NE(patched, 0u);
    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_address(run.state, patched, &g_no_run_to, &location), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_TRUE(next_stop(run, &stop));
    EXPECT_EQ(stop.argument, static_cast<u64>(kStopProgramBreakpoint)); // its rewrite took the 0xCC away
    ASSERT_EQ(engine_remove_breakpoint(run.state, location), 0u);
    u8 first = 0;
    SIZE_T got = 0;
    ASSERT_TRUE(ReadProcessMemory(run.state->process, reinterpret_cast<void*>(patched), &first, 1, &got));
    EXPECT_EQ(first, 0xB8);
    EXPECT_EQ(run.run_to_exit(), 2u);
}

// A processor breakpoint set at the launch stop, before the program has run at all, is in the
// thread's debug registers once it runs (whether it fires is the processor's matter).
TEST(HostileDebuggee, AProcessorBreakpointSetBeforeTheFirstContinueReachesTheRegisters) {
    DebugRun run;
    ASSERT_EQ(run.launch(hostile_path().c_str(), "rewrite"), 0u);
    ModuleRecord* module = module_named(run.state, "bp_hostile.exe");
    ASSERT_NE(module, nullptr);
    GlobalDataEntry* entry = nullptr;
    ASSERT_TRUE(sym_find_global_data(module_globals(module), "g_watched", 9, &entry));
    ASSERT_LT(entry->section_index, static_cast<u32>(module->section_count));
    u64 address = module->base + module->sections[entry->section_index].VirtualAddress + entry->offset;
    HardwareSlot* slot = nullptr;
    ASSERT_EQ(engine_add_processor_breakpoint(run.state, address, 4, 0, &slot), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    EngineEvent stop = {};
    ASSERT_TRUE(next_stop(run, &stop));
    ThreadRecord* thread = nullptr;
    RegisterAreas registers = {};
    ASSERT_TRUE(run.current_registers(&thread, &registers));
    ASSERT_NE(registers.context, nullptr);
    u32 k = static_cast<u32>(slot - run.state->hardware_slots);
    ASSERT_LT(k, 4u);
    const DWORD64 address_registers[4] = {registers.context->Dr0, registers.context->Dr1, registers.context->Dr2,
                                          registers.context->Dr3};
    EXPECT_EQ(address_registers[k], address);
    EXPECT_NE(registers.context->Dr7 & (1ull << (2 * k)), 0u);
}

// The program sets the trap flag three times and counts the single steps in a vectored handler:
// none is the debugger's, so every one reaches the program.
TEST(HostileDebuggee, SingleStepsTheProgramRaisesReachIt) {
    DebugRun run;
    ASSERT_EQ(run.launch(hostile_path().c_str(), "trap"), 0u);
    EXPECT_EQ(run.run_to_exit(), 3u);
}

// A text of 70000 characters announces 70001 & 0xFFFF bytes: it still arrives whole, and the text
// after it too.
TEST(HostileDebuggee, DebugTextsLongerThanTheEventsLengthArriveWhole) {
    DebugRun run;
    ASSERT_EQ(run.launch(hostile_path().c_str(), "long"), 0u);
    EXPECT_EQ(run.run_to_exit(), 0u);
    std::vector<std::string> texts;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) texts.push_back(e->text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::string(70000, 'x'));
    EXPECT_EQ(texts[1], "after the long one\n");
}

// A run that keeps the records of unloaded modules (as this test's run does until it ends) runs the
// engine's 1024 records dry: the DLLs that load then are said to have no symbols, never silently. The
// UI (here the test) takes no event until the records are gone, as a loaded machine's can lag: the
// module events that find the event ring full are dropped and counted, but the report waits for room.
TEST(HostileDebuggee, AnExhaustedModulePoolIsReported) {
    DebugRun run;
    ASSERT_EQ(run.launch(hostile_path().c_str(), "churn"), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    const RecordPool* records = &run.state->module_records;
    DWORD began = GetTickCount();
    while (__atomic_load_n(&records->free_count, __ATOMIC_RELAXED) > 0 ||
           __atomic_load_n(&records->handed, __ATOMIC_RELAXED) < records->capacity) {
        ASSERT_LT(GetTickCount() - began, 270000u)
            << "the records never ran out: " << __atomic_load_n(&records->handed, __ATOMIC_RELAXED) << " of "
            << records->capacity << " handed out, " << __atomic_load_n(&records->free_count, __ATOMIC_RELAXED)
            << " free, " << run.state->event_serial << " debug events";
        Sleep(20);
    }
    Sleep(500); // the next library's load finds none
    EXPECT_EQ(run.run_to_exit(270000), 0u);
    size_t reports = 0;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) {
        if (e->text.find("module records are in use") != std::string::npos) reports++;
    }
    EXPECT_GT(reports, 0u);
}

// Threads start in batches of 30 and each calls storm_hit() once: while one thread steps over the
// breakpoint's put-back byte, the threads that start meanwhile must wait, or they run over the real
// instruction unseen. Every one of the 300 calls stops.
TEST(HostileDebuggee, ThreadsStartedDuringAStepOverAreHeld) {
    DebugRun run;
    ASSERT_EQ(run.launch(hostile_path().c_str(), "storm"), 0u);
    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_function(run.state, nullptr, "storm_hit", 0, &g_no_run_to, &location), 0u);
    u32 hits = 0;
    EngineEvent stop = {};
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    while (next_stop(run, &stop, 30000)) {
        if (stop.kind == kEventBreakpointHit) hits++;
        if (engine_continue_execution(run.state) != 0) break;
    }
    EXPECT_EQ(hits, 300u);
    u32 code = ~0u;
    for (const CollectedEvent& e : run.events) {
        if (e.event.kind == kEventProcessExited) code = static_cast<u32>(e.event.argument);
    }
    EXPECT_EQ(code, 300u);
}

} // namespace
