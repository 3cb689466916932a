// The module loader builds its entries in one walk over each module's records, in scratch memory
// sized from the byte sizes: modules of the smallest records must still have every entry, a
// module cut short ends only its own walk, and line records take the checksums of their own
// module wherever those come in its line data.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "pdb_builder.h"
#include "symbols/codeview.h"
#include "symbols/line_queries.h"
#include "symbols/module_symbols.h"
#include "symbols/source_files.h"

namespace {

// An S_BLOCK32 of its fixed fields only (22 bytes, no name): the smallest block the loader takes.
void smallest_block(Bytes& symbols, u32 offset, u32 length) {
    put_u16(symbols, 20);
    put_u16(symbols, S_BLOCK32);
    put_u32(symbols, 0);  // parent
    put_u32(symbols, 0);  // end
    put_u32(symbols, length);
    put_u32(symbols, offset);
    put_u16(symbols, 1);
}

// An S_GPROC32 with an empty name (40 bytes): the smallest procedure the loader takes. Its end
// field names the stream offset of its last record (0: none).
size_t smallest_procedure(Bytes& symbols, u32 offset, u32 length, u32 end_field) {
    SymbolWriter w;
    w.proc(S_GPROC32, "", 1, offset, length);
    EXPECT_EQ(w.bytes.size(), 40u);
    set_u32(w.bytes, 8, end_field);
    size_t at = symbols.size();
    symbols.insert(symbols.end(), w.bytes.begin(), w.bytes.end());
    return at;
}

TestPdb one_module(const Bytes& symbols) {
    TestPdb pdb;
    TestModule m;
    m.name = "smallest.obj";
    m.symbols = symbols;
    pdb.modules.push_back(m);
    return pdb;
}

// Procedures and blocks of the smallest sizes, as many as the bytes hold: each layout packs the
// module as densely as its kind of record allows, so that a bound derived wrongly from the bytes
// loses entries (or writes past its room).
TEST(ModuleWalk, SmallestRecordsAllHaveTheirEntries) {
    const u32 kCount = 3000;

    {
        // Procedures without children, 40 bytes each.
        Bytes symbols;
        for (u32 i = 0; i < kCount; i++) smallest_procedure(symbols, 0x1000 + 0x10 * i, 0x10, 0);
        LoadedPdb p;
        ASSERT_EQ(p.open_bytes(one_module(symbols).build(), "smallest-procedures"), 0u);
        EXPECT_EQ(p.tables.procedure_capacity, kCount + kCount / 2);
        ASSERT_EQ(p.tables.procedure_range_count, kCount);
        u32 slots = 0;
        for (u32 i = 0; i < p.tables.procedure_capacity; i++) slots += p.tables.procedures[i].record != nullptr;
        EXPECT_EQ(slots, kCount);
        for (u32 i = 0; i < kCount; i++) {
            ProcedureEntry* e = sym_proc_at_section_offset(&p.tables, {1, 0x1000 + 0x10 * i + 0xF});
            ASSERT_NE(e, nullptr) << i;
            EXPECT_EQ(cv_read_u32(e->record + kProcOffset), 0x1000 + 0x10 * i) << i;
            EXPECT_EQ(e->block_count, 0u) << i;
        }
    }

    {
        // One procedure around blocks of 22 bytes, each inside the one before, no S_END at all.
        Bytes symbols;
        size_t proc_at = smallest_procedure(symbols, 0x1000, 0x10000, 0);
        for (u32 i = 0; i < kCount; i++) smallest_block(symbols, 0x1000 + 4 * i, 0x10000 - 8 * i);
        set_u32(symbols, proc_at + 8, static_cast<u32>(4 + symbols.size() - 22));  // the last block
        LoadedPdb p;
        ASSERT_EQ(p.open_bytes(one_module(symbols).build(), "smallest-blocks"), 0u);
        ProcedureEntry* proc = sym_proc_at_section_offset(&p.tables, {1, 0x1000});
        ASSERT_NE(proc, nullptr);
        ASSERT_EQ(proc->block_count, kCount);
        for (u32 i = 0; i < kCount; i++) {
            const BlockEntry& b = proc->first_block[i];
            EXPECT_EQ(b.record, proc->record + 40 + 22 * i) << i;
            EXPECT_EQ(b.parent, i ? static_cast<const void*>(&proc->first_block[i - 1]) : proc) << i;
        }
        EXPECT_EQ(sym_scope_at(proc, 0x1000 + 4 * (kCount - 1), 0), &proc->first_block[kCount - 1]);
    }

    {
        // Procedures of one block each.
        Bytes symbols;
        for (u32 i = 0; i < kCount; i++) {
            size_t at = smallest_procedure(symbols, 0x1000 + 0x10 * i, 0x10, 0);
            set_u32(symbols, at + 8, static_cast<u32>(4 + symbols.size()));
            smallest_block(symbols, 0x1000 + 0x10 * i + 4, 4);
        }
        LoadedPdb p;
        ASSERT_EQ(p.open_bytes(one_module(symbols).build(), "smallest-mixed"), 0u);
        ASSERT_EQ(p.tables.procedure_range_count, kCount);
        for (u32 i = 0; i < kCount; i++) {
            ProcedureEntry* e = sym_proc_at_section_offset(&p.tables, {1, 0x1000 + 0x10 * i});
            ASSERT_NE(e, nullptr) << i;
            ASSERT_EQ(e->block_count, 1u) << i;
            EXPECT_EQ(e->first_block[0].parent, e) << i;
            EXPECT_EQ(cv_read_u32(e->first_block[0].record + kBlockOffset), 0x1000 + 0x10 * i + 4) << i;
        }
    }
}

// A module whose last record runs past its symbol bytes: its walk ends there, with what came
// before (the cut procedure included, up to its last whole record), and the next module is whole.
TEST(ModuleWalk, ALastRecordCutShortEndsOnlyItsModule) {
    TestPdb pdb;
    u32 path_one = pdb.name_offset("Z:\\src\\cut.c");
    u32 path_two = pdb.name_offset("Z:\\src\\whole.c");

    TestModule cut;
    cut.name = "cut.obj";
    SymbolWriter s;
    s.proc(S_GPROC32, "before_cut", 1, 0x100, 0x20);
    s.local("kept");
    s.end();
    size_t cut_proc = s.proc(S_GPROC32, "cut_short", 1, 0x120, 0x20);
    s.local("inside");
    s.block(1, 0x128, 0x8);
    s.local("in_block");
    size_t last_whole = s.position();
    put_u16(s.bytes, 0x40);  // a record of 0x42 bytes with its header alone in the module
    put_u16(s.bytes, S_LOCAL);
    set_u32(s.bytes, cut_proc - 4 + 8, static_cast<u32>(s.position() + 0x40));  // its S_END, never reached
    cut.symbols = s.bytes;
    C13Writer c;
    Bytes sums;
    u32 file = C13Writer::checksum_entry(sums, path_one, 1, md5_bytes(1));
    c.lines(1, 0x100, 0x40, {{file, {{0, 3}, {0x20, 9}}}});
    c.checksums(sums);
    cut.c13 = c.bytes;
    pdb.modules.push_back(cut);

    TestModule whole;
    whole.name = "whole.obj";
    SymbolWriter w;
    w.proc(S_GPROC32, "after_cut", 1, 0x200, 0x10);
    w.local("local_of_after");
    w.end();
    whole.symbols = w.bytes;
    C13Writer d;
    Bytes sums_two;
    u32 file_two = C13Writer::checksum_entry(sums_two, path_two, 1, md5_bytes(2));
    d.lines(1, 0x200, 0x10, {{file_two, {{0, 40}}}});
    d.checksums(sums_two);
    whole.c13 = d.bytes;
    pdb.modules.push_back(whole);

    LoadedPdb p;
    ASSERT_EQ(p.open_bytes(pdb.build(), "cut-short"), 0u);
    ProcedureEntry* before = sym_find_procedure(&p.tables, "before_cut");
    ProcedureEntry* cut_short = sym_find_procedure(&p.tables, "cut_short");
    ProcedureEntry* after = sym_find_procedure(&p.tables, "after_cut");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(cut_short, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(before->lists.local_count, 1u);
    EXPECT_EQ(cut_short->lists.local_count, 1u);
    ASSERT_EQ(cut_short->block_count, 1u);
    EXPECT_EQ(cut_short->first_block[0].lists.local_count, 1u);
    EXPECT_EQ(cut_short->records_end - cut_short->record, static_cast<ptrdiff_t>(last_whole - cut_proc));
    EXPECT_EQ(after->lists.local_count, 1u);
    EXPECT_EQ(p.tables.procedure_range_count, 3u);

    struct Expected {
        u32 offset;
        u32 line;
        const char* path;
    };
    for (const Expected& e : {Expected{0x100, 3, "Z:\\src\\cut.c"}, Expected{0x120, 9, "Z:\\src\\cut.c"},
                              Expected{0x200, 40, "Z:\\src\\whole.c"}}) {
        SourceLocation loc;
        sym_source_location_at(&loc, &p.tables, {1, e.offset});
        EXPECT_EQ(loc.line, e.line) << e.offset;
        EXPECT_STREQ(loc.file_path, e.path) << e.offset;
    }
    EXPECT_EQ(p.tables.line_count, 3u);
}

// Where a module's checksum subsection lies among its lines decides nothing: its line records take
// their files from it, and its paths are registered, as when it comes first. A module without
// checksums keeps no lines and registers nothing, and leaves the next module's records alone.
TEST(ModuleWalk, LineRecordsTakeTheChecksumsOfTheirOwnModule) {
    struct Record {
        u32 offset;
        u32 line;
        const char* path;  // null: no record there
    };
    struct Case {
        const char* name;
        std::function<void(TestPdb&)> build;
        std::vector<Record> records;
        std::vector<const char*> registered;
        std::vector<const char*> not_registered;
    };
    // One module of one procedure at 1:0x1000 with the given C13 data.
    auto module = [](TestPdb& pdb, const std::string& name, u32 offset, const Bytes& c13) {
        TestModule m;
        m.name = name;
        SymbolWriter s;
        s.proc(S_GPROC32, name, 1, offset, 0x40);
        s.end();
        m.symbols = s.bytes;
        m.c13 = c13;
        pdb.modules.push_back(m);
    };
    const std::vector<Case> cases = {
        {"checksums after the lines, two files in one subsection",
         [&](TestPdb& pdb) {
             Bytes sums;
             u32 a = C13Writer::checksum_entry(sums, pdb.name_offset("Z:\\src\\a.c"), 1, md5_bytes(1));
             u32 b = C13Writer::checksum_entry(sums, pdb.name_offset("Z:\\src\\b.h"), 1, md5_bytes(2));
             C13Writer c;
             c.lines(1, 0x1000, 0x30, {{a, {{0, 10}, {8, 11}}}, {b, {{0x10, 5}}}, {a, {{0x20, 12}}}});
             c.lines(1, 0x1030, 0x10, {{b, {{0, 6}}}});
             c.checksums(sums);
             module(pdb, "after.obj", 0x1000, c.bytes);
         },
         {{0x1000, 10, "Z:\\src\\a.c"}, {0x1008, 11, "Z:\\src\\a.c"}, {0x1010, 5, "Z:\\src\\b.h"},
          {0x1020, 12, "Z:\\src\\a.c"}, {0x1030, 6, "Z:\\src\\b.h"}},
         {"Z:\\src\\a.c", "Z:\\src\\b.h"},
         {}},
        {"a module without checksums, then one with them",
         [&](TestPdb& pdb) {
             C13Writer bare;
             bare.lines(1, 0x1000, 0x40, {{0, {{0, 1}, {0x10, 2}, {0x20, 3}}}});
             module(pdb, "bare.obj", 0x1000, bare.bytes);
             Bytes sums;
             u32 c = C13Writer::checksum_entry(sums, pdb.name_offset("Z:\\src\\c.c"), 1, md5_bytes(3));
             C13Writer with;
             with.lines(1, 0x2000, 0x40, {{c, {{0, 20}, {0x10, 21}}}});
             with.checksums(sums);
             module(pdb, "with.obj", 0x2000, with.bytes);
         },
         {{0x1000, 0, nullptr}, {0x1010, 0, nullptr}, {0x1020, 0, nullptr}, {0x2000, 20, "Z:\\src\\c.c"},
          {0x2010, 21, "Z:\\src\\c.c"}},
         {"Z:\\src\\c.c"},
         {}},
        {"two checksum subsections: the last serves all the module's lines",
         [&](TestPdb& pdb) {
             Bytes first, last;
             C13Writer::checksum_entry(first, pdb.name_offset("Z:\\src\\first.c"), 1, md5_bytes(4));
             C13Writer::checksum_entry(last, pdb.name_offset("Z:\\src\\last.c"), 1, md5_bytes(5));
             C13Writer c;
             c.lines(1, 0x1000, 0x20, {{0, {{0, 7}}}});
             c.checksums(first);
             c.lines(1, 0x1020, 0x20, {{0, {{0, 8}}}});
             c.checksums(last);
             module(pdb, "twice.obj", 0x1000, c.bytes);
         },
         {{0x1000, 7, "Z:\\src\\last.c"}, {0x1020, 8, "Z:\\src\\last.c"}},
         {"Z:\\src\\last.c"},
         {"Z:\\src\\first.c"}},
        {"a file id past the checksums: a record without a file",
         [&](TestPdb& pdb) {
             Bytes sums;
             u32 d = C13Writer::checksum_entry(sums, pdb.name_offset("Z:\\src\\d.c"), 1, md5_bytes(6));
             C13Writer c;
             c.lines(1, 0x1000, 0x40, {{0x400, {{0, 30}}}, {d, {{0x10, 31}}}});
             c.checksums(sums);
             module(pdb, "past.obj", 0x1000, c.bytes);
         },
         {{0x1000, 30, ""}, {0x1010, 31, "Z:\\src\\d.c"}},
         {"Z:\\src\\d.c"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPdb pdb;
        c.build(pdb);
        LoadedPdb p;
        ASSERT_EQ(p.open_bytes(pdb.build(), "line-walk"), 0u);
        u32 expected_count = 0;
        for (const Record& r : c.records) {
            LineRecord* found = lines_find_by_address(&p.tables, {1, r.offset});
            if (!r.path) {
                EXPECT_EQ(found, nullptr) << std::hex << r.offset;
                continue;
            }
            expected_count++;
            ASSERT_NE(found, nullptr) << std::hex << r.offset;
            EXPECT_EQ(found->offset, r.offset);
            EXPECT_EQ(found->line, r.line) << std::hex << r.offset;
            SourceLocation loc;
            sym_source_location_at(&loc, &p.tables, {1, r.offset});
            EXPECT_STREQ(loc.file_path ? loc.file_path : "", r.path) << std::hex << r.offset;
        }
        EXPECT_EQ(p.tables.line_count, expected_count);
        for (const char* path : c.registered) {
            u32 name = source_files_find(&p.tables.source_files, path);
            ASSERT_NE(name, 0xFFFFFFFFu) << path;
            EXPECT_STREQ(p.tables.names + name, path);
        }
        for (const char* path : c.not_registered)
            EXPECT_EQ(source_files_find(&p.tables.source_files, path), 0xFFFFFFFFu) << path;
    }
}

}  // namespace
