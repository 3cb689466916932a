/*
 * Computes a digest with Windows CNG. It reads the provider's object and hash lengths, keeps the
 * hash state in a malloc'ed object, feeds the data in bounded pieces, and writes the digest only
 * when its length equals out_size. The three providers are opened together and closed together.
 */
#include "foundation/cng_hash.h"

#include <stdlib.h>

bool cng_hash_buffer(BCRYPT_ALG_HANDLE provider, const u8* data, u64 size, u8* out, u64 out_size) {
    // An out_size above 32 bits cannot pass as ULONG to BCryptFinishHash. A null data pointer is
    // accepted only for an empty buffer.
    if (!provider || !out || out_size > 0xFFFFFFFFu || (size && !data)) return false;
    DWORD object_length = 0;
    ULONG got = 0;
    NTSTATUS status = BCryptGetProperty(provider, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&object_length),
                                        sizeof(object_length), &got, 0);
    if (status < 0) return false;
    // Refuse a wrong digest size ourselves rather than trust every provider to.
    DWORD hash_length = 0;
    status = BCryptGetProperty(provider, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&hash_length),
                               sizeof(hash_length), &got, 0);
    if (status < 0 || hash_length != out_size) return false;
    // A reported object length of 0 still gets one byte, so that a null from malloc means real
    // failure.
    u8* object = static_cast<u8*>(malloc(object_length ? object_length : 1));
    if (!object) return false;
    bool ok = false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(provider, &hash, object, object_length, nullptr, 0, 0) >= 0) {
        ok = true;
        // BCryptHashData takes 32-bit lengths: feed large buffers in pieces.
        for (u64 done = 0; ok && done < size;) {
            u64 piece = size - done;
            if (piece > 0x40000000u) piece = 0x40000000u;
            ok = BCryptHashData(hash, const_cast<PUCHAR>(data + done), static_cast<ULONG>(piece), 0) >= 0;
            done += piece;
        }
        if (ok) ok = BCryptFinishHash(hash, out, static_cast<ULONG>(out_size), 0) >= 0;
        BCryptDestroyHash(hash);
    }
    free(object);
    return ok;
}

bool cng_open_providers(CngProviders* providers) {
    *providers = CngProviders{};
    // Each provider is tried even after an earlier one fails, so false can come with some handles
    // open; cng_close_providers closes whichever are non-null.
    bool ok = BCryptOpenAlgorithmProvider(&providers->md5, BCRYPT_MD5_ALGORITHM, nullptr, 0) >= 0;
    ok = BCryptOpenAlgorithmProvider(&providers->sha1, BCRYPT_SHA1_ALGORITHM, nullptr, 0) >= 0 && ok;
    ok = BCryptOpenAlgorithmProvider(&providers->sha256, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 && ok;
    return ok;
}

void cng_close_providers(CngProviders* providers) {
    if (providers->md5) BCryptCloseAlgorithmProvider(providers->md5, 0);
    if (providers->sha1) BCryptCloseAlgorithmProvider(providers->sha1, 0);
    if (providers->sha256) BCryptCloseAlgorithmProvider(providers->sha256, 0);
    *providers = CngProviders{};
}
