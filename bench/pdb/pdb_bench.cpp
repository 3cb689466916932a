// pdb_bench PDB...: for each PDB, the time to read its bytes, the time to load every table with
// pdb_open, the memory the tables hold, and the rate of address and file-and-line queries.
// pdb_bench --lookup SECTION:OFFSET PDB: the debugger's module load (a lazy open) and one address
// lookup, as a symbolizer started for one address does; prints the time inside the process, the
// answer and the growth of the working set's peak. --lookup-full loads every table first.
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <psapi.h>

#include <vector>

#include "foundation/arena.h"
#include "symbols/global_symbols.h"
#include "symbols/line_queries.h"
#include "symbols/module_record.h"
#include "symbols/module_symbols.h"
#include "symbols/pdb.h"
#include "symbols/pdb_dbi.h"
#include "symbols/pdb_lazy.h"
#include "symbols/source_files.h"
#include "tests/symbols/pdb/pdb_builder.h"  // SplitMix, the tests' seeded generator

namespace {

double now_seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Reads the whole file into memory: the floor that loading is compared with. With fresh memory
// (as any reader of the file must take) the time includes the first touch of every page; with
// warm memory it is the copy alone.
double time_plain_read(const char* path, bool fresh, u64* size) {
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER s;
    GetFileSizeEx(f, &s);
    *size = static_cast<u64>(s.QuadPart);
    u8* buffer = static_cast<u8*>(VirtualAlloc(nullptr, *size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!fresh) memset(buffer, 0, *size);
    double t0 = now_seconds();
    DWORD got = 0;
    ReadFile(f, buffer, static_cast<DWORD>(*size), &got, nullptr);
    double t1 = now_seconds();
    VirtualFree(buffer, 0, MEM_RELEASE);
    CloseHandle(f);
    return t1 - t0;
}

u64 arena_bytes_used(const Arena& arena) {
    u64 used = 0;
    for (ArenaBlock* b = arena.newest; b; b = b->previous) used += b->used;
    return used;
}

// The load's phases one by one, as pdb_open runs them (the best of a few rounds).
void time_phases(const char* path) {
    double best[6] = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9};
    for (int round = 0; round < 3; round++) {
        Arena arena;
        arena_init(&arena);
        MsfFile file;
        double t[7];
        t[0] = now_seconds();
        if (msf_open(&arena, path, &file) != 0) return;
        t[1] = now_seconds();
        DbiHeader dbi;
        pdb_read_dbi_header(&file, &dbi);
        GlobalSymbolTables globals;
        pdb_read_global_symbols(&arena, &file, dbi.symbol_record_stream, dbi.global_symbol_stream, &globals);
        t[2] = now_seconds();
        const u8** modules;
        u32 module_count;
        pdb_read_dbi(&arena, &file, &dbi, &modules, &module_count);
        t[3] = now_seconds();
        SourceFileSet files = {};
        files.capacity = 4096;
        files.keys = arena_push<u64>(&arena, files.capacity);
        files.values = arena_push<u64>(&arena, files.capacity);
        ModuleSymbolTables tables;
        pdb_load_module_symbols(&arena, &file, modules, module_count, "", 0, &files, &tables);
        t[4] = now_seconds();
        TpiView types;
        pdb_load_tpi(&arena, &file, &types.records, &types.count, &types.offsets, &types.bucket_count, &types.buckets,
                     &types.items, "", 0);
        t[5] = now_seconds();
        msf_close(&file);
        arena_release(&arena);
        t[6] = now_seconds();
        for (int i = 0; i < 6; i++)
            if (t[i + 1] - t[i] < best[i]) best[i] = t[i + 1] - t[i];
    }
    printf("  phases: container %.1f ms, globals %.1f ms, module list %.1f ms, module symbols and lines %.1f ms, "
           "types %.1f ms, release %.1f ms\n",
           best[0] * 1e3, best[1] * 1e3, best[2] * 1e3, best[3] * 1e3, best[4] * 1e3, best[5] * 1e3);
}

// A lazy open plus one address lookup (of a line record in the middle), best of five, against
// the full load above.
void time_lazy_lookup(const char* path, const LineRecord& target) {
    double best = 1e9;
    u32 line = 0;
    for (int round = 0; round < 5; round++) {
        Arena arena;
        arena_init(&arena);
        LazyPdb pdb;
        PdbAddressAnswer answer = {};
        double t0 = now_seconds();
        u32 result = pdb_lazy_open(&arena, nullptr, path, &pdb);
        if (result == 0) result = pdb_lazy_lookup(&pdb, {target.section, target.offset}, &answer);
        double t1 = now_seconds();
        line = result == 0 && answer.line ? answer.line->line : 0;  // before the arena goes
        if (result == 0) pdb_lazy_close(&pdb);
        arena_release(&arena);
        if (result != 0) {
            printf("  lazy open and one lookup gave %u (%s)\n", result, result_code_meaning(result));
            return;
        }
        if (t1 - t0 < best) best = t1 - t0;
    }
    printf("  lazy open and one address lookup %.2f ms (line %u; the full tables' answer is line %u)\n", best * 1e3,
           line, target.line);
}

int bench_one(const char* path) {
    const int kRounds = 5;
    double best_read = 1e9, best_fresh_read = 1e9, best_load = 1e9;
    u64 size = 0, held = 0;
    for (int round = 0; round < kRounds; round++) {
        double r = time_plain_read(path, false, &size);
        double fresh = time_plain_read(path, true, &size);
        if (r < 0 || fresh < 0) {
            printf("%s: cannot read\n", path);
            return 1;
        }
        if (r < best_read) best_read = r;
        if (fresh < best_fresh_read) best_fresh_read = fresh;
        Arena arena;
        arena_init(&arena);
        SymbolTables tables;
        TpiView types;
        double t0 = now_seconds();
        u32 result = pdb_open_any(&arena, path, &tables, &types);
        double t1 = now_seconds();
        if (result != 0) {
            printf("%s: pdb_open gave %u (%s)\n", path, result, result_code_meaning(result));
            return 1;
        }
        if (t1 - t0 < best_load) best_load = t1 - t0;
        held = arena_bytes_used(arena);
        arena_release(&arena);
    }

    Arena arena;
    arena_init(&arena);
    SymbolTables tables;
    TpiView types;
    pdb_open_any(&arena, path, &tables, &types);
    u32 procedures = tables.procedure_range_count, lines = tables.line_count;
    printf("%s\n", path);
    printf("  file %.1f MB; %u procedures, %u line records, %d types\n", size / 1048576.0, procedures, lines, types.count);
    double line_mb = static_cast<double>(sizeof(LineRecord) + sizeof(u32)) * lines / 1048576.0;
    double proc_mb = static_cast<double>(sizeof(ProcedureEntry)) * tables.procedure_capacity / 1048576.0;
    double range_mb = static_cast<double>(sizeof(ProcedureRange)) * procedures / 1048576.0;
    printf("  read the bytes: %.1f ms into fresh memory, %.1f ms into warm memory\n", best_fresh_read * 1e3,
           best_read * 1e3);
    printf("  load every table %.1f ms (%.2fx the fresh read, %.2fx the warm read)\n", best_load * 1e3,
           best_load / best_fresh_read, best_load / best_read);
    printf("  tables hold %.1f MB (%.2fx the file)\n", held / 1048576.0, static_cast<double>(held) / size);
    printf("    line records (address order, file order as indices) %.1f MB, procedure table %.1f MB, ranges %.1f MB, the rest (symbol records\n"
           "    in place, checksums, globals, types) %.1f MB\n",
           line_mb, proc_mb, range_mb, held / 1048576.0 - line_mb - proc_mb - range_mb);
    time_phases(path);
    if (lines) time_lazy_lookup(path, tables.lines_by_address[lines / 2]);
    if (lines == 0) {
        arena_release(&arena);
        return 0;
    }

    // Queries at random places inside line records, and at random (file, line) pairs that the
    // line table has; the answers are summed so that the work cannot be skipped.
    const u32 kQueries = 1000000;
    SplitMix rng{42};
    std::vector<SectionOffset> places(kQueries);
    std::vector<u32> file_offsets(kQueries), line_numbers(kQueries);
    std::vector<const char*> paths(kQueries);
    for (u32 i = 0; i < kQueries; i++) {
        const LineRecord& r = tables.lines_by_address[rng.next() % lines];
        places[i] = {r.section, r.offset + static_cast<u32>(r.length ? rng.next() % r.length : 0)};
        const LineRecord& f = tables.lines_by_address[tables.lines_by_file[rng.next() % lines]];
        file_offsets[i] = line_file_name_offset(&f);
        line_numbers[i] = f.line;
        paths[i] = tables.names + file_offsets[i];
    }
    u64 sum = 0;
    double t0 = now_seconds();
    for (u32 i = 0; i < kQueries; i++) {
        LineRecord* r = lines_find_by_address(&tables, places[i]);
        sum += r ? r->line : 0;
    }
    double t1 = now_seconds();
    for (u32 i = 0; i < kQueries; i++) {
        ProcedureEntry* p = sym_proc_at_section_offset(&tables, places[i]);
        sum += p != nullptr;
    }
    double t2 = now_seconds();
    for (u32 i = 0; i < kQueries; i++) {
        LineRecord* r = lines_find_by_file_line(&tables, file_offsets[i], line_numbers[i]);
        sum += r ? r->offset : 0;
    }
    double t3 = now_seconds();
    for (u32 i = 0; i < kQueries; i++) {
        u32 name = source_files_find(&tables.source_files, paths[i]);
        LineRecord* r = lines_find_by_file_line(&tables, name, line_numbers[i]);
        sum += r ? r->offset : 0;
    }
    double t4 = now_seconds();
    printf("  address to line:            %6.2f M/s\n", kQueries / (t1 - t0) / 1e6);
    printf("  address to procedure:       %6.2f M/s\n", kQueries / (t2 - t1) / 1e6);
    printf("  file offset and line:       %6.2f M/s\n", kQueries / (t3 - t2) / 1e6);
    printf("  path and line (with hash):  %6.2f M/s\n", kQueries / (t4 - t3) / 1e6);
    printf("  (checksum %llu)\n", static_cast<unsigned long long>(sum));
    arena_release(&arena);
    return 0;
}

// The process's working set and its peak so far, in bytes.
void working_set(u64* now, u64* peak) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    *now = *peak = 0;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return;
    *now = counters.WorkingSetSize;
    *peak = counters.PeakWorkingSetSize;
}

// One load plus one lookup of a section:offset (hexadecimal offset), timed inside the process:
// the figure without the start-up of the process (and of Wine) around it. By default the load is
// the debugger's own: a module record's lazy open, then the lookup through the module's accessor,
// which reads only the compiland that holds the address. `full` loads every table first with
// pdb_open, as the debugger did before its tables were built on first use. Also prints how much
// the working set's peak grew over the load, against the file's size.
int lookup_once(const char* place_text, const char* path, bool full) {
    unsigned section = 0;
    unsigned long long offset = 0;
    if (sscanf(place_text, "%x:%llx", &section, &offset) != 2) {
        fprintf(stderr, "pdb_bench: %s is not SECTION:OFFSET\n", place_text);
        return 2;
    }
    SectionOffset place = {section, static_cast<u32>(offset)};
    u64 file_size = 0;
    {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA(path, GetFileExInfoStandard, &data))
            file_size = (static_cast<u64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    // The image's RSDS record, as the loader reads it from the image: not part of the load.
    RsdsRecord rsds = {};
    {
        Arena probe;
        arena_init(&probe);
        u32 result = pdb_read_guid(&probe, path, &rsds);
        arena_release(&probe);
        if (result) {
            printf("%s: %u (%s)\n", path, result, result_code_meaning(result));
            return 1;
        }
    }
    static ModuleRecord module;  // as the engine's pool holds it
    char pdb_path[kPdbPathBufferSize];
    snprintf(pdb_path, sizeof(pdb_path), "%s", path);
    u64 before = 0, peak_before = 0;
    working_set(&before, &peak_before);
    PdbAddressAnswer answer = {};
    SymbolTables tables;
    TpiView types;
    u32 result = 0;
    double t0 = now_seconds();
    arena_init(&module.arena);
    if (full) {
        result = pdb_open(&module.arena, &rsds, path, &tables, &types);
        if (result == 0) {
            answer.procedure = sym_proc_at_section_offset(&tables, place);
            answer.line = lines_find_by_address(&tables, place);
        }
    } else {
        module_load_pdb(&module, &rsds, pdb_path);
        result = module.pdb_status == kPdbStatusLoaded ? module_address_answer(&module, place, &answer)
                                                       : kResultMalformedPdb;
    }
    double t1 = now_seconds();
    u64 after = 0, peak = 0;
    working_set(&after, &peak);
    if (result != 0) {
        printf("%s: the lookup gave %u (%s)\n", path, result, result_code_meaning(result));
        return 1;
    }
    const SymbolTables* names = full ? &tables : &module.pdb.tables;
    const LineRecord* line = answer.line;
    u32 name = line ? line_file_name_offset(line) : 0;
    const char* file = line && line->file && name < names->names_size ? names->names + name : "?";
    printf("load and one lookup %.2f ms: %s %s:%u\n", (t1 - t0) * 1e3,
           answer.procedure ? sym_proc_name(answer.procedure) : "?", file, line ? line->line : 0);
    u64 growth = peak > before ? peak - before : 0;
    printf("peak working set grew %.1f MB over the load (file %.1f MB): %.2fx the file\n", growth / 1048576.0,
           file_size / 1048576.0, file_size ? static_cast<double>(growth) / static_cast<double>(file_size) : 0.0);
    module_release(&module);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "--lookup") == 0) return lookup_once(argv[2], argv[3], false);
    if (argc == 4 && strcmp(argv[1], "--lookup-full") == 0) return lookup_once(argv[2], argv[3], true);
    if (argc < 2) {
        fprintf(stderr, "usage: pdb_bench FILE.pdb... | pdb_bench --lookup[-full] SECTION:OFFSET FILE.pdb\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; i++) status |= bench_one(argv[i]);
    return status;
}
