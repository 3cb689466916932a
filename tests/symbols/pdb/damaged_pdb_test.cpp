// Damaged PDBs: a real debuggee PDB with one structure broken at a time must give the reader's
// result code, never a crash or a hang; and a seeded run of random byte flips and truncations
// must open and enumerate without a crash.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "pdb_builder.h"
#include "symbols/codeview.h"
#include "symbols/global_symbols.h"
#include "symbols/line_queries.h"
#include "symbols/module_record.h"
#include "symbols/module_symbols.h"
#include "symbols/pdb_dbi.h"
#include "symbols/pdb_lazy.h"
#include "symbols/source_files.h"
#include "symbols/tpi.h"

namespace {

// Touches everything the tables hold, as a user of them would: every procedure with its scopes,
// every line record with its file, every global; and runs queries at every record.
u64 enumerate(SymbolTables& t) {
    u64 sum = 0;
    for (u32 i = 0; i < t.procedure_capacity; i++) {
        const ProcedureEntry& p = t.procedures[i];
        if (!p.record) continue;
        sum += strlen(sym_proc_name(&p));
        for (u32 b = 0; b < p.block_count; b++) {
            sum += cv_read_u32(p.first_block[b].record + kBlockOffset);
            sum += p.first_block[b].lists.local_count;
        }
        sum += sym_scope_at(&p, cv_read_u32(p.record + kProcOffset), 0) != nullptr;
    }
    for (u32 i = 0; i < t.procedure_range_count; i++) {
        const ProcedureRange& r = t.procedure_ranges[i];
        sum += sym_proc_at_section_offset(&t, {r.section, r.start}) != nullptr;
    }
    for (u32 i = 0; i < t.line_count; i++) {
        const LineRecord& r = t.lines_by_address[t.lines_by_file[i]];
        SourceLocation loc;
        sym_source_location_at(&loc, &t, {r.section, r.offset});
        if (loc.file_path) sum += strlen(loc.file_path) + source_files_find(&t.source_files, loc.file_path);
        for (u32 k = 0; k < loc.checksum_size && loc.checksum; k++) sum += loc.checksum[k];
        sum += lines_find_by_file_line(&t, line_file_name_offset(&r), r.line) != nullptr;
    }
    for (u32 i = 0; i < t.global_data_capacity; i++)
        if (t.global_data_records[i]) sum += strlen(reinterpret_cast<const char*>(t.global_data_records[i] + kDataName));
    for (u32 i = 0; i < t.thread_local_capacity; i++)
        if (t.thread_local_records[i]) sum += strlen(reinterpret_cast<const char*>(t.thread_local_records[i] + kDataName));
    for (u32 i = 0; i < t.constant_capacity; i++) {
        if (!t.constant_records[i]) continue;
        u32 type;
        u64 value;
        bool is_signed;
        const char* name;
        if (sym_constant_fields(t.constant_records[i], &type, &value, &is_signed, &name)) sum += strlen(name) + value;
    }
    return sum;
}

class DamagedPdb : public ::testing::Test {
protected:
    Bytes original;
    MsfLayout layout;
    u32 names_stream = 0;
    u32 names_entry_value = 0;  // offset in the information stream of /names's stream index
    u32 module_stream = 0;  // symbols_multi's main object
    u32 module_symbol_bytes = 0;
    u32 module_c13_bytes = 0;
    u32 module_c11_bytes = 0;
    size_t module_record_at = 0;  // in the DBI stream
    u32 module_index = 0;  // in the module list
    DbiHeader dbi = {};

    void SetUp() override {
        original = read_file(targets_dir() + "/symbols_multi.pdb");
        ASSERT_GT(original.size(), 4096u);
        ASSERT_TRUE(layout.parse(original));
        names_stream = names_stream_of(layout, original, &names_entry_value);
        Bytes d = layout.stream(original, 3);
        memcpy(&dbi, d.data(), sizeof(dbi));
        // The module whose object is symbols_main.cpp.obj.
        size_t m = 64;
        for (u32 index = 0; m < 64 + dbi.module_info_size; index++) {
            std::string name(reinterpret_cast<const char*>(&d[m + 64]));
            std::string object(reinterpret_cast<const char*>(&d[m + 64 + name.size() + 1]));
            if (name.find("symbols_main.cpp") != std::string::npos) {
                module_record_at = m;
                module_index = index;
                module_stream = d[m + 34] | (d[m + 35] << 8);
                module_symbol_bytes = get_u32(d, m + 36);
                module_c11_bytes = get_u32(d, m + 40);
                module_c13_bytes = get_u32(d, m + 44);
            }
            m += (64 + name.size() + 1 + object.size() + 1 + 3) & ~size_t(3);
        }
        ASSERT_NE(module_stream, 0u);
        ASSERT_NE(names_stream, 0u);
    }

    // Position in the file of a byte of a stream.
    size_t at(u32 stream, u32 offset) { return layout.stream_position(stream, offset); }
    // The main object's first contribution to the code section: a place in its code to look up.
    const SectionContribution* main_code(const LazyPdb& pdb) const {
        for (u32 i = 0; i < pdb.contribution_count; i++)
            if (pdb.contributions[i].module == module_index && pdb.contributions[i].section == 1)
                return &pdb.contributions[i];
        return nullptr;
    }
    Bytes with_u32(size_t position, u32 value) {
        Bytes b = original;
        set_u32(b, position, value);
        return b;
    }
    Bytes with_u16(size_t position, u16 value) {
        Bytes b = original;
        set_u16(b, position, value);
        return b;
    }
};

TEST_F(DamagedPdb, UndamagedOpens) {
    LoadedPdb p;
    ASSERT_EQ(p.open_bytes(original, "undamaged"), 0u);
    EXPECT_GT(p.tables.procedure_range_count, 5u);
    EXPECT_GT(enumerate(p.tables), 0u);
}

TEST_F(DamagedPdb, TruncatedAtEveryBlockAndStructureBoundary) {
    // Every referenced block past the cut makes the directory point outside the file (13); a
    // cut inside the last referenced block leaves a short read (2) or a directory outside (13).
    u32 highest = 0;
    for (u32 b : layout.directory_blocks) highest = std::max(highest, b);
    for (const auto& list : layout.stream_blocks)
        for (u32 b : list) highest = std::max(highest, b);
    std::vector<size_t> cuts = {0, 31, 32, 52, 127, 128, 4096};
    for (size_t k = 2; k * layout.block_size <= original.size(); k++) cuts.push_back(k * layout.block_size);
    // Structure boundaries inside streams: the end of the DBI header, of the module records, of
    // the first symbol record and of the C13 data of the main object.
    cuts.push_back(at(3, 64));
    cuts.push_back(at(3, 64 + dbi.module_info_size - 1));
    cuts.push_back(at(module_stream, 4));
    cuts.push_back(at(module_stream, module_symbol_bytes));
    cuts.push_back(at(module_stream, module_symbol_bytes + module_c11_bytes + module_c13_bytes - 1));
    for (size_t cut : cuts) {
        if (cut >= original.size()) continue;
        LoadedPdb p;
        u32 r = p.open_bytes(Bytes(original.begin(), original.begin() + cut), "cut");
        size_t whole_blocks = (cut + layout.block_size - 1) / layout.block_size;
        if (cut < 128) EXPECT_EQ(r, 13u) << cut;
        else if (whole_blocks <= highest) EXPECT_EQ(r, 13u) << cut;
        else if (cut < (static_cast<size_t>(highest) + 1) * layout.block_size) EXPECT_TRUE(r == 2 || r == 15) << cut << " gave " << r;
        else EXPECT_EQ(r, 0u) << cut;
        if (r == 0) enumerate(p.tables);
    }
}

TEST_F(DamagedPdb, TableOfDamages) {
    u32 stream_count = static_cast<u32>(layout.stream_sizes.size());
    u32 sym_start = 4;                          // first symbol record of the main object
    u32 c13_start = module_symbol_bytes + module_c11_bytes;  // its first C13 subsection
    size_t module_field = at(3, static_cast<u32>(module_record_at));
    struct Case {
        const char* what;
        Bytes bytes;
        u32 expected;
    } cases[] = {
        {"wrong magic", with_u32(0, 0x6F7263FFu), 13},
        {"block size 0", with_u32(32, 0), 13},
        {"block size 128 KiB", with_u32(32, 131072), 13},
        {"directory size past the end", with_u32(44, 0xFFFFFFF0u), 13},
        {"stream count huge", with_u32(layout.directory_position(0), 0xFFFFFFFFu), 13},
        {"DBI stream size past the end of the file", with_u32(layout.directory_position(1 + 3), 0x7FFFFFFFu), 13},
        {"information stream of 12 bytes", with_u32(layout.directory_position(1 + 1), 12), 15},
        {"information version 20140509", with_u32(at(1, 0), 20140509), 15},
        {"named-map entry count huge", with_u32(at(1, 32 + get_u32(layout.stream(original, 1), 28)), 0x7FFFFFFFu), 15},
        {"/names stream index out of range", with_u32(at(1, names_entry_value), stream_count), 2},
        {"/names stream index huge", with_u32(at(1, names_entry_value), 0xFFFFFFFFu), 2},
        {"/names bucket count past its data",
         with_u32(at(names_stream, 12 + get_u32(layout.stream(original, names_stream), 8)), 0x40000000u), 2},
        {"/names signature", with_u32(at(names_stream, 0), 0x12345678u), 2},
        {"/names version 3", with_u32(at(names_stream, 4), 3), 2},
        {"/names string size past its stream", with_u32(at(names_stream, 8), 0x7FFFFFF0u), 2},
        {"DBI signature 0", with_u32(at(3, 0), 0), 14},
        {"DBI version header 19960307", with_u32(at(3, 4), 19960307), 14},
        {"DBI module info size one larger", with_u32(at(3, 24), dbi.module_info_size + 1), 13},
        {"DBI module info size huge", with_u32(at(3, 24), 0xFFFFFF00u), 13},
        {"DBI section contribution version", with_u32(at(3, 64 + dbi.module_info_size), 0xF12EBA2Eu), 14},
        // Problems below here leave the PDB usable (0): they drop what they damage.
        {"global symbol stream index out of range", with_u16(at(3, 12), 0xFFF0), 0},
        {"symbol record stream index out of range", with_u16(at(3, 20), 0xFFF0), 0},
        {"global hash version", with_u32(at(dbi.global_symbol_stream, 4), 0), 0},
        {"global hash records size huge", with_u32(at(dbi.global_symbol_stream, 8), 0xFFFFFFF0u), 0},
        {"module stream index out of range", with_u16(module_field + 34, 0xFFF0), 0},
        {"module symbol bytes past the stream", with_u32(module_field + 36, 0x7FFFFFF0u), 0},
        {"module C13 bytes past the stream", with_u32(module_field + 44, 0x7FFFFFF0u), 0},
        {"symbol record length past the stream", with_u16(at(module_stream, sym_start), 0xFFF0), 0},
        {"module stream signature 0 (not read)", with_u32(at(module_stream, 0), 0), 0},
        {"C13 subsection length past the stream", with_u32(at(module_stream, c13_start + 4), 0xFFFFFFF0u), 0},
        {"C13 subsection kind unknown", with_u32(at(module_stream, c13_start), 0x1234), 0},
    };
    for (const Case& c : cases) {
        LoadedPdb p;
        EXPECT_EQ(p.open_bytes(c.bytes, "damage"), c.expected) << c.what;
        if (p.result == 0) enumerate(p.tables);
    }
}

// The main object's module stream with each procedure's end field and each line block's count
// broken: the procedures and lines that remain are enumerated safely.
TEST_F(DamagedPdb, BrokenRecordsInsideTheMainObject) {
    Bytes module = layout.stream(original, module_stream);
    u32 broken = 0;
    for (u32 pos = 4; pos + 4 <= module_symbol_bytes;) {
        u16 length = module[pos] | (module[pos + 1] << 8);
        u16 kind = module[pos + 2] | (module[pos + 3] << 8);
        if (kind == S_GPROC32 || kind == S_LPROC32 || kind == S_BLOCK32) {
            for (u32 value : {0u, 1u, pos, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
                LoadedPdb p;
                EXPECT_EQ(p.open_bytes(with_u32(at(module_stream, pos + 8), value), "end-field"), 0u);
                enumerate(p.tables);
                broken++;
            }
        }
        pos += length + 2;
    }
    // Line blocks: the count of every file block of the first lines subsection.
    for (u32 pos = module_symbol_bytes + module_c11_bytes; pos + 8 <= module.size();) {
        u32 kind = get_u32(module, pos), length = get_u32(module, pos + 4);
        if (kind == kDebugSubsectionLines) {
            for (u32 value : {0u, 0xFFFFFFFFu, 0x20000000u}) {
                LoadedPdb p;
                EXPECT_EQ(p.open_bytes(with_u32(at(module_stream, pos + 8 + 12 + 4), value), "line-count"), 0u);
                enumerate(p.tables);
                broken++;
            }
            LoadedPdb p;
            EXPECT_EQ(p.open_bytes(with_u32(at(module_stream, pos + 8 + 12), 0xFFFFFFF0u), "file-id"), 0u);
            enumerate(p.tables);
        }
        pos += 8 + ((length + 3) & ~3u);
    }
    EXPECT_GT(broken, 10u);
}

// A lazy lookup that lands in the main object, whose module record no longer fits its stream,
// reports the damage (13) with an empty answer; the full tables still load as they always did
// (they skip the module) and give the same empty answer there.
TEST_F(DamagedPdb, LazyLookupInADamagedModuleGivesAnError) {
    size_t module_field = at(3, static_cast<u32>(module_record_at));
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"module stream index out of range", with_u16(module_field + 34, 0xFFF0)},
        {"module symbol bytes past the stream", with_u32(module_field + 36, 0x7FFFFFF0u)},
        {"module C13 bytes past the stream", with_u32(module_field + 44, 0x7FFFFFF0u)},
        {"module C11 bytes one past the stream",
         with_u32(module_field + 40, layout.stream_sizes[module_stream] - module_symbol_bytes - module_c13_bytes + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LazyLoadedPdb p;
        ASSERT_EQ(p.open_bytes(c.bytes, "lazy-damage"), 0u);
        ASSERT_NE(p.pdb.contributions, nullptr);
        // A place in the main object's code.
        const SectionContribution* mine = main_code(p.pdb);
        ASSERT_NE(mine, nullptr);
        SectionOffset place = {mine->section, mine->offset};
        PdbAddressAnswer answer;
        EXPECT_EQ(pdb_lazy_lookup(&p.pdb, place, &answer), 13u);
        EXPECT_EQ(answer.procedure, nullptr);
        EXPECT_EQ(answer.line, nullptr);
        // Asked again: the same error, from the kept result.
        EXPECT_EQ(pdb_lazy_lookup(&p.pdb, place, &answer), 13u);
        SymbolTables* tables;
        TpiView* types;
        ASSERT_EQ(pdb_lazy_full_tables(&p.pdb, &tables, &types), 0u);
        EXPECT_EQ(sym_proc_at_section_offset(tables, place), nullptr);
        EXPECT_EQ(lines_find_by_address(tables, place), nullptr);
        EXPECT_GT(enumerate(*tables), 0u);
    }
}

// A module record's tables come from its lazily opened PDB when first asked for: the load reads
// only the head, an address lookup one compiland, and a table found damaged on first use gives an
// empty answer and one line for the module's hook, never a crash.
TEST_F(DamagedPdb, ModuleTablesAreBuiltWhenFirstAskedAndDamageIsToldOnce) {
    struct Case {
        const char* what;
        Bytes bytes;
        u32 types_result;
    } cases[] = {
        {"undamaged", original, 0},
        {"type indices that do not start at 0x1000", with_u32(at(2, 8), 0x2000), 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = temp_pdb_path("module-tables");
        write_file(path, c.bytes);
        RsdsRecord rsds = {};
        {
            Arena probe;
            arena_init(&probe);
            ASSERT_EQ(pdb_read_guid(&probe, path.c_str(), &rsds), 0u);
            arena_release(&probe);
        }
        static ModuleRecord module;
        memset(static_cast<void*>(&module), 0, sizeof(module));
        arena_init(&module.arena);
        char image[] = "C:\\app\\symbols_multi.exe";
        module.image_path = image;
        std::vector<std::string> told;
        module.table_damage_hook = [](ModuleRecord*, const char* text, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(text);
        };
        module.table_damage_user = &told;
        char pdb_path[kPdbPathBufferSize];
        snprintf(pdb_path, sizeof(pdb_path), "%s", path.c_str());
        module_load_pdb(&module, &rsds, pdb_path);
        ASSERT_EQ(module.pdb_status, static_cast<u32>(kPdbStatusLoaded));
        EXPECT_EQ(module.pdb.built + module.pdb.types_built + module.pdb.globals_built, 0) << "a table at load";

        const SectionContribution* mine = main_code(module.pdb);
        ASSERT_NE(mine, nullptr);
        SectionOffset place = {mine->section, mine->offset};
        PdbAddressAnswer answer;
        ASSERT_EQ(module_address_answer(&module, place, &answer), 0u);
        ASSERT_NE(answer.procedure, nullptr);
        EXPECT_NE(answer.line, nullptr);
        EXPECT_EQ(module.pdb.built + module.pdb.types_built + module.pdb.globals_built, 0)
            << "a lookup built whole tables";

        const TpiView* types = module_types(&module);
        EXPECT_EQ(module.pdb.types_result, c.types_result);
        if (c.types_result) {
            EXPECT_EQ(types->count, 0);
            EXPECT_EQ(tpi_record(types, 0x1000), nullptr);
            EXPECT_EQ(cv_find_type_by_name(types, "Point", 5), 0u);
        } else {
            EXPECT_GT(types->count, 0);
        }
        module_types(&module);  // asked again: told once
        ASSERT_EQ(told.size(), c.types_result ? 1u : 0u);
        if (c.types_result) EXPECT_EQ(told[0], "module symbols_multi.exe pdb damaged (types) " + path);

        // The other tables are built on their own, whatever the types did.
        ProcedureEntry* by_name = sym_find_procedure(module_symbols(&module), sym_proc_name(answer.procedure));
        ASSERT_NE(by_name, nullptr);
        EXPECT_EQ(cv_read_u32(by_name->record + kProcOffset), cv_read_u32(answer.procedure->record + kProcOffset));
        EXPECT_EQ(module.pdb.built, 1);
        EXPECT_EQ(module.pdb.build_result, 0u);
        EXPECT_EQ(module_procedure_at(&module, place), by_name) << "the full tables answer once built";
        module_release(&module);
        DeleteFileA(path.c_str());
    }
}

// Broken section contributions: entries the lookup cannot trust are dropped or make it take the
// full tables; the answers stay those of the undamaged PDB.
TEST_F(DamagedPdb, LazyLookupWithBrokenContributions) {
    LoadedPdb reference;
    ASSERT_EQ(reference.open_bytes(original, "lazy-reference"), 0u);
    u32 first = 64 + dbi.module_info_size + 4;  // the first entry
    struct Case {
        const char* what;
        Bytes bytes;
        bool full;  // the lookups must fall back to the full tables
    } cases[] = {
        {"undamaged", original, false},
        {"first entry's size overlaps the next", with_u32(at(3, first + 8), 0x7FFFFFF0u), true},
        {"first entry's module past the list", with_u16(at(3, first + 16), 0xFFFF), true},
        {"version of the other layout", with_u32(at(3, first - 4), 0xF13151E4u), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LazyLoadedPdb p;
        ASSERT_EQ(p.open_bytes(c.bytes, "lazy-contrib"), 0u);
        EXPECT_EQ(p.pdb.contributions == nullptr, c.full);
        for (u32 i = 0; i < reference.tables.line_count; i += 3) {
            const LineRecord& r = reference.tables.lines_by_address[i];
            PdbAddressAnswer answer;
            ASSERT_EQ(pdb_lazy_lookup(&p.pdb, {r.section, r.offset}, &answer), 0u);
            ASSERT_NE(answer.line, nullptr) << i;
            EXPECT_EQ(answer.line->line, r.line);
            EXPECT_EQ(answer.line->offset, r.offset);
        }
        EXPECT_EQ(p.pdb.built, c.full ? 1 : 0);
    }
}

TEST_F(DamagedPdb, SeededMutationsNeverCrash) {
    // Flips go where the reader looks most of the time: the superblock, the directory and the
    // streams that it parses (information, /names, DBI, global symbols, module streams).
    std::vector<std::pair<u32, u32>> targets;  // (stream, size); stream 0xFFFFFFFF = directory
    targets.push_back({0xFFFFFFFFu, layout.directory_size});
    for (u32 s : {1u, 3u, names_stream, static_cast<u32>(dbi.global_symbol_stream),
                  static_cast<u32>(dbi.symbol_record_stream), module_stream})
        if (s < layout.stream_sizes.size() && layout.stream_sizes[s] && layout.stream_sizes[s] != 0xFFFFFFFFu)
            targets.push_back({s, layout.stream_sizes[s]});
    const u32 kRuns = 3000;
    u32 opened = 0;
    u64 checksum = 0;
    std::string path = temp_pdb_path("mutation");
    for (u32 run = 0; run < kRuns; run++) {
        SplitMix rng{0x5EED0000ull + run};
        Bytes b = original;
        u32 flips = 1 + rng.below(8);
        for (u32 f = 0; f < flips; f++) {
            u32 choice = rng.below(10);
            size_t pos;
            if (choice == 0) {
                pos = rng.below(b.size());
            } else if (choice == 1) {
                pos = rng.below(128);
            } else {
                const auto& t = targets[rng.below(targets.size())];
                u32 offset = rng.below(t.second);
                pos = t.first == 0xFFFFFFFFu ? layout.directory_position(offset / 4) + offset % 4
                                             : layout.stream_position(t.first, offset);
            }
            u8 mask = static_cast<u8>(1u << rng.below(8));
            if (rng.below(4) == 0) mask = static_cast<u8>(rng.next());
            b[pos] ^= mask ? mask : 0xFF;
        }
        if (rng.below(5) == 0) b.resize(rng.below(b.size()));
        write_file(path, b);
        LoadedPdb p;
        if (p.open_path(path) == 0) {
            opened++;
            checksum += enumerate(p.tables);
        }
    }
    DeleteFileA(path.c_str());
    // Some mutations leave a usable PDB, and some break it: both paths ran.
    EXPECT_GT(opened, kRuns / 20);
    EXPECT_LT(opened, kRuns);
    RecordProperty("opened", static_cast<int>(opened));
    (void)checksum;
}

// The seeded run again through the lazy open: flips in the DBI (module records, contributions)
// and the main object's stream, then lookups at places of the undamaged PDB and the full tables.
TEST_F(DamagedPdb, SeededMutationsOfLazyLookupsNeverCrash) {
    LoadedPdb reference;
    ASSERT_EQ(reference.open_bytes(original, "lazy-seed-reference"), 0u);
    std::vector<SectionOffset> places;
    for (u32 i = 0; i < reference.tables.line_count; i += 1 + reference.tables.line_count / 48)
        places.push_back({reference.tables.lines_by_address[i].section, reference.tables.lines_by_address[i].offset});
    std::vector<std::pair<u32, u32>> targets = {{3u, layout.stream_sizes[3]}, {module_stream, layout.stream_sizes[module_stream]}};
    const u32 kRuns = 600;
    u32 opened = 0, answered = 0, refused = 0;
    u64 checksum = 0;
    for (u32 run = 0; run < kRuns; run++) {
        SplitMix rng{0x1A2E0000ull + run};
        Bytes b = original;
        u32 flips = 1 + rng.below(6);
        for (u32 f = 0; f < flips; f++) {
            const auto& t = targets[rng.below(targets.size())];
            size_t pos = layout.stream_position(t.first, rng.below(t.second));
            u8 mask = static_cast<u8>(rng.next());
            b[pos] ^= mask ? mask : 0xFF;
        }
        LazyLoadedPdb p;
        if (p.open_bytes(b, "lazy-mutation") != 0) continue;
        opened++;
        for (SectionOffset place : places) {
            PdbAddressAnswer answer;
            if (pdb_lazy_lookup(&p.pdb, place, &answer) != 0) {
                refused++;
                continue;
            }
            if (answer.procedure) checksum += strlen(sym_proc_name(answer.procedure));
            if (answer.line) {
                answered++;
                checksum += answer.line->line;
            }
        }
        SymbolTables* tables;
        TpiView* types;
        if (pdb_lazy_full_tables(&p.pdb, &tables, &types) == 0) checksum += enumerate(*tables);
    }
    EXPECT_GT(opened, kRuns / 20);
    EXPECT_GT(answered, 0u);
    RecordProperty("opened", static_cast<int>(opened));
    RecordProperty("refused", static_cast<int>(refused));
    (void)checksum;
}

}  // namespace
