// Memory writes over bytes where the engine has planted a breakpoint: the breakpoint keeps firing,
// the program runs the new byte, and removing the breakpoint leaves the new byte in place.
#include <gtest/gtest.h>

#include "edits_debuggee.h"
#include "engine/breakpoints/breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/memory_interface.h"

constexpr u8 kClc = 0xF8;
constexpr u8 kStc = 0xF9;

static u8 raw_byte(DebugRun& run, u64 address) {
    u8 byte = 0;
    SIZE_T got = 0;
    ReadProcessMemory(run.state->process, reinterpret_cast<void*>(address), &byte, 1, &got);
    return byte;
}

static u8 unpatched_byte(DebugRun& run, u64 address) {
    static u8 page[4096];
    if (engine_read_page_unpatched(run.state, address, page) != 0) return 0;
    return page[address & 4095];
}

// Runs through the debuggee's two probe stops to its exit; its result line.
static std::string run_to_result(DebugRun& run) {
    for (int i = 0; i < 2; i++) {
        if (continue_to_stop(run) < 0) return "no probe stop";
    }
    if (run.run_to_exit() == ~0u) return "no exit";
    return edits_result_line(run);
}

// How the edit is written: a byte, two bytes across the breakpoint, or a bit field.
enum class EditKind { Byte, TwoBytes, Bitfield };

static std::string EditKindName(const ::testing::TestParamInfo<EditKind>& info) {
    static const char* const kNames[] = {"Byte", "TwoBytes", "Bitfield"};
    return kNames[static_cast<int>(info.param)];
}

class BreakpointByteEdit : public ::testing::TestWithParam<EditKind> {};

TEST_P(BreakpointByteEdit, BreakpointStaysArmedAndTheProgramRunsTheNewByte) {
    DebugRun run;
    EditSites sites;
    ASSERT_TRUE(start_edits_debuggee(run, &sites));
    BreakpointLocation* location = nullptr;
    u8 run_to = 0;
    ASSERT_EQ(engine_add_breakpoint_at_address(run.state, sites.edit_site, &run_to, &location), 0u);
    ASSERT_EQ(raw_byte(run, sites.edit_site), kBreakpointByte);
    ASSERT_EQ(unpatched_byte(run, sites.edit_site), kClc);

    switch (GetParam()) {
    case EditKind::Byte: ASSERT_EQ(engine_write_memory(run.state, sites.edit_site, kStc, 1), 0u); break;
    case EditKind::TwoBytes:
        // The byte after it (0x0F, the first of setc) is written unchanged beside it.
        ASSERT_EQ(engine_write_memory(run.state, sites.edit_site, 0x0F00u | kStc, 2), 0u);
        break;
    case EditKind::Bitfield: ASSERT_EQ(engine_write_bitfield(run.state, sites.edit_site, 1, 1, 1, 0), 0u); break;
    }
    EXPECT_EQ(raw_byte(run, sites.edit_site), kBreakpointByte) << "the int3 stays in the target";
    EXPECT_EQ(location->saved_byte, kStc) << "the breakpoint keeps the new byte";
    EXPECT_EQ(unpatched_byte(run, sites.edit_site), kStc) << "the memory view shows the edit";
    u8 read = 0;
    ASSERT_EQ(engine_read_memory(run.state, sites.edit_site + 1, &read, 1, nullptr), 0u);
    EXPECT_EQ(read, 0x0F);

    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    int hit = run.wait_for(kEventBreakpointHit);
    ASSERT_GE(hit, 0) << "the breakpoint still fires";
    ASSERT_GE(run.wait_stopped(), 0);
    EXPECT_EQ(run.events[hit].event.address, sites.edit_site);
    EXPECT_EQ(run_to_result(run).substr(0, 7), "carry=1") << "the program ran stc";
}

INSTANTIATE_TEST_SUITE_P(Writes, BreakpointByteEdit,
                         ::testing::Values(EditKind::Byte, EditKind::TwoBytes, EditKind::Bitfield), EditKindName);

TEST(BreakpointByteEdits, RemovingTheBreakpointLeavesTheEditedByte) {
    DebugRun run;
    EditSites sites;
    ASSERT_TRUE(start_edits_debuggee(run, &sites));
    BreakpointLocation* location = nullptr;
    u8 run_to = 0;
    ASSERT_EQ(engine_add_breakpoint_at_address(run.state, sites.edit_site, &run_to, &location), 0u);
    ASSERT_EQ(engine_write_memory(run.state, sites.edit_site, kStc, 1), 0u);
    ASSERT_EQ(engine_remove_breakpoint(run.state, location), 0u);
    EXPECT_EQ(raw_byte(run, sites.edit_site), kStc) << "not the byte saved before the edit";
    EXPECT_EQ(run_to_result(run).substr(0, 7), "carry=1");
}

TEST(BreakpointByteEdits, EditAtTheBreakpointTheTargetStoppedOn) {
    DebugRun run;
    EditSites sites;
    ASSERT_TRUE(start_edits_debuggee(run, &sites));
    BreakpointLocation* location = nullptr;
    u8 run_to = 0;
    ASSERT_EQ(engine_add_breakpoint_at_address(run.state, sites.edit_site, &run_to, &location), 0u);
    ASSERT_EQ(engine_continue_execution(run.state), 0u);
    ASSERT_GE(run.wait_for(kEventBreakpointHit), 0);
    ASSERT_GE(run.wait_stopped(), 0);
    // The thread stopped here executes the real instruction when it goes on, so the real byte is
    // in place now: the edit goes into the target and into the breakpoint's copy.
    ASSERT_EQ(engine_write_memory(run.state, sites.edit_site, kStc, 1), 0u);
    EXPECT_EQ(location->saved_byte, kStc);
    EXPECT_EQ(unpatched_byte(run, sites.edit_site), kStc);
    ASSERT_GE(continue_to_stop(run), 0);  // register_probe's own breakpoint
    EXPECT_EQ(raw_byte(run, sites.edit_site), kBreakpointByte) << "armed again after the step over it";
    EXPECT_EQ(unpatched_byte(run, sites.edit_site), kStc);
    ASSERT_GE(continue_to_stop(run), 0);
    ASSERT_NE(run.run_to_exit(), ~0u);
    EXPECT_EQ(edits_result_line(run).substr(0, 7), "carry=1");
}

TEST(BreakpointByteEdits, ReadOnlyDataRefusesTheWrite) {
    DebugRun run;
    EditSites sites;
    ASSERT_TRUE(start_edits_debuggee(run, &sites));
    EXPECT_EQ(engine_write_memory(run.state, sites.readonly, 0x11, 1), 37u);
    u8 read = 0;
    ASSERT_EQ(engine_read_memory(run.state, sites.readonly, &read, 1, nullptr), 0u);
    EXPECT_EQ(read, 0xAA) << "the cached page keeps the program's byte";
    // Writable data takes the write.
    EXPECT_EQ(engine_write_memory(run.state, sites.grid, 0x63, 1), 0u);
    std::string result = run_to_result(run);
    EXPECT_NE(result.find("grid0=99"), std::string::npos) << result;
    EXPECT_NE(result.find("readonly0=170"), std::string::npos) << result;
}
