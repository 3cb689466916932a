// Procedures, scopes and line tables: hand-made module streams for the format's corners, and the
// debuggee symbols_multi for what clang and lld really write.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "pdb_builder.h"
#include "symbols/codeview.h"
#include "symbols/global_symbols.h"
#include "symbols/line_queries.h"
#include "symbols/module_symbols.h"
#include "symbols/source_files.h"

namespace {

// The value of an S_CONSTANT record (0 when it has none).
i64 constant_value(const u8* record) {
    // The out-parameters are filled by sym_constant_fields; when it rejects the record, the
    // function returns 0, so a failed parse cannot be told apart from a constant whose value is 0.
    u32 type;
    u64 value = 0;
    bool is_signed;
    const char* name;
    if (!sym_constant_fields(record, &type, &value, &is_signed, &name)) return 0;
    // The unsigned 64 bits are reinterpreted rather than converted, which is how kNegative below
    // comes back as -7; is_signed is not consulted here.
    return static_cast<i64>(value);
}

// Flattens the address-ordered line table to (line, length) pairs, dropping section and offset, so
// a whole table can be compared with one EXPECT_EQ.
std::vector<std::pair<u32, u32>> records_by_address(const SymbolTables& t) {
    std::vector<std::pair<u32, u32>> out;
    for (u32 i = 0; i < t.line_count; i++) out.push_back({t.lines_by_address[i].line, t.lines_by_address[i].length});
    return out;
}

TEST(LineRecords, MergeEntriesOfOneLine) {
    // 10, 10, 11 at 0, 4, 8 of a 16-byte contribution: line 10 for 8 bytes, line 11 for 8.
    LoadedPdb p;
    // Each pair is {offset within the function, line}, and 16 is the contribution's length.
    ASSERT_EQ(p.open_bytes(one_function({{0, 10}, {4, 10}, {8, 11}}, 16).build(), "merge"), 0u);
    EXPECT_EQ(records_by_address(p.tables), (std::vector<std::pair<u32, u32>>{{10, 8}, {11, 8}}));
    // Record offsets are section-relative: the entry at 8 lands at 0x108, so the contribution
    // starts at 0x100.
    EXPECT_EQ(p.tables.lines_by_address[1].offset, 0x108u);
}

TEST(LineRecords, SameOffsetKeepsTheSecondLine) {
    LoadedPdb p;
    ASSERT_EQ(p.open_bytes(one_function({{0, 5}, {0, 6}, {8, 7}}, 16).build(), "same-offset"), 0u);
    EXPECT_EQ(records_by_address(p.tables), (std::vector<std::pair<u32, u32>>{{6, 8}, {7, 8}}));
}

TEST(LineRecords, FileAndLineBindsWithinTheWindow) {
    // Code at lines 43 and 50 only.
    LoadedPdb p;
    ASSERT_EQ(p.open_bytes(one_function({{0, 43}, {8, 60}}, 16).build(), "window"), 0u);
    // The path differs from the registered one in case and separators, yet is found, so the lookup
    // compares paths without regard to either.
    u32 file = source_files_find(&p.tables.source_files, "z:/SRC/one.c");
    ASSERT_NE(file, 0xFFFFFFFFu);
    // A query line with no code binds forward to the next line that has code: 40 reaches 43.
    LineRecord* r = lines_find_by_file_line(&p.tables, file, 40);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->line, 43u);
    EXPECT_EQ(lines_find_by_file_line(&p.tables, file, 50), nullptr);  // 50..59 have no code
    // 51 reaches 60, nine lines on; 50 is ten short and finds nothing, so the window spans at most
    // nine lines.
    r = lines_find_by_file_line(&p.tables, file, 51);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->line, 60u);
    // Past the last line with code there is nothing to bind to.
    EXPECT_EQ(lines_find_by_file_line(&p.tables, file, 61), nullptr);
    // 0xFFFFFFFF is the not-found value of source_files_find.
    EXPECT_EQ(source_files_find(&p.tables.source_files, "Z:\\src\\two.c"), 0xFFFFFFFFu);
}

// The source-file set takes its capacity from the "/names" bucket count: with no buckets nothing
// is registered, and with fewer buckets than paths the set fills up and drops the rest, without
// probing forever; the line records are there either way.
TEST(SourceFiles, CapacityFromTheNamesBucketCount) {
    // 0 registers nothing, 1 and 2 are fewer than the three paths, and 64 is ample.
    for (u32 buckets : {0u, 1u, 2u, 64u}) {
        TestPdb pdb;
        TestModule m;
        m.name = "files.obj";
        SymbolWriter s;
        s.proc(S_GPROC32, "f", 1, 0x100, 0x30);
        s.end();
        m.symbols = s.bytes;
        Bytes sums;
        std::vector<FileBlock> blocks;
        for (u32 i = 0; i < 3; i++) {
            // name_offset puts the path into "/names" and returns the offset the checksum entry
            // refers to.
            u32 name = pdb.name_offset("Z:\\src\\file" + std::to_string(i) + ".c");
            blocks.push_back({C13Writer::checksum_entry(sums, name, 1, md5_bytes(static_cast<u8>(i))), {{0x10 * i, 5 + i}}});
        }
        C13Writer c;
        c.checksums(sums);
        // One subsection covers section 1 from 0x100 for 0x30 bytes, with all three file blocks.
        c.lines(1, 0x100, 0x30, blocks);
        m.c13 = c.bytes;
        pdb.modules.push_back(m);
        pdb.names_buckets = buckets;
        LoadedPdb p;
        ASSERT_EQ(p.open_bytes(pdb.build(), "buckets"), 0u) << buckets;
        // The line records do not depend on the file set: all three are present even with zero
        // buckets.
        EXPECT_EQ(p.tables.line_count, 3u);
        // Registered files are min(buckets, 3): 0, 1, 2 and 3 for the four runs.
        EXPECT_EQ(p.tables.source_files.count, std::min(buckets, 3u)) << buckets;
        u32 found = 0;
        for (u32 i = 0; i < 3; i++)
            found += source_files_find(&p.tables.source_files, ("Z:\\src\\file" + std::to_string(i) + ".c").c_str()) !=
                     0xFFFFFFFFu;
        EXPECT_EQ(found, std::min(buckets, 3u)) << buckets;
        // An unregistered path is still rejected when the set is full, so the lookup must stop
        // after trying every slot.
        EXPECT_EQ(source_files_find(&p.tables.source_files, "Z:\\src\\other.c"), 0xFFFFFFFFu);
    }
}

TEST(LineRecords, AddressLookupComparesSectionsFirst) {
    // A record of section 3 at a small offset and one of section 2 at a large one: an address in
    // section 2 beyond section 3's record must still find section 2's.
    TestPdb pdb;
    u32 name = pdb.name_offset("Z:\\src\\two.c");
    TestModule m;
    m.name = "two.obj";
    SymbolWriter s;
    s.proc(S_GPROC32, "in_two", 2, 0x5000, 0x10);
    s.end();
    s.proc(S_GPROC32, "in_three", 3, 0x10, 0x10);
    s.end();
    m.symbols = s.bytes;
    C13Writer c;
    Bytes sums;
    // checksum_entry appends the entry to sums and returns the file id the line blocks use.
    u32 file = C13Writer::checksum_entry(sums, name, 1, md5_bytes(2));
    c.checksums(sums);
    c.lines(2, 0x5000, 0x10, {{file, {{0, 1}}}});
    c.lines(3, 0x10, 0x10, {{file, {{0, 2}}}});
    m.c13 = c.bytes;
    pdb.modules.push_back(m);
    LoadedPdb p;
    ASSERT_EQ(p.open_bytes(pdb.build(), "sections"), 0u);
    // 0x5008 lies inside 0x5000..0x5010, beyond section 3's record at 0x10.
    LineRecord* r = lines_find_by_address(&p.tables, {2, 0x5008});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->line, 1u);
    EXPECT_EQ(lines_find_by_address(&p.tables, {2, 0x5010}), nullptr);  // one past the end
    // 0x0f is one byte before section 3's only record.
    EXPECT_EQ(lines_find_by_address(&p.tables, {3, 0x0f}), nullptr);
    // Procedures use the same half-open range: 0x500f is in_two's last byte and 0x5010 is outside.
    ProcedureEntry* proc = sym_proc_at_section_offset(&p.tables, {2, 0x500f});
    ASSERT_NE(proc, nullptr);
    EXPECT_STREQ(sym_proc_name(proc), "in_two");
    EXPECT_EQ(sym_proc_at_section_offset(&p.tables, {2, 0x5010}), nullptr);
    SourceLocation loc;
    sym_source_location_at(&loc, &p.tables, {3, 0x11});
    EXPECT_STREQ(loc.file_path, "Z:\\src\\two.c");
    EXPECT_EQ(loc.line, 2u);
    EXPECT_EQ(loc.checksum_kind, 1u);
    EXPECT_EQ(loc.checksum_size, 16u);
    ASSERT_NE(loc.checksum, nullptr);
    EXPECT_EQ(memcmp(loc.checksum, md5_bytes(2).data(), 16), 0);
    // Section 4 has no records; the fields of loc, still holding the previous answer, come back
    // cleared, so the call resets them on a miss.
    sym_source_location_at(&loc, &p.tables, {4, 0});
    EXPECT_EQ(loc.file_path, nullptr);
    EXPECT_EQ(loc.line, 0u);
}

TEST(LineRecords, OverlappingRecordsAreBisected) {
    // Two subsections over the same bytes: the records overlap, so no index is built and the
    // lookup bisects the whole array.
    TestPdb pdb = one_function({{0, 1}, {8, 2}}, 16);
    TestModule& m = pdb.modules[0];
    C13Writer extra;
    // The extra subsection covers 0x104..0x114, overlapping both records of the base function.
    extra.lines(1, 0x104, 16, {{0, {{0, 7}}}});
    m.c13.insert(m.c13.end(), extra.bytes.begin(), extra.bytes.end());
    LoadedPdb p;
    ASSERT_EQ(p.open_bytes(pdb.build(), "overlap"), 0u);
    EXPECT_EQ(p.tables.line_address_index, nullptr);
    EXPECT_EQ(p.tables.line_count, 3u);
    // The scan starts below 0x100 and ends past 0x114, covering the union of the records and both
    // sides of it.
    for (u32 offset = 0xF8; offset < 0x120; offset++) {
        LineRecord* r = lines_find_by_address(&p.tables, {1, offset});
        if (offset < 0x100 || offset >= 0x114) {
            EXPECT_EQ(r, nullptr) << offset;
        } else {
            ASSERT_NE(r, nullptr) << offset;
            // With overlaps, any covering record may come back; the only requirement is that it
            // contains the offset.
            EXPECT_TRUE(r->offset <= offset && offset < r->offset + r->length) << offset;
        }
    }
}

TEST(ProcedureScopes, ListsPerScopeAndBlockBoundaries) {
    TestPdb pdb;
    TestModule m;
    m.name = "scopes.obj";
    SymbolWriter s;
    // The procedure spans 0x200..0x300 in section 1.
    s.proc(S_LPROC32, "scoped", 1, 0x200, 0x100);
    s.frameproc();
    s.local("a");
    s.defrange_fp(-8);
    // Register-relative records on rbp and rsp are counted; the one on register 0x150 is not,
    // giving two.
    s.regrel(kCvRegisterRbp, 16, "r1");
    s.regrel(kCvRegisterRsp, 8, "r2");
    s.regrel(0x150, 8, "other_register");
    s.data(S_LDATA32, "scoped::s", 3, 0x40);
    s.data(S_LTHREAD32, "scoped::t", 5, 0x8);
    // Block 0 spans 0x210..0x250; block 1 (0x220..0x230) nests in it, and block 2 (0x260..0x280)
    // sits directly under the procedure.
    s.block(1, 0x210, 0x40);
    s.local("b");
    s.defrange_fp(-12);
    s.block(1, 0x220, 0x10);
    s.local("c");
    s.local("d");
    s.end();
    s.end();
    s.block(1, 0x260, 0x20);
    s.data(S_LDATA32, "scoped::u", 3, 0x48);
    s.end();
    s.end();
    m.symbols = s.bytes;
    pdb.modules.push_back(m);
    // A module with no symbol stream must load without error and add no procedure.
    TestModule empty;
    empty.name = "no_stream.obj";
    empty.has_stream = false;
    pdb.modules.push_back(empty);
    LoadedPdb p;
    ASSERT_EQ(p.open_bytes(pdb.build(), "scopes"), 0u);
    ProcedureEntry* proc = sym_find_procedure(&p.tables, "scoped");
    ASSERT_NE(proc, nullptr);
    EXPECT_NE(proc->frame_record, nullptr);
    EXPECT_EQ(proc->lists.local_count, 1u);
    EXPECT_EQ(proc->lists.defrange_count, 1u);
    EXPECT_EQ(proc->lists.regrel_count, 2u);
    ASSERT_NE(proc->lists.first_regrel, nullptr);
    // The name of a register-relative record starts 14 bytes in; the first in stream order is r1.
    EXPECT_STREQ(reinterpret_cast<const char*>(proc->lists.first_regrel + 14), "r1");
    EXPECT_EQ(proc->lists.static_count, 1u);
    EXPECT_EQ(proc->lists.thread_local_count, 1u);
    // Blocks are stored flat in stream order, with nesting kept only through parent.
    ASSERT_EQ(proc->block_count, 3u);
    BlockEntry* b = proc->first_block;
    EXPECT_EQ(b[0].parent, proc);
    EXPECT_EQ(b[0].lists.local_count, 1u);
    EXPECT_EQ(b[1].parent, &b[0]);
    EXPECT_EQ(b[1].lists.local_count, 2u);
    EXPECT_EQ(b[2].parent, proc);
    EXPECT_EQ(b[2].lists.static_count, 1u);
    EXPECT_EQ(b[2].lists.local_count, 0u);

    // Innermost frame: start <= offset < end; caller frames: start < offset <= end.
    EXPECT_EQ(sym_scope_at(proc, 0x220, 0), &b[1]);
    // With 1, start is exclusive: 0x220 is block 1's first byte so it is skipped, and block 0
    // (0x210 < 0x220 <= 0x250) is chosen.
    EXPECT_EQ(sym_scope_at(proc, 0x220, 1), &b[0]);
    // 0x230 is block 1's end, excluded for the innermost frame, leaving block 0.
    EXPECT_EQ(sym_scope_at(proc, 0x230, 0), &b[0]);
    // For a caller the end is inclusive, so 0x230 still belongs to block 1.
    EXPECT_EQ(sym_scope_at(proc, 0x230, 1), &b[1]);
    // 0x250 is block 0's end and lies in no block at depth 0, so the procedure itself is the
    // scope.
    EXPECT_EQ(sym_scope_at(proc, 0x250, 0), proc);
    // 0x280 is block 2's end, inside it only by the caller rule.
    EXPECT_EQ(sym_scope_at(proc, 0x280, 1), &b[2]);
    EXPECT_EQ(sym_scope_at(proc, 0x280, 0), proc);
    // Only scoped contributes a procedure range; the stream-less module adds none.
    EXPECT_EQ(p.tables.procedure_range_count, 1u);
}

// The records of an inlined call belong to the inlined function: the scope around the call counts
// none of them (a block inside the call does not end the scope around it either), and the procedure
// says where its inlined calls start and how far its records were read whole.
TEST(ProcedureScopes, InlinedCallsAreNotTheEnclosingScopes) {
    TestPdb pdb;
    TestModule m;
    m.name = "inlined.obj";
    SymbolWriter s;
    s.proc(S_GPROC32, "outer", 1, 0x300, 0x80);
    s.local("kept");
    s.defrange_fp(-4);
    s.block(1, 0x310, 0x40);
    // Stream position of the inline site, compared with first_inline_site below.
    size_t site = s.position();
    // The site's body is twelve zero bytes; only its kind matters for scoping.
    s.raw(S_INLINESITE, Bytes(12, 0));
    s.local("callee_local");
    s.defrange_fp(-8);
    s.block(1, 0x318, 0x8); // a block of the inlined function, ended inside it
    s.local("callee_block_local");
    s.end();
    s.raw(S_INLINESITE_END, Bytes());
    s.local("after_call");
    s.defrange_fp(-12);
    // This ends block 0 (0x310..0x350), after the call has ended.
    s.end();
    // Position of the procedure's own S_END, the last record read.
    size_t last = s.position();
    s.end();
    m.symbols = s.bytes;
    pdb.modules.push_back(m);
    LoadedPdb p;
    ASSERT_EQ(p.open_bytes(pdb.build(), "inlined"), 0u);
    ProcedureEntry* proc = sym_find_procedure(&p.tables, "outer");
    ASSERT_NE(proc, nullptr);
    // Only kept counts; callee_local lies inside the call.
    EXPECT_EQ(proc->lists.local_count, 1u);
    EXPECT_EQ(proc->lists.defrange_count, 1u);
    // The block opened inside the inlined call is not one of the procedure's blocks.
    ASSERT_EQ(proc->block_count, 1u);
    EXPECT_EQ(proc->first_block[0].lists.local_count, 1u); // after_call only
    EXPECT_STREQ(reinterpret_cast<const char*>(proc->first_block[0].lists.first_local + kLocalName), "after_call");
    ASSERT_NE(proc->first_inline_site, nullptr);
    EXPECT_EQ(cv_record_kind(proc->first_inline_site), S_INLINESITE);
    // Positions count the stream's 4-byte signature, which the copy leaves out; the procedure is
    // the first record, and its S_END (4 bytes) is the last.
    EXPECT_EQ(proc->first_inline_site - proc->record, static_cast<ptrdiff_t>(site - 4));
    // records_end is one past the procedure's S_END: its position less the 4-byte signature, plus
    // its 4-byte length.
    EXPECT_EQ(proc->records_end - proc->record, static_cast<ptrdiff_t>(last - 4 + 4));
}

TEST(ProcedureTable, OverloadsShareAProbeSequence) {
    TestPdb pdb;
    TestModule m;
    m.name = "many.obj";
    SymbolWriter s;
    // Forty procedures of 16 bytes each; every fourth is named same, giving ten overloads of one
    // name.
    for (u32 i = 0; i < 40; i++) {
        s.proc(S_GPROC32, i % 4 == 0 ? "same" : "f" + std::to_string(i), 1, 0x1000 + 0x10 * i, 0x10);
        s.end();
    }
    m.symbols = s.bytes;
    pdb.modules.push_back(m);
    LoadedPdb p;
    ASSERT_EQ(p.open_bytes(pdb.build(), "overloads"), 0u);
    // Capacity is 60 for 40 procedures, one and a half times the count.
    EXPECT_EQ(p.tables.procedure_capacity, 60u);
    u32 same = 0, all = 0;
    // Empty slots have a null record and are skipped.
    for (u32 i = 0; i < p.tables.procedure_capacity; i++) {
        if (!p.tables.procedures[i].record) continue;
        all++;
        if (strcmp(sym_proc_name(&p.tables.procedures[i]), "same") == 0) same++;
    }
    EXPECT_EQ(all, 40u);
    EXPECT_EQ(same, 10u);
    for (u32 i = 0; i < 40; i++) {
        // An address 3 bytes inside each procedure must find that procedure even among the ten
        // sharing a name.
        ProcedureEntry* e = sym_proc_at_section_offset(&p.tables, {1, 0x1000 + 0x10 * i + 3});
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(cv_read_u32(e->record + kProcOffset), 0x1000 + 0x10 * i);
    }
}

TEST(GlobalSymbols, ChainsAndKinds) {
    TestPdb pdb;
    SymbolWriter g;
    // Each record's start is noted so the hash records below can point at it.
    size_t a = g.bytes.size();
    // counter appears twice at different offsets, so the lookup must chain the two.
    g.data(S_LDATA32, "counter", 3, 0x10, 0x74);
    size_t b = g.bytes.size();
    g.data(S_LDATA32, "counter", 3, 0x20, 0x75);
    size_t c = g.bytes.size();
    g.data(S_GDATA32, "total", 4, 0x30, 0x41);
    size_t d = g.bytes.size();
    g.data(S_GTHREAD32, "tls", 6, 0x8, 0x74);
    size_t e = g.bytes.size();
    g.constant("limit", 0x74, 12);
    size_t f = g.bytes.size();
    // A procedure in the global stream is not global data and must be left out of every data
    // table.
    g.proc(S_GPROC32, "not_global_data", 1, 0, 1);
    pdb.global_records = g.bytes;
    pdb.global_offsets = {static_cast<u32>(a), static_cast<u32>(b), static_cast<u32>(c), static_cast<u32>(d),
                          static_cast<u32>(e), static_cast<u32>(f)};
    Bytes file = pdb.build();
    LoadedPdb p;
    ASSERT_EQ(p.open_bytes(file, "globals"), 0u);
    GlobalDataEntry* entry = nullptr;
    // The name length is passed explicitly and must match the name: 7 for counter.
    ASSERT_TRUE(sym_find_global_data(&p.tables, "counter", 7, &entry));
    // The record says section 3 and the entry holds 2, so section_index is one less than the
    // record's section.
    EXPECT_EQ(entry->section_index, 2u);
    EXPECT_EQ(entry->offset, 0x10u);
    EXPECT_EQ(entry->type_index, 0x74u);
    // next indexes global_data; 0xFFFFFFFF ends the chain after the second counter.
    ASSERT_NE(entry->next, 0xFFFFFFFFu);
    EXPECT_EQ(p.tables.global_data[entry->next].offset, 0x20u);
    EXPECT_EQ(p.tables.global_data[entry->next].next, 0xFFFFFFFFu);
    ASSERT_TRUE(sym_find_global_data(&p.tables, "total", 5, &entry));
    EXPECT_EQ(entry->section_index, 3u);
    EXPECT_FALSE(sym_find_global_data(&p.tables, "absent", 6, &entry));
    EXPECT_EQ(p.tables.global_data_capacity, 4u);  // 3 records + 1
    // Thread-locals and constants have lookups of their own, apart from global data.
    EXPECT_NE(sym_find_thread_local(&p.tables, "tls", 3), nullptr);
    const u8* limit = sym_find_constant(&p.tables, "limit", 5);
    ASSERT_NE(limit, nullptr);
    EXPECT_EQ(constant_value(limit), 12);
    // tls exists but is not a constant, so kinds do not cross.
    EXPECT_EQ(sym_find_constant(&p.tables, "tls", 3), nullptr);

    // A hash record of offset 0 is skipped; one past the records is ignored.
    pdb.global_offsets = {0xFFFFFFFFu, 0x7FFFFFF0u, static_cast<u32>(c)};
    LoadedPdb q;
    ASSERT_EQ(q.open_bytes(pdb.build(), "globals-odd"), 0u);
    EXPECT_TRUE(sym_find_global_data(&q.tables, "total", 5, &entry));
    // counter's records are still in the stream, but without a hash record they are not found.
    EXPECT_FALSE(sym_find_global_data(&q.tables, "counter", 7, &entry));
}

TEST(GlobalSymbols, FullTableLookupEnds) {
    // One record: a table of capacity 1 with no empty slot; an absent name must not loop.
    TestPdb pdb;
    SymbolWriter g;
    g.data(S_GDATA32, "only", 4, 0, 0x74);
    pdb.global_records = g.bytes;
    // The hash record points at the only record, at offset 0.
    pdb.global_offsets = {0};
    LoadedPdb p;
    ASSERT_EQ(p.open_bytes(pdb.build(), "full"), 0u);
    EXPECT_EQ(p.tables.global_data_capacity, 1u);
    GlobalDataEntry* entry = nullptr;
    EXPECT_TRUE(sym_find_global_data(&p.tables, "only", 4, &entry));
    // The lookup must stop after probing the single occupied slot.
    EXPECT_FALSE(sym_find_global_data(&p.tables, "other", 5, &entry));
}

// What clang and lld wrote for symbols_multi: scopes of scopes_walk, statics of data_touch,
// globals and constants of several objects.
class RealDebuggee : public ::testing::Test {
protected:
    LoadedPdb pdb;
    // Each test opens the debuggee afresh; a nonzero result fails the test.
    void SetUp() override { ASSERT_EQ(pdb.open_path(targets_dir() + "/symbols_multi.pdb"), 0u); }
    // The name of a local record starts 10 bytes into it.
    const char* local_name(const u8* record) { return reinterpret_cast<const char*>(record + 10); }
};

TEST_F(RealDebuggee, NestedBlocksOfScopesWalk) {
    ProcedureEntry* proc = sym_find_procedure(&pdb.tables, "scopes_walk");
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->lists.local_count, 2u);  // depth, outer
    ASSERT_NE(proc->lists.first_local, nullptr);
    EXPECT_STREQ(local_name(proc->lists.first_local), "depth");
    EXPECT_EQ(proc->lists.static_count, 1u);  // s_inner_static
    ASSERT_EQ(proc->block_count, 5u);
    const char* expected[] = {"first", "second", "k", "third", "again"};
    // first nests in the procedure, second in first, k in second, third in k, and again sits back
    // at procedure level.
    const void* parents[] = {proc, &proc->first_block[0], &proc->first_block[1], &proc->first_block[2], proc};
    for (u32 i = 0; i < 5; i++) {
        const BlockEntry& b = proc->first_block[i];
        EXPECT_EQ(b.lists.local_count, 1u) << i;
        ASSERT_NE(b.lists.first_local, nullptr);
        EXPECT_STREQ(local_name(b.lists.first_local), expected[i]);
        EXPECT_EQ(b.parent, parents[i]) << i;
    }
    // Each block's first byte selects it for the innermost frame.
    for (u32 i = 0; i < 5; i++) {
        // The block's start offset, read from its record.
        u32 start = cv_read_u32(proc->first_block[i].record + kBlockOffset);
        EXPECT_EQ(sym_scope_at(proc, start, 0), &proc->first_block[i]) << i;
    }
}

TEST_F(RealDebuggee, FunctionStaticsAndThreadLocals) {
    ProcedureEntry* proc = sym_find_procedure(&pdb.tables, "data_touch");
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->lists.static_count, 1u);
    ASSERT_NE(proc->lists.first_static, nullptr);
    // Function statics carry the function's name as a prefix.
    EXPECT_STREQ(reinterpret_cast<const char*>(proc->lists.first_static + kDataName), "data_touch::calls");
    EXPECT_EQ(proc->lists.thread_local_count, 1u);
    ASSERT_NE(proc->lists.first_thread_local, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(proc->lists.first_thread_local + kDataName), "data_touch::thread_calls");
    GlobalDataEntry* e = nullptr;
    // The length arguments equal the names' lengths: 14 and 13.
    EXPECT_TRUE(sym_find_global_data(&pdb.tables, "g_shared_total", 14, &e));
    EXPECT_TRUE(sym_find_global_data(&pdb.tables, "s_data_hidden", 13, &e));
    EXPECT_NE(sym_find_thread_local(&pdb.tables, "t_counter", 9), nullptr);
    EXPECT_NE(sym_find_thread_local(&pdb.tables, "t_main_scale", 12), nullptr);
    const u8* c = sym_find_constant(&pdb.tables, "kNegative", 9);
    ASSERT_NE(c, nullptr);
    // The -7 comes through the 64-bit reinterpretation in constant_value.
    EXPECT_EQ(constant_value(c), -7);
}

// The start-key index gives the same record as bisecting the whole array, everywhere.
TEST_F(RealDebuggee, IndexedAddressLookupMatchesBisection) {
    ASSERT_NE(pdb.tables.line_address_index, nullptr);
    // plain differs only in having no index, so its lookups take the bisecting path.
    SymbolTables plain = pdb.tables;
    plain.line_address_index = nullptr;
    plain.line_address_index_count = 0;
    u32 compared = 0;
    for (u32 i = 0; i < pdb.tables.line_count; i++) {
        const LineRecord& r = pdb.tables.lines_by_address[i];
        // Probes one byte before, the first byte, the middle, the last byte and one past each
        // record; for a record at offset 0, offset - 1 wraps to 0xFFFFFFFF.
        for (u32 offset : {r.offset - 1, r.offset, r.offset + r.length / 2, r.offset + r.length - 1, r.offset + r.length}) {
            // Neighbouring sections check that the index compares sections as well as offsets.
            for (u32 section : {r.section - 1, r.section, r.section + 1}) {
                SectionOffset place = {section, offset};
                EXPECT_EQ(lines_find_by_address(&pdb.tables, place), lines_find_by_address(&plain, place))
                    << section << ":" << offset;
                compared++;
            }
        }
    }
    // Fifteen probes per record, so this asks for more than six records to have been compared.
    EXPECT_GT(compared, 100u);
}

TEST_F(RealDebuggee, SameFileNameInTwoFolders) {
    // Both files are named helper.c; only the folder tells them apart.
    u32 one = source_files_find(&pdb.tables.source_files, (std::string(KESTRUNE_SOURCE_DIR) + "/tests/targets/symbols/one/helper.c").c_str());
    u32 two = source_files_find(&pdb.tables.source_files, (std::string(KESTRUNE_SOURCE_DIR) + "/tests/targets/symbols/two/helper.c").c_str());
    ASSERT_NE(one, 0xFFFFFFFFu);
    ASSERT_NE(two, 0xFFFFFFFFu);
    // The two paths must get distinct file ids.
    EXPECT_NE(one, two);
    LineRecord* a = lines_find_by_file_line(&pdb.tables, one, 5);
    LineRecord* b = lines_find_by_file_line(&pdb.tables, two, 5);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(sym_proc_name(sym_proc_at_section_offset(&pdb.tables, {a->section, a->offset})), "helper_one");
    EXPECT_STREQ(sym_proc_name(sym_proc_at_section_offset(&pdb.tables, {b->section, b->offset})), "helper_two");
}

TEST_F(RealDebuggee, HeaderFunctionsBelongToTheHeader) {
    ProcedureEntry* proc = sym_find_procedure(&pdb.tables, "box_perimeter");
    ASSERT_NE(proc, nullptr);
    SourceLocation loc;
    // Looks up the procedure's first byte, from the section and offset in its record.
    sym_source_location_at(&loc, &pdb.tables,
                           {cv_read_u16(proc->record + kProcSection), cv_read_u32(proc->record + kProcOffset)});
    ASSERT_NE(loc.file_path, nullptr);
    std::string path = loc.file_path;
    // The location names the header the function was written in, not the source file that includes
    // it.
    EXPECT_NE(path.find("symbols_shapes.h"), std::string::npos) << path;
    // Kind 1 is the checksum kind the hand-made tests write with MD5 bytes.
    EXPECT_EQ(loc.checksum_kind, 1u);
}

}  // namespace
