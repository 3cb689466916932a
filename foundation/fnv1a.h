#pragma once
// FNV-1a 32 of names and of paths (paths fold A-Z to lower case and '/' to '\'), and FNV-1a 64 of bytes.
#include "foundation/types.h"

constexpr u32 kFnv1aOffsetBasis = 0x811C9DC5u;
constexpr u32 kFnv1aPrime = 16777619u;

u32 fnv1a_str(const char* s);
u32 fnv1a_bytes(const void* data, u64 size);
u32 fnv1a_path(const char* path, u64* out_length);

constexpr u64 kFnv1a64OffsetBasis = 0xCBF29CE484222325ull;
constexpr u64 kFnv1a64Prime = 0x100000001B3ull;

// FNV-1a 64 of the bytes.
u64 fnv1a64_bytes(const void* data, u64 size);
