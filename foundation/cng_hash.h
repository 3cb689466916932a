#pragma once
// Hashing a buffer through a CNG provider (MD5, SHA-1, SHA-256 for source-file checksums).
#include <windows.h>
#include <bcrypt.h>

#include "foundation/types.h"

// out_size must be the algorithm's digest length; any failure gives false.
bool cng_hash_buffer(BCRYPT_ALG_HANDLE provider, const u8* data, u64 size, u8* out, u64 out_size);

// The three providers the system opens once at start-up.
struct CngProviders {
    BCRYPT_ALG_HANDLE md5;
    BCRYPT_ALG_HANDLE sha1;
    BCRYPT_ALG_HANDLE sha256;
};
bool cng_open_providers(CngProviders* providers);
void cng_close_providers(CngProviders* providers);
