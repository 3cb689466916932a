/*
 * Reads the DBI stream. pdb_read_dbi_header checks the signature and requires the substream sizes
 * to add up to the stream's size. pdb_read_dbi then copies the module info substream into the
 * arena, splits it into records and checks the version word of the section contribution substream
 * that follows it. pdb_read_dbi reads at offsets derived from the header's sizes, so it needs a
 * header that pdb_read_dbi_header accepted. The module list points into the arena copy and lives
 * as long as the arena.
 */
#include "symbols/pdb_dbi.h"

#include <string.h>

#include "symbols/pdb.h"

u32 pdb_read_dbi_header(MsfFile* file, DbiHeader* out) {
    memset(out, 0, sizeof(*out));
    MsfStream* stream = msf_stream(file, kPdbDbiStream);
    u32 size = msf_stream_size(file, kPdbDbiStream);
    if (!stream || size < 4) return kResultMalformedPdb;
    // Only the signature is read first, so a stream of another format gives
    // kResultUnsupportedPdbVersion even when it is shorter than the 64-byte header.
    u32 result = msf_read_stream(file, stream, out, 4, 0);
    if (result) return result;
    if (out->version_signature != 0xFFFFFFFFu) return kResultUnsupportedPdbVersion;
    if (size < sizeof(DbiHeader)) return kResultMalformedPdb;
    result = msf_read_stream(file, stream, out, sizeof(DbiHeader), 0);
    if (result) return result;
    // Summed in u64 so that large u32 sizes cannot wrap around to equal the stream size; one byte
    // too many or too few is malformed.
    u64 expected = sizeof(DbiHeader);
    expected += out->module_info_size;
    expected += out->section_contribution_size;
    expected += out->section_map_size;
    expected += out->source_info_size;
    expected += out->type_server_map_size;
    expected += out->optional_debug_header_size;
    expected += out->ec_size;
    if (expected != size) return kResultMalformedPdb;
    return kResultOk;
}

u32 pdb_read_dbi(Arena* arena, MsfFile* file, const DbiHeader* header, const u8*** out_modules,
                 u32* out_module_count) {
    *out_modules = nullptr;
    *out_module_count = 0;
    u32 module_size = header->module_info_size;
    // An empty module substream yields no modules and kResultOk, without checking the section
    // contribution version.
    if (module_size < 1) return kResultOk;
    if (header->version_header < 19970606) return kResultUnsupportedPdbVersion;
    MsfStream* stream = msf_stream(file, kPdbDbiStream);
    u32 stream_size = msf_stream_size(file, kPdbDbiStream);
    if (!stream || stream_size < 128) return kResultMalformedPdb;
    // The header check made the substream sizes add up to the stream's size.
    u8* modules = static_cast<u8*>(arena_alloc(arena, module_size));
    if (!modules) return kResultOutOfMemory;
    u32 result = msf_read_stream(file, stream, modules, static_cast<i32>(module_size), sizeof(DbiHeader));
    if (result) return result;

    // First count, then collect: a record needs its fixed part and both NUL-terminated names
    // inside the substream.
    u32 count = 0;
    // Pass 0 only counts and pass 1 fills a list of exactly that size; both passes apply the same
    // checks, so they see the same records.
    for (int pass = 0; pass < 2; pass++) {
        const u8** list = nullptr;
        if (pass == 1) {
            list = arena_push<const u8*>(arena, count ? count : 1);
            if (!list) return kResultOutOfMemory;
        }
        u32 at = 0, n = 0;
        while (at < module_size) {
            if (module_size - at < kModuleInfoFixedSize) return kResultMalformedPdb;
            const u8* record = modules + at;
            u32 names_at = at + kModuleInfoFixedSize;
            const u8* end1 = static_cast<const u8*>(memchr(modules + names_at, 0, module_size - names_at));
            if (!end1) return kResultMalformedPdb;
            // The second name starts after the first name's NUL; when that NUL is the substream's
            // last byte there is no room for it, and the record is malformed.
            u32 second = static_cast<u32>(end1 - modules) + 1;
            const u8* end2 = second < module_size
                                 ? static_cast<const u8*>(memchr(modules + second, 0, module_size - second))
                                 : nullptr;
            if (!end2) return kResultMalformedPdb;
            u64 length = static_cast<u64>(end2 - record) + 1;
            // Records are padded to 4 bytes: a 64-byte fixed part with "ab\0" and "c\0" is 69
            // bytes and advances 72.
            length = (length + 3) & ~3ull;
            if (pass == 1) list[n] = record;
            n++;
            // Padding that would run past the substream is cut off, so `at` lands exactly on
            // module_size and the loop ends.
            at += static_cast<u32>(length < module_size - at ? length : module_size - at);
        }
        if (pass == 0) count = n;
        else *out_modules = list;
    }

    // The section contribution substream must carry a known version.
    u32 version = 0;
    if (header->section_contribution_size < 4) return kResultUnsupportedPdbVersion;
    result = msf_read_stream(file, stream, &version, 4, sizeof(DbiHeader) + module_size);
    if (result) return result;
    // These are the two versions that read_contributions maps to 28- and 32-byte entries; on any
    // other version the list is cleared and the count stays 0.
    if (version != 0xF12EBA2Du && version != 0xF13151E4u) {
        *out_modules = nullptr;
        return kResultUnsupportedPdbVersion;
    }
    *out_module_count = count;
    return kResultOk;
}
