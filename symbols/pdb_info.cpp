/*
 * Checks a PDB's information stream against the image's RSDS record and finds the stream that
 * holds "/names". The stream holds a version, signature, age and GUID, then a string buffer and a
 * hash table whose entries map a string's offset in that buffer to a stream index. Also holds the
 * PDB's version-1 string hash.
 */
#include <string.h>

#include "symbols/pdb.h"

u32 pdb_read_info_stream(Arena* arena, const RsdsRecord* rsds, MsfFile* file, u32* out_names_stream) {
    *out_names_stream = 0xFFFFFFFFu;
    MsfStream* stream = msf_stream(file, kPdbInfoStream);
    u32 size = msf_stream_size(file, kPdbInfoStream);
    if (!stream || size <= 12) return kResultMalformedPdb;
    u8* data = static_cast<u8*>(arena_alloc(arena, size));
    if (!data) return kResultOutOfMemory;
    u32 result = msf_read_stream(file, stream, data, static_cast<i32>(size), 0);
    if (result) return result;

    u32 version;
    memcpy(&version, data, 4);
    if (version == 19941610) return kResultMalformedPdb;
    if (version < 19990605 || version > 20140508) return kResultUnsupportedPdbVersion;
    if (size <= 28) return kResultMalformedPdb;
    // The GUID follows the version, signature and age at bytes 12..27; the age is not compared.
    if (memcmp(data + 12, rsds->guid, 16) != 0) return kResultPdbMismatch;

    if (size - 28 < 4) return kResultMalformedPdb;
    u32 strings_size;
    memcpy(&strings_size, data + 28, 4);
    // The string buffer begins at byte 32 and must fit in the bytes after its size word.
    if (strings_size > size - 32) return kResultMalformedPdb;
    if (strings_size < 1) return kResultPdbNamesMissing;
    const char* strings = reinterpret_cast<const char*>(data + 32);
    static const char kNames[] = "/names";
    u32 names_offset = 0xFFFFFFFFu;
    for (u32 at = 0; at < strings_size;) {
        const char* end = static_cast<const char*>(memchr(strings + at, 0, strings_size - at));
        if (!end) break;
        u32 length = static_cast<u32>(end - (strings + at));
        // A length of 6 and a 7-byte compare match "/names" with its NUL, and not a longer name
        // that starts with it.
        if (length == 6 && memcmp(strings + at, kNames, 7) == 0) {
            names_offset = at;
            break;
        }
        at += length + 1;
    }
    if (names_offset == 0xFFFFFFFFu) return kResultPdbNamesMissing;

    // After the buffer come the entry count and a capacity word, skipped together by the 8.
    u32 at = 32 + strings_size;
    if (size - at < 8) return kResultPdbNamesMissing;
    u32 entry_count;
    memcpy(&entry_count, data + at, 4);
    at += 8;
    // Two bit vectors follow, each a word count and then its words; only their sizes are needed,
    // to reach the entries.
    for (int vector = 0; vector < 2; vector++) {
        if (size - at < 4) return kResultMalformedPdb;
        u32 words;
        memcpy(&words, data + at, 4);
        at += 4;
        if (words > (size - at) / 4) return kResultMalformedPdb;
        at += 4 * words;
    }
    // Each entry is 8 bytes: the string offset as key and the stream index as value; they are
    // scanned in order instead of hashed.
    if (entry_count > (size - at) / 8) return kResultMalformedPdb;
    if (entry_count < 1) return kResultPdbNamesMissing;
    for (u32 i = 0; i < entry_count; i++) {
        u32 key, value;
        memcpy(&key, data + at + 8 * i, 4);
        memcpy(&value, data + at + 8 * i + 4, 4);
        if (key == names_offset) {
            *out_names_stream = value;
            return kResultOk;
        }
    }
    return kResultPdbNamesMissing;
}

// XORs the little-endian 32-bit words, then a trailing 16-bit half and a trailing byte; for length
// 7 that is bytes 0..3, then 4..5, then 6.
u32 pdb_name_hash(const void* bytes, u32 length) {
    const u8* p = static_cast<const u8*>(bytes);
    u32 h = 0;
    u32 words = length / 4;
    for (u32 i = 0; i < words; i++) {
        u32 w;
        memcpy(&w, p + 4 * i, 4);
        h ^= w;
    }
    p += 4 * words;
    if (length & 2) {
        u16 half;
        memcpy(&half, p, 2);
        h ^= half;
        p += 2;
    }
    if (length & 1) h ^= *p;
    h |= 0x20202020u;
    h ^= h >> 11;
    h ^= h >> 16;
    return h;
}
