// Disassembly of a real debuggee: its main module, loaded by the engine's debug thread at the
// first stop, read across processes through the engine's memory view, and checked against
// llvm-objdump's listing and llvm-pdbutil's procedures of the same image and PDB.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "disasm_reference.h"
#include "engine_test_support.h"

namespace {

HANDLE g_process;

bool debuggee_bytes(u64 address, void* out, u64 size) {
    SIZE_T got = 0;
    return ReadProcessMemory(g_process, reinterpret_cast<void*>(address), out, size, &got) && got == size;
}

TEST(DebuggeeDisasm, MainModuleFollowsTheReference) {
    std::string exe = std::string(KESTRUNE_DISASM_TARGETS_DIR) + "/engine_output.exe";
    std::replace(exe.begin(), exe.end(), '/', '\\');
    DebugRun run;
    ASSERT_EQ(run.launch(exe.c_str()), 0u);
    ASSERT_TRUE(run.is_stopped());
    int loaded = run.wait_for(kEventModuleLoaded);
    ASSERT_GE(loaded, 0);
    ModuleRecord* module = reinterpret_cast<ModuleRecord*>(run.events[loaded].event.argument);
    ASSERT_EQ(module->pdb_status, static_cast<u32>(kPdbStatusLoaded));
    DisasmReference ref = load_disasm_reference("engine_output_", module);
    ASSERT_FALSE(ref.starts.empty()) << "reference listing missing";
    g_process = run.state->process;

    u32 text = module_section_named(module, ".text");
    expect_sync_points_follow_reference(run.state, module, text, ref);
    // The whole section's sync points come from the function table and the object files' places in
    // it: no compiland of the PDB is read for them, and its procedure table is not built.
    u32 read = 0;
    for (u32 m = 0; m < module->pdb.head.module_count; m++) read += module->pdb.piece_results[m] != 0xFFFFFFFFu;
    EXPECT_LE(read, 1u) << "compilands read for the sync points";
    EXPECT_EQ(module->pdb.built, 0) << "the procedure table was built for the sync points";
    expect_listings_follow_reference(run.state, module, text, ref, debuggee_bytes);
    EXPECT_EQ(module->pdb.built, 0) << "the procedure table was built for the listings";

    // The entry point's interval lists an instruction at the entry point.
    u64 start = 0, end = 0;
    ASSERT_EQ(engine_get_disassembly_range(run.state, run.entry_point, &start, &end), kResultOk);
    EXPECT_LE(start, run.entry_point);
    EXPECT_LT(run.entry_point, end);
    std::vector<Row> rows;
    ASSERT_EQ(engine_disassemble_range(run.state, start, end, collect_row, &rows), kResultOk);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const Row& r) { return r.address == run.entry_point; }));
    run.finish();
}

} // namespace
