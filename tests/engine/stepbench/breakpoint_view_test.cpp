// Breakpoint bytes and what the engine shows of the target's code on a real debuggee: the target holds
// every planted 0xCC and loses every removed one, while a read the user sees and the unpatched page
// always show the program's own byte, and a
// section's sync points come out the same whether breakpoints are planted or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/breakpoints/breakpoints.h"
#include "engine/disasm/disasm.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/disasm_interface.h"
#include "engine/interface/memory_interface.h"
#include "engine/memory/memory_callbacks.h"
#include "engine_test_support.h"
#include "symbols/module_record.h"

namespace {

u8 g_no_run_to = 0;

std::string target(const char* file_name) { return std::string(KESTRUNE_STEPBENCH_TARGETS_DIR "/") + file_name; }

u8 target_byte(EngineState* state, u64 address) {
    u8 byte = 0;
    SIZE_T got = 0;
    EXPECT_TRUE(ReadProcessMemory(state->process, reinterpret_cast<void*>(address), &byte, 1, &got));
    return byte;
}

u8 view_byte(EngineState* state, u64 address) {
    u8 byte = 0;
    EXPECT_EQ(engine_read_memory(state, address, &byte, 1, nullptr), 0u);
    return byte;
}

u8 unpatched_byte(EngineState* state, u64 address) {
    static u8 page[4096];
    EXPECT_EQ(engine_read_page_unpatched(state, address, page), 0u);
    return page[address & 0xFFF];
}

ModuleRecord* module_at(EngineState* state, u64 address) {
    for (ModuleRecord* m = state->module_head; m; m = m->next) {
        if (address >= m->base && address < m->end) return m;
    }
    return nullptr;
}

TEST(BreakpointView, TheCurrentViewFollowsPlantedAndRemovedBytes) {
    DebugRun run;
    ASSERT_EQ(run.launch(target("bp_steps.exe").c_str()), 0u);
    ASSERT_TRUE(run.is_stopped());
    u64 address = run.entry_point;
    ASSERT_NE(address, 0u);
    u8 original = target_byte(run.state, address);
    ASSERT_NE(original, kBreakpointByte);
    // The page is cached by this read, before the breakpoint exists.
    EXPECT_EQ(view_byte(run.state, address), original);
    EXPECT_EQ(unpatched_byte(run.state, address), original);

    BreakpointLocation* location = nullptr;
    ASSERT_EQ(engine_add_breakpoint_at_address(run.state, address, &g_no_run_to, &location), 0u);
    ASSERT_EQ(target_byte(run.state, address), kBreakpointByte);
    EXPECT_EQ(view_byte(run.state, address), original);
    EXPECT_EQ(unpatched_byte(run.state, address), original);

    ASSERT_EQ(engine_remove_breakpoint(run.state, location), 0u);
    ASSERT_EQ(target_byte(run.state, address), original);
    EXPECT_EQ(view_byte(run.state, address), original);
    EXPECT_EQ(unpatched_byte(run.state, address), original);
    EXPECT_EQ(run.run_to_exit(), 0u);
}

int g_queries = 0;

int counting_query(u64 address, u32* out_flags, void* user) {
    g_queries++;
    return memview_query_region(address, out_flags, user);
}

TEST(BreakpointView, RegionsAreQueriedOnlyForReadsThatWantTheFlag) {
    DebugRun run;
    ASSERT_EQ(run.launch(target("bp_steps.exe").c_str()), 0u);
    ASSERT_TRUE(run.is_stopped());
    MemoryView* view = engine_current_view(run.state);
    view->query = counting_query;
    g_queries = 0;
    u64 code = run.entry_point;
    u8 bytes[16];
    EXPECT_EQ(engine_read_memory(run.state, code, bytes, sizeof(bytes), nullptr), 0u);
    EXPECT_EQ(g_queries, 0); // the stack walk and the memory windows read without asking

    MEMORY_BASIC_INFORMATION info = {};
    ASSERT_NE(VirtualQueryEx(run.state->process, reinterpret_cast<void*>(code), &info, sizeof(info)), 0u);
    u32 expected = (info.AllocationProtect & 0xF0) ? 1u : 0u;
    u32 flags = 7;
    ASSERT_TRUE(memview_cached_read(view, code, bytes, sizeof(bytes), nullptr, &flags));
    EXPECT_EQ(flags, expected);
    EXPECT_EQ(g_queries, 1);
    flags = 7;
    ASSERT_TRUE(memview_cached_read(view, code + 1, bytes, 1, nullptr, &flags));
    EXPECT_EQ(flags, expected);
    EXPECT_EQ(g_queries, 1); // answered from the tag
    view->query = memview_query_region;
    run.finish();
}

// The sync points of the section holding the entry point, as addresses relative to the module.
std::vector<u64> sync_points(DebugRun& run, const std::vector<u64>& plant_at) {
    std::vector<u64> points;
    ModuleRecord* module = module_at(run.state, run.entry_point);
    EXPECT_NE(module, nullptr);
    if (!module) return points;
    for (u64 relative : plant_at) {
        BreakpointLocation* location = nullptr;
        EXPECT_EQ(engine_add_breakpoint_at_address(run.state, module->base + relative, &g_no_run_to, &location), 0u);
    }
    u64 start = 0, end = 0;
    EXPECT_EQ(engine_get_disassembly_range(run.state, run.entry_point, &start, &end), kResultOk);
    for (u32 s = 0; s < static_cast<u32>(module->section_count); s++) {
        const IMAGE_SECTION_HEADER& h = module->sections[s];
        u64 section_start = module->base + h.VirtualAddress;
        if (run.entry_point < section_start || run.entry_point >= section_start + h.Misc.VirtualSize) continue;
        const SyncPointSlot& slot = module->sync_points[s];
        for (i32 i = 0; i < slot.state; i++) points.push_back(slot.table[i] - module->base);
    }
    return points;
}

TEST(BreakpointView, SyncPointsAreBuiltFromTheOriginalBytes) {
    std::vector<u64> clean;
    std::vector<u64> plant_at;
    {
        DebugRun run;
        ASSERT_EQ(run.launch(target("bp_steps.exe").c_str()), 0u);
        clean = sync_points(run, {});
        ASSERT_GT(clean.size(), 2u);
        // The instructions the build decoded to close each interval: an int3 over the first byte
        // of one longer than a byte would shift every later boundary of that interval.
        ModuleRecord* module = module_at(run.state, run.entry_point);
        for (size_t i = 1; i + 1 < clean.size(); i++) {
            u8 bytes[kMaxInstructionLength] = {};
            SIZE_T got = 0;
            ASSERT_TRUE(ReadProcessMemory(run.state->process, reinterpret_cast<void*>(module->base + clean[i]), bytes,
                                          sizeof(bytes), &got));
            ZydisDecodedInstruction instruction;
            if (disasm_decode_bytes(bytes, got, &instruction) && instruction.length > 1) plant_at.push_back(clean[i]);
        }
        ASSERT_FALSE(plant_at.empty());
        run.finish();
    }
    DebugRun run;
    ASSERT_EQ(run.launch(target("bp_steps.exe").c_str()), 0u);
    std::vector<u64> planted = sync_points(run, plant_at);
    EXPECT_EQ(planted, clean);
    run.finish();
}

} // namespace
