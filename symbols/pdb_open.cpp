/*
 * Opens a PDB in stages: pdb_open_head opens the MSF file, checks the information stream against
 * an RSDS record, reads the "/names" string table, the DBI header and the module list, and leaves
 * the file open. The build functions then fill the global, module and type tables from that open
 * file and head. open_tables runs the head and then every build, and it closes the file whatever
 * the build returns, so pdb_open and pdb_open_any hand back tables with the file closed. When
 * pdb_open_head fails, it closes the file itself. pdb_read_guid reads only the identity fields of
 * the information stream.
 */
#include <string.h>

#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"
#include "symbols/global_symbols.h"
#include "symbols/module_symbols.h"
#include "symbols/pdb.h"
#include "symbols/pdb_dbi.h"

namespace {

// "/names": signature, version, string bytes, bucket count. The bucket count sizes the source-file
// set, so it must be backed by the bucket array that the stream really holds.
u32 read_names(Arena* arena, MsfFile* file, u32 index, SymbolTables* tables) {
    MsfStream* stream = msf_stream(file, index);
    u32 size = msf_stream_size(file, index);
    // The signature and version words must both fit before the first read.
    if (!stream || size < 8) return kResultReadError;
    u32 header[3] = {};
    if (msf_read_stream(file, stream, header, 8, 0)) return kResultReadError;
    // Only versions 1 and 2 are accepted; any other signature or version is a read error.
    if (header[0] != kNamesSignature || (header[1] != 1 && header[1] != 2)) return kResultReadError;
    if (size < 12) return kResultReadError;
    if (msf_read_stream(file, stream, header + 2, 4, 8)) return kResultReadError;
    u32 strings = header[2];
    // The sum is taken in 64 bits so that a huge byte count cannot wrap and pass: a count of
    // 0xFFFFFFF8 plus 12 would wrap to 4 in 32 bits.
    if (static_cast<u64>(strings) + 12 > size) return kResultReadError;
    char* names = static_cast<char*>(arena_alloc(arena, static_cast<u64>(strings) + 1));
    if (!names) return kResultOutOfMemory;
    if (msf_read_stream(file, stream, names, static_cast<i32>(strings), 12)) return kResultReadError;
    u32 buckets = 0;
    u64 after = static_cast<u64>(strings) + 12;
    // The check at 509 makes after no larger than size, so this subtraction cannot underflow; the
    // bucket count needs 4 more bytes.
    if (size - after < 4) return kResultReadError;
    if (msf_read_stream(file, stream, &buckets, 4, static_cast<u32>(after))) return kResultReadError;
    // Each bucket is 4 bytes after the count: with size 100 and after 20, (100 - 20 - 4) / 4
    // allows at most 19 buckets.
    if (buckets > (size - after - 4) / 4) return kResultReadError;
    tables->names = names;
    tables->names_size = strings;
    SourceFileSet& set = tables->source_files;
    set.capacity = buckets;
    set.count = 0;
    // At least one slot is pushed, so a zero bucket count still yields real arrays, while the
    // capacity stays 0.
    set.keys = arena_push<u64>(arena, buckets ? buckets : 1);
    set.values = arena_push<u64>(arena, buckets ? buckets : 1);
    if (!set.keys || !set.values) return kResultOutOfMemory;
    return kResultOk;
}

}  // namespace

u32 pdb_open_head(Arena* arena, const RsdsRecord* rsds, const char* path, SymbolTables* tables, PdbHead* head) {
    // Both outputs are zeroed first, so fields that a later step never reaches hold zero.
    memset(tables, 0, sizeof(*tables));
    memset(head, 0, sizeof(*head));
    MsfFile* file = &tables->msf;
    u32 result = msf_open(arena, path, file);
    if (result) return result;

    RsdsRecord own = {};
    if (!rsds) {
        // Take the PDB's own GUID so that the information stream's check passes.
        MsfStream* info = msf_stream(file, kPdbInfoStream);
        if (msf_stream_size(file, kPdbInfoStream) >= 28)
            msf_read_stream(file, info, own.guid, 16, 12);
        rsds = &own;
    }
    u32 names_stream = 0;
    // Any failure of the information stream check is reported as a mismatch, whatever its cause;
    // on success it yields the "/names" stream index.
    if (pdb_read_info_stream(arena, rsds, file, &names_stream)) {
        result = kResultPdbMismatch;
    } else if ((result = read_names(arena, file, names_stream, tables)) != 0) {
    } else if ((result = pdb_read_dbi_header(file, &head->dbi)) != 0) {
    } else {
        result = pdb_read_dbi(arena, file, &head->dbi, &head->modules, &head->module_count);
    }
    if (result) {
        // On failure the file is closed here, so a caller never receives an open file together
        // with an error.
        msf_close(file);
        return result;
    }
    tables->public_symbol_stream = head->dbi.public_symbol_stream;
    tables->symbol_record_stream = head->dbi.symbol_record_stream;
    return kResultOk;
}

void pdb_build_globals(Arena* arena, const PdbHead* head, SymbolTables* tables) {
    GlobalSymbolTables globals = {};
    // On failure the global fields keep the zeros set by pdb_open_head.
    if (pdb_read_global_symbols(arena, &tables->msf, head->dbi.symbol_record_stream, head->dbi.global_symbol_stream,
                                &globals))
        return;
    tables->global_data = globals.data;
    tables->global_data_records = globals.data_records;
    tables->global_data_capacity = globals.data_capacity;
    tables->constant_hashes = globals.constant_hashes;
    tables->constant_records = globals.constant_records;
    tables->constant_capacity = globals.constant_capacity;
    tables->thread_local_hashes = globals.thread_local_hashes;
    tables->thread_local_records = globals.thread_local_records;
    tables->thread_local_capacity = globals.thread_local_capacity;
    tables->procedure_refs = globals.procedure_refs;
    tables->procedure_ref_capacity = globals.procedure_ref_capacity;
    tables->procedure_ref_count = globals.procedure_ref_count;
}

u32 pdb_build_module_tables(Arena* arena, const PdbHead* head, SymbolTables* tables) {
    // A fresh source-file set: what lookups before this load registered does not count.
    SourceFileSet& set = tables->source_files;
    // The arrays hold capacity entries, as sized by read_names; with capacity 0 there is nothing
    // to clear.
    if (set.capacity) {
        memset(set.keys, 0, sizeof(u64) * set.capacity);
        memset(set.values, 0, sizeof(u64) * set.capacity);
    }
    set.count = 0;
    ModuleSymbolTables module_tables = {};
    u32 result = pdb_load_module_symbols(arena, &tables->msf, head->modules, head->module_count, tables->names,
                                         tables->names_size, &tables->source_files, &module_tables);
    // On failure the procedure and line fields of tables are left untouched.
    if (result) return result;
    tables->procedures = module_tables.procedures;
    tables->procedure_capacity = module_tables.procedure_capacity;
    tables->lines_by_file = module_tables.lines_by_file;
    tables->lines_by_address = module_tables.lines_by_address;
    tables->line_count = module_tables.line_count;
    tables->procedure_ranges = module_tables.ranges;
    tables->procedure_range_count = module_tables.range_count;
    tables->line_address_index = module_tables.line_address_index;
    tables->line_address_index_count = module_tables.line_address_index_count;
    return kResultOk;
}

u32 pdb_build_types(Arena* arena, SymbolTables* tables, TpiView* types) {
    memset(types, 0, sizeof(*types));
    TpiView built = {};
    u32 result = pdb_load_tpi(arena, &tables->msf, &built.records, &built.count, &built.offsets, &built.bucket_count,
                              &built.buckets, &built.items, tables->names, tables->names_size);
    // types is overwritten only on success; otherwise it stays zeroed.
    if (result == kResultOk) *types = built;
    return result;
}

u32 pdb_build_tables(Arena* arena, const PdbHead* head, SymbolTables* tables, TpiView* types) {
    memset(types, 0, sizeof(*types));
    // Global tables are optional: a failure leaves them empty.
    pdb_build_globals(arena, head, tables);
    u32 result = pdb_build_module_tables(arena, head, tables);
    // Types are loaded only after the module tables succeed.
    if (result == 0) result = pdb_build_types(arena, tables, types);
    return result;
}

namespace {

u32 open_tables(Arena* arena, const RsdsRecord* rsds, const char* path, SymbolTables* tables, TpiView* types) {
    memset(types, 0, sizeof(*types));
    PdbHead head;
    u32 result = pdb_open_head(arena, rsds, path, tables, &head);
    if (result) return result;
    result = pdb_build_tables(arena, &head, tables, types);
    // The file is closed whether or not the build succeeded.
    msf_close(&tables->msf);
    return result;
}

}  // namespace

u32 pdb_open(Arena* arena, const RsdsRecord* rsds, const char* path, SymbolTables* tables, TpiView* types) {
    return open_tables(arena, rsds, path, tables, types);
}

u32 pdb_open_any(Arena* arena, const char* path, SymbolTables* tables, TpiView* types) {
    return open_tables(arena, nullptr, path, tables, types);
}

u32 pdb_read_guid(Arena* arena, const char* path, RsdsRecord* out) {
    memset(out, 0, sizeof(*out));
    MsfFile file;
    u32 result = msf_open(arena, path, &file);
    if (result) return result;
    // The stream must hold at least 28 bytes: the age sits at offset 8 and the GUID at offsets 12
    // to 27.
    if (msf_stream_size(&file, kPdbInfoStream) < 28) {
        result = kResultMalformedPdb;
    } else {
        u8 head[28];
        result = msf_read_stream(&file, msf_stream(&file, kPdbInfoStream), head, 28, 0);
        if (!result) {
            out->signature = 0x53445352u;  // 'RSDS'
            memcpy(out->guid, head + 12, 16);
            memcpy(&out->age, head + 8, 4);
        }
    }
    msf_close(&file);
    return result;
}
