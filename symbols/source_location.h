#pragma once
// A source position: the file named by the PDB, its checksum and the line. All zero when unknown.
#include "foundation/types.h"

struct SourceLocation {
    char* file_path;     // into the module's "/names" buffer
    u32 checksum_kind;   // 0 none, 1 MD5, 2 SHA1, 3 SHA256
    u8 checksum_size;
    u8* checksum_bytes;  // into the PDB's checksum entry; null when the kind is 0
    u32 line;
};
