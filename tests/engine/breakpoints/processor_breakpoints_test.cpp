// Processor breakpoints on the stepping debuggee: the debug registers as the hardware defines them,
// writes stopping after the writing instruction, execution breakpoints firing once per call.
#include <gtest/gtest.h>

#include <string.h>

#include "bp_test_support.h"
#include "engine/breakpoints/processor_breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "symbols/line_queries.h"

namespace {

u8 g_no_run_to = 0;

u64 parse_printed(const std::string& text, const char* name) {
    size_t at = text.find(std::string(name) + "=");
    if (at == std::string::npos) return 0;
    return strtoull(text.c_str() + at + strlen(name) + 1, nullptr, 16);
}

// DR7 R/W and LEN fields of the hardware: R/W 00 execute, 01 write, 11 read or write; LEN 00 1 byte,
// 01 2 bytes, 11 4 bytes, 10 8 bytes.
u64 expected_field(u32 size, u32 access) {
    u64 rw = access == 2 ? 0 : access == 0 ? 1 : 3;
    u64 len = size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 3 : 2;
    return rw | (len << 2);
}

// The thread's debug registers as the system has them, after the debug thread applied the slots at
// the next command (a thread-state request, which stops again with reason 6).
bool real_debug_registers(DebugRun& run, CONTEXT* out) {
    ThreadRecord* thread = nullptr;
    if (engine_get_current_thread(run.state, &thread) != 0) return false;
    if (engine_set_current_thread(run.state, thread->id) != 0) return false;
    EngineEvent stop = {};
    if (!next_stop(run, &stop) || stop.argument != kStopThreadStateApplied) return false;
    memset(out, 0, sizeof(*out));
    out->ContextFlags = CONTEXT_DEBUG_REGISTERS;
    return GetThreadContext(thread->handle, out) != 0;
}

TEST(ProcessorBreakpoints, SlotsWritesAndExecution) {
    SKIP_UNLESS_PROCESSOR_BREAKPOINTS_FIRE();
    ListedLines listing = read_listed_lines("bp_steps", "bp_steps.c");
    DebugRun run;
    ASSERT_EQ(run.launch(bp_debuggee("bp_steps.exe").c_str()), 0u);
    ModuleRecord* module = module_named(run.state, "bp_steps.exe");
    BreakpointLocation* first = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_file_line(run.state, nullptr, listing.source_path.c_str(),
                                                 marker_line("breakpoints/bp_steps.c", "call_expr"), &g_no_run_to,
                                                 &first),
              0u);
    EngineEvent stop = {};
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_TRUE(next_stop(run, &stop));
    ASSERT_EQ(engine_remove_breakpoint(run.state, first), 0u);
    std::string printed;
    for (const CollectedEvent* e : run.of_kind(kEventOutputText)) printed += e->text;
    u64 counter = parse_printed(printed, "g_counter");
    u64 wide = parse_printed(printed, "g_wide");
    u64 hot = parse_printed(printed, "hot");
    ASSERT_TRUE(counter && wide && hot);

    EXPECT_EQ(engine_add_processor_breakpoint(run.state, counter, 3, 0, nullptr), 1u);
    EXPECT_EQ(engine_add_processor_breakpoint(run.state, 0, 4, 0, nullptr), 1u);
    EXPECT_EQ(engine_add_processor_breakpoint(run.state, hot, 4, 2, nullptr), 1u);

    struct Slot {
        u64 address;
        u32 size;
        u32 access;
        HardwareSlot* slot;
    } slots[] = {{counter, 4, 0, nullptr}, {wide + 3, 8, 0, nullptr}, {hot, 1, 2, nullptr}, {counter, 2, 1, nullptr}};
    for (Slot& s : slots) ASSERT_EQ(engine_add_processor_breakpoint(run.state, s.address, s.size, s.access, &s.slot), 0u);
    HardwareSlot* fifth = nullptr;
    EXPECT_EQ(engine_add_processor_breakpoint(run.state, counter, 1, 1, &fifth), kResultNoFreeSlot);
    CONTEXT registers;
    ASSERT_TRUE(real_debug_registers(run, &registers));
    DWORD64 dr[4] = {registers.Dr0, registers.Dr1, registers.Dr2, registers.Dr3};
    for (u32 k = 0; k < 4; k++) {
        EXPECT_EQ(dr[k], slots[k].address & ~static_cast<u64>(slots[k].size - 1)) << "slot " << k;
        EXPECT_EQ((registers.Dr7 >> (2 * k)) & 1, 1u) << "slot " << k;
        EXPECT_EQ((registers.Dr7 >> (16 + 4 * k)) & 0xF, expected_field(slots[k].size, slots[k].access)) << "slot " << k;
    }
    // The read-or-write slot reused for a 4-byte write: exactly the new bits.
    ASSERT_EQ(engine_clear_processor_breakpoint(run.state, slots[3].slot), 0u);
    EXPECT_EQ(engine_clear_processor_breakpoint(run.state, nullptr), 1u);
    ASSERT_TRUE(real_debug_registers(run, &registers));
    EXPECT_EQ((registers.Dr7 >> 6) & 1, 0u);
    ASSERT_EQ(engine_add_processor_breakpoint(run.state, counter, 4, 0, &slots[3].slot), 0u);
    ASSERT_TRUE(real_debug_registers(run, &registers));
    EXPECT_EQ((registers.Dr7 >> 28) & 0xF, expected_field(4, 0));
    EXPECT_EQ((registers.Dr7 >> 6) & 1, 1u);
    ASSERT_EQ(engine_clear_processor_breakpoint(run.state, slots[3].slot), 0u);

    // Writes stop right after the writing instruction, whose line ends there; execution stops at
    // every call of the function and not twice on resume.
    u64 write_one_end = 0, write_wide_end = 0, write_two_end = 0, s0 = 0;
    listed_range(module, listing, marker_line("breakpoints/bp_steps.c", "write_one"), &s0, &write_one_end);
    listed_range(module, listing, marker_line("breakpoints/bp_steps.c", "write_wide"), &s0, &write_wide_end);
    listed_range(module, listing, marker_line("breakpoints/bp_steps.c", "write_two"), &s0, &write_two_end);
    struct Expected {
        HardwareSlot* slot;
        u64 address;
    } expected[] = {{slots[0].slot, write_one_end}, {slots[1].slot, write_wide_end}, {slots[0].slot, write_two_end},
                    {slots[2].slot, hot}, {slots[2].slot, hot}, {slots[2].slot, hot}};
    u32 seen = 0;
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    while (next_stop(run, &stop)) {
        if (stop.kind == kEventStopped && stop.argument == kStopProgramBreakpoint) {
            ASSERT_EQ(engine_continue_execution(run.state), 0u); // the program's own, before the writes
            continue;
        }
        ASSERT_EQ(stop.kind, kEventProcessorBreakpointHit) << "reason " << stop.argument;
        ASSERT_LT(seen, 6u);
        EXPECT_EQ(reinterpret_cast<HardwareSlot*>(stop.argument), expected[seen].slot) << "stop " << seen;
        EXPECT_EQ(stop.address, expected[seen].address) << "stop " << seen;
        seen++;
        ASSERT_EQ(engine_continue_execution(run.state), 0u);
    }
    EXPECT_EQ(seen, 6u);
    EXPECT_EQ(run.run_to_exit(), 0u);
}

TEST(ProcessorBreakpoints, AddedWhileRunningWithoutAStopOfItsOwn) {
    SKIP_UNLESS_PROCESSOR_BREAKPOINTS_FIRE();
    DebugRun run;
    // Long enough that a loaded machine still applies the slot while main ticks.
    ASSERT_EQ(run.launch(bp_debuggee("engine_sleeper.exe").c_str(), "4000"), 0u);
    ModuleRecord* module = module_named(run.state, "engine_sleeper.exe");
    ASSERT_NE(module, nullptr);
    ProcedureEntry* tick = sym_find_procedure(module_symbols(module), "tick");
    ASSERT_NE(tick, nullptr);
    u32 offset = 0;
    u16 section = 0;
    memcpy(&offset, tick->record + 32, 4);
    memcpy(&section, tick->record + 36, 2);
    ASSERT_TRUE(section >= 1 && section <= module->section_count);
    u64 address = module->base + module->sections[section - 1].VirtualAddress + offset;
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_GE(run.wait_for(kEventOutputText), 0); // the program runs
    ASSERT_FALSE(run.is_stopped());
    HardwareSlot* slot = nullptr;
    ASSERT_EQ(engine_add_processor_breakpoint(run.state, address, 1, 2, &slot), 0u);
    EngineEvent stop = {};
    ASSERT_TRUE(next_stop(run, &stop));
    // The break-in that applied the slot was not reported: the first stop is the hit.
    EXPECT_EQ(stop.kind, kEventProcessorBreakpointHit);
    EXPECT_EQ(reinterpret_cast<HardwareSlot*>(stop.argument), slot);
    EXPECT_EQ(stop.address, address);
    ASSERT_EQ(engine_clear_processor_breakpoint(run.state, slot), 0u);
    EXPECT_EQ(run.run_to_exit(), 42u);
    EXPECT_EQ(run.of_kind(kEventProcessorBreakpointHit).size(), 1u);
}

} // namespace
