// Files and lines in a lazily opened PDB: the DBI stream's source information names the files of each
// module, so a file and line reads only the modules that name the file.
#include <string.h>

#include <algorithm>

#include "foundation/fnv1a.h"
#include "foundation/result_codes.h"
#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"
#include "symbols/line_queries.h"
#include "symbols/pdb_lazy_pieces.h"

// Every (path hash, module) pair of the source information, sorted: a path's modules are one run.
struct LazySourceFiles {
    u64* keys;  // path hash << 32 | module
    u32 count;
};

namespace {

enum SourceFilesState : u32 { kNotRead = 0, kUsable = 1, kUnusable = 2 };

// The source information substream: u16 module count, u16 file count (too small for large programs:
// the per-module counts are summed instead), u16 per module (unused), u16 file count per module, u32
// name offset per file, then the names. Null (unusable) when anything does not fit.
LazySourceFiles* read_source_files(LazyPdb* pdb) {
    const DbiHeader& dbi = pdb->head.dbi;
    u32 size = dbi.source_info_size;
    u32 modules = pdb->head.module_count;
    if (size < 4 || modules == 0 || modules > 0xFFFF) return nullptr;
    // The DBI header's check made the substream sizes add up to the stream's size.
    u32 at = static_cast<u32>(sizeof(DbiHeader)) + dbi.module_info_size + dbi.section_contribution_size +
             dbi.section_map_size;
    ScratchScope scratch;
    u8* raw = scratch_array<u8>(size);
    if (!raw || msf_read_stream(&pdb->tables.msf, msf_stream(&pdb->tables.msf, kPdbDbiStream), raw,
                                static_cast<i32>(size), at))
        return nullptr;
    if (cv_read_u16(raw) != modules) return nullptr;
    u64 counts_at = 4 + 2ull * modules;
    u64 offsets_at = counts_at + 2ull * modules;
    if (offsets_at > size) return nullptr;
    u64 files = 0;
    for (u32 m = 0; m < modules; m++) files += cv_read_u16(raw + counts_at + 2ull * m);
    u64 names_at = offsets_at + 4 * files;
    if (names_at > size) return nullptr;
    const char* names = reinterpret_cast<const char*>(raw + names_at);
    u64 names_size = size - names_at;
    u64* keys = scratch_array<u64>(files);
    if (!keys) return nullptr;
    u64 f = 0;
    for (u32 m = 0; m < modules; m++) {
        u32 n = cv_read_u16(raw + counts_at + 2ull * m);
        for (u32 j = 0; j < n; j++, f++) {
            u32 offset = cv_read_u32(raw + offsets_at + 4 * f);
            if (offset >= names_size || !memchr(names + offset, 0, names_size - offset)) return nullptr;
            keys[f] = static_cast<u64>(fnv1a_path(names + offset, nullptr)) << 32 | m;
        }
    }
    std::sort(keys, keys + files);
    u64* end = std::unique(keys, keys + files);
    u32 kept = static_cast<u32>(end - keys);
    LazySourceFiles* out = arena_push<LazySourceFiles>(pdb->arena);
    u64* copy = arena_push<u64>(pdb->arena, kept ? kept : 1);
    if (!out || !copy) return nullptr;
    memcpy(copy, keys, sizeof(u64) * kept);
    out->keys = copy;
    out->count = kept;
    return out;
}

// The "/names" offsets of the piece's files whose paths hash as `path_hash`, ascending; how many.
u32 file_offsets_of(const LazyPdb* pdb, const ModuleSymbolTables& piece, u32 path_hash, u32* out, u32 max) {
    u32 found = 0;
    u32 previous = 0xFFFFFFFFu;
    for (u32 i = 0; i < piece.line_count && found < max; i++) {
        u32 offset = line_file_name_offset(&piece.lines_by_address[piece.lines_by_file[i]]);
        if (offset == previous) continue;
        previous = offset;
        if (offset >= pdb->tables.names_size) continue;
        if (fnv1a_path(pdb->tables.names + offset, nullptr) == path_hash) out[found++] = offset;
    }
    return found;
}

}  // namespace

bool pdb_lazy_file_line(LazyPdb* pdb, const char* path, u32 line, const LineRecord** out_record) {
    *out_record = nullptr;
    if (__atomic_load_n(&pdb->built, __ATOMIC_ACQUIRE)) return false;
    AcquireSRWLockExclusive(&pdb->lock);
    if (lazy_pieces_serve(pdb) && pdb->source_files_state == kNotRead) {
        pdb->source_files = read_source_files(pdb);
        pdb->source_files_state = pdb->source_files ? kUsable : kUnusable;
    }
    bool answered = lazy_pieces_serve(pdb) && pdb->source_files_state == kUsable;
    if (answered) {
        u32 hash = fnv1a_path(path, nullptr);
        const LazySourceFiles* files = pdb->source_files;
        const u64* keys_end = files->keys + files->count;
        const u64* first = std::lower_bound(static_cast<const u64*>(files->keys), keys_end, static_cast<u64>(hash) << 32);
        const u64* last = std::lower_bound(first, keys_end, (static_cast<u64>(hash) + 1) << 32);
        // The modules' files of the path, read once for the ten lines tried.
        struct Candidate {
            u32 module;
            u32 offsets[4];
            u32 offset_count;
        };
        ScratchScope scratch;
        Candidate* candidates = scratch_array<Candidate>(static_cast<u64>(last - first));
        u32 candidate_count = 0;
        for (const u64* k = first; candidates && k < last; k++) {
            u32 m = static_cast<u32>(*k);
            if (lazy_read_piece_locked(pdb, m) != kResultOk) continue;
            Candidate& c = candidates[candidate_count];
            c.module = m;
            c.offset_count = file_offsets_of(pdb, pdb->pieces[m], hash, c.offsets, 4);
            if (c.offset_count) candidate_count++;
        }
        for (u32 l = line; l < line + kLineBindWindow && l >= line && !*out_record; l++) {
            for (u32 i = 0; i < candidate_count && !*out_record; i++) {
                SymbolTables view = lazy_piece_view(pdb->pieces[candidates[i].module]);
                for (u32 j = 0; j < candidates[i].offset_count && !*out_record; j++)
                    *out_record = lines_find_first_of_line(&view, candidates[i].offsets[j], l);
            }
        }
    }
    ReleaseSRWLockExclusive(&pdb->lock);
    return answered;
}
