#pragma once
// Result codes of the PDB reader (the system's shared numbering).
#include "foundation/types.h"

constexpr u32 kPdbOk = 0;
constexpr u32 kPdbReadError = 2;
constexpr u32 kPdbMalformed = 13;
constexpr u32 kPdbUnsupportedVersion = 14;
constexpr u32 kPdbMismatch = 15;
constexpr u32 kPdbNamesMissing = 16;
constexpr u32 kPdbOutOfMemory = 36;

// A short English text for a result code of the PDB reader.
const char* pdb_result_text(u32 code);
