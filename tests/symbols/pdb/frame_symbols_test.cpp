// Frame symbols and the disassembler's symbol callback, on a module record built around a
// hand-made PDB.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "engine/stack/callstack.h"
#include "pdb_builder.h"
#include "symbols/codeview.h"
#include "symbols/frame_symbols.h"

namespace {

// Section 1 of the module starts at RVA 0x1000 (kTextRva). kBase + 0x10, used in a later test,
// falls before that section.
constexpr u64 kBase = 0x140000000ull;
constexpr u32 kTextRva = 0x1000;

// Before each test, builds one module named frames.obj with two procedures. Procedure outer sits
// at offset 0x100 of section 1 with length 0x80, and holds a block at 0x110 of length 0x20 with
// one local. A second procedure, with a 200-character name, sits at 0x200 with length 0x10.
class FrameSymbols : public ::testing::Test {
protected:
    LoadedPdb pdb;
    std::unique_ptr<ModuleRecord> module{new ModuleRecord()};
    std::unique_ptr<ThreadRecord> thread{new ThreadRecord()};
    std::string long_name = std::string(200, 'x');

    void SetUp() override {
        TestPdb t;
        u32 name = t.name_offset("Z:\\src\\frames.c");
        TestModule m;
        m.name = "frames.obj";
        SymbolWriter s;
        s.proc(S_GPROC32, "outer", 1, 0x100, 0x80);
        s.block(1, 0x110, 0x20);
        s.local("inner_local");
        // The first end closes the block and the second closes outer, so the block is nested
        // inside the procedure.
        s.end();
        s.end();
        s.proc(S_GPROC32, long_name, 1, 0x200, 0x10);
        s.end();
        m.symbols = s.bytes;
        C13Writer c;
        Bytes sums;
        u32 file = C13Writer::checksum_entry(sums, name, 0, Bytes());
        c.checksums(sums);
        c.lines(1, 0x100, 0x80, {{file, {{0, 10}, {0x10, 11}, {0x30, 12}}}});
        m.c13 = c.bytes;
        t.modules.push_back(m);
        ASSERT_EQ(pdb.open_bytes(t.build(), "frames"), 0u);
        module->base = kBase;
        module->end = kBase + 0x20000;
        module->section_count = 1;
        module->sections[0].VirtualAddress = kTextRva;
        module->sections[0].Misc.VirtualSize = 0x1000;
        // The module record reads the tables owned by the fixture's pdb rather than a load of its
        // own.
        module->pdb.tables = pdb.tables;
    }
    // Turns a section offset into an address: at(0x110) is 0x140000000 + 0x1000 + 0x110 =
    // 0x140001110.
    u64 at(u32 offset) const { return kBase + kTextRva + offset; }
};

TEST_F(FrameSymbols, ScopeOfInnermostAndCallerFrames) {
    ProcedureEntry* proc;
    const void* scope;
    u32 line;
    ASSERT_EQ(pdb.tables.procedure_range_count, 2u);
    // The block's start selects it only for the innermost frame; its end only for a caller.
    sym_symbolize_frame(module.get(), at(0x110), 0, &proc, &scope, &line);
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(scope, proc->first_block);
    EXPECT_EQ(line, 11u);
    sym_symbolize_frame(module.get(), at(0x110), 1, &proc, &scope, &line);
    EXPECT_EQ(scope, proc);
    // The block spans 0x110 to 0x12F, so 0x130 = 0x110 + 0x20 is its end.
    sym_symbolize_frame(module.get(), at(0x130), 1, &proc, &scope, &line);
    EXPECT_EQ(scope, proc->first_block);
    EXPECT_EQ(line, 12u);
    sym_symbolize_frame(module.get(), at(0x130), 0, &proc, &scope, &line);
    EXPECT_EQ(scope, proc);
}

TEST_F(FrameSymbols, CallerFrameNamesTheThreadOnce) {
    ProcedureEntry* proc;
    const void* scope;
    u32 line;
    sym_symbolize_frame(module.get(), at(0x120), 0, &proc, &scope, &line);
    callstack_name_top_function(thread.get(), 0, proc);
    EXPECT_EQ(thread->top_function_name[0], 0);  // the innermost frame does not name it
    sym_symbolize_frame(module.get(), at(0x120), 2, &proc, &scope, &line);
    callstack_name_top_function(thread.get(), 2, proc);
    EXPECT_STREQ(thread->top_function_name, "outer");
    // 0x205 lies in the long-named procedure (0x200 to 0x210), yet the name set at depth 2 stays.
    sym_symbolize_frame(module.get(), at(0x205), 3, &proc, &scope, &line);
    callstack_name_top_function(thread.get(), 3, proc);
    EXPECT_STREQ(thread->top_function_name, "outer");  // already set
}

TEST_F(FrameSymbols, UnknownPlaces) {
    // Outputs start non-null and non-zero so that the expectations show each one is cleared.
    ProcedureEntry* proc = reinterpret_cast<ProcedureEntry*>(1);
    const void* scope = &proc;
    u32 line = 99;
    sym_symbolize_frame(nullptr, at(0x110), 0, &proc, &scope, &line);
    EXPECT_EQ(proc, nullptr);
    EXPECT_EQ(scope, nullptr);
    EXPECT_EQ(line, 0u);
    sym_symbolize_frame(module.get(), kBase + 0x10, 0, &proc, &scope, &line);  // before .text
    EXPECT_EQ(proc, nullptr);
    // Inside the section but in no procedure, and without a line.
    sym_symbolize_frame(module.get(), at(0x190), 0, &proc, &scope, &line);
    EXPECT_EQ(proc, nullptr);
    EXPECT_EQ(line, 0u);
    char buffer[64];
    u64 offset = 0;
    // 0x190 is past outer's end at 0x180 and before 0x200, so the callback returns 0 for no
    // symbol; so does the module base, which lies in no section.
    EXPECT_EQ(sym_disasm_symbol_cb(at(0x190), buffer, sizeof(buffer), &offset, module.get()), 0u);
    EXPECT_EQ(sym_disasm_symbol_cb(kBase, buffer, sizeof(buffer), &offset, module.get()), 0u);
}

TEST_F(FrameSymbols, DisassemblySymbolNamesAndOffsets) {
    char buffer[256];
    u64 offset = 0;
    ASSERT_EQ(sym_disasm_symbol_cb(at(0x123), buffer, sizeof(buffer), &offset, module.get()), 1u);
    EXPECT_STREQ(buffer, "outer");
    // The offset is counted from the procedure's start: 0x123 - 0x100 = 0x23.
    EXPECT_EQ(offset, 0x23u);
    // A 200-character name: its first 124 characters and three dots.
    ASSERT_EQ(sym_disasm_symbol_cb(at(0x204), buffer, sizeof(buffer), &offset, module.get()), 1u);
    EXPECT_EQ(std::string(buffer), std::string(124, 'x') + "...");
    EXPECT_EQ(offset, 4u);
    // Never more than the formatter's buffer.
    char small[16];
    // The sentinel fill shows any byte written past the given size of 10.
    memset(small, 0x55, sizeof(small));
    ASSERT_EQ(sym_disasm_symbol_cb(at(0x204), small, 10, &offset, module.get()), 1u);
    // Ten bytes hold six characters, three dots and the terminator.
    EXPECT_EQ(std::string(small), "xxxxxx...");
    EXPECT_EQ(static_cast<u8>(small[10]), 0x55);
}

}  // namespace
