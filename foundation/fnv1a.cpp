/*
 * FNV-1a hashes: each byte is XORed into the state, which is then multiplied by the prime. The
 * 32-bit form covers bytes, strings and paths, and the 64-bit form covers bytes.
 */
#include "foundation/fnv1a.h"

u32 fnv1a_bytes(const void* data, u64 size) {
    const u8* p = static_cast<const u8*>(data);
    u32 h = kFnv1aOffsetBasis;
    for (u64 i = 0; i < size; i++) h = (h ^ p[i]) * kFnv1aPrime;
    return h;
}

u32 fnv1a_str(const char* s) {
    u32 h = kFnv1aOffsetBasis;
    for (const u8* p = reinterpret_cast<const u8*>(s); *p; p++) h = (h ^ *p) * kFnv1aPrime;
    return h;
}

u32 fnv1a_path(const char* path, u64* out_length) {
    u32 h = kFnv1aOffsetBasis;
    const u8* p = reinterpret_cast<const u8*>(path);
    for (; *p; p++) {
        u8 c = *p;
        // Folding before hashing makes "C:/A" and "c:\a" hash alike. Only ASCII letters fold;
        // bytes above 127 pass unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<u8>(c - 'A' + 'a');
        else if (c == '/') c = '\\';
        h = (h ^ c) * kFnv1aPrime;
    }
    if (out_length) *out_length = static_cast<u64>(p - reinterpret_cast<const u8*>(path));
    return h;
}

u64 fnv1a64_bytes(const void* data, u64 size) {
    const u8* p = static_cast<const u8*>(data);
    u64 h = kFnv1a64OffsetBasis;
    for (u64 i = 0; i < size; i++) h = (h ^ p[i]) * kFnv1a64Prime;
    return h;
}
