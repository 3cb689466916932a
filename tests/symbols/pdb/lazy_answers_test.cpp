// Every question a lazily opened PDB answers from its indexes (globals by name through the hash buckets,
// procedures by name through their references, files and lines through the modules' source files,
// types read by parts, the nearest public by bisecting the address map) gives what the full tables
// give, on the debuggees' PDBs, a generated PDB of many compilands and Kestrune's own, without the full
// tables ever being built.
#include <gtest/gtest.h>
#include <windows.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "pdb_builder.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/global_symbols.h"
#include "symbols/line_queries.h"
#include "symbols/module_symbols.h"
#include "symbols/pdb_lazy.h"
#include "symbols/public_symbols.h"
#include "symbols/source_files.h"
#include "symbols/tpi.h"
#include "symbols/tpi_lazy.h"

namespace {

// Lists the PDBs both loads are compared on: seven debuggee PDBs from the targets directory, the
// generated PDB and the program's own, then the benchmark PDB only when that file exists.
std::vector<std::string> pdbs_to_compare() {
    std::vector<std::string> paths;
    for (const char* name : {"symbols_multi.pdb", "symbols_dll.pdb", "basic_c.pdb", "basic_cpp.pdb", "types_zoo.pdb",
                             "session_overloads.pdb", "eval_values.pdb"})
        paths.push_back(targets_dir() + "/" + name);
    paths.push_back(KESTRUNE_GENERATED_PDB);
    paths.push_back(KESTRUNE_OWN_PDB);
    // The PDB benchmark's program (160 files), when it was built.
    std::string bench = std::string(KESTRUNE_BENCH_DIR) + "/pdb_bench_program.pdb";
    // GetFileAttributesA gives INVALID_FILE_ATTRIBUTES for a missing path, so an unbuilt benchmark
    // is skipped rather than failing.
    if (GetFileAttributesA(bench.c_str()) != INVALID_FILE_ATTRIBUTES) paths.push_back(bench);
    return paths;
}

// Holds both loads of one file; every test asks each the same question and compares the answers.
struct Pair {
    LoadedPdb full;
    LazyLoadedPdb lazy;
    bool open(const std::string& path) {
        // Both opens must return 0; the && skips the lazy open when the full one fails.
        return full.open_path(path) == 0u && lazy.open_path(path) == 0u;
    }
    // Nothing was built whole: the answers came from the indexes.
    void expect_nothing_built() {
        EXPECT_EQ(lazy.pdb.built, 0) << "the procedure and line tables were built";
        EXPECT_EQ(lazy.pdb.globals_built, 0) << "the global tables were built";
        // Types may be opened, but only as a lazy view, which keeps types.lazy set.
        if (lazy.pdb.types_built) EXPECT_NE(lazy.pdb.types.lazy, nullptr) << "the types were read whole";
    }
};

// The names of every global of the full tables, by kind.
std::set<std::string> global_names(const SymbolTables& t) {
    // Each table is walked over its whole capacity, and empty slots hold null; constants without a
    // name are left out.
    std::set<std::string> names;
    for (u32 i = 0; i < t.global_data_capacity; i++)
        if (t.global_data_records && t.global_data_records[i]) names.insert(sym_global_record_name(t.global_data_records[i]));
    for (u32 i = 0; i < t.constant_capacity; i++)
        if (t.constant_records[i] && sym_global_record_name(t.constant_records[i]))
            names.insert(sym_global_record_name(t.constant_records[i]));
    for (u32 i = 0; i < t.thread_local_capacity; i++)
        if (t.thread_local_records[i]) names.insert(sym_global_record_name(t.thread_local_records[i]));
    return names;
}

// Returns the entry's first record of kind a or b in stored order, or null. Passing one kind twice
// asks for that kind alone.
const u8* first_of(const GlobalNameEntry* entry, u16 a, u16 b) {
    for (u32 i = 0; i < entry->count; i++)
        if (cv_record_kind(entry->records[i]) == a || cv_record_kind(entry->records[i]) == b) return entry->records[i];
    return nullptr;
}

// Records of the two loads live in different buffers, so they are compared by size and bytes. Two
// nulls count as the same, and one null as different.
bool same_record(const u8* a, const u8* b) {
    if (!a || !b) return a == b;
    return cv_record_size(a) == cv_record_size(b) && memcmp(a, b, cv_record_size(a)) == 0;
}

TEST(LazyAnswers, GlobalsByNameAreThoseOfTheFullTables) {
    for (const std::string& path : pdbs_to_compare()) {
        SCOPED_TRACE(path);
        Pair p;
        ASSERT_TRUE(p.open(path));
        std::set<std::string> names = global_names(p.full.tables);
        // This name is held by no table. The lazy lookup must still answer and give an entry that
        // matches no data, constant or thread local.
        names.insert("no_such_global_anywhere");
        u32 compared = 0;
        for (const std::string& name : names) {
            const GlobalNameEntry* entry = nullptr;
            ASSERT_TRUE(pdb_lazy_global_named(&p.lazy.pdb, name.data(), name.size(), &entry)) << name;
            // At most eight matches are compared field by field, while m counts every data record
            // so that the totals are compared whole.
            GlobalDataMatch want[8], got[8];
            u32 n = sym_global_data_named(&p.full.tables, name.data(), name.size(), want, 8);
            u32 m = 0;
            for (u32 i = 0; i < entry->count; i++) {
                const u8* r = entry->records[i];
                if (cv_record_kind(r) != S_LDATA32 && cv_record_kind(r) != S_GDATA32) continue;
                // The record's section is 1-based and the full table's index is 0-based, so
                // section 1 becomes index 0.
                if (m < 8) got[m] = {static_cast<u16>(cv_read_u16(r + kDataSection) - 1), cv_read_u32(r + kDataOffset),
                                     cv_read_u32(r + kDataType)};
                m++;
            }
            ASSERT_EQ(m, n) << name;
            for (u32 i = 0; i < n && i < 8; i++) {
                EXPECT_EQ(got[i].section_index, want[i].section_index) << name;
                EXPECT_EQ(got[i].offset, want[i].offset) << name;
                EXPECT_EQ(got[i].type_index, want[i].type_index) << name;
            }
            // Constants and thread locals are compared by the entry's first record of that kind.
            EXPECT_TRUE(same_record(first_of(entry, S_CONSTANT, S_CONSTANT),
                                    sym_find_constant(&p.full.tables, name.data(), name.size())))
                << name;
            EXPECT_TRUE(same_record(first_of(entry, S_LTHREAD32, S_GTHREAD32),
                                    sym_find_thread_local(&p.full.tables, name.data(), name.size())))
                << name;
            compared++;
        }
        // Beside the name of none, the PDBs of C programs have globals of their own.
        if (path.find("basic_c.pdb") != std::string::npos) EXPECT_GT(compared, 1u);
        p.expect_nothing_built();
    }
}

TEST(LazyAnswers, ProceduresByNameAreThoseOfTheFullTablesInTheirOrder) {
    for (const std::string& path : pdbs_to_compare()) {
        SCOPED_TRACE(path);
        Pair p;
        ASSERT_TRUE(p.open(path));
        std::set<std::string> names;
        for (u32 slot = 0; slot < p.full.tables.procedure_capacity; slot++)
            if (p.full.tables.procedures[slot].record) names.insert(sym_proc_name(&p.full.tables.procedures[slot]));
        names.insert("no_such_procedure_anywhere");
        // Every name of the debuggees; about 4,000 spread over the large PDBs, whose every name would
        // read every bucket of the hash stream many times over.
        const u64 stride = names.size() > 4000 ? names.size() / 4000 : 1;
        u64 position = 0;
        u32 several = 0;
        for (const std::string& name : names) {
            // The absent name is compared whatever its position.
            if (position++ % stride != 0 && name != "no_such_procedure_anywhere") continue;
            const ProcedureEntry* want[16];
            const ProcedureEntry* got[16];
            u32 n = sym_procedures_named(&p.full.tables, name.c_str(), want, 16);
            u32 m = 0;
            ASSERT_TRUE(pdb_lazy_procedures_named(&p.lazy.pdb, name.c_str(), got, 16, &m)) << name;
            ASSERT_EQ(m, n) << name;
            // Counts names with more than one procedure; those show that overloads come back in
            // the full tables' order, compared index by index below.
            several += n > 1;
            for (u32 i = 0; i < n && i < 16; i++) {
                EXPECT_EQ(cv_read_u16(got[i]->record + kProcSection), cv_read_u16(want[i]->record + kProcSection)) << name;
                EXPECT_EQ(cv_read_u32(got[i]->record + kProcOffset), cv_read_u32(want[i]->record + kProcOffset)) << name;
                EXPECT_EQ(cv_read_u32(got[i]->record + kProcType), cv_read_u32(want[i]->record + kProcType)) << name;
                EXPECT_EQ(got[i]->block_count, want[i]->block_count) << name;
                EXPECT_EQ(got[i]->lists.local_count, want[i]->lists.local_count) << name;
            }
        }
        if (path.find("session_overloads") != std::string::npos) EXPECT_GT(several, 0u) << "no overloads compared";
        p.expect_nothing_built();
    }
}

TEST(LazyAnswers, FilesAndLinesAreThoseOfTheFullTables) {
    for (const std::string& path : pdbs_to_compare()) {
        SCOPED_TRACE(path);
        Pair p;
        ASSERT_TRUE(p.open(path));
        const SymbolTables& t = p.full.tables;
        // Every line of every file, the lines just before and after, and the gaps between them.
        std::set<std::pair<u32, u32>> asked;
        for (u32 i = 0; i < t.line_count; i++) {
            // lines_by_file holds indexes into lines_by_address, so this visits the records in
            // file order.
            const LineRecord& r = t.lines_by_address[t.lines_by_file[i]];
            u32 name = line_file_name_offset(&r);
            for (u32 line : {r.line - 1, r.line, r.line + 1, r.line + 11}) asked.insert({name, line});
        }
        u32 found = 0;
        for (const auto& [name, line] : asked) {
            // Offsets past the names buffer have no path to ask about.
            if (name >= t.names_size) continue;
            const char* file = t.names + name;
            u32 offset = source_files_find(&t.source_files, file);
            // source_files_find gives 0xFFFFFFFF for an unregistered path, and then the full
            // tables have no line to expect.
            const LineRecord* want = offset == 0xFFFFFFFFu ? nullptr
                                                           : lines_find_by_file_line(const_cast<SymbolTables*>(&t), offset, line);
            const LineRecord* got = nullptr;
            ASSERT_TRUE(pdb_lazy_file_line(&p.lazy.pdb, file, line, &got)) << file << ":" << line;
            // Either both loads find a record or neither does.
            ASSERT_EQ(!got, !want) << file << ":" << line;
            if (!want) continue;
            found++;
            EXPECT_EQ(got->section, want->section) << file << ":" << line;
            EXPECT_EQ(got->offset, want->offset) << file << ":" << line;
            EXPECT_EQ(got->line, want->line) << file << ":" << line;
            EXPECT_EQ(got->length, want->length) << file << ":" << line;
            // The lazy record's name offset indexes the lazy tables' own names, so the path is
            // compared as text.
            EXPECT_STREQ(p.lazy.pdb.tables.names + line_file_name_offset(got), file);
        }
        EXPECT_GT(found, 0u);
        // A file no module names has no line.
        const LineRecord* none = nullptr;
        EXPECT_TRUE(pdb_lazy_file_line(&p.lazy.pdb, "Z:\\no\\such\\file.c", 1, &none));
        EXPECT_EQ(none, nullptr);
        p.expect_nothing_built();
    }
}

TEST(LazyAnswers, TypesReadByPartsAreThoseOfTheWholeRead) {
    for (const std::string& path : pdbs_to_compare()) {
        SCOPED_TRACE(path);
        Pair p;
        ASSERT_TRUE(p.open(path));
        TpiView* lazy = nullptr;
        ASSERT_EQ(pdb_lazy_types(&p.lazy.pdb, &lazy), 0u);
        ASSERT_NE(lazy->lazy, nullptr) << "the PDB's types were read whole";
        const TpiView& whole = p.full.types;
        ASSERT_EQ(lazy->count, whole.count);
        // From the last type down, so that runs are read out of order; then the hash lookups.
        for (u32 i = static_cast<u32>(whole.count); i-- > 0;) {
            u32 index = kCvFirstTypeIndex + i;
            ASSERT_TRUE(same_record(tpi_record(lazy, index), tpi_record(&whole, index))) << index;
        }
        // One past the last type index has no record in either load.
        EXPECT_EQ(tpi_record(lazy, kCvFirstTypeIndex + whole.count), nullptr);
        EXPECT_EQ(tpi_record(lazy, 0x74), nullptr);  // a basic type has no record
        u32 named = 0;
        for (u32 i = 0; i < static_cast<u32>(whole.count); i++) {
            u32 index = kCvFirstTypeIndex + i;
            EXPECT_EQ(cv_resolve_forward_ref(lazy, index), cv_resolve_forward_ref(&whole, index)) << index;
            u32 hash = pdb_tpi_record_hash(&whole, index);
            // Records whose hash is 0 are not looked up by hash.
            if (hash) EXPECT_EQ(cv_find_type_by_hash(lazy, hash), cv_find_type_by_hash(&whole, hash)) << index;
            const u8* record = tpi_record(&whole, index);
            u32 property = 0;
            if (!record || !cv_udt_property(record, &property)) continue;
            // Scoped types are looked up by their unique name and the others by their plain name,
            // as the property bit chooses.
            const char* name = (property & kCvPropScoped) ? cv_udt_unique_name(record) : cv_udt_name(record);
            EXPECT_EQ(cv_find_type_by_name(lazy, name, strlen(name)), cv_find_type_by_name(&whole, name, strlen(name)))
                << name;
            named++;
        }
        // The lazy view must report buckets exactly when the whole read has some, and the same
        // number of them.
        EXPECT_EQ(tpi_has_buckets(lazy), whole.bucket_count != 0);
        EXPECT_EQ(lazy->bucket_count, whole.bucket_count);
        if (path.find("types_zoo") != std::string::npos) EXPECT_GT(named, 0u);
        p.expect_nothing_built();
    }
}

TEST(LazyAnswers, NearestPublicsAreThoseOfTheWholeAddressMap) {
    for (const std::string& path : pdbs_to_compare()) {
        SCOPED_TRACE(path);
        Pair p;
        ASSERT_TRUE(p.open(path));
        Arena arena;
        arena_init(&arena);
        PublicSymbolTable table = {};
        // The publics are read from the lazy load's own streams into a table owned by the arena,
        // which is released once every place is compared.
        ASSERT_EQ(pdb_read_public_symbols(&arena, &p.lazy.pdb.tables.msf, p.lazy.pdb.head.dbi.public_symbol_stream,
                                          p.lazy.pdb.head.dbi.symbol_record_stream, &table),
                  0u);
        ASSERT_GT(table.count, 0u);
        // Section 0 and section 0xFFFF are probed as well as each sampled public.
        std::vector<SectionOffset> places = {{0, 0}, {0xFFFF, 0}};
        u32 stride = table.count > 4000 ? table.count / 4000 : 1;
        for (u32 i = 0; i < table.count; i += stride) {
            const PublicSymbol& e = table.entries[i];
            // Each sampled public is probed at its offset and one byte either side; for an offset
            // of 0, the byte before wraps to 0xFFFFFFFF.
            for (u32 offset : {e.offset - 1, e.offset, e.offset + 1}) places.push_back({e.section, offset});
        }
        for (SectionOffset place : places) {
            const PublicSymbol* want = publics_find_nearest(&table, place);
            PublicSymbol got = {};
            bool found = pdb_lazy_nearest_public(&p.lazy.pdb, place, &got);
            // The lazy bisection must find a public exactly where the whole table's search does.
            ASSERT_EQ(found, want != nullptr) << place.section << ":" << place.offset;
            if (!want) continue;
            EXPECT_EQ(got.section, want->section);
            EXPECT_EQ(got.offset, want->offset);
            EXPECT_EQ(got.record_offset, want->record_offset);
            // The names come from different buffers, so they are compared as strings.
            EXPECT_STREQ(got.name, want->name);
        }
        arena_release(&arena);
        p.expect_nothing_built();
    }
}

}  // namespace
