// The lazy open: an address lookup answered from the one module that holds the address must give
// exactly what the full tables give, at every kind of place (inside, at the first and last byte
// and just past line records, procedures and contributions; in gaps; past section ends; outside
// every section); it reads only that module; and every other question still gets the full tables.
// A procedure found by name through the global symbols' references reads only the module that the
// reference names, or leaves the answer to the full tables when the references cannot give it.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "pdb_builder.h"
#include "symbols/codeview.h"
#include "symbols/global_symbols.h"
#include "symbols/line_queries.h"
#include "symbols/module_symbols.h"
#include "symbols/pdb_lazy.h"
#include "symbols/source_files.h"

namespace {

// The places to probe: around every `stride`-th line record and procedure, around every section
// contribution, past the last byte of every section that has code, in section 0 and past the
// last section, and random offsets within the sections.
std::vector<SectionOffset> probe_places(const SymbolTables& full, const LazyPdb& lazy, u32 stride, u32 random_count) {
    std::vector<SectionOffset> places;
    auto around = [&](u32 section, u32 start, u32 end) {
        for (u32 offset : {start - 1, start, start + 1, end - 1, end, end + 1})
            places.push_back({section, offset});
    };
    u32 highest_section = 0;
    std::vector<u32> section_end(256, 0);
    for (u32 i = 0; i < full.line_count; i++) {
        const LineRecord& r = full.lines_by_address[i];
        if (r.section < section_end.size() && r.offset + r.length > section_end[r.section])
            section_end[r.section] = r.offset + r.length;
        if (r.section > highest_section) highest_section = r.section;
        if (i % stride == 0 || i + 1 == full.line_count) around(r.section, r.offset, r.offset + r.length);
    }
    for (u32 i = 0; i < full.procedure_range_count; i++) {
        const ProcedureRange& r = full.procedure_ranges[i];
        if (i % stride == 0 || i + 1 == full.procedure_range_count) around(r.section, r.start, r.end);
    }
    for (u32 i = 0; i < lazy.contribution_count; i++) {
        const SectionContribution& c = lazy.contributions[i];
        around(c.section, c.offset, c.end);
        if (c.section < section_end.size() && c.end > section_end[c.section]) section_end[c.section] = c.end;
        if (c.section > highest_section) highest_section = c.section;
    }
    for (u32 s = 1; s <= highest_section && s < section_end.size(); s++) {
        places.push_back({s, section_end[s]});
        places.push_back({s, section_end[s] + 0x1000});
        places.push_back({s, 0xFFFFFFFFu});
    }
    places.push_back({0, 0});
    places.push_back({0, 0x1000});
    places.push_back({highest_section + 1, 0});
    places.push_back({0xFFFFFFFFu, 0x10});
    SplitMix rng{0x1A2Bull};
    for (u32 k = 0; k < random_count && highest_section; k++) {
        u32 s = 1 + static_cast<u32>(rng.next() % highest_section);
        u32 span = s < section_end.size() && section_end[s] ? section_end[s] : 0x1000;
        places.push_back({s, static_cast<u32>(rng.next() % span)});
    }
    return places;
}

// The answers of the two tables at one place agree: the same procedure record (by its name and
// place; the records live in different arenas) and the same line record.
::testing::AssertionResult same_answer(SymbolTables* full, const LazyPdb& lazy, SectionOffset place,
                                       const PdbAddressAnswer& lazy_answer) {
    const ProcedureEntry* p = sym_proc_at_section_offset(full, place);
    const LineRecord* l = lines_find_by_address(full, place);
    const ProcedureEntry* q = lazy_answer.procedure;
    const LineRecord* m = lazy_answer.line;
    std::string where = std::to_string(place.section) + ":" + std::to_string(place.offset);
    if (!p != !q) return ::testing::AssertionFailure() << where << ": a procedure in only one of them";
    if (p) {
        if (strcmp(sym_proc_name(p), sym_proc_name(q)) != 0 ||
            cv_read_u32(p->record + kProcOffset) != cv_read_u32(q->record + kProcOffset) ||
            cv_read_u16(p->record + kProcSection) != cv_read_u16(q->record + kProcSection) ||
            cv_read_u32(p->record + kProcLength) != cv_read_u32(q->record + kProcLength) ||
            p->block_count != q->block_count || p->lists.local_count != q->lists.local_count)
            return ::testing::AssertionFailure() << where << ": procedure " << sym_proc_name(p) << " against "
                                                 << sym_proc_name(q);
    }
    if (!l != !m) return ::testing::AssertionFailure() << where << ": a line record in only one of them";
    if (l) {
        if (l->section != m->section || l->offset != m->offset || l->length != m->length || l->line != m->line ||
            !l->file != !m->file || line_file_name_offset(l) != line_file_name_offset(m) ||
            (l->file && memcmp(l->file, m->file, 6 + l->file[4]) != 0))
            return ::testing::AssertionFailure() << where << ": line " << l->line << " at " << l->offset
                                                 << " against line " << m->line << " at " << m->offset;
        if (strcmp(full->names + line_file_name_offset(l), lazy.tables.names + line_file_name_offset(m)) != 0)
            return ::testing::AssertionFailure() << where << ": file paths differ";
    }
    return ::testing::AssertionSuccess();
}

u32 pieces_read(const LazyPdb& lazy) {
    u32 n = 0;
    for (u32 i = 0; i < lazy.head.module_count; i++) n += lazy.piece_results[i] != 0xFFFFFFFFu;
    return n;
}

// The modules read that hold procedures (a module without them costs next to nothing to read).
u32 pieces_with_procedures_read(const LazyPdb& lazy) {
    u32 n = 0;
    for (u32 i = 0; i < lazy.head.module_count; i++)
        n += lazy.piece_results[i] != 0xFFFFFFFFu && lazy.pieces[i].range_count > 0;
    return n;
}

// Every probe of a PDB through both tables; the lookups must be answered without the full tables.
void compare_everywhere(const std::string& path, u32 stride, u32 random_count) {
    SCOPED_TRACE(path);
    LoadedPdb full;
    ASSERT_EQ(full.open_path(path), 0u);
    LazyLoadedPdb lazy;
    ASSERT_EQ(lazy.open_path(path), 0u);
    ASSERT_NE(lazy.pdb.contributions, nullptr) << "the PDB's contributions were not usable";
    ASSERT_GT(full.tables.line_count, 0u);
    std::vector<SectionOffset> places = probe_places(full.tables, lazy.pdb, stride, random_count);
    u32 failures = 0, answered = 0;
    for (SectionOffset place : places) {
        PdbAddressAnswer answer;
        ASSERT_EQ(pdb_lazy_lookup(&lazy.pdb, place, &answer), 0u);
        answered += answer.line != nullptr;
        ::testing::AssertionResult same = same_answer(&full.tables, lazy.pdb, place, answer);
        if (!same && ++failures <= 10) ADD_FAILURE() << same.message();
    }
    EXPECT_EQ(failures, 0u);
    // At least the first byte of every probed line record has its line.
    EXPECT_GE(answered, full.tables.line_count / stride);
    EXPECT_EQ(lazy.pdb.built, 0) << "a lookup fell back to the full tables";
}

TEST(LazyPdb, LookupsAgreeWithTheFullTablesOnTheDebuggees) {
    for (const char* name : {"symbols_multi.pdb", "symbols_dll.pdb", "basic_c.pdb", "basic_cpp.pdb"})
        compare_everywhere(targets_dir() + "/" + name, 1, 2000);
}

// Generated programs of many compilands: the build's own (48 files, with types and globals in each),
// and the PDB benchmark's (160 files, about 20 MB) when it was built
// (`cmake --build build --target pdb_bench_program`).
TEST(LazyPdb, LookupsAgreeWithTheFullTablesOnTheGeneratedPdb) {
    compare_everywhere(targets_dir() + "/symbols_generated.pdb", 1, 20000);
    std::string bench = std::string(KESTRUNE_BENCH_DIR) + "/pdb_bench_program.pdb";
    if (GetFileAttributesA(bench.c_str()) != INVALID_FILE_ATTRIBUTES) compare_everywhere(bench, 7, 100000);
}

// One lookup reads one module; a second lookup in that module reads nothing more; a place that no
// contribution holds reads nothing.
TEST(LazyPdb, ALookupReadsOnlyTheModuleThatHoldsThePlace) {
    LazyLoadedPdb lazy;
    ASSERT_EQ(lazy.open_path(targets_dir() + "/symbols_multi.pdb"), 0u);
    ASSERT_GT(lazy.pdb.head.module_count, 3u);
    EXPECT_EQ(pieces_read(lazy.pdb), 0u);
    PdbAddressAnswer answer;
    ASSERT_EQ(pdb_lazy_lookup(&lazy.pdb, {0, 0}, &answer), 0u);
    EXPECT_EQ(answer.procedure, nullptr);
    EXPECT_EQ(answer.line, nullptr);
    EXPECT_EQ(pieces_read(lazy.pdb), 0u);

    // The first contribution whose module has code with lines.
    bool found = false;
    for (u32 i = 0; i < lazy.pdb.contribution_count && !found; i++) {
        const SectionContribution& c = lazy.pdb.contributions[i];
        SectionOffset place = {c.section, c.offset};
        ASSERT_EQ(pdb_lazy_lookup(&lazy.pdb, place, &answer), 0u);
        if (!answer.line) continue;
        found = true;
        u32 read = pieces_read(lazy.pdb);
        EXPECT_GE(read, 1u);
        EXPECT_LT(read, lazy.pdb.head.module_count);
        const LineRecord* first = answer.line;
        ASSERT_EQ(pdb_lazy_lookup(&lazy.pdb, {c.section, c.end - 1}, &answer), 0u);
        EXPECT_EQ(pieces_read(lazy.pdb), read);
        // The same module's records: the pieces are kept, not read again.
        ASSERT_EQ(pdb_lazy_lookup(&lazy.pdb, place, &answer), 0u);
        EXPECT_EQ(answer.line, first);
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(lazy.pdb.built, 0);
}

// After lookups, the full tables are those that pdb_open builds: same counts, every procedure and
// line record the same, and the source-file set as full (lookups register no paths of their own).
TEST(LazyPdb, FullTablesAfterLookupsAreThoseOfTheFullLoad) {
    std::string path = targets_dir() + "/symbols_multi.pdb";
    LoadedPdb reference;
    ASSERT_EQ(reference.open_path(path), 0u);
    LazyLoadedPdb lazy;
    ASSERT_EQ(lazy.open_path(path), 0u);
    PdbAddressAnswer answer;
    for (u32 i = 0; i < reference.tables.line_count; i += 5) {
        const LineRecord& r = reference.tables.lines_by_address[i];
        ASSERT_EQ(pdb_lazy_lookup(&lazy.pdb, {r.section, r.offset}, &answer), 0u);
    }
    SymbolTables* tables = nullptr;
    TpiView* types = nullptr;
    ASSERT_EQ(pdb_lazy_full_tables(&lazy.pdb, &tables, &types), 0u);
    SymbolTables* again = nullptr;
    ASSERT_EQ(pdb_lazy_full_tables(&lazy.pdb, &again, &types), 0u);
    EXPECT_EQ(again, tables);
    EXPECT_EQ(tables->line_count, reference.tables.line_count);
    EXPECT_EQ(tables->procedure_range_count, reference.tables.procedure_range_count);
    EXPECT_EQ(tables->procedure_capacity, reference.tables.procedure_capacity);
    EXPECT_EQ(tables->global_data_capacity, reference.tables.global_data_capacity);
    EXPECT_EQ(tables->source_files.count, reference.tables.source_files.count);
    EXPECT_EQ(types->count, reference.types.count);
    for (u32 i = 0; i < tables->line_count; i++) {
        const LineRecord& a = tables->lines_by_address[tables->lines_by_file[i]];
        const LineRecord& b = reference.tables.lines_by_address[reference.tables.lines_by_file[i]];
        ASSERT_TRUE(a.section == b.section && a.offset == b.offset && a.length == b.length && a.line == b.line &&
                    line_file_name_offset(&a) == line_file_name_offset(&b))
            << i;
    }
    for (u32 i = 0; i < tables->procedure_range_count; i++)
        ASSERT_STREQ(sym_proc_name(tables->procedure_ranges[i].procedure),
                     sym_proc_name(reference.tables.procedure_ranges[i].procedure));
    // Every path of the line records is found, under the offset that the full load gives it.
    for (u32 i = 0; i < reference.tables.line_count; i++) {
        const LineRecord& r = reference.tables.lines_by_address[i];
        if (!r.file) continue;
        const char* path_of = reference.tables.names + line_file_name_offset(&r);
        ASSERT_EQ(source_files_find(&tables->source_files, path_of),
                  source_files_find(&reference.tables.source_files, path_of));
    }
    // Lookups now come from the full tables.
    const LineRecord& r = reference.tables.lines_by_address[reference.tables.line_count / 2];
    ASSERT_EQ(pdb_lazy_lookup(&lazy.pdb, {r.section, r.offset}, &answer), 0u);
    ASSERT_NE(answer.line, nullptr);
    EXPECT_GE(answer.line, tables->lines_by_address);
    EXPECT_LT(answer.line, tables->lines_by_address + tables->line_count);
}

// Lookups from several threads at once, with one of them asking for the full tables midway:
// every answer is right and the full tables are built once.
TEST(LazyPdb, LookupsFromSeveralThreadsWhileTheFullTablesAreBuilt) {
    std::string path = targets_dir() + "/symbols_multi.pdb";
    LoadedPdb reference;
    ASSERT_EQ(reference.open_path(path), 0u);
    LazyLoadedPdb lazy;
    ASSERT_EQ(lazy.open_path(path), 0u);
    struct Work {
        LoadedPdb* reference;
        LazyPdb* pdb;
        u32 seed;
        u32 wrong;
        SymbolTables* built;
    };
    Work work[4];
    HANDLE threads[4];
    for (u32 t = 0; t < 4; t++) {
        work[t] = {&reference, &lazy.pdb, t + 1, 0, nullptr};
        threads[t] = CreateThread(
            nullptr, 0,
            [](void* p) -> DWORD {
                Work* w = static_cast<Work*>(p);
                SplitMix rng{w->seed};
                const SymbolTables& full = w->reference->tables;
                for (u32 k = 0; k < 3000; k++) {
                    if (w->seed == 2 && k == 1500) {
                        TpiView* types;
                        pdb_lazy_full_tables(w->pdb, &w->built, &types);
                    }
                    const LineRecord& r = full.lines_by_address[rng.next() % full.line_count];
                    SectionOffset place = {r.section, r.offset + static_cast<u32>(r.length ? rng.next() % r.length : 0)};
                    PdbAddressAnswer answer;
                    if (pdb_lazy_lookup(w->pdb, place, &answer) != 0 || !answer.line ||
                        answer.line->line != r.line || answer.line->offset != r.offset)
                        w->wrong++;
                }
                return 0;
            },
            &work[t], 0, nullptr);
        ASSERT_NE(threads[t], nullptr);
    }
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (u32 t = 0; t < 4; t++) {
        CloseHandle(threads[t]);
        EXPECT_EQ(work[t].wrong, 0u) << t;
    }
    EXPECT_EQ(work[1].built, &lazy.pdb.tables);
    EXPECT_EQ(lazy.pdb.built, 1);
}

// A PDB whose DBI carries no contribution entries (the hand-made ones carry the version alone):
// lookups take the full tables and still answer.
TEST(LazyPdb, WithoutContributionsLookupsTakeTheFullTables) {
    TestPdb pdb = one_function({{0, 7}, {0x10, 8}});
    LazyLoadedPdb lazy;
    ASSERT_EQ(lazy.open_bytes(pdb.build(), "lazy-nocontrib"), 0u);
    EXPECT_EQ(lazy.pdb.contributions, nullptr);
    PdbAddressAnswer answer;
    ASSERT_EQ(pdb_lazy_lookup(&lazy.pdb, {1, 0x112}, &answer), 0u);
    ASSERT_NE(answer.procedure, nullptr);
    EXPECT_STREQ(sym_proc_name(answer.procedure), "one");
    ASSERT_NE(answer.line, nullptr);
    EXPECT_EQ(answer.line->line, 8u);
    EXPECT_EQ(lazy.pdb.built, 1);
}

// Every procedure of the debuggees' PDBs found by name as the full tables find it, through the streams
// of the modules its references name; a name the references do not know is answered without the full
// tables too.
TEST(LazyPdb, AProcedureByNameIsReadFromTheModuleItsReferenceNames) {
    for (const char* file : {"symbols_multi.pdb", "symbols_dll.pdb", "basic_c.pdb", "basic_cpp.pdb", "symbols_generated.pdb"}) {
        SCOPED_TRACE(file);
        std::string path = targets_dir() + "/" + file;
        LoadedPdb full;
        ASSERT_EQ(full.open_path(path), 0u);
        LazyLoadedPdb lazy;
        ASSERT_EQ(lazy.open_path(path), 0u);
        const u8* record = nullptr;
        ASSERT_TRUE(pdb_lazy_find_procedure(&lazy.pdb, "no_such_procedure_anywhere", &record));
        EXPECT_EQ(record, nullptr);
        // A name no reference has is taken as absent once one module's procedures were found through
        // theirs: that one module is all that is read.
        EXPECT_LE(pieces_with_procedures_read(lazy.pdb), 1u);
        u32 unique = 0;
        for (u32 slot = 0; slot < full.tables.procedure_capacity; slot++) {
            const ProcedureEntry& e = full.tables.procedures[slot];
            if (!e.record) continue;
            const char* name = sym_proc_name(&e);
            const ProcedureEntry* first = sym_find_procedure(&full.tables, name);
            u32 same_name = 0;
            for (u32 k = 0; k < full.tables.procedure_capacity; k++)
                same_name += full.tables.procedures[k].record && strcmp(sym_proc_name(&full.tables.procedures[k]), name) == 0;
            u32 read_before = pieces_read(lazy.pdb);
            bool answered = pdb_lazy_find_procedure(&lazy.pdb, name, &record);
            unique += same_name == 1;
            ASSERT_TRUE(answered) << name;
            ASSERT_NE(record, nullptr) << name;
            EXPECT_STREQ(reinterpret_cast<const char*>(record + kProcName), name);
            EXPECT_EQ(cv_read_u16(record + kProcSection), cv_read_u16(first->record + kProcSection)) << name;
            EXPECT_EQ(cv_read_u32(record + kProcOffset), cv_read_u32(first->record + kProcOffset)) << name;
            EXPECT_EQ(cv_read_u32(record + kProcType), cv_read_u32(first->record + kProcType)) << name;
            EXPECT_LE(pieces_read(lazy.pdb), read_before + same_name) << name;
        }
        EXPECT_GT(unique, 0u);
        EXPECT_EQ(lazy.pdb.built, 0) << "a lookup by name built the full tables";
        EXPECT_LT(pieces_read(lazy.pdb), lazy.pdb.head.module_count);
    }
}

// References a linker might have written wrongly, or not at all: an answer they cannot give is left to
// the full tables, and a damaged reference is passed over.
TEST(LazyPdb, ReferencesThatCannotAnswerLeaveItToTheFullTables) {
    auto reference = [](SymbolWriter& g, u16 kind, const char* name, u16 module, u32 offset) {
        Bytes payload;
        for (u32 v : {0u, offset})
            for (int b = 0; b < 4; b++) payload.push_back(static_cast<u8>(v >> (8 * b)));
        payload.push_back(static_cast<u8>(module));
        payload.push_back(static_cast<u8>(module >> 8));
        payload.insert(payload.end(), name, name + strlen(name) + 1);
        size_t at = g.bytes.size();
        g.raw(kind, payload);
        return static_cast<u32>(at);
    };
    TestPdb base = one_function({{0, 7}, {0x10, 8}});
    struct Case {
        const char* what;
        const char* name;
        std::vector<u32> (*refs)(SymbolWriter& g, decltype(reference)& add);
        bool answered;
        bool found;
    } cases[] = {
        {"the one reference", "one",
         [](SymbolWriter& g, decltype(reference)& add) { return std::vector<u32>{add(g, S_PROCREF, "one", 1, 4)}; },
         true, true},
        {"a name no reference has", "two",
         [](SymbolWriter& g, decltype(reference)& add) { return std::vector<u32>{add(g, S_PROCREF, "one", 1, 4)}; },
         true, false},
        {"two references of the name to one module", "one",
         [](SymbolWriter& g, decltype(reference)& add) {
             return std::vector<u32>{add(g, S_PROCREF, "one", 1, 4), add(g, S_LPROCREF, "one", 1, 4)};
         },
         true, true},
        {"a reference to a module that lacks the name", "ghost",
         [](SymbolWriter& g, decltype(reference)& add) {
             return std::vector<u32>{add(g, S_PROCREF, "one", 1, 4), add(g, S_PROCREF, "ghost", 1, 4)};
         },
         false, false},
        {"a reference past the module list", "far",
         [](SymbolWriter& g, decltype(reference)& add) {
             return std::vector<u32>{add(g, S_PROCREF, "one", 1, 4), add(g, S_PROCREF, "far", 9, 4)};
         },
         false, false},
        {"a reference to module 0 is no reference", "one",
         [](SymbolWriter& g, decltype(reference)& add) { return std::vector<u32>{add(g, S_PROCREF, "one", 0, 4)}; },
         false, false},
        {"no references at all", "one", [](SymbolWriter&, decltype(reference)&) { return std::vector<u32>{}; }, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestPdb pdb = base;
        SymbolWriter g;
        pdb.global_offsets = c.refs(g, reference);
        pdb.global_records = g.bytes;
        LazyLoadedPdb lazy;
        ASSERT_EQ(lazy.open_bytes(pdb.build(), "procrefs"), 0u);
        const u8* record = reinterpret_cast<const u8*>(1);
        EXPECT_EQ(pdb_lazy_find_procedure(&lazy.pdb, c.name, &record), c.answered);
        EXPECT_EQ(record != nullptr, c.found);
        if (record) EXPECT_STREQ(reinterpret_cast<const char*>(record + kProcName), "one");
        EXPECT_EQ(lazy.pdb.built, 0);
    }
}

}  // namespace
